// The live values of a window whose steps are its own (TLiveReads::took and watch), against the
// emulator and the second drive: a value shows while the line stays in step after its read; an
// answer that came after its read's time-out shows none, and a later time-out puts out what was
// shown, at once, until a read in step brings it again.
#include "ui/actualvalues.h"

#include "support/drivewindow.h"
#include "ui/indicators.h"

#include <QLabel>

namespace tvx::test {
namespace {

enum class Peer { emulator, plain };

class LiveReadsTest : public DriveWindowTest, public ::testing::WithParamInterface<Peer> {
protected:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure() || GetParam() == Peer::emulator)
            return;
        use_plain_drive(plain);
    }
    void TearDown() override
    {
        DriveWindowTest::TearDown();
        if (GetParam() == Peer::plain)
            plain.detach();
    }

    // The next answer comes after the processor's time-out.
    void next_answer_late()
    {
        const int late = static_cast<int>(TCommProc::timeout_table(1)) + 500;
        if (GetParam() == Peer::plain) {
            plain.answer_late_every(1, late);
            return;
        }
        drive.set_late_ms(late);
        drive.inject(emu::Fault::late, 1);
    }
    // A read of the window's own steps, as far as its getter; then what took() says of it (the
    // label shows `object` unless `shown` is off).
    bool read(const QString& object, bool shown = true)
    {
        std::int32_t counter = 0;
        std::uint32_t value = 0;
        EXPECT_TRUE(run_until([&] { return proc.read_c_obj(&label, counter, object); }));
        EXPECT_TRUE(run_until([&] { return proc.read_c_obj_ok(counter, value); }));
        if (GetParam() == Peer::plain)
            plain.clear_faults();
        return shown ? live.took(proc, object, {&label}) : live.took(proc, object);
    }
    // The window shows the value of `object` as its steps do.
    void show(const QString& object) { live.show(&label, {object}, [this] { label.setText(QStringLiteral("1000")); }); }

    PlainDrive plain{source_data_dir()};
    QLabel label;
    TLiveReads live;
};

TEST_P(LiveReadsTest, AValueShowsOnlyWhileTheLineStaysInStepAfterItsRead)
{
    const QString speed = QStringLiteral("ssel_n_ref");
    const QString other = QStringLiteral("ioh_uzk_volt");
    ASSERT_TRUE(read(speed));
    show(speed);
    EXPECT_FALSE(shows_value_unknown(&label));
    EXPECT_TRUE(live.watch(proc).isEmpty());

    // Its answer after the time-out: no value, and the reason says so.
    const std::uint32_t timeouts = proc.get_timeout_count();
    next_answer_late();
    EXPECT_FALSE(read(speed));
    EXPECT_EQ(proc.get_timeout_count(), timeouts + 1);
    show(speed);
    EXPECT_TRUE(shows_value_unknown(&label));
    EXPECT_TRUE(label.toolTip().contains(answer_late_text())) << label.toolTip().toStdString();

    // Read in step again: shown. Another read's time-out puts it out on the window's next tick.
    ASSERT_TRUE(read(speed));
    show(speed);
    EXPECT_FALSE(shows_value_unknown(&label));
    next_answer_late();
    EXPECT_FALSE(read(other, false));
    EXPECT_EQ(proc.get_timeout_count(), timeouts + 2);
    EXPECT_EQ(live.watch(proc), QStringList{speed});
    EXPECT_TRUE(shows_value_unknown(&label));
    EXPECT_TRUE(label.toolTip().contains(line_fault_text())) << label.toolTip().toStdString();
    EXPECT_TRUE(live.watch(proc).isEmpty()) << "put out once";

    // A value taken in step after the fault stands on the clean line.
    ASSERT_TRUE(read(speed));
    show(speed);
    idle(100);
    EXPECT_TRUE(live.watch(proc).isEmpty());
    EXPECT_FALSE(shows_value_unknown(&label));
}

INSTANTIATE_TEST_SUITE_P(Drives, LiveReadsTest, ::testing::Values(Peer::emulator, Peer::plain),
                         [](const ::testing::TestParamInfo<Peer>& info) {
                             return std::string(info.param == Peer::plain ? "second_drive" : "emulator");
                         });

}  // namespace
}  // namespace tvx::test
