// The interpreter loop, the commands and the output of the report interpreter. The report
// variables are in plaintext_variables.cpp.
#include "app/plaintext.h"

#include "app/print_user_parameters.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/textfile.h"
#include "core/uutil.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace tvx {

namespace {

// Widest padding a text reference may ask for; a larger width is taken as this.
constexpr int k_max_width = 1000;

// Case-sensitive, so "/p" is not taken for "/P".
bool starts(const QString& line, const char* prefix) { return line.startsWith(QLatin1String(prefix)); }

// The text between the first `open` and the next `close` of the line.
bool between(const QString& line, QChar open, QChar close, QString& text)
{
    // The search for `close` begins one past `open`, so both may be the same quote sign. In "[abc]
    // (x)" a is 0 and b is 4, and mid(1, 3) gives "abc". On false `text` keeps its old content.
    const qsizetype a = line.indexOf(open);
    if (a < 0)
        return false;
    const qsizetype b = line.indexOf(close, a + 1);
    if (b < 0)
        return false;
    text = line.mid(a + 1, b - a - 1);
    return true;
}

QString pad_right(const QString& text, int width)
{
    // A zero or negative width, or one the text already fills, adds nothing; text is never cut.
    // Width 5000 on a 10-character text adds 990 blanks, 1000 characters in total.
    if (width <= text.size())
        return text;
    return text + QString(std::min(width, k_max_width) - text.size(), QLatin1Char(' '));
}

}  // namespace

// Only a reference is kept, so `g` must outlive this object. user() and units() look at its
// pointers at each call and so pick up services that are set later.
TPlain_text::TPlain_text(TGlob& g) : m_g(g) {}

TPrint_user_parameters& TPlain_text::user()
{
    // One object shared by every interpreter without print_params. Callers write to it (loop
    // position, axis flags), and those values stay until the program ends.
    static TPrint_user_parameters fallback;
    return m_g.print_params ? *m_g.print_params : fallback;
}

const TPhys_Units_Neu& TPlain_text::units() const
{
    // Lets F, U, D and P work without display units. It is const, so unlike the one in user() it
    // collects no state.
    static const TPhys_Units_Neu fallback;
    return m_g.phys_units_neu ? *m_g.phys_units_neu : fallback;
}

QString TPlain_text::error_text(int code)
{
    // A code passed to ip_error needs a case here, otherwise the user sees the text of the default
    // branch.
    switch (code) {
    case 20: return QStringLiteral("falsches Schluesselwort");
    case 21: return QStringLiteral("Fehler in /P-Befehl");
    case 22: return QStringLiteral("Fehler in /X-Befehl");
    case 23: return QStringLiteral("Fehler in /V-Befehl");
    case 24: return QStringLiteral("Fehler in /KO-Befehl");
    case 25: return QStringLiteral("Fehler in /KOS-Befehl");
    case 26: return QStringLiteral("Fehler in /CC-Befehl");
    case 27: return QStringLiteral("Fehler in /I-Befehl (Suchstring defekt?)");
    case 28: return QStringLiteral("/I-Befehl: unbekannter Suchstring!");
    case 29: return QStringLiteral("/I-Befehl: defekte Zeile oder keine X-Zeile!!");
    case 30: return QStringLiteral("Fehler in /C-Befehl (Suchstring defekt?)");
    case 31: return QStringLiteral("/C-Befehl: unbekannter Suchstring!");
    case 32: return QStringLiteral("/C-Befehl: defekte Zeile!");
    case 33: return QStringLiteral("#ifdef - Direktive: falsche Syntax!");
    case 34: return QStringLiteral("#endif: kein #if gefunden!!");
    case 35: return QStringLiteral("Fehler in /LOOPSTART-Befehl");
    case 36: return QStringLiteral("Fehler in /LOOPEND-Befehl");
    case 37: return QStringLiteral("geschachtelte Schleife");
    case 38: return QStringLiteral("Bericht zu lang (Schleife ohne Ende?)");
    default: return QStringLiteral("internal event inter_p_error");
    }
}

void TPlain_text::ip_error(int code, int line_index)
{
    // The index comes from the loop in inter_p and is zero-based: the first template line is
    // reported as 0.
    error_msg(Format("ip_error: formatfehler in zeile %d", line_index));
    error_msg(error_text(code));
}

int TPlain_text::ip_erkenne_format(const QString& line, bool skipping)
{
    struct Prefix {
        const char* text;
        int kind;
    };
    // In this order; every prefix the line begins with sets the kind, so a longer one wins.
    static const Prefix prefixes[] = {
        {"/P", k_print},        {"/PGR", k_print_caps},  {"/UL", k_underline},  {"/UL2", k_underline_spaced},
        {"/PUP", k_heading},    {"/PSP", k_heading_spaced}, {"/X", k_char},      {"/V", k_variable},
        {"/KO", k_object},      {"/KOS", k_object_table}, {"/SZ", k_sz},         {"/SC", k_sc},
        {"/CZ", k_cz},          {"/CC", k_cc},           {"/IFDEF", k_ifdef},   {"/ENDIF", k_endif},
        {"/LOOPSTART", k_loopstart}, {"/LOOPEND", k_loopend}, {"//", k_comment},
    };
    // An empty line counts as a comment; any other line stays unknown until a prefix matches.
    int kind = line.isEmpty() ? k_comment : k_unknown;
    for (const Prefix& p : prefixes)
        if (starts(line, p.text))
            kind = p.kind;
    // Inside a skipped block /IFDEF and /ENDIF must still be counted to find the block's end; the
    // rest becomes a comment. As this comes before the k_unknown test, an unknown command in such
    // a block raises no message.
    if (skipping && kind != k_ifdef && kind != k_endif)
        kind = k_comment;
    // The message does not stop anything by itself: the switch in inter_p has no case for
    // k_unknown, and its default branch ends the run.
    if (kind == k_unknown)
        error_msg(Format("ip_erkenne_format: internal event <%s>", line));
    return kind;
}

bool TPlain_text::quoted_text(const QString& line, QString& text)
{
    QString raw;
    if (!between(line, QLatin1Char('"'), QLatin1Char('"'), raw))
        return false;
    text.clear();
    text.reserve(raw.size());
    // Only "\n" and "\f" are escapes; another backslash, or one at the end, is copied as it
    // stands. A quote sign cannot be escaped, because between() has already cut the text at the
    // second one.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
            if (raw[i + 1] == QLatin1Char('n')) {
                // write_output drops LF and splits at CR, so this pair makes exactly one line
                // break.
                text += QStringLiteral("\r\n");
                ++i;
                continue;
            }
            if (raw[i + 1] == QLatin1Char('f')) {
                text += QLatin1Char('\f');
                ++i;
                continue;
            }
        }
        text += raw[i];
    }
    return true;
}

bool TPlain_text::reference_text(const QString& field, const QString& remove, QString& text)
{
    // "12,20" is text 12 with width 20, and "12" has width 0. "12," fails, because the empty width
    // is no number.
    const qsizetype comma = field.indexOf(QLatin1Char(','));
    bool ok = false;
    const int number = (comma < 0 ? field : field.left(comma)).trimmed().toInt(&ok);
    if (!ok)
        return false;
    int width = 0;
    if (comma >= 0) {
        width = field.mid(comma + 1).trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    text = get_text(number);
    // Removing comes before padding so that the dropped characters do not use up the width:
    // "&Name:" without "&" and ":" padded to 10 gets 6 blanks and ends up 10 wide.
    for (QChar c : remove)
        text = remove_char(c, text);
    text = pad_right(text, width);
    return true;
}

bool TPlain_text::emit_text(QStringList& out, const QString& text, bool upper)
{
    // Upper-casing here also reaches the language text, which is looked up only in this method and
    // so is not covered by the toUpper in inter_p.
    auto add = [&](const QString& s) { out << (upper ? s.toUpper() : s); };
    const qsizetype a = text.indexOf(QLatin1Char('#'));
    // `b` stays -1 without a closing "#"; the text then goes out unchanged, a lone "#" included.
    const qsizetype b = a < 0 ? -1 : text.indexOf(QLatin1Char('#'), a + 1);
    if (b < 0) {
        add(text);
        return true;
    }
    QString reference;
    // Resolved before anything is added, so a failure leaves `out` untouched.
    if (!reference_text(text.mid(a + 1, b - a - 1), QStringLiteral("&:"), reference)) {
        error_msg(Format("TPlain_text.emit: no text number in <%s>", text));
        return false;
    }
    add(text.left(a));
    add(reference);
    // The rest is not searched for further references. A call adds at most three fragments, which
    // fits the four per pass that inter_p allows.
    add(text.mid(b + 1));
    return true;
}

bool TPlain_text::underline(QStringList& out, bool spaced)
{
    // The reference of the text printed last: between its first "#" and the next "," or "#".
    const qsizetype a = m_last_quoted.indexOf(QLatin1Char('#'));
    qsizetype end = -1;
    if (a >= 0)
        for (qsizetype i = a + 1; i < m_last_quoted.size() && end < 0; ++i)
            if (m_last_quoted[i] == QLatin1Char(',') || m_last_quoted[i] == QLatin1Char('#'))
                end = i;
    bool ok = false;
    // Without a complete reference `ok` stays false, so a last text with no "#" fails in the same
    // way as one with a bad number. From "#12,20#" the number is 12.
    const int number = end < 0 ? 0 : m_last_quoted.mid(a + 1, end - a - 1).trimmed().toInt(&ok);
    if (!ok) {
        error_msg(Format("TPlain_text: no text number to underline in <%s>", m_last_quoted));
        return false;
    }
    QString t = get_text(number);
    if (spaced)
        t = remove_char(QLatin1Char('&'), t);
    // Matches the blanks that heading puts between letters: 5 letters take 9 signs. An empty text
    // would give -1, which the test below catches.
    const qsizetype n = spaced ? 2 * t.size() - 1 : t.size();
    if (n > 0)
        out << QString(n, QLatin1Char('='));
    return true;
}

bool TPlain_text::heading(QStringList& out, const QString& text, bool spaced)
{
    // Text ahead of the first "#" is not printed here, unlike in emit_text; only the caption and
    // what follows the reference go out.
    const qsizetype a = text.indexOf(QLatin1Char('#'));
    const qsizetype b = a < 0 ? -1 : text.indexOf(QLatin1Char('#'), a + 1);
    if (b < 0)
        return false;
    QString caption;
    // section() keeps the part before the comma, so a width in the reference is ignored and the
    // caption is not padded.
    if (!reference_text(text.mid(a + 1, b - a - 1).section(QLatin1Char(','), 0, 0), spaced ? QStringLiteral("&") : QStringLiteral(":&"),
                        caption))
        return false;
    caption = caption.toUpper();
    if (spaced) {
        QString wide;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            wide += caption[i];
            // No blank after the last letter: "ABC" becomes "A B C", 5 characters, the length
            // underline computes.
            if (i + 1 < caption.size())
                wide += QLatin1Char(' ');
        }
        caption = wide;
    }
    out << caption << text.mid(b + 1);
    return true;
}

int TPlain_text::unit_kind_of(const QString& name)
{
    // Names are compared exactly. The kind is the argument F takes, and analog_monitor_scale
    // switches over the same numbering.
    static const struct {
        const char* name;
        int kind;
    } units_table[] = {{"u_ampl", 0},  {"u_curr", 1},       {"u_curr_eff", 2},   {"u_power", 4},      {"u_pos", 6},
                       {"u_pos32", 7}, {"u_speed", 9},      {"u_upm", 11},       {"u_accel", 12},     {"u_temp", 13},
                       {"u_time", 14}, {"u_torqc", 15},     {"u_volt", 16},      {"u_winkelgeb", 17}, {"u_rotor_win", 18},
                       {"u_32b", 19},  {"u_resist", 20},    {"u_induk", 21},     {"u_torq_change", 22}};
    for (const auto& u : units_table)
        if (name == QLatin1String(u.name))
            return u.kind;
    // An unknown name is no error: object_command goes on and divides by the factor of kind 24.
    return 24;
}

bool TPlain_text::check_object_format(const QString& format, QChar& conversion)
{
    // object_command hands Format a single argument, so the format must consume exactly one.
    int conversions = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != QLatin1Char('%'))
            continue;
        // "%%" prints a percent sign and takes no argument, so both characters are passed over
        // uncounted.
        if (i + 1 < format.size() && format[i + 1] == QLatin1Char('%')) {
            ++i;
            continue;
        }
        ++i;
        while (i < format.size() && QStringLiteral("-+ 0#").contains(format[i]))
            ++i;
        while (i < format.size() && format[i] >= QLatin1Char('0') && format[i] <= QLatin1Char('9'))
            ++i;
        if (i < format.size() && format[i] == QLatin1Char('.')) {
            ++i;
            while (i < format.size() && format[i] >= QLatin1Char('0') && format[i] <= QLatin1Char('9'))
                ++i;
        }
        // This also refuses length modifiers and "*": "%6.2f" passes, "%ld" stops at "l" and "%*d"
        // at "*". A "%" at the very end fails because no letter follows.
        if (i >= format.size() || !QStringLiteral("diuxXeEfFgG").contains(format[i]))
            return false;
        conversion = format[i];
        ++conversions;
    }
    return conversions == 1;
}

bool TPlain_text::object_command(const QString& line, QString& text)
{
    QString name, unit_spec, format;
    // Each part is searched in the whole line, so their order is free, as in /KO [name]
    // (u_curr*10) "%6.2f".
    if (!between(line, QLatin1Char('['), QLatin1Char(']'), name) || !between(line, QLatin1Char('('), QLatin1Char(')'), unit_spec) ||
        !between(line, QLatin1Char('"'), QLatin1Char('"'), format))
        return false;
    QChar conversion;
    if (!check_object_format(format, conversion))
        return false;
    tCommObject obj;
    obj.name = name.trimmed();  // exact: some names have capitals
    if (!commblock || !commblock->get_by_name(obj))
        return false;
    const qsizetype comma = unit_spec.indexOf(QLatin1Char(','));
    const qsizetype star = unit_spec.indexOf(QLatin1Char('*'));
    // The unit name ends at the comma or the star, whichever comes first.
    qsizetype name_end = unit_spec.size();
    if (comma >= 0)
        name_end = comma;
    if (star >= 0 && star < name_end)
        name_end = star;
    const int kind = unit_kind_of(unit_spec.left(name_end).trimmed());
    double value = 0;
    // A comma ahead of any star selects intern_value, and what follows the comma is not read.
    // Otherwise obj.value is used, with an optional integer factor: "u_time*1000" gives value /
    // F(14) * 1000.
    if (comma >= 0 && (star < 0 || comma < star)) {
        value = obj.intern_value / F(kind);
    } else {
        value = obj.value / F(kind);
        if (star >= 0) {
            bool ok = false;
            const int k = unit_spec.mid(star + 1).trimmed().toInt(&ok);
            if (!ok)
                return false;
            value *= k;
        }
    }
    if (QStringLiteral("diuxX").contains(conversion)) {
        // Rounded to the nearest integer, halves to even, within the 64-bit range.
        const double limit = 9.2e18;
        // A division by zero above yields NaN or infinity, and converting those to an integer is
        // undefined. NaN becomes 0 and infinity the limit, which lies just below 2^63.
        const double r = std::isnan(value) ? 0.0 : std::nearbyint(std::clamp(value, -limit, limit));
        text = Format(format, static_cast<qint64>(r));
    } else {
        text = Format(format, value);
    }
    return true;
}

bool TPlain_text::object_table_command(const QStringList& lines, int& index, QStringList& out)
{
    const QString& line = lines[index];
    QString name, mask_text;
    if (!between(line, QLatin1Char('['), QLatin1Char(']'), name) || !between(line, QLatin1Char('('), QLatin1Char(')'), mask_text))
        return false;
    tCommObject obj;
    obj.name = name.trimmed();
    if (!commblock || !commblock->get_by_name(obj))
        return false;
    mask_text = mask_text.trimmed();
    // The mask may carry a C-style "L" suffix, which is cut before the number is parsed.
    if (mask_text.endsWith(QLatin1Char('L'), Qt::CaseInsensitive))
        mask_text.chop(1);
    qint64 mask = 0;
    if (!parse_data_number(mask_text, &mask))
        return emit_text(out, m_last_quoted, false);  // the rows are then ordinary lines
    const std::uint32_t key = static_cast<std::uint32_t>(obj.value) & static_cast<std::uint32_t>(mask);

    QString result;
    bool found = false;
    while (index + 1 < lines.size()) {
        // The index moves before the row is checked, so the line that ends the table is consumed
        // too and inter_p goes on after it.
        const QString& row = lines[++index];
        QString key_text, reference;
        if (!between(row, QLatin1Char(':'), QLatin1Char(':'), key_text) || !between(row, QLatin1Char('#'), QLatin1Char('#'), reference))
            break;
        key_text = key_text.trimmed();
        // "X" is the default row: it counts only if no earlier row matched, and it ends the table.
        // Its result keeps the "#" signs, so emit_text below resolves it.
        if (key_text == QLatin1String("X")) {
            if (!found) {
                result = QLatin1Char('#') + reference + QLatin1Char('#');
                found = true;
            }
            break;
        }
        qint64 row_key = 0;
        if (!parse_data_number(key_text, &row_key))
            break;
        // The cast lets a row key of -1 match 0xFFFFFFFF. The range test refuses wider numbers
        // such as 0x100000001, which the cast would cut to 1.
        if (static_cast<std::uint32_t>(row_key) == key && row_key >= INT32_MIN && row_key <= UINT32_MAX) {
            // There is no break after a match: the remaining rows still have to be consumed, and
            // with several matches the last one wins.
            if (!reference_text(reference, QStringLiteral("&"), result))
                return false;
            found = true;
        }
    }
    // Without a matching row the text printed before is emitted again.
    if (!found)
        return emit_text(out, m_last_quoted, false);
    m_last_quoted = result;
    return emit_text(out, result, false);
}

bool TPlain_text::ip_ifdef(const QString& line, std::int32_t& false_ifdefs, std::int32_t& open_ifdefs)
{
    // Counted even in a skipped block, so that each /ENDIF finds its partner.
    ++open_ifdefs;
    const bool skipping = false_ifdefs > 0;
    // Index 7 is the character after "/IFDEF" and one separator; further blanks are dropped
    // wherever they stand.
    const QString name = remove_char(QLatin1Char(' '), line.mid(7));
    TPrint_user_parameters& u = user();
    // An object that is not in the table reads as 0. Tests for a set bit are then false, while
    // b_winkelgeb_digital, which wants bit 7 clear, is true.
    auto object_value = [this](const char* object) -> std::uint32_t {
        tCommObject o;
        o.name = QLatin1String(object);
        return commblock && commblock->get_by_name(o) ? static_cast<std::uint32_t>(o.value) : 0u;
    };
    bool result = false;
    bool known = true;
    if (name == QLatin1String("b_posi")) {
        // Stored as well as tested, because page_text and /V 122 derive their page totals from
        // Posi; a template has to test b_posi before them. A range from 4 to 4 gives false.
        u.Posi = u.l_posstart != u.l_posend;
        result = u.Posi;
    } else {
        const std::uint32_t x2b = object_value("eeval_x2b_control");
        // Refreshed by every name except b_posi, whatever is being tested.
        u.enc_analog = test_bit(x2b, 7);
        if (name == QLatin1String("b_winkelgeb_analog"))
            result = test_bit(x2b, 7);
        else if (name == QLatin1String("b_winkelgeb_digital"))
            result = !test_bit(x2b, 7);
        else if (name == QLatin1String("b_mit_hallgeber"))
            result = test_bit(x2b, 1) && !test_bit(x2b, 7);
        else if (name == QLatin1String("b_sync"))
            result = u.Sync;
        else if (name == QLatin1String("b_online"))
            result = (m_g.commproc ? m_g.commproc->get_com_mode() : std::uint8_t(cm_no_connection)) != cm_offline;
        else if (name == QLatin1String("b_kvl_qzr"))
            result = u.platform_1;
        else if (name == QLatin1String("b_fw_actual"))
            result = u.feature_7;
        else {
            // Both axis flags are updated for whatever name gets this far, before the name itself
            // is compared.
            const std::uint32_t conf = object_value("rs232_para_conf");
            u.linear_axis = test_bit(conf, 0);
            u.rotary_axis = !u.linear_axis;
            if (name == QLatin1String("b_translatorisch"))
                result = u.linear_axis;
            else if (name == QLatin1String("b_rotatorisch"))
                result = u.rotary_axis;
            else if (name == QLatin1String("b_posloop_end"))
                result = u.loop_in_range;
            else
                known = false;
        }
    }
    // This also fails the report inside a skipped block, since inter_p runs /IFDEF there too.
    if (!known) {
        error_msg(QStringLiteral("TPlain_text.ip_ifdef: unknown name ") + name);
        error_msg(line);
        return false;
    }
    // Inside a skipped block every condition counts as false, so that its /ENDIF only closes
    // itself and never ends the outer skipping.
    if (!result || skipping)
        ++false_ifdefs;
    return true;
}

bool TPlain_text::ip_endif(std::int32_t& false_ifdefs, std::int32_t& open_ifdefs)
{
    // A false condition is always the innermost one, so it is the one to close first. With a true
    // outer and a false inner block the counts are 2 open and 1 false; the inner /ENDIF makes them
    // 1 and 0, and output resumes.
    if (false_ifdefs > 0)
        --false_ifdefs;
    --open_ifdefs;
    return open_ifdefs >= 0;
}

void TPlain_text::ip_loopstart(int line_index)
{
    TPrint_user_parameters& u = user();
    in_loop = true;
    // Start, end and position all 0 stand for an empty selection. The position is not set here;
    // the loop begins at whatever loop_pos holds.
    const bool all_zero = u.l_posstart == 0 && u.l_posend == 0 && u.loop_pos == 0;
    u.loop_in_range = !(u.loop_pos > u.l_posend || all_zero);
    // The index of /LOOPSTART itself. The ++i in inter_p then goes on with the line after it, so
    // this method does not run again for later passes.
    loop_start_line = line_index;
}

int TPlain_text::ip_loopend(int line_index)
{
    TPrint_user_parameters& u = user();
    const bool all_zero = u.l_posstart == 0 && u.l_posend == 0 && u.loop_pos == 0;
    // Sets 4 to 6 make passes with loop_pos 4, 5 and 6, unless the body moves loop_pos itself, as
    // /V 670 does.
    if (u.loop_pos < u.l_posend && !all_zero) {
        // Stays false from the second pass until the loop ends; b_posloop_end tests this flag.
        u.loop_in_range = false;
        ++u.loop_pos;
        return loop_start_line;
    }
    in_loop = false;
    u.loop_in_range = true;
    // Back to the first set, so that a later loop in the template covers the same range.
    u.loop_pos = u.l_posstart;
    return line_index;
}

int TPlain_text::inter_p(const QString& template_file, const QString& output_file)
{
    if (!QFileInfo(template_file).isFile()) {
        error_msg(Format("inter_p: fehlende Formatdatei %s", template_file));
        return 0;
    }
    QStringList lines;
    QString read_error;
    if (!read_text_lines(template_file, &lines, &read_error)) {
        error_msg(Format("inter_p: fehlende Formatdatei %s", template_file) + QStringLiteral(" (") + read_error + QLatin1Char(')'));
        return 0;
    }
    QStringList out;
    out.reserve(5000);
    // Every report lays out an odd first position set the same way.
    align_done = false;
    std::int32_t false_ifdefs = 0;
    std::int32_t open_ifdefs = 0;
    TPrint_user_parameters& u = user();

    // A template that runs away (a jump that keeps coming back) ends with an error instead of
    // growing the report until memory runs out: a real report passes over each line at most
    // once per position set, and emits a few fragments per line passed.
    const qint64 max_passes = (static_cast<qint64>(lines.size()) + 16) * 4 * (TCommblock::C_POS_SETS + 1);
    const qsizetype max_fragments = 4 * static_cast<qsizetype>(max_passes);
    qint64 passes = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // For 84 lines the pass limit is (84 + 16) * 4 = 400 times C_POS_SETS + 1.
        if (++passes > max_passes || out.size() > max_fragments) {
            ip_error(38, i);
            return 0;
        }
        const QString& line = lines[i];
        int kind = ip_erkenne_format(line, false_ifdefs > 0);
        // With an empty selection the loop body is passed over, its conditions uncounted. /LOOPEND
        // is exempt because it has to clear in_loop.
        if (in_loop && !starts(line, "/LOOPEND") && u.l_posstart == 0 && u.l_posend == 0 && u.loop_pos == 0)
            kind = k_skipped;
        QString text;
        // Captures `i` by reference, so after a failed /KOS the message names the row reached, not
        // the command line.
        auto fail = [&](int code) {
            ip_error(code, i);
            return 0;
        };
        switch (kind) {
        case k_comment:
        case k_skipped: break;
        case k_print:
        case k_print_caps:
            if (!quoted_text(line, text))
                return fail(21);
            // The escapes are already replaced at this point, so upper-casing cannot turn "\n"
            // into "\N".
            if (kind == k_print_caps)
                text = text.toUpper();
            m_last_quoted = text;
            if (!emit_text(out, text, kind == k_print_caps))
                return fail(21);
            break;
        case k_underline:
        case k_underline_spaced:
            if (!underline(out, kind == k_underline_spaced))
                return fail(21);
            break;
        case k_heading:
        case k_heading_spaced:
            if (!quoted_text(line, text))
                return fail(21);
            m_last_quoted = text;
            if (!heading(out, text, kind == k_heading_spaced))
                return fail(21);
            break;
        case k_char: {
            bool ok = false;
            const int code = quoted_text(line, text) ? text.trimmed().toInt(&ok) : 0;
            if (!ok)
                return fail(22);
            // Only the low byte counts: 65 and 321 both give "A".
            m_last_quoted = decode_cp1252(QByteArray(1, static_cast<char>(code & 0xFF)));
            out << m_last_quoted;
            break;
        }
        case k_variable: {
            if (ip_variable(line, text) != 1)
                return fail(23);
            m_last_quoted = text;
            // Emitted like any text: its first reference is resolved. A "#...#" that names no
            // language text (user data may hold "#" signs) is printed as it stands instead of
            // failing the whole report.
            const qsizetype a = text.indexOf(QLatin1Char('#'));
            const qsizetype b = a < 0 ? -1 : text.indexOf(QLatin1Char('#'), a + 1);
            QString reference;
            // Tried first, so emit_text cannot fail on the same reference and its result needs no
            // check.
            if (b >= 0 && reference_text(text.mid(a + 1, b - a - 1), QStringLiteral("&:"), reference))
                emit_text(out, text, false);
            else
                out << text;
            break;
        }
        case k_object:
            if (!object_command(line, text))
                return fail(24);
            // Printed as formatted: no reference is resolved, and m_last_quoted keeps the earlier
            // text.
            out << text;
            break;
        case k_object_table:
            if (!object_table_command(lines, i, out))
                return fail(25);
            break;
        case k_ifdef:
            if (!ip_ifdef(line, false_ifdefs, open_ifdefs))
                return fail(33);
            break;
        case k_endif:
            if (!ip_endif(false_ifdefs, open_ifdefs))
                return fail(34);
            break;
        case k_loopstart: ip_loopstart(i); break;
        case k_loopend:
            // Without an open loop there is nowhere to go back to.
            if (!in_loop)
                return fail(36);
            i = ip_loopend(i);
            break;
        default: error_msg(Format("fatal format error!! form %d line %d", kind, i)); return 0;
        }
    }

    bool ok = true;
    // Reached only after the whole template has run, which is why a failure above leaves an older
    // report in place.
    write_output(out, output_file, ok);
    return ok ? 1 : 0;
}

void TPlain_text::write_output(const QStringList& fragments, const QString& output_file, bool& ok)
{
    const QFileInfo target(output_file);
    const QDir folder = target.absoluteDir();
    if (!folder.exists()) {
        // For a folder "/tmp/a" the parent is "/tmp", which needs a slash before "a/" is added;
        // the root already ends in one.
        QString parent = QFileInfo(folder.absolutePath()).absolutePath();
        if (!parent.endsWith(QLatin1Char('/')))
            parent += QLatin1Char('/');
        error_msg(Format("Verzeichnis %s%s nicht vorhanden", parent, folder.dirName() + QLatin1Char('/')));
        ok = false;
        return;
    }
    // LF is dropped and every CR ends a line; what follows the last CR is no line.
    QString all = fragments.join(QString());
    all.remove(QLatin1Char('\n'));
    QStringList lines = all.split(QLatin1Char('\r'));
    // "a\r\nb\r\nc" becomes the parts a, b and c, and c is dropped. split() returns at least one
    // part, so there is something to remove even for an empty report.
    lines.removeLast();
    QString error;
    if (!write_text_lines(output_file, lines, &error)) {
        error_msg(Format("Cannot write the report %s: %s", output_file, error));
        ok = false;
    }
}

bool TPlain_text::make_report(const QString& output_file)
{
    // The name is appended directly, so prog_folder must end with a separator.
    if (inter_p(m_g.prog_folder + QStringLiteral("printf.fmt"), output_file) == 1)
        return true;
    error_msg(get_text(tx::error_at_text_file_76));
    return false;
}

}  // namespace tvx
