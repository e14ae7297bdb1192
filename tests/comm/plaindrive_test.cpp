// The plain drive itself, spoken to line by line on a clock of the test's own: its answers
// match the protocol's templates, it keeps values, position sets and a saved copy, restarts,
// and its fault knobs do what they say.
#include "support/plaindrive.h"
#include "support/testsupport.h"

#include <QRegularExpression>

#include <set>

namespace tvx::test {
namespace {

// The second character is left open because the drive may put nearly anything there; it just must
// not be a line end. "O.:00000003" and "O#:00000008" both match, while lower-case hex digits or a
// checksum behind the code would not.
const QRegularExpression k_error_answer(QStringLiteral("^O[^\\r\\n]:[0-9A-F]{8}$"));

// Each test gets a new fixture and so a new drive, which means that no written value, saved copy
// or armed fault leaks from one test into the next. Nothing happens in real time: the drive sees
// the clock move just when pass() advances it.
class PlainDriveTest : public ::testing::Test {
protected:
    // The three lambdas hold this fixture's address and are called back later. The drive therefore
    // reads now_us and host_baud as they stand at that moment, and a test changes the time or the
    // host's rate by plain assignment.
    PlainDriveTest()
    {
        drive.set_clock([this] { return now_us; });
        drive.attach(
            [this](const QByteArray& b) {
                wire += b;
                // Reports the whole chunk as written, so the drive sees a port that takes
                // everything at once.
                return static_cast<qint64>(b.size());
            },
            [this] { return host_baud; });
    }

    // Sends one line and lets `ms` pass on the drive's clock; the whole lines it answered.
    QStringList ask(const QByteArray& line, int ms = 0)
    {
        // Adds the carriage return that ends a line, so callers pass the bare text.
        drive.receive(line + '\r');
        // Even with ms at 0 this polls the drive once, which lets an answer without delay arrive
        // within the same call.
        pass(ms);
        // Takes whatever whole lines are waiting, not just the answer to this request. After a
        // delayed answer, a later ask() may return lines that belong to earlier requests.
        return lines();
    }
    // Moves the clock in steps of one millisecond with a poll after each, so that events due at
    // different moments are met in their order instead of in one jump. The extra poll at the end
    // does not advance the time; it is what makes pass(0) useful.
    void pass(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            now_us += 1000;
            drive.poll();
        }
        drive.poll();
    }
    // Hands out the finished lines and forgets them, so two calls in a row never return the same
    // line twice. An unfinished tail stays in wire: from "OK!\r0201" it returns "OK!" and keeps
    // "0201" for the next call.
    QStringList lines()
    {
        QStringList out;
        const qsizetype end = wire.lastIndexOf('\r');
        if (end < 0)
            return out;
        // left(end) leaves out the last carriage return, otherwise split would add an empty string
        // behind the final line.
        for (const QByteArray& l : wire.left(end).split('\r'))
            out << QString::fromLatin1(l);
        // One more than end, so the carriage return goes too and does not show up as an empty line
        // next time.
        wire.remove(0, end + 1);
        return out;
    }
    // Builds a line with its checksum: upper case, a colon, then the low byte of the sum over all
    // characters including that colon. "or:0201" becomes "OR:0201:", whose bytes add up to 472, or
    // 0x1D8, which gives "OR:0201:D8".
    static QByteArray checksum_line(const QByteArray& text)
    {
        const QByteArray body = text.toUpper() + ':';
        unsigned sum = 0;
        for (char c : body)
            sum += static_cast<unsigned char>(c);
        // Padding keeps the checksum at two digits: a sum ending in 0x05 is sent as "05", not "5".
        return body + QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0');
    }

    // In microseconds, so the clock starts at one second; pass() adds 1000 for each millisecond.
    qint64 now_us = 1'000'000;
    int host_baud = 9600;
    // Bytes received from the drive that lines() has not yet taken.
    QByteArray wire;
    // Declared last on purpose of order: the members its callbacks use are built before it and
    // destroyed after it.
    PlainDrive drive{source_data_dir()};
};

TEST_F(PlainDriveTest, ReadsTheShippedObjectFileAndTheLimitsOfItsFirmware)
{
    EXPECT_EQ(drive.load_error(), QString());
    EXPECT_EQ(drive.limits_section(), QStringLiteral("[0002_0001_00000000_0001_0004]"));
    EXPECT_EQ(drive.limits(QStringLiteral("spdc_ctrl_gain")), std::make_pair(qint64{0}, qint64{0x03E80000}));
    // The lower limit is a signed number here; on the wire the same value is the 32-bit pattern
    // FE890000, as the SignedLowerLimit case expects.
    EXPECT_EQ(drive.limits(QStringLiteral("spdc_n_ref_rs232")), std::make_pair(qint64{-0x01770000}, qint64{0x01770000}));
    // A start value lies inside the limits.
    EXPECT_EQ(drive.value(QStringLiteral("spdc_ctrl_time")), 0x4E2u);
    EXPECT_EQ(drive.value(QStringLiteral("can_node_id")), 1u);
}

struct LineCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits or underscores.
    const char* name;
    const char* request;
    const char* answer;  // a regular expression the whole answer matches
};

// GoogleTest finds this overload through the argument's namespace and then prints the case's name
// instead of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class PlainDriveLines : public PlainDriveTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PlainDriveLines, AnswersByTheTemplate)
{
    const LineCase& c = GetParam();
    // Allows 200 ms of drive time, so a command that needs a while can still finish within this
    // call.
    const QStringList got = ask(c.request, 200);
    ASSERT_EQ(got.size(), 1) << got.join(QLatin1Char('|')).toStdString();
    // The anchors force the pattern to cover the whole answer, and the group keeps them valid for
    // a pattern with alternatives. Matching is case-sensitive, so "0a05" must come back as it was
    // sent.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(%1)$").arg(QLatin1String(c.answer))).match(got[0]).hasMatch())
        << got[0].toStdString();
}

// The refused writes sit right beside the limits: 03E80001 is one above 03E80000, FE88FFFF is one
// below FE890000 when read as signed, and 48 hex is 72, one past the last position set. In the
// expected error answers the dot stands for any letter. A word write answered with a question mark
// still waits for "OK!", while one sent with "!" is carried out at once.
INSTANTIATE_TEST_SUITE_P(
    Requests, PlainDriveLines,
    ::testing::Values(LineCase{"Read", "or:0201", "0201:00000000"}, LineCase{"ReadLowerCase", "or:0a05", "0a05:00010000"},
                      LineCase{"InternalValue", "oi:0206", "0206:000004E2"},
                      LineCase{"LowerLimit", "on:0201", "0201:00000000"}, LineCase{"UpperLimit", "ox:0209", "0209:01770000"},
                      LineCase{"SignedLowerLimit", "on:0209", "0209:FE890000"},
                      // The other module's object by its prefix; its limits without one.
                      LineCase{"CanRead", "or:2:0E05", "0E05:00000001"}, LineCase{"CanLimit", "ox:0E05", "0E05:0000007F"},
                      LineCase{"NoLowerLimit", "on:0A06", "O.:00020000"}, LineCase{"NoUpperLimit", "ox:0A06", "O.:00030000"},
                      LineCase{"Absent", "or:7777", "O.:00040000"}, LineCase{"WriteInLimits", "ow:0201:00010000", "OK!"},
                      LineCase{"WriteTooBig", "ow:0201:03E80001", "O.:00000003"},
                      LineCase{"WriteTooSmallSigned", "ow:0209:FE88FFFF", "O.:00000002"},
                      LineCase{"WriteReadOnly", "ow:0A06:00000001", "O.:00050000"},
                      LineCase{"PointerOutOfRange", "ow:0500:00000048", "O.:00000003"},
                      LineCase{"ShortAddress", "or:201", "O.:00000008"}, LineCase{"Boot", "BOOT?", "APPLICATION"},
                      LineCase{"Save", "SAVE!", "DONE"}, LineCase{"WordRead", "RIP:123", "[0-9A-F]{4}:CIP:0123:0000"},
                      LineCase{"LongRead", "RIPL:123", "[0-9A-F]{4}:CIPL:0123:00000000"},
                      LineCase{"WordWrite", "SIP:123:00FF", "[0-9A-F]{4}:CIP:0123:00FF\\?"},
                      LineCase{"WordWriteAtOnce", "SIP:123:00FF!", "[0-9A-F]{4}:CIP:0123:00FF"},
                      LineCase{"ConfirmationWithoutWrite", "OK!", "O.:00000008"},
                      LineCase{"Nonsense", "hello", "O.:00000008"}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST_F(PlainDriveTest, KeepsWrittenValuesAndRefusesWritesOutsideTheLimits)
{
    // FFFFFC18 is -1000 in two's complement, well inside the signed limits, so it must be accepted
    // and read back unchanged.
    EXPECT_EQ(ask("ow:0209:FFFFFC18"), QStringList{QStringLiteral("OK!")});
    EXPECT_EQ(ask("or:0209"), QStringList{QStringLiteral("0209:FFFFFC18")});
    EXPECT_EQ(drive.value(QStringLiteral("spdc_n_ref_rs232")), 0xFFFFFC18u);
    const QStringList refused = ask("ow:0209:7FFFFFFF");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(k_error_answer.match(refused[0]).hasMatch()) << refused[0].toStdString();
    EXPECT_EQ(drive.value(QStringLiteral("spdc_n_ref_rs232")), 0xFFFFFC18u);
}

// Object 0500 selects which set object 0501 reads and writes. Values are written to sets 5 and 71
// and then read back by moving the pointer, so a drive with a single shared cell would fail.
TEST_F(PlainDriveTest, KeepsSeventyTwoPositionSetsBehindThePointer)
{
    ask("ow:0500:00000005");
    ask("ow:0501:00001234");
    ask("ow:0500:00000047");  // set 71
    ask("ow:0501:00000071");
    EXPECT_EQ(ask("or:0501"), QStringList{QStringLiteral("0501:00000071")});
    ask("ow:0500:00000006");
    // Set 6 was never written; zero shows that the writes to its neighbours did not spill over.
    EXPECT_EQ(ask("or:0501"), QStringList{QStringLiteral("0501:00000000")});
    ask("ow:0500:00000005");
    EXPECT_EQ(ask("or:0501"), QStringList{QStringLiteral("0501:00001234")});
    // A pointer outside the sets is refused and selects nothing.
    EXPECT_TRUE(k_error_answer.match(ask("ow:0500:00000048").value(0)).hasMatch());
    EXPECT_EQ(drive.position_set(), 5);
    EXPECT_EQ(ask("or:0500"), QStringList{QStringLiteral("0500:00000005")});
    // Reads set 71 directly while the pointer still stands at 5, so this access does not depend on
    // the selected set.
    EXPECT_EQ(drive.value(QStringLiteral("posi_bus0_x_end_h"), 71), 0x71u);
}

TEST_F(PlainDriveTest, RestartLosesWhatWasNotSaved)
{
    // The restart lasts 1000 ms; the 500 and 600 ms passed below end just beyond it.
    drive.set_restart_ms(1000);
    ask("ow:0201:00010000");
    EXPECT_EQ(ask("SAVE!", 200), QStringList{QStringLiteral("DONE")});
    EXPECT_EQ(drive.saved_value(QStringLiteral("spdc_ctrl_gain")), 0x10000u);
    // From here on nothing is saved: the new gain, the pointer and the output stage must all be
    // lost, and the gain must fall back to the saved 0x10000 rather than to zero.
    ask("ow:0201:00020000");
    ask("ow:0500:00000003");
    ask("ow:0F12:00000001");
    ASSERT_TRUE(drive.output_stage_on());

    EXPECT_EQ(ask("RESET!"), QStringList{});
    EXPECT_TRUE(drive.restarting());
    EXPECT_FALSE(drive.output_stage_on());
    EXPECT_EQ(ask("or:0201", 500), QStringList{});  // deaf while it starts
    pass(600);
    EXPECT_FALSE(drive.restarting());
    // Exactly one line is expected, so the read sent during the restart was discarded and not
    // answered late.
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("0201:00010000")});
    EXPECT_EQ(drive.position_set(), 0);
    EXPECT_EQ(drive.restart_count(), 1);
    // The drive heard the line it did not act on.
    EXPECT_TRUE(drive.transcript().contains(QStringLiteral("RESET!")));
}

TEST_F(PlainDriveTest, RestartsInsteadOfAnsweringTheChosenRequest)
{
    drive.set_restart_ms(100);
    ask("ow:0201:00030000");
    // Counting begins here, so the write above does not count: the first read is answered and the
    // second one sets off the restart.
    drive.restart_after_requests(2);
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("0201:00030000")});
    EXPECT_EQ(ask("or:0201"), QStringList{});
    EXPECT_TRUE(drive.restarting());
    pass(150);
    // The 0x30000 was never saved, so the value after the restart is zero.
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("0201:00000000")});
}

TEST_F(PlainDriveTest, DefaultParameterSetComesBackOnInit)
{
    ask("ow:0201:00030000");
    EXPECT_EQ(ask("INIT!", 200), QStringList{QStringLiteral("DONE")});
    EXPECT_EQ(drive.value(QStringLiteral("spdc_ctrl_gain")), 0u);
}

TEST_F(PlainDriveTest, WordWritesTakeEffectOnlyWithTheirConfirmation)
{
    ask("SIP:123:00FF");
    // The answer to the request has already come, yet the word must stay untouched until "OK!"
    // arrives.
    EXPECT_EQ(drive.word(0x123), 0);
    const QStringList done = ask("OK!");
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].endsWith(QStringLiteral(":DONE"))) << done[0].toStdString();
    EXPECT_EQ(drive.word(0x123), 0xFF);
    // A long is the high word at the address and the low word two behind it.
    ask("SIPL:200:12345678!");
    EXPECT_EQ(drive.word(0x200), 0x1234);
    EXPECT_EQ(drive.word(0x202), 0x5678);
    EXPECT_TRUE(ask("RIPL:200").value(0).endsWith(QStringLiteral(":CIPL:0200:12345678")));
    // Another line instead of the confirmation drops the write.
    ask("SIP:124:0001");
    ask("RIP:124");
    // The read in between cancelled the pending write, so "OK!" has nothing left to confirm and
    // gets an error answer.
    EXPECT_TRUE(k_error_answer.match(ask("OK!").value(0)).hasMatch());
    EXPECT_EQ(drive.word(0x124), 0);
}

TEST_F(PlainDriveTest, RequestsWithAChecksumAreAnsweredWithOne)
{
    ask("ow:0201:00000010");
    // The expected answer goes through the same helper, which also means that it comes back in
    // upper case.
    EXPECT_EQ(ask(checksum_line("or:0201")), QStringList{QString::fromLatin1(checksum_line("0201:00000010"))});
    EXPECT_EQ(ask(checksum_line("ox:0201")), QStringList{QString::fromLatin1(checksum_line("0201:03E80000"))});
    // A write is confirmed with the bare "OK!", even if the request carried a checksum. The error
    // answer below has none either, since k_error_answer allows nothing behind the code.
    EXPECT_EQ(ask(checksum_line("ow:0201:00000020")), QStringList{QStringLiteral("OK!")});
    EXPECT_EQ(drive.value(QStringLiteral("spdc_ctrl_gain")), 0x20u);
    EXPECT_TRUE(k_error_answer.match(ask(checksum_line("or:7777")).value(0)).hasMatch());
}

TEST_F(PlainDriveTest, SwitchesItsRateAfterAnsweringBaud)
{
    // The host still listens at 9600 and can read this "OK!", so the answer leaves at the old rate
    // and the switch follows it.
    EXPECT_EQ(ask("BAUD19200"), QStringList{QStringLiteral("OK!")});
    EXPECT_EQ(drive.baud(), 19200);
    EXPECT_EQ(ask("BOOT?"), QStringList{});  // the host still at 9600: noise to the drive
    host_baud = 19200;
    EXPECT_EQ(ask("BOOT?"), QStringList{QStringLiteral("APPLICATION")});
    // An answer that leaves at another rate than the host's is noise, never a line.
    drive.set_answer_delay(10);
    drive.receive("BOOT?\r");
    // The request was received while both sides ran at 19200. The host changes its rate before the
    // delayed answer leaves, so the rates are compared at sending time too.
    host_baud = 9600;
    pass(20);
    // Bytes do arrive, but without a carriage return, so lines() would never make a line of them.
    EXPECT_FALSE(wire.isEmpty());
    EXPECT_FALSE(wire.contains('\r'));
}

TEST_F(PlainDriveTest, RefusesTheBootQueryAsOften)
{
    drive.refuse_boot_query(2);
    EXPECT_EQ(ask("BOOT?"), QStringList{QStringLiteral("ERROR!")});
    EXPECT_EQ(ask("BOOT?"), QStringList{QStringLiteral("ERROR!")});
    EXPECT_EQ(ask("BOOT?"), QStringList{QStringLiteral("APPLICATION")});
}

TEST_F(PlainDriveTest, AnswersInOrderAtItsOwnPace)
{
    drive.set_answer_delay(50, 200);
    const QByteArray addresses[] = {"0201", "0206", "0209", "0A05", "0A06", "0500", "0501", "0F00"};
    // All 24 requests go in without a poll in between, so the drive has to queue them.
    for (int round = 0; round < 3; ++round)
        for (const QByteArray& a : addresses)
            drive.receive("or:" + a + '\r');
    // One millisecond short of the smaller delay, so nothing may have arrived yet.
    pass(49);
    EXPECT_EQ(lines(), QStringList{});
    // 250 ms for each of the 24 answers, more than the larger delay of 200, so the whole queue has
    // time to drain.
    pass(24 * 250);
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 24);
    // The rounds repeat the same eight addresses, so answer i must belong to address i % 8; answer
    // 10, for example, starts with "0209".
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(got[i].startsWith(QString::fromLatin1(addresses[i % 8]) + QLatin1Char(':'))) << i;
}

TEST_F(PlainDriveTest, ErrorLettersVaryOrFollowTheKnob)
{
    // Without further arguments the refusal covers reads and writes alike, does not run out here,
    // and uses code 8.
    drive.refuse(QStringLiteral("spdc_ctrl_gain"));
    std::set<QChar> seen;
    for (int i = 0; i < 8; ++i) {
        const QString a = ask("or:0201").value(0);
        ASSERT_TRUE(k_error_answer.match(a).hasMatch()) << a.toStdString();
        EXPECT_EQ(a.mid(2), QStringLiteral(":00000008"));
        seen.insert(a[1]);
    }
    // Four different letters in eight answers are enough to show that the letter varies, without
    // fixing the sequence.
    EXPECT_GE(seen.size(), 4u);
    drive.set_error_letter(PlainDrive::Letter::fixed, QLatin1Char('#'));
    EXPECT_EQ(ask("ow:0201:00000001"), QStringList{QStringLiteral("O#:00000008")});
    drive.set_error_letter(PlainDrive::Letter::echo);
    // In echo mode the letter is the second one of the request: "ow" gives "Ow" and "or" gives
    // "Or".
    EXPECT_EQ(ask("ow:0201:00000001"), QStringList{QStringLiteral("Ow:00000008")});
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("Or:00000008")});
}

TEST_F(PlainDriveTest, RefusesAsManyTimesAsToldAndOnlyTheKindsNamed)
{
    drive.set_error_letter(PlainDrive::Letter::fixed, QLatin1Char('x'));
    // Two refusals with code 9, for writes. The read between them is answered normally and does
    // not use one up, so it is the third write that succeeds.
    drive.refuse(QStringLiteral("spdc_ctrl_gain"), PlainDrive::k_write, 2, 0x9);
    EXPECT_EQ(ask("ow:0201:00000001"), QStringList{QStringLiteral("Ox:00000009")});
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("0201:00000000")});
    EXPECT_EQ(ask("ow:0201:00000001"), QStringList{QStringLiteral("Ox:00000009")});
    EXPECT_EQ(drive.value(QStringLiteral("spdc_ctrl_gain")), 0u);
    EXPECT_EQ(ask("ow:0201:00000001"), QStringList{QStringLiteral("OK!")});
    // The limits refused for good, with the drive's own codes.
    drive.refuse(QStringLiteral("spdc_ctrl_gain"), PlainDrive::k_limits);
    EXPECT_EQ(ask("on:0201"), QStringList{QStringLiteral("Ox:00020000")});
    EXPECT_EQ(ask("ox:0201"), QStringList{QStringLiteral("Ox:00030000")});
    EXPECT_EQ(ask("ox:0201"), QStringList{QStringLiteral("Ox:00030000")});
    // A command refused.
    drive.refuse(QStringLiteral("SAVE!"), PlainDrive::k_any, 1);
    EXPECT_EQ(ask("SAVE!"), QStringList{QStringLiteral("Ox:00000008")});
    // The gain is 1 by now, so a saved value of zero proves that the refused command did not save.
    EXPECT_EQ(drive.saved_value(QStringLiteral("spdc_ctrl_gain")), 0u);
}

TEST_F(PlainDriveTest, StrayOkComesBeforeTheRealAnswerWithTheGap)
{
    drive.stray_ok_before(QStringLiteral("spdc_ctrl_gain"), 300);
    // The stray "OK!" arrives at once and looks like the answer to a write; the real answer
    // follows 300 ms after the request, made up of the 299 and the 1 below.
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("OK!")});
    EXPECT_EQ(ask("or:0206", 299), QStringList{});  // behind the late answer, in order
    pass(1);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("0201:00000000"), QStringLiteral("0206:000004E2")}));
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("0201:00000000")});  // once
}

TEST_F(PlainDriveTest, EveryNthAnswerComesLateAndTheOthersWaitBehindIt)
{
    // The second and the fourth answer are the late ones, so the read in the middle is on time by
    // itself and is held back just by the order of the queue.
    drive.answer_late_every(2, 3000);
    EXPECT_EQ(ask("or:0201"), QStringList{QStringLiteral("0201:00000000")});
    EXPECT_EQ(ask("or:0206", 2999), QStringList{});
    EXPECT_EQ(ask("or:0201"), QStringList{});  // behind the late one, though on time itself
    pass(1);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("0206:000004E2"), QStringLiteral("0201:00000000")}));
    EXPECT_EQ(ask("or:0206", 2999), QStringList{});
    pass(1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("0206:000004E2")});
    drive.clear_faults();
    // Two reads in a row, because with every second answer late one of them would have to be
    // missing if the fault were still armed.
    EXPECT_EQ(ask("or:0206"), QStringList{QStringLiteral("0206:000004E2")});
    EXPECT_EQ(ask("or:0206"), QStringList{QStringLiteral("0206:000004E2")});
}

TEST_F(PlainDriveTest, DroppedAnswerStillDidTheWork)
{
    drive.drop_answer(QStringLiteral("SAVE!"));
    ask("ow:0201:00000007");
    // Silence does not mean failure here: the saved value below shows that the command was carried
    // out. The second "SAVE!" is answered, so the fault applies once.
    EXPECT_EQ(ask("SAVE!", 500), QStringList{});
    EXPECT_EQ(drive.saved_value(QStringLiteral("spdc_ctrl_gain")), 7u);
    EXPECT_EQ(ask("SAVE!", 500), QStringList{QStringLiteral("DONE")});
}

TEST_F(PlainDriveTest, AnAbsentObjectDoesNotExist)
{
    // Set by name but noticed through the address 0D0A; the object can be brought back, as the
    // second half shows.
    drive.set_absent(QStringLiteral("osc_data0"));
    EXPECT_TRUE(ask("or:0D0A").value(0).endsWith(QStringLiteral(":00040000")));
    drive.set_absent(QStringLiteral("osc_data0"), false);
    EXPECT_EQ(ask("or:0D0A"), QStringList{QStringLiteral("0D0A:00000000")});
}

// ---- the motion model

struct MotionStep {
    const char* line;
    // True if the answer is exactly "OK!"; an error answer or no answer counts as not accepted.
    bool accepted;
    // This and the next field describe the state after the line has been handled, not before.
    bool stage;
    bool moving;
};

struct MotionCase {
    const char* name;
    // Run in order on one drive, so each step starts from the state the previous ones left.
    std::vector<MotionStep> steps;
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class PlainDriveMotion : public PlainDriveTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(PlainDriveMotion, StartsAndStops)
{
    // Even with a time of 0 the Homing case expects motion after 22 and rest after 25, so homing
    // does not end by itself between the steps.
    drive.set_homing_ms(0);
    for (const MotionStep& s : GetParam().steps) {
        const QString a = ask(s.line).value(0);
        EXPECT_EQ(a == QLatin1String("OK!"), s.accepted) << s.line << " -> " << a.toStdString();
        EXPECT_EQ(drive.output_stage_on(), s.stage) << s.line;
        EXPECT_EQ(drive.moving(), s.moving) << s.line;
        // The status summary word shows the output stage; the actual speed the motion.
        const std::uint32_t status = *drive.value(QStringLiteral("rs232_stat_sum"));
        // Bit 14 of the summary word must agree with output_stage_on(), so the state seen over the
        // line and the one seen by the test cannot drift apart.
        EXPECT_EQ((status >> 14) & 1u, s.stage ? 1u : 0u) << s.line;
        EXPECT_EQ(*drive.value(QStringLiteral("ssel_n_act_disp")) != 0, s.moving) << s.line;
    }
}

// A setpoint or an identification may be given while the stage is off, but motion begins when 0F12
// is written with 1. Homing is different: without the stage it is refused. Taking away the cause
// of a motion leaves the stage on, whereas writing 2 ends the motion, even with a speed setpoint
// and homing both active, and turns the stage off.
INSTANTIATE_TEST_SUITE_P(
    Commands, PlainDriveMotion,
    ::testing::Values(
        MotionCase{"SpeedSetpoint",
                   {{"ow:0209:00001000", true, false, false},
                    {"ow:0F12:00000001", true, true, true},
                    {"ow:0209:00000000", true, true, false}}},
        MotionCase{"CorrectingAndTorqueSetpoints",
                   {{"ow:0F12:00000001", true, true, false},
                    {"ow:020A:FFFFF000", true, true, true},
                    {"ow:020A:00000000", true, true, false},
                    {"ow:0121:00010000", true, true, true},
                    {"ow:0121:00000000", true, true, false}}},
        MotionCase{"MotorOffStopsEverything",
                   {{"ow:0F12:00000001", true, true, false},
                    {"ow:0209:00001000", true, true, true},
                    {"ow:0F12:00000022", true, true, true},
                    {"ow:0F12:00000002", true, false, false}}},
        MotionCase{"Homing",
                   {{"ow:0F12:00000022", false, false, false},
                    {"ow:0F12:00000001", true, true, false},
                    {"ow:0F12:00000022", true, true, true},
                    {"ow:0F12:00000025", true, true, false}}},
        MotionCase{"PositionSetAndStopBit",
                   {{"ow:0F12:00000001", true, true, false},
                    {"ow:0F12:00050021", true, true, true},
                    {"ow:2600:00000001", true, true, false}}},
        MotionCase{"CourseAndCommand80",
                   {{"ow:0F12:00000001", true, true, false},
                    {"ow:0F12:00000051", true, true, true},
                    {"ow:0F12:00000050", true, true, false}}},
        MotionCase{"Identification",
                   {{"ow:0A0F:00000001", true, false, false},
                    {"ow:0F12:00000001", true, true, true},
                    {"ow:0A0F:00000000", true, true, false}}}),
    [](const ::testing::TestParamInfo<MotionCase>& i) { return std::string(i.param.name); });

TEST_F(PlainDriveTest, HomingEndsByItselfAndIsThenValid)
{
    drive.set_homing_ms(400);
    ask("ow:0F12:00000001");
    ask("ow:0F12:00000022");
    EXPECT_TRUE(drive.homing());
    // Bit 0 is set while homing runs and cleared at its end; bit 20 is then set to mark the result
    // as valid.
    EXPECT_EQ(*drive.value(QStringLiteral("rs232_stat_sum")) & 1u, 1u);
    pass(401);
    EXPECT_FALSE(drive.moving());
    const std::uint32_t status = *drive.value(QStringLiteral("rs232_stat_sum"));
    EXPECT_EQ(status & 1u, 0u);
    EXPECT_EQ((status >> 20) & 1u, 1u);
}

TEST_F(PlainDriveTest, IdentificationWaitsForTheOutputStageAndEnds)
{
    drive.set_motid_ms(300);
    ask("ow:0A0F:00000001");
    EXPECT_EQ(drive.value(QStringLiteral("eeval_motid_w_status")), 0x3u);  // running, wants the stage
    // Longer than the 300 ms of a run, yet it must not end: the time counts from the moment the
    // output stage comes on.
    pass(500);
    EXPECT_TRUE(drive.identifying());
    ask("ow:0F12:00000001");
    EXPECT_EQ(drive.value(QStringLiteral("eeval_motid_w_status")), 0x1u);
    pass(301);
    EXPECT_FALSE(drive.identifying());
    // The control object returns to zero by itself, so a host can see the end of the run without
    // stopping it.
    EXPECT_EQ(drive.value(QStringLiteral("srvc_motid_ctrl")), 0u);
    EXPECT_EQ(drive.value(QStringLiteral("eeval_motid_w_status")), 0u);
    // Motor Off during a run ends it as failed.
    ask("ow:0A0F:00000001");
    // The stage was left on by the first run, so the second is already under way when it is
    // switched off.
    ask("ow:0F12:00000002");
    EXPECT_EQ(drive.value(QStringLiteral("eeval_motid_w_status")), 0x10000u);
}

}  // namespace
}  // namespace tvx::test
