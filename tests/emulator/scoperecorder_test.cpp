// The drive's recorder on a drive of plain values whose signals are functions of time:
// arming, pretrigger, trigger on level and edge, forced trigger, delay after the trigger,
// completion, stop, the signal sources (functions, free object, fixed-256 addresses).
#include "emulator/scoperecorder.h"

#include "core/inifile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QHash>

#include <functional>
#include <map>

namespace tvx::emu {
namespace {

// Fixture that stands in for a drive: objects are entries in a map, and the recorder reaches them
// through the five callbacks given to it. A test sets the osc_* values, arms with control_written
// and moves time on with advance_to; results come back as osc_status in the map and as records in
// stored.
class ScopeRecorderTest : public ::testing::Test {
protected:
    // rec is declared last, so the maps and the signal its callbacks use are constructed before it
    // and destroyed after it.
    ScopeRecorderTest()
        : rec(ScopeRecorder::Drive{
              [this](const QString& n, qint32* v) {
                  if (!values.contains(n))
                      return false;
                  *v = values.value(n);
                  return true;
              },
              [this](const QString& n, qint32 v) { values[n] = v; },
              [this](quint16 adr, qint32* v, bool* s) {
                  // An address missing from by_adr is reported as a failed read, which is how the
                  // tests present an object the drive does not have.
                  if (!by_adr.contains(adr))
                      return false;
                  *v = values.value(by_adr.value(adr));
                  *s = adr == 0x0C0B;
                  return true;
              },
              [this](qint64 t) {
                  // The signal is evaluated for the time passed in, so a sample due at 700 µs sees
                  // ramp(700) = 7 even when one advance_to call spans many samples.
                  now = t;
                  if (signal)
                      values["ssel_n_act"] = signal(t);
              },
              [this](int c, const std::vector<qint32>& s) { stored[c] = s; }})
    {
        for (const char* n : {"osc_status", "osc_control", "osc_delay", "osc_triggerlevel", "osc_data1", "osc_data2",
                              "osc_data3", "osc_KO_nr0", "osc_KO_nr1", "osc_KO_nr2", "osc_KO_nr3", "ssel_n_act",
                              "ioh_din", "rs232_stat_sum"})
            values[n] = 0;
        values["osc_samples"] = 8;
        // The unit is 0.1 µs, and osc_timebase multiplies it: 1000 with a time base of 1 gives a
        // sample every 100 µs.
        values["osc_sample_time"] = 1000;  // 100 µs
        values["osc_timebase"] = 1;
        // The low byte picks the trigger channel counting from 0, and bit 8 selects the rising
        // edge.
        values["osc_triggerconfig"] = 0x100;  // CH1, rising
        values["osc_data0"] = 1;              // speed
        // All bits set, so the mask leaves a free object's value unchanged unless a test narrows
        // it.
        for (const char* n : {"osc_KO_mask0", "osc_KO_mask1", "osc_KO_mask2", "osc_KO_mask3"})
            values[n] = -1;
        by_adr = {{0x0C0B, "ssel_n_act"}, {0x0801, "ioh_din"}};
        // Comes after the zeroing above, because configure writes the channel count and mode bits
        // into osc_status.
        rec.configure(4, false, false);
    }

    std::uint32_t status() const { return static_cast<std::uint32_t>(values.value("osc_status")); }
    // The speed at drive time t (µs): the sample number of a 100 µs grid from 0.
    static qint32 ramp(qint64 t) { return static_cast<qint32>(t / 100); }

    QHash<QString, qint32> values;
    QHash<quint16, QString> by_adr;
    std::function<qint32(qint64)> signal = ramp;
    std::map<int, std::vector<qint32>> stored;
    qint64 now = -1;
    ScopeRecorder rec;
};

TEST_F(ScopeRecorderTest, StatusDescribesTheRecorderAtRest)
{
    // The channel count sits from bit 16 up and the phase in the low four bits, which are 0 at
    // rest.
    EXPECT_EQ(status(), 4u << 16);
    rec.configure(2, true, false);
    EXPECT_EQ(status(), (2u << 16) | ScopeRecorder::st_normal);
    rec.configure(7, false, true);
    EXPECT_EQ(status(), (7u << 16) | ScopeRecorder::st_fixed256);
}

TEST_F(ScopeRecorderTest, ARisingCrossingStartsTheRecordAndItCompletes)
{
    values["osc_triggerlevel"] = 20;  // sample 20 (t = 2000 µs) reaches it
    rec.control_written(1, 0);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running);
    rec.advance_to(1900);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running) << "no trigger below the level";
    // Samples 20 and 21 are in by now, two of the eight, so the trigger shows but no record has
    // been stored.
    rec.advance_to(2100);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running | ScopeRecorder::st_triggered);
    EXPECT_TRUE(stored.empty());
    // Sample 27, due exactly at 2700 µs, is the eighth and completes the record.
    rec.advance_to(2700);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running | ScopeRecorder::st_complete);
    EXPECT_EQ(stored[0], (std::vector<qint32>{20, 21, 22, 23, 24, 25, 26, 27}));
    EXPECT_EQ(stored[1], std::vector<qint32>(8, 0));  // no signal on CH2
    // Nothing is sampled after completion; stopping keeps the record.
    rec.advance_to(100000);
    rec.control_written(0, 100000);
    EXPECT_EQ(status() & 0xF, 0u);
    EXPECT_EQ(stored[0].front(), 20);
}

TEST_F(ScopeRecorderTest, PretriggerKeepsTheSamplesBeforeTheTrigger)
{
    // A negative delay counts samples kept from before the trigger: trigger at sample 10, so the
    // record runs from 7 to 14.
    values["osc_delay"] = -3;
    values["osc_triggerlevel"] = 10;
    rec.control_written(1, 0);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running | ScopeRecorder::st_pretrigger);
    rec.advance_to(250);  // samples 0, 1, 2
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running);
    rec.advance_to(2000);
    EXPECT_EQ(status() & ScopeRecorder::st_complete, ScopeRecorder::st_complete);
    EXPECT_EQ(stored[0], (std::vector<qint32>{7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST_F(ScopeRecorderTest, ADelayAfterTheTriggerLeavesSamplesOut)
{
    // A positive delay skips samples after the trigger: 10 + 5 = 15 is the first one kept.
    values["osc_delay"] = 5;
    values["osc_triggerlevel"] = 10;
    rec.control_written(1, 0);
    rec.advance_to(5000);
    EXPECT_EQ(stored[0], (std::vector<qint32>{15, 16, 17, 18, 19, 20, 21, 22}));
}

TEST_F(ScopeRecorderTest, FallingEdge)
{
    signal = [](qint64 t) { return static_cast<qint32>(10 - t / 100); };
    values["osc_triggerconfig"] = 0;  // CH1, falling
    // The signal falls from 10 by one per sample and gets to -5 at 1500 µs.
    values["osc_triggerlevel"] = -5;
    rec.control_written(1, 0);
    rec.advance_to(3000);
    EXPECT_EQ(stored[0].front(), -5);
}

// From -1 to 0 is a rise for a signed signal and a fall for an unsigned one.
TEST_F(ScopeRecorderTest, TheSignalsSignednessDecidesTheCrossing)
{
    // Captured by reference, so moving it later restarts the signal at -3 for the second run.
    qint64 origin = 0;
    signal = [this, &origin](qint64 t) {
        values["ioh_din"] = static_cast<qint32>((t - origin) / 100 - 3);
        return static_cast<qint32>((t - origin) / 100 - 3);
    };
    values["osc_triggerlevel"] = 0;  // rising through 0
    rec.control_written(1, 0);
    rec.advance_to(3000);
    EXPECT_EQ(stored[0].front(), 0);

    // Drops the first run's record; otherwise the check for an empty map could not show that the
    // second run stored nothing.
    stored.clear();
    values["osc_data0"] = 200;  // the free object: ioh_din, unsigned
    // The address callback reports 0x0801 as unsigned, so -1 counts as 0xFFFFFFFF and the step to
    // 0 is a fall. The values after it climb from 0, never crossing the level from below.
    values["osc_KO_nr0"] = 0x0801;
    origin = 3000;
    rec.control_written(0, 3000);
    rec.control_written(1, 3000);
    rec.advance_to(9000);
    EXPECT_EQ(values["ioh_din"], 57);  // it went from -3 through 0
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running);
}

TEST_F(ScopeRecorderTest, ForcedTriggerTakesTheNextSample)
{
    values["osc_triggerlevel"] = 1000000;  // never reached
    rec.control_written(1, 0);
    rec.advance_to(450);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running);
    // Samples 0 to 4 are already taken; the force waits for the next grid point at 500 µs instead
    // of sampling at 450.
    rec.control_written(3, 450);
    rec.advance_to(1200);
    EXPECT_EQ(stored[0].front(), 5);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running | ScopeRecorder::st_complete);
    // Armed again, the force is gone: it waits for the level.
    rec.control_written(1, 1200);
    rec.advance_to(5000);
    EXPECT_EQ(status() & 0xF, ScopeRecorder::st_running);
}

TEST_F(ScopeRecorderTest, SampleTimeAndTimeBaseSpaceTheSamples)
{
    values["osc_timebase"] = 3;  // every 300 µs
    values["osc_triggerlevel"] = 0;
    values["osc_triggerconfig"] = 0x1FF;  // no such channel: only a force triggers
    // The first sample falls on the arming time itself: 1000 µs gives 10, then 1300 µs gives 13.
    rec.control_written(3, 1000);
    rec.advance_to(10000);
    EXPECT_EQ(stored[0], (std::vector<qint32>{10, 13, 16, 19, 22, 25, 28, 31}));
}

TEST_F(ScopeRecorderTest, SignalSources)
{
    values["rs232_stat_sum"] = 0xC000;
    values["ioh_din"] = 0x0205;
    // Function 11 is recorded as 0 or 1, not as the status word it is derived from.
    values["osc_data1"] = 11;  // output stage enabled
    values["osc_data2"] = 200;
    values["osc_KO_nr2"] = 0x0801;
    // The mask is ANDed with the object's value: 0x0205 & 0x0200 = 0x0200.
    values["osc_KO_mask2"] = 0x0200;
    values["osc_data3"] = 200;
    // An address that cannot be read yields zeros and does not keep the other channels from
    // completing.
    values["osc_KO_nr3"] = 0x0999;  // no such object
    rec.control_written(3, 0);
    rec.advance_to(1000);
    EXPECT_EQ(stored[1], std::vector<qint32>(8, 1));
    EXPECT_EQ(stored[2], std::vector<qint32>(8, 0x0200));
    EXPECT_EQ(stored[3], std::vector<qint32>(8, 0));

    // Fixed-256 mode: every channel names its object by address, 256 samples.
    rec.configure(4, false, true);
    // osc_data0 now holds the address itself, and osc_samples, still 8, no longer sets the length.
    // The mask still applies: 0x0205 & 0x0004 = 4.
    values["osc_data0"] = 0x0801;
    values["osc_KO_mask0"] = 0x0004;
    rec.control_written(3, 1000);
    rec.advance_to(100000);
    ASSERT_EQ(stored[0].size(), 256u);
    EXPECT_EQ(stored[0][100], 4);
}

TEST_F(ScopeRecorderTest, WhatTheDriveTakesForASignal)
{
    // 200 is accepted although osc_KO_nr0 is 0 here, an address the drive does not know.
    for (std::int32_t f : {0, 1, 5, 10, 11, 200})
        EXPECT_TRUE(rec.accepts_data(f)) << f;
    for (std::int32_t f : {12, 199, 201, -1, 0x0801})
        EXPECT_FALSE(rec.accepts_data(f)) << f;
    EXPECT_EQ(ScopeRecorder::function_object(4), "currc_i_q_act");
    rec.configure(4, false, true);
    EXPECT_TRUE(rec.accepts_data(0));
    EXPECT_TRUE(rec.accepts_data(0x0801));
    // In this mode a number is accepted if the drive can read an object at that address; 0,
    // meaning no signal, passes as well.
    EXPECT_FALSE(rec.accepts_data(0x0802));
    EXPECT_FALSE(rec.accepts_data(1));
}

}  // namespace
}  // namespace tvx::emu

namespace tvx::emu {
namespace {

// The program's settings file lists the signals this drive records under the same numbers.
TEST(ScopeRecorderSignals, TheShippedSettingsFileNamesTheDrivesFunctions)
{
    IniFile file(test::source_data_dir() + "/oszi20.ini");
    const qint64 count = file.read_int("Channel", "Count");
    // Keeps the loop from passing without checking anything when the file or its count cannot be
    // read.
    ASSERT_GT(count, 10);
    for (int k = 0; k < count; ++k) {
        const QString sec = QStringLiteral("channel%1").arg(k);
        const auto func = static_cast<std::int32_t>(file.read_int(sec, "FuncNr"));
        const QString name = file.read_string(sec, "KO_name");
        SCOPED_TRACE(sec.toStdString());
        EXPECT_TRUE(ScopeRecorder::function_known(func));
        // Functions 1 to 10 must map to the very object the file names; 11 has to be marked as a
        // digital trigger, and other numbers need only be known.
        if (func >= 1 && func <= 10) {
            EXPECT_EQ(ScopeRecorder::function_object(func), name);
        } else if (func == 11) {
            EXPECT_EQ(file.read_int(sec, "TrigDigital"), 1);
        }
    }
}

}  // namespace
}  // namespace tvx::emu
