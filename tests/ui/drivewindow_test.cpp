// The drive-window harness itself: a window reads and writes the emulator through the
// processor on the idle cycle, run_until_closed ends with the window or with its budget, the
// wire transcript shows the requests, and boxes or modal windows nobody answers fail the test
// instead of hanging it.
#include "support/drivewindow.h"

#include <QDialog>
#include <QPointer>

#include <gtest/gtest-spi.h>

namespace tvx::test {
namespace {

// Reads one object, writes it doubled, asks once on closing, and ends.
class Doubler : public tUpdateForm {
public:
    std::uint8_t ser_Update() override
    {
        TCommProc& p = *glob()->commproc;
        std::uint32_t v = 0;
        switch (what_ctr) {
        case 0: p.read_c_obj(handle(), what_ctr, QStringLiteral("spdc_ctrl_gain")); return 0;
        case 1:
            if (p.read_c_obj_ok(what_ctr, v))
                read = v;
            return 0;
        case 2: p.write_c_obj_lw(handle(), what_ctr, QStringLiteral("spdc_ctrl_gain"), read * 2); return 0;
        case 3: p.answer_ok(what_ctr); return 0;
        default:
            if (!stay_open && closing_answer < 0)
                closing_answer = done_box();
            return stay_open ? 0 : 1;
        }
    }
    void win_reset() override {}
    void set_strings() override {}
    static int done_box()
    {
        MessageRequest r;
        r.text = QStringLiteral("Doubled.");
        return show_message(r);
    }

    std::uint32_t read = 0;
    bool stay_open = false;
    int closing_answer = -1;
};

class DriveWindowHarness : public DriveWindowTest {
protected:
    QPointer<Doubler> open(bool stay_open)
    {
        auto* w = new Doubler;
        w->stay_open = stay_open;
        EXPECT_TRUE(tasks.melden(w, true, QStringLiteral("doubler")));
        return w;
    }
};

TEST_F(DriveWindowHarness, WindowTalksToTheDriveUntilItCloses)
{
    set_drive(QStringLiteral("spdc_ctrl_gain"), 21);
    boxes.expect(QStringLiteral("Doubled."), mr_ok);
    QPointer<Doubler> w = open(false);
    ASSERT_TRUE(run_until_closed(QStringLiteral("doubler")));
    EXPECT_TRUE(w.isNull());  // deleted, not only unregistered
    EXPECT_EQ(drive_value(QStringLiteral("spdc_ctrl_gain")), 42);
    // The objects are the shipped catalogue's, on the wire as the program sends them.
    const QStringList lines = wire();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("or:"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ow:"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(":0000002A"))) << lines[1].toStdString();
    EXPECT_GT(clock.now(), 1000);  // the test clock moved with the steps
}

TEST_F(DriveWindowHarness, BudgetEndsAWindowThatStaysOpen)
{
    QPointer<Doubler> w = open(true);
    EXPECT_FALSE(run_until_closed(QStringLiteral("doubler"), 50));
    EXPECT_FALSE(w.isNull());
    EXPECT_EQ(w->read, 0x10000u);
    // Left open: the harness closes it at the end without a word from the test.
}

TEST(DriveWindowObjects, BuiltInObjectsOnRequest)
{
    struct Builtin : DriveWindowTest {
        Builtin() : DriveWindowTest(Objects::builtin) {}
        void TestBody() override {}
        void run()
        {
            SetUp();
            EXPECT_TRUE(drive.has_object(QStringLiteral("posi_bus0_x_target")));
            EXPECT_FALSE(drive.has_object(QStringLiteral("rs232_unit_x_var_i")));
            TearDown();
        }
    } t;
    t.run();
}

TEST(DriveWindowWatchdog, UnexpectedAndForgottenBoxesFail)
{
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedBoxes boxes;
            MessageRequest r;
            r.text = QStringLiteral("Nobody expects this.");
            EXPECT_EQ(show_message(r), mr_cancel);  // answered at once, never waits for a user
        },
        "unexpected message box: \"Nobody expects this.\"");
    EXPECT_NONFATAL_FAILURE(
        {
            struct Forgetful : DriveWindowTest {
                void TestBody() override {}
                void run()
                {
                    SetUp();
                    boxes.expect(QStringLiteral("A box that never comes"));
                    TearDown();
                }
            } t;
            t.run();
        },
        "boxes shown");
}

TEST(DriveWindowWatchdog, ForgottenModalWindowFailsAndIsClosed)
{
    EXPECT_NONFATAL_FAILURE(
        {
            ModalWatchdog watchdog(300);
            QDialog forgotten;
            forgotten.setWindowTitle(QStringLiteral("Waiting for a user"));
            EXPECT_EQ(forgotten.exec(), QDialog::Rejected);
        },
        "modal window left open: QDialog \"Waiting for a user\"");
}

}  // namespace
}  // namespace tvx::test
