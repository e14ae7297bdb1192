/*
 * Lets the user name the controller type by radio button and writes the type with its nominal and
 * maximum current into the object table. The buttons come from the servo list, built once by
 * fill(), and the type already in the table is ticked. OK finds the list entry again by the
 * button's text, so that text must stay the entry's exact name.
 */
#include "connection/reglerart.h"

#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/servo_information.h"
#include "platform/messageservice.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

TCommblock* table()
{
    TGlob* g = glob();
    return g && g->commproc ? g->commproc->commblock() : nullptr;
}

// An object the table does not know is skipped without a message, so a table lacking one of the
// three still gets the others.
void write_object(TCommblock& block, const QString& name, std::int32_t value)
{
    tCommObject o;
    o.name = name;
    if (block.get_by_name(o)) {
        o.value = value;
        block.write_value(o);
    }
}

}  // namespace

TReglerart::TReglerart(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Reglerart"));
    setModal(true);
    ReglerR = new QGroupBox(this);
    // fill() adds its buttons through ReglerR->layout(), so the group box needs this layout before
    // the first fill.
    new QVBoxLayout(ReglerR);
    OKBtn = new QPushButton(this);
    OKBtn->setDefault(true);
    HelpBtn = new QPushButton(this);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ReglerR);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(HelpBtn);
    lay->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TReglerart::showEvent(QShowEvent* event)
{
    // FormActivate
    setWindowTitle(get_text(tx::controller_type_431));
    OKBtn->setText(get_text(tx::ok_1169));
    HelpBtn->setText(get_text(tx::help_149));
    ReglerR->setTitle(get_text(tx::controller_237));
    if (!m_filled)
        fill();
    QDialog::showEvent(event);
}

// Runs once per dialog: m_filled is set before anything can fail, so a second showing adds no
// second set of buttons. If the type cannot be read, device stays -1 as the mark for unknown. The
// buttons share one parent, so Qt keeps at most one of them checked.
void TReglerart::fill()
{
    m_filled = true;
    TGlob* g = glob();
    std::int32_t device = -1;
    if (TCommblock* b = table()) {
        tCommObject o;
        o.name = QStringLiteral("srvc_device_type");
        if (b->get_by_name(o) && b->read(o))
            device = o.value;
    }
    if (!g || !g->servo_info)
        return;
    rec_regler_neu e;
    QRadioButton* ticked = nullptr;
    for (bool more = g->servo_info->findfirst(e); more; more = g->servo_info->findnext(e)) {
        auto* rb = new QRadioButton(e.name, ReglerR);
        ReglerR->layout()->addWidget(rb);
        entries.append(rb);
        if (static_cast<std::int64_t>(e.number) == device)
            ticked = rb;  // the last match counts
    }
    if (ticked)
        ticked->setChecked(true);
}

void TReglerart::OKBtnClick()
{
    // OK may be called without the dialog ever having been shown; the list is then built here.
    if (!m_filled)
        fill();
    QRadioButton* ticked = nullptr;
    for (QRadioButton* rb : entries)
        if (rb->isChecked())
            ticked = rb;
    // With no type recognised and none chosen, the first entry of the list is taken, so OK writes
    // a type whenever the list has entries.
    if (!ticked && !entries.isEmpty()) {
        ticked = entries.first();
        ticked->setChecked(true);
    }
    TGlob* g = glob();
    TCommblock* b = table();
    if (ticked && g && g->servo_info && b) {
        rec_regler_neu e;
        e.name = ticked->text();
        if (g->servo_info->find_by_name(e)) {
            write_object(*b, QStringLiteral("srvc_device_type"), static_cast<std::int32_t>(e.number));
            // Both currents come from the same entry as the type, which keeps the three objects
            // consistent with each other.
            write_object(*b, QStringLiteral("currc_i_nom_dev"), e.i_nom_dev);
            write_object(*b, QStringLiteral("currc_i_max_dev"), e.i_max_dev);
        }
    }
    done(mr_ok);
}

int choose_servo_type()
{
    TReglerart dlg;
    return dlg.exec();
}

}  // namespace tvx
