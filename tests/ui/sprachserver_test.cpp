// The language text server and its built-in table.
#include "ui/sprachserver.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "platform/desktop.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace {

using tvx::TSprachServer;
using tvx::builtin_text;

// Last valid text number. The checks below also use its value literally: 811 empty numbers and
// 1389 with a text add up to 2200.
constexpr int k_max = TSprachServer::max_text;
// Indexed by the language number that builtin_text takes (0, 1, 2); used only to word failure
// messages.
const char* const k_language_names[] = {"German", "English", "French"};

// The numbers that have no text in any language, as the product defines them (the captions of
// the control-loop pictures, 1700 to 1719, and the encoder-input questions, 2184 and 2185, have texts).
const char* const k_empty_numbers =
    "10, 12 to 15, 21, 30, 32, 47, 50, 55, 102 to 103, 105, 119, 123, 127 to 128, 130, 132 to 137, 139, 144, 154, "
    "156, 165, 169 to 170, 173 to 175, 180 to 184, 186 to 187, 192, 198 to 199, 203 to 206, 217 to 224, 228, 230, "
    "233, 239 to 240, 242 to 244, 246 to 249, 263, 274, 310, 318, 326, 328 to 329, 331, 333 to 337, 339 to 342, 345 "
    "to 346, 348, 352, 362, 367 to 369, 371, 375, 379, 384 to 385, 390, 392 to 393, 403, 413 to 414, 417 to 418, "
    "421, 423 to 425, 427, 436 to 437, 439 to 440, 444, 452 to 454, 458 to 459, 463 to 464, 468 to 471, 473 to 474, "
    "487 to 488, 491, 493, 495, 499, 504 to 506, 509, 512, 518 to 519, 521, 525 to 526, 531, 534, 537, 543, 550, "
    "552, 554 to 557, 559 to 567, 569 to 575, 577 to 578, 586, 606, 610 to 612, 619, 625 to 628, 637 to 644, 646 to "
    "647, 650, 670 to 671, 676, 681, 699 to 705, 710, 712, 714 to 715, 758, 764 to 767, 769 to 771, 778, 787, 800, "
    "805 to 810, 817 to 820, 824 to 835, 838 to 859, 861 to 864, 883 to 962, 973 to 1013, 1020 to 1022, 1045, 1064 "
    "to 1065, 1067 to 1071, 1078 to 1079, 1113 to 1123, 1125, 1132 to 1133, 1137, 1163, 1165, 1168, 1173, 1181, 1189 "
    "to 1192, 1219 to 1220, 1226 to 1229, 1232, 1235 to 1236, 1257, 1264, 1266, 1278, 1281, 1287, 1300, 1304 to "
    "1315, 1319 to 1321, 1328, 1338, 1341, 1353, 1362, 1367 to 1369, 1374 to 1375, 1379 to 1382, 1388, 1393 to 1394, "
    "1401 to 1407, 1409 to 1410, 1412, 1414, 1430, 1476 to 1478, 1514 to 1517, 1519 to 1547, 1550 to 1591, 1599, "
    "1609, 1618, 1630 to 1632, 1646 to 1647, 1649 to 1650, 1652 to 1653, 1655 to 1662, 1664, 1670 to 1687, 1694 to "
    "1699, 1727, 1737 to 1739, 1754, 1756, 1760 to 1761, 1766 to 1767, 1790 to 1791, 1793, 1802 to 1817, 1819, 1834 "
    "to 1836, 1859 to 1881, 1883 to 1887, 1889, 1892 to 1899, 1904, 1909, 1947 to 1992, 2048 to 2102, 2112, 2118, "
    "2121 to 2125, 2130, 2132 to 2134, 2137 to 2139, 2141 to 2142, 2145 to 2148, 2152 to 2154, 2159, 2161, "
    "2186, 2193, 2200";

// Expands the list above into single numbers. Pieces are separated by a comma and a blank, and a
// piece is either one number or "first to last" with both ends included, so "12 to 15" gives 12,
// 13, 14 and 15. The literal is joined from many lines, so each line has to end with its separator
// or blank, or two pieces would run together.
std::set<int> listed_empty_numbers()
{
    std::set<int> out;
    for (const QString& item : QString::fromLatin1(k_empty_numbers).split(QStringLiteral(", "))) {
        // A piece without " to " splits into a list of one, so front and back are the same entry
        // and the loop below runs once.
        const QStringList range = item.split(QStringLiteral(" to "));
        const int first = range.front().toInt();
        const int last = range.back().toInt();
        for (int n = first; n <= last; ++n)
            out.insert(n);
    }
    return out;
}

// A null pointer from the table turns into an empty QString here, so callers cannot tell "no
// entry" from "empty text". Tests that care about the difference call builtin_text directly.
QString table_text(int number, int language) { return QString::fromUtf8(builtin_text(number, language)); }

// Placeholders of the program's formatter, in order ("%%" included, so a literal percent
// sign must match too).
QStringList placeholders(const QString& text)
{
    // Matches flags, width, precision and conversion letter as one piece, so "%-5.2f" is a single
    // placeholder. Matches do not overlap: in "%%d" the pair "%%" is taken first and the remaining
    // "d" counts for nothing. Static, so the pattern is built only once although the function runs
    // for every text in each language.
    static const QRegularExpression re(QStringLiteral(R"(%[-+ 0#]*(?:\*|\d+)?(?:\.(?:\*|\d+))?[diuxXsfegEGc%])"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

int count_of(const QString& text, const QString& what) { return text.count(what); }

// The server every test works on; boxes it raises must be scripted.
class SprachServerTest : public ::testing::Test {
protected:
    // A fixture member, so it exists before the test body creates its server and is destroyed
    // after that server is gone.
    tvx::test::ScriptedBoxes boxes;
};

TEST(TextTable, EmptyNumbersAreExactlyTheListedOnes)
{
    const std::set<int> listed = listed_empty_numbers();
    // Checks the list itself before it is used: a number dropped or added by an edit of the string
    // shows up here as a wrong count, not as a puzzling difference between two sets.
    ASSERT_EQ(listed.size(), 811u);
    std::set<int> empty;
    for (int n = 1; n <= k_max; ++n) {
        // Counts as empty only when all three languages have nothing. A number with a text in just
        // one or two languages is therefore not in this set, and the next test reports the
        // language that lacks it.
        if (table_text(n, 0).isEmpty() && table_text(n, 1).isEmpty() && table_text(n, 2).isEmpty())
            empty.insert(n);
    }
    // Comparing whole sets catches both directions: a listed number that has gained a text, and an
    // unlisted one that has lost all of its texts.
    EXPECT_EQ(empty, listed);
}

TEST(TextTable, EveryOtherNumberHasATextInAllThreeLanguages)
{
    const std::set<int> listed = listed_empty_numbers();
    int with_text = 0;
    for (int n = 1; n <= k_max; ++n) {
        if (listed.count(n))
            continue;
        ++with_text;
        for (int l = 0; l < 3; ++l)
            EXPECT_FALSE(table_text(n, l).isEmpty()) << "text " << n << " " << k_language_names[l];
    }
    // The complement of the list: 2200 - 811 = 1389.
    EXPECT_EQ(with_text, 1389);
    // Numbers run from 1 to k_max and languages from 0 to 2. One step outside either range has to
    // give a null pointer; table_text would hide this, as it makes an empty string of it.
    EXPECT_EQ(builtin_text(0, 0), nullptr);
    EXPECT_EQ(builtin_text(k_max + 1, 1), nullptr);
    EXPECT_EQ(builtin_text(1, 3), nullptr);
}

// English is the reference for the other two. The order matters as well as the set, because
// printf-style arguments are taken by position: "%s %d" against "%d %s" fails. Numbers without a
// text compare two empty lists and pass.
TEST(TextTable, PlaceholdersAgreeInOrderAcrossLanguages)
{
    for (int n = 1; n <= k_max; ++n) {
        const QStringList en = placeholders(table_text(n, 1));
        EXPECT_EQ(placeholders(table_text(n, 0)), en) << "text " << n << " German";
        EXPECT_EQ(placeholders(table_text(n, 2)), en) << "text " << n << " French";
    }
}

// In a caption a single "&" marks the next character as the access key, while "&&" shows one
// literal ampersand, so the two have to be counted apart.
TEST(TextTable, AcceleratorMarksAreWellFormed)
{
    for (int n = 1; n <= k_max; ++n) {
        int marks[3] = {};
        int literals[3] = {};
        for (int l = 0; l < 3; ++l) {
            const QString t = table_text(n, l);
            // Counted on the full text, before the pairs are removed below.
            literals[l] = count_of(t, QStringLiteral("&&"));
            QString rest = t;
            // With the pairs gone, every "&" left over is a mark. "Tipp && Teach" gives one
            // literal and no mark; "N&o to All" gives no literal and one mark, at index 1,
            // followed by "o".
            rest.remove(QStringLiteral("&&"));
            marks[l] = count_of(rest, QStringLiteral("&"));
            EXPECT_LE(marks[l], 1) << "text " << n << " " << k_language_names[l] << ": " << t.toStdString();
            const qsizetype at = rest.indexOf(QLatin1Char('&'));
            if (at >= 0) {
                // Has to come before the access to at + 1, which would be out of range for a text
                // that ends in its mark. The ASSERT leaves the whole test, so later numbers are
                // not checked in that run.
                ASSERT_LT(at + 1, rest.size()) << "text " << n << ": mark at the end";
                EXPECT_TRUE(rest.at(at + 1).isLetterOrNumber())
                    << "text " << n << " " << k_language_names[l] << ": " << t.toStdString();
            }
        }
        // Only the number of marks has to agree, not the letter: text 881 marks "l" in German and
        // "A" in English.
        EXPECT_TRUE(marks[0] == marks[1] && marks[1] == marks[2]) << "text " << n;
        EXPECT_TRUE(literals[0] == literals[1] && literals[1] == literals[2]) << "text " << n;
    }
}

TEST(TextTable, LineBreaksAgreeAcrossLanguages)
{
    for (int n = 1; n <= k_max; ++n) {
        const QString en = table_text(n, 1);
        // English is the reference, so only German and French are visited. Carriage returns and
        // line feeds are counted separately, so a "\r\n" in one language against a lone "\n" in
        // another is reported. Where the breaks stand in the text is not compared.
        for (int l : {0, 2}) {
            const QString t = table_text(n, l);
            EXPECT_EQ(t.count(QLatin1Char('\r')), en.count(QLatin1Char('\r'))) << "text " << n << " " << k_language_names[l];
            EXPECT_EQ(t.count(QLatin1Char('\n')), en.count(QLatin1Char('\n'))) << "text " << n << " " << k_language_names[l];
        }
    }
}

TEST(TextTable, TextsOfTheMessageBoxesAndFixedEntries)
{
    // One row per number whose wording is fixed. German and English are always compared; French
    // only where a string is given.
    struct Case {
        int number;
        const char* german;
        const char* english;
        const char* french;  // nullptr: not fixed
    };
    const Case cases[] = {
        {11, "OK", "OK", nullptr},
        {51, "Alte Werte werden restauriert!", "Old values are restored!", nullptr},
        {391, "D", "E", "F"},
        {866, "Fehler", "Error", nullptr},
        {867, "Information", "Information", nullptr},
        {868, "Bestätigung", "Confirm", nullptr},
        {869, "&Ja", "&Yes", nullptr},
        {870, "&Nein", "&No", nullptr},
        {872, "Abbrechen", "Cancel", nullptr},
        {873, "&Hilfe", "&Help", nullptr},
        {876, "&Abbrechen", "&Abort", nullptr},
        {877, "&Wiederholen", "&Retry", nullptr},
        {878, "&Ignorieren", "&Ignore", nullptr},
        {879, "&Alle", "&All", nullptr},
        {880, "&Alle Nein", "N&o to All", nullptr},
        {881, "A&lle Ja", "Yes to &All", nullptr},
        {1615, "Diese Funktion steht zum gegenwärtigen Zeitpunkt noch nicht zur Verfügung!",
         "Sorry: This function is not available yet!", nullptr},
        {1857, "Warnung", "Warning", nullptr},
        {3, "Tipp && Teach", "Tipp && Teach", "Tipp && Teach"},
        {2199, "\r", "\r", "\r"},
        {190, "inaktiv", "inactive", nullptr},
        {532, "Analogeingang 0", "Analog input 0", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table_text(c.number, 0), QString::fromUtf8(c.german)) << c.number;
        EXPECT_EQ(table_text(c.number, 1), QString::fromUtf8(c.english)) << c.number;
        // Without this check a null French entry would be read as an empty string and compared
        // with the real French text.
        if (c.french) {
            EXPECT_EQ(table_text(c.number, 2), QString::fromUtf8(c.french)) << c.number;
        }
    }
}

TEST_F(SprachServerTest, EveryNumberIsAStarBeforeTheFirstLoad)
{
    TSprachServer server;
    // Slot 0, the first and the last two numbers and one in between. 2200 has no text in the
    // table, yet it too shows the star until a language is loaded.
    for (std::uint32_t n : {0u, 1u, 11u, 2199u, 2200u})
        EXPECT_EQ(server.get_string(n), "*") << n;
    // Both values are 0 although nothing has been loaded, so a 0 does not prove that the German
    // texts are present.
    EXPECT_EQ(server.get_language(), 0);
    EXPECT_EQ(server.language_index(), 0);
}

TEST_F(SprachServerTest, LoadingFillsEverySlotOfTheLanguage)
{
    TSprachServer server;
    // Ends with 0, the value a new server already reports, so the German load is tested as a real
    // change from French and not as a first load.
    for (std::uint8_t lang : {1, 2, 0}) {
        server.load_language(lang);
        EXPECT_EQ(server.get_language(), lang);
        // Slot 0 belongs to no table entry and keeps its star through every load.
        EXPECT_EQ(server.get_string(0), "*");
        // ASSERT stops at the first wrong slot; otherwise one bad load could print up to 2200
        // failures.
        for (int n = 1; n <= k_max; ++n)
            ASSERT_EQ(server.get_string(static_cast<std::uint32_t>(n)), table_text(n, lang)) << n;
    }
}

TEST_F(SprachServerTest, FrenchAfterEnglishReplacesEmptySlotsToo)
{
    TSprachServer server;
    server.load_language(1);
    // Put something into an empty slot so that a reload has to overwrite it.
    server.set_string(1, 2200, QStringLiteral("left over"));
    // Numbers 10 and 2200 are empty in all languages. A load that skipped empty table entries
    // would leave these strings standing.
    server.set_string(1, 10, QStringLiteral("left over"));
    ASSERT_EQ(server.get_string(2200), "left over");
    server.load_language(2);
    EXPECT_EQ(server.get_string(2200), "");
    EXPECT_EQ(server.get_string(10), "");
    EXPECT_EQ(server.get_string(867), table_text(867, 2));
    EXPECT_EQ(server.language_index(), 2);
}

TEST_F(SprachServerTest, UndefinedNumbersGiveAVisibleText)
{
    TSprachServer server;
    server.load_language(1);
    EXPECT_EQ(server.get_string(0), "*");
    // The edge between the two cases: 2200 is a valid slot whose text is empty, 2201 is no slot
    // and gives the visible placeholder with its number.
    EXPECT_EQ(server.get_string(2200), "");
    EXPECT_EQ(server.get_string(2201), "###undefined no. 2201###");
    EXPECT_EQ(server.get_string(65535), "###undefined no. 65535###");
    // The number is printed as a signed 32-bit value, so 0xFFFFFFFF appears as -1, the same text
    // that get_text(-1) gives below.
    EXPECT_EQ(server.get_string(0xFFFFFFFFu), "###undefined no. -1###");
    EXPECT_EQ(tvx::get_text(-1), "###undefined no. -1###");
    EXPECT_EQ(tvx::get_text(-32768), "###undefined no. -32768###");
    EXPECT_EQ(tvx::get_text(867), "Information");
}

TEST_F(SprachServerTest, GetTextFollowsTheServerAndItsLanguage)
{
    // get_text takes no server argument and finds the living one by itself. The inner block limits
    // the server's lifetime, so all states are passed through: no server gives an empty text, an
    // unloaded one the star, a loaded one its language, and after the block the text is empty
    // again.
    EXPECT_EQ(tvx::get_text(867), "");  // no server yet
    {
        TSprachServer server;
        EXPECT_EQ(tvx::get_text(867), "*");
        server.load_language(0);
        EXPECT_EQ(tvx::get_text(868), QString::fromUtf8("Bestätigung"));
        server.load_language(1);
        EXPECT_EQ(tvx::get_text(868), "Confirm");
    }
    EXPECT_EQ(tvx::get_text(868), "");
}

TEST_F(SprachServerTest, ItalianAtStartUpShowsGermanInsteadOfStars)
{
    TSprachServer server;
    server.load_language(3);
    EXPECT_EQ(server.get_language(), 3);
    // The server remembers the 3 it was asked for, but its index into the table falls back to 0.
    // On a first load the German texts fill the slots, so index and texts agree here; in the next
    // test they do not.
    EXPECT_EQ(server.language_index(), 0);
    EXPECT_EQ(server.get_string(0), "*");
    for (int n = 1; n <= k_max; ++n)
        ASSERT_EQ(server.get_string(static_cast<std::uint32_t>(n)), table_text(n, 0)) << n;
}

TEST_F(SprachServerTest, ItalianKeepsTheTextsLoadedBefore)
{
    TSprachServer server;
    server.load_language(1);
    server.load_language(3);
    EXPECT_EQ(server.get_language(), 3);
    // The index says 0, as for German, while the slots still hold English. After a load of
    // language 3 the index therefore does not tell which texts are shown.
    EXPECT_EQ(server.language_index(), 0);
    EXPECT_EQ(server.get_string(867), "Information");
    EXPECT_EQ(server.get_string(868), "Confirm");
    // Entries stored while the language is 3 match no table language.
    server.load_language(2);
    EXPECT_EQ(server.get_string(868), table_text(868, 2));
}

TEST_F(SprachServerTest, SetStringStoresOnlyTheCurrentLanguage)
{
    TSprachServer server;
    server.load_language(1);
    // A language other than the current one is ignored without a message: no box is scripted here,
    // and the slot keeps its English text.
    server.set_string(0, 867, QStringLiteral("deutsch"));
    server.set_string(2, 867, QStringLiteral("français"));
    EXPECT_EQ(server.get_string(867), "Information");
    server.set_string(1, 867, QStringLiteral("Info"));
    EXPECT_EQ(server.get_string(867), "Info");
}

TEST_F(SprachServerTest, SetStringOutsideTheSlotsIsRefusedWithAMessage)
{
    TSprachServer server;
    server.load_language(1);
    // One past the last slot, the largest and a negative 16-bit number, and 0, which can be read
    // but not written.
    for (std::int16_t n : {std::int16_t(2201), std::int16_t(32767), std::int16_t(-1), std::int16_t(0)}) {
        // Every refused call raises its own box, so one expectation is needed for each pass of the
        // loop.
        boxes.expect(QStringLiteral("fatal error 1 TSprachserver.set_string"));
        server.set_string(1, n, QStringLiteral("x"));
    }
    EXPECT_TRUE(boxes.all_consumed());
    // The refused writes must not spill into the slots at either end: 0 still has its star and
    // 2200 is still empty.
    EXPECT_EQ(server.get_string(0), "*");
    EXPECT_EQ(server.get_string(2200), "");
}

// A line break closes the quoted string, appends the character by its code and opens the string
// again; an apostrophe is doubled. For "ab\r\nc" this gives ab, then '+ char(13) +', then '+
// char(10) +', then c, which is why two apostrophes meet in the middle. The function adds no outer
// quotes, so plain texts, "&&" and umlauts come back unchanged.
TEST(QuoteString, EscapesLineBreaksAndApostrophes)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ab\r\nc", "ab'+ char(13) +''+ char(10) +'c"},
        {"it's", "it''s"},
        {"", ""},
        {"\r", "'+ char(13) +'"},
        {"Tipp && Teach", "Tipp && Teach"},
        {"Bestätigung", "Bestätigung"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvx::quote_string(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Takes the place of the desktop opener while it lives and records each address instead of opening
// it. Declare it before the call that may open something.
struct OpenerCapture {
    QList<QUrl> opened;
    OpenerCapture()
    {
        // The handler holds a pointer to this object, so the object must stay where it is, and the
        // destructor has to remove the handler before the list goes away.
        tvx::set_desktop_opener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    ~OpenerCapture() { tvx::set_desktop_opener(nullptr); }
};

TEST_F(SprachServerTest, ExportWritesTheWholeTableIntoAWorkbook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texte.xlsx"));
    OpenerCapture opener;
    TSprachServer server;
    server.load_language(1);
    // The script follows the export: the file dialog answers with the path, then one notice
    // appears at the start and one at the end.
    boxes.expect_file(path);
    boxes.expect(QStringLiteral("Portierung nach Excel!"));
    boxes.expect(QStringLiteral("Sprachexport beendet!"));
    server.export_strings();
    EXPECT_TRUE(boxes.all_consumed());
    // The loaded language is untouched.
    EXPECT_EQ(server.get_language(), 1);
    EXPECT_EQ(server.get_string(868), "Confirm");
    EXPECT_EQ(tvx::get_text(868), "Confirm");
    // The finished workbook is handed to the desktop exactly once, as a local file address.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front().toLocalFile(), path);

    const QByteArray bytes = tvx::test::read_file(path);
    // An xlsx file is a zip archive: it starts with "PK", and the names of its members are stored
    // uncompressed, so the sheet's name can be searched for in the raw bytes.
    ASSERT_TRUE(bytes.startsWith("PK"));
    EXPECT_TRUE(bytes.contains("xl/worksheets/sheet1.xml"));
    QString error;
    const QMap<QString, QString> cells = tvx::test::read_xlsx_cells(path, &error);
    // An empty map means the cells could not be read on this machine. The test is then skipped,
    // not failed; the checks of the boxes, the opener and the raw bytes have already run.
    if (cells.isEmpty())
        GTEST_SKIP() << "workbook not readable here: " << error.toStdString();
    // One row per number, for every number, the empty ones included.
    EXPECT_EQ(cells.size(), 4 * k_max);
    EXPECT_EQ(cells.value("A1"), "1");
    EXPECT_EQ(cells.value("A2200"), "2200");
    // Each text cell is the result of quote_string with one apostrophe appended. An empty text
    // therefore leaves a lone apostrophe (B2200), and the "\r" of number 2199 ends in two (D2199).
    EXPECT_EQ(cells.value("B868"), QString::fromUtf8("Bestätigung'"));
    EXPECT_EQ(cells.value("C868"), "Confirm'");
    EXPECT_EQ(cells.value("D868"), tvx::quote_string(table_text(868, 2)) + "'");
    EXPECT_EQ(cells.value("C3"), "Tipp && Teach'");
    EXPECT_EQ(cells.value("B2200"), "'");
    EXPECT_EQ(cells.value("D2199"), "'+ char(13) +''");
    EXPECT_EQ(cells.value("C1637"), tvx::quote_string(table_text(1637, 1)) + "'");
    EXPECT_TRUE(cells.value("C1637").contains("'+ char(13) +'"));
    // Samples every 97th row (1, 98, 195, up to 2135) in all three text columns.
    for (int n = 1; n <= k_max; n += 97) {
        for (int l = 0; l < 3; ++l) {
            // 'B' + l walks through the columns B, C and D, so number 98 in French is cell "D98".
            const QString ref = QString(QChar('B' + l)) + QString::number(n);
            EXPECT_EQ(cells.value(ref), tvx::quote_string(table_text(n, l)) + "'") << ref.toStdString();
        }
    }
}

TEST_F(SprachServerTest, CancelledExportWritesNothing)
{
    OpenerCapture opener;
    TSprachServer server;
    server.load_language(0);
    // An empty file name is how the dialog reports that the user cancelled.
    boxes.expect_file(QString());
    server.export_strings();
    EXPECT_TRUE(boxes.all_consumed());
    // Not even the starting notice may appear, so the export has to leave before its first
    // message.
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(server.get_language(), 0);
}

TEST_F(SprachServerTest, ExportIntoAMissingFolderReportsTheFailure)
{
    QTemporaryDir dir;
    OpenerCapture opener;
    TSprachServer server;
    server.load_language(2);
    // The temporary directory exists but none of the folders below it does, so the file cannot be
    // created. The message has to name the full missing folder, not just its last part.
    const QString file = dir.filePath(QStringLiteral("no/such/folder/texte.xlsx"));
    boxes.expect_file(file);
    // Named in the language loaded (French), the file and the folder that is not there.
    boxes.expect(QStringLiteral("Impossible d'écrire le fichier %1 : le dossier %2 n'existe pas")
                     .arg(file, dir.filePath(QStringLiteral("no/such/folder"))));
    server.export_strings();
    EXPECT_TRUE(boxes.all_consumed());
    // A failed export must not hand a file to the desktop.
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(server.get_language(), 2);
    EXPECT_EQ(server.get_string(868), table_text(868, 2));
}

TEST_F(SprachServerTest, ExportAddsTheSuffixWhenTheNameHasNone)
{
    QTemporaryDir dir;
    OpenerCapture opener;
    TSprachServer server;
    server.load_language(1);
    // The dialog returns a bare name; the file on disk has to be "texte.xlsx".
    boxes.expect_file(dir.filePath(QStringLiteral("texte")));
    // The two notices are only permitted here; that they really appear is checked in the export
    // test above.
    boxes.allow(QStringLiteral("Portierung nach Excel!"));
    boxes.allow(QStringLiteral("Sprachexport beendet!"));
    server.export_strings();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("texte.xlsx"))));
}

// The global services show their texts in the loaded language.
TEST(SprachServerInGlob, InactiveAnalogInputInTheRealLanguages)
{
    tvx::test::ScriptedBoxes boxes;
    tvx::TGlob g;
    // The global pointer refers to a local object, so it is cleared at the end of the test while g
    // still exists.
    tvx::set_glob(&g);
    TSprachServer server;
    g.device_support->set_platform(1);
    g.device_support->set_support_word(0, 1);
    QString text;
    server.load_language(TSprachServer::lang_english);
    // The same arguments are used three times and only the loaded language changes, which shows
    // that the text is looked up at each call and not kept from an earlier one.
    g.get_din_text(1, 0, false, false, false, false, false, false, 1, 0, text);
    EXPECT_EQ(text, "inactive (Analog input)");
    server.load_language(TSprachServer::lang_german);
    g.get_din_text(1, 0, false, false, false, false, false, false, 1, 0, text);
    EXPECT_EQ(text, "inaktiv (Analogeingang)");
    server.load_language(TSprachServer::lang_french);
    g.get_din_text(1, 0, false, false, false, false, false, false, 1, 0, text);
    EXPECT_EQ(text, "inactif (Entrée analogique)");
    tvx::set_glob(nullptr);
}

}  // namespace

namespace tvx::test {
namespace {

// The program's own notices follow the language of the numbered texts.
TEST(OwnTexts, FollowTheLoadedLanguage)
{
    // The texts stand in the order of the language numbers: German, English, French.
    const OwnText t{"Deutsch", "English", "Français"};
    TSprachServer server;
    // One server is carried through all rows, so their order counts: the last row starts with
    // German loaded, and that is the text it expects to keep.
    const std::pair<std::uint8_t, QString> cases[] = {{TSprachServer::lang_english, QStringLiteral("English")},
                                                      {TSprachServer::lang_french, QStringLiteral("Français")},
                                                      {TSprachServer::lang_german, QStringLiteral("Deutsch")},
                                                      // no texts of its own: the loaded ones stay
                                                      {TSprachServer::lang_italian, QStringLiteral("Deutsch")}};
    for (const auto& [language, want] : cases) {
        server.load_language(language);
        // The cast makes the failure message print a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(own_text(t), want) << int(language);
    }
}

}  // namespace
}  // namespace tvx::test
