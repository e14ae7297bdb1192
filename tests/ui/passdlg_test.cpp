/*
 * Drives the password dialog through its real widgets and checks which levels an operational mode
 * offers, when a password is asked for and when OK changes the user level. The PassDlg fixture
 * installs numbered captions and fills a TUser_level with known digests; a typical test builds a
 * TPassDlg on it, calls set_mode and show, presses buttons and reads back visibility, result and
 * level. Message boxes are announced to m_boxes before the click that raises them. The last three
 * tests go through menu_pass_dlg, which blocks in a modal loop, so their user actions are queued
 * with when_shown beforehand.
 */
#include "ui/passdlg.h"

#include "core/gettext.h"
#include "core/user_level.h"
#include "platform/messageservice.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using tvx::TPassDlg;
using tvx::TUser_level;

// Buttons are pressed with click(): synthetic mouse clicks at one spot in quick succession
// would be taken for double clicks.

namespace {

// The login table stores the addresses of these strings, so they must stay at namespace scope and
// outlive the test parameters.
const QString k_maint_pw = QStringLiteral("Wartung-7");
const QString k_maint_pw2 = QStringLiteral("second slot");
const QString k_integ_pw = QStringLiteral("Integrator#1");

// Digests of the three passwords above at the lowest Argon2id cost, so that the tests stay
// fast (verification reads the cost from the digest).
const QString k_maint_digest =
    QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$+YdvSsyxHQCUolS9LfbaVw$QiVSf6LGAduFOEBcQTTrDQ86Ov1x9Wi2nXLymzx2nFU");
const QString k_maint_digest2 =
    QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$wUkz9Xox9FtV0u7p0vmplw$grUbQNEpVaQSreWsUOjrL7MSncwh8VXGN3JckskP4jI");
const QString k_integ_digest =
    QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$HV7BEHSQtkSWkrZ6k+sfUg$uUVKWF3jJrBsm4gfAovASChAhedAPK5x1v6FIySflUM");

// Stands in for the program's text table. A number without a case gives a null string, so a
// caption missing here shows up as an empty text in the dialog.
QString text(int n)
{
    switch (n) {
    case 149: return QStringLiteral("&Help");
    case 1143: return QStringLiteral("Access level:");
    case 1144: return QStringLiteral("Password:");
    case 1145: return QStringLiteral("Maintenance");
    case 1146: return QStringLiteral("System Integrator");
    case 1147: return QStringLiteral("Operator");
    case 1166: return QStringLiteral("&Cancel");
    case 1169: return QStringLiteral("&OK");
    case 1180: return QStringLiteral("Invalid password!");
    default: return {};
    }
}

class PassDlg : public ::testing::Test {
protected:
    PassDlg() : m_level(true)
    {
        tvx::set_text_provider(&text);
        // The first argument is the level, the second its password slot. Level 1 gets two
        // passwords and level 2 one, so the login table can show that either slot opens level 1.
        m_level.set_pass_level(1, 0, k_maint_digest);
        m_level.set_pass_level(1, 1, k_maint_digest2);
        m_level.set_pass_level(2, 0, k_integ_digest);
    }
    // The provider is set outside the fixture object and would otherwise stay in place for tests
    // that run later in the same program.
    ~PassDlg() override { tvx::set_text_provider({}); }

    // The levels shown, top to bottom, as "O", "M" and "S".
    static QString shown_levels(const TPassDlg& d)
    {
        // isVisible() is true only once the dialog itself is shown, so this returns an empty
        // string before show().
        QString s;
        if (d.urb_operator->isVisible())
            s += QLatin1Char('O');
        if (d.urb_maintenance->isVisible())
            s += QLatin1Char('M');
        if (d.urb_sys_integrator->isVisible())
            s += QLatin1Char('S');
        return s;
    }
    // Unlike the visibility above, the checked state can be read before show(). Collecting letters
    // instead of returning the first hit makes two checked buttons, or none, visible in the
    // comparison.
    static QString checked_level(const TPassDlg& d)
    {
        QString s;
        if (d.urb_operator->isChecked())
            s += QLatin1Char('O');
        if (d.urb_maintenance->isChecked())
            s += QLatin1Char('M');
        if (d.urb_sys_integrator->isChecked())
            s += QLatin1Char('S');
        return s;
    }

    // A successful OK writes the new level into this object, which is why the tests read the
    // outcome here and not from the dialog.
    TUser_level m_level;
    tvx::test::ScriptedBoxes m_boxes;
};

TEST_F(PassDlg, Captions)
{
    TPassDlg d(m_level);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Password"));
    EXPECT_EQ(d.lab_access_lvl->text(), QStringLiteral("Access level:"));
    EXPECT_EQ(d.lab_password->text(), QStringLiteral("Password:"));
    EXPECT_EQ(d.urb_operator->text(), QStringLiteral("Operator"));
    EXPECT_EQ(d.urb_maintenance->text(), QStringLiteral("Maintenance"));
    EXPECT_EQ(d.urb_sys_integrator->text(), QStringLiteral("System Integrator"));
    EXPECT_EQ(d.but_ok->text(), QStringLiteral("&OK"));
    EXPECT_EQ(d.but_cancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(d.but_ok->isDefault());
    EXPECT_EQ(d.me_password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    // Before show() a child widget reads as not visible anyway, so the check on the help button
    // would prove nothing.
    d.show();
    EXPECT_FALSE(d.but_help->isVisible());
}

struct ModeCase {
    int mode;
    bool offer;
    const char* shown;
    const char* preselected;
    bool password;
};

// GoogleTest finds this overload through the namespace of its argument and uses it to name the
// parameter in reports; without it the raw bytes would be printed.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << "mode " << c.mode << (c.offer ? " with operator" : "");
}

class PassDlgModes : public PassDlg, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PassDlgModes, OffersTheOtherLevels)
{
    const ModeCase& c = GetParam();
    TPassDlg d(m_level);
    // With text in the field beforehand, the empty field checked below is the result of clearing
    // and not just the state of a new dialog.
    d.me_password->setText(QStringLiteral("left over"));
    d.set_mode(c.mode, c.offer);
    d.show();
    EXPECT_EQ(shown_levels(d), QString::fromUtf8(c.shown));
    EXPECT_EQ(checked_level(d), QString::fromUtf8(c.preselected));
    EXPECT_EQ(d.pan_password->isVisible(), c.password);
    // The password is emptied, and its panel follows the last shown level.
    QRadioButton* last =
        QString::fromUtf8(c.shown).endsWith(QLatin1Char('S')) ? d.urb_sys_integrator : d.urb_maintenance;
    // The choice above has no case for Operator because no row's level string ends in O. Rows
    // without a password have a hidden panel, whose position says nothing.
    if (c.password) {
        EXPECT_TRUE(d.me_password->text().isEmpty());
        EXPECT_GT(d.pan_password->y(), last->y());
    }
    // A group box at y 10 with height 100 covers rows 10 to 109, so the button panel has to start
    // at 110 or lower.
    EXPECT_GT(d.pan_buttons->y(), d.gb_pass_dlg->y() + d.gb_pass_dlg->height() - 1);
}

// The operator flag matters in mode 1 alone: it turns "S" into "OS". Modes 0 and 2 list both flag
// values with the same expected result.
INSTANTIATE_TEST_SUITE_P(Table, PassDlgModes,
                         ::testing::Values(ModeCase{0, false, "MS", "M", true}, ModeCase{0, true, "MS", "M", true},
                                           ModeCase{1, true, "OS", "S", true}, ModeCase{1, false, "S", "S", true},
                                           ModeCase{2, false, "OM", "M", false}, ModeCase{2, true, "OM", "M", false}));

TEST_F(PassDlg, UnknownModeChangesNothing)
{
    TPassDlg d(m_level);
    // A valid mode comes first, so the mode, levels and hidden panel checked at the end must have
    // survived the refused call.
    d.set_mode(2, false);
    m_boxes.expect(QStringLiteral("TPassDlg.set_mode: unknown operational mode"));
    d.set_mode(3, true);
    EXPECT_TRUE(m_boxes.all_consumed());
    d.show();
    EXPECT_EQ(d.mode(), 2);
    EXPECT_EQ(shown_levels(d), QStringLiteral("OM"));
    EXPECT_FALSE(d.pan_password->isVisible());
}

TEST_F(PassDlg, ClickingALevelShowsOrHidesThePassword)
{
    struct Click {
        int mode;
        bool offer;
        char level;
        bool password;
    };
    const Click clicks[] = {{0, false, 'S', true}, {0, false, 'M', true}, {1, true, 'O', false},
                            {1, true, 'S', true},  {1, false, 'S', true}, {2, false, 'O', false},
                            {2, false, 'M', false}};
    for (const Click& c : clicks) {
        TPassDlg d(m_level);
        d.set_mode(c.mode, c.offer);
        d.show();
        QRadioButton* b = c.level == 'O' ? d.urb_operator : (c.level == 'M' ? d.urb_maintenance : d.urb_sys_integrator);
        b->click();
        // Comparing the whole string also proves that the button preselected by set_mode was
        // released. Rows such as mode 2 with 'M' click the preselected button, which has to stay
        // checked.
        EXPECT_EQ(checked_level(d), QString(QLatin1Char(c.level))) << c.mode << c.level;
        EXPECT_EQ(d.pan_password->isVisible(), c.password) << c.mode << c.level;
    }
}

struct LoginCase {
    const char* what;
    int mode;
    bool offer;
    char level;            // level button to click
    const QString* typed;  // nullptr: type nothing
    bool accepted;
    // Compared for accepted rows; a refused row is checked against mode, since the level must not
    // move.
    int new_level;
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.what; }

class PassDlgLogin : public PassDlg, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(PassDlgLogin, WrongAndRightPasswords)
{
    const LoginCase& c = GetParam();
    // Mode and user level share their numbers: 0 Operator, 1 Maintenance, 2 System Integrator.
    // Starting at the mode's level lets a refused login be seen to leave it alone.
    m_level.set_user_level(c.mode);
    TPassDlg d(m_level);
    d.set_mode(c.mode, c.offer);
    d.show();
    QRadioButton* b = c.level == 'O' ? d.urb_operator : (c.level == 'M' ? d.urb_maintenance : d.urb_sys_integrator);
    b->click();
    if (c.typed)
        QTest::keyClicks(d.me_password, *c.typed);
    if (!c.accepted)
        m_boxes.expect(QStringLiteral("Invalid password!"));
    d.but_ok->click();
    EXPECT_TRUE(m_boxes.all_consumed()) << c.what;
    if (c.accepted) {
        EXPECT_EQ(d.result(), tvx::mr_ok) << c.what;
        EXPECT_FALSE(d.isVisible()) << c.what;
        EXPECT_EQ(m_level.get_user_level(), c.new_level) << c.what;
    } else {
        EXPECT_TRUE(d.isVisible()) << c.what;  // stays open
        EXPECT_EQ(d.me_password->text(), c.typed ? *c.typed : QString()) << c.what;
        EXPECT_EQ(m_level.get_user_level(), c.mode) << c.what;
    }
}

const QString k_wrong = QStringLiteral("wrong");
// The same characters as the right password apart from case, so accepting it would mean that case
// is ignored.
const QString k_maint_upper = QStringLiteral("WARTUNG-7");

// Going up needs a password of the wanted level itself: the Maintenance password does not open
// System Integrator. Going down needs none, as in the last row, where level 2 becomes 1 with
// nothing typed.
INSTANTIATE_TEST_SUITE_P(
    Table, PassDlgLogin,
    ::testing::Values(LoginCase{"maintenance, right (slot 0)", 0, false, 'M', &k_maint_pw, true, 1},
                      LoginCase{"maintenance, right (slot 1)", 0, false, 'M', &k_maint_pw2, true, 1},
                      LoginCase{"maintenance, wrong", 0, false, 'M', &k_wrong, false, 0},
                      LoginCase{"maintenance, wrong case", 0, false, 'M', &k_maint_upper, false, 0},
                      LoginCase{"maintenance, empty", 0, false, 'M', nullptr, false, 0},
                      LoginCase{"integrator from 0, right", 0, false, 'S', &k_integ_pw, true, 2},
                      LoginCase{"integrator from 0, wrong", 0, false, 'S', &k_wrong, false, 0},
                      LoginCase{"integrator, maintenance password", 0, false, 'S', &k_maint_pw, false, 0},
                      LoginCase{"integrator from 1, right", 1, false, 'S', &k_integ_pw, true, 2},
                      LoginCase{"integrator from 1, wrong", 1, true, 'S', &k_wrong, false, 1},
                      LoginCase{"integrator from 1, empty", 1, false, 'S', nullptr, false, 1},
                      LoginCase{"operator offered in mode 1", 1, true, 'O', nullptr, true, 0},
                      LoginCase{"operator from 2", 2, false, 'O', nullptr, true, 0},
                      LoginCase{"maintenance from 2 needs no password", 2, false, 'M', nullptr, true, 1}));

TEST_F(PassDlg, EmptySlotsNeverMatch)
{
    TUser_level no_digests(true);
    TPassDlg d(no_digests);
    d.set_mode(0, false);
    d.show();
    for (QRadioButton* b : {d.urb_maintenance, d.urb_sys_integrator}) {
        b->click();
        // The dialog stays open after the first refusal and is used again for the second level.
        // setText replaces the text left in the field, where typing would append to it.
        d.me_password->setText(QStringLiteral("x"));
        m_boxes.expect(QStringLiteral("Invalid password!"));
        d.but_ok->click();
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_TRUE(m_boxes.all_consumed());
    EXPECT_EQ(no_digests.get_user_level(), 0);
}

// Runs `act` on the login dialog once the modal loop shows it.
void when_shown(std::function<void(TPassDlg&)> act)
{
    // The timer fires only when an event loop runs, here the modal one, so when_shown has to be
    // called before menu_pass_dlg. The action is captured by copy because when_shown has returned
    // by then. It must close the dialog in the end, or menu_pass_dlg does not return.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<TPassDlg*>(w); d && d->isVisible()) {
                act(*d);
                return;
            }
        }
        ADD_FAILURE() << "login dialog not shown";
    });
}

TEST_F(PassDlg, MenuCancelLeavesTheLevel)
{
    for (int mode : {0, 1, 2}) {
        m_level.set_user_level(mode);
        when_shown([](TPassDlg& d) {
            // In mode 1, where System Integrator is preselected, OK would accept this password, so
            // the unchanged level is due to Cancel.
            QTest::keyClicks(d.me_password, k_integ_pw);
            d.but_cancel->click();
        });
        EXPECT_EQ(tvx::menu_pass_dlg(m_level, mode, true), tvx::mr_cancel);
        EXPECT_EQ(m_level.get_user_level(), mode);
    }
    // Esc cancels as well.
    when_shown([](TPassDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(tvx::menu_pass_dlg(m_level, 2, false), tvx::mr_cancel);
    EXPECT_EQ(m_level.get_user_level(), 2);
}

TEST_F(PassDlg, MenuLoginWithEnter)
{
    m_level.set_user_level(0);
    when_shown([](TPassDlg& d) {
        // Mode 0 preselects Maintenance, for which the integrator password would be refused.
        d.urb_sys_integrator->click();
        QTest::keyClicks(d.me_password, k_integ_pw);
        // Return in the field reaches the default button, which the Captions test requires to be
        // OK.
        QTest::keyClick(d.me_password, Qt::Key_Return);
    });
    EXPECT_EQ(tvx::menu_pass_dlg(m_level, 0, true), tvx::mr_ok);
    EXPECT_EQ(m_level.get_user_level(), 2);
}

TEST_F(PassDlg, MenuWrongPasswordThenCancel)
{
    // Mode 1 without Operator offers System Integrator alone and preselects it, so the action
    // below needs no click on a level.
    m_level.set_user_level(1);
    when_shown([this](TPassDlg& d) {
        QTest::keyClicks(d.me_password, k_maint_pw);  // Maintenance's password for System Integrator
        m_boxes.expect(QStringLiteral("Invalid password!"));
        d.but_ok->click();
        EXPECT_TRUE(d.isVisible());
        d.but_cancel->click();
    });
    EXPECT_EQ(tvx::menu_pass_dlg(m_level, 1, false), tvx::mr_cancel);
    EXPECT_EQ(m_level.get_user_level(), 1);
    EXPECT_TRUE(m_boxes.all_consumed());
}

}  // namespace
