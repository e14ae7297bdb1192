// The error window and the status-lamp window on real widgets against the drive emulator's
// live side: errors and warnings raised in the drive, acknowledgement, the main window's error
// panel, the lamps following the drive's bits.
#include "comm/servo_error.h"
#include "core/device_support.h"
#include "core/glob.h"
#include "core/statusregister.h"
#include "diag/diagopeners.h"
#include "diag/fehler.h"
#include "diag/status.h"
#include "emulator/livedrive.h"
#include "support/drivewindow.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/tasklist.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QApplication>
#include <QTest>

namespace tvx::test {
namespace {

// The main window's error panel and error-menu entry as the windows set them.
class PanelRecorder : public TGlobMainWindow {
public:
    void set_expert_menu(bool) override {}
    void set_error_panel(std::uint8_t k, const QString& t) override
    {
        kind = k;
        text = t;
        ++calls;
    }
    void show_error_window_entry(bool visible) override { entry_visible = visible; }

    int kind = -1;
    QString text;
    int calls = 0;
    bool entry_visible = false;
};

class DiagWindowTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_diag_openers();
        g.servo_error_obj = &errors;
        g.main_window = &panel;
        g.statusregister = std::make_unique<TStatusregister>();
        live = drive.model<emu::LiveDrive>();
        ASSERT_NE(live, nullptr);
    }
    void TearDown() override
    {
        DriveWindowTest::TearDown();
        g.servo_error_obj = nullptr;
        g.main_window = nullptr;
    }

    TFehlerDlg* error_window() const { return dynamic_cast<TFehlerDlg*>(tasks.find(QStringLiteral("fehler"))); }
    TStatusDlg* status_window() const { return dynamic_cast<TStatusDlg*>(tasks.find(QStringLiteral("status"))); }
    QStringList list_lines() const
    {
        QStringList out;
        for (int i = 0; i < error_window()->lb_servo_err->count(); ++i)
            out << error_window()->lb_servo_err->item(i)->text();
        return out;
    }
    QColor list_colour() const { return error_window()->lb_servo_err->palette().color(QPalette::Base); }

    Tservo_error errors{1};
    PanelRecorder panel;
    emu::LiveDrive* live = nullptr;
};

TEST_F(DiagWindowTest, AnErrorShowsWithItsTextAndGoesAfterAcknowledgement)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(run_until([&] { return w->mode() == TFehlerDlg::mode_no_errors && panel.text == "okay"; }));
    EXPECT_TRUE(w->minimized());
    EXPECT_EQ(w->windowTitle(), "No errors!");
    EXPECT_FALSE(panel.entry_visible);

    live->raise_error(3);
    live->raise_error(64);
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 2; }));
    EXPECT_TRUE(g.servo_error);
    EXPECT_EQ(w->mode(), TFehlerDlg::mode_shown);
    EXPECT_FALSE(w->minimized());
    EXPECT_TRUE(panel.entry_visible);
    EXPECT_EQ(w->windowTitle(), "Error messages / warnings");
    EXPECT_EQ(w->gr_text->title(), "Error text");
    EXPECT_EQ(list_lines()[0], errors.get_error_text(3));
    EXPECT_EQ(list_lines()[1], errors.get_error_text(64));
    EXPECT_TRUE(list_lines()[0].startsWith("03: "));
    EXPECT_EQ(list_colour(), QColor(255, 0, 0));
    EXPECT_EQ(panel.kind, 2);
    EXPECT_TRUE(panel.text.startsWith("Error: " + errors.get_error_text(3) + " ")) << panel.text.toStdString();

    // Clear: the drive gets the acknowledgement and the window falls back to "no errors". The
    // error window reads the status word only while errors are listed; the status-lamp window
    // of the window set clears the flags.
    ASSERT_TRUE(open_task(QStringLiteral("status"), true));
    w->but_clear->click();
    ASSERT_TRUE(run_until([&] { return live->acknowledgements() == 1; }));
    ASSERT_TRUE(run_until([&] { return w->mode() == TFehlerDlg::mode_no_errors && panel.kind == 0; }));
    EXPECT_TRUE(list_lines().isEmpty());
    EXPECT_EQ(panel.text, "okay");
    EXPECT_FALSE(g.servo_error);
    EXPECT_TRUE(w->minimized());
    EXPECT_FALSE(panel.entry_visible);
    EXPECT_EQ(live->error_word(0), 0u);
    EXPECT_EQ(live->error_word(1), 0u);
}

// Acknowledging the drive's errors is the user's own choice: Clear never has the focus, so
// Return, Space and Tab in the error window (what a box closing or an activation leaves there)
// acknowledge nothing; its letter does.
TEST_F(DiagWindowTest, OnlyTheUsersOwnChoiceAcknowledgesTheErrors)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    live->raise_error(7);
    live->set_error_persistent(7, true);
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 1; }));
    EXPECT_FALSE(w->but_clear->autoDefault());
    EXPECT_FALSE(w->but_clear->isDefault());
    w->frame()->activateWindow();
    idle(20);
    for (int i = 0; i < 8; ++i) {
        QWidget* f = QApplication::focusWidget();
        QWidget* to = f && w->isAncestorOf(f) ? f : static_cast<QWidget*>(w);
        EXPECT_NE(to, w->but_clear) << "keystroke " << i;
        QTest::keyClick(to, i % 2 ? Qt::Key_Tab : Qt::Key_Return);
        idle(10);
    }
    w->but_clear->click();  // a click takes no focus either
    ASSERT_TRUE(run_until([&] { return live->acknowledgements() == 1; }));
    EXPECT_NE(QApplication::focusWidget(), w->but_clear);
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f && w->isAncestorOf(f) ? f : static_cast<QWidget*>(w), k);
    }
    idle(100);
    EXPECT_EQ(live->acknowledgements(), 1) << "a stray key acknowledged the errors";
}

TEST_F(DiagWindowTest, AnErrorThatOutlivesTheAcknowledgementStaysListed)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    live->raise_error(7);
    live->set_error_persistent(7, true);
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 1; }));
    w->but_clear->click();
    ASSERT_TRUE(run_until([&] { return live->acknowledgements() == 1; }));
    // The list is refilled from the next reading.
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 1; }));
    EXPECT_EQ(list_lines()[0], errors.get_error_text(7));
    EXPECT_EQ(w->mode(), TFehlerDlg::mode_shown);
    EXPECT_EQ(panel.kind, 2);
}

TEST_F(DiagWindowTest, AWarningShowsAsAWarning)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    ASSERT_TRUE(run_until([&] { return w->mode() == TFehlerDlg::mode_no_errors; }));
    live->set_enabled(true);
    live->raise_warning(5);
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 1; }));
    EXPECT_TRUE(g.servo_warning);
    EXPECT_FALSE(g.servo_error);
    EXPECT_TRUE(live->enabled()) << "a warning leaves the output stage on";
    EXPECT_EQ(w->gr_text->title(), "Warning");
    EXPECT_EQ(list_colour(), QColor(255, 255, 0));
    EXPECT_EQ(panel.kind, 1);
    EXPECT_TRUE(panel.text.startsWith("Warning: " + errors.get_error_text(5))) << panel.text.toStdString();
    EXPECT_FALSE(w->minimized());
}

TEST_F(DiagWindowTest, ErrorsOfBothWordsEnterOnePerTickAfterOneStatusRead)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update && w->what_ctr == 10; }));
    // Reactions "error" for the three, then the error words as the drive sets them.
    set_drive("errh_warn_field_0", 0x5);
    set_drive("errh_warn_field_1", static_cast<qint32>(0x80000000u));
    set_drive("errh_err_field_0", 0x5);
    set_drive("errh_err_field_1", static_cast<qint32>(0x80000000u));
    clear_wire();
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 3; }));
    // The status word is read once, after both error words and before the errors go in.
    const QStringList lines = wire();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(lines.indexOf("or:0901") + 1, 1), QStringList{"or:0F00"});
    EXPECT_EQ(lines.count("or:0F00"), 1);
    EXPECT_EQ(list_lines(), QStringList({errors.get_error_text(1), errors.get_error_text(3), errors.get_error_text(64)}));
    EXPECT_EQ(errors.active_count(), 3);
}

TEST_F(DiagWindowTest, WithoutErrorsTheWindowDoesNotReadTheStatusWord)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    clear_wire();
    idle(200);
    // Only the two error words: the status summary word (0F00) is left alone.
    const QStringList lines = wire();
    ASSERT_TRUE(lines.contains("or:0900"));
    ASSERT_TRUE(lines.contains("or:0901"));
    for (const QString& l : lines)
        EXPECT_TRUE(l == "or:0900" || l == "or:0901") << l.toStdString();
}

// The error window's requests from the opening on, whatever the number of idle passes between
// them, one letter each: S the status word, E and F the two error words, K the acknowledgement.
TEST_F(DiagWindowTest, TheErrorWindowsRequestsInTheirOrder)
{
    const auto letters = [&] {
        const std::pair<QString, QChar> known[] = {{"or:" + address("rs232_stat_sum"), 'S'},
                                                   {"or:" + address("errh_err_field_0"), 'E'},
                                                   {"or:" + address("errh_err_field_1"), 'F'},
                                                   {"ow:" + address("rs232_kommando") + ":00000040", 'K'}};
        QString out;
        for (const QString& l : wire()) {
            QChar c = '?';
            for (const auto& [text, letter] : known)
                if (l == text)
                    c = letter;
            out += c;
        }
        return out;
    };
    clear_wire();
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    idle(200);
    // Without errors the two words, pass after pass.
    EXPECT_TRUE(QRegularExpression("^S(EF){5,}E?$").match(letters()).hasMatch()) << letters().toStdString();

    // An error that outlives the first acknowledgement: each pass reads the status word after the
    // error words; the acknowledgement goes out between two passes.
    live->raise_error(7);
    live->set_error_persistent(7, true);
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 1; }));
    idle(100);
    w->but_clear->click();
    ASSERT_TRUE(run_until([&] { return live->acknowledgements() == 1; }));
    ASSERT_TRUE(run_until([&] { return list_lines().size() == 1; }));
    idle(100);
    live->set_error_persistent(7, false);
    w->but_clear->click();
    ASSERT_TRUE(run_until([&] { return live->acknowledgements() == 2; }));
    idle(100);
    EXPECT_TRUE(QRegularExpression("^S(EF){5,}(EFS){2,}K(EFS){2,}K(EF){2,}E?$").match(letters()).hasMatch())
        << letters().toStdString();
}

TEST_F(DiagWindowTest, CommunicationLinesFillTheBoxAndAFullBoxStartsAgain)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* w = error_window();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    for (int i = 0; i < 51; ++i)
        comm_error.add_error_message_line(QString("line %1").arg(i));
    ASSERT_TRUE(run_until([&] { return w->gr_can->isVisibleTo(w); }));
    EXPECT_EQ(w->mem_canerr->document()->blockCount(), 51);
    EXPECT_EQ(w->mode(), TFehlerDlg::mode_shown) << "new lines bring the window up";
    comm_error.add_error_message_line("fresh");
    ASSERT_TRUE(run_until([&] { return w->mem_canerr->toPlainText() == "fresh"; }));
}

TEST_F(DiagWindowTest, TheErrorWindowOpensOnceAndClosesByName)
{
    ASSERT_TRUE(open_task(QStringLiteral("fehler"), true));
    TFehlerDlg* first = error_window();
    open_task(QStringLiteral("fehler"), true);
    EXPECT_EQ(error_window(), first);
    open_task(QStringLiteral("fehler"), false);
    EXPECT_FALSE(tasks.task_exists(QStringLiteral("fehler")));
}

// ---------------------------------------------------------------- status lamps

struct LampCase {
    const char* lamp;
    int status_bit;   // -1: none
    int error;        // drive error number, 0: none
};

TEST_F(DiagWindowTest, LampsFollowTheirBits)
{
    g.device_support = std::make_unique<TDevice_support>();
    ASSERT_TRUE(open_task(QStringLiteral("status"), true));
    TStatusDlg* w = status_window();
    ASSERT_NE(w, nullptr);
    const LampCase cases[] = {
        {"led_ref", 20, 0},      {"led_posend", 5, 0},  {"led_iit_motor", 11, 0},
        {"led_end0", 2, 0},       {"led_end1", 3, 0},      {"led_ref_aktiv", 0, 0}, {"led_mmc_init", 22, 0},
        {"led_uzk_min", -1, 15},  {"led_schlepp", -1, 29},
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.lamp);
        auto* led = w->findChild<tLED_QZR*>(c.lamp);
        ASSERT_NE(led, nullptr);
        if (c.status_bit >= 0)
            live->set_status_bit(c.status_bit, true);
        else
            live->raise_error(c.error);
        ASSERT_TRUE(run_until([&] { return led->Value(); }));
        if (c.status_bit >= 0)
            live->set_status_bit(c.status_bit, false);
        else
            live->clear_error(c.error);
        ASSERT_TRUE(run_until([&] { return !led->Value(); }));
    }
    // The output stage lamp with the controller enabled; lime when lit.
    live->set_enabled(true);
    ASSERT_TRUE(run_until([&] { return w->led_end->Value() && w->led_ber->Value(); }));
    EXPECT_EQ(w->led_end->ColorActive(), QColor(0, 255, 0));
    EXPECT_EQ(w->led_schlepp->ColorActive(), QColor(255, 0, 0));
}

// A status word the drive refuses is no lamp state: the lamps it lights show the unknown lamp
// (neither lit nor dark), the reason as their tip, and come back with the drive's next answer.
TEST_F(DiagWindowTest, ARefusedStatusWordLightsNoLamp)
{
    g.device_support = std::make_unique<TDevice_support>();
    ASSERT_TRUE(open_task(QStringLiteral("status"), true));
    TStatusDlg* w = status_window();
    ASSERT_NE(w, nullptr);
    live->set_enabled(true);
    ASSERT_TRUE(run_until([&] { return w->led_end->Value(); }));
    boxes.allow(QString());
    drive.set_error_answer("rs232_stat_sum", 2, -1, "r");
    ASSERT_TRUE(run_until([&] { return w->led_end->unknown(); }));
    EXPECT_FALSE(w->led_end->Value());
    EXPECT_TRUE(shows_value_unknown(w->led_end));
    EXPECT_FALSE(w->led_end->toolTip().isEmpty());
    EXPECT_FALSE(g.servo_flags_known) << "the error flags are not kept as they were";
    drive.clear_error_answer("rs232_stat_sum");
    ASSERT_TRUE(run_until([&] { return !w->led_end->unknown() && w->led_end->Value(); }));
    EXPECT_TRUE(g.servo_flags_known);
    EXPECT_TRUE(w->led_end->toolTip().isEmpty());
}

TEST_F(DiagWindowTest, QuickStopLampAndFlagsFromTheStatusWindow)
{
    g.device_support = std::make_unique<TDevice_support>();
    ASSERT_TRUE(open_task(QStringLiteral("status"), true));
    TStatusDlg* w = status_window();
    live->set_din(0x00);  // input 6 low: quick stop active
    ASSERT_TRUE(run_until([&] { return w->LED_QUICKSTOP->Value(); }));
    live->set_din(0x40);
    ASSERT_TRUE(run_until([&] { return !w->LED_QUICKSTOP->Value(); }));

    live->set_status_bit(16, true);
    live->set_status_bit(17, true);
    ASSERT_TRUE(run_until([&] { return g.servo_error && g.servo_warning; }));
    live->set_status_bit(16, false);
    live->set_status_bit(17, false);
    ASSERT_TRUE(run_until([&] { return !g.servo_error && !g.servo_warning; }));

    // Positioning hides the quick-stop row without moving the others.
    const int posend_top = w->led_iit_motor->y();
    EXPECT_TRUE(w->LED_QUICKSTOP->isVisibleTo(w));
    g.opmode = TGlob::opmode_position;
    ASSERT_TRUE(run_until([&] { return !w->LED_QUICKSTOP->isVisibleTo(w); }));
    EXPECT_EQ(w->led_iit_motor->y(), posend_top);
    g.opmode = TGlob::opmode_speed;
    ASSERT_TRUE(run_until([&] { return w->LED_QUICKSTOP->isVisibleTo(w); }));
    EXPECT_TRUE(w->but_dig_inputs->isEnabled());
    EXPECT_EQ(w->but_dig_inputs->text(), "Digital inputs...");
    EXPECT_EQ(w->windowTitle(), "Status");
}

// The lamps' endless read: the error word, the status word and the inputs in turn, nothing
// else, round after round, and from the first again after a reset.
TEST_F(DiagWindowTest, StatusWindowReadsItsThreeWordsInTurn)
{
    g.device_support = std::make_unique<TDevice_support>();
    clear_wire();
    ASSERT_TRUE(open_task(QStringLiteral("status"), true));
    const QStringList round = {QStringLiteral("or:") + address(QStringLiteral("errh_err_field_0")),
                               QStringLiteral("or:") + address(QStringLiteral("rs232_stat_sum")),
                               QStringLiteral("or:") + address(QStringLiteral("ioh_din"))};
    ASSERT_TRUE(run_until([&] { return wire().size() >= 3 * round.size() + 1; }));
    EXPECT_EQ(wire().mid(0, 3 * round.size()), round + round + round);

    // A reset in the middle of a round starts the next round at its beginning.
    idle(1);
    status_window()->reset();
    clear_wire();
    ASSERT_TRUE(run_until([&] { return wire().size() >= 2 * round.size(); }));
    EXPECT_EQ(wire().mid(0, 2 * round.size()), round + round);
}

TEST_F(DiagWindowTest, WithoutTheQuickStopFeatureTheLampPanelIsShorter)
{
    g.device_support = std::make_unique<TDevice_support>();
    auto full = std::make_unique<TStatusDlg>();
    g.device_support->set_platform(TDevice_support::platform_kvl2);  // no feature 0
    auto compact = std::make_unique<TStatusDlg>();
    EXPECT_FALSE(compact->LED_QUICKSTOP->isVisibleTo(compact.get()));
    EXPECT_FALSE(compact->led_mmc_init->isVisibleTo(compact.get()));
    const int pitch = full->LED_QUICKSTOP->y() - full->led_posend->y();
    EXPECT_EQ(compact->led_iit_motor->y(), full->led_iit_motor->y() - pitch);
    EXPECT_EQ(compact->led_ref_aktiv->y(), full->led_ref_aktiv->y() - pitch);
    EXPECT_LT(compact->height(), full->height());
}

}  // namespace
}  // namespace tvx::test
