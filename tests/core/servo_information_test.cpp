/*
 * Checks the device list that TServoInformation builds from a motor.ini, and the drive identity it
 * holds beside that list. The list tests build the object from a fixture or a temporary ini text,
 * then read it back by iteration, by lookup or by index. The identity tests call setters and read
 * the derived texts and words, and one test covers the type codes of TTechModInformation. Tests
 * that provoke messages create a ScriptedBoxes and register the expected text before the call that
 * shows it. The last test reads the shipped motor.ini instead of a fixture.
 */
#include "core/servo_information.h"

#include "support/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using tvx::rec_regler_neu;
using tvx::TServoInformation;
using tvx::TTechModInformation;

namespace {

QString fixture() { return tvx::test::fixtures_dir() + QStringLiteral("/devicelist/motor.ini"); }

// A motor.ini in a temporary folder.
class TempIni {
public:
    // The folder exists as long as this object does, because QTemporaryDir removes it on
    // destruction. A TServoInformation must therefore be built from path() while the TempIni is
    // alive.
    explicit TempIni(const QByteArray& text)
    {
        m_path = m_dir.path() + QStringLiteral("/motor.ini");
        tvx::test::write_file(m_path, text);
    }
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The expected rows follow file order, not number order, and 0x1115 stands there twice, so the
// list neither sorts nor merges equal numbers. Section indexes are hexadecimal: the tenth entry is
// 000A, and a decimal index would end the list after nine.
TEST(DeviceList, ReadsTheFixtureInOrderUpToTheFirstGap)
{
    const TServoInformation s(fixture());
    struct Expect {
        std::uint32_t number;
        const char* name;
        std::int32_t nom, max;
    };
    const Expect expected[] = {
        {0x1115, "KVL-2 03/06", 3000, 6000},
        {0x1122, "KVL-2 06/12", 6000, 12000},         // section name in other case
        {0x1133, "KVL-2 12/25", 100000, 200000},      // currents missing: defaults
        {0x1115, "KVL-2 03/06 twin", 1, 2},
        {0xFFFFFFFFu, "all bits", 100000, 16},        // negative current: default
        {6, "six", 100000, 200000},
        {7, "seven", 100000, 200000},
        {8, "eight", 100000, 200000},
        {9, "nine", 100000, 200000},
        {0xA, "ten", 100000, 200000},                  // index 000A
        {0xB, "eleven", 100000, 200000},
    };
    // ASSERT rather than EXPECT: the loop indexes devices() by the expected rows, so a shorter
    // list must end the test before it reads past the end.
    ASSERT_EQ(s.device_count(), static_cast<int>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const rec_regler_neu& d = s.devices()[i];
        EXPECT_EQ(d.number, expected[i].number) << i;
        EXPECT_EQ(d.name, QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(d.i_nom_dev, expected[i].nom) << i;
        EXPECT_EQ(d.i_max_dev, expected[i].max) << i;
    }
}

TEST(DeviceList, IterationAndLookups)
{
    TServoInformation s(fixture());
    rec_regler_neu e;
    ASSERT_TRUE(s.findfirst(e));
    QStringList names{e.name};
    // findfirst already delivered the first record, so this loop adds the remaining ones. A
    // findnext that returns false adds nothing, which is why the number of names must equal
    // device_count().
    while (s.findnext(e))
        names << e.name;
    EXPECT_EQ(names.size(), s.device_count());
    EXPECT_EQ(names.front(), QStringLiteral("KVL-2 03/06"));
    EXPECT_EQ(names.back(), QStringLiteral("eleven"));
    EXPECT_FALSE(s.findnext(e));  // stays behind the end

    rec_regler_neu by_number;
    // The record is both key and result: the caller fills in one field, and a hit fills in the
    // others.
    by_number.number = 0x1115;
    ASSERT_TRUE(s.find_by_number(by_number));
    EXPECT_EQ(by_number.name, QStringLiteral("KVL-2 03/06"));  // the first of two
    EXPECT_EQ(by_number.i_nom_dev, 3000);

    rec_regler_neu by_name;
    by_name.name = QStringLiteral("KVL-2 12/25");
    ASSERT_TRUE(s.find_by_name(by_name));
    EXPECT_EQ(by_name.number, 0x1133u);
    // Differs from a listed name only in letter case, so the name lookup is case sensitive.
    rec_regler_neu other_case;
    other_case.name = QStringLiteral("kvl-2 12/25");
    EXPECT_FALSE(s.find_by_name(other_case));
    rec_regler_neu missing;
    missing.number = 0x4444;
    EXPECT_FALSE(s.find_by_number(missing));
}

TEST(DeviceList, DeviceNames)
{
    TServoInformation s(fixture());
    s.set_device_type(0x1115);
    EXPECT_EQ(s.get_device_name(), QStringLiteral("KVL-2 03/06"));
    // Decimal 4369 is 0x1111, a number the fixture does not list. The fallback text is built from
    // the number in upper-case hex without leading zeros, as 0xABC shows next.
    s.set_device_type(4369);
    EXPECT_EQ(s.get_device_name(), QStringLiteral("device 0x1111"));
    s.set_device_type(0xABC);
    EXPECT_EQ(s.get_device_name(), QStringLiteral("device 0xABC"));
}

// Three ways to get no entry: an empty file, a list that starts at index 0002, and a first section
// whose number is empty. In each case a device type still gets its fallback name, and a failed
// findfirst leaves the caller's record as it was.
TEST(DeviceList, MissingFileOrFirstSectionGivesAnEmptyList)
{
    tvx::test::ScriptedBoxes boxes;
    for (const QByteArray& text : {QByteArray(), QByteArray("[dev_name_0002]\r\nnumber=1111\r\n"),
                                   QByteArray("[dev_name_0001]\r\nnumber=\r\nname=x\r\n")}) {
        const TempIni ini(text);
        TServoInformation s(ini.path());
        EXPECT_EQ(s.device_count(), 0);
        s.set_device_type(4369);
        EXPECT_EQ(s.get_device_name(), QStringLiteral("device 0x1111"));
        // Scripted once per round, directly before findfirst. The check after the loop thus covers
        // three messages, one for each text.
        boxes.expect(QStringLiteral("fatal error: TServoInformation.findfirst: empty servo list!"));
        rec_regler_neu e;
        e.name = QStringLiteral("untouched");
        EXPECT_FALSE(s.findfirst(e));
        EXPECT_EQ(e.name, QStringLiteral("untouched"));
        EXPECT_FALSE(s.findnext(e));
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(DeviceList, InvalidNumberStopsTheListWithOneMessage)
{
    // One reason per entry: a digit outside hex, nine hex digits (0x100000000 is one more than 32
    // bits hold), a 0x prefix, a sign, and a space inside. The third section is valid, so a count
    // of 1 shows that reading stops at the bad entry instead of skipping it.
    const char* bad_numbers[] = {"12G4", "100000000", "0x12", "-1", "1 2"};
    for (const char* bad : bad_numbers) {
        tvx::test::ScriptedBoxes boxes;
        const TempIni ini(QByteArray("[dev_name_0001]\nnumber=1111\nname=first\n[dev_name_0002]\nnumber=") + bad +
                          "\nname=bad\n[dev_name_0003]\nnumber=1133\n");
        // The two-argument form of arg() replaces both markers in one pass, so a percent sign in
        // the temporary path cannot be taken for a marker.
        boxes.expect(QStringLiteral("fatal error 1 TServoInformation.create (%1): invalid device number %2")
                         .arg(ini.path(), QString::fromUtf8(bad)));
        const TServoInformation s(ini.path());
        ASSERT_EQ(s.device_count(), 1) << bad;
        EXPECT_EQ(s.devices()[0].number, 0x1111u);
        EXPECT_TRUE(boxes.all_consumed()) << bad;
    }
}

TEST(DeviceList, OverflowReadsTwentyAndReportsTheRestOnce)
{
    QByteArray text;
    // Number and section index are both written in hex. For i = 20 the section is dev_name_0014
    // and the number text is 14, which reads back as 20. With 23 sections and room for 20, the
    // message has to name 3.
    for (int i = 1; i <= 23; ++i)
        text += (QStringLiteral("[") + TServoInformation::device_section(i) + QStringLiteral("]\nnumber=") +
                 QString::number(i, 16) + QStringLiteral("\nname=d") + QString::number(i) + QStringLiteral("\n"))
                    .toUtf8();
    const TempIni ini(text);
    tvx::test::ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("3 device entries after the first 20 were not read"));
    const TServoInformation s(ini.path());
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_EQ(s.device_count(), 20);
    EXPECT_EQ(s.devices().back().number, 20u);
    EXPECT_EQ(s.devices().back().name, QStringLiteral("d20"));
    EXPECT_EQ(TServoInformation::device_section(20), QStringLiteral("dev_name_0014"));
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// Reading a device list leaves the drive's own data at zero or false until a setter is called.
TEST(DriveIdentity, StartValues)
{
    const TServoInformation s(fixture());
    EXPECT_FALSE(s.get_basic_read());
    EXPECT_FALSE(s.get_pins_used());
    EXPECT_EQ(s.get_serial_num(), 0u);
    EXPECT_EQ(s.get_device_type(), 0u);
    EXPECT_EQ(s.get_mem_size_a(), 0);
    EXPECT_EQ(s.get_mem_size_b(), 0);
    EXPECT_EQ(s.get_info_word_a(), 0);
    EXPECT_EQ(s.get_info_word_b(), 0);
    EXPECT_EQ(s.firmware().get_name(), QStringLiteral("574K FW"));
    EXPECT_EQ(s.firmware().get_version_string(), QStringLiteral("0.0.0.0.0"));
}

// After changeservo even the stored serial number compares as different. The next set_basic_read,
// with true or false, ends this, and the stored number matches again without being set anew.
TEST(DriveIdentity, SerialNumberAndSimulatedChange)
{
    tvx::test::ScriptedBoxes boxes;
    TServoInformation s(fixture());
    s.set_serial_num(123456);
    EXPECT_TRUE(s.same_serial_num(123456));
    EXPECT_FALSE(s.same_serial_num(123457));
    boxes.expect(QStringLiteral("TServoInformation.changeservo: simulated servo change!!"));
    s.changeservo();
    EXPECT_FALSE(s.same_serial_num(123456));
    s.set_basic_read(true);
    EXPECT_TRUE(s.get_basic_read());
    EXPECT_TRUE(s.same_serial_num(123456));
    boxes.expect(QStringLiteral("simulated servo change"));
    s.changeservo();
    s.set_basic_read(false);  // either sense ends it
    EXPECT_TRUE(s.same_serial_num(123456));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST(DriveIdentity, WordTexts)
{
    TServoInformation s(fixture());
    s.set_board_num(5, 17);
    EXPECT_EQ(s.get_board_num_text(), QStringLiteral("5.17"));
    s.set_board_num(4294967295u, 0);
    EXPECT_EQ(s.get_board_num_text(), QStringLiteral("4294967295.0"));
    // The upper 16 bits are printed before the dot and the lower 16 bits after it: 0x0002 and
    // 0x0003 give 2.3.
    s.set_device_revision(0x00020003);
    EXPECT_EQ(s.get_revision_text(), QStringLiteral("2.3"));
    s.set_device_revision(0xFFFF0000u);
    EXPECT_EQ(s.get_revision_text(), QStringLiteral("65535.0"));
    // Each part is the low byte of one 16-bit half: 0x1234 gives 0x34 and 0x5678 gives 0x78. The
    // bytes 0x12 and 0x56 do not show up in either part.
    s.set_bootloader_version(0x12345678);
    EXPECT_EQ(s.get_bootloader_hi(), 0x34);
    EXPECT_EQ(s.get_bootloader_lo(), 0x78);
    s.set_i_nom_dev(-1);
    s.set_i_max_dev(7);
    EXPECT_EQ(s.get_i_nom_dev(), -1);
    EXPECT_EQ(s.get_i_max_dev(), 7);
    s.set_encoder_type(9);
    EXPECT_EQ(s.get_encoder_type(), 9u);
    s.set_pins_used(true);
    EXPECT_TRUE(s.get_pins_used());
}

TEST(TechModule, Kinds)
{
    TTechModInformation t;
    EXPECT_EQ(t.get_kind(), 3);
    EXPECT_EQ(t.get_kind_name(), QStringLiteral("??"));
    EXPECT_TRUE(t.get_type_text().isEmpty());
    EXPECT_TRUE(t.get_serial_text().isEmpty());
    EXPECT_EQ(t.get_rev_hi() + t.get_rev_lo() + t.get_vers_hi() + t.get_vers_lo(), 0);
    const struct {
        std::uint32_t code;
        int kind;
        const char* name;
    } cases[] = {{1, 1, "XM40"}, {255, 0, "--"}, {43741, 2, "Profibus"}, {0, 3, "??"}, {2, 3, "??"}, {256, 3, "??"}};
    for (const auto& c : cases) {
        t.set_type_code(c.code);
        EXPECT_EQ(t.get_kind(), c.kind) << c.code;
        EXPECT_EQ(t.get_kind_name(), QString::fromUtf8(c.name)) << c.code;
    }
}

}  // namespace

namespace {

TEST(ShippedDeviceList, ReadsWithoutMessagesAndKnowsTheFeatureRuleTypes)
{
    tvx::test::ScriptedBoxes boxes;
    const TServoInformation s(tvx::test::source_data_dir() + QStringLiteral("/motor.ini"));
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_GE(s.device_count(), 3);
    // ASSERT on the lookup, because the name and currents of e mean nothing when the type is not
    // found.
    for (std::uint32_t type : {0x1115u, 0x1122u, 0x1133u}) {
        rec_regler_neu e;
        e.number = type;
        ASSERT_TRUE(s.find_by_number(e)) << type;
        EXPECT_FALSE(e.name.isEmpty());
        EXPECT_GT(e.i_nom_dev, 0);
        EXPECT_GT(e.i_max_dev, e.i_nom_dev);
    }
    // names are unique, so the controller-type dialog finds each by its name
    QStringList names;
    for (const rec_regler_neu& d : s.devices())
        names << d.name;
    // removeDuplicates shortens the list when a name occurs twice, so an unchanged size proves the
    // names unique.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), s.device_count());
}

}  // namespace
