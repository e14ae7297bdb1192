// What the user sets moving with lines typed in the terminal window, and a change of the
// operating mode under an output stage that is on, are stopped at every way out of the program
// like any window's start, against the emulator and the plain drive in turn; the terminal stays
// open to the end, so nothing it holds may keep the stops back. After the program has gone the
// drive itself says the axis is at rest and its output stage off.
#include "e2e/movingdrive.h"

namespace tvx::test {
namespace {

enum class Typed {
    homing,  // the controller on, then homing (the drive at rest and off before)
    mode,    // speed control under an output stage that is on (the drive holding a position)
};

struct TypedCase {
    Typed typed;
    End end;
    bool plain;
};

std::string typed_name(const TypedCase& c)
{
    return std::string(c.typed == Typed::homing ? "EnableAndHoming" : "SpeedControl") + "_" + end_name(c.end) +
           (c.plain ? "_PlainDrive" : "_Emulator");
}
void PrintTo(const TypedCase& c, std::ostream* os) { *os << typed_name(c); }

constexpr std::uint32_t k_speed_control = 8;

// The lines as the user types them (the command word at 0F12, the operating mode at 0B00).
QStringList typed_lines(Typed t)
{
    if (t == Typed::homing)
        return {QStringLiteral("type:ed_line=ow:0f12:00000001"), QStringLiteral("type:ed_line=ow:0f12:00000022")};
    return {QStringLiteral("type:ed_line=ow:0b00:00000008")};
}

void prepare_for(DriveLine& line, Typed t)
{
    prepare_drive(line, t == Typed::homing ? Job::homing : Job::go);
    if (t == Typed::homing)
        line.emu().set_value(QStringLiteral("rs232_kommando"), 2);
    // The stored speed the new mode turns the motor on.
    line.emu().set_value(QStringLiteral("spdc_n_ref_rs232"), t == Typed::mode ? 500 : 0);
}
void prepare_for(PlainDriveLine& line, Typed t)
{
    prepare_drive(line, t == Typed::homing ? Job::homing : Job::go);
    if (t == Typed::homing)
        line.drive().set_output_stage_on(false);
    line.drive().set_value(QStringLiteral("spdc_n_ref_rs232"), t == Typed::mode ? 500 : 0);
}

std::uint32_t opmode(DriveLine& line)
{
    qint32 v = 0;
    line.emu().value(QStringLiteral("seqc_opmode"), &v);
    return static_cast<std::uint32_t>(v);
}
std::uint32_t opmode(PlainDriveLine& line) { return line.drive().value(QStringLiteral("seqc_opmode")).value_or(0); }

template <class Line>
void run_typed(const TypedCase& c)
{
    Line line;
    ASSERT_TRUE(line.ok());
    prepare_for(line, c.typed);
    QStringList steps{QStringLiteral("await:start"), QStringLiteral("open:trans")};
    steps << typed_lines(c.typed) << QStringLiteral("await:go");
    if (const QString out = end_step(c.end); !out.isEmpty())
        steps << out;
    ProgramRun run(line, program_options(false, steps));
    // What the lines set going, as the drive holds it.
    const auto started = [&line, &c] {
        return c.typed == Typed::homing ? job_moving(line, Job::homing) && stage_on(line)
                                        : opmode(line) == k_speed_control && stage_on(line);
    };
    ASSERT_TRUE(start_moving(run, line, false, started)) << typed_name(c);
    end_with_axis_at_rest(run, line, c.end, typed_name(c));
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_FALSE(stage_on(line)) << typed_name(c) << ": the output stage is on after the program has gone\n"
                                 << run.dump() << "\nstderr: " << run.stderr_text().toStdString();
}

class TypedStartAtTheEnd : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedStartAtTheEnd, TheAxisIsAtRestAndOffAfterTheProgramHasGone)
{
    if (GetParam().plain)
        run_typed<PlainDriveLine>(GetParam());
    else
        run_typed<DriveLine>(GetParam());
}

// Both starts at every way out, on either drive.
std::vector<TypedCase> typed_cases()
{
    std::vector<TypedCase> out;
    for (const Typed t : {Typed::homing, Typed::mode})
        for (std::size_t e = 0; e < std::size(k_ways_out); ++e)
            for (const bool plain : {false, true})
                out.push_back({t, k_ways_out[e], plain});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sweep, TypedStartAtTheEnd, ::testing::ValuesIn(typed_cases()),
                         [](const ::testing::TestParamInfo<TypedCase>& i) { return typed_name(i.param); });

}  // namespace
}  // namespace tvx::test
