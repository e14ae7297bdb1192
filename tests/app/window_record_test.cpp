// What a window changed is what the wire shows: Cancel, OK and the menu's save judged by the
// record of every write a window made, against the drive emulator and the second drive (written
// from the protocol alone). Each case works a window as the user does, with the drive refusing
// where the case says, and asserts what the drive holds afterwards against what it held when the
// window opened, and the words the user was given.
#include "comm/writeledger.h"
#include "core/device_support.h"
#include "core/servo_information.h"
#include "positioning/pos_control.h"
#include "positioning/position.h"
#include "positioning/positioningopeners.h"
#include "positioning/refpos.h"
#include "setup/motdatdlg.h"
#include "setup/setupopeners.h"
#include "setup/stromreglerdlg.h"
#include "setup/winkelgeberdlg.h"
#include "ui/scrollnumber.h"
#include "support/faultmodels.h"
#include "support/plaindrive.h"
#include "ui/inbox.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <array>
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
        register_setup_openers();
        if (GetParam() != Peer::plain)
            return;
        // The second drive takes the line over from the emulator.
        use_plain_drive(plain);
        if (HasFatalFailure())
            return;
        plain.set_error_letter(PlainDrive::Letter::vary);
        // The values the cases start from, in the second drive as in the emulator.
        for (const char* o : {"currc_ctrl_gain_q", "currc_ctrl_gain_d", "currc_ctrl_time_q", "currc_ctrl_time_d",
                              "posi_bus0_pointer", "pos_sel_parameter", "seqc_homing_method", "psel_home_offs",
                              "ipo_sw_lim_neg", "ipo_sw_lim_pos", "ioh_dout2_1_func", "stat_conf2_1",
                              "ftd_line_course_prog_start", "seqc_homing_opt", "currc_i_max", "currc_i_nom",
                              "enc_config", "rs232_para_sw_mem"})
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
    // The current controller opened on gains of 1.0 on both axes, with no fault left over.
    TStromreglerdlg* open_current_controller()
    {
        clear_faults();
        put("currc_ctrl_gain_q", 0x10000);
        put("currc_ctrl_gain_d", 0x10000);
        boxes.clear();
        boxes.allow(QString());
        return open<TStromreglerdlg>([] { menu_stromreg(0); }, "stromreg");
    }
    // The same with the gain changed to 2.0, both axes taken (nullptr when it is not so).
    TStromreglerdlg* current_controller_changed()
    {
        auto* dlg = open_current_controller();
        if (!dlg)
            return nullptr;
        type(dlg->in_verstaerkung, "2");
        rest(*dlg);
        const bool taken = held("currc_ctrl_gain_q") == 0x20000 && held("currc_ctrl_gain_d") == 0x20000;
        EXPECT_TRUE(taken) << lines().join(' ').toStdString();
        return taken ? dlg : nullptr;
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
    auto* dlg = current_controller_changed();
    ASSERT_TRUE(dlg);
    refuse_writes("currc_ctrl_gain_q", 1);
    escape(dlg);
    ASSERT_TRUE(run_until_closed(QStringLiteral("stromreg")));
    EXPECT_EQ(held("currc_ctrl_gain_q"), 0x10000) << lines().join(' ').toStdString();
    EXPECT_EQ(held("currc_ctrl_gain_d"), 0x10000) << lines().join(' ').toStdString();
    EXPECT_TRUE(said().contains(k_restored)) << said().toStdString();
    EXPECT_FALSE(said().contains(k_not_restored)) << said().toStdString();
}

// 1b. The same with q's restore refused for good, plainly or behind a stray "OK!" (at a sweep of
//     gaps) that the program takes for its answer: Cancel writes d back only once q reads back
//     held, so the axes never part, and the box names the gain as not restored.
TEST_P(WindowRecordTest, CurrentControllerCancelWithTheFirstAxisRefusedForGood)
{
    for (const int gap : {-1, 0, 15, 40, 100}) {
        SCOPED_TRACE(QStringLiteral("stray OK gap %1 ms").arg(gap).toStdString());
        auto* dlg = current_controller_changed();
        ASSERT_TRUE(dlg);
        if (gap < 0)
            refuse_writes("currc_ctrl_gain_q", -1);
        else
            refuse_writes_behind_stray_ok(QStringLiteral("currc_ctrl_gain_q"), 1, gap);
        const qsizetype from = lines().size();
        escape(dlg);
        ASSERT_TRUE(run_until_closed(QStringLiteral("stromreg"), 20000));
        clear_faults();
        idle(2);
        const QStringList after = lines().mid(from);
        EXPECT_FALSE(after.contains(line("ow:", QStringLiteral("currc_ctrl_gain_d"), 0x10000))) << after.join(' ').toStdString();
        EXPECT_EQ(held("currc_ctrl_gain_q"), 0x20000) << after.join(' ').toStdString();
        EXPECT_EQ(held("currc_ctrl_gain_d"), 0x20000);
        EXPECT_TRUE(said().contains(k_not_restored) && said().contains(QStringLiteral("Gain"))) << said().toStdString();
        EXPECT_FALSE(said().contains(k_restored)) << said().toStdString();
    }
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
            auto* dlg = open_current_controller();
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

// ---- the last seams of the record

// 6. Motor data: a maximum current typed below the rated current, the rated current refused for
//    good behind a stray "OK!" (at a sweep of gaps). The change cannot be whole; whatever the
//    window shows of it, OK writes no part of it again, and the drive ends on the pair it held,
//    never with a maximum below its rated current.
TEST_P(WindowRecordTest, MotorDataOkWritesNoPartOfThePairItPutBack)
{
    const qint32 max = 392998;  // 4.24 A rms
    const qint32 nom = 196499;  // 2.12 A rms
    for (const int gap : {0, 10, 40}) {
        SCOPED_TRACE(QStringLiteral("gap %1 ms").arg(gap).toStdString());
        clear_faults();
        put("currc_i_max", max);
        put("currc_i_nom", nom);
        boxes.clear();
        boxes.allow(QString());
        ASSERT_TRUE(menu_modat(0));
        QPointer<Tmotdatdlg> w = qobject_cast<Tmotdatdlg*>(tasks.find(QStringLiteral("modat")));
        ASSERT_TRUE(w);
        const auto still = [&] { return !w || (w->get_state() == prog_update && w->what_ctr == 0); };
        ASSERT_TRUE(run_until(still));
        refuse_writes_behind_stray_ok(QStringLiteral("currc_i_nom"), 1000, gap);
        w->in_i_max->set_Value(2.0);
        // The change, its put-back and their read-backs.
        for (int i = 0; i < 40; ++i) {
            idle(5);
            run_until(still);
        }
        ASSERT_TRUE(w);
        EXPECT_GE(held("currc_i_max"), held("currc_i_nom")) << lines().join(' ').toStdString();
        const qsizetype at_ok = lines().size();
        w->OKBtn->click();
        if (!run_until([&] { return tasks.find(QStringLiteral("modat")) == nullptr; }, 20000)) {
            clear_faults();
            if (w)
                escape(w);
            ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
        }
        clear_faults();
        idle(2);
        // Nothing of the change goes out again after OK: no maximum other than the opening's.
        for (const QString& l : lines().mid(at_ok))
            if (l.startsWith(line("ow:", QStringLiteral("currc_i_max"))))
                EXPECT_EQ(l, line("ow:", QStringLiteral("currc_i_max"), max)) << said().toStdString();
        EXPECT_EQ(held("currc_i_max"), max) << said().toStdString() << "\n" << lines().mid(at_ok).join(' ').toStdString();
        EXPECT_EQ(held("currc_i_nom"), nom);
        EXPECT_GE(held("currc_i_max"), held("currc_i_nom"));
    }
}

// 7. The homing window moves the position-set pointer to 65, 66 and 67 to read its profiles.
//    Cancel and OK put it back to what the drive held at the opening, a put-back refused once
//    is sent again, and what cannot be put back (a pointer whose first read was refused) is
//    named, never "Old values are restored!" over it. A refused put-back is named as itself,
//    never as the commissioning bits.
TEST_P(WindowRecordTest, HomingPutsThePointerItMovedBackOrNamesIt)
{
    struct Case {
        const char* name;
        bool change;           // an option ticked before the window ends
        bool ok;               // OK instead of Escape
        const char* refused;   // its first read refused once, or its put-back refused
        int times;             // the put-back's refusals (0: the first read's instead)
    };
    const Case cases[] = {
        {"first read refused, option, Cancel", true, false, "posi_bus0_pointer", 0},
        {"first read refused, Cancel at once", false, false, "posi_bus0_pointer", 0},
        {"pointer put-back refused once, Cancel", true, false, "posi_bus0_pointer", 1},
        {"selection mode put-back refused once, Cancel", true, false, "pos_sel_parameter", 1},
        {"pointer put-back refused once, OK", true, true, "posi_bus0_pointer", 1},
        {"pointer put-back refused for good, OK", true, true, "posi_bus0_pointer", -1},
    };
    const QString pointer_name = QStringLiteral("Position set selection");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_faults();
        put("posi_bus0_pointer", 5);
        put("pos_sel_parameter", 0);
        boxes.clear();
        boxes.allow(QString());
        if (c.times == 0)
            refuse_reads(QLatin1String(c.refused), 1);
        auto* dlg = open<TRefPositionDlg>([] { menu_refpos(); }, "refpos");
        ASSERT_TRUE(dlg);
        ASSERT_EQ(held("posi_bus0_pointer"), 67) << "the window read its profiles";
        if (c.change) {
            dlg->ucb_nullgo->click();
            rest(*dlg);
        }
        if (c.times != 0)
            refuse_writes(QLatin1String(c.refused), c.times);
        const qsizetype boxes_from = boxes.shown_texts().size();
        if (c.ok)
            dlg->OKBtn->click();
        else
            escape(dlg);
        ASSERT_TRUE(run_until_closed(QStringLiteral("refpos"), 20000));
        clear_faults();
        const QString told = boxes.shown_texts().mid(boxes_from).join(QStringLiteral(" | "));
        EXPECT_FALSE(told.contains(QStringLiteral("commissioning bits"))) << told.toStdString();
        if (c.times > 0) {
            // Sent again like any other put-back: the drive holds the opening.
            EXPECT_EQ(held(QLatin1String(c.refused)), c.refused == QLatin1String("posi_bus0_pointer") ? 5 : 0)
                << told.toStdString() << "\n" << lines().join(' ').toStdString();
            EXPECT_FALSE(told.contains(k_not_restored)) << told.toStdString();
            if (!c.ok)
                EXPECT_TRUE(told.contains(k_restored)) << told.toStdString();
        } else if (held("posi_bus0_pointer") != 5) {
            // Never read: named, never called restored.
            EXPECT_TRUE(told.contains(pointer_name)) << told.toStdString();
            EXPECT_FALSE(told.contains(k_restored)) << told.toStdString();
        }
        if (c.times < 0) {
            EXPECT_NE(held("posi_bus0_pointer"), 5);
            EXPECT_TRUE(told.contains(pointer_name)) << told.toStdString();
        }
        EXPECT_EQ(held("pos_sel_parameter"), 0) << told.toStdString();
    }
}

// 8. The angle encoder changed to the other encoder kind sets the save/reset marker's bit. Cancel
//    takes the change back, and with it the marker (a put-back refused once is sent again): the
//    drive holds the opening's word and kind, and the window says so. A marker the drive will
//    not take back is named, and the menu's save is left to name it too.
TEST_P(WindowRecordTest, AngleEncoderCancelPutsTheMarkerBackWithTheChange)
{
    g.device_support->set_platform(TDevice_support::platform_kvl2);
    g.device_support->set_device_type(0x1111);
    g.device_support->set_para_sw_mem(true);
    g.servo_info->set_device_revision(0x10001);
    const QString marker = QStringLiteral("rs232_para_sw_mem");
    for (const int refusals : {0, 1, -1}) {
        SCOPED_TRACE(QStringLiteral("marker put-back refused %1").arg(refusals).toStdString());
        clear_faults();
        put("enc_config", 0x0003);
        put(marker, 0x4);
        boxes.clear();
        boxes.allow(QString());
        auto* dlg = open<TWinkelgeberDlg>([] { menu_winkldlg(0); }, "winkldlg");
        ASSERT_TRUE(dlg);
        const auto& codes = dlg->kind_codes();
        const auto it = std::find(codes.begin(), codes.end(), TWinkelgeberDlg::k_sincos);
        ASSERT_NE(it, codes.end());
        dlg->urg_geber->button(static_cast<int>(it - codes.begin()))->click();
        rest(*dlg);
        ASSERT_EQ(held("enc_config"), 0x1003);
        ASSERT_EQ(held(marker), 0x5) << "the change set the marker";
        if (refusals != 0)
            refuse_writes(marker, refusals);
        escape(dlg);
        ASSERT_TRUE(run_until_closed(QStringLiteral("winkldlg"), 20000));
        clear_faults();
        EXPECT_EQ(held("enc_config"), 0x0003) << said().toStdString();
        if (refusals >= 0) {
            EXPECT_EQ(held(marker), 0x4) << said().toStdString() << "\n" << lines().join(' ').toStdString();
            EXPECT_TRUE(said().contains(k_restored)) << said().toStdString();
            EXPECT_FALSE(said().contains(k_not_restored)) << said().toStdString();
            EXPECT_FALSE(g.save_reset_control->test_flag(0)) << "the program's copy of the marker";
        } else {
            EXPECT_EQ(held(marker), 0x5);
            EXPECT_TRUE(said().contains(k_not_restored)) << said().toStdString();
            EXPECT_FALSE(said().contains(k_restored)) << said().toStdString();
            const auto& left = TWriteLedger::left_differing(proc);
            EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const TWriteLedger::Entry& e) {
                return e.object.compare(marker, Qt::CaseInsensitive) == 0;
            })) << "the menu's save names it";
        }
    }
}

// 9. The position-set editor: the selection of the typed value's set refused behind a stray
//     "OK!" each time (the program takes the stray line for the pointer's answer, and the read that
//     proves the pointer finds the refusal). The value's write never goes out; OK's box names it as not
//     sent, never as a value the drive did not take.
TEST_P(WindowRecordTest, APositionSetWriteThatNeverWentOutIsNamedNotSent)
{
    const QString target = QStringLiteral("posi_bus0_x_end_h");
    const QString pointer = QStringLiteral("posi_bus0_pointer");
    put(pointer, 7);
    boxes.allow(QString());
    menu_position();
    QPointer<TZielPosDlg> dlg = qobject_cast<TZielPosDlg*>(tasks.find(QStringLiteral("position")));
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(run_until([&] { return dlg->idle_now(); }, 20000));
    if (GetParam() == Peer::plain) {
        plain.stray_ok_before(pointer, 0, 1000);
        plain.refuse(pointer, PlainDrive::k_write, -1);
    } else {
        drive.add_model(std::make_unique<FaultAtPrefix>(drive, QStringLiteral("ow:") + address(pointer),
                                                        RequestFault::stale_ok_refused, -1));
    }
    const qsizetype from = lines().size();
    dlg->in_zielpos->setFocus();
    dlg->in_zielpos->selectAll();
    QTest::keyClicks(dlg->in_zielpos, QStringLiteral("9"));
    QTest::keyClick(dlg->in_zielpos, Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return dlg->idle_now(); }, 20000));
    clear_faults();
    ASSERT_TRUE(lines().mid(from).filter(line("ow:", target)).isEmpty())
        << "the case is a write that never went out: " << lines().mid(from).join(' ').toStdString();
    const qsizetype boxes_from = boxes.shown_texts().size();
    dlg->but_ok->click();
    run_until([&] { return !dlg || boxes.shown_texts().size() > boxes_from; }, 20000);
    const QString told = boxes.shown_texts().mid(boxes_from).join(QStringLiteral(" | "));
    EXPECT_FALSE(told.contains(QStringLiteral("Not taken by the drive"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Not sent")) && told.contains(QStringLiteral("(position set 7)")))
        << told.toStdString();
    EXPECT_TRUE(dlg) << "OK confirms nothing while a typed value never reached the drive";
    if (dlg) {
        escape(dlg);
        run_until_closed(QStringLiteral("position"), 20000);
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, WindowRecordTest, ::testing::Values(Peer::emulator, Peer::plain),
                         [](const auto& info) { return info.param == Peer::plain ? "SecondDrive" : "Emulator"; });

}  // namespace
}  // namespace tvx::test
