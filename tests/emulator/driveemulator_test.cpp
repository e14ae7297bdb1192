// The drive emulator on the wire: every command family, the drive's error answers, position
// sets, rates, pacing and the fault knobs.
#include "emulator/driveemulator.h"

#include <QSet>
#include "support/testsupport.h"

#include <gtest/gtest.h>


using tvx::MemoryPortPair;
using namespace tvx::emu;

namespace {

QString checksum(const QString& text)
{
    unsigned sum = 0;
    for (char c : (text.toUpper() + QLatin1Char(':')).toLatin1())
        sum += static_cast<unsigned char>(c);
    return QString::asprintf("%02X", sum & 0xFFu);
}

class Wire : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
        emu.attach(pair);
    }

    // Sends a line (CR added) and returns everything the drive has sent by then.
    QByteArray raw(const QString& line)
    {
        pair.host().write(line.toLatin1() + '\r');
        emu.poll();
        return pair.host().read_all();
    }
    QString ask(const QString& line) { return QString::fromLatin1(raw(line)); }
    QString drain()
    {
        emu.poll();
        return QString::fromLatin1(pair.host().read_all());
    }

    tvx::test::ManualClock clock;
    MemoryPortPair pair;
    DriveEmulator emu;
};

TEST_F(Wire, ObjectReadInternalValueAndLimits)
{
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"or:0030", "0030:00010000\r"},         // value
        {"oi:0040", "0040:00080000\r"},         // internal value of an object with one
        {"oi:0030", "0030:00010000\r"},         // without one: the value
        {"on:0030", "0030:00000000\r"},         // lower limit
        {"ox:0030", "0030:00FFFFFF\r"},         // upper limit
        {"or:0032", "0032:00300000\r"},
        {"on:0050", "On:00020000\r"},           // no lower limit
        {"ox:0050", "Ox:00030000\r"},           // no upper limit
        {"or:1:0010", "0010:00000002\r"},       // RS232 module
        {"on:1:0010", "0010:00000000\r"},
        {"ox:1:0010", "0010:00000006\r"},
        {"or:2:0100", "0100:00000001\r"},       // CAN module
        {"ox:0100", "0100:0000007F\r"},         // CAN limits are asked without prefix
        {"or:0010", "Or:00040000\r"},           // the RS232 object is not a NORM object
        {"or:7777", "Or:00040000\r"},           // absent (also the exists test's answer)
        {"or:0014", "0014:00008000\r"},         // exists
        {"OR:0014", "0014:00008000\r"},         // commands in capitals
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(QString::fromLatin1(c.line)), QString::fromLatin1(c.answer)) << c.line;
    EXPECT_EQ(emu.transcript().size(), static_cast<qsizetype>(std::size(cases)));
    EXPECT_EQ(emu.transcript().first(), QStringLiteral("or:0030"));
}

TEST_F(Wire, WriteChecksLimitsAndAccess)
{
    struct Case {
        const char* line;
        const char* answer;
        const char* object;
        qint32 value_after;
    } cases[] = {
        {"ow:0030:00000123", "OK!\r", "spdc_ctrl_gain", 0x123},
        {"ow:0030:01000000", "Ow:00000003\r", "spdc_ctrl_gain", 0x123},  // too big, refused
        {"ow:0032:FFFFFFFF", "Ow:00000002\r", "spdc_n_ref_lim_pos", 0x300000},  // signed -1 < 0
        {"ow:0040:00300000", "Ow:00000005\r", "currc_i_max", 0x200000},  // restricted to the maximum
        {"ow:0040:FFFFFFF0", "Ow:00000004\r", "currc_i_max", 0},         // restricted to the minimum
        {"ow:0014:00000001", "Ow:00050000\r", "rs232_stat_sum", 0x8000},  // read only
        {"ow:0060:00000001", "Ow:00050000\r", "srvc_reserved", 0},       // neither read nor write
        {"ow:0050:FFFFFFFF", "OK!\r", "posc_kv", -1},                     // no limits
        {"ow:1:0010:00000004", "OK!\r", "rs232_unit_x_decimals", 4},
        {"ow:2:0100:00000080", "Ow:00000003\r", "can_node_id", 1},
        {"ow:7777:00000001", "Ow:00040000\r", nullptr, 0},
        {"ow:0030:12G4", "Ow:00000008\r", "spdc_ctrl_gain", 0x123},      // not a number
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ask(QString::fromLatin1(c.line)), QString::fromLatin1(c.answer)) << c.line;
        if (c.object) {
            qint32 v = 0;
            ASSERT_TRUE(emu.value(QString::fromLatin1(c.object), &v));
            EXPECT_EQ(v, c.value_after) << c.line;
        }
    }
    // The internal value follows a write only where the object has none of its own.
    qint32 intern = 0;
    ASSERT_TRUE(emu.intern_value(QStringLiteral("currc_i_max"), &intern));
    EXPECT_EQ(intern, 0x80000);
    ASSERT_TRUE(emu.intern_value(QStringLiteral("spdc_ctrl_gain"), &intern));
    EXPECT_EQ(intern, 0x123);
}

TEST_F(Wire, ErrorAnswersPerObject)
{
    emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 0x8000003, 2);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("Or:08000003\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:0030:00000001")), QStringLiteral("Ow:08000003\r"));
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));  // used up

    emu.set_error_answer(QStringLiteral("posi_bus0_a_acc"), 0x8000004);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ask(QStringLiteral("on:2702")), QStringLiteral("On:08000004\r"));
    emu.clear_error_answer(QStringLiteral("posi_bus0_a_acc"));
    EXPECT_EQ(ask(QStringLiteral("on:2702")), QStringLiteral("2702:00000001\r"));
}

// The error answer's second character, which the protocol leaves free: the request's letter,
// one fixed character, or one that varies from answer to answer (letters of other request
// kinds among them), also in the answers a model makes; value answers keep their form.
TEST_F(Wire, ErrorAnswersFillTheirFreeSecondCharacterAsTold)
{
    emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 0x8000003);
    EXPECT_EQ(emu.error_letter(), ErrorLetter::echo);
    EXPECT_EQ(ask(QStringLiteral("ow:0030:00000001")), QStringLiteral("Ow:08000003\r"));
    emu.set_error_letter(ErrorLetter::fixed, QLatin1Char('R'));
    EXPECT_EQ(ask(QStringLiteral("ow:0030:00000001")), QStringLiteral("OR:08000003\r"));
    EXPECT_EQ(ask(QStringLiteral("on:0030")), QStringLiteral("OR:08000003\r"));
    EXPECT_EQ(emu.answers().last(), QStringLiteral("OR:08000003"));

    emu.set_error_letter(ErrorLetter::vary);
    QSet<QChar> seen;
    for (int i = 0; i < 14; ++i) {
        const QString a = ask(QStringLiteral("or:0030"));
        ASSERT_EQ(a.size(), 12) << a.toStdString();
        EXPECT_TRUE(a.startsWith(QLatin1Char('O')) && a.mid(2) == QStringLiteral(":08000003\r")) << a.toStdString();
        seen.insert(a.at(1));
    }
    for (const QChar c : {QLatin1Char('R'), QLatin1Char('w'), QLatin1Char('N'), QLatin1Char('x'), QLatin1Char('i')})
        EXPECT_TRUE(seen.contains(c)) << c.toLatin1();
    emu.clear_error_answer(QStringLiteral("spdc_ctrl_gain"));
    emu.clear_faults();
    EXPECT_EQ(emu.error_letter(), ErrorLetter::vary);  // not a fault: it stays
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));
    emu.set_error_letter(ErrorLetter::echo);
    EXPECT_EQ(ask(QStringLiteral("or:7FFF")), QStringLiteral("Or:00040000\r"));

    ErrorLetter mode{};
    QChar letter;
    EXPECT_TRUE(error_letter_from_text(QStringLiteral("vary"), &mode, &letter));
    EXPECT_EQ(mode, ErrorLetter::vary);
    EXPECT_TRUE(error_letter_from_text(QStringLiteral("echo"), &mode, &letter));
    EXPECT_EQ(mode, ErrorLetter::echo);
    // Any one character a line carries is a fixed letter, and the answer carries it; the line's
    // end, the bytes a receiver drops, a character beyond one byte and a longer word are not.
    const struct {
        QString text;
        bool taken;
    } cases[] = {
        {QStringLiteral("z"), true},         {QStringLiteral(":"), true},        {QStringLiteral(" "), true},
        {QStringLiteral("\t"), true},        {QStringLiteral("0"), true},        {QStringLiteral("O"), true},
        {QString(QChar(0xE9)), true},        {QStringLiteral("\r"), false},      {QStringLiteral("\n"), false},
        {QString(QChar(0)), false},          {QString(QChar(0x20AC)), false},    {QStringLiteral("often"), false},
        {QString(), false},
    };
    emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 0x8000003);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        mode = ErrorLetter::echo;
        EXPECT_EQ(error_letter_from_text(c.text, &mode, &letter), c.taken);
        if (!c.taken)
            continue;
        EXPECT_EQ(mode, ErrorLetter::fixed);
        EXPECT_EQ(letter, c.text.at(0));
        emu.set_error_letter(mode, letter);
        EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("O%1:08000003\r").arg(c.text));
    }
    emu.clear_error_answer(QStringLiteral("spdc_ctrl_gain"));
}

TEST_F(Wire, PositionSetsShareCopiesInGroupsOfSixteen)
{
    EXPECT_EQ(ask(QStringLiteral("ow:2700:00000005")), QStringLiteral("OK!\r"));
    EXPECT_EQ(emu.position_set(), 5);
    EXPECT_EQ(ask(QStringLiteral("ow:2704:00001234")), QStringLiteral("OK!\r"));  // shared: lands in set 0
    EXPECT_EQ(ask(QStringLiteral("ow:2701:00000077")), QStringLiteral("OK!\r"));  // kept per set
    EXPECT_EQ(ask(QStringLiteral("ow:2710:00000099")), QStringLiteral("OK!\r"));  // 0x2710: kept per set
    EXPECT_EQ(ask(QStringLiteral("or:2700")), QStringLiteral("2700:00000005\r"));

    qint32 v = 0;
    for (int set : {0, 1, 15}) {
        ASSERT_TRUE(emu.value_in_set(QStringLiteral("posi_bus0_v_max"), set, &v));
        EXPECT_EQ(v, 0x1234) << set;
    }
    ASSERT_TRUE(emu.value_in_set(QStringLiteral("posi_bus0_v_max"), 16, &v));
    EXPECT_EQ(v, 0x100000);
    ASSERT_TRUE(emu.value_in_set(QStringLiteral("posi_bus0_x_end_h"), 0, &v));
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(emu.value_in_set(QStringLiteral("posi_bus0_x_end_h"), 5, &v));
    EXPECT_EQ(v, 0x77);
    ASSERT_TRUE(emu.value_in_set(QStringLiteral("posi_bus0_x_target"), 4, &v));
    EXPECT_EQ(v, 0);

    // Sets 64..71 are independent; a pointer beyond 71 is refused.
    EXPECT_EQ(ask(QStringLiteral("ow:2700:00000041")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("or:2704")), QStringLiteral("2704:00100000\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:2700:00000048")), QStringLiteral("Ow:00000003\r"));
    EXPECT_EQ(emu.position_set(), 65);

    // Bit 15 of stat_conf2_1: every set keeps its own copies.
    EXPECT_EQ(ask(QStringLiteral("ow:0036:00008000")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:2700:00000003")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:2704:00000042")), QStringLiteral("OK!\r"));
    ASSERT_TRUE(emu.value_in_set(QStringLiteral("posi_bus0_v_max"), 3, &v));
    EXPECT_EQ(v, 0x42);
    ASSERT_TRUE(emu.value_in_set(QStringLiteral("posi_bus0_v_max"), 2, &v));
    EXPECT_NE(v, 0x42);
}

TEST_F(Wire, ChecksumModeLinesAreAnsweredWithChecksums)
{
    const QString read = QStringLiteral("OR:0030");
    const QString body = QStringLiteral("0030:00010000");
    EXPECT_EQ(ask(read + QLatin1Char(':') + checksum(read)), body + QLatin1Char(':') + checksum(body) + QLatin1Char('\r'));
    const QString limit = QStringLiteral("OX:1:0010");
    const QString lbody = QStringLiteral("0010:00000006");
    EXPECT_EQ(ask(limit + QLatin1Char(':') + checksum(limit)), lbody + QLatin1Char(':') + checksum(lbody) + QLatin1Char('\r'));
    // A write carries a checksum too, but its answer stays "OK!".
    const QString write = QStringLiteral("OW:0030:00000007");
    EXPECT_EQ(ask(write + QLatin1Char(':') + checksum(write)), QStringLiteral("OK!\r"));
    qint32 v = 0;
    ASSERT_TRUE(emu.value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 7);
    // A request whose checksum does not fit was garbled on the way: no answer.
    EXPECT_EQ(ask(read + QStringLiteral(":00")), QString());
    // The transcript keeps the lines as received.
    EXPECT_EQ(emu.transcript().first(), read + QLatin1Char(':') + checksum(read));
}

TEST_F(Wire, WordImageWithTwoStageAndImmediateWrites)
{
    // Two stages: echo with "?", then "OK!" stores and answers the done line.
    EXPECT_EQ(ask(QStringLiteral("SIP:123:00FF")), QStringLiteral("0123:CIP:0123:00FF?\r"));
    EXPECT_EQ(emu.word(0x123), 0);
    EXPECT_EQ(ask(QStringLiteral("OK!")), QStringLiteral("0123:DONE\r"));
    EXPECT_EQ(emu.word(0x123), 0xFF);
    EXPECT_EQ(ask(QStringLiteral("RIP:123")), QStringLiteral("0123:CIP:0123:00FF\r"));

    // A long: high word at the address, low word two above.
    EXPECT_EQ(ask(QStringLiteral("SIPL:200:12345678")), QStringLiteral("0200:CIPL:0200:12345678?\r"));
    EXPECT_EQ(ask(QStringLiteral("OK!")), QStringLiteral("0200:DONE\r"));
    EXPECT_EQ(emu.word(0x200), 0x1234);
    EXPECT_EQ(emu.word(0x202), 0x5678);
    EXPECT_EQ(ask(QStringLiteral("RIPL:200")), QStringLiteral("0200:CIPL:0200:12345678\r"));

    // Immediate: echo without "?", stored at once, no confirmation.
    EXPECT_EQ(ask(QStringLiteral("SIP:124:ABCD!")), QStringLiteral("0124:CIP:0124:ABCD\r"));
    EXPECT_EQ(emu.word(0x124), 0xABCD);
    EXPECT_EQ(ask(QStringLiteral("SIPL:300:00000001!")), QStringLiteral("0300:CIPL:0300:00000001\r"));
    EXPECT_EQ(emu.word(0x302), 1);

    // A write that is not confirmed at once is dropped; "OK!" without a write is an error.
    EXPECT_EQ(ask(QStringLiteral("SIP:125:0001")), QStringLiteral("0125:CIP:0125:0001?\r"));
    EXPECT_EQ(ask(QStringLiteral("RIP:125")), QStringLiteral("0125:CIP:0125:0000\r"));
    EXPECT_EQ(ask(QStringLiteral("OK!")), QStringLiteral("ERROR!\r"));
    EXPECT_EQ(emu.word(0x125), 0);

    // Malformed address or value.
    for (const char* bad : {"RIP:12", "RIP:1234", "SIP:123:FF", "RIPL:XYZ"})
        EXPECT_EQ(ask(QString::fromLatin1(bad)), QStringLiteral("ERROR!\r")) << bad;
}

TEST_F(Wire, OscilloscopeBlocksFromTheRecording)
{
    std::vector<qint32> rec(40);
    for (int i = 0; i < 40; ++i)
        rec[static_cast<std::size_t>(i)] = i - 20;
    emu.set_recording(2, rec);
    QString expected = QStringLiteral("COD:2:01:");
    for (int i = 16; i < 32; ++i)
        expected += QString::asprintf("%08X", static_cast<unsigned>(i - 20));
    EXPECT_EQ(ask(QStringLiteral("ROD:2:01")), expected + QLatin1Char('\r'));
    // Beyond the recording: zeros. In checksum mode the answer ends in ":XX".
    const QString req = QStringLiteral("ROD:2:0F");
    const QString zeros = QStringLiteral("COD:2:0F:") + QString(128, QLatin1Char('0'));
    EXPECT_EQ(ask(req + QLatin1Char(':') + checksum(req)), zeros + QLatin1Char(':') + checksum(zeros) + QLatin1Char('\r'));
    EXPECT_EQ(ask(QStringLiteral("ROD:4:00")), QStringLiteral("ERROR!\r"));
    // The default recording of channel 3 counts the samples.
    EXPECT_EQ(ask(QStringLiteral("ROD:3:02")).mid(9, 8), QStringLiteral("00000020"));
}

TEST_F(Wire, SaveInitAndBootQuery)
{
    emu.set_save_ms(300);
    EXPECT_EQ(ask(QStringLiteral("ow:0030:00000055")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("SAVE!")), QString());  // takes a while
    clock.advance(299);
    EXPECT_EQ(drain(), QString());
    clock.advance(1);
    EXPECT_EQ(drain(), QStringLiteral("DONE\r"));
    qint32 v = 0;
    ASSERT_TRUE(emu.saved_value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 0x55);

    emu.set_init_ms(0);
    EXPECT_EQ(ask(QStringLiteral("INIT!")), QStringLiteral("DONE\r"));
    ASSERT_TRUE(emu.value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 0x10000);  // the default parameter set
    ASSERT_TRUE(emu.saved_value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, 0x55);     // not saved by INIT!

    emu.refuse_boot_query(2);
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("ERROR!\r"));
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("ERROR!\r"));
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("APPLICATION\r"));
    EXPECT_EQ(ask(QStringLiteral("XYZ")), QStringLiteral("ERROR!\r"));

    emu.set_firmware_present(false);
    EXPECT_EQ(ask(QStringLiteral("BOOT?")), QStringLiteral("SERVICE\r"));
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("unknown command\r"));
}

TEST_F(Wire, ResetIsSilentThenRestartsFromTheSavedSetAtThePowerOnRate)
{
    emu.set_restart_ms(1500);
    EXPECT_EQ(ask(QStringLiteral("ow:0030:00000077")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("ow:2700:00000009")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("BAUD19200")), QStringLiteral("OK!\r"));
    EXPECT_EQ(emu.baud(), 19200);
    pair.host().set_baud(19200);

    EXPECT_EQ(ask(QStringLiteral("RESET!")), QString());
    EXPECT_TRUE(emu.restarting());
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QString());  // deaf while restarting
    clock.advance(1499);
    EXPECT_EQ(drain(), QString());
    clock.advance(1);
    emu.poll();
    EXPECT_FALSE(emu.restarting());
    EXPECT_EQ(emu.restart_count(), 1);
    EXPECT_EQ(emu.baud(), 9600);
    EXPECT_EQ(emu.position_set(), 0);
    pair.host().set_baud(9600);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));  // unsaved value lost
    EXPECT_EQ(emu.transcript().last(), QStringLiteral("or:0030"));
    EXPECT_EQ(emu.transcript().count(QStringLiteral("or:0030")), 1);  // the one sent while deaf is not there
}

// A behaviour of its own, plugged in as later drive behaviours are: a counter object that
// runs with the clock, a write it refuses, a command of its own, and the events it hears.
class CounterModel final : public DriveModel {
public:
    void bind(DriveContext& d) override { counter = d.objects().find(QStringLiteral("posc_kv")); }
    bool on_read(DriveContext&, int index, int, ValueKind kind, qint32* value) override
    {
        if (index != counter || kind != ValueKind::value)
            return false;
        *value = static_cast<qint32>(elapsed_us / 1000);
        return true;
    }
    WriteResult on_write(DriveContext&, int index, int, ValueKind kind, qint32 value) override
    {
        if (index != counter || kind != ValueKind::value)
            return WriteResult::next();
        if (value != 0)
            return WriteResult::refuse(rc_invalid_value);
        started_us = now_us;
        elapsed_us = 0;
        return WriteResult::done();
    }
    bool on_command(DriveContext& d, const Request& r) override
    {
        if (r.cmd != QLatin1String("CNT?"))
            return false;
        d.reply(d.hex(static_cast<quint32>(elapsed_us / 1000), 4), r.checksum, r.t);
        return true;
    }
    void on_tick(DriveContext&, qint64 now) override
    {
        now_us = now;
        elapsed_us = now - started_us;
    }
    qint64 next_tick_us() const override { return now_us + 1000; }
    void on_event(DriveContext&, DriveEvent event, qint64) override { events << static_cast<int>(event); }

    int counter = -1;
    qint64 now_us = 0;
    qint64 started_us = 0;
    qint64 elapsed_us = 0;
    QList<int> events;
};

TEST_F(Wire, AddedModelTakesReadsWritesCommandsAndTime)
{
    emu.add_model(std::make_unique<CounterModel>());
    CounterModel* m = emu.model<CounterModel>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(emu.model<CounterModel>(), m);

    EXPECT_EQ(ask(QStringLiteral("ow:0050:00000000")), QStringLiteral("OK!\r"));  // starts the count
    clock.advance(250);
    EXPECT_EQ(ask(QStringLiteral("or:0050")), QStringLiteral("0050:000000FA\r"));
    qint32 v = 0;
    ASSERT_TRUE(emu.value(QStringLiteral("posc_kv"), &v));
    EXPECT_EQ(v, 250);
    EXPECT_GE(emu.next_due_us(), emu.now_us());  // the model asks to be woken
    // The protocol still checks access and limits first; then the model decides.
    EXPECT_EQ(ask(QStringLiteral("ow:0050:00000007")), QStringLiteral("Ow:00000008\r"));
    EXPECT_EQ(ask(QStringLiteral("CNT?")), QStringLiteral("00FA\r"));
    EXPECT_EQ(ask(QStringLiteral("CNT!")), QStringLiteral("ERROR!\r"));
    // Other objects still go to the plain objects.
    EXPECT_EQ(ask(QStringLiteral("ow:0030:00000055")), QStringLiteral("OK!\r"));
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00000055\r"));

    emu.set_save_ms(0);
    emu.set_restart_ms(10);
    EXPECT_EQ(ask(QStringLiteral("SAVE!")), QStringLiteral("DONE\r"));
    EXPECT_EQ(ask(QStringLiteral("RESET!")), QString());
    clock.advance(10);
    emu.poll();
    EXPECT_EQ(m->events, (QList<int>{static_cast<int>(DriveEvent::save), static_cast<int>(DriveEvent::reset),
                                     static_cast<int>(DriveEvent::restart)}));
}

TEST_F(Wire, RatesThatDifferGarbleBothDirections)
{
    // The drive switches after its answer, which still goes out at the old rate.
    EXPECT_EQ(ask(QStringLiteral("BAUD38400")), QStringLiteral("OK!\r"));
    EXPECT_EQ(emu.baud(), 38400);
    EXPECT_EQ(pair.device().baud(), 38400);
    EXPECT_FALSE(pair.rates_match());
    const QByteArray noise = raw(QStringLiteral("or:0030"));
    EXPECT_FALSE(noise.isEmpty());
    for (char c : noise)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x80) << int(c);  // never a line end
    pair.host().set_baud(38400);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));
    EXPECT_EQ(ask(QStringLiteral("BAUD12345")), QStringLiteral("ERROR!\r"));
    EXPECT_EQ(emu.baud(), 38400);
}

TEST_F(Wire, FaultsHitTheNextAnswers)
{
    struct Case {
        Fault fault;
        const char* answer;
    } cases[] = {
        {Fault::silence, ""},
        {Fault::garbage, "#?*~%&+\r"},
        {Fault::wrong_length, "0030:0001000\r"},
        {Fault::drop_byte, "0030:0010000\r"},
        {Fault::corrupt_byte, "0030:0~010000\r"},
    };
    for (const Case& c : cases) {
        emu.inject(c.fault);
        EXPECT_EQ(ask(QStringLiteral("or:0030")), QString::fromLatin1(c.answer));
        EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));  // one answer only
    }
    emu.inject(Fault::silence, 2);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QString());
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QString());
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));

    // A flipped bit 4 of the last digit: 0 becomes a blank, 4 a "$".
    emu.inject(Fault::bit_flip);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:0001000 \r"));
    emu.set_value(QStringLiteral("posc_kv"), 0x24);
    emu.inject(Fault::bit_flip);
    EXPECT_EQ(ask(QStringLiteral("or:0050")), QStringLiteral("0050:0000002$\r"));
    emu.inject(Fault::stale_duplicate);
    EXPECT_EQ(ask(QStringLiteral("ow:0030:00000001")), QStringLiteral("OK!\rOK!\r"));
    EXPECT_EQ(emu.wire_answers().mid(emu.wire_answers().size() - 2), (QStringList{"OK!", "OK!"}));

    emu.set_lower_case_hex(true);
    emu.set_value(QStringLiteral("posc_kv"), static_cast<qint32>(0xABCDEF12));
    EXPECT_EQ(ask(QStringLiteral("or:0050")), QStringLiteral("0050:abcdef12\r"));
    emu.set_lower_case_hex(false);

    emu.set_stray_bytes(true);
    EXPECT_EQ(raw(QStringLiteral("ow:0030:00000001")), QByteArray("O\nK\0!\r", 6));
    emu.set_stray_bytes(false);

    emu.set_answer_delay_ms(40);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QString());
    clock.advance(40);
    EXPECT_EQ(drain(), QStringLiteral("0030:00000001\r"));
    emu.clear_faults();

    // A late answer comes after the late time, and the answers behind it wait for it.
    emu.set_late_ms(3000);
    emu.inject(Fault::late);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QString());
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QString());
    clock.advance(3000);
    EXPECT_EQ(drain(), QStringLiteral("0030:00000001\r0030:00000001\r"));

    // A reset in the middle of an answer: half of it, then silence until the restart.
    emu.set_restart_ms(100);
    emu.inject(Fault::reset_mid_answer);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00"));
    EXPECT_TRUE(emu.restarting());
    clock.advance(100);
    emu.poll();
    EXPECT_EQ(emu.restart_count(), 1);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QStringLiteral("0030:00010000\r"));
}

TEST_F(Wire, PeriodicFaultsHitEveryNthAnswerUntilSwitchedOff)
{
    emu.set_fault_every(Fault::garbage, 3);
    QStringList got;
    for (int i = 0; i < 6; ++i)
        got << ask(QStringLiteral("or:0030"));
    const QString good = QStringLiteral("0030:00010000\r");
    const QString junk = QStringLiteral("#?*~%&+\r");
    EXPECT_EQ(got, (QStringList{good, good, junk, good, good, junk}));
    EXPECT_EQ(emu.answers().count(QStringLiteral("0030:00010000")), 6);  // what the drive meant
    EXPECT_EQ(emu.wire_answers().count(QStringLiteral("#?*~%&+")), 2);  // what the line carried
    emu.set_fault_every(Fault::garbage, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ask(QStringLiteral("or:0030")), good);
    emu.set_fault_every(Fault::silence, 1);
    EXPECT_EQ(ask(QStringLiteral("or:0030")), QString());
    emu.clear_faults();
    EXPECT_EQ(ask(QStringLiteral("or:0030")), good);
    for (tvx::emu::Fault f : tvx::emu::all_faults()) {
        Fault back{};
        ASSERT_TRUE(tvx::emu::fault_from_name(tvx::emu::fault_name(f), &back));
        EXPECT_EQ(back, f);
    }
    Fault none{};
    EXPECT_FALSE(tvx::emu::fault_from_name(QStringLiteral("gremlins"), &none));
}

TEST_F(Wire, PacingSendsElevenBitsPerCharacter)
{
    // 9600 baud: 11 bits take 1146 us, so a 14-character answer needs about 16 ms.
    emu.set_pacing(true);
    pair.host().write("or:0030\r");  // 8 characters arrive in 9.2 ms
    emu.poll();
    EXPECT_EQ(pair.host().read_all(), QByteArray());
    clock.advance(9);
    emu.poll();
    EXPECT_EQ(pair.host().read_all(), QByteArray());  // the CR is still on the line
    clock.advance(1 + 8);  // 10 ms: request taken; 18 ms: about seven characters out
    emu.poll();
    const QByteArray part = pair.host().read_all();
    EXPECT_GE(part.size(), 6);
    EXPECT_LE(part.size(), 8);
    clock.advance(100);
    emu.poll();
    EXPECT_EQ(part + pair.host().read_all(), QByteArray("0030:00010000\r"));
    EXPECT_EQ(emu.next_due_us(), -1);  // nothing left to do
}

TEST(DriveEmulatorLoad, WithoutDataFilesTheBuiltInSetServes)
{
    QTemporaryDir empty;
    DriveEmulator emu(empty.path());
    EXPECT_FALSE(emu.load_error().isEmpty());
    EXPECT_TRUE(emu.has_object(QStringLiteral("posi_bus0_pointer")));
    EXPECT_TRUE(DriveEmulator().load_error().isEmpty());
}

}  // namespace
