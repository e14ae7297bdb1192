#pragma once
// The jobs of the whole-program tests that set the drive moving, on either drive (the emulator
// on its DriveLine, the plain drive on its PlainDriveLine): what each drive needs to be able to
// move, the user's steps that start each job, whether it moves, and whether the axis is at rest
// as the drive itself says (after the program has gone too).
#include "e2e/program_fixture.h"
#include "emulator/courseprogram.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "support/plaindriveline.h"

#include <QStringList>

#include <string>

namespace tvx::test {

// Jobs that move the drive, and where the user starts them. The controller is on before the
// program starts (another tool, the drive's own enable): the end owes no Motor Off for it, so
// only each job's own stop can end it.
enum class Job {
    jog,        // operator layout: the jog button held
    ab_test,    // operator layout: the A<->B test
    homing,     // operator layout: homing
    go_to,      // operator layout: go to position A
    endurance,  // the endurance test
    setpoint,   // the serial speed setpoint
    go,         // the target-run panel's GO of position set 5 (a long move)
};
inline constexpr Job k_jobs[] = {Job::jog, Job::ab_test, Job::homing, Job::go_to, Job::endurance, Job::setpoint, Job::go};

inline std::string job_name(Job j)
{
    static const char* const names[] = {"Jog", "AbTest", "Homing", "GoTo", "Endurance", "Setpoint", "Go"};
    return names[static_cast<int>(j)];
}

inline bool operator_layout(Job j) { return j == Job::jog || j == Job::ab_test || j == Job::homing || j == Job::go_to; }

// The user's steps that start the job.
inline QStringList job_steps(Job j)
{
    switch (j) {
    case Job::jog: return {QStringLiteral("press:but_tipp_rechts")};
    case Job::ab_test: return {QStringLiteral("click:but_narf")};
    case Job::homing: return {QStringLiteral("click:but_ref_start")};
    case Job::go_to: return {QStringLiteral("click:but_posA")};
    case Job::endurance: return {QStringLiteral("open:dauertest"), QStringLiteral("click:but_start")};
    case Job::setpoint: return {QStringLiteral("menu:men_b_sollvor"), QStringLiteral("type:in_spdc_n=1000")};
    case Job::go: return {QStringLiteral("open:zielfahr"), QStringLiteral("type:in_zielpos=5"), QStringLiteral("click:but_go")};
    }
    return {};
}

// The boxes the jobs ask, answered Yes.
inline QString job_answers() { return QStringLiteral("overwrites course-program lines=6;Start the endurance test?=6"); }

// The program's options for the user's steps, in the operator layout or the normal one, every
// question of a job answered Yes.
inline ProgramRun::Options program_options(bool zuba, const QStringList& steps)
{
    ProgramRun::Options o;
    // A step that never ends closes the list: the hook's timer goes on firing after the last
    // step until it is deleted, which a modal window's loop (the exit question) holds back, and
    // a fire with no step left reads past the list's end (the program crashes on File > Exit).
    o.env[QStringLiteral("TVX_E2E_ACTION")] = (steps + QStringList{QStringLiteral("await:never")}).join(QLatin1Char(','));
    o.env[QStringLiteral("TVX_E2E_ANSWERS")] = job_answers();
    o.prepare = [zuba](const QString& data) {
        IniFile ini(data + QStringLiteral("/kxe.ini"));
        ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), zuba);
        ini.save();
    };
    return o;
}

// The program's options for the job: its steps (once the test says "start") then `more`.
inline ProgramRun::Options job_options(Job j, const QStringList& more)
{
    return program_options(operator_layout(j), QStringList{QStringLiteral("await:start")} + job_steps(j) + more);
}

inline constexpr qint32 k_turn = 65536;
// Status: ready to be enabled, homed; the output stage's bit.
inline constexpr std::uint32_t k_stat_ready = 1u << 15, k_stat_homed = 1u << 20, k_stat_torque = 1u << 14;
inline constexpr std::uint32_t k_din_enable = 1u << 9;
// The drive's command word: the controller on.
inline constexpr std::uint32_t k_command_on = 1;

// What both drives need for every job: positioning (speed control for the setpoint) with a
// range, the enable input and logic, homed, every set a long move (62 and 63, A and B, apart;
// 70 the jog's); the controller already on.
template <class Set>
void set_up_motion(Job j, Set&& set, const std::function<void(const QString&, int, qint32)>& set_in)
{
    set(QStringLiteral("seqc_opmode"), j == Job::setpoint ? 8 : 16);
    set(QStringLiteral("ioh_din"), static_cast<qint32>(k_din_enable));
    set(QStringLiteral("commh_ctrlenab_log"), 1);
    set(QStringLiteral("posi_x_end_min"), -1000 * k_turn);
    set(QStringLiteral("posi_x_end_max"), 1000 * k_turn);
    set(QStringLiteral("ipo_sw_lim_neg"), -1000 * k_turn);
    set(QStringLiteral("ipo_sw_lim_pos"), 1000 * k_turn);
    set(QStringLiteral("psel_home_offs"), 0);
    set(QStringLiteral("seqc_homing_method"), 18);
    set(QStringLiteral("spdc_n_ref_rs232"), 0);
    set(QStringLiteral("spdc_n_ref_lim_pos"), 3000 * 4096);  // the endurance test's speed limit
    // Every set a long, slow move (B the other way).
    for (int set = 0; set < 72; ++set) {
        set_in(QStringLiteral("posi_bus0_x_end_h"), set, (set == 63 ? -500 : 500) * k_turn);
        set_in(QStringLiteral("posi_bus0_v_max"), set, 60 * 4096);
    }
    set(QStringLiteral("rs232_kommando"), static_cast<qint32>(k_command_on));
}

inline void prepare_drive(DriveLine& line, Job j)
{
    emu::DriveEmulator& drive = line.emu();
    drive.set_value(QStringLiteral("rs232_stat_sum"), static_cast<qint32>(k_stat_ready | k_stat_homed));
    if (auto* homing = drive.model<emu::Homing>())
        homing->set_run_time_ms(600000);  // runs until stopped
    set_up_motion(
        j, [&drive](const QString& n, qint32 v) { drive.set_value(n, v); },
        [&drive](const QString& n, int set, qint32 v) { drive.set_value_in_set(n, set, v); });
}

inline void prepare_drive(PlainDriveLine& line, Job j)
{
    PlainDrive& drive = line.drive();
    drive.set_status_bits(k_stat_ready | k_stat_homed);
    drive.set_homing_ms(0);  // runs until stopped
    set_up_motion(
        j, [&drive](const QString& n, qint32 v) { drive.set_value(n, static_cast<std::uint32_t>(v)); },
        [&drive](const QString& n, int set, qint32 v) { drive.set_value(n, static_cast<std::uint32_t>(v), set); });
    drive.set_output_stage_on(true);
}

inline bool stage_on(DriveLine& line)
{
    qint32 v = 0;
    return line.emu().value(QStringLiteral("rs232_stat_sum"), &v) && (static_cast<std::uint32_t>(v) & k_stat_torque);
}
inline bool stage_on(PlainDriveLine& line) { return line.drive().output_stage_on(); }

// The axis moves (a positioning, the course program, homing, or a setpoint with the output
// stage on), as the drive says.
inline bool drive_moving(DriveLine& line)
{
    emu::DriveEmulator& drive = line.emu();
    auto* motion = drive.model<emu::DriveMotion>();
    auto* course = drive.model<emu::CourseProgram>();
    auto* homing = drive.model<emu::Homing>();
    qint32 setpoint = 0;
    drive.value(QStringLiteral("spdc_n_ref_rs232"), &setpoint);
    return (motion && motion->moving()) || (course && course->running()) || (homing && homing->running()) ||
           (setpoint != 0 && stage_on(line));
}
inline bool drive_moving(PlainDriveLine& line) { return line.drive().moving() || line.drive().homing(); }

// What moves, for failure messages.
inline std::string motion_text(DriveLine& line)
{
    emu::DriveEmulator& drive = line.emu();
    auto* motion = drive.model<emu::DriveMotion>();
    qint32 setpoint = 0;
    drive.value(QStringLiteral("spdc_n_ref_rs232"), &setpoint);
    return QStringLiteral("positioning %1 (speed %2), course program %3, homing %4, setpoint %5, output stage %6")
        .arg(motion && motion->moving())
        .arg(motion ? motion->actual_speed() : 0)
        .arg(drive.model<emu::CourseProgram>()->running())
        .arg(drive.model<emu::Homing>()->running())
        .arg(setpoint)
        .arg(stage_on(line))
        .toStdString();
}
inline std::string motion_text(PlainDriveLine& line)
{
    return QStringLiteral("moving %1, homing %2, setpoint %3, output stage %4")
        .arg(line.drive().moving())
        .arg(line.drive().homing())
        .arg(line.drive().value(QStringLiteral("spdc_n_ref_rs232")).value_or(0))
        .arg(line.drive().output_stage_on())
        .toStdString();
}

// The job runs on the drive.
inline bool job_moving(DriveLine& line, Job j)
{
    emu::DriveEmulator& drive = line.emu();
    switch (j) {
    case Job::ab_test: return drive.model<emu::CourseProgram>()->running();
    case Job::homing: return drive.model<emu::Homing>()->running();
    default: return drive_moving(line);
    }
}
inline bool job_moving(PlainDriveLine& line, Job j)
{
    return j == Job::homing ? line.drive().homing() : line.drive().moving();
}

// Lets the user's steps of the run start ("await:start") once the drive is identified (in the
// operator layout once the program has its positioning range: a jog before it would go
// nowhere) and serves the line until `moving` holds. start_job: the job of job_options.
template <class Line>
::testing::AssertionResult start_moving(ProgramRun& run, Line& line, bool zuba, const std::function<bool()>& moving)
{
    if (run.wait_for(QStringLiteral("identified "), 40000) < 0)
        return ::testing::AssertionFailure() << "not identified\n" << run.dump();
    const auto has_range = [&line] { return !line.transcript().filter(QStringLiteral("ow:1281:"), Qt::CaseInsensitive).isEmpty(); };
    if (zuba)
        run.serve_until(has_range, 20000);
    run.go(QStringLiteral("start"));
    if (!run.serve_until(moving))
        return ::testing::AssertionFailure() << "nothing moves: " << motion_text(line) << "\n" << run.dump();
    return ::testing::AssertionSuccess();
}
template <class Line>
::testing::AssertionResult start_job(ProgramRun& run, Line& line, Job j)
{
    return start_moving(run, line, operator_layout(j), [&] { return job_moving(line, j); });
}

// A while of motion, then the end by `e` ("go" lets the steps that end it run): the program has
// gone, normally, and after it the drive says the axis is at rest.
template <class Line>
void end_with_axis_at_rest(ProgramRun& run, Line& line, End e, const std::string& what)
{
    run.serve(300);
    run.go(QStringLiteral("go"));
    const qint64 took = run.finish(e);
    ASSERT_EQ(run.process().state(), QProcess::NotRunning) << "still running after " << took << " ms\n" << run.dump();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << run.dump();
    line.step(200);
    EXPECT_FALSE(drive_moving(line)) << what << ": the axis moves after the program has gone: " << motion_text(line)
                                     << "\nexit code " << run.process().exitCode() << "\n"
                                     << run.dump() << "\nstderr: " << run.stderr_text().toStdString();
}

}  // namespace tvx::test
