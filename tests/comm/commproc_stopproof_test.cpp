// A stop is done only when the drive shows it: the object the stop wrote read back holding the
// stop's value, the status showing the run over and the axis at rest. The line has no checksum,
// so the stop's write may arrive as another request (one bit flipped) or be lost while a stale
// "OK!" takes its answer's place; the stop then goes out again until the drive shows it. Run
// against the emulator and the plain drive, both with the shipped object file.
#include "commproc_testkit.h"

#include "comm/comm_error.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/stopjob.h"
#include "core/gettext.h"
#include "emulator/driveemulator.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "platform/serialdevice.h"
#include "support/commdoubles.h"
#include "support/faultmodels.h"
#include "support/linefault.h"
#include "support/plaindrive.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tvx::test {
namespace {

enum class Peer { emulator, plain };

constexpr std::uint32_t k_ready = 1u << 15, k_stage = 1u << 14, k_homing = 1u << 0;
constexpr qint32 k_turn = 65536;

struct Param {
    Peer peer;
    int kind;  // the stop, or the start, of the table the test takes
};

class StopProof : public ::testing::TestWithParam<Param>, protected ShippedProcessor {
protected:
    void SetUp() override
    {
        install_english_texts();
        set_text_language(1);
        ASSERT_EQ(plain.load_error(), QString());
        ASSERT_TRUE(pair.device().open(QStringLiteral("drive"), 9600, nullptr));
        const auto send = [this](const QByteArray& b) { return pair.device().write(b); };
        const auto baud = [this] { return pair.host().baud(); };
        if (peer() == Peer::plain) {
            plain.set_clock([this] { return clock.now() * 1000; });
            plain.set_error_letter(PlainDrive::Letter::vary);
            plain.set_homing_ms(0);  // runs until stopped
            plain.attach(send, baud);
        } else {
            emu.set_clock([this] { return clock.now() * 1000; });
            emu.attach(send, baud);
            emu.model<emu::Homing>()->set_run_time_ms(600000);
        }
        open_processor();
        if (HasFatalFailure())
            return;
        set("seqc_opmode", 16);
        set("ioh_din", 1 << 9);
        set("commh_ctrlenab_log", 1);
        set("rs232_stat_sum", k_ready);
        set_in_set("posi_bus0_x_end_h", 70, 1000 * k_turn);
        set_in_set("posi_bus0_v_max", 70, 3000 * 4096);
        std::uint32_t v = 0;
        ASSERT_TRUE(read("rs232_stat_sum", v));
    }
    void TearDown() override
    {
        set_text_language(0);
        set_text_provider({});
    }
    Peer peer() const { return GetParam().peer; }

    void set(const char* name, std::uint32_t v)
    {
        if (peer() == Peer::plain)
            plain.set_value(QLatin1String(name), v);
        else
            emu.set_value(QLatin1String(name), static_cast<qint32>(v));
    }
    void set_in_set(const char* name, int set, std::uint32_t v)
    {
        if (peer() == Peer::plain)
            plain.set_value(QLatin1String(name), v, set);
        else
            emu.set_value_in_set(QLatin1String(name), set, static_cast<qint32>(v));
    }
    std::uint32_t held(const char* name)
    {
        if (peer() == Peer::plain)
            return plain.value(QLatin1String(name)).value_or(0xDEADBEEF);
        qint32 v = 0;
        return emu.value(QLatin1String(name), &v) ? static_cast<std::uint32_t>(v) : 0xDEADBEEF;
    }
    bool moving()
    {
        if (peer() == Peer::plain)
            return plain.moving();
        return emu.model<emu::DriveMotion>()->moving() || emu.model<emu::Homing>()->running();
    }
    bool homing() { return peer() == Peer::plain ? plain.homing() : emu.model<emu::Homing>()->running(); }
    bool stage_on() { return held("rs232_stat_sum") & k_stage; }
    QStringList transcript() const { return peer() == Peer::plain ? plain.transcript() : emu.transcript(); }

    // The line carries what the program sent through the fault to the drive.
    void carry(const QByteArray& sent) override { line.take(sent); }
    void serve_drive() override
    {
        line.poll();
        if (peer() == Peer::plain)
            plain.poll();
        else
            emu.poll();
    }
    bool read(const char* name, std::uint32_t& v) { return ShippedProcessor::read(QLatin1String(name), v); }
    bool write(const char* name, std::uint32_t v) { return ShippedProcessor::write(QLatin1String(name), v); }
    // The request line of a write as the program sends it.
    QByteArray write_line(const char* name, std::uint32_t v)
    {
        tCommObject o;
        o.name = QLatin1String(name);
        EXPECT_TRUE(proc.commblock() && proc.commblock()->get_by_name(o));
        return QStringLiteral("ow:%1:%2")
            .arg(o.adr, 4, 16, QLatin1Char('0'))
            .arg(v, 8, 16, QLatin1Char('0'))
            .toUpper()
            .replace(QLatin1String("OW:"), QLatin1String("ow:"))
            .toLatin1();
    }
    // The controller on and a long move of the jog set under way.
    void start_moving(std::uint32_t command)
    {
        // From the same place each time: the jog set's target is far away.
        if (peer() == Peer::emulator)
            emu.model<emu::DriveMotion>()->place(0);
        ASSERT_TRUE(write("rs232_kommando", 1));
        ASSERT_TRUE(write("rs232_kommando", command));
        ASSERT_TRUE(run_until([this] { return moving(); }));
    }

    ScriptedBoxes boxes;
    PlainDrive plain{source_data_dir()};
    emu::DriveEmulator emu{source_data_dir()};
    RequestLine line{[this](const QByteArray& b) {
                         if (peer() == Peer::plain)
                             plain.receive(b);
                         else
                             emu.receive(b);
                     },
                     [this](const QByteArray& b) { pair.device().write(b); }, [this] { return clock.now(); }};
};

// The stops the program's windows send, with the request the fault hits and what shows the
// stop on the drive.
struct StopKind {
    const char* name;
    std::uint32_t start;  // the command that set the drive moving
    std::function<TStopJob()> job;
    const char* object;  // the stop's write
    std::uint32_t value;
};

const StopKind k_stops[] = {
    {"jog", 70u * 65536u + 33u,
     [] { return stop_bits_job(QStringLiteral("Jog: Stop"), QStringLiteral("pos_kom_stat"), 1); }, "pos_kom_stat", 1},
    {"command 80", 70u * 65536u + 33u,
     [] {
         TStopJob job;
         stop_of_write(k_command_object, 80, job);
         return job;
     },
     "rs232_kommando", 80},
    {"homing", 34,
     [] {
         TStopJob job;
         stop_of_write(k_command_object, 37, job);
         return job;
     },
     "rs232_kommando", 37},
    {"Motor Off", 70u * 65536u + 33u, [] { return motor_off_job(); }, "rs232_kommando", 2},
};

// One fault of the stop's write: a bit flipped at a character (bit 0: a digit becomes another,
// a letter or a colon an invalid request; bit 5: a letter changes its case), or the write lost
// with a stale "OK!" that late.
struct WriteFault {
    bool lose = false;
    int at = 0;
    int bit = 0;
    int delay_ms = 0;
};

std::vector<WriteFault> faults_of(const QByteArray& line)
{
    std::vector<WriteFault> out;
    for (int at = 0; at < line.size(); ++at)
        for (const int bit : {0, 5})
            out.push_back({false, at, bit, 0});
    for (const int delay : {0, 2, 5, 10, 20, 40, 80, 150, 300, 600, 1200})
        out.push_back({true, 0, 0, delay});
    return out;
}

TEST_P(StopProof, AStopWriteThatArrivesChangedOrIsLostGoesOutAgainUntilTheDriveShowsIt)
{
    {
        const StopKind& kind = k_stops[GetParam().kind];
        const QByteArray request = write_line(kind.object, kind.value);
        for (const WriteFault& f : faults_of(request)) {
            SCOPED_TRACE(QStringLiteral("%1: %2")
                             .arg(QLatin1String(kind.name))
                             .arg(f.lose ? QStringLiteral("lost, a stale OK %1 ms later").arg(f.delay_ms)
                                         : QStringLiteral("bit %1 of character %2 flipped").arg(f.bit).arg(f.at))
                             .toStdString());
            start_moving(kind.start);
            if (HasFatalFailure())
                return;
            const int before = static_cast<int>(transcript().count(QString::fromLatin1(request)));
            log.lines.clear();
            const auto hits_before = line.fault().hits().size();
            if (f.lose)
                line.fault().lose_behind_stale_ok(LineFault::line_is(QString::fromLatin1(request)), f.delay_ms);
            else
                line.fault().flip_bit(LineFault::line_is(QString::fromLatin1(request)), f.at, f.bit);
            proc.queue_stop(kind.job());
            ASSERT_TRUE(run_until([this] { return !proc.stops_pending(); }, 60000)) << "still owed";
            EXPECT_EQ(line.fault().hits().size(), hits_before + 1);
            // What the drive shows: nothing moves; the stop's own effect.
            EXPECT_FALSE(moving()) << log.lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(homing());
            if (QLatin1String(kind.name) == QLatin1String("Motor Off")) {
                EXPECT_FALSE(stage_on());
            } else if (QLatin1String(kind.object) == QLatin1String("pos_kom_stat")) {
                EXPECT_TRUE(held("pos_kom_stat") & 1u);
            }
            // Sent again when the line lost it (a flipped write may have stopped the drive all
            // the same: what counts is what the drive shows); nobody was asked.
            if (f.lose) {
                EXPECT_GE(transcript().count(QString::fromLatin1(request)) - before, 1)
                    << log.lines.join(QLatin1Char('\n')).toStdString();
            }
            EXPECT_TRUE(boxes.shown().empty()) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
            line.fault().disarm();
            // The line settles, the drive rests and takes the stop bit back, for the next case.
            run_until([this] { return proc.state() == com_idle && !proc.stops_pending(); }, 5000);
            for (int i = 0; i < 500; ++i)
                pass();
            set("pos_kom_stat", 0);
            proc.reset();
            if (HasFailure())
                return;
        }
    }
}

// Every motion command the program writes puts its stop on the end's list, until a stop of
// it is shown by the drive; at the end it goes out and is proven like any other.
TEST_P(StopProof, EveryMotionTheProgramStartedIsStoppedAtTheEnd)
{
    struct Start {
        const char* object;
        std::uint32_t value;
    };
    const Start starts[] = {{"rs232_kommando", 70u * 65536u + 33u}, {"rs232_kommando", 5u * 65536u + 33u},
                            {"rs232_kommando", 81}, {"rs232_kommando", 34}};
    {
        const Start s = starts[GetParam().kind];
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QLatin1String(s.object)).arg(s.value).toStdString());
        set_in_set("posi_bus0_x_end_h", 5, 1000 * k_turn);
        set_in_set("posi_bus0_v_max", 5, 3000 * 4096);
        ASSERT_TRUE(write("rs232_kommando", 1));
        ASSERT_TRUE(write(s.object, s.value));
        EXPECT_FALSE(proc.end_stops().isEmpty());
        // Whether or not the run is still going, the end stops it and the drive shows it.
        proc.begin_end();
        ASSERT_TRUE(run_until([this] { return !proc.stops_pending(); }, 60000));
        EXPECT_FALSE(moving());
        EXPECT_FALSE(stage_on()) << "the controller the program enabled is off";
        EXPECT_TRUE(proc.end_stops().isEmpty()) << proc.end_stops().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.shown().empty());
    }
}

// Motor Off at the end on a drive that refuses every status read: nothing shows the output
// stage off, so Motor Off is offered again, answered by the default (Yes), a bounded number of
// times; then the end says what the drive has not shown and goes on.
class MotorOffAtTheEnd : public StopProof {};

TEST_P(MotorOffAtTheEnd, NeverShownOffItIsOfferedABoundedNumberOfTimes)
{
    ASSERT_TRUE(write("rs232_kommando", 1));
    // Every answer to a status read refused: nothing shows the stage, Motor Off is given up.
    if (peer() == Peer::plain)
        plain.refuse(QStringLiteral("rs232_stat_sum"), PlainDrive::k_read);
    else
        emu.set_error_answer(QStringLiteral("rs232_stat_sum"), 8, -1, QStringLiteral("r"));
    proc.begin_end();
    // Every box answered by its default: Yes to sending Motor Off again.
    boxes.allow(QStringLiteral("Send Motor Off again?"), mr_yes);
    boxes.allow(QStringLiteral("has not shown the output stage off"), mr_ok);
    run_until([this] { return !proc.stops_pending(); }, 400000);
    EXPECT_FALSE(proc.stops_pending());
    EXPECT_FALSE(stage_on()) << "Motor Off reached the drive";
    const QString told = boxes.shown_texts().join(QLatin1Char('|'));
    const int asked = static_cast<int>(told.count(QLatin1String("Send Motor Off again?")));
    EXPECT_LE(asked, TCommProc::k_end_motor_off_offers) << told.toStdString();
    EXPECT_GE(asked, 1) << told.toStdString();
    EXPECT_TRUE(told.contains(QLatin1String("has not shown the output stage off"))) << told.toStdString();
}

// The serial setpoint turning, its zero refused for good behind a stray "OK!" (the refusal
// comes `gap` ms after the stray line), the program ending with every box answered by its
// default: the zero is given up, Motor Off is chosen and shown by the output stage in a read in
// step, and nobody is asked to send Motor Off again.
class ZeroRefusedAtTheEnd : public StopProof {};

TEST_P(ZeroRefusedAtTheEnd, MotorOffShownByTheOutputStageIsNoQuestion)
{
    const int gaps[] = {0, 5, 20, 80, 200, 450};
    const int gap = gaps[GetParam().kind];
    set("seqc_opmode", 8);
    ASSERT_TRUE(write("rs232_kommando", 1));
    ASSERT_TRUE(write("spdc_n_ref_rs232", 3000 * 4096));
    const QString zero = QString::fromLatin1(write_line("spdc_n_ref_rs232", 0));
    if (peer() == Peer::plain) {
        plain.stray_ok_before(zero, gap, 100000);
        plain.refuse(zero, PlainDrive::k_write, -1);
    } else {
        emu.add_model(std::make_unique<RefusedBehindLateOk>(emu, zero, -1, 100000));
        emu.set_stray_ok_gap_ms(gap);
    }
    boxes.allow(QStringLiteral("Switch the motor off (Motor Off)?"), mr_yes);
    boxes.allow(QStringLiteral("Send Motor Off again?"), mr_yes);
    boxes.allow(QStringLiteral("did not confirm"), mr_ok);
    log.lines.clear();
    proc.begin_end();
    ASSERT_TRUE(run_until([this] { return !proc.stops_pending(); }, 400000));
    const QString told = boxes.shown_texts().join(QLatin1Char('|'));
    EXPECT_FALSE(stage_on());
    EXPECT_FALSE(told.contains(QLatin1String("Send Motor Off again?")))
        << told.toStdString() << "\n" << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(told.contains(QLatin1String("was not confirmed either"))) << told.toStdString();
}

std::vector<Param> params_of(int kinds)
{
    std::vector<Param> out;
    for (const Peer peer : {Peer::emulator, Peer::plain})
        for (int k = 0; k < kinds; ++k)
            out.push_back({peer, k});
    return out;
}

std::string param_name(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(info.param.peer == Peer::plain ? "PlainDrive_" : "Emulator_") + std::to_string(info.param.kind);
}

INSTANTIATE_TEST_SUITE_P(Drives, StopProof, ::testing::ValuesIn(params_of(4)), param_name);
INSTANTIATE_TEST_SUITE_P(Drives, MotorOffAtTheEnd, ::testing::ValuesIn(params_of(1)), param_name);
INSTANTIATE_TEST_SUITE_P(Gaps, ZeroRefusedAtTheEnd, ::testing::ValuesIn(params_of(6)), param_name);

}  // namespace
}  // namespace tvx::test
