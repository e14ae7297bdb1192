/*
 * Lets the user change the access level in a modal dialog. menu_pass_dlg builds the dialog, calls
 * set_mode to choose the buttons on offer, and runs it; a click on a level then goes through
 * accessLevelChanged, which decides whether the password row shows. That row's visibility is the
 * shared state but_okClick reads: hidden means the chosen level is set at once, shown means the
 * typed password must match first. The level is set before the dialog closes; a wrong password
 * leaves it open.
 */
#include "ui/passdlg.h"

#include "core/gettext.h"
#include "core/msgdlg.h"
#include "core/user_level.h"
#include "platform/messageservice.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx {

namespace {
constexpr int k_text_access_level = tx::access_level_1143;
constexpr int k_text_password = tx::password_1144;
constexpr int k_text_maintenance = tx::maintenance_1145;
constexpr int k_text_integrator = tx::system_integrator_1146;
constexpr int k_text_operator = tx::operator_1147;
constexpr int k_text_ok = tx::ok_1169;
constexpr int k_text_cancel = tx::cancel_1166;
constexpr int k_text_help = tx::help_149;
constexpr int k_text_invalid_password = tx::invalid_password_1180;
}  // namespace

// Keeps a reference to user_level, which must outlive the dialog. The widgets are freed by their
// Qt parents. The buttons on offer are not settled here; set_mode has to follow before the dialog
// is shown.
TPassDlg::TPassDlg(TUser_level& user_level, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_user_level(user_level)
{
    setObjectName(QStringLiteral("PassDlg"));
    setModal(true);

    gb_pass_dlg = new QGroupBox(this);
    gb_pass_dlg->setObjectName(QStringLiteral("gb_pass_dlg"));
    lab_access_lvl = new QLabel(gb_pass_dlg);
    urb_operator = new QRadioButton(gb_pass_dlg);
    urb_operator->setObjectName(QStringLiteral("urb_operator"));
    urb_maintenance = new QRadioButton(gb_pass_dlg);
    urb_maintenance->setObjectName(QStringLiteral("urb_maintenance"));
    urb_sys_integrator = new QRadioButton(gb_pass_dlg);
    urb_sys_integrator->setObjectName(QStringLiteral("urb_sys_integrator"));
    auto* gl = new QVBoxLayout(gb_pass_dlg);
    gl->addWidget(lab_access_lvl);
    gl->addWidget(urb_operator);
    gl->addWidget(urb_maintenance);
    gl->addWidget(urb_sys_integrator);

    pan_password = new QWidget(gb_pass_dlg);
    pan_password->setObjectName(QStringLiteral("pan_password"));
    lab_password = new QLabel(pan_password);
    me_password = new QLineEdit(pan_password);
    me_password->setObjectName(QStringLiteral("me_password"));
    me_password->setEchoMode(QLineEdit::Password);
    me_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    lab_password->setBuddy(me_password);
    auto* pl = new QHBoxLayout(pan_password);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(lab_password);
    pl->addWidget(me_password, 1);
    gl->addWidget(pan_password);

    pan_buttons = new QWidget(this);
    pan_buttons->setObjectName(QStringLiteral("pan_buttons"));
    but_ok = new QPushButton(pan_buttons);
    but_ok->setObjectName(QStringLiteral("but_ok"));
    but_ok->setDefault(true);
    but_ok->setAutoDefault(true);
    but_cancel = new QPushButton(pan_buttons);
    but_cancel->setObjectName(QStringLiteral("but_cancel"));
    but_cancel->setAutoDefault(false);
    but_help = new QPushButton(pan_buttons);
    but_help->setObjectName(QStringLiteral("but_help"));
    but_help->setVisible(false);
    auto* bl = new QHBoxLayout(pan_buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addStretch(1);
    bl->addWidget(but_ok);
    bl->addWidget(but_cancel);
    bl->addWidget(but_help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_pass_dlg);
    layout->addWidget(pan_buttons);
    // Ties the dialog to its size hint, so it shrinks and grows as the password row is hidden and
    // shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked comes from the user's action and not from setChecked, so check_only can set the
    // buttons inside the handler without calling it again.
    for (QRadioButton* b : {urb_operator, urb_maintenance, urb_sys_integrator})
        connect(b, &QRadioButton::clicked, this, [this, b] { accessLevelChanged(b); });
    connect(but_ok, &QPushButton::clicked, this, &TPassDlg::but_okClick);
    connect(but_cancel, &QPushButton::clicked, this, &TPassDlg::but_cancelClick);

    set_captions();
}

void TPassDlg::set_captions()
{
    // The window title reuses the label text without its colon: "Password:" would become
    // "Password".
    QString caption = get_text(k_text_password);
    caption.remove(QLatin1Char(':'));
    setWindowTitle(caption.trimmed());
    lab_access_lvl->setText(get_text(k_text_access_level));
    lab_password->setText(get_text(k_text_password));
    urb_operator->setText(get_text(k_text_operator));
    urb_maintenance->setText(get_text(k_text_maintenance));
    urb_sys_integrator->setText(get_text(k_text_integrator));
    but_ok->setText(get_text(k_text_ok));
    but_cancel->setText(get_text(k_text_cancel));
    but_help->setText(get_text(k_text_help));
}

void TPassDlg::check_only(QRadioButton* button)
{
    for (QRadioButton* b : {urb_operator, urb_maintenance, urb_sys_integrator}) {
        // Hidden buttons are outside the exclusive group's reach; uncheck by hand.
        b->setAutoExclusive(false);
        // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is
        // off around this call. Afterwards only the given button is checked, whether it is visible
        // or not.
        b->setChecked(b == button);
        b->setAutoExclusive(true);
    }
}

void TPassDlg::show_password(bool visible)
{
    pan_password->setVisible(visible);
    if (visible)
        me_password->setFocus();
}

void TPassDlg::set_mode(int mode, bool operator_offer)
{
    // Mode 1 with the offer shows the operator and integrator buttons, preselects the integrator
    // and asks for a password; without the offer only the integrator is left. Mode 2 shows
    // operator and maintenance and needs no password.
    bool op = false, maint = false, integ = false, password = true;
    QRadioButton* preselect = nullptr;
    switch (mode) {
    case 0:
        maint = integ = true;
        preselect = urb_maintenance;
        break;
    case 1:
        op = operator_offer;
        integ = true;
        preselect = urb_sys_integrator;
        break;
    case 2:
        op = maint = true;
        preselect = urb_maintenance;
        password = false;
        break;
    default:
        error_msg(QStringLiteral("TPassDlg.set_mode: unknown operational mode"));
        return;
    }
    // Reached only with a known mode, so an unknown one leaves the stored mode and the buttons as
    // they were.
    m_mode = mode;
    m_operator_offer = operator_offer;
    urb_operator->setVisible(op);
    urb_maintenance->setVisible(maint);
    urb_sys_integrator->setVisible(integ);
    check_only(preselect);
    if (password)
        me_password->clear();
    show_password(password);
}

void TPassDlg::accessLevelChanged(QRadioButton* clicked)
{
    check_only(clicked);
    switch (m_mode) {
    case 0:
        show_password(true);
        break;
    case 1:
        // Only the operator button under the offer goes without a password; a click on the
        // integrator brings the row back, with focus in the field.
        show_password(!(clicked == urb_operator && m_operator_offer));
        break;
    case 2:
        show_password(false);
        break;
    default:
        error_msg(QStringLiteral("TPassDlg.accessLevelChanged: invalid user level mode!"));
        show_password(true);
        break;
    }
}

void TPassDlg::but_okClick()
{
    // isHidden looks at the panel's own flag; a test on isVisible would also find it not visible
    // whenever the dialog itself is not shown, and would then skip the password.
    if (pan_password->isHidden()) {
        if (urb_operator->isChecked())
            m_user_level.set_user_level(TUser_level::level_operator);
        else if (urb_maintenance->isChecked())
            m_user_level.set_user_level(TUser_level::level_maintenance);
        else
            return;  // no level without a password here
        done(mr_ok);
        return;
    }
    const QString typed = me_password->text();
    if (typed.isEmpty()) {
        error_msg(get_text(k_text_invalid_password));
        return;
    }
    // -1 means that no level reachable by password is selected, for example the operator button
    // while the row is shown; the test below then fails without comparing the password.
    int wanted = -1;
    if (urb_maintenance->isChecked())
        wanted = TUser_level::level_maintenance;
    else if (urb_sys_integrator->isChecked())
        wanted = TUser_level::level_integrator;
    if (wanted >= 0 && m_user_level.password_matches(wanted, typed)) {
        m_user_level.set_user_level(wanted);
        done(mr_ok);
        return;
    }
    error_msg(get_text(k_text_invalid_password));
}

void TPassDlg::but_cancelClick() { done(mr_cancel); }

// QDialog's own reject ends with 0, so the override keeps Esc on the same result as the Cancel
// button.
void TPassDlg::reject() { done(mr_cancel); }

int menu_pass_dlg(TUser_level& user_level, int mode, bool operator_offer, QWidget* parent)
{
    TPassDlg dlg(user_level, parent);
    dlg.set_mode(mode, operator_offer);
    const int r = dlg.exec();
    return r == mr_ok ? mr_ok : mr_cancel;
}

}  // namespace tvx
