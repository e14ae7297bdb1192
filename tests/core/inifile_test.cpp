/*
 * Exercises IniFile on text in memory and on files in a temporary directory, comparing exact bytes
 * where line ends and encoding matter. Text enters through load_text, load or the constructor with
 * a path, is changed by the write, delete and erase calls, and leaves through to_text or save. The
 * rule behind many of the cases is that a line nobody changed goes back exactly as it came. Tests
 * that save give the object its path first, through the constructor, set_path or a load. Number
 * parsing and the decimal sign of the default locale are covered as well.
 */
#include "core/inifile.h"
#include "core/textfile.h"
#include "support/testsupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using tvx::IniFile;

namespace {

// Several tests share this text and depend on its details: the CR LF ends, the order of the four
// keys in [Istwerte] and the comma in gain. A change here has to be followed in their expected
// values.
const char* k_sample =
    "; settings of the program\r\n"
    "[Allg]\r\n"
    "Sprache=englisch\r\n"
    "; the port\r\n"
    "COM=/dev/ttyUSB0\r\n"
    "\r\n"
    "[Istwerte]\r\n"
    "speed=1\r\n"
    "gain=1,5\r\n"
    "hex=$1F\r\n"
    "hex2=0x10\r\n";

TEST(IniFile, KeepsCommentsAndOrderOnRoundTrip)
{
    IniFile ini;
    ini.load_text(QString::fromLatin1(k_sample));
    EXPECT_EQ(ini.to_text().toStdString(), k_sample);
    // The names are given in lower case on purpose: the entry must be found anyway, and its line
    // must keep the spelling "Sprache" while only the value changes.
    ini.write_string("allg", "sprache", "deutsch");
    const QString out = ini.to_text();
    EXPECT_TRUE(out.contains("; settings of the program\r\n[Allg]\r\nSprache=deutsch\r\n; the port\r\nCOM="));
}

TEST(IniFile, BlankLastLinesAndCarriageReturnsSurviveReadingAndWriting)
{
    const char* const files[] = {
        "[a]\r\nk=1\r\n\r\n",
        "[a]\r\nk=1\r\n\r\n\r\n",
        "\r\n",
        "[a]\r\n\r\n",
        "[a]\r\nk=1\r\n",
        "[a]\r\nk=v\rw\r\n",     // a CR inside a line is part of it
        "[a]\r\nk=v\r\r\n",      // and so is one before the line end
        "[a]\r\nk=v\r",          // and one at the very end of the file
        "[a]\r\nk=1",             // a last line without its line end stays so
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("kxe.ini");
    for (const char* text : files) {
        tvx::test::write_file(path, text);
        IniFile ini(path);
        // Saving without any write shows that loading alone loses nothing, not even blank last
        // lines or a stray CR.
        ASSERT_TRUE(ini.save());
        EXPECT_EQ(tvx::test::read_file(path).toStdString(), text);
    }
}

// What a write does to the bytes of a file: only the lines of the keys written change; every
// other line, its line end included, stays as it was.
struct LineEndCase {
    const char* name;
    QByteArray before;
    // A null section also means that key and value are null and must not be used.
    const char* section;  // nullptr: saved without a change
    const char* key;
    const char* value;
    QByteArray after;
};

TEST(IniFile, WritingKeepsEveryOtherLineAndItsLineEnd)
{
    // An added line takes the line end used near it: y=3 ends in LF because [b] does, though the
    // file starts with CR LF. A last line without its end passes that on, so "[a]\nk=1" becomes
    // "[a]\nk=1\nz=3". A new key goes in front of the blank line that closes its section, and an
    // empty file gets CR LF.
    const LineEndCase cases[] = {
        {"LF file", "[a]\nk=1\n\n[b]\nx=2\n", nullptr, nullptr, nullptr, "[a]\nk=1\n\n[b]\nx=2\n"},
        {"CR LF file", "[a]\r\nk=1\r\n", nullptr, nullptr, nullptr, "[a]\r\nk=1\r\n"},
        {"mixed", "[a]\r\nk=1\n[b]\r\nx=2\n", nullptr, nullptr, nullptr, "[a]\r\nk=1\n[b]\r\nx=2\n"},
        {"last line without end", "[a]\nk=1", nullptr, nullptr, nullptr, "[a]\nk=1"},
        {"LF file, key changed", "[a]\nk=1\nm=2\n", "a", "k", "5", "[a]\nk=5\nm=2\n"},
        {"mixed, key changed keeps its own end", "[a]\r\nk=1\nm=2\r\n", "A", "K", "9", "[a]\r\nk=9\nm=2\r\n"},
        {"last line without end, that key changed", "[a]\r\nk=1", "a", "k", "7", "[a]\r\nk=7"},
        {"same value written", "[a]\nk= 1\n", "a", "k", " 1", "[a]\nk= 1\n"},
        {"LF file, key added", "[a]\nk=1\n\n[b]\nx=2\n", "a", "z", "3", "[a]\nk=1\nz=3\n\n[b]\nx=2\n"},
        {"last line without end, key added", "[a]\nk=1", "a", "z", "3", "[a]\nk=1\nz=3"},
        {"mixed, key added in the LF section", "[a]\r\nk=1\r\n[b]\nx=2\n", "b", "y", "3",
         "[a]\r\nk=1\r\n[b]\nx=2\ny=3\n"},
        {"LF file, section added", "[a]\nk=1\n", "c", "k", "v", "[a]\nk=1\n[c]\nk=v\n"},
        {"last line without end, section added", "[a]\r\nk=1", "c", "k", "v", "[a]\r\nk=1\r\n[c]\r\nk=v"},
        {"Windows-1252 line kept", "[a]\n; Gr\xfc\xdf\xe9\nk=1\n", "a", "k", "2", "[a]\n; Gr\xfc\xdf\xe9\nk=2\n"},
        {"empty file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("kxe.ini");
    for (const LineEndCase& c : cases) {
        tvx::test::write_file(path, c.before);
        IniFile ini(path);
        if (c.section)
            ini.write_string(c.section, c.key, c.value);
        // The case name is added to each message because all cases run in one loop and share one
        // file path.
        ASSERT_TRUE(ini.save()) << c.name;
        EXPECT_EQ(tvx::test::read_file(path).toStdString(), c.after.toStdString()) << c.name;
        // Read again, it gives what was written.
        const IniFile again(path);
        if (c.section) {
            // The case with " 1" shows that read_string hands back a leading blank as part of the
            // value.
            EXPECT_EQ(again.read_string(c.section, c.key), c.value) << c.name;
        }
    }
}

TEST(IniFile, FindsSectionsAndKeysInAnyCase)
{
    IniFile ini;
    ini.load_text(QString::fromLatin1(k_sample));
    EXPECT_TRUE(ini.section_exists("ALLG"));
    EXPECT_EQ(ini.read_string("allg", "SPRACHE"), "englisch");
    EXPECT_EQ(ini.read_int("ISTWERTE", "Speed", 0), 1);
    EXPECT_EQ(ini.keys("istwerte"), QStringList({"speed", "gain", "hex", "hex2"}));
    EXPECT_EQ(ini.read_string("none", "x", "def"), "def");
}

struct NumberCase {
    // The number as it would stand in a file; value below is compared only when ok is true.
    const char* text;
    bool ok;
    qint64 value;
};

TEST(IniFile, DataNumberSyntax)
{
    // Both "$" and "0x" start a hexadecimal number, and a sign may stand before the "$": "-$10" is
    // -16. Blanks around the number are accepted, but a bare "$", a trailing letter or a fraction
    // makes the whole text invalid. "$FFFFFFFF" must give 4294967295, not -1, which is why the
    // result has 64 bits.
    const NumberCase cases[] = {{"12", true, 12},    {"-12", true, -12},  {"+7", true, 7},   {"$1F", true, 31},
                                {"0x1f", true, 31},  {"-$10", true, -16}, {"", false, 0},    {"$", false, 0},
                                {"12a", false, 0},   {"1.5", false, 0},   {" 42 ", true, 42}, {"$FFFFFFFF", true, 0xFFFFFFFFLL}};
    for (const NumberCase& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(tvx::parse_data_number(QString::fromLatin1(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(IniFile, RealsWithPointOrComma)
{
    IniFile ini;
    ini.load_text(QString::fromLatin1(k_sample));
    EXPECT_DOUBLE_EQ(ini.read_float("istwerte", "gain", 0), 1.5);
    ini.write_string("x", "a", "2.25");
    EXPECT_DOUBLE_EQ(ini.read_float("x", "a", 0), 2.25);
    EXPECT_DOUBLE_EQ(ini.read_float("x", "missing", 7.5), 7.5);
    ini.write_string("x", "bad", "abc");
    // Text that is no number gives the caller's default, just as a missing key does.
    EXPECT_DOUBLE_EQ(ini.read_float("x", "bad", 3.0), 3.0);
    // write_float follows the default locale, so 0.5 is stored as "0,5" under German settings.
    // Reading takes point and comma alike, as the values 1,5 and 2.25 above show.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ini.write_float("x", "w", 0.5);
    EXPECT_EQ(ini.read_string("x", "w"), "0,5");
    // The default locale belongs to the whole process; left at German, it would change the decimal
    // sign in tests that run later.
    QLocale::setDefault(QLocale::c());
}

TEST(IniFile, BooleansAndIntegers)
{
    IniFile ini;
    ini.write_bool("s", "on", true);
    ini.write_bool("s", "off", false);
    ini.write_int("s", "n", -5);
    EXPECT_EQ(ini.read_string("s", "on"), "1");
    EXPECT_TRUE(ini.read_bool("s", "on"));
    // The default is the opposite of the stored value, so a key that was not found could not pass
    // as the right answer.
    EXPECT_FALSE(ini.read_bool("s", "off", true));
    EXPECT_TRUE(ini.read_bool("s", "missing", true));
    EXPECT_EQ(ini.read_int("s", "n"), -5);
}

TEST(IniFile, NewKeysAndSectionsAreAppended)
{
    IniFile ini;
    ini.load_text("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    // The new key belongs after x=1 and before the blank line, which goes on separating the two
    // sections.
    ini.write_string("a", "z", "3");
    ini.write_string("c", "k", "v");
    EXPECT_EQ(ini.to_text(), "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n[c]\r\nk=v\r\n");
    ini.delete_key("a", "X");
    // Erasing takes the header and the keys of [b]. The blank line above it counts as part of [a]
    // and therefore stays in the result.
    ini.erase_section("B");
    EXPECT_EQ(ini.to_text(), "[a]\r\nz=3\r\n\r\n[c]\r\nk=v\r\n");
}

TEST(IniFile, ValueWithLineBreakStaysOneLine)
{
    IniFile ini;
    // Every CR and every LF in a value turns into one blank, so "one\r\n[evil]" gets two blanks
    // and "\nx=1" gets one. Written as they are, the breaks would make "[evil]" a section of its
    // own at the next load.
    ini.write_string("s", "k", "one\r\n[evil]\nx=1");
    IniFile again;
    again.load_text(ini.to_text());
    EXPECT_FALSE(again.section_exists("evil"));
    EXPECT_EQ(again.read_string("s", "k"), "one  [evil] x=1");
}

TEST(IniFile, SavesAndLoadsWindows1252)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kxe.ini");
    IniFile ini;
    ini.set_path(path);
    // The superscript two, the dash and the euro sign all exist in Windows-1252, as the bytes B2,
    // 96 and 80, and so survive the way to the file and back.
    ini.write_string("Text", "unit", QString::fromUtf8("m/s² – ok €"));
    ini.write_string("Text", "other", QString::fromUtf8("日本"));
    ASSERT_TRUE(ini.save());
    const QByteArray raw = tvx::test::read_file(path);
    EXPECT_TRUE(raw.contains("unit=m/s\xB2 \x96 ok \x80\r\n"));
    // Characters without a Windows-1252 code become one question mark each, and the save still
    // succeeds.
    EXPECT_TRUE(raw.contains("other=??\r\n"));
    IniFile back(path);
    EXPECT_EQ(back.read_string("text", "unit"), QString::fromUtf8("m/s² – ok €"));
}

TEST(IniFile, LinesNotWrittenGoBackAsTheirBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kxe.ini");
    // UTF-8 the writer cannot encode, Windows-1252 bytes and odd spacing: only the line of the
    // changed key is written anew (every line ends in CR LF, as the program writes its files).
    const QByteArray cyrillic_comment = "; \xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0";
    const QByteArray cyrillic_value = "name=\xD0\x9F\xD1\x91\xD1\x82\xD1\x80";
    const QByteArray before = "[Notes]\r\n" + cyrillic_comment + "\r\n" + cyrillic_value + "\r\n" +
                              "town=M\xFCnchen\r\n"
                              "[ Allg ]\n"
                              " Sprache = englisch\r\n" +
                              cyrillic_comment + "\r\n"
                              "port=1\r\n";
    tvx::test::write_file(path, before);
    IniFile ini(path);
    // One file holds both encodings: the name is stored in UTF-8, while the single byte FC in the
    // town is Windows-1252. Both have to read correctly.
    EXPECT_EQ(ini.read_string("notes", "name"), QString::fromUtf8("Пётр"));
    EXPECT_EQ(ini.read_string("notes", "town"), QString::fromUtf8("München"));
    // The lower-case name must match the header "[ Allg ]" despite the blanks inside its brackets.
    ini.write_string("allg", "port", "2");
    // Writing the value already present must leave the stored bytes alone; encoding it again would
    // turn the Cyrillic name into question marks.
    ini.write_string("notes", "name", QString::fromUtf8("Пётр"));    // the same value: no change
    ini.write_string("notes", "town", QString::fromUtf8("München"));  // likewise
    ASSERT_TRUE(ini.save());
    const QByteArray expected = "[Notes]\r\n" + cyrillic_comment + "\r\n" + cyrillic_value + "\r\n" +
                                "town=M\xFCnchen\r\n"
                                "[ Allg ]\n"
                                " Sprache = englisch\r\n" +
                                cyrillic_comment + "\r\n"
                                "port=2\r\n";
    EXPECT_EQ(tvx::test::read_file(path), expected);

    // A changed value is written in Windows-1252 like every value the program writes.
    IniFile again(path);
    again.write_string("notes", "name", QString::fromUtf8("Пётр I"));
    ASSERT_TRUE(again.save());
    const QByteArray written = tvx::test::read_file(path);
    EXPECT_TRUE(written.contains("\r\nname=???? I\r\n")) << written.toStdString();
    EXPECT_TRUE(written.startsWith("[Notes]\r\n" + cyrillic_comment + "\r\n"));
}

TEST(IniFile, MissingFileLoadsEmptyAndKeepsPath)
{
    QTemporaryDir dir;
    IniFile ini;
    // A failed load still leaves the path in the object, so the later save without any further
    // path creates the file.
    EXPECT_FALSE(ini.load(dir.filePath("none.ini")));
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.write_int("a", "b", 1);
    EXPECT_TRUE(ini.save());
    EXPECT_EQ(tvx::test::read_file(dir.filePath("none.ini")), QByteArray("[a]\r\nb=1\r\n"));
}

TEST(IniFile, FailedSaveLeavesOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kxe.ini");
    tvx::test::write_file(path, "[a]\r\nold=1\r\n");
    IniFile ini(path);
    // The long value makes the new text far larger than the 100 bytes let through below, so the
    // write breaks off in the middle.
    ini.write_string("a", "new", QString(5000, 'x'));
    tvx::fail_next_write_after(100);
    QString err;
    EXPECT_FALSE(ini.save(&err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(tvx::test::read_file(path), QByteArray("[a]\r\nold=1\r\n"));
    // Hidden files are listed too, so that a temporary file left behind by the failed save would
    // be noticed even under a dot name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kxe.ini"});
}

}  // namespace
