// A drive window written the way every dialog is: read its value, write what the user
// changed, restore on cancel; run against the drive emulator through the processor.
#include "comm/commproc_testkit.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace tvx::test {
namespace {

// Edits one drive value through a step machine and tests it against the emulator. The dialog reads
// the gain first, then idles at step 0 of its update phase, where flags set by the user's actions
// choose the next chain of steps. Each tick of the fixture steps the processor and then the task
// list, which calls ser_Update, so requests and answers fall in separate calls. The fixture must
// set the global object before it creates the dialog, because the dialog reaches the processor
// through it.
class GainDialog : public tUpdateForm {
public:
    GainDialog()
    {
        setObjectName("TGainDlg");
        edit = new QLineEdit(this);
    }

    // Returns 1 once the window may close and 0 to be called again. A request takes what_ctr by
    // reference and moves it on, so the read sent at step 0 has its answer polled at step 1.
    std::uint8_t ser_Update() override
    {
        TCommProc& p = *glob()->commproc;
        std::uint32_t v = 0;
        if (state == prog_read_basic) {
            switch (what_ctr) {
            case 0: p.read_c_obj(handle(), what_ctr, "spdc_ctrl_gain"); return 0;
            case 1:
                if (p.read_c_obj_ok(what_ctr, v)) {
                    // Kept as the value a later cancel writes back; read-backs after a write leave
                    // it alone.
                    start_value = v;
                    edit->setText(QString::number(v));
                    edit->setEnabled(true);
                    changed = false;
                    set_state(prog_update, what_ctr);
                }
                return 0;
            default: badstate(); return 0;
            }
        }
        switch (what_ctr) {
        case 0:
            // Looked at only in step 0, so a write already under way finishes its steps 1 to 4
            // before the restore starts at 10.
            if (restoring) {
                what_ctr = 10;
                return 0;
            }
            if (ok_pressed) {
                what_ctr = 20;
                return 0;
            }
            if (changed) {
                // Set before the write goes out, so a cancel during the exchange restores too.
                written = true;
                changed = false;
                what_ctr = 1;
                return 0;
            }
            return close_request ? 1 : 0;
        case 1: p.write_c_obj_li(handle(), what_ctr, "spdc_ctrl_gain", edit->text().toInt()); return 0;
        case 2: p.answer_ok(what_ctr); return 0;
        // The value is read back after the write, so the input ends up showing what the drive
        // holds.
        case 3: p.read_c_obj(handle(), what_ctr, "spdc_ctrl_gain"); return 0;
        case 4:
            if (p.read_c_obj_ok(what_ctr, v)) {
                edit->setText(QString::number(v));
                what_ctr = 0;
            }
            return 0;
        case 10: p.write_c_obj_li(handle(), what_ctr, "spdc_ctrl_gain", static_cast<std::int32_t>(start_value)); return 0;
        // The window closes only after the drive has acknowledged the restored value.
        case 11: return p.answer_ok(what_ctr) ? 1 : 0;
        case 20: return 1;
        default: badstate(); return 0;
        }
    }
    // Puts the input back to empty and locked; only a completed first read enables it again.
    void win_reset() override
    {
        if (edit) {
            edit->clear();
            edit->setEnabled(false);
        }
    }
    void set_strings() override { setWindowTitle("Speed controller"); }

    // Only sets flags; the restore or the close itself happens in later ser_Update calls.
    void cancel()
    {
        if (written && glob()->commproc->online_or_file()) {
            msg_restore();
            edit->setText(QString::number(start_value));
            restoring = true;
        } else {
            close_request = true;
        }
    }

    QLineEdit* edit = nullptr;
    std::uint32_t start_value = 0;
    bool changed = false;
    bool ok_pressed = false;
};

class UpdateFormTest : public CommProcTest {
protected:
    void SetUp() override
    {
        CommProcTest::SetUp();
        set_text_provider([](int n) { return n == 51 ? QStringLiteral("Old values are restored!") : english_texts().value(n); });
        g.commproc = &proc;
        g.tasklist = &tasks;
        set_glob(&g);
        dlg = new GainDialog;
        dlg->show();
        ASSERT_TRUE(tasks.melden(dlg, true, "gain"));
    }
    void TearDown() override
    {
        tasks.close_all_but_main();
        if (tasks.count() > 0)
            tasks.melden(tasks.task(0), false, QString());
        // No event loop runs here, so deferred deletions must be flushed by hand, while the global
        // object is still set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_glob(nullptr);
        CommProcTest::TearDown();
    }
    // Idle passes: processor step, then one task-list tick.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            pass();
            tasks.update_tasks();
        }
    }
    // Tests the condition before each tick and once more after the last, so a condition already
    // true costs no tick.
    bool tick_until(const std::function<bool()>& done, int max = 500)
    {
        for (int i = 0; i < max; ++i) {
            if (done())
                return true;
            ticks(1);
        }
        return done();
    }
    // Asks the emulator directly, past the processor and the window.
    qint32 drive_gain() const
    {
        qint32 v = 0;
        drive.value("spdc_ctrl_gain", &v);
        return v;
    }

    TGlob g;
    TTaskList tasks;
    QPointer<GainDialog> dlg;
};

TEST_F(UpdateFormTest, ReadsFirstThenWritesWhatTheUserChanged)
{
    EXPECT_FALSE(dlg->edit->isEnabled());
    ASSERT_TRUE(tick_until([&] { return dlg->get_state() == prog_update; }));
    EXPECT_EQ(dlg->edit->text(), QString::number(0x10000));
    EXPECT_TRUE(dlg->edit->isEnabled());

    dlg->edit->setText("1234");
    // Set by hand, since nothing in the dialog connects the input to this flag.
    dlg->changed = true;
    // Step 0 alone would hold at once; together with the new value it means the read-back is done
    // too.
    ASSERT_TRUE(tick_until([&] { return drive_gain() == 1234 && dlg->what_ctr == 0; }));
    EXPECT_TRUE(dlg->written);
    EXPECT_TRUE(drive.transcript().join("|").contains("ow:0030")) << drive.transcript().join("|").toStdString();
}

TEST_F(UpdateFormTest, CancelAfterAWriteRestoresTheValuesReadAtTheStart)
{
    ScriptedBoxes boxes;
    // Must be announced before cancel(), which shows the box before it returns.
    boxes.expect("Old values are restored!", mr_ok);
    ASSERT_TRUE(tick_until([&] { return dlg->get_state() == prog_update; }));
    dlg->edit->setText("777");
    dlg->changed = true;
    ASSERT_TRUE(tick_until([&] { return drive_gain() == 777 && dlg->what_ctr == 0; }));
    dlg->cancel();
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_TRUE(tick_until([&] { return !tasks.task_exists("gain"); }));
    EXPECT_EQ(drive_gain(), 0x10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
}

TEST_F(UpdateFormTest, CancelWithoutWritesJustCloses)
{
    ASSERT_TRUE(tick_until([&] { return dlg->get_state() == prog_update; }));
    dlg->cancel();
    ASSERT_TRUE(tick_until([&] { return !tasks.task_exists("gain"); }));
    EXPECT_EQ(drive_gain(), 0x10000);
    EXPECT_FALSE(drive.transcript().join("|").contains("ow:"));
}

TEST_F(UpdateFormTest, ResetReturnsTheDialogToItsFirstReading)
{
    ASSERT_TRUE(tick_until([&] { return dlg->get_state() == prog_update; }));
    drive.set_value("spdc_ctrl_gain", 4242);  // changed behind the window's back
    dlg->written = true;
    // The task was registered as "gain", so this also checks that case is ignored.
    tasks.reset_task("GAIN");
    EXPECT_EQ(dlg->get_state(), prog_read_basic);
    EXPECT_EQ(dlg->what_ctr, 0);
    EXPECT_FALSE(dlg->written);
    EXPECT_FALSE(dlg->edit->isEnabled());
    EXPECT_TRUE(dlg->edit->text().isEmpty());
    ASSERT_TRUE(tick_until([&] { return dlg->get_state() == prog_update; }));
    EXPECT_EQ(dlg->edit->text(), "4242");
}

TEST_F(UpdateFormTest, ResetWhileAnAnswerIsPendingDropsIt)
{
    // Let the window start its read, then reset it before the answer is collected.
    tasks.update_tasks();
    // No processor step has run yet, so the request is out but unanswered.
    ASSERT_EQ(dlg->what_ctr, 1);
    tasks.reset_task("gain");
    EXPECT_EQ(dlg->what_ctr, 0);
    // Another window can use the processor once the dropped answer is through.
    int other = 0;
    std::int32_t ctr = 0;
    ASSERT_TRUE(tick_until([&] { return proc.state() == com_idle; }));
    // The address of a local serves as a handle different from the dialog's.
    EXPECT_TRUE(proc.read_c_obj(&other, ctr, "posc_kv"));
}

}  // namespace
}  // namespace tvx::test
