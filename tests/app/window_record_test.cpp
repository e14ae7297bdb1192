// What a window changed is what the wire shows: Cancel, OK and the menu's save judged by the
// record of every write a window made, against the drive emulator and the second drive (written
// from the protocol alone). Each case works a window as the user does, with the drive refusing
// where the case says, and asserts what the drive holds afterwards against what it held when the
// window opened, and the words the user was given.
#include "positioning/pos_control.h"
#include "positioning/positioningopeners.h"
#include "positioning/refpos.h"
#include "setup/stromreglerdlg.h"
#include "support/faultmodels.h"
#include "support/plaindrive.h"
#include "ui/inbox.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace tvx::test {
namespace {

enum class Peer { emulator, plain };

const QString k_restored = QStringLiteral("Old values are restored!");
const QString k_not_restored = QStringLiteral("Old values are not restored!");

class WindowRecordTest : public SetupWindowTest, public ::testing::WithParamInterface<Peer> {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_positioning_openers();
        if (GetParam() != Peer::plain)
            return;
        // The second drive takes the line over from the emulator.
        ASSERT_EQ(plain.load_error(), QString());
        drive.detach();
        main->drive = nullptr;
        plain.set_clock([this] { return clock.now() * 1000; });
        plain.set_error_letter(PlainDrive::Letter::vary);
        plain.attach([this](const QByteArray& b) { return pair.device().write(b); }, [this] { return pair.host().baud(); });
        main->before_step = [this] {
            const QByteArray in = pair.device().read_all();
            if (!in.isEmpty())
                plain.receive(in);
            plain.poll();
        };
        // The values the cases start from, in the second drive as in the emulator.
        for (const char* o : {"currc_ctrl_gain_q", "currc_ctrl_gain_d", "currc_ctrl_time_q", "currc_ctrl_time_d",
                              "posi_bus0_pointer", "pos_sel_parameter", "seqc_homing_method", "psel_home_offs",
                              "ipo_sw_lim_neg", "ipo_sw_lim_pos", "ioh_dout2_1_func", "stat_conf2_1",
                              "ftd_line_course_prog_start", "seqc_homing_opt"})
            if (plain.has_object(QLatin1String(o)))
                plain.set_value(QLatin1String(o), static_cast<std::uint32_t>(drive_value(QLatin1String(o))));
        for (int set = 65; set <= 67; ++set)
            for (const char* o : {"posi_bus0_v_max", "posi_bus0_a_acc"})
                plain.set_value(QLatin1String(o), static_cast<std::uint32_t>(drive_value_in_set(QLatin1String(o), set)), set);
    }
    void TearDown() override
    {
        SetupWindowTest::TearDown();
        if (GetParam() == Peer::plain)
            plain.detach();
    }

    // ---- the drive of the case
    void put(const QString& name, qint32 v)
    {
        if (GetParam() == Peer::plain)
            plain.set_value(name, static_cast<std::uint32_t>(v));
        else
            set_drive(name, v);
    }
    qint32 held(const QString& name) const
    {
        if (GetParam() == Peer::plain)
            return static_cast<qint32>(plain.value(name).value_or(0xDEADBEEF));
        return drive_value(name);
    }
    QStringList lines() const { return GetParam() == Peer::plain ? plain.transcript() : wire(); }
    void refuse_writes(const QString& name, int times)
    {
        if (GetParam() == Peer::plain)
            plain.refuse(name, PlainDrive::k_write, times);
        else
            refuse(name, QStringLiteral("w"), times);
    }
    void refuse_reads(const QString& name, int times)
    {
        if (GetParam() == Peer::plain)
            plain.refuse(name, PlainDrive::k_read, times);
        else
            refuse(name, QStringLiteral("r"), times);
    }
    // Every write of the object refused, the first ones behind a stray "OK!" that the program
    // takes for the write's own answer (the refusal comes one answer late).
    // `gap_ms`: how long after the stray line the refusal follows.
    void refuse_writes_behind_stray_ok(const QString& name, int stray, int gap_ms)
    {
        if (GetParam() == Peer::plain) {
            plain.stray_ok_before(name, gap_ms, stray);
            plain.refuse(name, PlainDrive::k_write, -1);
        } else {
            drive.set_stray_ok_gap_ms(gap_ms);
            auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:") + address(name), -1, stray);
            m_refuser = model.get();
            drive.add_model(std::move(model));
        }
    }
    void clear_faults()
    {
        if (GetParam() == Peer::plain) {
            plain.clear_faults();
        } else {
            drive.clear_faults();
            drive.set_stray_ok_gap_ms(0);
            if (m_refuser)
                m_refuser->disarm();
        }
    }
    RefusedBehindLateOk* m_refuser = nullptr;

    // ---- the window of the case
    template <class W>
    W* open(const std::function<void()>& menu, const char* task)
    {
        menu();
        auto* w = qobject_cast<W*>(tasks.find(QLatin1String(task)));
        EXPECT_TRUE(w) << task;
        if (w)
            rest(*w);
        return w;
    }
    void rest(const TSetupForm& w)
    {
        idle(2);
        EXPECT_TRUE(run_until([&] { return window_at_rest(&w); }));
    }
    // Escape, as the user presses it in the window.
    static void escape(QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }
    QString said() const { return boxes.shown_texts().join(QStringLiteral(" | ")); }

    PlainDrive plain{source_data_dir()};
};

// 1. The current controller writes the gain to the q and the d axis; Cancel's restore of q is
//    refused once. Both axes go back, read back equal to the opening, and only then "restored".
TEST_P(WindowRecordTest, CurrentControllerCancelWithTheFirstAxisRefusedOnce)
{
    put("currc_ctrl_gain_q", 0x10000);
    put("currc_ctrl_gain_d", 0x10000);
    boxes.allow(QString());
    auto* dlg = open<TStromreglerdlg>([] { menu_stromreg(0); }, "stromreg");
    ASSERT_TRUE(dlg);
    type(dlg->in_verstaerkung, "2");
    rest(*dlg);
    ASSERT_EQ(held("currc_ctrl_gain_q"), 0x20000);
    ASSERT_EQ(held("currc_ctrl_gain_d"), 0x20000);
    refuse_writes("currc_ctrl_gain_q", 1);
    escape(dlg);
    ASSERT_TRUE(run_until_closed(QStringLiteral("stromreg")));
    EXPECT_EQ(held("currc_ctrl_gain_q"), 0x10000) << lines().join(' ').toStdString();
    EXPECT_EQ(held("currc_ctrl_gain_d"), 0x10000) << lines().join(' ').toStdString();
    EXPECT_TRUE(said().contains(k_restored)) << said().toStdString();
    EXPECT_FALSE(said().contains(k_not_restored)) << said().toStdString();
}

// 1b. The same with q's restore refused for good: d never goes back alone (the axes stay
//     equal), and the box names the gain as not restored.
TEST_P(WindowRecordTest, CurrentControllerCancelWithTheFirstAxisRefusedForGood)
{
    put("currc_ctrl_gain_q", 0x10000);
    put("currc_ctrl_gain_d", 0x10000);
    boxes.allow(QString());
    auto* dlg = open<TStromreglerdlg>([] { menu_stromreg(0); }, "stromreg");
    ASSERT_TRUE(dlg);
    type(dlg->in_verstaerkung, "2");
    rest(*dlg);
    refuse_writes("currc_ctrl_gain_q", -1);
    escape(dlg);
    ASSERT_TRUE(run_until_closed(QStringLiteral("stromreg")));
    EXPECT_EQ(held("currc_ctrl_gain_q"), 0x20000);
    EXPECT_EQ(held("currc_ctrl_gain_d"), 0x20000);
    EXPECT_TRUE(said().contains(k_not_restored) && said().contains(QStringLiteral("Gain"))) << said().toStdString();
    EXPECT_FALSE(said().contains(k_restored)) << said().toStdString();
}

// 2. The homing window could not read the pointer as it opened: it never writes it back with a
//    value it did not read.
TEST_P(WindowRecordTest, HomingWindowNeverWritesAPointerItCouldNotRead)
{
    put("posi_bus0_pointer", 5);
    refuse_reads("posi_bus0_pointer", 1);
    boxes.allow(QString());
    auto* dlg = open<TRefPositionDlg>([] { menu_refpos(); }, "refpos");
    ASSERT_TRUE(dlg);
    escape(dlg);
    ASSERT_TRUE(run_until_closed(QStringLiteral("refpos")));
    EXPECT_FALSE(lines().contains(line("ow:", "posi_bus0_pointer", 0))) << lines().join(' ').toStdString();
}

// 3. A drive whose homing method the program does not know: the warning's "use the standard
//    method" writes 18. Cancel (after an option was ticked, or at once) puts back the method the
//    window found, and says so only when the drive holds it again.
TEST_P(WindowRecordTest, HomingCancelPutsBackTheUnknownMethodTheWindowFound)
{
    for (const bool tick : {true, false}) {
        SCOPED_TRACE(tick ? "an option ticked" : "nothing else changed");
        put("seqc_homing_method", 5);
        boxes.clear();
        boxes.expect(QStringLiteral("unknown or undefined homing method"), mr_yes);
        boxes.allow(QString());
        auto* dlg = open<TRefPositionDlg>([] { menu_refpos(); }, "refpos");
        ASSERT_TRUE(dlg);
        ASSERT_EQ(held("seqc_homing_method"), 18);
        if (tick) {
            dlg->ucb_nullgo->click();
            rest(*dlg);
        }
        escape(dlg);
        ASSERT_TRUE(run_until_closed(QStringLiteral("refpos")));
        EXPECT_EQ(held("seqc_homing_method"), 5) << lines().join(' ').toStdString();
        EXPECT_TRUE(said().contains(k_restored)) << said().toStdString();
        EXPECT_FALSE(said().contains(k_not_restored)) << said().toStdString();
    }
}

// 4. The course program switched on with the outputs assigned to it (the question answered
//    Yes), then Escape: the window puts the switch back but not the outputs, and its box names
//    them instead of calling everything restored.
TEST_P(WindowRecordTest, CourseProgramCancelNamesTheOutputsItDoesNotPutBack)
{
    put("ioh_dout2_1_func", 0);
    g.stat_conf2 = 0;
    boxes.allow(QStringLiteral("not assigned to the course program"), mr_yes);
    boxes.allow(QString());
    auto* dlg = open<TForm_Pos_Control>([] { menu_pos_control(); }, "pos_control");
    ASSERT_TRUE(dlg);
    const qint32 conf = held("stat_conf2_1");
    dlg->ucb_wegprog->click();
    rest(*dlg);
    ASSERT_EQ(static_cast<quint32>(held("ioh_dout2_1_func")), 0x808u);
    escape(dlg);
    ASSERT_TRUE(run_until_closed(QStringLiteral("pos_control")));
    EXPECT_EQ(held("stat_conf2_1") & 0x40, conf & 0x40);
    EXPECT_FALSE(said().contains(k_restored)) << said().toStdString();
    EXPECT_TRUE(said().contains(k_not_restored)) << said().toStdString();
    EXPECT_TRUE(said().contains(QStringLiteral("output"), Qt::CaseInsensitive)) << said().toStdString();
}

// 5. A change the drive refuses for good behind a stray "OK!" (right behind it, or later, so
//    that it may be taken for the answer of the request after it): the window puts it back and
//    shows the old value; OK then writes nothing of it again, and the drive ends as it was.
TEST_P(WindowRecordTest, OkWritesNoPartOfAChangeTheWindowPutBack)
{
    for (const char* axis : {"currc_ctrl_gain_q", "currc_ctrl_gain_d"})
    for (const int gap : {0, 15, 40, 100}) {
        for (const int stray : {1, 3}) {
            SCOPED_TRACE(QStringLiteral("%1 refused, gap %2 ms, %3 stray").arg(QLatin1String(axis)).arg(gap).arg(stray).toStdString());
            clear_faults();
            put("currc_ctrl_gain_q", 0x10000);
            put("currc_ctrl_gain_d", 0x10000);
            boxes.clear();
            boxes.allow(QString());
            auto* dlg = open<TStromreglerdlg>([] { menu_stromreg(0); }, "stromreg");
            ASSERT_TRUE(dlg);
            refuse_writes_behind_stray_ok(QLatin1String(axis), stray, gap);
            type(dlg->in_verstaerkung, "2");
            rest(*dlg);
            run_until([&] { return window_at_rest(dlg) && dlg->in_verstaerkung->i64_value() == 0x10000; });
            EXPECT_EQ(dlg->in_verstaerkung->i64_value(), 0x10000);
            const int before = static_cast<int>(lines().size());
            dlg->OKBtn->click();
            if (!run_until([&] { return tasks.find(QStringLiteral("stromreg")) == nullptr; }, 20000)) {
                escape(dlg);
                ASSERT_TRUE(run_until_closed(QStringLiteral("stromreg")));
            }
            idle(2);
            const QStringList after = lines().mid(before);
            EXPECT_FALSE(after.contains(line("ow:", "currc_ctrl_gain_q", 0x20000)) ||
                         after.contains(line("ow:", "currc_ctrl_gain_d", 0x20000)))
                << after.join(' ').toStdString();
            EXPECT_EQ(held("currc_ctrl_gain_q"), 0x10000) << lines().join(' ').toStdString();
            EXPECT_EQ(held("currc_ctrl_gain_d"), 0x10000);
            clear_faults();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, WindowRecordTest, ::testing::Values(Peer::emulator, Peer::plain),
                         [](const auto& info) { return info.param == Peer::plain ? "SecondDrive" : "Emulator"; });

}  // namespace
}  // namespace tvx::test
