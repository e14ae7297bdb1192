// Every stop control with its stop's write faulted on the line, the program then ended every
// way there is, against the emulator and the plain drive: the write arrives with one bit flipped
// (at each of its characters; the result a valid other request or one the drive cannot read),
// or it is lost while a stale "OK!" takes its answer's place (at a sweep of delays from 0 up to
// the program's time-out). A stop is done only when the drive shows it: after the program has
// gone, the drive itself is asked whether the axis is at rest, and a drive left moving must at
// least have been named to the user.
#include "e2e/movingdrive.h"
#include "support/linefault.h"

namespace tvx::test {
namespace {

enum class Stop {
    jog_let_go,      // operator layout: the jog button let go (the stop bit of pos_kom_stat)
    test_stop,       // operator layout: the A<->B test's Stop (command 80, then the stop bit: either faulted)
    homing_stop,     // operator layout: homing Stop (command 37)
    endurance_stop,  // the endurance test's Stop (the stop bit)
    setpoint_stop,   // the serial setpoints' Stop (the speed setpoint 0 first)
    motor_off,       // Motor Off (command 2): the operator layout's Off, else the Commands panel's enable box
};

std::string stop_name(Stop s)
{
    static const char* const names[] = {"JogLetGo", "TestStop", "HomingStop", "EnduranceStop", "SetpointStop", "MotorOff"};
    return names[static_cast<int>(s)];
}

// The job each stop ends (Motor Off: any of them, rotating).
Job job_of(Stop s)
{
    switch (s) {
    case Stop::jog_let_go: return Job::jog;
    case Stop::test_stop: return Job::ab_test;
    case Stop::homing_stop: return Job::homing;
    case Stop::endurance_stop: return Job::endurance;
    case Stop::setpoint_stop: return Job::setpoint;
    case Stop::motor_off: break;
    }
    return Job::jog;
}

QStringList stop_steps(Stop s, Job j)
{
    switch (s) {
    case Stop::jog_let_go: return {QStringLiteral("click:but_tipp_rechts")};  // the button comes up
    case Stop::test_stop: return {QStringLiteral("click:but_test_stop")};
    case Stop::homing_stop: return {QStringLiteral("click:but_ref_stop")};
    case Stop::endurance_stop:
    case Stop::setpoint_stop: return {QStringLiteral("click:but_stop")};
    case Stop::motor_off:
        if (operator_layout(j))
            return {QStringLiteral("click:but_aus")};
        return {QStringLiteral("open:kommand"), QStringLiteral("click:ucb_frei")};
    }
    return {};
}

// The stop's write on the line (`second`: the A<->B test Stop's stop bit after its command 80).
LineFault::Match stop_write(Stop s, bool second)
{
    switch (s) {
    case Stop::jog_let_go:
    case Stop::endurance_stop: return LineFault::writes(0x2600);  // pos_kom_stat
    case Stop::test_stop: return second ? LineFault::writes(0x2600) : LineFault::line_is(QStringLiteral("ow:0F12:00000050"));
    case Stop::homing_stop: return LineFault::line_is(QStringLiteral("ow:0F12:00000025"));
    case Stop::setpoint_stop: return LineFault::line_is(QStringLiteral("ow:0209:00000000"));
    case Stop::motor_off: return LineFault::line_is(QStringLiteral("ow:0F12:00000002"));
    }
    return {};
}

enum class Drive { emulator, plain };

struct StopCase {
    Stop stop;
    Job job;
    Drive drive;
    End end;
    bool flip;         // else lost behind a stale "OK!"
    int index = 0;     // the character flipped
    int bit = 0;       // its bit
    int delay_ms = 0;  // the stale "OK!"'s delay
    bool second = false;  // the stop's second write faulted, not its first
};

std::string case_name(const StopCase& c)
{
    std::string n = stop_name(c.stop);
    if (c.stop == Stop::motor_off)
        n += "_" + job_name(c.job);
    if (c.stop == Stop::test_stop)
        n += c.second ? "_StopBit" : "_Command80";
    if (c.flip)
        n += "_flip_char" + std::to_string(c.index) + "_bit" + std::to_string(c.bit);
    else
        n += "_lost_staleOk_" + std::to_string(c.delay_ms) + "ms";
    return n + (c.drive == Drive::emulator ? "_Emulator_" : "_PlainDrive_") + end_name(c.end);
}

void PrintTo(const StopCase& c, std::ostream* os) { *os << case_name(c); }

// What the user was told that no stop confirmed: the boxes, the log, the error output.
bool told_unconfirmed(const ProgramRun& run)
{
    const QString all = run.log().join(QLatin1Char('\n')) + run.stderr_text();
    for (const char* part : {"not confirm", "stops not confirmed", "may still", "still moving", "still moves"})
        if (all.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

template <class Line>
void run_case(const StopCase& c)
{
    Line line;
    ASSERT_TRUE(line.ok());
    prepare_drive(line, c.job);
    QStringList more{QStringLiteral("await:go")};
    more << stop_steps(c.stop, c.job) << QStringLiteral("await:out");
    if (const QString out = end_step(c.end); !out.isEmpty())
        more << out;
    ProgramRun run(line, job_options(c.job, more));
    ASSERT_TRUE(start_job(run, line, c.job));

    // The fault waits for the stop's write; then the stop.
    const qsizetype mark = line.transcript().size();
    if (c.flip)
        line.fault().flip_bit(stop_write(c.stop, c.second), c.index, c.bit);
    else
        line.fault().lose_behind_stale_ok(stop_write(c.stop, c.second), c.delay_ms);
    run.go(QStringLiteral("go"));
    ASSERT_TRUE(run.serve_until([&] { return !line.fault().hits().isEmpty(); })) << "the stop's write never came\n" << run.dump();
    const LineFault::Hit hit = line.fault().hits().first();
    // The stop's answer (the stale one too) and what the program does about it, then the end.
    run.serve(600 + c.delay_ms);
    run.go(QStringLiteral("out"));
    const qint64 took = run.finish(c.end);
    ASSERT_EQ(run.process().state(), QProcess::NotRunning) << "still running after " << took << " ms\n" << run.dump();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit)
        << "the program crashed\n" << run.dump() << "\nstderr: " << run.stderr_text().toStdString();
    line.step(200);
    const std::string fault = c.flip ? "\"" + hit.sent.toStdString() + "\" arrived as \"" + hit.arrived->toStdString() + "\""
                                     : "\"" + hit.sent.toStdString() + "\" lost behind a stale OK";
    const bool moving = drive_moving(line);
    EXPECT_FALSE(moving) << "the axis moves after the program has gone (" << fault << "): " << motion_text(line)
                         << "\nexit code " << run.process().exitCode() << "; the writes since the stop: "
                         << line.transcript().mid(mark).filter(QStringLiteral("ow:")).join(QLatin1Char(' ')).toStdString() << "\n"
                         << run.dump() << "\nstderr: " << run.stderr_text().toStdString();
    if (moving) {
        // Left moving, yet said to be stopped: the worst of it.
        EXPECT_TRUE(told_unconfirmed(run)) << "nothing told the user (" << fault << ")";
        if (is_signal(c.end)) {
            EXPECT_NE(run.process().exitCode(), 0) << "success over a stop the drive did not show";
        }
    }
}

class StopLineFault : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopLineFault, TheAxisIsAtRestAfterTheProgramHasGoneOrTheUserIsTold)
{
    const StopCase& c = GetParam();
    if (c.drive == Drive::emulator)
        run_case<DriveLine>(c);
    else
        run_case<PlainDriveLine>(c);
}

// Each stop: a bit flipped at each character of its write (16 of them, "ow:AAAA:VVVVVVVV"): in
// the address and the value bit 0 or 2, so that a digit becomes another digit (another object,
// another value: the stop bit or the command gone), elsewhere bits 0..3 in turn, so that
// letters and colons become what no request holds; and the write lost behind a stale "OK!"
// at each delay up to the program's time-out (2.5 s). The drive and the way out rotate, Motor
// Off's job too.
std::vector<StopCase> stop_cases()
{
    const Stop stops[] = {Stop::jog_let_go,    Stop::test_stop,     Stop::homing_stop,
                          Stop::endurance_stop, Stop::setpoint_stop, Stop::motor_off};
    const int delays[] = {0, 2, 5, 10, 20, 40, 80, 150, 300, 600, 1200, 2400};
    const Job off_jobs[] = {Job::jog, Job::ab_test, Job::homing, Job::endurance, Job::setpoint, Job::go};
    std::vector<StopCase> out;
    int turn = 0, off_turn = 0, test_turn = 0;
    for (const Stop s : stops) {
        const auto add = [&](bool flip, int index, int bit, int delay) {
            // Each of Motor Off's jobs, and each of the test Stop's two writes, on both drives.
            const Job j = s == Stop::motor_off ? off_jobs[(off_turn++ / 2) % std::size(off_jobs)] : job_of(s);
            const bool second = s == Stop::test_stop && (test_turn++ / 2) % 2 == 1;
            out.push_back(StopCase{s, j, turn % 2 ? Drive::plain : Drive::emulator, k_ways_out[turn % std::size(k_ways_out)],
                                   flip, index, bit, delay, second});
            ++turn;
        };
        for (int index = 0; index < 16; ++index) {
            const bool digit = (index >= 3 && index <= 6) || index >= 8;
            add(true, index, digit ? (index % 3 == 1 ? 2 : 0) : index % 4, 0);
        }
        for (const int d : delays)
            add(false, 0, 0, d);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sweep, StopLineFault, ::testing::ValuesIn(stop_cases()),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return case_name(i.param); });

}  // namespace
}  // namespace tvx::test
