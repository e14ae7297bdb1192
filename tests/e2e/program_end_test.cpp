// How the running program ends against the emulator on a pseudo-terminal: File > Exit, the
// close box and real signals (SIGTERM, SIGHUP, SIGINT, SIGTERM twice), while a jog, the A<->B
// test, a serial speed setpoint, a homing run or the endurance test runs, with the exit
// question, a stop's box or a range question open, and with the drive refusing a stop, a stale
// "OK!" in front of a restore write or a silent line. Afterwards the emulated drive itself is
// asked: at rest (or without torque), what the program overwrote as before, and the process
// gone within seconds.
#include "e2e/program_fixture.h"
#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "support/faultmodels.h"

#include <csignal>
#include <sys/types.h>

namespace tvx::test {
namespace {

enum class Runs { nothing, jog, ab_test, setpoint, homing, endurance };
enum class Open { nothing, exit_question, stop_box, range_question };
// (restore_refused: the drive refuses every course-line write, or with the endurance test
// every write of set 0's speed, from then on; stale_ok_before_restore with the endurance test:
// in front of the refusal of the write that puts set 0's speed back.)
enum class Fault { none, stop_refused_three_times, stale_ok_before_restore, silent_line, restore_refused };

struct Case {
    const char* name;
    End end;
    Runs runs;
    Open open;
    Fault fault;
    // The stale "OK!" comes in front of the pointer write of this course-program line.
    int stale_line = 31;
};

constexpr qint32 k_turn = 65536, k_ready = 1 << 15, k_homed = 1 << 20, k_torque = 1 << 14;
constexpr quint32 k_lines_before[3] = {0x11, 0x22, 0x33};
constexpr qint32 k_start_before = 0x0102, k_conf_before = 1 << 5;
// Set 0 and the pointer the endurance test must leave as they were.
constexpr qint32 k_set0_target = 3 * k_turn, k_user_pointer = 20;

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

bool operator_layout(Runs r) { return r == Runs::jog || r == Runs::ab_test || r == Runs::homing; }

QString steps_of(const Case& c)
{
    QStringList steps;
    switch (c.runs) {
    case Runs::nothing: break;
    case Runs::jog: steps << QStringLiteral("click:but_ein") << QStringLiteral("press:but_tipp_rechts"); break;
    case Runs::ab_test: steps << QStringLiteral("click:but_ein") << QStringLiteral("click:but_narf"); break;
    case Runs::setpoint: steps << QStringLiteral("menu:men_b_sollvor") << QStringLiteral("type:in_spdc_n=1000"); break;
    case Runs::homing: steps << QStringLiteral("click:but_ein") << QStringLiteral("click:but_ref_start"); break;
    case Runs::endurance: steps << QStringLiteral("open:dauertest") << QStringLiteral("click:but_start"); break;
    }
    // Once the drive moves, the fault is armed; then what is to be open, then the end.
    steps << QStringLiteral("await:go");
    switch (c.open) {
    case Open::nothing: break;
    case Open::exit_question: steps << QStringLiteral("menu:men_D_exit"); break;
    case Open::stop_box:
        // The user's Stop, which the drive then keeps refusing.
        steps << (c.runs == Runs::homing ? QStringLiteral("click:but_ref_stop") : QStringLiteral("click:but_stop"));
        break;
    case Open::range_question:
        // A target far beyond the drive's range: the input asks whether to take its limit.
        steps << QStringLiteral("open:dauertest") << QStringLiteral("type:in_max_zielpos=99999999");
        break;
    }
    if (c.end != End::file_exit || c.open != Open::exit_question)
        if (const QString out = end_step(c.end); !out.isEmpty())
            steps << out;
    return steps.join(QLatin1Char(','));
}

void prepare_drive(emu::DriveEmulator& drive, const Case& c)
{
    drive.set_value(QStringLiteral("seqc_opmode"), c.runs == Runs::setpoint ? 8 : 16);
    drive.set_value(QStringLiteral("ioh_din"), 1 << 9);
    drive.set_value(QStringLiteral("commh_ctrlenab_log"), 1);
    drive.set_value(QStringLiteral("rs232_stat_sum"), k_ready | k_homed);
    drive.set_value(QStringLiteral("posi_x_end_min"), -10 * k_turn);
    drive.set_value(QStringLiteral("posi_x_end_max"), 10 * k_turn);
    drive.set_value(QStringLiteral("ftd_line_course_prog_start"), k_start_before);
    drive.set_value(QStringLiteral("stat_conf2_1"), k_conf_before);
    drive.set_value(QStringLiteral("seqc_homing_method"), 18);
    drive.set_value(QStringLiteral("spdc_n_ref_rs232"), 0);
    drive.set_value_in_set(QStringLiteral("posi_bus0_v_max"), 70, 60 * 4096);
    drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 62, 0);
    drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 63, k_turn);
    drive.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), 0, k_set0_target);
    drive.set_value(QStringLiteral("posi_bus0_pointer"), k_user_pointer);
    if (auto* course = drive.model<emu::CourseProgram>())
        for (int i = 0; i < 3; ++i)
            course->set_line(29 + i, k_lines_before[i]);
    if (auto* homing = drive.model<emu::Homing>())
        homing->set_run_time_ms(600000);  // runs until stopped
    if (c.runs == Runs::endurance)
        drive.set_value(QStringLiteral("rs232_kommando"), 1);
}

bool set_moving(emu::DriveEmulator& drive, const Case& c)
{
    qint32 v = 0;
    switch (c.runs) {
    case Runs::nothing: return true;
    case Runs::jog: return drive.model<emu::DriveMotion>()->moving();
    case Runs::ab_test: {
        auto* course = drive.model<emu::CourseProgram>();
        return course->running() && course->trace().size() >= 2;
    }
    case Runs::setpoint: return drive.value(QStringLiteral("spdc_n_ref_rs232"), &v) && v != 0;
    case Runs::homing: return drive.model<emu::Homing>()->running();
    case Runs::endurance: return drive.model<emu::DriveMotion>()->moving();
    }
    return false;
}

// The request line of the pointer write to course-program line `line`, as the program sent it
// while loading the test (the command word 0F12 aside).
QString pointer_write(emu::DriveEmulator& drive, int line)
{
    const QString tail = QStringLiteral(":%1").arg(line, 8, 16, QLatin1Char('0')).toUpper();
    for (const QString& l : drive.transcript())
        if (l.startsWith(QLatin1String("ow:"), Qt::CaseInsensitive) && l.toUpper().endsWith(tail) &&
            !l.contains(QLatin1String("0F12"), Qt::CaseInsensitive))
            return l;
    return {};
}

class ProgramEnd : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramEnd, LeavesTheDriveAtRestAndAsItWasAndTheProcessGone)
{
    const Case c = GetParam();
    DriveLine line;
    ASSERT_TRUE(line.ok());
    emu::DriveEmulator& drive = line.emu();
    prepare_drive(drive, c);
    auto* motion = drive.model<emu::DriveMotion>();
    auto* course = drive.model<emu::CourseProgram>();
    auto* homing = drive.model<emu::Homing>();
    ASSERT_TRUE(motion && course && homing);

    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = steps_of(c);
    o.env[QStringLiteral("TVX_E2E_ANSWERS")] =
        QStringLiteral("overwrites course-program lines=6;Start the endurance test?=6");
    const char* hold = c.open == Open::exit_question    ? "TExitQueryDlg"
                       : c.open == Open::stop_box       ? "did not confirm"
                       : c.open == Open::range_question ? "99999999"
                                                        : "";
    o.env[QStringLiteral("TVX_E2E_HOLD")] = QLatin1String(hold);
    const bool zuba = operator_layout(c.runs);
    o.prepare = [zuba](const QString& data) {
        IniFile ini(data + QStringLiteral("/kxe.ini"));
        ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), zuba);
        ini.save();
    };
    // The write that puts set 0's speed back (the test writes its own speeds meanwhile).
    qint32 speed0 = 0;
    ASSERT_TRUE(drive.value_in_set(QStringLiteral("posi_bus0_v_max"), 0, &speed0));
    const QString set0_speed_back = QStringLiteral("ow:0504:%1").arg(static_cast<quint32>(speed0), 8, 16, QLatin1Char('0'));
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    ASSERT_TRUE(run.serve_until([&] { return set_moving(drive, c); })) << run.dump();

    // The fault, from now on.
    RefusedBehindLateOk* set0_refusal = nullptr;
    switch (c.fault) {
    case Fault::none: break;
    case Fault::stop_refused_three_times: break;
    case Fault::stale_ok_before_restore: {
        if (c.runs == Runs::endurance) {
            auto model = std::make_unique<RefusedBehindLateOk>(drive, set0_speed_back, 1, 1);
            set0_refusal = model.get();
            drive.add_model(std::move(model));
            break;
        }
        const QString request = pointer_write(drive, c.stale_line);
        ASSERT_FALSE(request.isEmpty()) << "the test's pointer write of line " << c.stale_line;
        drive.add_model(std::make_unique<RefusedBehindLateOk>(drive, request, 1, 1));
        break;
    }
    case Fault::silent_line: line.set_filter([](const QByteArray&) { return std::optional<QByteArray>(QByteArray()); }); break;
    case Fault::restore_refused:
        drive.set_error_answer(c.runs == Runs::endurance ? QStringLiteral("posi_bus0_v_max") : QStringLiteral("ftd_line_course_prog"),
                               emu::rc_too_big, -1, QStringLiteral("w"));
        break;
    }
    if (c.fault == Fault::stop_refused_three_times || c.open == Open::stop_box) {
        const int times = c.open == Open::stop_box ? -1 : 3;
        if (c.runs == Runs::homing)  // the homing stop, command 37, and only it
            drive.add_model(std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:0F12:00000025"), times, 0));
        else
            drive.set_error_answer(c.runs == Runs::setpoint ? QStringLiteral("spdc_n_ref_rs232") : QStringLiteral("pos_kom_stat"),
                                   emu::rc_too_big, times, QStringLiteral("w"));
    }
    run.go(QStringLiteral("go"));

    // What is open when the end comes.
    const char* opened = c.open == Open::exit_question    ? "dialog held tvx::TExitQueryDlg"
                         : c.open == Open::stop_box       ? "box held: The drive did not confirm"
                         : c.open == Open::range_question ? "box held: "
                                                          : "user: await:go";
    ASSERT_GE(run.wait_for(QLatin1String(opened), 30000), 0) << run.dump();

    // The end.
    const qint64 took = run.finish(c.end);
    ASSERT_EQ(run.process().state(), QProcess::NotRunning) << "still running after " << took << " ms\n" << run.dump();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << run.dump();
    EXPECT_LT(took, c.fault == Fault::silent_line ? 25000 : 15000) << "the end took " << took << " ms";
    const QString err = run.stderr_text();
    const QStringList log = run.log();
    if (is_signal(c.end)) {
        const int signalled = run.wait_for(QStringLiteral("signal "), 100);
        ASSERT_GE(signalled, 0) << run.dump();
        // No question, no box waits for anybody once the signal came.
        for (int i = signalled; i < log.size(); ++i)
            EXPECT_FALSE(log[i].startsWith(QLatin1String("dialog ")) || log[i].startsWith(QLatin1String("box: ")))
                << log[i].toStdString();
    }
    EXPECT_LE(err.count(QStringLiteral("Put the course-program lines")), 1) << err.toStdString();
    // No "fatal error" box on the way, whatever the end and the fault.
    EXPECT_LT(run.wait_for(QStringLiteral("fatal error"), 100), 0) << run.dump();
    EXPECT_FALSE(err.contains(QLatin1String("fatal error"), Qt::CaseInsensitive)) << err.toStdString();
    line.step(200);
    if (c.fault == Fault::silent_line) {
        // Nothing could be confirmed: said, and the exit code tells.
        if (is_signal(c.end)) {
            EXPECT_NE(run.process().exitCode(), 0);
        }
        return;
    }
    if (c.fault == Fault::restore_refused) {
        // Stopped, but what was overwritten cannot be put back: each named where the user sees it.
        EXPECT_FALSE(course->running());
        EXPECT_FALSE(motion->moving());
        const QString named = is_signal(c.end) ? err : run.dump().c_str();
        const std::vector<const char*> places =
            c.runs == Runs::endurance
                ? std::vector<const char*>{"(position set 0)"}
                : std::vector<const char*>{"Course program (line 29)", "Course program (line 30)", "Course program (line 31)"};
        for (const char* l : places)
            EXPECT_TRUE(named.contains(QLatin1String(l))) << l << "\n" << named.toStdString();
        // As the user knows them, not by the object table's name.
        EXPECT_FALSE(named.contains(QLatin1String("ftd_line_course_prog"))) << named.toStdString();
        if (is_signal(c.end)) {
            EXPECT_TRUE(err.contains(QLatin1String("does not hold what the program put back"))) << err.toStdString();
            EXPECT_NE(run.process().exitCode(), 0);
        } else {
            EXPECT_GE(run.wait_for(QStringLiteral("box: The drive does not hold what the program put back"), 100), 0)
                << run.dump();
        }
        return;
    }
    qint32 v = 0;
    EXPECT_FALSE(motion->moving());
    EXPECT_FALSE(course->running());
    EXPECT_FALSE(homing->running());
    EXPECT_TRUE(drive.value(QStringLiteral("spdc_n_ref_rs232"), &v));
    if (c.runs == Runs::setpoint && c.open == Open::stop_box) {
        // The zero never taken: the controller is off instead.
        EXPECT_TRUE(drive.value(QStringLiteral("rs232_stat_sum"), &v));
        EXPECT_FALSE(v & k_torque) << "without torque";
        EXPECT_GE(err.indexOf(QStringLiteral("Motor Off")), 0) << err.toStdString();
    } else {
        EXPECT_EQ(v, 0) << "serial speed setpoint";
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(course->line(29 + i), k_lines_before[i]) << "line " << 29 + i;
    EXPECT_TRUE(drive.value(QStringLiteral("ftd_line_course_prog_start"), &v));
    EXPECT_EQ(v, k_start_before);
    EXPECT_TRUE(drive.value(QStringLiteral("stat_conf2_1"), &v));
    EXPECT_EQ(v, k_conf_before);
    if (c.runs == Runs::endurance) {
        EXPECT_TRUE(drive.value_in_set(QStringLiteral("posi_bus0_x_end_h"), 0, &v));
        EXPECT_EQ(v, k_set0_target);
        EXPECT_TRUE(drive.value_in_set(QStringLiteral("posi_bus0_v_max"), 0, &v));
        EXPECT_EQ(v, speed0);
        if (set0_refusal) {
            EXPECT_EQ(set0_refusal->refusals, 1) << "the speed's write back refused behind a stale \"OK!\"";
        }
        EXPECT_EQ(drive.position_set(), k_user_pointer);
    }
    // What was put back is held: nothing to name, and the exit code says all went well.
    EXPECT_LT(run.wait_for(QStringLiteral("restores not held"), 100), 0) << run.dump();
    EXPECT_LT(run.wait_for(QStringLiteral("stops not confirmed"), 100), 0) << run.dump();
    if (c.open != Open::stop_box) {
        EXPECT_EQ(run.process().exitCode(), 0) << err.toStdString();
    } else if (is_signal(c.end)) {
        // The stop itself was never confirmed, only the Motor Off after it: the exit code tells.
        EXPECT_TRUE(err.contains(QLatin1String("not confirmed"))) << err.toStdString();
        EXPECT_EQ(run.process().exitCode(), 1) << err.toStdString();
    }
}

// Each value of each dimension, and the combinations that went wrong before.
const Case k_cases[] = {
    {"SigtermIdle", End::sigterm, Runs::nothing, Open::nothing, Fault::none},
    {"SigtermExitQuestionAbTest", End::sigterm, Runs::ab_test, Open::exit_question, Fault::none},
    {"SighupExitQuestionIdle", End::sighup, Runs::nothing, Open::exit_question, Fault::none},
    {"SigtermTwiceExitQuestionAbTest", End::sigterm_twice, Runs::ab_test, Open::exit_question, Fault::none},
    {"SigtermStopBoxSetpointRefused", End::sigterm, Runs::setpoint, Open::stop_box, Fault::none},
    {"SighupStopBoxHomingRefused", End::sighup, Runs::homing, Open::stop_box, Fault::none},
    {"SigintRangeQuestion", End::sigint, Runs::nothing, Open::range_question, Fault::none},
    {"FileExitSetpoint", End::file_exit, Runs::setpoint, Open::nothing, Fault::none},
    {"SigtermSetpoint", End::sigterm, Runs::setpoint, Open::nothing, Fault::none},
    {"CloseBoxHoming", End::close_box, Runs::homing, Open::nothing, Fault::none},
    {"SigintHomingStopRefusedThreeTimes", End::sigint, Runs::homing, Open::nothing, Fault::stop_refused_three_times},
    {"SighupSetpointStopRefusedThreeTimes", End::sighup, Runs::setpoint, Open::nothing, Fault::stop_refused_three_times},
    {"SighupAbStaleOkBeforeLine31", End::sighup, Runs::ab_test, Open::nothing, Fault::stale_ok_before_restore, 31},
    {"SigtermAbStaleOkBeforeLine29", End::sigterm, Runs::ab_test, Open::nothing, Fault::stale_ok_before_restore, 29},
    {"FileExitAbStaleOkBeforeLine31", End::file_exit, Runs::ab_test, Open::nothing, Fault::stale_ok_before_restore, 31},
    {"SigtermJogSilentLine", End::sigterm, Runs::jog, Open::nothing, Fault::silent_line},
    {"SigtermTwiceJogStopRefusedThreeTimes", End::sigterm_twice, Runs::jog, Open::nothing, Fault::stop_refused_three_times},
    {"SigtermEndurance", End::sigterm, Runs::endurance, Open::nothing, Fault::none},
    {"CloseBoxEnduranceSilentLine", End::close_box, Runs::endurance, Open::nothing, Fault::silent_line},
    {"FileExitJog", End::file_exit, Runs::jog, Open::nothing, Fault::none},
    {"SigtermAbRestoreRefused", End::sigterm, Runs::ab_test, Open::nothing, Fault::restore_refused},
    {"FileExitAbRestoreRefused", End::file_exit, Runs::ab_test, Open::nothing, Fault::restore_refused},
    {"SigtermEnduranceStaleOkBeforeSet0", End::sigterm, Runs::endurance, Open::nothing, Fault::stale_ok_before_restore},
    {"FileExitEnduranceStaleOkBeforeSet0", End::file_exit, Runs::endurance, Open::nothing, Fault::stale_ok_before_restore},
    {"SigtermEnduranceSet0Refused", End::sigterm, Runs::endurance, Open::nothing, Fault::restore_refused},
    {"FileExitEnduranceSet0Refused", End::file_exit, Runs::endurance, Open::nothing, Fault::restore_refused},
};

INSTANTIATE_TEST_SUITE_P(Table, ProgramEnd, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The serial speed setpoint turning the motor, the program ended (File > Exit or a signal) and
// the drive refusing the zero setpoint behind a stray "OK!", the refusal coming after each of a
// sweep of gaps: the program ends only once the drive holds the zero (it sends it again), says
// nothing failed, and the exit code is 0.
struct StrayOkEnd {
    End end;
    int gap_ms;
};

class ProgramEndStrayOk : public ::testing::TestWithParam<StrayOkEnd> {};

TEST_P(ProgramEndStrayOk, TheZeroSetpointIsProvenBeforeTheProgramEnds)
{
    const StrayOkEnd c = GetParam();
    DriveLine line;
    ASSERT_TRUE(line.ok());
    emu::DriveEmulator& drive = line.emu();
    const Case setpoint{"", c.end, Runs::setpoint, Open::nothing, Fault::none};
    prepare_drive(drive, setpoint);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = steps_of(setpoint);
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    ASSERT_TRUE(run.serve_until([&] { return set_moving(drive, setpoint); })) << run.dump();
    auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:0209:00000000"), 1, 1);
    RefusedBehindLateOk& refusal = *model;
    drive.add_model(std::move(model));
    drive.set_stray_ok_gap_ms(c.gap_ms);
    ASSERT_TRUE(run.end_after_go(c.end)) << run.dump();
    EXPECT_EQ(refusal.refusals, 1) << run.dump();
    qint32 v = 1;
    EXPECT_TRUE(drive.value(QStringLiteral("spdc_n_ref_rs232"), &v));
    EXPECT_EQ(v, 0) << "the motor still turns\n" << run.dump();
    EXPECT_GE(drive.transcript().count(QStringLiteral("ow:0209:00000000")), 2) << "sent again";
    EXPECT_LT(run.wait_for(QStringLiteral("stops not confirmed"), 100), 0) << run.dump();
    EXPECT_EQ(run.process().exitCode(), 0) << run.stderr_text().toStdString();
}

std::vector<StrayOkEnd> stray_ok_ends()
{
    std::vector<StrayOkEnd> out;
    for (const End e : {End::file_exit, End::sigterm, End::sighup, End::sigint})
        for (const int gap : {2, 10, 40, 150, 450})
            out.push_back({e, gap});
    return out;
}

std::string stray_ok_end_name(const ::testing::TestParamInfo<StrayOkEnd>& info)
{
    return end_name(info.param.end) + "_refusal_" + std::to_string(info.param.gap_ms) + "ms_behind";
}

INSTANTIATE_TEST_SUITE_P(Sweep, ProgramEndStrayOk, ::testing::ValuesIn(stray_ok_ends()), stray_ok_end_name);

// The controller enabled in the command window (the drive turns on its stored setpoint
// then), and the program ended every way there is, with the drive refusing Motor Off once
// behind a stray "OK!" at a sweep of gaps: the output stage is off before the process is gone,
// nothing is said to have failed, and the exit code is 0.
struct EnabledEnd {
    End end;
    int gap_ms;  // -1: no fault
};

class ProgramEndEnabled : public ::testing::TestWithParam<EnabledEnd> {};

TEST_P(ProgramEndEnabled, TheOutputStageIsOffBeforeTheProgramEnds)
{
    const EnabledEnd c = GetParam();
    DriveLine line;
    ASSERT_TRUE(line.ok());
    emu::DriveEmulator& drive = line.emu();
    const Case base{"", c.end, Runs::nothing, Open::nothing, Fault::none};
    prepare_drive(drive, base);
    drive.set_value(QStringLiteral("seqc_opmode"), 8);
    drive.set_value(QStringLiteral("spdc_n_ref_rs232"), 500);  // the stored setpoint
    ProgramRun::Options o;
    QString steps = QStringLiteral("click:ucb_frei,await:go");
    if (const QString out = end_step(c.end); !out.isEmpty())
        steps += QLatin1Char(',') + out;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = steps;
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified ")), 0) << run.dump();
    const auto stage_on = [&drive] {
        qint32 v = 0;
        return drive.value(QStringLiteral("rs232_stat_sum"), &v) && (v & k_torque);
    };
    ASSERT_TRUE(run.serve_until(stage_on)) << run.dump();
    RefusedBehindLateOk* refusal = nullptr;
    if (c.gap_ms >= 0) {
        auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:0F12:00000002"), 1, 1);
        refusal = model.get();
        drive.add_model(std::move(model));
        drive.set_stray_ok_gap_ms(c.gap_ms);
    }
    ASSERT_TRUE(run.end_after_go(c.end)) << run.dump();
    if (refusal) {
        EXPECT_EQ(refusal->refusals, 1) << run.dump();
    }
    EXPECT_FALSE(stage_on()) << "the output stage is still on\n" << run.dump();
    EXPECT_GE(drive.transcript().count(QStringLiteral("ow:0F12:00000002")), refusal ? 2 : 1) << "Motor Off";
    EXPECT_LT(run.wait_for(QStringLiteral("stops not confirmed"), 100), 0) << run.dump();
    EXPECT_EQ(run.process().exitCode(), 0) << run.stderr_text().toStdString();
}

std::vector<EnabledEnd> enabled_ends()
{
    std::vector<EnabledEnd> out;
    for (const End e : {End::file_exit, End::close_box, End::sigterm, End::sighup, End::sigint})
        for (const int gap : {-1, 0, 10, 40})
            out.push_back({e, gap});
    for (const int gap : {2, 5, 20, 150, 450})
        out.push_back({End::sigterm, gap});
    return out;
}

std::string enabled_end_name(const ::testing::TestParamInfo<EnabledEnd>& info)
{
    const std::string end = end_name(info.param.end);
    return info.param.gap_ms < 0 ? end : end + "_refusal_" + std::to_string(info.param.gap_ms) + "ms_behind";
}

INSTANTIATE_TEST_SUITE_P(Sweep, ProgramEndEnabled, ::testing::ValuesIn(enabled_ends()), enabled_end_name);

}  // namespace
}  // namespace tvx::test
