// The shipped limits file against the object catalogue and the drive emulator: the limits the
// program applies for the default and for the emulator's firmware are the limits the
// emulator enforces.
#include "comm/borders.h"
#include "core/formatter.h"
#include "core/software_information.h"
#include "emulator/catalogue.h"
#include "emulator/driveemulator.h"
#include "platform/serialdevice.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <map>

using tvx::T_border_record;
using tvx::T_borders;
using tvx::TSoftware_Information;

namespace {

// Four upper-case hex digits with leading zeros, so address 0x1A gives "001A". EmulatorLine::ask
// compares the start of the answer with this same text, so command and check must both use it.
QString adr_text(const tvx::CatalogueEntry& e) { return tvx::Format("%04X", e.adr); }

// Loads the object catalogue for each test and collects the entries that carry servo limits.
// check_section then compares one section of the shipped file with that collection, and the
// emulator test asks for the same limits over a line.
class ShippedBorders : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a catalogue
        // that failed to load.
        ASSERT_TRUE(m_catalogue.load(tvx::Catalogue::default_path(tvx::test::source_data_dir()), &error))
            << error.toStdString();
        // Pointers to the entries are kept, not copies, so m_catalogue must not be loaded again
        // while m_limited is in use.
        for (const tvx::CatalogueEntry& e : m_catalogue.entries())
            if (e.servo_limits)
                m_limited.push_back(&e);
    }

    // The firmware version the emulator reports, identified as the main window does it.
    TSoftware_Information emulator_version() const { return m_catalogue.firmware(); }
    static TSoftware_Information default_fw() { return tvx::Catalogue::default_firmware(); }

    // What the catalogue gives, as the text of one section, for the failure message.
    QString expected_section(const TSoftware_Information& v) const
    {
        QString s = T_borders::section_name(v) + QLatin1Char('\n');
        // The casts print negative limits as their 32-bit pattern: a minimum of -1 appears as
        // FFFFFFFF, the form the limits file uses.
        for (const tvx::CatalogueEntry* e : m_limited)
            s += tvx::Format("min_%s=%08X\nmax_%s=%08X\n", e->name, static_cast<std::uint32_t>(e->min), e->name,
                             static_cast<std::uint32_t>(e->max));
        return s;
    }

    // Compares in both directions: the loop finds catalogue objects that are missing or differ in
    // the file, and the size comparison finds surplus names in the file. A failed ASSERT leaves
    // only this function, so callers should have nothing after it that relies on its success.
    void check_section(const TSoftware_Information& v)
    {
        T_borders b(tvx::test::source_data_dir() + QStringLiteral("/borders.ini"));
        ASSERT_TRUE(b.borders_exist(v)) << "missing section, expected:\n" << expected_section(v).toStdString();
        std::map<QString, T_border_record> in_file;
        // emplace keeps the first record of a name and returns false for a repeat, which is how a
        // duplicate is noticed.
        for (const T_border_record& r : b.records())
            EXPECT_TRUE(in_file.emplace(r.name, r).second) << "twice: " << r.name.toStdString();
        // A surplus name in the file has no failure message of its own. If no catalogue object is
        // missing, surplus names make the sizes differ, and the final check fails.
        bool all_agree = in_file.size() == m_limited.size();
        for (const tvx::CatalogueEntry* e : m_limited) {
            const auto it = in_file.find(e->name);
            if (it == in_file.end()) {
                ADD_FAILURE() << e->name.toStdString() << " has no limits in " << T_borders::section_name(v).toStdString();
                all_agree = false;
                continue;
            }
            EXPECT_EQ(it->second.min, e->min) << e->name.toStdString();
            EXPECT_EQ(it->second.max, e->max) << e->name.toStdString();
            all_agree = all_agree && it->second.min == e->min && it->second.max == e->max;
        }
        // Prints the whole expected section once, after the single differences, so the file can be
        // compared with it in one go.
        EXPECT_TRUE(all_agree) << "expected section:\n" << expected_section(v).toStdString();
    }

    tvx::Catalogue m_catalogue;
    std::vector<const tvx::CatalogueEntry*> m_limited;
    tvx::test::ScriptedBoxes m_boxes;  // any message fails
};

TEST_F(ShippedBorders, CatalogueFitsOneSection)
{
    ASSERT_FALSE(m_limited.empty());
    // T_borders refuses pairs beyond k_capacity, so a larger catalogue could not be held in one
    // section.
    EXPECT_LE(static_cast<int>(m_limited.size()), T_borders::k_capacity);
}

TEST_F(ShippedBorders, DefaultSectionHasTheCatalogueLimits) { check_section(default_fw()); }

TEST_F(ShippedBorders, EmulatorFirmwareSectionHasTheCatalogueLimits)
{
    const TSoftware_Information v = emulator_version();
    // EXPECT rather than ASSERT, so the limits are still compared when the version is not up to
    // date.
    EXPECT_TRUE(v.is_up_to_date()) << v.get_version_string().toStdString();
    check_section(v);
}

// Asks the emulator over the line, as the program reads limits from a drive.
class EmulatorLine {
public:
    EmulatorLine() : m_emu(tvx::test::source_data_dir())
    {
        // The host end is opened before the emulator is attached to the pair, so the line is ready
        // when the first command is written.
        m_pair.host().open(QStringLiteral("host"), 9600, nullptr);
        m_emu.attach(m_pair);
    }
    QString load_error() const { return m_emu.load_error(); }
    // The 32-bit field of an answer "AAAA:VVVVVVVV"; false for anything else.
    bool ask(const QString& command, const QString& adr, std::int32_t* value)
    {
        // The carriage return ends the command. poll() has to run between write and read, because
        // the emulator handles the command there and the answer is read straight afterwards
        // without waiting.
        m_pair.host().write(command.toLatin1() + '\r');
        m_emu.poll();
        const QString answer = QString::fromLatin1(m_pair.host().read_all());
        // 14 characters are 4 address digits, the colon, 8 value digits and one closing character,
        // which is not checked. On this early return *value is left as it was.
        if (!answer.startsWith(adr + QLatin1Char(':')) || answer.size() != 14)
            return false;
        // The digits are read as unsigned and then cast, so "FFFFFFFF" becomes -1. Reading them as
        // a signed int would reject values above 7FFFFFFF.
        bool ok = false;
        *value = static_cast<std::int32_t>(answer.mid(5, 8).toUInt(&ok, 16));
        return ok;
    }

private:
    tvx::test::ManualClock m_clock;
    tvx::MemoryPortPair m_pair;
    // Declared after m_pair, so it is destroyed first and the ports outlive the emulator attached
    // to them.
    tvx::emu::DriveEmulator m_emu;
};

TEST_F(ShippedBorders, EmulatorReportsTheSectionsVersionAndEnforcesItsLimits)
{
    EmulatorLine line;
    ASSERT_TRUE(line.load_error().isEmpty()) << line.load_error().toStdString();

    // identification reads of the firmware version
    const TSoftware_Information expected = emulator_version();
    const tvx::CatalogueEntry* m = m_catalogue.find(QStringLiteral("srvc_soft_main"));
    ASSERT_TRUE(m);
    std::int32_t main = 0, step = 0, custom = 0;
    ASSERT_TRUE(line.ask(QStringLiteral("or:") + adr_text(*m), adr_text(*m), &main));
    // One 32-bit object holds both halves: 0x00010002 means high 1 and low 2. The cast to unsigned
    // keeps the shift from spreading the sign bit.
    EXPECT_EQ(static_cast<std::uint32_t>(main) >> 16, expected.get_main_hi());
    EXPECT_EQ(static_cast<std::uint32_t>(main) & 0xFFFF, expected.get_main_lo());
    // The step and custom numbers are compared only if the catalogue has the step object; the
    // custom object must then exist too.
    if (m_catalogue.find(QStringLiteral("srvc_soft_prod_step"))) {
        const tvx::CatalogueEntry* s = m_catalogue.find(QStringLiteral("srvc_soft_prod_step"));
        const tvx::CatalogueEntry* c = m_catalogue.find(QStringLiteral("srvc_custom_main"));
        ASSERT_TRUE(s && c);
        ASSERT_TRUE(line.ask(QStringLiteral("or:") + adr_text(*s), adr_text(*s), &step));
        ASSERT_TRUE(line.ask(QStringLiteral("or:") + adr_text(*c), adr_text(*c), &custom));
        EXPECT_EQ(static_cast<std::uint32_t>(step) >> 16, expected.get_step_hi());
        EXPECT_EQ(static_cast<std::uint32_t>(step) & 0xFFFF, expected.get_step_lo());
        EXPECT_EQ(static_cast<std::uint32_t>(custom), expected.get_custom());
    }

    T_borders b(tvx::test::source_data_dir() + QStringLiteral("/borders.ini"));
    ASSERT_TRUE(b.borders_exist(expected));
    for (const T_border_record& r : b.records()) {
        const tvx::CatalogueEntry* e = m_catalogue.find(r.name);
        ASSERT_TRUE(e) << r.name.toStdString();
        // the limit reads carry only the RS232 prefix
        const QString adr = adr_text(*e);
        // The prefix goes into the command only. The answer is expected to start with the bare
        // address, so adr is passed to ask separately.
        const QString prefix = e->module == 1 ? QStringLiteral("1:") : QString();
        std::int32_t lo = 0, hi = 0;
        // "on:" is compared with the minimum and "ox:" with the maximum of the same object.
        ASSERT_TRUE(line.ask(QStringLiteral("on:") + prefix + adr, adr, &lo)) << r.name.toStdString();
        ASSERT_TRUE(line.ask(QStringLiteral("ox:") + prefix + adr, adr, &hi)) << r.name.toStdString();
        EXPECT_EQ(lo, r.min) << r.name.toStdString();
        EXPECT_EQ(hi, r.max) << r.name.toStdString();
    }
}

}  // namespace
