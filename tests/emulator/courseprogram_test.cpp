// The emulated course program: the store behind the line pointer (capacity from the pointer's
// limit, a pointer outside it refused, save and init), and the interpreter: START1 by command
// 81 and START2, position branches that start their set through the motion and wait for the
// target, jumps, level tests and NEXT inputs on the digital inputs, the end line, STOP and
// command 80, an unknown word, the outputs, and the active-line word.
#include "emulator/courseprogram.h"
#include "emulator/driveemulator.h"
#include "emulator/drivemotion.h"
#include "emulator/livedrive.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

constexpr qint32 k_turn = 65536;

// Line words.
constexpr quint32 posi(quint32 set) { return 0xC05000u | set; }        // to `set`, NEXT off, STOP ignored
constexpr quint32 jump(quint32 line) { return 0xD05000u | line; }      // to `line`
constexpr quint32 k_end = 0;                                           // end, STOP evaluated
constexpr quint32 level_n1(quint32 high, quint32 low) { return 0xA00000u | high | (low << 6); }

class Course : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(emu.load_error(), QString());
        course = emu.model<CourseProgram>();
        motion = emu.model<DriveMotion>();
        live = emu.model<LiveDrive>();
        ASSERT_TRUE(course && motion && live);
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu.attach(pair);
        for (int s : {1, 2, 62, 63}) {
            // Sets 62 and 63 share their profile (group of sixteen); each keeps its target.
            ASSERT_TRUE(emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), s, s * k_turn / 10));
            ASSERT_TRUE(emu.set_value_in_set(QStringLiteral("posi_bus0_v_max"), s, 1000 * 4096));
            ASSERT_TRUE(emu.set_value_in_set(QStringLiteral("posi_bus0_a_acc"), s, 10000 * 256));
            ASSERT_TRUE(emu.set_value_in_set(QStringLiteral("posi_bus0_a_dec"), s, 10000 * 256));
            ASSERT_TRUE(emu.set_value_in_set(QStringLiteral("posi_bus0_ctrl"), s, 0));
        }
    }
    qint32 value(const char* name)
    {
        qint32 v = 0;
        EXPECT_TRUE(emu.value(QString::fromLatin1(name), &v)) << name;
        return v;
    }
    void set(const char* name, qint32 v) { ASSERT_TRUE(emu.set_value(QString::fromLatin1(name), v)) << name; }
    QString ask(const QString& line)
    {
        pair.host().write(line.toLatin1() + '\r');
        emu.poll();
        return QString::fromLatin1(pair.host().read_all());
    }
    // Time passes in steps of 5 ms.
    void wait(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            clock.advance(5);
            emu.poll();
        }
    }
    void program(const std::vector<std::pair<int, quint32>>& lines)
    {
        for (const auto& [n, w] : lines)
            ASSERT_TRUE(course->set_line(n, w));
    }
    quint32 akt() { return static_cast<quint32>(value("ftd_line_course_prog_akt")); }

    tvx::test::ManualClock clock;
    tvx::MemoryPortPair pair;  // outlives the drive attached to it
    DriveEmulator emu{tvx::test::source_data_dir()};
    CourseProgram* course = nullptr;
    DriveMotion* motion = nullptr;
    LiveDrive* live = nullptr;
};

TEST_F(Course, StoreBehindThePointerWithTheCapacityOfItsLimit)
{
    EXPECT_EQ(course->capacity(), 32);
    EXPECT_EQ(ask(QStringLiteral("ow:1380:0000001F")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:1381:00D0501D")), QStringLiteral("OK!\r"));
    EXPECT_EQ(course->line(31), 0xD0501Du);
    EXPECT_EQ(ask(QStringLiteral("or:1381")), QStringLiteral("1381:00D0501D\r"));
    // Outside the store: refused, and the pointer stays.
    EXPECT_NE(ask(QStringLiteral("ow:1380:00000020")), QStringLiteral("OK!\r"));
    EXPECT_FALSE(emu.set_value(QStringLiteral("ftd_pointer_course_prog"), 32));
    EXPECT_EQ(value("ftd_pointer_course_prog"), 31);
    EXPECT_EQ(ask(QStringLiteral("or:1381")), QStringLiteral("1381:00D0501D\r"));
}

TEST_F(Course, SavedLinesComeBackAfterARestartAndInitClearsThem)
{
    program({{3, jump(7)}});
    ask(QStringLiteral("SAVE!"));
    wait(500);
    EXPECT_EQ(QString::fromLatin1(pair.host().read_all()), QStringLiteral("DONE\r"));
    program({{3, jump(9)}});
    ask(QStringLiteral("RESET!"));
    wait(4000);
    pair.host().read_all();
    EXPECT_EQ(course->line(3), jump(7));
    ask(QStringLiteral("INIT!"));
    wait(500);
    EXPECT_EQ(QString::fromLatin1(pair.host().read_all()), QStringLiteral("DONE\r"));
    EXPECT_EQ(course->line(3), 0u);
}

TEST_F(Course, CommandEightyOneRunsFromStartOneThroughSetsAndJumps)
{
    // The A<->B program: set 62, set 63, back to the first line.
    program({{29, posi(62)}, {30, posi(63)}, {31, jump(29)}});
    set("ftd_line_course_prog_start", 0x1D1D);
    set("rs232_kommando", 1);
    set("rs232_kommando", 81);
    EXPECT_TRUE(course->running());
    wait(5);
    EXPECT_EQ(akt() >> 16 & 0xFF, 29u);
    EXPECT_EQ(akt() >> 24, 62u);
    EXPECT_TRUE(akt() & CourseProgram::akt_running);
    EXPECT_TRUE(motion->moving());
    // The line waits for the target: no second set while the first runs.
    wait(50);
    EXPECT_EQ(course->active_line(), 29);
    bool saw62 = false, saw63 = false;
    for (int i = 0; i < 800 && !(saw62 && saw63 && course->trace().size() > 4); ++i) {
        wait(5);  // one poll: the motor stands at its target until the next
        if (!motion->moving() && course->active_set() == 62 && value("psel_x_act") == 62 * k_turn / 10)
            saw62 = true;
        if (!motion->moving() && course->active_set() == 63 && value("psel_x_act") == 63 * k_turn / 10)
            saw63 = true;
    }
    EXPECT_TRUE(saw62);
    EXPECT_TRUE(saw63);
    const std::vector<int> first(course->trace().begin(), course->trace().begin() + 4);
    EXPECT_EQ(first, (std::vector<int>{29, 30, 31, 29}));
    const auto& cmds = motion->commands();
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), 62u * 65536 + 33), cmds.end());
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), 63u * 65536 + 33), cmds.end());

    // Command 80 stops it: the motion halts and the word says stopped.
    set("rs232_kommando", 80);
    EXPECT_FALSE(course->running());
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(akt() & (CourseProgram::akt_running | CourseProgram::akt_stopped), CourseProgram::akt_stopped);
}

TEST_F(Course, StartTwoAndTheEndLine)
{
    program({{4, posi(1)}, {5, k_end}, {10, posi(2)}, {11, k_end}});
    set("ftd_line_course_prog_start", 0x0A04);
    set("rs232_kommando", 1);
    ASSERT_TRUE(course->start(2));
    wait(1000);
    EXPECT_FALSE(course->running());
    EXPECT_FALSE(course->stopped());
    EXPECT_EQ(course->trace(), (std::vector<int>{10, 11}));
    EXPECT_EQ(value("psel_x_act"), 2 * k_turn / 10);
    EXPECT_EQ(akt(), (11u << 16) | (2u << 24));
}

TEST_F(Course, NotStartedWithTheControllerDisabled)
{
    program({{0, posi(1)}});
    set("rs232_kommando", 81);
    EXPECT_FALSE(course->running());
    wait(100);
    EXPECT_TRUE(motion->commands().size() == 1);
}

TEST_F(Course, LevelTestAndNextInputsOnTheDigitalInputs)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, quint32>> lines;
        quint32 din;
        std::vector<int> trace;
    };
    const Case cases[] = {
        {"level NEXT1 high", {{0, level_n1(5, 6)}, {5, k_end}, {6, k_end}}, 0x201, {0, 5}},
        {"level NEXT1 low", {{0, level_n1(5, 6)}, {5, k_end}, {6, k_end}}, 0x202, {0, 6}},
        // jump on NEXT2 (mode 2, at once) to line 8
        {"jump on NEXT2", {{0, 0x900000u | 3u | (8u << 6) | (2u << 16) | (2u << 18)}, {8, k_end}, {3, k_end}}, 0x202, {0, 8}},
        {"jump on NEXT1", {{0, 0x900000u | 3u | (8u << 6) | (2u << 16) | (2u << 18)}, {8, k_end}, {3, k_end}}, 0x201, {0, 3}},
    };
    for (const Case& c : cases) {
        program(c.lines);
        live->set_din(c.din);
        set("rs232_kommando", 1);
        ASSERT_TRUE(course->start(1)) << c.name;
        wait(50);
        EXPECT_EQ(course->trace(), c.trace) << c.name;
        EXPECT_FALSE(course->running()) << c.name;
        EXPECT_FALSE(course->stopped()) << c.name;
    }
}

TEST_F(Course, PositionBranchWaitsForItsNextInput)
{
    // NEXT2 (mode 2) to set 2, NEXT1 not evaluated.
    program({{0, 0x800000u | 1u | (2u << 6) | (2u << 18)}, {1, k_end}});
    live->set_din(0x200);
    set("rs232_kommando", 1);
    ASSERT_TRUE(course->start(1));
    wait(100);
    EXPECT_TRUE(course->running());
    EXPECT_FALSE(motion->moving());
    live->set_din(0x203 & ~0x1u);  // NEXT2 high
    wait(1000);
    EXPECT_EQ(course->trace(), (std::vector<int>{0, 1}));
    EXPECT_EQ(value("psel_x_act"), 2 * k_turn / 10);
    EXPECT_EQ(course->active_set(), 2);
}

TEST_F(Course, StopSignalStopsOnlyLinesThatEvaluateIt)
{
    // Line 0 ignores STOP, line 1 evaluates it (bit 22 clear).
    program({{0, posi(1)}, {1, 0x805000u | 2u}, {2, k_end}});
    course->set_stop_signal(true);
    set("rs232_kommando", 1);
    ASSERT_TRUE(course->start(1));
    wait(1000);
    EXPECT_FALSE(course->running());
    EXPECT_TRUE(course->stopped());
    EXPECT_EQ(course->trace(), (std::vector<int>{0}));
    EXPECT_EQ(value("psel_x_act"), k_turn / 10);
}

TEST_F(Course, UnknownWordAndDisableStopTheProgram)
{
    program({{0, jump(1)}, {1, 0x001000}});
    set("rs232_kommando", 1);
    ASSERT_TRUE(course->start(1));
    wait(20);
    EXPECT_TRUE(course->stopped());
    EXPECT_EQ(course->trace(), (std::vector<int>{0, 1}));

    program({{0, posi(62)}, {1, jump(0)}});
    ASSERT_TRUE(course->start(1));
    wait(20);
    set("rs232_kommando", 2);
    EXPECT_FALSE(course->running());
    EXPECT_TRUE(course->stopped());
}

TEST_F(Course, OutputsFollowTheActiveLine)
{
    // DOUT1 on, DOUT2 target reached; both with the function "course program".
    set("ioh_dout2_1_func", 0x0808);
    program({{0, 0xC00000u | (2u << 14) | 62u}, {1, k_end}});
    set("rs232_kommando", 1);
    ASSERT_TRUE(course->start(1));
    wait(10);
    EXPECT_EQ(value("ioh_dout_data") & 0x6, 0x2);
    for (int i = 0; i < 200 && motion->moving(); ++i)
        wait(10);
    wait(5);
    EXPECT_EQ(value("ioh_dout_data") & 0x6, 0x6);
}

}  // namespace
