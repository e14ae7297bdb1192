// The report interpreter without a window: small templates rendered against an object table
// made from the shipped descriptors (line kinds, every command, conditions nested both ways,
// loops over position sets, every error text) and the report variables on that table.
#include "app/plaintext.h"
#include "app/print_user_parameters.h"
#include "comm/commblock.h"
#include "core/device_support.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "core/servo_information.h"
#include "core/textfile.h"
#include "support/testsupport.h"
#include "ui/sprachserver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tvx::test {
namespace {

class PlainText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        texts.load_language(TSprachServer::lang_english);
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.servo_info = std::make_unique<TServoInformation>(source_data_dir() + QStringLiteral("/motor.ini"));
        g.print_params = &user;
        g.prog_folder = dir.path() + QLatin1Char('/');
        block.read_pset_from_file(1);
        text.commblock = &block;
    }
    void TearDown() override { g.print_params = nullptr; }

    // Renders the template lines; the lines of the output, or nullopt when the run failed.
    std::optional<QStringList> render(const QStringList& lines)
    {
        const QString in = dir.filePath(QStringLiteral("t.fmt"));
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        QFile::remove(out);
        EXPECT_TRUE(write_text_lines(in, lines));
        if (text.inter_p(in, out) != 1)
            return std::nullopt;
        QStringList result;
        EXPECT_TRUE(read_text_lines(out, &result));
        return result;
    }
    // The one line a template renders (it must end in a line end).
    QString line_of(const QStringList& lines)
    {
        const auto r = render(lines);
        if (!r || r->size() != 1) {
            ADD_FAILURE() << "not one line: " << (r ? r->join(QLatin1Char('|')).toStdString() : std::string("failed"));
            return {};
        }
        return r->first();
    }
    void set(const char* name, std::int32_t value, int set_no = -1)
    {
        if (set_no >= 0)
            block.set_position_no(set_no);
        tCommObject o;
        o.name = QLatin1String(name);
        ASSERT_TRUE(block.get_by_name(o)) << name;
        o.value = value;
        ASSERT_TRUE(block.write_value(o));
    }
    void set_intern(const char* name, std::int32_t value)
    {
        tCommObject o;
        o.name = QLatin1String(name);
        ASSERT_TRUE(block.get_by_name(o)) << name;
        o.intern_value = value;
        ASSERT_TRUE(block.write_intern_value(o));
    }
    QString var(std::int64_t n)
    {
        QString t;
        EXPECT_TRUE(text.ip_find_var(n, t)) << n;
        return t;
    }

    ScriptedBoxes boxes;
    QTemporaryDir dir;
    TSprachServer texts;
    TGlob g;
    TPrint_user_parameters user;
    TCommblock block{QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"),
                     source_data_dir() + QStringLiteral("/commobj.ini")};
    TPlain_text text{g};
};

TEST_F(PlainText, LineKindsByTheirLongestPrefix)
{
    struct Case {
        const char* line;
        int kind;
    } cases[] = {
        {"", 0},           {"// note", 0},      {"/P \"x\"", 1},   {"/PGRxyz", 2},     {"/ULfoo", 3},
        {"/UL2", 4},       {"/PUP", 5},         {"/PSP", 6},       {"/X \"65\"", 7},   {"/V100", 8},
        {"/KO [a]", 11},   {"/KOSabc", 12},     {"/SZ", 9},        {"/SC", 14},        {"/CZ", 10},
        {"/CC", 13},       {"/IFDEF b_posi", 15}, {"/ENDIF", 16},  {"/LOOPSTART", 17}, {"/LOOPEND", 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.ip_erkenne_format(QLatin1String(c.line), false), c.kind) << c.line;
    // While skipping, only conditions count.
    EXPECT_EQ(text.ip_erkenne_format(QStringLiteral("/P \"x\""), true), 0);
    EXPECT_EQ(text.ip_erkenne_format(QStringLiteral("/IFDEF b_sync"), true), 15);
    EXPECT_EQ(text.ip_erkenne_format(QStringLiteral("/ENDIF"), true), 16);
    EXPECT_EQ(text.ip_erkenne_format(QStringLiteral("plain words"), true), 0);
    boxes.expect(QStringLiteral("ip_erkenne_format: internal event <plain words>"));
    EXPECT_EQ(text.ip_erkenne_format(QStringLiteral("plain words"), false), 20);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(PlainText, CommandsProduceTheirText)
{
    set("posi_bus0_pointer", 0);
    set("posc_n_lim_pos", 3000 * 4096);
    set_intern("posc_n_lim_pos", 2999 * 4096);
    set("ioh_control", 0x40);
    struct Case {
        QStringList lines;
        QString want;
    } cases[] = {
        {{"/P \"plain\\n\""}, "plain"},
        // a letter, text 2 without its colon, another letter: one word
        {{"/P \"a#2#b\\n\""}, "aVersionb"},
        {{"/P \"#4,12#|\\n\""}, "Comment     |"},
        {{"/PGR \"big #2# x\\n\""}, "BIG VERSION X"},
        {{"/P \"#4#\"", "/UL", "/X \"13\""}, "Comment========"},
        {{"/PUP \"drop#1377#tail\\n\""}, "MAIN BOARDtail"},
        {{"/X \"65\"", "/X \"13\""}, "A"},
        {{"/V500", "/P \"|\\n\""}, "|"},
        {{"/KO [posc_n_lim_pos] (u_speed) \"%d\"", "/X \"13\""}, "3000"},
        {{"/KO [posc_n_lim_pos] (u_speed) \"%6.1f rad\"", "/X \"13\""}, "3000.0 rad"},
        {{"/KO [posc_n_lim_pos] (u_speed*2) \"%d\"", "/X \"13\""}, "6000"},
        {{"/KO [posc_n_lim_pos] (u_speed,) \"%d\"", "/X \"13\""}, "2999"},
        {{"/KO [posc_n_lim_pos] (u_speed) \"%x%%\"", "/X \"13\""}, "BB8%"},
        {{"/KOS [ioh_control] (0x70L)", "// :0: #616#", "// :64: #617,33#|", "// :X: #618#", "/X \"13\""},
         "analog motor temperature sensor  "},
        {{"/KOS [ioh_control] (0x30)", "// :16: #616#", "// :X: #618#", "/X \"13\""}, "digital motor temperature sensor"},
        // no match and no X row: the text quoted last is printed again
        {{"/P \"q\"", "/KOS [ioh_control] (0x70)", "// :1: #616#", "// end of the table", "/X \"13\""}, "qq"},
        // a mask that is no number: the rows are ordinary lines
        {{"/P \"q\"", "/KOS [ioh_control] (mask)", "// :64: #616#", "/X \"13\""}, "qq"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_of(c.lines), c.want) << c.lines.join(QLatin1Char('|')).toStdString();
    // A heading with its line end, then the underline of a spaced heading.
    EXPECT_EQ(render({"/PSP \"#73#\\n\"", "/UL2", "/X \"13\""}), (QStringList{"R E P O R T", "==========="}));
}

TEST_F(PlainText, OutputLinesComeOnlyFromCarriageReturns)
{
    EXPECT_EQ(render({"/P \"no line end\""}), QStringList());
    EXPECT_EQ(render({"/P \"a\\nb\"", "/X \"13\"", "/P \"c\"", "/X \"10\""}), (QStringList{"a", "b"}));
    EXPECT_EQ(render({"/P \"x\\fy\\n\""}), (QStringList{"x\fy"}));
    EXPECT_EQ(render({"", "// comment", "/P \"z\\n\""}), (QStringList{"z"}));
}

TEST_F(PlainText, ConditionsNestBothWays)
{
    user.Sync = true;
    set("rs232_para_conf", 0);
    struct Case {
        QStringList lines;
        QString want;
    } cases[] = {
        {{"/IFDEF b_sync", "/P \"in\"", "/ENDIF", "/P \"|\\n\""}, "in|"},
        {{"/IFDEF b_translatorisch", "/P \"in\"", "/ENDIF", "/P \"|\\n\""}, "|"},
        // a false condition inside a true block skips only itself
        {{"/IFDEF b_sync", "/P \"a\"", "/IFDEF b_translatorisch", "/P \"b\"", "/ENDIF", "/P \"c\"", "/ENDIF", "/P \"|\\n\""},
         "ac|"},
        // a true condition inside a false block stays skipped up to the outer end
        {{"/IFDEF b_translatorisch", "/P \"a\"", "/IFDEF b_sync", "/P \"b\"", "/ENDIF", "/P \"c\"", "/ENDIF", "/P \"|\\n\""},
         "|"},
        // plain words inside a false block are skipped silently
        {{"/IFDEF b_translatorisch", "plain words", "/ENDIF", "/P \"|\\n\""}, "|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line_of(c.lines), c.want) << c.lines.join(QLatin1Char('|')).toStdString();
}

TEST_F(PlainText, ConditionNamesReadTheirFlags)
{
    struct Case {
        const char* name;
        std::function<void()> make_false;
        std::function<void()> make_true;
    } cases[] = {
        {"b_posi", [&] { user.l_posend = 0; }, [&] { user.l_posend = 5; }},
        {"b_winkelgeb_analog", [&] { set("eeval_x2b_control", 0x02); }, [&] { set("eeval_x2b_control", 0x80); }},
        {"b_winkelgeb_digital", [&] { set("eeval_x2b_control", 0x80); }, [&] { set("eeval_x2b_control", 0); }},
        {"b_mit_hallgeber", [&] { set("eeval_x2b_control", 0x82); }, [&] { set("eeval_x2b_control", 0x02); }},
        {"b_sync", [] {}, [&] { user.Sync = true; }},
        {"b_kvl_qzr", [] {}, [&] { user.platform_1 = true; }},
        {"b_fw_actual", [] {}, [&] { user.feature_7 = true; }},
        {"b_translatorisch", [&] { set("rs232_para_conf", 2); }, [&] { set("rs232_para_conf", 1); }},
        {"b_rotatorisch", [&] { set("rs232_para_conf", 3); }, [&] { set("rs232_para_conf", 0); }},
        {"b_posloop_end", [] {}, [&] { user.loop_in_range = true; }},
    };
    const auto probe = [](const char* name) {
        return QStringList{QStringLiteral("/IFDEF ") + QLatin1String(name), "/P \"y\"", "/ENDIF", "/P \"|\\n\""};
    };
    for (const Case& c : cases) {
        user = TPrint_user_parameters();
        c.make_false();
        EXPECT_EQ(line_of(probe(c.name)), QStringLiteral("|")) << c.name;
        user = TPrint_user_parameters();
        c.make_true();
        EXPECT_EQ(line_of(probe(c.name)), QStringLiteral("y|")) << c.name;
    }
    // Without a processor the object table is taken as a drive's: "b_online" holds.
    EXPECT_EQ(line_of(probe("b_online")), QStringLiteral("y|"));
    // The flags taken on the way.
    set("eeval_x2b_control", 0x80);
    set("rs232_para_conf", 1);
    line_of({"/IFDEF b_posloop_end", "/ENDIF", "/P \"\\n\""});
    EXPECT_TRUE(user.enc_analog);
    EXPECT_TRUE(user.linear_axis);
    EXPECT_FALSE(user.rotary_axis);
}

TEST_F(PlainText, LoopsRunOverTheChosenPositionSets)
{
    const QStringList loop = {"/LOOPSTART", "/V674", "/KO [posi_bus0_pointer] (u_32x) \"%d \"", "/LOOPEND", "/P \"|\\n\""};
    for (int s = 0; s < 72; ++s)
        set("posi_bus0_pointer", s, s);
    struct Case {
        std::uint32_t start, end;
        QString want;
        std::uint32_t loop_pos_after;
    } cases[] = {
        {0, 0, "|", 0},
        {5, 7, "5 6 7 |", 5},
        {3, 3, "3 |", 3},
        {62, 63, "62 63 |", 62},
    };
    for (const Case& c : cases) {
        user.l_posstart = c.start;
        user.l_posend = c.end;
        user.loop_pos = c.start;
        EXPECT_EQ(line_of(loop), c.want) << c.start << ".." << c.end;
        EXPECT_EQ(user.loop_pos, c.loop_pos_after);
        EXPECT_FALSE(text.in_loop);
        EXPECT_TRUE(user.loop_in_range);
    }
}

// A stray /LOOPEND (no loop open) is error 36, wherever it stands; it no longer jumps back to an
// earlier loop's start and renders that loop again and again.
TEST_F(PlainText, AStrayLoopEndEndsTheRunWithItsError)
{
    user.l_posstart = 5;
    user.l_posend = 7;
    const QStringList cases[] = {
        {"/LOOPSTART", "/V674", "/LOOPEND", "/LOOPEND", "/P \"|\\n\""},
        {"/P \"x\\n\"", "/LOOPEND"},
    };
    const int stray_line[] = {3, 1};
    for (int k = 0; k < 2; ++k) {
        user.loop_pos = 5;
        text.in_loop = false;
        boxes.expect(QStringLiteral("ip_error: formatfehler in zeile %1").arg(stray_line[k]));
        boxes.expect(QStringLiteral("Fehler in /LOOPEND-Befehl"));
        EXPECT_FALSE(render(cases[k])) << k;
        EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
        boxes.clear();
    }
}

// Whatever keeps a template going (here a position range that never ends), the run is bounded:
// it ends with an error instead of growing the report until the program is killed.
TEST_F(PlainText, ARunawayTemplateEndsWithAnError)
{
    user.l_posstart = 0;
    user.l_posend = 0xFFFFFFF0u;
    user.loop_pos = 0;
    boxes.expect(QStringLiteral("ip_error: formatfehler in zeile"));
    boxes.expect(QStringLiteral("Bericht zu lang"));
    EXPECT_FALSE(render({"/LOOPSTART", "/P \"x\"", "/LOOPEND", "/P \"\\n\""}));
    EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
    EXPECT_LT(user.loop_pos, 100000u);
}

// /KO and /KOS find objects by their exact names, capitals included.
TEST_F(PlainText, ObjectsWithCapitalsInTheirNamesArePrinted)
{
    set("osc_KO_nr0", 1234);
    set("ioh_KO_mask_amon0", 0x21);
    EXPECT_EQ(line_of({"/KO [osc_KO_nr0] (u_none) \"%d\"", "/X \"13\""}), "1234");
    EXPECT_EQ(line_of({"/KOS [ioh_KO_mask_amon0] (0xF)", "// :1: #616#", "// :X: #618#", "/X \"13\""}),
              line_of({"/P \"#616#\"", "/X \"13\""}));
}

TEST_F(PlainText, PositionRowsStandInTwoColumnsAndAnOddFirstSetStandsRight)
{
    for (int s = 0; s < 8; ++s)
        set("posi_bus0_x_end_h", s * 65536, s);
    const QStringList tmpl = {"/LOOPSTART", "/V674", "/V676", "/V670", "/V674", "/V676", "/P \"\\n\"", "/LOOPEND"};
    user.l_posstart = 5;
    user.l_posend = 7;
    user.loop_pos = 5;
    const auto lines = render(tmpl);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2);
    const TPhys_Units_Neu& u = *g.phys_units_neu;
    auto row = [&](int k) {
        return QStringLiteral(" Position %1: ").arg(k, 2) + QStringLiteral("%1 ").arg(static_cast<double>(k), 10, 'f', u.get_unit_decimals(0)) +
               QLatin1Char(' ') + u.get_unit_string(0);
    };
    EXPECT_EQ(lines->at(0), QString(row(5).size(), QLatin1Char(' ')) + row(5));
    EXPECT_EQ(lines->at(1), row(6) + row(7));
    // The same again gives the same layout.
    user.loop_pos = 5;
    EXPECT_EQ(render(tmpl), lines);
}

TEST_F(PlainText, EveryFailureNamesItsLineAndEndsTheRun)
{
    struct Case {
        QStringList lines;
        QStringList messages;
    } cases[] = {
        {{"/P \"ok\\n\"", "/P \"no end"}, {"ip_error: formatfehler in zeile 1", "Fehler in /P-Befehl"}},
        {{"/P \"#x,3#\""}, {"TPlain_text.emit: no text number in <#x,3#>", "ip_error: formatfehler in zeile 0", "Fehler in /P-Befehl"}},
        {{"/P \"#4,w#\""}, {"no text number", "ip_error: formatfehler in zeile 0", "Fehler in /P-Befehl"}},
        {{"/P \"none\"", "/UL"}, {"no text number to underline", "ip_error: formatfehler in zeile 1", "Fehler in /P-Befehl"}},
        {{"/PUP \"no reference\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /P-Befehl"}},
        {{"/X \"A\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /X-Befehl"}},
        {{"/Vabc"}, {"invalid input format in (/Vabc)", "ip_error: formatfehler in zeile 0", "Fehler in /V-Befehl"}},
        {{"/V219"}, {"Die Variable /V 219 ist unbekannt!", "ip_error: formatfehler in zeile 0", "Fehler in /V-Befehl"}},
        {{"/V900"}, {"Die Variable /V 900 ist unbekannt!", "ip_error: formatfehler in zeile 0", "Fehler in /V-Befehl"}},
        {{"/KO [spdc_n_ref_lim_pos] (u_speed) \"%s\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /KO-Befehl"}},
        {{"/KO [spdc_n_ref_lim_pos] (u_speed) \"%d %d\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /KO-Befehl"}},
        {{"/KO [spdc_n_ref_lim_pos] (u_speed) \"value\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /KO-Befehl"}},
        {{"/KO [no_such_object] (u_speed) \"%d\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /KO-Befehl"}},
        {{"/KO [spdc_n_ref_lim_pos] (u_speed*k) \"%d\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /KO-Befehl"}},
        {{"/KO spdc_n_ref_lim_pos (u_speed) \"%d\""}, {"ip_error: formatfehler in zeile 0", "Fehler in /KO-Befehl"}},
        {{"/KOS [no_such_object] (1)"}, {"ip_error: formatfehler in zeile 0", "Fehler in /KOS-Befehl"}},
        // the faulty row is the line named
        {{"/KOS [ioh_control] (0)", ":0: #abc#"}, {"ip_error: formatfehler in zeile 1", "Fehler in /KOS-Befehl"}},
        {{"/IFDEF b_unknown"},
         {"TPlain_text.ip_ifdef: unknown name b_unknown", "/IFDEF b_unknown", "ip_error: formatfehler in zeile 0",
          "#ifdef - Direktive: falsche Syntax!"}},
        {{"/P \"x\"", "/ENDIF"}, {"ip_error: formatfehler in zeile 1", "#endif: kein #if gefunden!!"}},
        {{"plain words"}, {"ip_erkenne_format: internal event <plain words>", "fatal format error!! form 20 line 0"}},
        {{"/SZ"}, {"fatal format error!! form 9 line 0"}},
        {{"/CC"}, {"fatal format error!! form 13 line 0"}},
    };
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(QLatin1Char('|')).toStdString());
        for (const QString& m : c.messages)
            boxes.expect(m);
        write_file(out, "earlier report\r\n");
        const QString in = dir.filePath(QStringLiteral("t.fmt"));
        ASSERT_TRUE(write_text_lines(in, c.lines));
        EXPECT_EQ(text.inter_p(in, out), 0);
        EXPECT_TRUE(boxes.all_consumed());
        boxes.clear();
        // Nothing was written: the earlier report is still there.
        EXPECT_EQ(read_file(out), QByteArray("earlier report\r\n"));
    }
}

TEST_F(PlainText, ErrorTextsOfEveryCode)
{
    const std::pair<int, const char*> codes[] = {
        {20, "falsches Schluesselwort"},
        {21, "Fehler in /P-Befehl"},
        {22, "Fehler in /X-Befehl"},
        {23, "Fehler in /V-Befehl"},
        {24, "Fehler in /KO-Befehl"},
        {25, "Fehler in /KOS-Befehl"},
        {26, "Fehler in /CC-Befehl"},
        {27, "Fehler in /I-Befehl (Suchstring defekt?)"},
        {28, "/I-Befehl: unbekannter Suchstring!"},
        {29, "/I-Befehl: defekte Zeile oder keine X-Zeile!!"},
        {30, "Fehler in /C-Befehl (Suchstring defekt?)"},
        {31, "/C-Befehl: unbekannter Suchstring!"},
        {32, "/C-Befehl: defekte Zeile!"},
        {33, "#ifdef - Direktive: falsche Syntax!"},
        {34, "#endif: kein #if gefunden!!"},
        {35, "Fehler in /LOOPSTART-Befehl"},
        {36, "Fehler in /LOOPEND-Befehl"},
        {37, "geschachtelte Schleife"},
        {38, "Bericht zu lang (Schleife ohne Ende?)"},
        {19, "internal event inter_p_error"},
    };
    for (const auto& [code, message] : codes) {
        boxes.expect(QStringLiteral("ip_error: formatfehler in zeile 4"));
        boxes.expect(QLatin1String(message));
        text.ip_error(code, 4);
        EXPECT_EQ(boxes.shown().back().text, QLatin1String(message));
        EXPECT_TRUE(boxes.all_consumed());
    }
}

TEST_F(PlainText, MissingTemplateAndMissingOutputFolder)
{
    boxes.expect(QStringLiteral("inter_p: fehlende Formatdatei ") + dir.filePath(QStringLiteral("none.fmt")));
    EXPECT_EQ(text.inter_p(dir.filePath(QStringLiteral("none.fmt")), dir.filePath(QStringLiteral("o.txt"))), 0);
    const QString in = dir.filePath(QStringLiteral("t.fmt"));
    ASSERT_TRUE(write_text_lines(in, {"/P \"x\\n\""}));
    boxes.expect(QStringLiteral("Verzeichnis ") + dir.path() + QStringLiteral("/gone/ nicht vorhanden"));
    EXPECT_EQ(text.inter_p(in, dir.filePath(QStringLiteral("gone/o.txt"))), 0);
    // The report of the program folder's template, with the notice of a failed rendering.
    boxes.expect(QStringLiteral("inter_p: fehlende Formatdatei"));
    boxes.expect(get_text(76));
    EXPECT_FALSE(text.make_report(dir.filePath(QStringLiteral("o.txt"))));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(PlainText, ObjectFormatsAreCheckedBeforeUse)
{
    struct Case {
        const char* format;
        bool ok;
        char conversion;
    } cases[] = {
        {"%d", true, 'd'},       {"%6.1f rad", true, 'f'}, {"%-08.3e", true, 'e'}, {"%+ #X", true, 'X'},
        {"%%%u%%", true, 'u'},   {"%G", true, 'G'},        {"%s", false, 0},       {"%n", false, 0},
        {"%d%d", false, 0},      {"%*d", false, 0},        {"%ld", false, 0},      {"none", false, 0},
        {"%", false, 0},         {"%.f", true, 'f'},       {"%c", false, 0},       {"%5.2p", false, 0},
    };
    for (const Case& c : cases) {
        QChar conv;
        EXPECT_EQ(TPlain_text::check_object_format(QLatin1String(c.format), conv), c.ok) << c.format;
        if (c.ok) {
            EXPECT_EQ(conv, QLatin1Char(c.conversion)) << c.format;
        }
    }
}

TEST_F(PlainText, VariablesOfEditionUserDataAndPages)
{
    g.about_lines[0] = QStringLiteral("A && B");
    user.date_stamp = QStringLiteral("24.12.2024 10:30");
    user.auftrag = QStringLiteral("order #2#");
    EXPECT_EQ(var(100), QStringLiteral("A & B") + QString(50, QLatin1Char(' ')));
    EXPECT_EQ(var(101), QString(55, QLatin1Char(' ')));
    EXPECT_EQ(var(106), QStringLiteral("24.12.2024 10:30") + QString(14, QLatin1Char(' ')));
    EXPECT_EQ(var(107), QStringLiteral("order #2#"));
    EXPECT_EQ(var(123), QStringLiteral("\f"));
    // "/V120" then "/V121", padded as the lines do
    QString t;
    ASSERT_EQ(text.ip_variable(QStringLiteral("/V120"), t), 1);
    EXPECT_EQ(t, QString(41, QLatin1Char(' ')));
    ASSERT_EQ(text.ip_variable(QStringLiteral("/V121"), t), 1);
    EXPECT_EQ(t, QStringLiteral("Page   1  of  5").leftJustified(41));
    user.Posi = true;
    ASSERT_EQ(text.ip_variable(QStringLiteral("/V 721"), t), 1);
    EXPECT_EQ(t, QStringLiteral("Page   2  of  7"));
    user.Sync = true;
    EXPECT_EQ(var(122), QStringLiteral("   of  7"));
    // 200..499 are padded to 20, from 500 on nothing is added
    ASSERT_EQ(text.ip_variable(QStringLiteral("/V329"), t), 1);
    EXPECT_EQ(t, QString(20, QLatin1Char(' ')));
    ASSERT_EQ(text.ip_variable(QStringLiteral("/V500"), t), 1);
    EXPECT_EQ(t, QString());
    // a variable is emitted as every text is: its first reference is resolved
    EXPECT_EQ(line_of({"/V107", "/X \"13\""}), QStringLiteral("order Version") + QString(32, QLatin1Char(' ')));
    struct Case {
        const char* data;
        QString line;
    };
    const Case cases[] = {
        {"#4,12# and #2#", QStringLiteral("Comment      and #2#").leftJustified(47)},  // only the first
        {"no reference", QStringLiteral("no reference").leftJustified(41)},
        {"one # only", QStringLiteral("one # only").leftJustified(41)},
        // "#" signs around no text number: printed as typed, the report goes on
        {"axis #1 and #2", QStringLiteral("axis #1 and #2").leftJustified(41)},
    };
    for (const Case& c : cases) {
        user.auftrag = QString::fromUtf8(c.data);
        EXPECT_EQ(line_of({"/V107", "/X \"13\""}), c.line) << c.data;
    }
}

TEST_F(PlainText, VariablesOfIdentityAndConnection)
{
    struct Case {
        std::int64_t n;
        std::function<void()> setup;
        QString want;
    } cases[] = {
        {313, [&] { g.param_mode = TGlob::param_online; }, "online"},
        {313, [&] { g.param_mode = TGlob::param_offline; }, "offline"},
        {313, [&] { g.param_mode = TGlob::param_inactive; }, "internal event 313 TPlain_text.ip_find_var"},
        {316, [&] { g.param_mode = TGlob::param_online; }, ""},
        {330, [&] { set("enc_config", 0x1100); }, QStringLiteral("Type").leftJustified(41) + ": Multiturn"},
        {330, [&] { set("enc_config", 0x1000); }, QStringLiteral("Type").leftJustified(41) + ": Singleturn"},
        {330, [&] { set("enc_config", 0x0100); }, ""},
        {331, [&] { set("enc_config", 0x1000); set("enc_hiperface_line_cnt", 4096); },
         QStringLiteral("Number of increments").leftJustified(41) + ": 1024  "},
        {332, [&] { set("enc_config", 0x1000); set("enc_hiperface_line_cnt", 4096); },
         QStringLiteral("Number of increments per revolution").leftJustified(41) + ": 4096  "},
        {333, [&] { set("ioh_control", 0x40); }, QStringLiteral("analog motor temperature sensor").leftJustified(41) + ": KTY 81/82-210/220/250"},
        {333, [&] { set("ioh_control", 0x50); }, ""},
        {333, [&] { set("ioh_control", 0x70); user.platform_1 = user.feature_7 = true; },
         QStringLiteral("analog motor temperature sensor").leftJustified(41) + ": KTY 84-130/150"},
        {339, [&] { set("posc_ctrl_gain", 2 * 65536 + 6554); set_intern("posc_ctrl_gain", 65536); }, "2.10           (  1.00 )"},
        {306, [&] { g.servo_info->set_bootloader_version(0x00030004); }, "3.4"},
        {216, [&] { g.servo_info->set_serial_num(4711); }, "4711"},
        {212, [&] { g.phys_units_neu->set_drehmoment_nm(false); }, "A"},
        {320, [] {}, "--"},
    };
    for (const Case& c : cases) {
        user = TPrint_user_parameters();
        c.setup();
        EXPECT_EQ(var(c.n), c.want) << c.n;
    }
}

TEST_F(PlainText, VariablesOfDriveFunctions)
{
    struct Case {
        std::int64_t n;
        std::function<void()> setup;
        QString want;
    } cases[] = {
        {540, [&] { set("errh_warn_field_0", 1 << 14); set("errh_prio_field_0", 1 << 14); }, "Error: Immediate Stop of output stage"},
        {540, [&] { set("errh_warn_field_0", 1 << 14); set("errh_prio_field_0", 0); }, "Error: Controlled Stop"},
        {540, [&] { set("errh_warn_field_0", 0); set("errh_prio_field_0", 1 << 14); }, "Warning: Show Warning"},
        {540, [&] { set("errh_warn_field_0", 0); set("errh_prio_field_0", 0); }, "Warning: Do not show Warning"},
        {542, [&] { set("ioh_sample_event", (1 << 18) | (1 << 19)); }, "0 + 1"},
        {542, [&] { set("ioh_sample_event", 1 << 18); }, "0"},
        {542, [&] { set("ioh_sample_event", 1 << 19); }, "1"},
        {542, [&] { set("ioh_sample_event", 0); }, "--"},
        {548, [&] { g.set_opmode(TGlob::opmode_speed); }, "Speed control"},
        {548, [&] { g.set_opmode(TGlob::opmode_none); }, "--"},
        {550, [&] { set_intern("currc_cyc_time_currc", 625); }, QStringLiteral("ti = 62.5 µs").rightJustified(25)},
        {551, [&] { set_intern("currc_cyc_fact_spdc", 2); set_intern("currc_cyc_time_spdc", 1250); }, "tn =  2  *  ti = 125.0 µs"},
        {560, [&] { g.set_opmode(TGlob::opmode_speed); set("currc_sel_i_switch", 0x50); }, "Speed controller"},
        {561, [&] { g.set_opmode(TGlob::opmode_torque); set("currc_sel_i_lim_switch", 0x3); }, "RS232"},
        {562, [&] { g.set_opmode(TGlob::opmode_position); set("spdc_sel_n_switch", 0x5000); }, "Position controller"},
        {563, [&] { g.set_opmode(TGlob::opmode_position); set("spdc_sel_h_n_switch", 0x7000); }, "Profibus"},
        {563, [&] { g.set_opmode(TGlob::opmode_position); set("spdc_sel_h_n_switch", 0x9000); }, ""},
        {576, [&] { set("ssel_i_acc_pos", 362); }, "     1.00 A/s "},
        {613, [] {}, g.phys_units_neu->get_unit_string(0)},
        {621, [&] { set("ioh_aout0_ko_nr", 0x1100); }, "1100 (hex)"},
        {620, [&] { set("ioh_aout0_ko_nr", 0x1100); }, "Fixed voltage value"},
        {620, [&] { set("ioh_aout0_ko_nr", 0x0809); }, "DC-bus voltage"},
        {623, [&] { set("ioh_aout1_ko_nr", 0x0110); }, "Phase current  U"},
        {623, [&] { set("ioh_aout1_ko_nr", 0x4242); }, "Freely selectable communication object"},
        {622, [&] { set("ioh_aout0_ko_nr", 0x1100); }, "--"},
        {622, [&] { set("ioh_aout0_ko_nr", 0x0809); set("ioh_aout0_scale", 65536 * 3); }, "3.00    V"},
        {625, [&] { set("ioh_aout1_ko_nr", 0x010C); set("ioh_aout1_scale", 92682); }, "1.000   A"},
        {626, [&] { set("ioh_aout0_offset", -65536 * 2); }, "-2.00  V"},
        {589, [] {}, "  --"},
    };
    for (const Case& c : cases) {
        c.setup();
        EXPECT_EQ(var(c.n), c.want) << c.n;
    }
}

TEST_F(PlainText, VariablesOfOutputsHomingAndPositionSets)
{
    struct Case {
        std::int64_t n;
        std::function<void()> setup;
        QString want;
    } cases[] = {
        {630, [&] { set("ioh_dout2_1_func", 0x0C01); }, "On"},
        {631, [&] { set("ioh_dout2_1_func", 0x0C01); }, "Output stage active"},
        {631, [&] { set("ioh_dout2_1_func", 0x09); }, "0x9   "},
        {650, [&] { set("seqc_homing_method", 17); }, "Limit switch"},
        {651, [&] { set("seqc_homing_method", 35); }, "Actual position"},
        {652, [&] { set("seqc_homing_method", -2); }, "positive"},
        {652, [&] { set("seqc_homing_method", 35); }, "--"},
        {686, [&] { set("posi_bus0_ctrl", 0x0C41, 3); }, "REL    , SKIP  , SYNC  , STOP<>0"},
        {686, [&] { set("posi_bus0_ctrl", 0x00C3, 3); }, "SYNCNO, STOP=0"},
        {687, [&] { set("posi_bus0_successor", (7 << 16) | 4, 3); }, "\r\n" + QString(22, QLatin1Char(' ')) + "NEXT1 =   4     NEXT2 =   7, "},
        {688, [&] { set("posi_bus0_ctrl", 0x14, 3); }, "IMMD  "},
        {689, [&] { set("posi_bus0_ctrl", 0x20, 3); }, "IGNO"},
        {690, [&] { set("mmc_filename0", 0x50415241); set("mmc_filename1", 0x31323334); }, "PARA1234.DCO"},
        {658, [&] { set("posi_bus0_v_max", 0, 65); set_intern("posi_bus0_a_acc", 0); }, "?"},
        {682, [&] { set_intern("posi_bus0_a_acc", 0); }, "?"},
        {701, [] {}, ""},
    };
    for (const Case& c : cases) {
        c.setup();
        EXPECT_EQ(var(c.n), c.want) << c.n;
    }
    EXPECT_EQ(block.get_position_no(), 0);  // 701 selected set 0
    user.loop_pos = 9;
    EXPECT_EQ(var(670), QString());
    EXPECT_EQ(user.loop_pos, 10u);
    EXPECT_EQ(var(674), QString());
    EXPECT_EQ(block.get_position_no(), 10);
    // The homing texts of an unknown method: a notice each, and no text.
    set("seqc_homing_method", 99);
    for (int n : {650, 651, 652}) {
        boxes.expect(QStringLiteral("internal event %1 in TPlain_text.set_method").arg(n - 646));
        EXPECT_EQ(var(n), QString());
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(PlainText, EveryVariableOfTheTableIsKnownAndNoOther)
{
    std::set<int> known;
    auto range = [&](int a, int b) {
        for (int n = a; n <= b; ++n)
            known.insert(n);
    };
    range(100, 110), range(120, 123), range(210, 218), range(222, 225), range(305, 316), range(320, 333);
    range(339, 339), range(500, 515), range(540, 540), range(542, 545), range(548, 548), range(550, 554);
    range(560, 563), range(576, 579), range(581, 587), range(589, 590), range(595, 596), range(598, 599);
    range(602, 627), range(630, 631), range(645, 645), range(647, 647), range(649, 654), range(656, 664);
    range(670, 690), range(701, 704), range(721, 721), range(800, 801);
    // Both monitor outputs watch a signal, so every row has its objects.
    set("ioh_aout0_ko_nr", 0x1100);
    set("ioh_aout1_ko_nr", 0x0809);
    set("seqc_homing_method", 1);
    for (int s = 0; s < TCommblock::C_POS_SETS; ++s) {
        block.set_position_no(s);
        set_intern("posi_bus0_a_acc", 2560000);
        set_intern("posi_bus0_a_dec", 2560000);
    }
    block.set_position_no(0);
    g.set_opmode(TGlob::opmode_position);
    for (int n = -5; n <= 1000; ++n) {
        QString t;
        const bool found = text.ip_find_var(n, t);
        EXPECT_EQ(found, known.count(n) == 1) << n;
        if (found) {
            EXPECT_NE(t, QStringLiteral("?")) << n;
        }
    }
    EXPECT_TRUE(boxes.shown().empty());
}

// The shipped template uses every command and variables of every group.
TEST_F(PlainText, ShippedTemplateUsesEveryCommandKind)
{
    QStringList lines;
    ASSERT_TRUE(read_text_lines(source_data_dir() + QStringLiteral("/printf.fmt"), &lines));
    std::set<int> kinds;
    std::set<int> groups;
    for (const QString& l : lines) {
        kinds.insert(text.ip_erkenne_format(l, false));
        if (l.startsWith(QLatin1String("/V"))) {
            const int n = l.mid(2).toInt();
            groups.insert(n < 200 ? 1 : n < 500 ? 2 : n < 630 ? 3 : 4);
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 15, 16, 17, 18}));
    EXPECT_EQ(groups, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(PlainText, VariableWhoseObjectIsMissingShowsAQuestionMark)
{
    text.commblock = nullptr;
    EXPECT_EQ(var(540), QStringLiteral("?"));
    EXPECT_EQ(var(100), QStringLiteral(" ").leftJustified(55));  // needs no object
}

TEST(PrintUserParameters, LoadSaveAndDefaults)
{
    ScriptedBoxes boxes;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("kxe.ini"));
    write_file(ini, "[Optionen]\r\nx=1\r\n");
    TPrint_user_parameters p;
    EXPECT_EQ(p.l_posend, 63u);
    p.date_stamp = QStringLiteral("old");
    p.load(ini);
    EXPECT_EQ(p.auftrag, QString());
    EXPECT_FALSE(p.Posi);
    EXPECT_EQ(p.l_posstart, 0u);
    EXPECT_EQ(p.l_posend, 0u);
    EXPECT_EQ(p.li_gb_inx, 0);
    EXPECT_EQ(p.date_stamp, QString());
    p.auftrag = QStringLiteral("A1");
    p.comment2 = QStringLiteral("two");
    p.Sync = true;
    p.l_posstart = 4;
    p.l_posend = 9;
    p.li_gb_inx = 2;
    p.date_stamp = QStringLiteral("not stored");
    ASSERT_TRUE(p.save());
    TPrint_user_parameters q;
    q.load(ini);
    EXPECT_EQ(q.auftrag, QStringLiteral("A1"));
    EXPECT_EQ(q.comment2, QStringLiteral("two"));
    EXPECT_TRUE(q.Sync);
    EXPECT_EQ(q.l_posstart, 4u);
    EXPECT_EQ(q.l_posend, 9u);
    EXPECT_EQ(q.li_gb_inx, 2);
    EXPECT_EQ(q.date_stamp, QString());
    EXPECT_TRUE(read_file(ini).startsWith("[Optionen]\r\nx=1\r\n"));
    // A negative set number does not fit: the reading stops there.
    write_file(ini, "[printer]\r\nauftrag=B\r\nl_posstart=-1\r\nl_posend=5\r\n");
    boxes.expect(QStringLiteral("Range check error"));
    TPrint_user_parameters r;
    r.load(ini);
    EXPECT_EQ(r.auftrag, QStringLiteral("B"));
    EXPECT_EQ(r.l_posstart, 0u);
    EXPECT_EQ(r.l_posend, 63u);
    // Never loaded: nothing is written anywhere.
    EXPECT_FALSE(TPrint_user_parameters().save());
    // The stamp is today's date in the report's language, also where the system has none of
    // its own (its short format names the month in English).
    const QLocale system;
    QLocale::setDefault(QLocale::c());
    struct Case {
        int language;
        QLocale::Language locale;
    };
    for (const Case& c : {Case{0, QLocale::German}, Case{1, QLocale::English}, Case{2, QLocale::French}}) {
        SCOPED_TRACE(c.language);
        const int before = text_language();
        set_text_language(c.language);
        r.set_date();
        set_text_language(before);
        EXPECT_TRUE(r.date_stamp.startsWith(QLocale(c.locale).toString(QDate::currentDate(), QLocale::ShortFormat)))
            << r.date_stamp.toStdString();
        for (int m = 1; m <= 12 && c.language != 1; ++m) {
            EXPECT_FALSE(r.date_stamp.contains(QLocale::c().monthName(m, QLocale::ShortFormat)))
                << r.date_stamp.toStdString();
        }
    }
    QLocale::setDefault(system);
}

}  // namespace
}  // namespace tvx::test
