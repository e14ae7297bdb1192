/*
 * Checks which of the features 0 to 14 a drive offers, and the small objects around that: firmware
 * word, save/reset flags, one-shot line hand-over and help file lookup. In the matrix, a row's
 * drive data goes through identify() into m_servo and m_support; answers() then turns the feature
 * queries into a string that is compared for platforms 1, 3 and 4. Message boxes are caught by
 * ScriptedBoxes, which is told the text before the call that shows it. The help tests change
 * process-wide settings (data folder, desktop opener, text language), so these must be reset
 * afterwards.
 */
#include "core/device_support.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/servo_information.h"
#include "platform/datafolder.h"
#include "platform/desktop.h"

#include "support/testsupport.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using tvx::TDevice_support;
using tvx::TServoInformation;

namespace {

// The table fills this by position, as in {t1133, 0x10000, 3, 0, 0, 0, 0x1F, false}. Fields of
// equal type that swap places would still compile and shift the values, so keep the order. An
// empty {} leaves everything at zero and stands for a drive that is not identified.
struct Drive {
    std::uint32_t device_type = 0;
    // Major number in the upper 16 bits, minor in the lower: 0x10000 is 1.0 and 0x10001 is 1.1.
    // The row with 0xFFFF takes the largest value below 1.0 to test that limit.
    std::uint32_t revision = 0;
    // On platform 3, step 1.1 with main 1.1 adds feature 4 to the basic 0 to 3, while step 3.0
    // with main 0.0 adds 4, 7, 8 and 9.
    std::uint16_t step_hi = 0, step_lo = 0, main_hi = 0, main_lo = 0;
    // Bits 0 to 4 stand for features 10 to 14, so 0x04 puts a 'y' at position 12 of the strings.
    // On platform 3, bits 0 and 1 have no effect.
    std::uint32_t word = 0;
    bool para_sw_mem = false;
};

// Expected answers of features 0..14 as "y"/"n", one character each.
struct MatrixCase {
    const char* what;
    Drive drive;
    const char* platform1;
    const char* platform3;
    const char* platform4;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MatrixCase. Without it, a failing row would be printed as raw bytes instead of its description.
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.what; }

// GoogleTest builds a new fixture for each row, so nothing identified in one row carries over to
// the next.
class FeatureMatrix : public ::testing::TestWithParam<MatrixCase> {
protected:
    FeatureMatrix() : m_servo(QStringLiteral("/nonexistent/motor.ini")) {}

    void identify(const Drive& d)
    {
        m_servo.set_device_type(d.device_type);
        m_servo.set_device_revision(d.revision);
        m_servo.firmware().set_step(d.step_hi, d.step_lo);
        m_servo.firmware().set_main(d.main_hi, d.main_lo);
        m_support.attach_servo_info(&m_servo);
        m_support.set_device_type(d.device_type);
        // Must come before set_para_sw_mem(), because storing a feature word clears that flag. The
        // other way round, the last table row (word 0, flag true) would lose its 'y' for feature
        // 14.
        m_support.set_support_word(0, d.word);
        m_support.set_para_sw_mem(d.para_sw_mem);
    }
    std::string answers(std::uint8_t platform)
    {
        // Only the platform changes between calls; the identified drive stays, so one identify()
        // serves all three comparisons.
        m_support.set_platform(platform);
        std::string s;
        // The position in the string is the feature number: "nnnynnnnnnnnnnn" means feature 3
        // alone. A higher k_feature_count makes the result longer, and every row then fails until
        // its strings get another character.
        for (int f = 0; f < TDevice_support::k_feature_count; ++f)
            s += m_support.support(f) ? 'y' : 'n';
        return s;
    }

    // Declared before m_support, which receives its address in identify(). Members are destroyed
    // in reverse order, so the servo data outlives the object that was given the pointer.
    TServoInformation m_servo;
    TDevice_support m_support;
};

TEST_P(FeatureMatrix, EveryFeatureOnEveryPlatform)
{
    const MatrixCase& c = GetParam();
    identify(c.drive);
    EXPECT_EQ(answers(1), c.platform1) << c.what;
    EXPECT_EQ(answers(3), c.platform3) << c.what;
    EXPECT_EQ(answers(4), c.platform4) << c.what;
}

// The decimal numbers are 0x1115, 0x1122 and 0x1133, so the names show the hex digits. t_other is
// a type that gets no special treatment in the table.
constexpr std::uint32_t t1115 = 4373, t1122 = 4386, t1133 = 4403, t_other = 0x1144;

//                                                             features 0....5....10...
INSTANTIATE_TEST_SUITE_P(
    Table, FeatureMatrix,
    ::testing::Values(
        MatrixCase{"nothing identified", {}, "nnnynnnnnnnnnnn", "yyyynnnnnnnnnnn", "nnyynnnnnnnnnnn"},
        MatrixCase{"1133 rev 1.0 newest firmware, all feature bits",
                   {t1133, 0x10000, 3, 0, 0, 0, 0x1F, false},
                   "nnnyyyyyyyyyyyy", "yyyyynnyyynnyyy", "nnyynnnyyyyyyyy"},
        MatrixCase{"1133 rev 1.0 firmware 0.0: feature 5 whatever the firmware",
                   {t1133, 0x10000, 0, 0, 0, 0, 0, false},
                   "nnnynynnnnnnnnn", "yyyynnnnnnnnnnn", "nnyynnnnnnnnnnn"},
        MatrixCase{"1133 rev 0.9", {t1133, 0xFFFF, 3, 0, 0, 0, 0, false},
                   "nnnyynyyyynnnnn", "yyyyynnyyynnnnn", "nnyynnnyyynnnnn"},
        MatrixCase{"1115 newest firmware: features 5 and 6 never",
                   {t1115, 0x20000, 3, 0, 0, 0, 0, false},
                   "nnnyynnyyynnnnn", "yyyyynnyyynnnnn", "nnyynnnyyynnnnn"},
        MatrixCase{"1122 rev 2.0 newest firmware: 5 by revision and class 2, never 6",
                   {t1122, 0x20000, 3, 0, 0, 0, 0, false},
                   "nnnyyynyyynnnnn", "yyyyynnyyynnnnn", "nnyynnnyyynnnnn"},
        MatrixCase{"other type rev 1.0: 5 needs a revision above 1.0",
                   {t_other, 0x10000, 3, 0, 0, 0, 0, false},
                   "nnnyynyyyynnnnn", "yyyyynnyyynnnnn", "nnyynnnyyynnnnn"},
        MatrixCase{"other type rev 1.1 without class 2",
                   {t_other, 0x10001, 1, 1, 2, 1, 0, false},
                   "nnnyynnynnnnnnn", "yyyyynnynnnnnnn", "nnyynnnynnnnnnn"},
        MatrixCase{"other type rev 1.1 class 2 only: step 2.0 main 1.3",
                   {t_other, 0x10001, 2, 0, 1, 3, 0, false},
                   "nnnyyyyyynnnnnn", "yyyyynnyynnnnnn", "nnyynnnyynnnnnn"},
        MatrixCase{"class 0 only: step 1.1 main 1.1", {t_other, 0, 1, 1, 1, 1, 0, false},
                   "nnnyynnnnnnnnnn", "yyyyynnnnnnnnnn", "nnyynnnnnnnnnnn"},
        MatrixCase{"feature bit 0", {0, 0, 0, 0, 0, 0, 0x01, false},
                   "nnnynnnnnnynnnn", "yyyynnnnnnnnnnn", "nnyynnnnnnynnnn"},
        MatrixCase{"feature bit 1", {0, 0, 0, 0, 0, 0, 0x02, false},
                   "nnnynnnnnnnynnn", "yyyynnnnnnnnnnn", "nnyynnnnnnnynnn"},
        MatrixCase{"feature bit 2", {0, 0, 0, 0, 0, 0, 0x04, false},
                   "nnnynnnnnnnnynn", "yyyynnnnnnnnynn", "nnyynnnnnnnnynn"},
        MatrixCase{"feature bit 3", {0, 0, 0, 0, 0, 0, 0x08, false},
                   "nnnynnnnnnnnnyn", "yyyynnnnnnnnnyn", "nnyynnnnnnnnnyn"},
        MatrixCase{"feature bit 4", {0, 0, 0, 0, 0, 0, 0x10, false},
                   "nnnynnnnnnnnnny", "yyyynnnnnnnnnny", "nnyynnnnnnnnnny"},
        MatrixCase{"higher feature bits mean nothing", {0, 0, 0, 0, 0, 0, 0xFFFFFFE0u, false},
                   "nnnynnnnnnnnnnn", "yyyynnnnnnnnnnn", "nnyynnnnnnnnnnn"},
        MatrixCase{"save-word object without feature word", {0, 0, 0, 0, 0, 0, 0, true},
                   "nnnynnnnnnnnnny", "yyyynnnnnnnnnny", "nnyynnnnnnnnnny"}));

TEST(DeviceSupport, StartsOnPlatform3WithNothingIdentified)
{
    const TDevice_support s;
    EXPECT_EQ(s.get_platform(), 3);
    EXPECT_EQ(s.get_device_type(), 0u);
    EXPECT_EQ(s.get_support_word(), 0u);
    EXPECT_FALSE(s.get_para_sw_mem());
}

TEST(DeviceSupport, NewFeatureWordForgetsTheSaveWordObject)
{
    TDevice_support s;
    s.set_para_sw_mem(true);
    EXPECT_TRUE(s.support(14));
    // The word was 0 already, so it is the call itself that clears the flag, not a change of
    // value.
    s.set_support_word(0, 0);
    EXPECT_FALSE(s.get_para_sw_mem());
    EXPECT_FALSE(s.support(14));
    // Bit 4 brings feature 14 back without the flag: either of the two is enough. Had index 1 been
    // accepted in the next call, the word would be 0 and the feature gone again.
    s.set_support_word(0, 0x10);
    s.set_support_word(1, 0);  // only index 0 exists
    EXPECT_EQ(s.get_support_word(), 0x10u);
    EXPECT_TRUE(s.support(14));
}

TEST(DeviceSupport, FirmwareWordIgnoresOtherIndexes)
{
    tvx::TDevice_support_FW fw;
    // Sets both ends of the 32-bit word, bits 0 and 31. The writes to indexes 1 and -1 pass 0, so
    // either one would wipe these bits if it were accepted.
    fw.set_word(0, 0x80000001u);
    fw.set_word(1, 0);
    fw.set_word(-1, 0);
    EXPECT_EQ(fw.get_word(), 0x80000001u);
    EXPECT_TRUE(fw.test_feature_bit(0));
    EXPECT_TRUE(fw.test_feature_bit(31));
    EXPECT_FALSE(fw.test_feature_bit(1));
}

TEST(DeviceSupport, UnknownFeatureNamesTheEdition)
{
    // The number in brackets is not the platform number: platform 4 reports (2).
    const struct {
        std::uint8_t platform;
        const char* text;
    } cases[] = {{1, "TDevice_support.support: unknown argument! (1)"},
                 {3, "TDevice_support.support: unknown argument! (3)"},
                 {4, "TDevice_support.support: unknown argument! (2)"}};
    for (const auto& c : cases) {
        // 15 is the first number after the last feature, and -1 checks that a negative number is
        // refused as well.
        for (int feature : {15, 255, -1}) {
            tvx::test::ScriptedBoxes boxes;
            TDevice_support s;
            s.set_platform(c.platform);
            // With all bits set, a false answer can only come from the feature number, not from a
            // missing bit.
            s.set_support_word(0, 0xFFFFFFFFu);
            boxes.expect(QString::fromUtf8(c.text));
            EXPECT_FALSE(s.support(feature));
            // Has to be an ASSERT, as the lines below read element 0. The boxes object is new in
            // each pass, so the count covers this one call.
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(c.text));
            EXPECT_TRUE(boxes.shown()[0].plain);
        }
    }
}

TEST(DeviceSupport, UnknownPlatformRefusesEveryFeature)
{
    // The values lie between and around the valid platforms 1, 3 and 4, plus the largest one the
    // type holds.
    for (std::uint8_t platform : {0, 2, 5, 255}) {
        tvx::test::ScriptedBoxes boxes;
        boxes.allow(QStringLiteral("TDevice_support.support: unknown platform"));
        TDevice_support s;
        s.set_platform(platform);
        s.set_support_word(0, 0xFFFFFFFFu);
        // Runs to 15 on purpose, one past the last feature. Each of the 16 calls shows its own
        // box, which gives the 16 counted below.
        for (int f = 0; f <= 15; ++f)
            EXPECT_FALSE(s.support(f)) << int(platform) << " feature " << f;
        EXPECT_EQ(boxes.shown().size(), 16u);
    }
}

TEST(SaveResetControl, FlagsOfTheWord)
{
    tvx::TSave_Reset_Control c;
    EXPECT_EQ(c.get_word(), 0u);
    // Bit 8 belongs to neither flag and must survive the changes: 0x100 with encoder (bit 0) and
    // output stage (bit 2) gives 0x105, and clearing the encoder leaves 0x104.
    c.set_word(0x100);
    c.set_flag(tvx::TSave_Reset_Control::flag_output_stage, true);
    c.set_flag(tvx::TSave_Reset_Control::flag_encoder, true);
    EXPECT_EQ(c.get_word(), 0x105u);
    EXPECT_TRUE(c.test_flag(0));
    EXPECT_FALSE(c.test_flag(1));
    EXPECT_TRUE(c.test_flag(2));
    c.set_flag(tvx::TSave_Reset_Control::flag_encoder, false);
    EXPECT_EQ(c.get_word(), 0x104u);
    EXPECT_TRUE(c.test_flag(8));
}

// A line put in can be taken once. If a second one arrives before the first is taken, both are
// dropped and the reset callback is told the name of the task that has to start again.
TEST(WayProgCouple, OneShotHandOver)
{
    tvx::TWayProg_couple c;
    QStringList resets;
    c.set_task_reset([&](const QString& t) { resets << t; });
    std::int32_t line = -1, word = -1;
    EXPECT_FALSE(c.take_line(line, word));
    c.set_edit_line(12);
    EXPECT_EQ(c.get_edit_line(), 12);

    c.put_line(3, 0x1234);
    ASSERT_TRUE(c.take_line(line, word));
    EXPECT_EQ(line, 3);
    EXPECT_EQ(word, 0x1234);
    EXPECT_FALSE(c.take_line(line, word));

    // Two lines without a take in between: the table reads everything again.
    c.put_line(4, 1);
    c.put_line(5, 2);
    EXPECT_EQ(resets, QStringList{QStringLiteral("wegprogramm")});
    EXPECT_FALSE(c.is_pending());
    EXPECT_FALSE(c.take_line(line, word));
    // A take that fails leaves its output arguments alone, so the 3 from the earlier take is still
    // there.
    EXPECT_EQ(line, 3);
}

class HelpFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Read before the folder is replaced, since TearDown() needs the old value.
        m_previous = tvx::data_folder();
        tvx::set_data_folder(m_dir.path());
        // Records the path and reports success, so no help program is started during the tests.
        tvx::set_desktop_opener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        // The opener holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        tvx::set_desktop_opener({});
        tvx::set_data_folder(m_previous);
    }
    void touch(const QString& name) { tvx::test::write_file(m_dir.path() + QLatin1Char('/') + name, "help"); }
    tvx::IniFile settings(const QString& helpfile, const QString& zuba = {})
    {
        tvx::IniFile ini;
        // The two-argument arg() replaces both markers in one pass, so a base name containing "%2"
        // would not be filled in again.
        ini.load_text(QStringLiteral("[Optionen]\nhelpfile=%1\nHelpfile_ZUBA=%2\n").arg(helpfile, zuba));
        return ini;
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
    QString m_previous;
    QStringList m_opened;
};

TEST_F(HelpFile, LanguageLetterWithFallbackToEThenD)
{
    touch(QStringLiteral("tvxE.hlp"));
    touch(QStringLiteral("tvxe.hlp"));
    touch(QStringLiteral("tvxd.hlp"));
    tvx::TQTD_Help h(false, settings(QStringLiteral("tvx")));
    EXPECT_TRUE(h.help_found());  // "e" at creation
    EXPECT_EQ(h.help_file(), path(QStringLiteral("tvxe.hlp")));
    h.set_language(QStringLiteral("E"), false);  // the letter keeps its case
    EXPECT_EQ(h.help_file(), path(QStringLiteral("tvxE.hlp")));
    h.set_language(QStringLiteral("F"), false);
    EXPECT_EQ(h.help_file(), path(QStringLiteral("tvxe.hlp")));
    // There is no tvxF.hlp, so the search goes on to "e" and, once that file is removed, to "d".
    // The new set_language() call searches again instead of keeping the earlier result.
    QFile::remove(path(QStringLiteral("tvxe.hlp")));
    h.set_language(QStringLiteral("F"), false);
    EXPECT_EQ(h.help_file(), path(QStringLiteral("tvxd.hlp")));
    // With true, the same letter finds nothing although tvxd.hlp still exists, and the path
    // becomes empty instead of keeping the last hit.
    h.set_language(QStringLiteral("F"), true);
    EXPECT_FALSE(h.help_found());
    EXPECT_TRUE(h.help_file().isEmpty());
}

TEST_F(HelpFile, OperatorModeTakesItsOwnBaseName)
{
    touch(QStringLiteral("zubae.hlp"));
    // This file exists too, so reading the wrong settings key would give a wrong path rather than
    // no file.
    touch(QStringLiteral("tvxe.hlp"));
    const tvx::TQTD_Help h(true, settings(QStringLiteral("tvx"), QStringLiteral("zuba")));
    EXPECT_EQ(h.base_name(), QStringLiteral("zuba"));
    EXPECT_EQ(h.help_file(), path(QStringLiteral("zubae.hlp")));
}

TEST_F(HelpFile, OpensWithTheDesktopProgram)
{
    touch(QStringLiteral("tvxe.hlp"));
    const tvx::TQTD_Help h(false, settings(QStringLiteral("tvx")));
    EXPECT_TRUE(h.open_help());
    EXPECT_EQ(m_opened, QStringList{path(QStringLiteral("tvxe.hlp"))});
}

// In the language the user works in.
TEST_F(HelpFile, NoFileGivesAClearMessage)
{
    const int before = tvx::text_language();
    // The messages name the file for the requested letter, tvxD.hlp, not the "e" or "d" names
    // tried after it.
    const std::pair<int, const char*> cases[] = {
        {0, "Keine Hilfedatei gefunden: \"tvxD.hlp\" liegt nicht im Programmordner"},
        {1, "No help file found: \"tvxD.hlp\" is not in the program folder"},
        {2, "Aucun fichier d'aide trouvé : \"tvxD.hlp\" n'est pas dans le dossier du programme"},
    };
    for (const auto& [language, text] : cases) {
        tvx::set_text_language(language);
        tvx::test::ScriptedBoxes boxes;
        tvx::TQTD_Help h(false, settings(QStringLiteral("tvx")));
        h.set_language(QStringLiteral("D"), false);
        EXPECT_FALSE(h.help_found());
        // Registered just before open_help(), the call that has to show the box; all_consumed()
        // then confirms that it came.
        boxes.expect(QString::fromUtf8(text));
        EXPECT_FALSE(h.open_help());
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_TRUE(boxes.all_consumed()) << language;
    }
    tvx::set_text_language(before);
}

TEST_F(HelpFile, FoldersFromTheSettingsAreNotFollowed)
{
    // A file outside the program folder, named by an absolute, relative or Windows path.
    QTemporaryDir outside;
    // The base name "evil" plus the letter "e" gives evile.hlp. The files really exist, so finding
    // none shows that the folder part was refused, not that the file was absent.
    tvx::test::write_file(outside.path() + QStringLiteral("/evile.hlp"), "x");
    tvx::test::write_file(m_dir.path() + QStringLiteral("/sub/helpe.hlp"), "x");
    const int before = tvx::text_language();
    tvx::set_text_language(1);
    // Both temporary folders are created side by side, so "../" and the folder's name lead from
    // the program folder to the outside one.
    const QString bases[] = {outside.path() + QStringLiteral("/evil"), QStringLiteral("sub/help"),
                             QStringLiteral("sub\\help"), QStringLiteral("../") + QFileInfo(outside.path()).fileName() +
                                                              QStringLiteral("/evil")};
    for (const QString& base : bases) {
        tvx::test::ScriptedBoxes boxes;
        tvx::TQTD_Help h(false, settings(base));
        h.set_language(QStringLiteral("e"), false);
        EXPECT_FALSE(h.help_found()) << base.toStdString();
        boxes.expect(QStringLiteral("No help file found"));
        EXPECT_FALSE(h.open_help());
    }
    EXPECT_TRUE(m_opened.isEmpty());
    tvx::set_text_language(before);
}

}  // namespace
