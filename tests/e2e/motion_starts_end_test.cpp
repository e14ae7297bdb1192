// Every start of motion the program can send (the table the walk over every window's buttons
// checks against the wire, e2e/motionstarts.h), each crossed with every way out of the program
// on a clean line, against the emulator and the plain drive in turn: the user starts the motion,
// the drive moves, the program is ended; after it has gone the drive itself says the axis is
// at rest. "When the program ends, what it set moving is stopped first."
#include "e2e/motionstarts.h"
#include "e2e/movingdrive.h"

namespace tvx::test {
namespace {

struct StartCase {
    int start;  // into k_motion_starts
    End end;
    bool plain;
};

std::string start_case_name(const StartCase& c)
{
    const MotionStart& s = k_motion_starts[c.start];
    return std::string(s.task) + "_" + s.control + "_" + end_name(c.end) + (c.plain ? "_PlainDrive" : "_Emulator");
}

void PrintTo(const StartCase& c, std::ostream* os) { *os << start_case_name(c); }

bool enables(const MotionStart& s) { return QLatin1String(s.kind) == QLatin1String("rs232_kommando=1"); }

// The controller switched on turns the motor on the stored speed setpoint: for the enable the
// drive waits switched off in speed control, every other start finds it on in positioning.
void prepare_for(DriveLine& line, const MotionStart& s)
{
    prepare_drive(line, enables(s) ? Job::setpoint : Job::go);
    if (enables(s)) {
        line.emu().set_value(QStringLiteral("rs232_kommando"), 2);
        line.emu().set_value(QStringLiteral("spdc_n_ref_rs232"), 500);
    }
}
void prepare_for(PlainDriveLine& line, const MotionStart& s)
{
    prepare_drive(line, enables(s) ? Job::setpoint : Job::go);
    if (enables(s)) {
        line.drive().set_output_stage_on(false);
        line.drive().set_value(QStringLiteral("spdc_n_ref_rs232"), 500);
    }
}

template <class Line>
void run_start(const StartCase& c)
{
    const MotionStart& s = k_motion_starts[c.start];
    Line line;
    ASSERT_TRUE(line.ok());
    prepare_for(line, s);
    const bool zuba = QLatin1String(s.task).endsWith(QLatin1String("_zuba"));
    QStringList steps{QStringLiteral("await:start")};
    if (!zuba)
        steps << QStringLiteral("open:") + QLatin1String(s.task);
    steps << (s.press ? QStringLiteral("press:") : QStringLiteral("click:")) + QLatin1String(s.control) << QStringLiteral("await:go");
    if (const QString out = end_step(c.end); !out.isEmpty())
        steps << out;
    ProgramRun run(line, program_options(zuba, steps));
    // (In speed control the operator layout reads no positioning range.)
    ASSERT_TRUE(start_moving(run, line, zuba && !enables(s), [&line] { return drive_moving(line); })) << s.task << "." << s.control;
    end_with_axis_at_rest(run, line, c.end, std::string(s.task) + "." + s.control);
}

class MotionStartAtTheEnd : public ::testing::TestWithParam<StartCase> {};

TEST_P(MotionStartAtTheEnd, TheAxisIsAtRestAfterTheProgramHasGone)
{
    if (GetParam().plain)
        run_start<PlainDriveLine>(GetParam());
    else
        run_start<DriveLine>(GetParam());
}

// Every start at every way out, the drive turning between the two.
std::vector<StartCase> start_cases()
{
    std::vector<StartCase> out;
    for (int i = 0; i < static_cast<int>(std::size(k_motion_starts)); ++i)
        for (std::size_t e = 0; e < std::size(k_ways_out); ++e)
            out.push_back({i, k_ways_out[e], (i + static_cast<int>(e)) % 2 == 1});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sweep, MotionStartAtTheEnd, ::testing::ValuesIn(start_cases()),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return start_case_name(i.param); });

}  // namespace
}  // namespace tvx::test
