// The Motor Off question at the program's end: the serial speed setpoint turns the motor, the
// drive refuses its zero for good behind a stray "OK!" (after each of a sweep of gaps), and the
// user ends the program by File > Exit or the close box, every box answered by its default. The
// end gives up the zero and offers Motor Off; the drive takes it and shows its output stage off.
// A Motor Off that the output-stage bit proves is done: the program ends within a bound with the
// output stage off, and never asks again whether to send Motor Off.
#include "e2e/movingdrive.h"
#include "emulator/driveemulator.h"
#include "support/faultmodels.h"

namespace tvx::test {
namespace {

struct OffCase {
    End end;
    int gap_ms;
    bool plain;
};

std::string off_name(const OffCase& c)
{
    return end_name(c.end) + "_zero_refused_" + std::to_string(c.gap_ms) + "ms_behind_stray_ok" +
           (c.plain ? "_PlainDrive" : "_Emulator");
}
void PrintTo(const OffCase& c, std::ostream* os) { *os << off_name(c); }

std::string off_case_name(const ::testing::TestParamInfo<OffCase>& i) { return off_name(i.param); }

const QString k_zero = QStringLiteral("ow:0209:00000000");
const QString k_motor_off = QStringLiteral("ow:0F12:00000002");
const QString k_again = QStringLiteral("Send Motor Off again?");

// The zero setpoint refused for good, each refusal behind a stray "OK!" `gap_ms` ahead of it:
// the program takes the stray line for the zero's answer, and the refusal for the answer of
// what it sends next.
constexpr int k_for_good = 100000;
void refuse_zero(DriveLine& line, int gap_ms)
{
    line.emu().add_model(std::make_unique<RefusedBehindLateOk>(line.emu(), k_zero, -1, k_for_good));
    line.emu().set_stray_ok_gap_ms(gap_ms);
}
void refuse_zero(PlainDriveLine& line, int gap_ms)
{
    line.drive().stray_ok_before(k_zero, gap_ms, k_for_good);
    line.drive().refuse(k_zero, PlainDrive::k_write, -1);
}

template <class Line>
void run_off_case(const OffCase& c)
{
    Line line;
    ASSERT_TRUE(line.ok());
    prepare_drive(line, Job::setpoint);
    ProgramRun run(line, job_options(Job::setpoint, {QStringLiteral("await:go"), end_step(c.end)}));
    ASSERT_TRUE(start_job(run, line, Job::setpoint));
    refuse_zero(line, c.gap_ms);
    run.go(QStringLiteral("go"));
    // Far beyond what the end needs: the zero's tries, Motor Off and its proof.
    const qint64 took = run.finish(c.end, 40000);
    const QStringList log = run.log();
    const int asked_again = static_cast<int>(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.contains(k_again); }));
    const int offs = static_cast<int>(line.transcript().filter(k_motor_off, Qt::CaseInsensitive).size());
    ASSERT_EQ(run.process().state(), QProcess::NotRunning)
        << "still running after " << took << " ms; asked \"" << k_again.toStdString() << "\" " << asked_again << " times, "
        << offs << " Motor Off writes; " << motion_text(line) << "\n"
        << run.dump().substr(0, 6000);
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_LT(took, 30000) << "the end took " << took << " ms";
    line.step(200);
    EXPECT_FALSE(stage_on(line)) << "the output stage is on after the program has gone: " << motion_text(line);
    EXPECT_FALSE(drive_moving(line)) << motion_text(line);
    // The end tried the zero, gave it up and offered Motor Off, which the default answer took.
    EXPECT_GE(line.transcript().filter(k_zero, Qt::CaseInsensitive).size(), 2) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("Switch the motor off (Motor Off)?"), 100), 0) << run.dump();
    EXPECT_GE(offs, 1) << "Motor Off was offered and taken";
    // The stage showed off after Motor Off: no question to send it again.
    EXPECT_EQ(asked_again, 0) << offs << " Motor Off writes\n" << run.dump().substr(0, 6000);
}

class MotorOffAtTheEnd : public ::testing::TestWithParam<OffCase> {};

TEST_P(MotorOffAtTheEnd, EndsWithinABoundWithTheOutputStageOff)
{
    if (GetParam().plain)
        run_off_case<PlainDriveLine>(GetParam());
    else
        run_off_case<DriveLine>(GetParam());
}

// Each gap at both ways out through the main window, the drive turning with the gap.
std::vector<OffCase> off_cases()
{
    std::vector<OffCase> out;
    int turn = 0;
    for (const int gap : {0, 5, 20, 80, 200, 450}) {
        out.push_back({End::file_exit, gap, turn % 2 == 1});
        out.push_back({End::close_box, gap, turn % 2 == 0});
        ++turn;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sweep, MotorOffAtTheEnd, ::testing::ValuesIn(off_cases()), off_case_name);

}  // namespace
}  // namespace tvx::test
