/*
 * Checks how motors are read from the sections motor_000, motor_001 and so on of an ini file, and
 * which entries are refused for writing. read_motor handles one section and reports a status along
 * with a possible error or warning. motor_names lists the names from number 0 upward, ends at the
 * first gap, nameless section or range error, and passes on warnings. motor_entry_fault looks at
 * data already read and describes in words what is wrong with it. The input comes from fixture
 * files, from short texts in the tests and from the motor.ini in the data directory.
 */
#include "core/motordb.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace tvx;

namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros work only in functions returning void. After a
// failed load the test goes on with the object as it is, and the failure stays recorded.
IniFile fixture(const char* name)
{
    IniFile ini;
    EXPECT_TRUE(ini.load(tvx::test::fixtures_dir() + QStringLiteral("/motordb/") + QLatin1String(name)));
    return ini;
}

// The object has no file behind it, so a file name in an error message has to come from the caller
// of read_motor.
IniFile from_text(const char* text)
{
    IniFile ini;
    ini.load_text(QString::fromUtf8(text));
    return ini;
}

TEST(MotorDb, SectionNamesHaveAtLeastThreeDigits)
{
    EXPECT_EQ(motor_section_name(0), QStringLiteral("motor_000"));
    EXPECT_EQ(motor_section_name(4), QStringLiteral("motor_004"));
    EXPECT_EQ(motor_section_name(999), QStringLiteral("motor_999"));
    // Three digits are the least, not a limit: 1000 is neither cut nor refused.
    EXPECT_EQ(motor_section_name(1000), QStringLiteral("motor_1000"));
}

TEST(MotorDb, UnusualSpellingsReadAsTheRulesSay)
{
    const IniFile ini = fixture("spellings.ini");
    TMotorData m;
    MotorReadResult r = read_motor(ini, 0, m);
    ASSERT_EQ(r.status, MotorReadResult::found);
    EXPECT_EQ(m.name, QStringLiteral("Odd spellings"));
    EXPECT_EQ(m.encoder, QStringLiteral("resolver"));  // kept as written; compared exactly later
    EXPECT_EQ(m.pole_pairs, 3u);                       // 7 poles: rounded toward zero
    EXPECT_EQ(m.w_offset_d10, -905);
    EXPECT_EQ(m.i_nenn_mA, 2000u);  // "$7D0"
    EXPECT_EQ(m.i_max_mA, 6000u);   // "0x1770"
    EXPECT_EQ(m.n_max, -3000);
    EXPECT_EQ(m.k_nm_per_A_1000, 500u);  // neither torque key: 50 x 10
    EXPECT_TRUE(m.phase_left);           // "LEFT"
    EXPECT_EQ(m.u_nenn_mot, -12);
    EXPECT_EQ(m.nenn_mot_speed, 4500u);
    EXPECT_EQ(m.l_mot_0p01mH, 126000u);  // 1260 mH
    EXPECT_TRUE(r.warning.isEmpty());

    // m is used again without being cleared. The empty encoder and the 0 pole pairs show that
    // read_motor sets such fields anew and leaves nothing of the motor before.
    r = read_motor(ini, 1, m);
    ASSERT_EQ(r.status, MotorReadResult::found);
    EXPECT_EQ(m.pole_pairs, 0u);  // -1 poles: 0 pairs, no error
    EXPECT_FALSE(m.phase_left);   // "Right"
    EXPECT_EQ(m.k_nm_per_A_1000, 120u);
    EXPECT_EQ(m.encoder, QString());

    r = read_motor(ini, 2, m);
    ASSERT_EQ(r.status, MotorReadResult::found);
    // An invalid phase_index does not reject the motor: it counts as left and gives a warning. The
    // motor before it was right, so this value cannot be a leftover.
    EXPECT_TRUE(m.phase_left);
    // The text says motor.ini although the fixture is spellings.ini: without a file name argument
    // a fixed default is used, not the path that was loaded.
    EXPECT_EQ(r.warning, QStringLiteral("attention! invalid phase_index in file motor.ini for motor = motor_002"));
    EXPECT_EQ(m.l_mot_0p01mH, 370u);

    // The gap at motor_003 ends the list; the warning of motor_002 is passed on.
    QStringList warnings;
    QString error;
    EXPECT_EQ(motor_names(ini, &error, &warnings),
              QStringList({QStringLiteral("Odd spellings"), QStringLiteral("Defaults"), QStringLiteral("Bad phase")}));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(warnings.size(), 1);
}

TEST(MotorDb, MissingSenseOfRotationIsRight)
{
    TMotorData m;
    ASSERT_EQ(read_motor(from_text("[motor_000]\nname=A\n"), 0, m).status, MotorReadResult::found);
    EXPECT_FALSE(m.phase_left);
}

TEST(MotorDb, RangeErrorEndsTheListAndNamesFileSectionAndKey)
{
    const IniFile ini = fixture("range_error.ini");
    QString error;
    // The motors read before the faulty one are still returned, so a caller has to look at error
    // to learn that the list was cut short.
    EXPECT_EQ(motor_names(ini, &error), QStringList{QStringLiteral("Good motor")});
    EXPECT_EQ(error, QStringLiteral("Range check error: file \"motor.ini\", motor motor_001, key \"i_nenn_mA\""));
}

TEST(MotorDb, RangeAndOverflowErrorsPerKey)
{
    struct Case {
        const char* body;
        const char* message;
    };
    // Poles are halved before the range check, so -1 gives 0 pairs and passes, while -2 gives -1
    // and fails. The keys with the coarser unit are multiplied by 10 in signed 32 bits: 214748365
    // x 10 = 2147483650 is just above the limit of 2147483647 and counts as overflow, whereas -3 x
    // 10 fits but is negative and fails the range check.
    const Case cases[] = {
        {"pole_number=-2", "Range check error: file \"m.ini\", motor motor_000, key \"pole_number\""},
        {"i_max_mA=-5", "Range check error: file \"m.ini\", motor motor_000, key \"i_max_mA\""},
        {"k_nm_per_A_1000=-1", "Range check error: file \"m.ini\", motor motor_000, key \"k_nm_per_A_1000\""},
        {"k_nm_per_A_100=300000000", "Integer overflow: file \"m.ini\", motor motor_000, key \"k_nm_per_A_100\""},
        {"k_nm_per_A_100=-3", "Range check error: file \"m.ini\", motor motor_000, key \"k_nm_per_A_100\""},
        {"l_mot_0p1mH=214748365", "Integer overflow: file \"m.ini\", motor motor_000, key \"l_mot_0p1mH\""},
        {"nenn_mot_speed=-1", "Range check error: file \"m.ini\", motor motor_000, key \"nenn_mot_speed\""},
        {"spdc_i=$FFFFFFFF", "Range check error: file \"m.ini\", motor motor_000, key \"spdc_i\""},
    };
    for (const Case& c : cases) {
        // The name line is needed because a section without a name does not count as a motor, and
        // the key under test would not matter.
        const QByteArray text = QByteArray("[motor_000]\nname=X\n") + c.body + "\n";
        TMotorData m;
        const MotorReadResult r = read_motor(from_text(text.constData()), 0, m, QStringLiteral("m.ini"));
        EXPECT_EQ(r.status, MotorReadResult::range_error) << c.body;
        EXPECT_EQ(r.error.toStdString(), c.message) << c.body;
    }
}

// Values are taken as the Windows profile reader gives them: blanks around them trimmed, one
// pair of surrounding quotes removed.
TEST(MotorDb, DatabaseLinesReadAsTheProfileReaderGivesThem)
{
    // Each case sets a single key; the other columns hold what a missing key gives: an empty
    // encoder, right as sense of rotation and 0 pole pairs.
    struct Case {
        const char* line;
        const char* encoder;
        bool phase_left;
        std::uint32_t pole_pairs;
    };
    // Outer blanks go first, then one matching pair of quotes, and nothing is trimmed after that.
    // Numbers take the same way: "$A" in quotes is 10 poles, hence 5 pairs.
    const Case cases[] = {
        {"encoder=Resolver ", "Resolver", false, 0},
        {"encoder=  Resolver\t", "Resolver", false, 0},
        {"encoder=\"Resolver\"", "Resolver", false, 0},
        {"encoder='SinCos'", "SinCos", false, 0},
        {"encoder=\" Resolver\"", " Resolver", false, 0},  // blanks inside the quotes stay
        {"encoder=\"Resolver", "\"Resolver", false, 0},     // one quote is no pair
        {"encoder=\"Resolver'", "\"Resolver'", false, 0},
        {"phase_index= left ", "", true, 0},
        {"phase_index=\"1\"", "", true, 0},
        {"pole_number= 8 ", "", false, 4},
        {"pole_number=\"$A\"", "", false, 5},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray("[motor_000]\nname=A\n") + c.line + "\n";
        TMotorData m;
        ASSERT_EQ(read_motor(from_text(text.constData()), 0, m).status, MotorReadResult::found) << c.line;
        EXPECT_EQ(m.encoder, QString::fromUtf8(c.encoder)) << c.line;
        EXPECT_EQ(m.phase_left, c.phase_left) << c.line;
        EXPECT_EQ(m.pole_pairs, c.pole_pairs) << c.line;
    }
    // A name of blanks, or of empty quotes, is no name: the list ends there.
    for (const char* name : {"name=   ", "name=\"\"", "name=\t"}) {
        // motor_002 has a proper name, so a result of only "A" proves that the list ends at the
        // nameless section and does not merely skip it.
        const QByteArray text = QByteArray("[motor_000]\nname=A\n[motor_001]\n") + name + "\n[motor_002]\nname=B\n";
        EXPECT_EQ(motor_names(from_text(text.constData())), QStringList{QStringLiteral("A")}) << name;
    }
    // The motor's name is shown without its quotes and outer blanks.
    EXPECT_EQ(motor_names(from_text("[motor_000]\nname= \"Big one\" \n")), QStringList{QStringLiteral("Big one")});
}

TEST(MotorDb, ListEdges)
{
    // A missing file reads like an empty one.
    IniFile missing;
    missing.load(QStringLiteral("/nonexistent/motor.ini"));
    EXPECT_TRUE(motor_names(missing).isEmpty());
    // The first section must be motor_000.
    EXPECT_TRUE(motor_names(from_text("[motor_001]\nname=A\n")).isEmpty());
    // Numbers beyond 32 bits are unreadable and give the default; signed keys take negatives.
    TMotorData m;
    // 99999999999 does not fit in 32 bits. Unlike a negative value for an unsigned key, this is no
    // range error: the motor is still found and n_max falls back to 0.
    ASSERT_EQ(read_motor(from_text("[motor_000]\nname=A\nn_max=99999999999\nu_nenn_mot=-400\n"), 0, m).status,
              MotorReadResult::found);
    EXPECT_EQ(m.n_max, 0);
    EXPECT_EQ(m.u_nenn_mot, -400);
}

TEST(MotorDb, EntriesThatCannotBeWrittenAreNamed)
{
    TMotorData good;
    good.name = QStringLiteral("M");
    good.n_max = 3000;
    good.i_nenn_mA = 1000;
    good.i_max_mA = 2000;
    // The offset is in tenths of a degree, so -1800 is exactly -180 degrees and still allowed;
    // 1801 further down is the first value beyond the upper end.
    good.w_offset_d10 = -1800;
    EXPECT_TRUE(motor_entry_fault(good, QStringLiteral("motor_003")).isEmpty());

    TMotorData bad = good;
    // Two faults at once must both appear in one message, joined by a comma.
    bad.n_max = 0;
    bad.i_max_mA = 0;
    EXPECT_EQ(motor_entry_fault(bad, QStringLiteral("motor_003")),
              QStringLiteral("Motor \"M\" (motor_003) cannot be written: the maximum speed is not positive, "
                             "the maximum current is zero."));
    // Each check starts again from the good motor, so that only the one fault set here can cause
    // the message.
    bad = good;
    bad.w_offset_d10 = 1801;
    EXPECT_TRUE(motor_entry_fault(bad, QStringLiteral("motor_003")).contains(QStringLiteral("180 degrees")));
    bad = good;
    bad.i_nenn_mA = 0;
    EXPECT_TRUE(motor_entry_fault(bad, QStringLiteral("motor_003")).contains(QStringLiteral("rated current")));
}

TEST(MotorDb, ShippedDatabaseReadsWithoutFaults)
{
    IniFile ini;
    ASSERT_TRUE(ini.load(QStringLiteral(TVX_SOURCE_DATA_DIR "/motor.ini")));
    QString error;
    QStringList warnings;
    const QStringList names = motor_names(ini, &error, &warnings);
    // Only a lower bound, so motors can be added to the database without touching this test.
    EXPECT_GE(names.size(), 5);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(warnings.isEmpty());
    // The position in names is also the section number, because the list starts at motor_000 and
    // never skips a section.
    for (int i = 0; i < names.size(); ++i) {
        TMotorData m;
        ASSERT_EQ(read_motor(ini, i, m).status, MotorReadResult::found);
        EXPECT_TRUE(motor_entry_fault(m, motor_section_name(i)).isEmpty()) << m.name.toStdString();
    }
    // The device list is still there.
    EXPECT_TRUE(ini.section_exists(QStringLiteral("dev_name_0001")));
}

}  // namespace
