/*
 * Lets the user pick the preferred baud rate from a fixed list and saves it in the settings; the
 * dialog itself sends nothing to the drive. The constructor preselects the stored rate, showEvent
 * fills in the texts, and OK or cancel ends the modal loop. Each list entry doubles as data: the
 * preselection searches for its exact text, and OK reads the number back out of it, so both depend
 * on the form "9600 Baud".
 */
#include "connection/fo_baudswitch.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/heldmsg.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/updateform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tvx {

Tfo_baudswitch::Tfo_baudswitch(std::int32_t current_rate, QWidget* parent)
    : QDialog(parent), m_current(current_rate)
{
    setObjectName(QStringLiteral("fo_baudswitch"));
    setModal(true);
    cb_preferred = new QComboBox(this);
    for (const char* e : {"9600 Baud", "19200 Baud", "38400 Baud", "57600 Baud", "115200 Baud"})
        cb_preferred->addItem(QString::fromLatin1(e));
    Lab_akt_com_rate = new QLabel(this);
    Lab1_akt_com_rate = new QLabel(this);
    Lab_new_com_rate = new QLabel(this);
    OKBtn = new QPushButton(this);
    OKBtn->setDefault(true);
    but_cancel = new QPushButton(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(Lab_akt_com_rate, 0, 0);
    grid->addWidget(Lab1_akt_com_rate, 0, 1);
    grid->addWidget(Lab_new_com_rate, 1, 0);
    grid->addWidget(cb_preferred, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(but_cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // FormCreate
    m_changed = false;
    const std::int32_t pref = glob() ? glob()->get_baudrate_pref() : 9600;
    const int i = cb_preferred->findText(QString::number(pref) + QStringLiteral(" Baud"));
    // findText gives -1 for a stored rate that is not in the list, and the choice then falls to
    // entry 0. A stored 250000 is thus shown as 9600 Baud, and OK would store 9600.
    cb_preferred->setCurrentIndex(i >= 0 ? i : 0);

    // Connected only after the preselection, which would otherwise count as a change by the user
    // and set m_changed.
    connect(cb_preferred, &QComboBox::currentIndexChanged, this, [this] { cb_preferredChange(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(but_cancel, &QPushButton::clicked, this, [this] { but_cancelClick(); });
}

void Tfo_baudswitch::showEvent(QShowEvent* event)
{
    setWindowTitle(get_text(tx::baud_rate_1635).remove(QLatin1Char('&')));
    Lab_akt_com_rate->setText(get_text(tx::actual_data_transfer_rate_1938));
    Lab_new_com_rate->setText(get_text(tx::preferred_data_transfer_rate_1939));
    Lab1_akt_com_rate->setText(m_current > 0 ? QString::number(m_current) + QStringLiteral(" Baud")
                                             : QStringLiteral("----------"));
    OKBtn->setText(get_text(tx::ok_1169));
    but_cancel->setText(get_text(tx::cancel_1166));
    QDialog::showEvent(event);
}

void Tfo_baudswitch::OKBtnClick()
{
    m_ok = true;
    const QString entry = cb_preferred->currentText();
    bool number = false;
    // The part before the first space is the rate: "57600 Baud" gives "57600" and so 57600.
    std::int32_t rate = entry.section(QLatin1Char(' '), 0, 0).toInt(&number);
    if (!number) {
        error_msg(QStringLiteral("TDatenueber.OKBtnClick: undefined baudrate: set to default!"));
        rate = 9600;
    }
    if (TGlob* g = glob()) {
        g->set_baudrate_pref(rate);
        g->save_com_settings();
    }
    done(mr_ok);
}

// Escape and the window's close button end up here too, through reject(), so every way out except
// OK leaves ok_flag() false.
void Tfo_baudswitch::but_cancelClick()
{
    // Nothing was sent or stored yet: the settings hold the old rate as they did.
    if (m_changed)
        say_held(THeldFinding::held(), get_text(tx::old_values_restored_51), get_text(tx::old_values_not_restored_1396));
    m_ok = false;
    done(mr_abort);
}

bool select_baudrate()
{
    TGlob* g = glob();
    // Without a processor the rate is -1, which the dialog shows as dashes.
    const std::int32_t current = g && g->commproc ? g->commproc->get_baudrate() : -1;
    set_application_busy_cursor(true);
    Tfo_baudswitch dlg(current);
    set_application_busy_cursor(false);
    dlg.exec();
    return dlg.ok_flag();
}

}  // namespace tvx
