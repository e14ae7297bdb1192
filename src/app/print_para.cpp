/*
 * Edits the extra report texts straight on a TPrint_user_parameters object held by reference. The
 * constructor builds the widgets, fills in captions and stored values, then runs cb_changeClick so
 * that the date edit matches the check box. The four texts stay in their edits until OKBtnClick
 * copies them back and saves, while cb_changeClick writes the date mode and a new stamp at once,
 * so Cancel does not take those back.
 */
#include "app/print_para.h"

#include "app/print_user_parameters.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {
// Picks the object passed in, then the global one, then a static one. The static object outlives
// the dialog, so m_params stays valid; its save() writes nothing because its ini_name is still
// "uninitialized".
TPrint_user_parameters& program_params(TPrint_user_parameters* given)
{
    static TPrint_user_parameters fallback;
    if (given)
        return *given;
    TGlob* g = glob();
    return g && g->print_params ? *g->print_params : fallback;
}
}  // namespace

Tprint_para::Tprint_para(TPrint_user_parameters* params, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_params(program_params(params))
{
    setObjectName(QStringLiteral("print_para"));
    setModal(true);
    auto* grid = new QGridLayout();
    auto row = [&](QLabel*& label, QLineEdit*& edit, const char* label_name, const char* edit_name, int r) {
        label = new QLabel(this);
        label->setObjectName(QLatin1String(label_name));
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(edit_name));
        edit->setMinimumWidth(320);
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
    };
    row(lab_auftrag, ed_auftrag, "lab_auftrag", "ed_auftrag", 0);
    row(lab_kom1, ed_kom1, "lab_kom1", "ed_kom1", 1);
    row(lab_kom2, ed_kom2, "lab_kom2", "ed_kom2", 2);
    row(lab_modat, ed_modat, "lab_modat", "ed_modat", 3);
    row(lab_date, ed_date, "lab_date", "ed_date", 4);
    cb_change = new QCheckBox(this);
    cb_change->setObjectName(QStringLiteral("cb_change"));
    grid->addWidget(cb_change, 4, 2);
    // Must come before the setText calls below: a longer text from the settings file is then cut
    // to 47 characters, and OK stores the cut text.
    for (QLineEdit* e : {ed_auftrag, ed_kom1, ed_kom2, ed_modat})
        e->setMaxLength(TPrint_user_parameters::k_max_text);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setVisible(false);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // clicked is emitted for user clicks and not for setChecked, which is why the constructor
    // calls cb_changeClick itself at its end.
    connect(cb_change, &QCheckBox::clicked, this, &Tprint_para::cb_changeClick);
    connect(OKBtn, &QPushButton::clicked, this, &Tprint_para::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    set_strings();
    ed_auftrag->setText(m_params.auftrag);
    ed_kom1->setText(m_params.comment1);
    ed_kom2->setText(m_params.comment2);
    ed_modat->setText(m_params.motor_data);
    ed_date->setText(m_params.date_stamp);
    cb_change->setChecked(m_params.date_manual);
    // Without the manual date this replaces the date text set above by a fresh stamp; with it, the
    // stored text stays and can be edited.
    cb_changeClick();
}

void Tprint_para::set_strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::additional_information_69)));
    lab_auftrag->setText(get_text(tx::order_95) + QLatin1Char(':'));
    // The colon goes so that the number can stand before it: "Comment:" becomes "Comment1:" and
    // "Comment2:".
    const QString comment = remove_char(QLatin1Char(':'), get_text(tx::comment_4));
    lab_kom1->setText(comment + QStringLiteral("1:"));
    lab_kom2->setText(comment + QStringLiteral("2:"));
    lab_modat->setText(remove_char(QLatin1Char('&'), get_text(tx::motor_data_150)) + QLatin1Char(':'));
    lab_date->setText(get_text(tx::date_330));
    cb_change->setText(get_text(tx::change_667));
    OKBtn->setText(get_text(tx::ok_1169));
    CancelBtn->setText(get_text(tx::cancel_1166));
    HelpBtn->setText(get_text(tx::help_149));
}

void Tprint_para::cb_changeClick()
{
    const bool manual = cb_change->isChecked();
    ed_date->setEnabled(manual);
    m_params.date_manual = manual;
    if (!manual) {
        m_params.set_date();
        ed_date->setText(m_params.date_stamp);
    }
}

void Tprint_para::OKBtnClick()
{
    m_params.auftrag = ed_auftrag->text();
    m_params.comment1 = ed_kom1->text();
    m_params.comment2 = ed_kom2->text();
    m_params.motor_data = ed_modat->text();
    m_params.date_stamp = ed_date->text();
    // Writes the whole object, position range included, but no date: date_stamp lives in memory
    // only. The dialog closes whatever save() returns.
    m_params.save();
    accept();
}

int show_print_para()
{
    auto* dlg = new Tprint_para();
    // exec() deletes the dialog after taking its result, so dlg must not be used afterwards.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    return dlg->exec();
}

}  // namespace tvx
