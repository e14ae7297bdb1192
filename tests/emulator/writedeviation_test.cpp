// A drive told to keep another value than the one written: the write is acknowledged, the
// read-back shows the kept value, other objects are untouched, and clearing the knob ends it.
#include "emulator/driveemulator.h"
#include "emulator/writedeviation.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

TEST(WriteDeviation, KeepsAnotherValueUntilCleared)
{
    tvx::test::ManualClock clock;
    tvx::MemoryPortPair pair;
    DriveEmulator emu{tvx::test::source_data_dir()};
    ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
    emu.attach(pair);
    auto ask = [&](const char* line) {
        pair.host().write(QByteArray(line) + '\r');
        emu.poll();
        clock.advance(100);
        emu.poll();
        return QString::fromLatin1(pair.host().read_all());
    };
    auto* deviation = emu.model<WriteDeviation>();
    ASSERT_NE(deviation, nullptr);
    deviation->keep_instead(QStringLiteral("ioh_r_mot"), 7);

    EXPECT_EQ(ask("ow:080C:00000400"), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask("or:080C"), QStringLiteral("080C:00000007\r"));
    EXPECT_EQ(ask("ow:080D:00000400"), QStringLiteral("OK!\r"));  // another object keeps what was written
    EXPECT_EQ(ask("or:080D"), QStringLiteral("080D:00000400\r"));

    deviation->clear();
    EXPECT_EQ(ask("ow:080C:00000400"), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask("or:080C"), QStringLiteral("080C:00000400\r"));
    emu.detach();
}

}  // namespace
