// The emulator's boot loader on the wire: the window after a reset in which "service" catches
// it, its answers, the rate switches, S-record lines with their one-character answers and
// faults, and "run" into the loaded firmware.
#include "emulator/bootloader.h"
#include "emulator/driveemulator.h"
#include "emulator/srecords.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using tvx::MemoryPortPair;
using namespace tvx::emu;

namespace {

// The fill pattern is fixed, so a flash read can be compared byte for byte. Since 7 and 256 share
// no factor, it repeats only after 256 bytes: 3, 10, 17 and so on up to 255 at i = 36, then 262 &
// 0xFF = 6.
QByteArray firmware_image(int size)
{
    QByteArray image;
    for (int i = 0; i < size; ++i)
        image.append(static_cast<char>((i * 7 + 3) & 0xFF));
    return image;
}

// The tests play the host on one end of a port pair while the emulated drive holds the other.
// Nothing runs by itself: the drive acts on a poll and time moves only with the manual clock, so
// delays are exact to the millisecond.
class BootWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu.attach(pair);
        emu.set_restart_ms(2000);
    }

    // The clock stands still here, so the result is whatever one poll puts on the wire. An empty
    // string means the drive stayed silent.
    QString ask(const QString& line)
    {
        pair.host().write(line.toLatin1() + '\r');
        emu.poll();
        return QString::fromLatin1(pair.host().read_all());
    }
    QString later(int ms)
    {
        clock.advance(ms);
        emu.poll();
        return QString::fromLatin1(pair.host().read_all());
    }
    // Reset, wait, then "service": the loader's answer.
    QString catch_loader(int delay_ms)
    {
        EXPECT_EQ(ask(QStringLiteral("RESET!")), QString());
        // No poll follows this step; the one inside ask() sees "service" exactly delay_ms after
        // the reset.
        clock.advance(delay_ms);
        return ask(QStringLiteral("service"));
    }
    // Changes the host's end only. The drive's rate changes by command, so a test has to keep the
    // two in step.
    void switch_host(int rate) { pair.host().set_baud(rate); }

    // Members are destroyed in reverse order, so the drive goes before the port pair it is
    // attached to.
    tvx::test::ManualClock clock;
    MemoryPortPair pair;
    DriveEmulator emu;
};

TEST_F(BootWire, ServiceCatchesTheLoaderOnlyInsideTheWindowAfterAReset)
{
    // Both edges belong to the window: 150 and 450 are caught, 149 and 451 are not.
    struct Case {
        int delay_ms;
        bool caught;
    } cases[] = {
        {0, false}, {149, false}, {150, true}, {325, true}, {450, true}, {451, false}, {1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay_ms);
        const QString answer = catch_loader(c.delay_ms);
        if (c.caught) {
            EXPECT_EQ(answer, QStringLiteral(">\r"));
            EXPECT_TRUE(emu.boot_loader().in_service());
            EXPECT_FALSE(emu.restarting());
            EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("SERVICE\r"));
            // The drive's own protocol is gone while the loader holds it.
            EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("unknown command\r"));
            // A reset from the loader's side brings the firmware back.
            EXPECT_EQ(ask(QStringLiteral("run")), QStringLiteral("%\r"));
        } else {
            EXPECT_EQ(answer, QString());
            EXPECT_FALSE(emu.boot_loader().in_service());
        }
        // Longer than the 2000 ms restart, so in both branches the firmware is back before the
        // next case resets it again. The restart itself sends nothing.
        EXPECT_EQ(later(2500), QString());
        EXPECT_FALSE(emu.restarting());
        EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("APPLICATION\r"));
    }
}

TEST_F(BootWire, TheWindowIsAdjustable)
{
    // 325 ms lies inside the default window, so its silence below shows that the new limits
    // replaced the old ones.
    emu.boot_loader().set_catch_window(380, 420);
    EXPECT_EQ(catch_loader(325), QString());
    later(3000);
    EXPECT_EQ(catch_loader(400), QStringLiteral(">\r"));
}

TEST_F(BootWire, ServiceAtAnotherRateThanThePowerOnRateIsNotHeard)
{
    EXPECT_EQ(ask(QStringLiteral("BAUD19200")), QStringLiteral("OK!\r"));
    switch_host(19200);
    // 300 ms would be caught at the matching rate, which leaves the host's 19200 as the only
    // reason for the silence.
    EXPECT_EQ(catch_loader(300), QString());
    EXPECT_FALSE(emu.boot_loader().in_service());
}

TEST_F(BootWire, FirmwareLikeDownloadAtTheBootRateThenRun)
{
    const QByteArray image = firmware_image(1000);
    const QStringList lines = make_srecords(image, 0x1000);
    ASSERT_EQ(catch_loader(325), QStringLiteral(">\r"));
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("SERVICE\r"));

    // The loader answers at the old rate and switches after its answer.
    EXPECT_EQ(ask(QStringLiteral("b115200")), QStringLiteral("b\r"));
    EXPECT_EQ(emu.baud(), 115200);
    switch_host(115200);

    for (const QString& line : lines)
        ASSERT_EQ(ask(line), QStringLiteral("*\r")) << line.toStdString();
    // The header, count and end records are counted as well as the data lines.
    EXPECT_EQ(emu.boot_loader().records_taken(), lines.size());
    EXPECT_TRUE(emu.boot_loader().image_complete());
    EXPECT_EQ(emu.boot_loader().entry_point(), 0x1000u);
    EXPECT_EQ(emu.boot_loader().header(), QStringLiteral("firmware"));
    EXPECT_EQ(emu.boot_loader().flash(0x1000, image.size()), image);
    // The byte just below the image reads as erased flash, so nothing was written ahead of the
    // start address.
    EXPECT_EQ(emu.boot_loader().flash(0x0FFF, 1), QByteArray(1, char(0xFF)));

    // Back to the power-on rate before "run", since the restarted firmware is addressed at 9600.
    EXPECT_EQ(ask(QStringLiteral("b9600")), QStringLiteral("b\r"));
    switch_host(9600);
    EXPECT_EQ(ask(QStringLiteral("run")), QStringLiteral("%\r"));
    EXPECT_TRUE(emu.restarting());
    EXPECT_EQ(later(2000), QString());
    EXPECT_FALSE(emu.restarting());
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("APPLICATION\r"));
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));
}

TEST_F(BootWire, RecordAnswersForFaultsAndBadLines)
{
    ASSERT_EQ(catch_loader(200), QStringLiteral(">\r"));
    const QString good = srecord_line(2, 0x100, 3, QByteArray("\x01\x02\x03\x04", 4));
    QString bad_sum = good;
    // Swaps the last checksum digit for one that surely differs: a 0 becomes 1, anything else
    // becomes 0.
    bad_sum[bad_sum.size() - 1] = bad_sum.at(bad_sum.size() - 1) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QString bad_count = good;
    // The true count is 08: 3 address bytes, 4 data bytes and the checksum. With 09 the line is
    // one byte short of its count.
    bad_count.replace(2, 2, QStringLiteral("09"));

    struct Case {
        const char* what;
        QString line;
        const char* answer;
    } cases[] = {
        {"good", good, "*\r"},
        {"checksum", bad_sum, "#\r"},
        {"count", bad_count, "#\r"},
        {"odd digits", good.left(good.size() - 1), "#\r"},
        {"no hex", QStringLiteral("S2XYZ"), "#\r"},
        {"type 4", QStringLiteral("S4030000FC"), "#\r"},
        {"beyond the flash", srecord_line(3, 0x3FFFE, 4, QByteArray(4, 'x')), "Verify\r"},
        {"other line", QStringLiteral("hello"), "unknown command\r"},
        {"bad rate", QStringLiteral("b12345"), "unknown command\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.line), QString::fromLatin1(c.answer));
    }
    // One for each "#" above: checksum, count, odd digits, no hex and type 4. "Verify" and
    // "unknown command" do not count as resends.
    EXPECT_EQ(emu.boot_loader().resends_asked(), 5);

    // Injected faults hit the next records, however correct, and are used up one per record, so
    // the same line is accepted afterwards.
    emu.boot_loader().inject_resend(2);
    EXPECT_EQ(ask(good), QStringLiteral("#\r"));
    EXPECT_EQ(ask(good), QStringLiteral("#\r"));
    EXPECT_EQ(ask(good), QStringLiteral("*\r"));
    emu.boot_loader().inject_flash_error(1);
    EXPECT_EQ(ask(good), QStringLiteral("@\r"));
    emu.boot_loader().inject_silence(1);
    EXPECT_EQ(ask(good), QString());
    EXPECT_EQ(ask(good), QStringLiteral("*\r"));
}

TEST_F(BootWire, AnInterruptedDownloadLeavesTheDriveWithoutFirmware)
{
    ASSERT_EQ(catch_loader(300), QStringLiteral(">\r"));
    const QStringList lines = make_srecords(firmware_image(200), 0);
    // These are the S0 header and the first two data lines.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ask(lines[i]), QStringLiteral("*\r"));
    // Power cycle: no "run", no end record; the old firmware was wiped by the first record.
    EXPECT_EQ(ask(QStringLiteral("run")), QStringLiteral("%\r"));
    later(2000);
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("SERVICE\r"));
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("unknown command\r"));

    // Without firmware the loader is always there: "service" needs no reset.
    EXPECT_EQ(ask(QStringLiteral("SERVICE")), QStringLiteral(">\r"));
    // The download starts over from the header instead of resuming at the fourth line.
    for (const QString& line : lines)
        ASSERT_EQ(ask(line), QStringLiteral("*\r"));
    EXPECT_EQ(ask(QStringLiteral("run")), QStringLiteral("%\r"));
    later(2000);
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("APPLICATION\r"));
}

// The checksum is the ones' complement of the byte sum's low byte: 06 + 00 + 00 + 01 + 02 + 03 =
// 0C, which gives F3.
TEST(SRecords, LinesCarryCountAddressAndChecksum)
{
    // A known record: S1, 3 data bytes at 0x0000.
    EXPECT_EQ(srecord_line(1, 0x0000, 2, QByteArray("\x01\x02\x03", 3)), QStringLiteral("S1060000010203F3"));
    SRecordOptions o;
    o.address_bytes = 4;
    o.bytes_per_line = 16;
    const QStringList lines = make_srecords(QByteArray(40, 'a'), 0x8000, o);
    // Header, three data lines (16 + 16 + 8 bytes), count record and end record.
    ASSERT_EQ(lines.size(), 1 + 3 + 1 + 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("S0")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("S315")));  // 4 + 16 + 1 bytes
    // 4 address bytes + 8 data bytes + 1 checksum byte = 13 = 0x0D.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("S30D")));  // the last 8 bytes
    // The S5 record carries the number of data lines, 3, in its address field and has no data.
    EXPECT_EQ(lines[4], srecord_line(5, 3, 2, {}));
    // S7 is the end record that belongs to S3 lines; its count is 4 address bytes plus the
    // checksum.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("S705")));
}

}  // namespace
