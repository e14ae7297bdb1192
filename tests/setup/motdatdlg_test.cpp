// The motor-data window on real widgets against the drive emulator: first read, writes with
// read-back, the interdependent currents, pole correction, torque factor, Cancel with restore,
// OK with the commissioning bits, and the hand-shakes with the motor selection and the
// identification.
#include "setup/motdatdlg.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "setup/setupopeners.h"
#include "platform/messageservice.h"
#include "support/drivewindow.h"
#include "ui/inbox.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tvx::test {
namespace {

const std::tuple<const char*, qint32, qint32> k_limits[] = {
    {"currc_iit_mot_time", 0, 100000000}, {"eeval_enc_polp_num", 1, 32}, {"srvc_torque_const", 1, 409600},
    {"srvc_u_nenn_mot", 0, 52428800},     {"srvc_nenn_mot_speed", 0, 49152000}, {"ioh_r_mot", 0, 256000},
    {"ioh_l_mot", 0, 1677721600},
};

QStringList requests(const QStringList& lines, const char* kind)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String(kind), Qt::CaseInsensitive))
            out << l.section(QLatin1Char(':'), 1, 1).toUpper();
    return out;
}

class MotdatTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_setup_openers();
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.phys_units_neu->set_input_max_n_raw(3000 * 4096);
        for (const auto& [name, lo, hi] : k_limits) {
            g.set_borderlimits_lw(QLatin1String(name), static_cast<std::uint32_t>(lo), false);
            g.set_borderlimits_lw(QLatin1String(name), static_cast<std::uint32_t>(hi), true);
        }
        // The motor in the drive: 2 A / 3 A rms, 8 poles, 0.5 Nm/A, 230 V, 3000 r/min.
        set_drive("currc_i_max", 278046);  // R(3 x sqrt 2 x 65536)
        set_drive("currc_i_nom", 185364);  // R(2 x sqrt 2 x 65536)
        set_drive("currc_iit_mot_time", 20000000);
        set_drive("eeval_enc_polp_num", 4);
        set_drive("srvc_torque_const", 2048);
        set_drive("srvc_u_nenn_mot", 230 * 65536);
        set_drive("srvc_nenn_mot_speed", 3000 * 4096);
        set_drive("ioh_r_mot", 1024);
        set_drive("ioh_l_mot", 167772);
        set_drive("srvc_commiss_state", 0x40100);
    }

    Tmotdatdlg* open()
    {
        EXPECT_TRUE(open_task(QStringLiteral("modat"), 0));
        auto* w = qobject_cast<Tmotdatdlg*>(tasks.find(QStringLiteral("modat")));
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(run_until([w] { return w->get_state() == prog_update && w->what_ctr == 0; }));
        }
        return w;
    }

    // Enters a value as the user does and lets the window write and read it back.
    void enter(Tmotdatdlg* w, Tscrollnumber* in, double v)
    {
        in->set_Value(v);
        settle(w);
    }
    void settle(Tmotdatdlg* w)
    {
        idle(3);
        ASSERT_TRUE(run_until([w] { return w->what_ctr == 0; }));
        idle(3);
        ASSERT_TRUE(run_until([w] { return w->what_ctr == 0; }));
    }
};

TEST_F(MotdatTest, FirstReadShowsTheMotorAndLimits)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Motor data"));
    EXPECT_NEAR(w->in_i_max->Value(), 3.0, 0.005);
    EXPECT_NEAR(w->in_i_nenn->Value(), 2.0, 0.005);
    EXPECT_EQ(w->usp_poles->Value(), 8);
    EXPECT_EQ(w->lab_polpairs->text(), QStringLiteral("= 4 pairs"));
    EXPECT_NEAR(w->in_drehmom->Value(), 0.5, 1e-9);
    EXPECT_NEAR(static_cast<double>(w->in_iit->Value()), 2000.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(w->in_indukt->Value()), 10.0, 0.001);
    EXPECT_NEAR(static_cast<double>(w->in_widerstand->Value()), 4.0, 1e-9);
    // The internal values are the drive's own (here its start values).
    EXPECT_EQ(w->lab_widerstand_ist->text(), QStringLiteral(" 2.00 Ohm"));
    EXPECT_EQ(w->lab_iit_ist->text(), QStringLiteral(" 10 ms"));
    EXPECT_EQ(w->lab_leerlauf_ist->text(), QStringLiteral(" 3000 r/min"));
    EXPECT_EQ(g.commiss_state, 0x40100u);
    // Device limits of the catalogue drive: 5 A and 10 A peak.
    EXPECT_NEAR(w->in_i_nenn->MaxValue(), 3.53, 1e-9);
    EXPECT_NEAR(w->in_i_max->MaxValue(), 7.07, 1e-9);
    EXPECT_EQ(w->usp_poles->MaxValue(), 64);
    // The idling speed never offers more than the program's speed input limit.
    EXPECT_EQ(w->in_leerlauf->int_max(), 3000 * 4096);
    EXPECT_TRUE(w->OKBtn->isEnabled());
    EXPECT_TRUE(w->but_motsel->isEnabled());
    EXPECT_FALSE(w->but_auto_best->isEnabled());  // no encoder identification in this drive
    EXPECT_TRUE(requests(wire(), "ow:").isEmpty());
}

// Every request of the first read, of a write with its read-back and of OK, in order.
TEST_F(MotdatTest, RequestsOfTheFirstReadAWriteAndOkInOrder)
{
    auto line = [&](const char* command, const char* name, qint64 value = -1) {
        QString l = QLatin1String(command) + address(QLatin1String(name));
        if (value >= 0)
            l += QLatin1Char(':') + QString::number(static_cast<quint32>(value), 16).toUpper().rightJustified(8, QLatin1Char('0'));
        return l;
    };
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    QStringList first = {line("or:", "currc_i_max"),        line("oi:", "currc_i_max"),
                         line("or:", "currc_i_nom"),        line("oi:", "currc_i_nom"),
                         line("or:", "eeval_enc_polp_num"), line("or:", "srvc_torque_const"),
                         line("or:", "srvc_commiss_state"), line("on:", "currc_i_max"),
                         line("ox:", "currc_i_max"),        line("on:", "currc_i_nom"),
                         line("ox:", "currc_i_nom")};
    for (const char* n : {"currc_iit_mot_time", "srvc_u_nenn_mot", "srvc_nenn_mot_speed", "ioh_r_mot", "ioh_l_mot"})
        first << line("or:", n) << line("oi:", n);
    EXPECT_EQ(wire(), first);

    // A higher maximum current: its write, its internal value and the rated current's limits
    // read back, then the rated current's internal value.
    clear_wire();
    enter(w, w->in_i_max, 3.5);
    settle(w);
    EXPECT_EQ(wire(), (QStringList{line("ow:", "currc_i_max", drive_value("currc_i_max")), line("oi:", "currc_i_max"),
                                   line("on:", "currc_i_nom"), line("ox:", "currc_i_nom"), line("oi:", "currc_i_nom")}));

    clear_wire();
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_EQ(wire(), (QStringList{line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", 0x40107)}));
}

TEST_F(MotdatTest, OfflineTheDeviceListGivesTheUpperCurrentLimits)
{
    struct Case {
        std::uint32_t device_type;
        double nominal, maximum;  // rms amperes
    };
    // KVL-2 10/20 of the device list: 10 A and 20 A peak; an unlisted type keeps the drive's
    // own limits (5 A and 10 A peak).
    const Case cases[] = {{0x1122, 7.07, 14.14}, {0x9999, 3.53, 7.07}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_type);
        g.param_mode = TGlob::param_offline;
        g.servo_info = std::make_unique<TServoInformation>(QStringLiteral(TVX_SOURCE_DATA_DIR "/motor.ini"));
        g.servo_info->set_device_type(c.device_type);
        Tmotdatdlg* w = open();
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->in_i_nenn->MaxValue(), c.nominal, 1e-9);
        EXPECT_NEAR(w->in_i_max->MaxValue(), c.maximum, 1e-9);
        QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    }
}

TEST_F(MotdatTest, OkRightAfterOpeningWritesOnlyTheCommissioningWord)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    clear_wire();
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_EQ(requests(wire(), "ow:"), QStringList{QStringLiteral("0A00")});
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x40107);
    EXPECT_EQ(g.commiss_state, 0x40107u);
}

TEST_F(MotdatTest, CurrentsDependOnEachOther)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    // A rated current above the maximum is written as the maximum.
    enter(w, w->in_i_nenn, 3.3);
    EXPECT_EQ(drive_value("currc_i_nom"), 278046);
    // A maximum below the rated current writes the lowered rated current first, then the maximum.
    clear_wire();
    enter(w, w->in_i_max, 2.5);
    EXPECT_EQ(requests(wire(), "ow:"), QStringList({QStringLiteral("0116"), QStringLiteral("0117")}));
    EXPECT_EQ(drive_value("currc_i_nom"), 231705);  // R(2.5 x sqrt 2 x 65536)
    EXPECT_EQ(drive_value("currc_i_max"), 231705);
    EXPECT_NEAR(w->in_i_nenn->Value(), 2.5, 0.005);
}

TEST_F(MotdatTest, PoleNumberIsCorrectedAndTorqueSetsTheTorqueFactor)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    // An odd number is made even only on the user's word: Abort writes nothing, OK the even
    // number below it. The question names the row's caption.
    const qint32 pairs = drive_value("eeval_enc_polp_num");
    ASSERT_NE(pairs, 3);
    for (const auto& [answer, want] : {std::pair{mr_abort, pairs}, std::pair{mr_ok, 3}}) {
        boxes.expect(QStringLiteral("Number of poles: 7 is odd; the drive keeps pairs of poles. Write 6?"), answer);
        w->usp_poles->setValue(7);
        settle(w);
        EXPECT_TRUE(boxes.all_consumed()) << answer;
        EXPECT_EQ(drive_value("eeval_enc_polp_num"), want) << answer;
        EXPECT_EQ(w->usp_poles->Value(), want * 2) << answer;
    }
    EXPECT_EQ(w->lab_polpairs->text(), QStringLiteral("= 3 pairs"));

    glob_env->resets.clear();
    enter(w, w->in_drehmom, 0.75);
    EXPECT_EQ(drive_value("srvc_torque_const"), 3072);
    EXPECT_TRUE(glob_env->resets.contains(QStringLiteral("sollvor")));
    // Below the smallest drive value the torque constant is written as 10.
    enter(w, w->in_drehmom, 0.0);
    EXPECT_EQ(drive_value("srvc_torque_const"), 10);
}

TEST_F(MotdatTest, CancelAfterWritesRestoresEveryValueInOrder)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    w->in_widerstand->set_i64_value(2048);
    w->in_widerstand->set_is_Changed(true);
    settle(w);
    EXPECT_EQ(drive_value("ioh_r_mot"), 2048);
    clear_wire();
    boxes.expect(QStringLiteral("Old values are restored!"));
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);  // a second press counts for nothing
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_EQ(requests(wire(), "ow:"),
              QStringList({"0117", "0116", "0683", "0A05", "011A", "0A0D", "0A0E", "080C", "080D"}));
    EXPECT_EQ(drive_value("ioh_r_mot"), 1024);
    EXPECT_EQ(drive_value("currc_i_max"), 278046);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x40100);
}

// An entry taken, then Cancel a few passes later on a line that answers in 0.2 s: a write on
// its way is waited for and put back, and the user told; one not yet sent is dropped. The
// drive ends as the window found it.
class MotdatCancelBehindEntry : public MotdatTest, public ::testing::WithParamInterface<int> {};

TEST_P(MotdatCancelBehindEntry, TheDriveEndsAsTheWindowFoundIt)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    drive.set_answer_delay_ms(200);
    boxes.allow(QStringLiteral("Old values are restored!"));
    w->in_widerstand->set_i64_value(2048);
    w->in_widerstand->set_is_Changed(true);
    idle(GetParam());  // 20 ms a pass
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_EQ(drive_value("ioh_r_mot"), 1024) << wire().join(" ").toStdString();
    // A typed value that reached the drive was put back, and the user was told.
    const bool went_out = !wire().filter(QRegularExpression(QStringLiteral("^ow:080C:0*800$"))).isEmpty();
    const qsizetype said = boxes.shown_texts().filter(QStringLiteral("Old values are restored!")).size();
    EXPECT_LE(said, 1);
    if (went_out) {
        EXPECT_EQ(said, 1) << wire().join(" ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(PassesBetween, MotdatCancelBehindEntry, ::testing::Values(0, 1, 2, 3, 5, 10));

// The drive refuses the first read of the maximum current: its input shows no number and takes
// no entry, a rated current above anything is not held to a maximum never read, OK confirms
// nothing and names it, and Cancel restores everything but the maximum current.
TEST_F(MotdatTest, AMaximumCurrentNeverReadIsNeitherShownNorWrittenNorRestored)
{
    proc.set_err_mode(em_ignore);
    drive.set_error_answer(QStringLiteral("currc_i_max"), 8, 1, QStringLiteral("r"));
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->unread(Tmotdatdlg::o_i_max));
    EXPECT_FALSE(w->in_i_max->isEnabled());
    EXPECT_TRUE(w->in_i_max->text().isEmpty()) << w->in_i_max->text().toStdString();
    EXPECT_FALSE(w->in_i_max->toolTip().isEmpty());
    EXPECT_TRUE(w->in_i_nenn->isEnabled());

    enter(w, w->in_i_nenn, 2.0);
    EXPECT_EQ(drive_value("currc_i_nom"), 185364);
    EXPECT_EQ(drive_value("currc_i_max"), 278046);

    const QString caption = w->lab_i_max->text().remove(QLatin1Char(':')).trimmed();
    boxes.expect(QStringLiteral("The step is not confirmed."));
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    idle(30);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(boxes.shown_texts().join(QLatin1Char(' ')).contains(caption)) << caption.toStdString();
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x40100);
    ASSERT_NE(tasks.find(QStringLiteral("modat")), nullptr);

    w->in_widerstand->set_i64_value(2048);
    w->in_widerstand->set_is_Changed(true);
    settle(w);
    clear_wire();
    boxes.expect(QStringLiteral("Old values are restored!"));
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_FALSE(requests(wire(), "ow:").contains(QStringLiteral("0117")));
    EXPECT_EQ(requests(wire(), "ow:").size(), 8);
    EXPECT_EQ(drive_value("currc_i_max"), 278046);
    EXPECT_EQ(drive_value("ioh_r_mot"), 1024);
}

// A write the drive refuses keeps OK from confirming (the window stays and names the value);
// a refused commissioning word keeps the window open as well.
// A maximum below the rated current is one change of two values: the rated current first,
// then the maximum. Either refused, nothing of it follows, and the drive keeps the old pair.
TEST_F(MotdatTest, ALowerMaximumStopsAtItsFirstRefusedWriteAndTheDriveKeepsTheOldPair)
{
    proc.set_err_mode(em_ignore);
    for (const char* refused : {"currc_i_nom", "currc_i_max"}) {
        SCOPED_TRACE(refused);
        Tmotdatdlg* w = open();
        ASSERT_NE(w, nullptr);
        const std::int32_t nom = drive_value("currc_i_nom");
        const std::int32_t max = drive_value("currc_i_max");
        drive.set_error_answer(QLatin1String(refused), 8, -1, QStringLiteral("w"));
        clear_wire();
        enter(w, w->in_i_max, 1.0);
        idle(60);
        const QStringList writes = requests(wire(), "ow:");
        if (QLatin1String(refused) == QLatin1String("currc_i_nom")) {
            EXPECT_FALSE(writes.contains(QStringLiteral("0117"))) << writes.join(QLatin1Char(' ')).toStdString();
        }
        EXPECT_EQ(drive_value("currc_i_nom"), nom);
        EXPECT_EQ(drive_value("currc_i_max"), max);
        EXPECT_GE(drive_value("currc_i_max"), drive_value("currc_i_nom"));
        drive.clear_error_answer(QLatin1String(refused));
        boxes.expect(QStringLiteral("The step is not confirmed."));
        QTest::mouseClick(w->OKBtn, Qt::LeftButton);
        idle(30);
        EXPECT_TRUE(boxes.all_consumed());
        ASSERT_NE(tasks.find(QStringLiteral("modat")), nullptr);
        boxes.expect(QStringLiteral("Old values are restored!"));
        QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(drive_value("currc_i_nom"), nom);
        EXPECT_EQ(drive_value("currc_i_max"), max);
    }
}

TEST_F(MotdatTest, ARefusedWriteOrCommissioningWordKeepsTheWindowOpen)
{
    proc.set_err_mode(em_ignore);
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    drive.set_error_answer(QStringLiteral("currc_i_nom"), 8, 1, QStringLiteral("w"));
    enter(w, w->in_i_nenn, 1.0);
    EXPECT_TRUE(w->refused(Tmotdatdlg::o_i_nom));
    EXPECT_EQ(drive_value("currc_i_nom"), 185364);
    EXPECT_NEAR(w->in_i_nenn->Value(), 2.0, 0.005) << "the read-back shows the drive's value";
    const QString caption = w->lab_i_nenn->text().remove(QLatin1Char(':')).trimmed();
    boxes.expect(QStringLiteral("The step is not confirmed."));
    clear_wire();
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    idle(30);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(boxes.shown_texts().join(QLatin1Char(' ')).contains(caption));
    EXPECT_TRUE(requests(wire(), "ow:").isEmpty());
    ASSERT_NE(tasks.find(QStringLiteral("modat")), nullptr);

    // Taken the second time: OK then tries the commissioning word, which the drive refuses.
    enter(w, w->in_i_nenn, 1.0);
    EXPECT_FALSE(w->refused(Tmotdatdlg::o_i_nom));
    drive.set_error_answer(QStringLiteral("srvc_commiss_state"), 8, 1, QStringLiteral("w"));
    boxes.expect(QStringLiteral("The step is not confirmed"));
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    idle(60);
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_NE(tasks.find(QStringLiteral("modat")), nullptr);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x40100);
    // Once the drive takes it, OK confirms and closes.
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x40107);
}

TEST_F(MotdatTest, AnEntryMadeDuringAWriteIsKeptAndWrittenNext)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    w->in_widerstand->set_i64_value(2048);
    w->in_widerstand->set_is_Changed(true);
    idle(3);  // the write runs
    ASSERT_NE(w->what_ctr, 0);
    w->in_widerstand->set_i64_value(3072);
    w->in_widerstand->set_is_Changed(true);
    settle(w);
    settle(w);
    EXPECT_EQ(drive_value("ioh_r_mot"), 3072);
    EXPECT_EQ(w->in_widerstand->i64_value(), 3072);
    EXPECT_EQ(requests(wire(), "ow:"), QStringList({"080C", "080C"}));
}

// A reset of the window (as when the program resets every window) drops the job that runs and
// reads everything anew, from the first request on.
TEST_F(MotdatTest, AResetDuringAWriteStartsTheFirstReadAgain)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    w->in_widerstand->set_i64_value(2048);
    w->in_widerstand->set_is_Changed(true);
    idle(3);  // the write runs
    ASSERT_NE(w->what_ctr, 0);
    w->reset();
    clear_wire();
    ASSERT_TRUE(run_until([w] { return w->get_state() == prog_update && w->what_ctr == 0; }));
    ASSERT_FALSE(wire().isEmpty());
    EXPECT_EQ(wire().first(), QStringLiteral("or:") + address(QStringLiteral("currc_i_max")));
    EXPECT_EQ(wire().size(), 21);
    EXPECT_TRUE(w->in_widerstand->isEnabled());
}

TEST_F(MotdatTest, CancelWithoutWritesClosesSilently)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    clear_wire();
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(MotdatTest, MotorWrittenStartsOverAndPolesFoundByIdentificationAreRestoredOnCancel)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    // The motor selection wrote a motor: everything is read anew, with a new restore point.
    set_drive("currc_i_max", 231705);
    g.motor_written = true;
    idle(2);
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update && w->what_ctr == 0; }));
    EXPECT_FALSE(g.motor_written);
    EXPECT_NEAR(w->in_i_max->Value(), 2.5, 0.005);

    // An identification found 5 pole pairs: re-read, and Cancel restores the 4 read at opening.
    set_drive("eeval_enc_polp_num", 5);
    g.reread_poles = true;
    settle(w);
    EXPECT_FALSE(g.reread_poles);
    EXPECT_EQ(w->usp_poles->Value(), 10);
    boxes.expect(QStringLiteral("Old values are restored!"));
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("modat")));
    EXPECT_EQ(drive_value("eeval_enc_polp_num"), 4);
    EXPECT_EQ(drive_value("currc_i_max"), 231705);  // the new restore point
}

TEST_F(MotdatTest, ButtonsOpenTheMotorSelectionAndReportMissingWindows)
{
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->but_motsel, Qt::LeftButton);
    EXPECT_TRUE(tasks.task_exists(QStringLiteral("motsel")));
    if (!openers().contains(QStringLiteral("endstu"))) {
        boxes.expect(QStringLiteral("not available"));
        QTest::mouseClick(w->but_endstufe, Qt::LeftButton);
    }
}

TEST_F(MotdatTest, F1OpensTheHelpTopic)
{
    std::uint32_t topic = 0;
    set_help_handler([&](std::uint32_t t) { topic = t; });
    Tmotdatdlg* w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_F1);
    set_help_handler({});
    EXPECT_EQ(topic, 22u);
}

// Keys as the user types them: Tab to the input, the characters one by one with the window's
// steps running in between, then Enter.
class MotdatKeysTest : public MotdatTest {
public:
    Tmotdatdlg* open_shown()
    {
        Tmotdatdlg* w = open();
        if (w) {
            w->show();
            QApplication::setActiveWindow(w);
        }
        return w;
    }
    static bool tab_to(QWidget* target)
    {
        for (int i = 0; i < 60; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (f && (f == target || target->isAncestorOf(f)))
                return true;
            QTest::keyClick(f ? f : target->window(), Qt::Key_Tab);
        }
        return false;
    }
    // The whole text selected (Ctrl+A), then replaced key by key.
    void type_keys(const char* text)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(QApplication::focusWidget(), *c);
            idle(20);
        }
    }
    void enter_key() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
};

TEST_F(MotdatKeysTest, APoleNumberIsWrittenOnceWhenTypedToTheEnd)
{
    Tmotdatdlg* w = open_shown();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tab_to(w->usp_poles));
    clear_wire();
    type_keys("12");
    // Half an entry ("1") is no pole number to write, nor to correct in the box.
    EXPECT_EQ(requests(wire(), "ow:"), QStringList());
    EXPECT_EQ(w->usp_poles->text(), QStringLiteral("12"));
    enter_key();
    settle(w);
    EXPECT_EQ(requests(wire(), "ow:"), QStringList{QStringLiteral("0683")});
    EXPECT_EQ(drive_value("eeval_enc_polp_num"), 6);
    EXPECT_EQ(w->usp_poles->Value(), 12);
    EXPECT_EQ(w->lab_polpairs->text(), QStringLiteral("= 6 pairs"));
}

TEST_F(MotdatKeysTest, AMaximumCurrentBeyondItsLimitIsWrittenOnceAfterTheQuestion)
{
    // The rated current equal to the maximum, 3 A rms.
    set_drive("currc_i_nom", 278046);
    Tmotdatdlg* w = open_shown();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tab_to(w->in_i_max));
    clear_wire();
    // While the question's box is open it has the focus, and the window's steps go on.
    QStringList while_asked{QStringLiteral("not asked")};
    boxes.on_show = [&](const MessageRequest&) {
        QWidget box;
        box.setFocusPolicy(Qt::StrongFocus);
        box.show();
        QApplication::setActiveWindow(&box);
        box.setFocus();
        idle(200);
        while_asked = requests(wire(), "ow:");
        QApplication::setActiveWindow(w);
    };
    boxes.expect(QStringLiteral("7.08 is not in range (0.00...7.07)! Limit to 7.07?"));
    type_keys("7.08");
    enter_key();
    settle(w);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(while_asked, QStringList());
    // One write, the limit; the rated current stays as it was.
    EXPECT_EQ(requests(wire(), "ow:"), QStringList{QStringLiteral("0117")});
    EXPECT_EQ(drive_value("currc_i_max"), 655261);  // R(7.07 x sqrt 2 x 65536)
    EXPECT_EQ(drive_value("currc_i_nom"), 278046);
    EXPECT_NEAR(w->in_i_max->Value(), 7.07, 1e-9);

    // The value it shows, typed again, is no change: nothing is written.
    boxes.on_show = nullptr;
    clear_wire();
    ASSERT_TRUE(tab_to(w->in_i_nenn));
    ASSERT_TRUE(tab_to(w->in_i_max));
    type_keys("7.07");
    enter_key();
    settle(w);
    EXPECT_EQ(requests(wire(), "ow:"), QStringList());
}

TEST_F(MotdatKeysTest, TheShownRoundedValueOfAnUntouchedInputIsNeverWritten)
{
    // 4.2426 A rms shows as 4.24; typing elsewhere must not write the rounded 4.24 back.
    set_drive("currc_i_max", 0x60000);
    set_drive("currc_i_nom", 0x50000);
    Tmotdatdlg* w = open_shown();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tab_to(w->in_i_max));
    clear_wire();
    type_keys("4.2");
    idle(100);
    EXPECT_EQ(requests(wire(), "ow:"), QStringList());
    type_keys("4.24");
    enter_key();
    settle(w);
    EXPECT_EQ(requests(wire(), "ow:"), QStringList());
    EXPECT_EQ(drive_value("currc_i_max"), 0x60000);
    EXPECT_EQ(drive_value("currc_i_nom"), 0x50000);
}

}  // namespace
}  // namespace tvx::test
