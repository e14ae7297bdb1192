// The boot-loader dialogue: the byte machine on its own, the processor's boot-loader mode,
// and a firmware-like download through the processor against the emulator's boot loader
// (reset, catching the loader, "BOOT?", rate switches, S-record lines, "run").
#include "comm/commproc_testkit.h"
#include "emulator/bootloader.h"
#include "emulator/srecords.h"

namespace tvx::test {
namespace {

// Pins the wording of two messages so that the tests can look for fragments of them; other numbers
// fall through to the English table. The placeholders of text 1240 are filled in later by the
// machine: the byte Q gives "invalid character Q (hex. 0x51)".
QString boot_text(int n)
{
    switch (n) {
    case 1204: return QStringLiteral("Firmware cannot be loaded into flash! Possible reason: insufficient flash size!");
    case 1240:
        return QStringLiteral("An invalid character %s (hex. 0x%x) was detected at the firmware download. Maybe the baud "
                              "rate was set too high. Another possibility is a too small flash memory!");
    default: return english_texts().value(n);
    }
}

// ---------------------------------------------------------------- the byte machine

TEST(BootMachine, JudgesTheLoadersBytes)
{
    set_text_provider(boot_text);
    // Each setup puts a fresh machine into one starting state. The flag given to expect_char
    // decides how strict the wait is: with true, "#", "@", "V" and strange bytes change or end it;
    // with false the same bytes are skipped until the awaited character comes.
    enum Setup { echo_star, plain_gt, string_service, opened, ignoring };
    struct Case {
        const char* what;
        Setup setup;
        QByteArray bytes;
        // The state after the last byte. The letters of "Verify" are counted on top of bs_verify,
        // starting at 0 for "V", so "Veri" stands at bs_verify + 3 and has not been judged yet.
        std::int32_t state;
        const char* message;  // part of the last message, "" for none
    } cases[] = {
        {"echo taken", echo_star, QByteArray("\r\nb*"), bs_done, ""},
        {"echo resend", echo_star, QByteArray("#*"), bs_resend, ""},
        {"echo flash error", echo_star, QByteArray("@"), bs_flash, ""},
        {"echo verify", echo_star, QByteArray("Verify"), bs_error, "cannot be loaded into flash"},
        {"echo broken verify", echo_star, QByteArray("Verx"), bs_error, "invalid boot answer detected"},
        {"echo broken verify end", echo_star, QByteArray("Verifx"), bs_error, "invalid boot answer detected"},
        {"echo verify pending", echo_star, QByteArray("Veri"), bs_verify + 3, ""},
        {"echo other", echo_star, QByteArray("Q"), bs_error, "invalid character Q (hex. 0x51)"},
        {"echo NUL", echo_star, QByteArray(1, '\0'), bs_error, "invalid character   (hex. 0x0)"},
        {"echo done, more bytes", echo_star, QByteArray("*Q"), bs_done, ""},
        {"plain prompt", plain_gt, QByteArray("ab\r>"), bs_done, ""},
        {"plain ignores errors", plain_gt, QByteArray("#@V"), bs_wait_char, ""},
        {"string match", string_service, QByteArray("SERVICE"), bs_done, ""},
        {"string with line ends", string_service, QByteArray("S\rE\nRVICE\r\n"), bs_done, ""},
        {"string so far", string_service, QByteArray("SER"), bs_string, ""},
        {"string differs", string_service, QByteArray("SERX"), bs_error, ""},
        {"string other answer", string_service, QByteArray("APPLICATION"), bs_error, ""},
        {"opened drops", opened, QByteArray("*#@Q"), bs_opened, ""},
        {"ignoring drops", ignoring, QByteArray("*#@Q"), bs_ignore, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBootMachine m;
        switch (c.setup) {
        case echo_star: m.expect_char('*', true); break;
        case plain_gt: m.expect_char('>', false); break;
        case string_service: m.expect_string(QStringLiteral("SERVICE")); break;
        case opened: m.set_state(bs_opened); break;
        case ignoring: m.set_state(bs_ignore); break;
        }
        QString last;
        for (char b : c.bytes) {
            const QString msg = m.feed(static_cast<std::uint8_t>(b));
            if (!msg.isEmpty())
                last = msg;
        }
        EXPECT_EQ(m.state(), c.state);
        // An empty expectation is strict: it demands that no byte gave a message. That is how the
        // string cases show that a differing answer ends in bs_error silently.
        if (*c.message)
            EXPECT_TRUE(last.contains(QLatin1String(c.message))) << last.toStdString();
        else
            EXPECT_TRUE(last.isEmpty()) << last.toStdString();
    }
    // State 7 is forced from outside and is none that feed handles, so the call names it in an
    // internal error text.
    TBootMachine odd;
    odd.set_state(7);
    EXPECT_EQ(odd.feed('x'), QStringLiteral("TCommProc.update_ser_boot: unexpected state 7"));
    set_text_provider({});
}

// ---------------------------------------------------------------- the processor

class CommProcBoot : public CommProcTest {
protected:
    void SetUp() override
    {
        CommProcTest::SetUp();
        set_text_provider(boot_text);
        proc.Close_port();
        ASSERT_TRUE(proc.Open(cm_bootloader, QStringLiteral("memory"), QString(), 9600));
        log.lines.clear();
    }
    // Passes until the machine has left `state` (and the "Verify" letters after an echo).
    bool until_state_leaves(std::int32_t state, int max_passes = 400)
    {
        // An answer "Verify" passes through bs_verify to bs_verify + 4 for "V" to "f", and its "y"
        // ends in bs_error. Leaving the echo state for one of these is therefore no result yet; a
        // caller that stopped here would see neither done nor error.
        auto waiting = [&] {
            const std::int32_t s = proc.get_bootstate();
            return s == state || (state == bs_echo && s >= bs_verify && s <= bs_verify + 4);
        };
        for (int i = 0; i < max_passes && waiting(); ++i)
            pass();
        return !waiting();
    }
    // Reset, wait, "service": true when the loader answered its prompt.
    bool catch_loader(int delay_ms)
    {
        // No answer is expected from the reset, so the state stays as it is. The single pass comes
        // before the clock is moved, which makes delay_ms the time between the reset and
        // "service".
        proc.send_boot_cmd(QStringLiteral("RESET!"), QString(), false);
        pass();
        clock.advance(delay_ms);
        // The prompt is awaited leniently: characters in front of ">" are skipped. When the loader
        // was not caught, the result is false without a test failure, since one test wants exactly
        // that.
        proc.send_boot_cmd(QStringLiteral("service"), QStringLiteral(">"), false);
        pass(10);
        return proc.get_bootstate() == bs_done;
    }
    // Tells the loader the rate, waits the pause and reopens the port at it.
    void switch_rate(int rate)
    {
        // Set first because a command without an expected answer keeps the state: whatever arrives
        // while the two sides change their rate is then dropped.
        proc.set_bootstate(bs_ignore);
        proc.send_boot_cmd(QStringLiteral("b%1").arg(rate), QString(), false);
        proc.start_delay(200);
        std::int32_t ctr = 0;
        // Steps of 50 ms give the 200 ms pause up to 500 ms to run out. start_delay_ok raises ctr
        // from 0 to 1 when it has, which the check below relies on.
        for (int i = 0; i < 10 && !proc.start_delay_ok(ctr); ++i) {
            clock.advance(50);
            pass();
        }
        ASSERT_EQ(ctr, 1);
        proc.Close_port();
        ASSERT_TRUE(proc.Open(cm_bootloader, QStringLiteral("memory"), QString(), rate));
    }
    // Sends one S-record line until the loader takes it; the number of "#" answers.
    int send_line(const QString& line)
    {
        // The counter is the number of "#" answers before the "*": "#" and then "*" returns 1, a
        // line taken at once returns 0. Another end, or twenty resends in a row, returns -1.
        for (int resends = 0; resends < 20; ++resends) {
            proc.send_boot_cmd(line, QStringLiteral("*"), true);
            EXPECT_TRUE(until_state_leaves(bs_echo));
            if (proc.get_bootstate() == bs_done)
                return resends;
            if (proc.get_bootstate() != bs_resend)
                return -1;
        }
        return -1;
    }
};

TEST_F(CommProcBoot, OpeningClearsTheStateAndCommandsSetIt)
{
    EXPECT_EQ(proc.get_bootstate(), bs_opened);
    proc.set_bootstate(bs_ignore);
    proc.send_boot_cmd(QStringLiteral("b9600"), QString(), true);  // nothing expected: state kept
    EXPECT_EQ(proc.get_bootstate(), bs_ignore);
    proc.send_boot_cmd(QStringLiteral("S0030000FC"), QStringLiteral("*"), true);
    EXPECT_EQ(proc.get_bootstate(), bs_echo);
    proc.send_boot_cmd(QStringLiteral("run"), QStringLiteral("%"), false);
    EXPECT_EQ(proc.get_bootstate(), bs_wait_char);
    EXPECT_TRUE(log.contains(QStringLiteral("boot>b9600")));
    EXPECT_TRUE(log.contains(QStringLiteral("boot>run")));

    // Stale bytes are dropped before a string comparison starts.
    drive_sends("XYZ");
    // Left in the input, the "X" would be compared with the "A" of "APPLICATION" and end the
    // comparison in bs_error.
    proc.send_boot_string(QStringLiteral("BOOT?"), QStringLiteral("APPLICATION"));
    EXPECT_EQ(proc.get_bootstate(), bs_string);
    EXPECT_TRUE(log.contains(QStringLiteral("boot_string>BOOT?")));
    ASSERT_TRUE(until_state_leaves(bs_string));
    EXPECT_EQ(proc.get_bootstate(), bs_done);  // the running firmware answers "APPLICATION"

    // Reopening in any drive mode starts the machine again.
    proc.Close_port();
    ASSERT_TRUE(proc.Open(cm_bootloader, QStringLiteral("memory"), QString(), 9600));
    EXPECT_EQ(proc.get_bootstate(), bs_opened);
}

TEST_F(CommProcBoot, SettingTheStateOutsideTheBootLoaderModeIsAnInternalError)
{
    ScriptedBoxes boxes;
    proc.Close_port();
    ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    boxes.expect(QStringLiteral("fatal error TCommProc.set_bootstate"));
    proc.set_bootstate(bs_ignore);
    EXPECT_EQ(proc.get_bootstate(), bs_ignore);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommProcBoot, FirmwareLikeDownloadThroughTheEmulatorsLoader)
{
    QByteArray image;
    // The factor 13 is odd, so 256 bytes in a row take on each value from 0 to 255 exactly once
    // (5, 18, 31 and so on). No byte value is left out on the way through the hex lines.
    for (int i = 0; i < 2048; ++i)
        image.append(static_cast<char>((i * 13 + 5) & 0xFF));
    const QStringList lines = emu::make_srecords(image, 0x2000);

    // Leave the firmware for the loader: reset, catch it, ask it.
    ASSERT_TRUE(catch_loader(325));
    clock.advance(500);
    // "SERVICE" comes from the loader, "APPLICATION" from running firmware, so this answer proves
    // which of the two is talking.
    proc.send_boot_string(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"));
    ASSERT_TRUE(until_state_leaves(bs_string));
    ASSERT_EQ(proc.get_bootstate(), bs_done);

    switch_rate(115200);
    EXPECT_EQ(drive.baud(), 115200);

    drive.boot_loader().inject_resend(1);  // noise on one line: sent again
    int resends = 0;
    for (const QString& line : lines) {
        const int r = send_line(line);
        ASSERT_GE(r, 0) << line.toStdString();
        resends += r;
    }
    EXPECT_EQ(resends, 1);

    // The rate goes back before "run", because the port is opened at 9600 again for the drive
    // protocol afterwards.
    switch_rate(9600);
    proc.send_boot_cmd(QStringLiteral("run"), QStringLiteral("%"), false);
    ASSERT_TRUE(until_state_leaves(bs_wait_char));
    EXPECT_EQ(proc.get_bootstate(), bs_done);

    EXPECT_TRUE(drive.boot_loader().image_complete());
    EXPECT_EQ(drive.boot_loader().flash(0x2000, image.size()), image);
    EXPECT_TRUE(log.contains(QStringLiteral("boot>RESET!")));
    EXPECT_TRUE(log.contains(QStringLiteral("boot>") + lines.last()));

    // The new firmware starts and answers the drive protocol at 9600.
    clock.advance(2000);
    drive.poll();
    proc.Close_port();
    ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    std::uint32_t v = 0;
    ASSERT_TRUE(read_value(QStringLiteral("spdc_ctrl_gain"), v));
    EXPECT_EQ(v, 0x10000u);
}

TEST_F(CommProcBoot, MissedWindowIsTriedAgainWithAnotherDelay)
{
    // The window excludes 325 ms and includes 400, so the same helper first fails and then
    // succeeds.
    drive.boot_loader().set_catch_window(380, 420);
    drive.set_restart_ms(700);
    // 325 ms is too early: the firmware comes up and answers for itself.
    EXPECT_FALSE(catch_loader(325));
    // 325 and 500 ms make 825, beyond the restart time of 700, so the firmware is running. Its
    // "APPLICATION" differs from "SERVICE" at the first letter.
    clock.advance(500);
    proc.send_boot_string(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"));
    ASSERT_TRUE(until_state_leaves(bs_string));
    EXPECT_EQ(proc.get_bootstate(), bs_error);
    // 400 ms catches it.
    pass(20);
    ASSERT_TRUE(catch_loader(400));
    clock.advance(500);
    proc.send_boot_string(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"));
    ASSERT_TRUE(until_state_leaves(bs_string));
    EXPECT_EQ(proc.get_bootstate(), bs_done);
}

TEST_F(CommProcBoot, LoaderErrorsReachTheDownload)
{
    ScriptedBoxes boxes;
    ASSERT_TRUE(catch_loader(300));
    const QString good = emu::srecord_line(2, 0x100, 3, QByteArray("\x10\x20", 2));

    // The flash error ends in bs_flash, which is neither done nor resend, so send_line gives up
    // with -1. No box is announced for it.
    drive.boot_loader().inject_flash_error(1);
    EXPECT_EQ(send_line(good), -1);
    EXPECT_EQ(proc.get_bootstate(), bs_flash);

    boxes.expect(QStringLiteral("cannot be loaded into flash"));
    // Eight bytes from 0x3FFFF run to 0x40006. The loader's refusal shows text 1204 in a box and
    // leaves bs_error.
    EXPECT_EQ(send_line(emu::srecord_line(3, 0x3FFFF, 4, QByteArray(8, 'x'))), -1);
    EXPECT_EQ(proc.get_bootstate(), bs_error);
    EXPECT_TRUE(boxes.all_consumed());

    // The port at a rate the loader does not run at: its answer arrives as noise.
    proc.Close_port();
    ASSERT_TRUE(proc.Open(cm_bootloader, QStringLiteral("memory"), QString(), 115200));
    boxes.expect(QStringLiteral("Maybe the baud rate was set too high"));
    // The strict way of waiting matters here: an unknown byte is reported with text 1240, whereas
    // the lenient one would skip it and wait on.
    proc.send_boot_cmd(good, QStringLiteral("*"), true);
    ASSERT_TRUE(until_state_leaves(bs_echo));
    EXPECT_EQ(proc.get_bootstate(), bs_error);
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test
