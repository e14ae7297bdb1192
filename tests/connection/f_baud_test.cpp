// The baud-rate search against the drive emulator: it finds the drive at each rate, stops on
// cancel or on a port that does not open, and takes no other input while it runs.
#include "connection/connection_testkit.h"
#include "connection/connection.h"
#include "comm/baudsearch.h"
#include "connection/f_baud.h"
#include "support/userinput.h"
#include "core/msgdlg.h"
#include "ui/sprachserver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace tvx::test {
namespace {

class BaudSearchTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // Record what the search window shows on each step.
        main->before_step = [this] {
            if (Tf_baud* w = open_window<Tf_baud>()) {
                const QString t = w->Label1->text();
                if (shown.isEmpty() || shown.last() != t)
                    shown << t;
                if (step_hook)
                    step_hook(*w);
            }
        };
    }
    QStringList shown;
    std::function<void(Tf_baud&)> step_hook;
};

TEST_F(BaudSearchTest, FindsTheDriveAtEachRate)
{
    const QStringList all = {"Test with 9600 baud...", "Test with 19200 baud...", "Test with 38400 baud...",
                             "Test with 57600 baud...", "Test with 115200 baud..."};
    for (int i = 0; i < 5; ++i) {
        const std::int32_t rate = TBaudSearch::rates[static_cast<std::size_t>(i)];
        SCOPED_TRACE(rate);
        shown.clear();
        testbed().answers.clear();
        drive.set_baud(rate);
        drive.clear_transcript();
        set_com_port_path(g, "/dev/ttyUSB3");
        ASSERT_TRUE(search_baudrate());
        EXPECT_EQ(shown, all.mid(0, i + 1));
        EXPECT_EQ(proc.get_baudrate(), rate);  // left open at the rate found
        EXPECT_EQ(proc.get_com_mode(), cm_serial);
        EXPECT_EQ(g.conn_phase, 0);
        EXPECT_EQ(testbed().answers, QStringList({"APPLICATION"}));
        // The drive understood only the probe sent at its own rate.
        EXPECT_EQ(drive.transcript(), QStringList({"BOOT?"}));
        // The port found is the port of the settings, as a device path.
        EXPECT_EQ(setting("COM-PORT").isEmpty(), false);
        EXPECT_EQ(com_port_path(g).toStdString(), "/dev/ttyUSB3");
        EXPECT_EQ(open_window<Tf_baud>(), nullptr);
    }
}

TEST_F(BaudSearchTest, CancelDuringThe19200TrialStopsTheSearch)
{
    drive.set_baud(115200);
    bool clicked = false;
    step_hook = [&](Tf_baud& w) {
        if (!clicked && proc.get_baudrate() == 19200) {
            clicked = true;
            QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        }
    };
    EXPECT_FALSE(search_baudrate());
    EXPECT_TRUE(clicked);
    EXPECT_EQ(shown, QStringList({"Test with 9600 baud...", "Test with 19200 baud..."}));
    EXPECT_EQ(proc.get_baudrate(), 19200);  // as the last trial left it
    EXPECT_EQ(g.conn_phase, 0);
}

TEST_F(BaudSearchTest, EachTrialClearsTheCancelOnlyOnceItsPortIsOpen)
{
    drive.set_baud(19200);
    Tf_baud w;
    w.show();
    bool clicked = false;
    step_hook = [&](Tf_baud& s) {
        if (!clicked) {
            clicked = true;
            QTest::mouseClick(s.BitBtn1, Qt::LeftButton);
        }
    };
    EXPECT_EQ(w.try_baudrate(19200), -1);
    EXPECT_TRUE(w.cancel_requested());
    // A trial whose port does not open ends before it gets that far: the cancel still stands.
    pair.host().set_open_error("held by another program");
    EXPECT_EQ(w.try_baudrate(19200), -1);
    EXPECT_TRUE(w.cancel_requested());
    // With the port open the old cancel is cleared and the trial runs to its verdict.
    pair.host().set_open_error(QString());
    EXPECT_EQ(w.try_baudrate(19200), 1);
    EXPECT_FALSE(w.cancel_requested());
    EXPECT_EQ(g.conn_phase, 4);
}

TEST_F(BaudSearchTest, APortThatDoesNotOpenEndsTheSearchAfterTheFirstTrial)
{
    pair.host().set_open_error("held by another program");
    EXPECT_FALSE(search_baudrate());
    EXPECT_EQ(shown.size(), 0);  // no step ran: the trial ended before the loop
    EXPECT_EQ(main->idle_steps, 0);
    EXPECT_EQ(g.conn_phase, 0);
    EXPECT_TRUE(drive.transcript().isEmpty());
    EXPECT_EQ(log.count("++++ cannot open port ++++"), 1);
}

TEST_F(BaudSearchTest, NoDriveAtAnyRate)
{
    drive.set_baud(4800);
    EXPECT_FALSE(search_baudrate());
    EXPECT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.last(), "Test with 115200 baud...");
    EXPECT_EQ(g.conn_phase, 0);
}

TEST_F(BaudSearchTest, NoInputButTheCancelButtonWhileTheSearchRuns)
{
    QLineEdit other;
    other.show();
    QPushButton elsewhere("menu");
    int pressed = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++pressed; });
    elsewhere.show();
    drive.set_baud(38400);
    bool tried = false;
    step_hook = [&](Tf_baud&) {
        if (tried)
            return;
        tried = true;
        QTest::keyClicks(&other, "abc");
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
    };
    EXPECT_TRUE(search_baudrate());
    EXPECT_TRUE(tried);
    EXPECT_TRUE(other.text().isEmpty());
    EXPECT_EQ(pressed, 0);
    // Afterwards the windows take input again.
    QTest::keyClicks(&other, "abc");
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    EXPECT_EQ(other.text(), "abc");
    EXPECT_EQ(pressed, 1);
}

// A question asked while the search runs (the preferred rate, a drive without firmware) is a
// box of its own: the user's keys must reach it, or the program stands still.
TEST_F(BaudSearchTest, ABoxOpenedDuringTheSearchTakesTheUsersKeys)
{
    RealBoxes real;
    // Tab moves from Yes to No, Return presses it.
    ModalUser user({ModalUser::keys({Qt::Key_Tab, Qt::Key_Return})});
    drive.set_baud(38400);
    int answer = -1;
    step_hook = [&](Tf_baud&) {
        if (answer == -1) {
            answer = 0;
            answer = msg_dlg(QStringLiteral("Go on?"), mt_confirmation, mb_yes | mb_no);
        }
    };
    EXPECT_TRUE(search_baudrate());
    EXPECT_EQ(user.texts(), QStringList{QStringLiteral("Go on?")});
    EXPECT_EQ(user.forced(), 0);
    EXPECT_EQ(answer, mr_no);
}

TEST_F(BaudSearchTest, FailedSearchOfTheRecoveryReportsAndSwitchesOff)
{
    ScriptedBoxes boxes;
    boxes.expect("No communication!");
    drive.set_baud(4800);
    search_communication();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    EXPECT_TRUE(main->calls.contains("set_kxe_mode 2"));
}

TEST_F(BaudSearchTest, SuccessfulSearchOfTheRecoveryShowsNothing)
{
    ScriptedBoxes boxes;
    drive.set_baud(19200);
    search_communication();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(proc.get_com_mode(), cm_serial);
    EXPECT_EQ(proc.get_baudrate(), 19200);
}

}  // namespace
}  // namespace tvx::test
