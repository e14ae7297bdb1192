// The emulated identification run: the start code held in the control object while the run
// lasts, the status bits of each outcome, the values stored by a successful run, the wait for
// the output stage, a stop that takes a while, one run at a time, and a run that never ends.
#include "emulator/driveemulator.h"
#include "emulator/motoridentification.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

// A run is started by writing a start code to srvc_motid_ctrl and followed through that object and
// the status object while wait() advances the manual clock. The knobs on the model are set before
// the start.
class Identification : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(emu.load_error(), QString());
        run = emu.model<MotorIdentification>();
        ASSERT_NE(run, nullptr);
        run->set_duration_ms(1000);
    }
    qint32 value(const char* name)
    {
        qint32 v = 0;
        EXPECT_TRUE(emu.value(QString::fromLatin1(name), &v)) << name;
        return v;
    }
    // The result is returned instead of asserted here, so that an ASSERT_TRUE in the test body
    // ends the test itself.
    bool set(const char* name, qint32 v) { return emu.set_value(QString::fromLatin1(name), v); }
    void wait(int ms)
    {
        for (int t = 0; t < ms; t += 50) {
            emu.poll();
            clock.advance(50);
        }
        emu.poll();
    }
    qint32 control() { return value("srvc_motid_ctrl"); }
    qint32 status() { return value("eeval_motid_w_status"); }

    tvx::test::ManualClock clock;
    DriveEmulator emu{tvx::test::source_data_dir()};
    MotorIdentification* run = nullptr;
};

// One ending of a run with the status word and the pole pairs expected after it.
struct OutcomeCase {
    MotorIdentification::Outcome outcome;
    qint32 status;
    qint32 pole_pairs;  // after the run
};

class IdentificationOutcome : public Identification, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(IdentificationOutcome, EndsWithItsStatusBits)
{
    run->set_outcome(GetParam().outcome);
    // The run would store 7 and the object is set to 3 first, so the final value tells whether the
    // results were stored.
    run->set_results({{"eeval_enc_polp_num", 7}});
    ASSERT_TRUE(set("eeval_enc_polp_num", 3));
    ASSERT_TRUE(set("srvc_motid_ctrl", 1));
    // The start takes effect within the write itself; no poll has happened yet.
    EXPECT_EQ(control(), 1);
    EXPECT_EQ(status(), 0x1);
    wait(1100);
    EXPECT_EQ(control(), 0);
    EXPECT_EQ(status(), GetParam().status);
    EXPECT_EQ(value("eeval_enc_polp_num"), GetParam().pole_pairs);
    EXPECT_EQ(run->starts(), 1);
}

// A limited run sets bit 8 but still stores its 7. A failed one sets bit 16 and leaves the old 3
// in place.
INSTANTIATE_TEST_SUITE_P(Outcomes, IdentificationOutcome,
                         ::testing::Values(OutcomeCase{MotorIdentification::Outcome::success, 0, 7},
                                           OutcomeCase{MotorIdentification::Outcome::limited, 0x100, 7},
                                           OutcomeCase{MotorIdentification::Outcome::failure, 0x10000, 3}));

TEST_F(Identification, WaitsForTheOutputStageFirst)
{
    run->set_wait_enable_ms(400);
    ASSERT_TRUE(set("srvc_motid_ctrl", 256));
    // Bit 0 says that a run is going on, bit 1 that it still waits for the output stage.
    EXPECT_EQ(status(), 0x3);
    // 500 ms is past the wait of 400 ms but short of the run's 1000 ms, so only bit 1 has gone.
    wait(500);
    EXPECT_EQ(status(), 0x1);
    EXPECT_EQ(control(), 256);
}

TEST_F(Identification, OneRunAtATimeAndAStopThatTakesAWhile)
{
    run->set_stop_ms(300);
    ASSERT_TRUE(set("srvc_motid_ctrl", 1));
    // A second start is refused even with another start code, and it is not counted.
    EXPECT_EQ(emu.set_value(QStringLiteral("srvc_motid_ctrl"), 256), false);
    EXPECT_EQ(run->starts(), 1);
    ASSERT_TRUE(set("srvc_motid_ctrl", 0));
    // Writing 0 only asks for the stop: the object keeps the start code until the 300 ms are over.
    EXPECT_EQ(control(), 1);
    // 350 ms is past the stop time but well before the run's own end at 1000 ms, so it is the stop
    // that ended it.
    wait(350);
    EXPECT_EQ(control(), 0);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(run->stops(), 1);
}

TEST_F(Identification, ARunThatNeverEndsOrNeverStops)
{
    run->set_never_ends(true);
    run->set_never_stops(true);
    ASSERT_TRUE(set("srvc_motid_ctrl", 1));
    // Five times the run's duration, without any of the end bits appearing.
    wait(5000);
    EXPECT_EQ(status(), 0x1);
    ASSERT_TRUE(set("srvc_motid_ctrl", 0));
    wait(5000);
    EXPECT_EQ(control(), 1);
}

}  // namespace
