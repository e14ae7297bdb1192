// Drive dialogs on a parameter-set file instead of a drive: they read and write through the
// processor in offline mode exactly as online; the values land in the object table, and the
// file changes only when the parameter set is saved.
#include "comm/commproc_testkit.h"
#include "core/glob.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace tvx::test {
namespace {

// Reads one object (optionally in a position set) and writes it back when the user changed it.
class ValueDialog : public tUpdateForm {
public:
    // A negative position_set means the object belongs to no set, and both step sequences then
    // leave out the write to posi_bus0_pointer. Zero is a set like the others and is selected.
    ValueDialog(QString object, int position_set) : m_object(std::move(object)), m_set(position_set)
    {
        edit = new QLineEdit(this);
    }

    // One call does one step and returns without waiting. The processor's calls take what_ctr by
    // reference and move it on once their part is done; until then the same case runs again on the
    // next tick. A return of 1 lets the task list drop the window.
    std::uint8_t ser_Update() override
    {
        TCommProc& p = *glob()->commproc;
        std::uint32_t v = 0;
        if (state == prog_read_basic) {
            switch (what_ctr) {
            case 0:
                // Steps 0 and 1 select the set and take the answer to that. Without a set the
                // counter is put on the read in step 2 by hand.
                if (m_set < 0)
                    what_ctr = 2;
                else
                    p.write_c_obj_lw(handle(), what_ctr, "posi_bus0_pointer", static_cast<std::uint32_t>(m_set));
                return 0;
            case 1: p.answer_ok(what_ctr); return 0;
            case 2: p.read_c_obj(handle(), what_ctr, m_object); return 0;
            case 3:
                // v counts only once this returns true. The value read here is also the one that
                // restoring goes back to later.
                if (p.read_c_obj_ok(what_ctr, v)) {
                    start_value = v;
                    edit->setText(QString::number(v));
                    set_state(prog_update, what_ctr);
                }
                return 0;
            default: badstate(); return 0;
            }
        }
        // With a set the steps run 0, 1, 2, 3, 4 and back to 0; without one they run 0, 3, 4, 0. A
        // counter of 0 therefore means that no write is under way, which the tests wait for.
        switch (what_ctr) {
        case 0:
            // Restoring is turned into an ordinary change before the close request is looked at,
            // so the start value is written first and the window closes on a later pass through
            // step 0.
            if (restoring) {
                restoring = false;
                edit->setText(QString::number(start_value));
                changed = true;
            }
            if (!changed)
                return close_request ? 1 : 0;
            // Cleared when the write begins, not when it ends: a change made meanwhile sets the
            // flag again and gets a write of its own.
            changed = false;
            written = true;
            what_ctr = m_set < 0 ? 3 : 1;
            return 0;
        case 1: p.write_c_obj_lw(handle(), what_ctr, "posi_bus0_pointer", static_cast<std::uint32_t>(m_set)); return 0;
        case 2: p.answer_ok(what_ctr); return 0;
        // The field is read at this step, so the latest text is sent. Text that is no number would
        // go out as 0, as toUInt() returns that on failure.
        case 3: p.write_c_obj_lw(handle(), what_ctr, m_object, edit->text().toUInt()); return 0;
        case 4:
            if (p.answer_ok(what_ctr))
                what_ctr = 0;
            return 0;
        default: badstate(); return 0;
        }
    }
    void win_reset() override { edit->clear(); }
    void set_strings() override { setWindowTitle(m_object); }

    // Setting the text alone would write nothing, since no signal of the field is connected; the
    // flag is what starts the write in step 0.
    void user_types(std::uint32_t v)
    {
        edit->setText(QString::number(v));
        changed = true;
    }

    QLineEdit* edit = nullptr;
    std::uint32_t start_value = 0;
    bool changed = false;

private:
    QString m_object;
    int m_set;
};

class OfflineDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_english_texts();
        ASSERT_TRUE(dir.isValid());
        commobj = source_data_dir() + QStringLiteral("/commobj.ini");
        paraset = source_data_dir() + QStringLiteral("/paraset.ini");
        file = dir.filePath(QStringLiteral("axis1.dco"));
        {
            TCommblock t(QStringLiteral("00.00.01"), paraset, commobj);
            ASSERT_TRUE(t.read_pset_from_file(1));
            put(t, "spdc_ctrl_gain", 1234, 0);
            // The same object gets different values in two sets, 6400 in set 64 and 100 in set 0,
            // so that an access to the wrong set shows.
            put(t, "posi_bus0_a_acc", 6400, 64);
            put(t, "posi_bus0_a_acc", 100, 0);
            ASSERT_TRUE(t.write_to_file(file));
        }
        original = read_file(file);
        proc.set_log_sink(&log);
        proc.set_environment(&env);
        proc.set_main_window(&main_window);
        proc.init(QStringLiteral("00.00.01"), commobj, paraset);
        ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
        // The dialogs fetch the processor through glob() in ser_Update(), so this must be in place
        // before the first tick.
        g.commproc = &proc;
        g.tasklist = &tasks;
        set_glob(&g);
    }
    void TearDown() override
    {
        tasks.close_all_but_main();
        if (tasks.count() > 0)
            tasks.melden(tasks.task(0), false, QString());
        // Deferred deletions are not carried out without an event loop, so they are sent by hand,
        // while the global object the windows use is still set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_glob(nullptr);
        set_text_provider({});
    }

    // The set is chosen before the lookup; get_by_name() fills in the rest of the object, and only
    // its value is then replaced.
    static void put(TCommblock& t, const char* name, std::int32_t value, int set)
    {
        t.set_position_no(set);
        tCommObject o;
        o.name = QLatin1String(name);
        ASSERT_TRUE(t.get_by_name(o));
        o.value = value;
        ASSERT_TRUE(t.write_value(o));
    }
    // The value a file holds, read back through a table of its own.
    std::int32_t value_in_file(const char* name, int set)
    {
        // A fresh table keeps the processor's own unsaved values out of the result. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        TCommblock t(QStringLiteral("00.00.01"), paraset, commobj);
        t.read_pset_from_file(1);
        EXPECT_TRUE(t.read_from_file(file));
        t.set_position_no(set);
        tCommObject o;
        o.name = QLatin1String(name);
        EXPECT_TRUE(t.get_by_name(o));
        return o.value;
    }
    // Bounded by rounds, not by time. The condition is tested before each round and once more at
    // the end, so it must bear being called again after it has come true.
    bool tick_until(const std::function<bool()>& done, int max = 200)
    {
        for (int i = 0; i < max && !done(); ++i) {
            proc.Update();
            tasks.update_tasks();
        }
        return done();
    }
    ValueDialog* open(const QString& object, int set, const QString& task)
    {
        auto* d = new ValueDialog(object, set);
        d->show();
        EXPECT_TRUE(tasks.melden(d, true, task));
        EXPECT_TRUE(tick_until([&] { return d->get_state() == prog_update; }));
        return d;
    }

    ScriptedBoxes boxes;
    QTemporaryDir dir;
    QString commobj, paraset, file;
    QByteArray original;
    RecordingLog log;
    FakeEnvironment env;
    FakeMainWindow main_window;
    TCommProc proc;
    TGlob g;
    TTaskList tasks;
};

TEST_F(OfflineDialogTest, DialogsReadTheFileAndWriteTheTableUntilSaved)
{
    QPointer<ValueDialog> gain = open(QStringLiteral("spdc_ctrl_gain"), -1, QStringLiteral("speed"));
    QPointer<ValueDialog> acc = open(QStringLiteral("posi_bus0_a_acc"), 64, QStringLiteral("posi"));
    EXPECT_EQ(gain->edit->text(), QStringLiteral("1234"));
    EXPECT_EQ(acc->edit->text(), QStringLiteral("6400"));

    gain->user_types(4321);
    acc->user_types(7000);
    // A counter of 0 alone would also hold before the write has begun; `written` rules that out.
    ASSERT_TRUE(tick_until([&] { return gain->what_ctr == 0 && acc->what_ctr == 0 && gain->written && acc->written; }));
    EXPECT_EQ(read_file(file), original);  // nothing saved yet
    // 4321 is 0x10E1: 4096 + 225.
    EXPECT_TRUE(log.contains(QStringLiteral("Writecommobj[spdc_ctrl_gain] : 0x10E1")));

    // A window opened now sees the values of the table, not those of the file.
    QPointer<ValueDialog> again = open(QStringLiteral("spdc_ctrl_gain"), -1, QStringLiteral("again"));
    EXPECT_EQ(again->edit->text(), QStringLiteral("4321"));

    // Saving writes them, each in its place; the other sets keep theirs.
    ASSERT_TRUE(proc.commblock()->write_to_file(file));
    EXPECT_NE(read_file(file), original);
    EXPECT_EQ(value_in_file("spdc_ctrl_gain", 0), 4321);
    EXPECT_EQ(value_in_file("posi_bus0_a_acc", 64), 7000);
    EXPECT_EQ(value_in_file("posi_bus0_a_acc", 0), 100);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(OfflineDialogTest, RestoringWritesTheStartValueBackIntoTheTable)
{
    QPointer<ValueDialog> gain = open(QStringLiteral("spdc_ctrl_gain"), -1, QStringLiteral("speed"));
    gain->user_types(999);
    ASSERT_TRUE(tick_until([&] { return gain->written && gain->what_ctr == 0 && !gain->changed; }));
    tCommObject o;
    o.name = QStringLiteral("spdc_ctrl_gain");
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    EXPECT_EQ(o.value, 999);

    // Both flags are set together on purpose: the table must hold 1234 again by the time the task
    // is gone, which shows that closing waited for the write.
    gain->restoring = true;
    gain->close_request = true;
    ASSERT_TRUE(tick_until([&] { return !tasks.task_exists(QStringLiteral("speed")); }));
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    EXPECT_EQ(o.value, 1234);
    EXPECT_EQ(read_file(file), original);
}

}  // namespace
}  // namespace tvx::test
