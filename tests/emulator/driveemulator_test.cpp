// The drive emulator on the wire: every command family, the drive's error answers, position
// sets, rates, pacing and the fault knobs.
#include "emulator/driveemulator.h"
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

}  // namespace
