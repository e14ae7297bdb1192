// The files of the object table: the descriptor file "commobj.ini", the save lists of
// "paraset.ini", parameter-set files (".DCO") and the table export.
#include "comm/commblock.h"

#include "comm/positionset.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/textfile.h"
#include "platform/datafolder.h"
#include "platform/desktop.h"
#include "platform/spreadsheet.h"

#include <QFileInfo>

#include <algorithm>

namespace tvx {

namespace {

// Objects with these two names pass test_write_position for every set number, so each position
// section of a file carries them. The first is also the selector whose address
// write_position_allowed looks up.
const QString k_pointer = QStringLiteral("posi_bus0_pointer");
const QString k_x_end_h = QStringLiteral("posi_bus0_x_end_h");

// Plain ASCII ranges are used because parse_number turns the characters into digits by subtracting
// '0' or 'a', which would be wrong for other Unicode digits.
bool is_hex_digit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// The number syntax of the object files: optional blanks and sign, then decimal digits, or
// hexadecimal digits after "$", "0x" or "x"; the whole text must be consumed.
bool parse_number(const QString& text, qint64& value)
{
    // One index walks through blanks, sign, prefix and digits in that order, so each part may
    // stand only in its place. "-12" gives -12, "$FF" gives 255 and "x1F" gives 31, while "12 "
    // fails on its trailing blank. `value` is written only on success.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        neg = text[i] == QLatin1Char('-');
        ++i;
    }
    // Without a prefix the digits are decimal, so "10" is 10 but "$10" is 16. A lone "0" stays
    // decimal because the "0x" test needs a second character.
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    }
    // An empty text, a lone sign or a lone prefix ends here, so "no digits" never reads as zero.
    if (i >= n)
        return false;
    quint64 v = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d = c.unicode() - '0';
        else if (base == 16 && is_hex_digit(c))
            d = (c.toLower().unicode() - 'a') + 10;
        else
            return false;
        // The limit below is tested after each digit, so before every multiplication `v` is at
        // most 40 bits wide and times 16 still fits 64 bits. Values above 32 bits can therefore
        // pass, and callers that need a smaller range must test it themselves.
        v = v * static_cast<quint64>(base) + static_cast<quint64>(d);
        if (v > 0xFFFFFFFFFFull)  // far beyond 32 bits: not a number of these files
            return false;
    }
    value = neg ? -static_cast<qint64>(v) : static_cast<qint64>(v);
    return true;
}

// Pads with zeros but does not cut: 0x1F with 4 digits gives "001F", and 0x12345 with 4 digits
// gives "12345". Fixed columns in the files therefore depend on the value fitting.
QString hex(std::uint64_t v, int digits) { return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0')); }

// The number is written in hexadecimal, so the tenth section is "obj_000A", not "obj_0010".
QString section_name(int number) { return QStringLiteral("obj_") + hex(static_cast<std::uint64_t>(number), 4); }

}  // namespace

// While read_from_file has set m_deferred, texts are collected there instead of being shown, so no
// message appears while the table is only half loaded.
void TCommblock::msg(const QString& text)
{
    if (m_deferred)
        m_deferred->append(text);
    else
        error_msg(text);
}

// ---------------------------------------------------------------- descriptors

bool TCommblock::readin_single_descriptor(const IniFile& ini, int section, tCommObject& obj)
{
    const QString sec = section_name(section);
    // The address 0xFFFF set here is the end marker for readin_descriptors. It has to be in place
    // before the name test, since a section without a name returns true and is told from a real
    // object only by this address.
    obj = tCommObject{};
    obj.adr = 0xFFFF;
    QString name = ini.read_string(sec, QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return true;  // end of the list
    auto fail = [&](const char* reason) {
        msg(QStringLiteral("fatal error TCommBlock.readin_single_descriptor! name = <") + name +
            QStringLiteral(">! Reason = ") + QString::fromLatin1(reason));
        return false;
    };
    // The star is a mark, not part of the name: "abc*" becomes "abc" with has_actval set. The flag
    // makes write_to_file add a second line with the internal value. It must be cut off here,
    // because objects are later looked up by name.
    if (name.endsWith(QLatin1Char('*'))) {
        obj.has_actval = true;
        name.chop(1);
    }
    obj.name = name;

    obj.descriptor = ini.read_string(sec, QStringLiteral("comm")).trimmed();
    if (obj.descriptor.isEmpty())
        return fail("missing_descriptor");

    // The entry holds the address, a blank and a sign letter: "$1234 u" splits into "$1234" and
    // "u". Extra blanks or tabs after the first blank are dropped. A missing key yields "$FFFF"
    // without a letter and so fails the sign test below, instead of passing as the end of the
    // list.
    const QString adr = ini.read_string(sec, QStringLiteral("adr"), QStringLiteral("$FFFF")).trimmed();
    const qsizetype blank = adr.indexOf(QLatin1Char(' '));
    const QString adr_text = blank < 0 ? adr : adr.left(blank);
    QString sign_text = blank < 0 ? QString() : adr.mid(blank);
    sign_text.remove(QLatin1Char(' '));
    sign_text.remove(QLatin1Char('\t'));
    qint64 a = 0;
    // Addresses are 16-bit: an object line of a parameter file holds four address digits, so
    // a wider address would give files that cannot be read back.
    if (!parse_number(adr_text, a) || a < 0 || a > 0xFFFF)
        return fail("bad adress format");
    // The sign letter is obligatory and has no default, so an entry with only an address is
    // refused.
    if (sign_text == QLatin1String("u"))
        obj.is_signed = false;
    else if (sign_text == QLatin1String("s"))
        obj.is_signed = true;
    else
        return fail("bad adress format ->(u/s)");
    obj.adr = static_cast<std::uint32_t>(a);

    // Read/write has no text of its own: it is the missing or empty key. Any text other than the
    // three tested here refuses the whole descriptor.
    const QString type = ini.read_string(sec, QStringLiteral("type")).trimmed();
    if (type == QLatin1String("ro"))
        obj.commtype = ro;
    else if (type == QLatin1String("wo"))
        obj.commtype = wo;
    else if (type == QLatin1String("nrw"))
        obj.commtype = nrw;
    else if (type.isEmpty())
        obj.commtype = rw;
    else
        return fail("invalid commtype");

    const QString module = ini.read_string(sec, QStringLiteral("module")).trimmed();
    if (module.isEmpty() || module == QLatin1String("norm"))
        obj.module = NORM;
    else if (module == QLatin1String("rs232"))
        obj.module = RS232;
    else if (module == QLatin1String("can"))
        obj.module = CAN;
    else
        return fail("invalid module type");

    // A flag is on for any number except zero. A missing key or a text that is not a number counts
    // as off and raises no error, unlike the keys above.
    auto flag = [&](const char* key) {
        qint64 v = 0;
        return parse_number(ini.read_string(sec, QString::fromLatin1(key)).trimmed(), v) && v != 0;
    };
    obj.pos = flag("pos");
    obj.servo_limits = flag("servo_limits");
    obj.sim_8888 = flag("sim_8888");

    // First contained text wins; "ST_U_POS" comes before "ST_U_POS32" and so takes it.
    static const std::array<std::pair<const char*, std::uint8_t>, 16> kinds{{
        {"ST_U_NONE", ST_U_NONE},       {"ST_U_TIME", ST_U_TIME},       {"ST_U_VOLT", ST_U_VOLT},
        {"ST_U_AMPL", ST_U_AMPL},       {"ST_U_PERC", ST_U_PERC},       {"ST_U_TORQUE", ST_U_TORQUE},
        {"ST_U_SPEED", ST_U_SPEED},     {"ST_U_INDUK", ST_U_INDUK},     {"ST_U_RESIST", ST_U_RESIST},
        {"ST_U_TEMP", ST_U_TEMP},       {"ST_U_CURR", ST_U_CURR},       {"ST_U_ROTOR_ANGLE", ST_U_ROTOR_ANGLE},
        {"ST_U_ACCEL", ST_U_ACCEL},     {"ST_U_POS", ST_U_POS},         {"ST_U_POS32", ST_U_POS32},
        {"ST_U_32BIT", ST_U_32BIT},
    }};
    const QString st_u = ini.read_string(sec, QStringLiteral("st_u"), QStringLiteral("ST_U_NONE"));
    // A missing key takes the default and ends as ST_U_NONE, but a text that matches no entry
    // stays ST_U_UNKNOWN. The descriptor is accepted in both cases.
    obj.st_u = ST_U_UNKNOWN;
    for (const auto& [text, kind] : kinds) {
        if (st_u.contains(QLatin1String(text))) {
            obj.st_u = kind;
            break;
        }
    }
    obj.in_dco = false;
    return true;
}

// Sections are read from obj_0001 upwards until one has no name, so a gap in the numbering ends
// the list and later sections are not read. When a section is malformed the result is false, but
// the objects stored before it stay in the table.
bool TCommblock::readin_descriptors(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        msg(QStringLiteral("TCommBlock.readin_descriptors (") + path + QStringLiteral(") does not exist!"));
        return false;
    }
    IniFile ini(path);
    auto total = [&] { return m_t.count_nopos + m_t.count_rs232 + m_t.count_pos; };
    // The table may already hold objects, so the success test compares the growth and not the
    // total. Fewer than two newly stored objects count as an empty list.
    const int before = total();
    for (int section = 1;; ++section) {
        tCommObject obj;
        if (!readin_single_descriptor(ini, section, obj)) {
            msg(QStringLiteral("TCommBlock.readin_descriptors: format error!"));
            return false;
        }
        // This test has to come before store_tc, otherwise the end marker itself would be stored
        // as an object.
        if (obj.adr == 0xFFFF)
            break;
        store_tc(obj);
    }
    // Only what store_tc took counts: a refused descriptor is not in the table.
    if (total() - before < 2) {
        msg(QStringLiteral("TCommBlock.readin_descriptors: empty list!"));
        return false;
    }
    // Only after the whole list is stored are the position objects carried over to the other sets,
    // so one pass serves all of them.
    copy_position_set0();
    return true;
}

// ---------------------------------------------------------------- save lists

void TCommblock::database_add(int list, std::uint32_t value)
{
    // Bit 31 marks a value that is no entry, and it is passed over without a message. Otherwise
    // the low 16 bits are the address and bits 16 to 23 the module: 0x21A2B gives module 2 and
    // address 0x1A2B.
    if (value & 0x80000000u)
        return;
    if (list == 0) {
        // A full list drops the new entry with a message and keeps the earlier ones, so the count
        // never exceeds the array.
        if (m_user_count >= C_MAX_USER) {
            msg(QStringLiteral("FATAL error TCommBlock.database_add: Array overflow 1!"));
            return;
        }
        SaveEntry& e = m_user[static_cast<std::size_t>(m_user_count++)];
        e.adr = static_cast<std::uint16_t>(value & 0xFFFF);
        e.module = static_cast<std::uint8_t>((value >> 16) & 0xFF);
        // -1 means "not resolved yet". database_gen_inx fills in the table index, and users of the
        // list must skip negative ones.
        e.index = -1;
    } else if (list == 1) {
        if (m_posi_count >= C_MAX_POSI) {
            msg(QStringLiteral("FATAL error TCommBlock.database_add: Array overflow 2!"));
            return;
        }
        SaveEntry& e = m_posi[static_cast<std::size_t>(m_posi_count++)];
        e.adr = static_cast<std::uint16_t>(value & 0xFFFF);
        // Position entries belong to NORM whatever the module bits of `value` say.
        e.module = NORM;
        e.index = -1;
    }
}

void TCommblock::gen_default_ko(tCommObject& obj, std::uint32_t address, bool position)
{
    QString suffix;
    switch (obj.module) {
    case NORM: suffix = QStringLiteral("_NORM"); break;
    case RS232: suffix = QStringLiteral("_RS232"); break;
    case CAN: suffix = QStringLiteral("_CAN"); break;
    default: msg(QStringLiteral("fatal error TCommBlock.gen_default_ko")); break;
    }
    // The caller passes the module in through `obj`, so it has to be saved before the reset wipes
    // it. Everything else in `obj` is replaced.
    const std::uint8_t module = obj.module;
    obj = tCommObject{};
    // The address is not padded: 0x2B under NORM gives "unknown_0x2B_NORM". The module suffix
    // keeps the names apart when two modules use the same address.
    obj.name = QStringLiteral("unknown_0x") + QString::number(address, 16).toUpper() + suffix;
    obj.descriptor = QStringLiteral("automatically generated by TCommBlock.gen_default_ko");
    obj.is_signed = false;
    obj.module = module;
    obj.adr = address;
    obj.pos = position;
    obj.commtype = rw;
    obj.st_u = ST_U_NONE;
}

// Turns the addresses of the save lists into table indexes, so it has to run after the lists are
// filled. Addresses without a descriptor get a generated object, which means this call can enlarge
// the table.
void TCommblock::database_gen_inx()
{
    const int pos_before = m_t.count_pos;
    // Generated position objects must reach every set even when the indexing ends early: an
    // uncopied set would hold an empty entry in their place.
    if (index_save_lists() || m_t.count_pos != pos_before)
        copy_position_set0();
}

// Resolves the user list, then the position list, then builds the read-only list. It stops at the
// first entry it cannot resolve; the entries after that one keep their old index and the later
// lists are not handled.
bool TCommblock::index_save_lists()
{
    for (int k = 0; k < m_user_count; ++k) {
        SaveEntry& entry = m_user[static_cast<std::size_t>(k)];
        std::uint8_t module = entry.module;
        if (module > CAN) {
            msg(QStringLiteral("Fatal error TCommBlock.database_gen_inx, Mod_TYPE unknown!"));
            // 3 is the module number that export_cells prints as "error". The entry is not dropped
            // but goes through the same lookup and generation as the others.
            module = 3;
        }
        entry.module = module;
        tCommObject rec;
        rec.adr = entry.adr;
        rec.pos = false;
        int index = -1;
        if (!get_by_adr_index(rec, module, index)) {
            tCommObject gen;
            gen.module = module;
            gen_default_ko(gen, entry.adr, false);
            store_tc(gen);
            // store_tc can refuse an object and its outcome is not returned here, so a second
            // lookup with a fresh key both proves that the object is stored and delivers its
            // index.
            rec = tCommObject{};
            rec.adr = entry.adr;
            if (!get_by_adr_index(rec, module, index)) {
                msg(QStringLiteral("fatal error 1 TCommBlock.database_gen_inx, strangeness = 2143"));
                msg(QStringLiteral("cannot identify object ") + gen.name);
                return false;
            }
        }
        entry.index = index;
    }
    for (int k = 0; k < m_posi_count; ++k) {
        SaveEntry& entry = m_posi[static_cast<std::size_t>(k)];
        tCommObject rec;
        rec.adr = entry.adr;
        // The flag makes this a search for a position object. It has to be set again after the
        // reset of `rec` below, or the second lookup would search for an object of the other kind.
        rec.pos = true;
        int index = -1;
        if (!get_by_adr_index(rec, NORM, index)) {
            tCommObject gen;
            gen.module = NORM;
            gen_default_ko(gen, entry.adr, true);
            store_tc(gen);
            rec = tCommObject{};
            rec.adr = entry.adr;
            rec.pos = true;
            if (!get_by_adr_index(rec, NORM, index)) {
                msg(QStringLiteral("fatal error 2 TCommBlock.database_gen_inx, strangeness = 2144"));
                msg(QStringLiteral("cannot identify object ") + gen.name);
                return false;
            }
        }
        entry.index = index;
    }
    // This list comes straight from the table and not from a file, so the index is known at once.
    // Generated objects are rw and never appear in it. On overflow the entries already taken stay.
    m_ro_count = 0;
    for (int i = 0; i < m_t.count_nopos; ++i) {
        const tCommObject& o = m_t.nopos[static_cast<std::size_t>(i)];
        if (o.commtype != ro)
            continue;
        if (m_ro_count >= C_MAX_RO) {
            msg(QStringLiteral("fatal error 9157: TCommBlock.database_gen_inx: RO List overflow"));
            return false;
        }
        SaveEntry& e = m_ro[static_cast<std::size_t>(m_ro_count++)];
        e.adr = static_cast<std::uint16_t>(o.adr & 0xFFFF);
        e.module = o.module;
        e.index = i;
    }
    return true;
}

bool TCommblock::read_pset_from_file(std::uint32_t identifier)
{
    m_user_count = m_posi_count = m_ro_count = 0;
    // The whole arrays are reset, not just the used part, so no index from an earlier list can
    // survive behind the new counts.
    for (auto* list : {&m_user, &m_posi, &m_ro})
        for (SaveEntry& e : *list)
            e.index = -1;

    QStringList lines;
    read_text_lines(m_savelist_path, &lines);
    // The identifier is compared as eight upper-case digits: 0x1A is looked for as "[0000001A]".
    // The whole line must be equal, so trailing blanks or lower-case digits do not match.
    const QString header = QLatin1Char('[') + hex(identifier, 8) + QLatin1Char(']');
    int found = -1;
    for (int i = 1; i < lines.size(); ++i) {  // the first line never counts as a section line
        if (lines[i] == header) {
            found = i;
            break;
        }
    }
    bool result = found >= 0;
    auto four_hex = [](const QString& digits) {
        if (digits.size() != 4)
            return false;
        for (QChar c : digits)
            if (!is_hex_digit(c))
                return false;
        return true;
    };
    // Without the section the entries are read from the second line of the file instead, but the
    // result stays false. In both cases reading ends at the first line that is not an entry.
    for (int i = found >= 0 ? found + 1 : 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // The lengths are the prefix plus four address digits: 8 + 4 for USER and 5 + 4 for POSI.
        // A line of another length simply ends the list, while one of the right length with bad
        // digits is a format error.
        const bool user01 = line.size() == 12 && (line.startsWith(QLatin1String("USER[0]:")) || line.startsWith(QLatin1String("USER[1]:")));
        const bool user2 = line.size() == 12 && line.startsWith(QLatin1String("USER[2]:"));
        const bool posi = line.size() == 9 && line.startsWith(QLatin1String("POSI:"));
        if (user01 || user2) {
            const QString digits = line.mid(8);
            if (!four_hex(digits)) {
                msg(QStringLiteral("format error 1 TCommBlock.read_pset_from_file"));
                result = false;
                break;
            }
            const std::uint32_t adr = digits.toUInt(nullptr, 16);
            // The added 0x20000 puts module number 2 into the bits that database_add reads:
            // "USER[2]:1A2B" becomes 0x21A2B. USER[0] and USER[1] both leave the module at 0.
            database_add(0, user2 ? adr + 0x20000u : adr);
        } else if (posi) {
            const QString digits = line.mid(5);
            if (!four_hex(digits)) {
                msg(QStringLiteral("format error 2 TCommBlock.read_pset_from_file"));
                result = false;
                break;
            }
            database_add(1, digits.toUInt(nullptr, 16));
        } else {
            break;
        }
    }
    // The indexing runs even after a format error or a missing section, so that the entries taken
    // so far are usable. Its own failures are reported by message and do not change the result.
    database_gen_inx();
    return result;
}

// Reports read/write objects whose address is in neither save list. Findings do not make the
// result false; only a failed write of the result file does.
bool TCommblock::database_check()
{
    msg(QStringLiteral("Search for KOs, which are not stored in internal servo save list!"));
    // Only addresses are compared, so an entry counts as a match whatever its module is, and an
    // address in either list covers both kinds of object.
    auto listed = [&](std::uint32_t adr) {
        for (int k = 0; k < m_user_count; ++k)
            if (m_user[static_cast<std::size_t>(k)].adr == adr)
                return true;
        for (int k = 0; k < m_posi_count; ++k)
            if (m_posi[static_cast<std::size_t>(k)].adr == adr)
                return true;
        return false;
    };
    QStringList results;
    for (int i = 0; i < m_t.count_nopos; ++i) {
        const tCommObject& o = m_t.nopos[static_cast<std::size_t>(i)];
        if (o.commtype == rw && !o.sim_8888 && !listed(o.adr)) {
            const QString text = Format("database_check nopos: object %s not in Paralist found!", o.name);
            msg(text);
            results << text;
        }
    }
    for (int i = 0; i < m_t.count_pos; ++i) {
        // Set 0 stands for all sets here, so each position object is reported at most once.
        const tCommObject& o = pos_entry(0, i);
        if (o.commtype == rw && !listed(o.adr)) {
            const QString text = Format("database_check pos: object %s not in Paralist found!", o.name);
            msg(text);
            results << text;
        }
    }
    // The result goes into the program's data folder, never to a fixed path.
    const QString path = data_path(QStringLiteral("errors.txt"));
    msg(QStringLiteral("see results in ") + path + QStringLiteral("!"));
    QString error;
    if (!write_text_lines(path, results, &error)) {
        msg(Format("TCommBlock.database_check: cannot write %s (%s)!", path, error));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- parameter-set files

void TCommblock::init_version_info()
{
    m_t.file_name.clear();
    // The description is the one header text that outlives the reset, so it has to be copied
    // before the header is replaced.
    const QString description = m_t.header.description;
    m_t.header = tVersionInfo{};
    m_t.header.description = description;
}

bool TCommblock::test_write_position(int set, const QString& name)
{
    // With this flag every object belongs to every set, and the set number is not even
    // range-checked. load_lines can set it from the file through apply_loaded, before the position
    // sections are read.
    if (m_t.all_positions)
        return true;
    if (name == k_pointer || name == k_x_end_h)
        return true;
    // The listed sets carry all position fields, the rest of 1 to 63 only the two names above. The
    // order matters: 16 is accepted here before the range test below would refuse it, 17 is
    // refused silently, and 72 gets a message.
    if (set == 0 || set == 16 || set == 32 || set == 48 || (set >= 64 && set <= 71))
        return true;
    if (set >= 1 && set <= 63)
        return false;
    msg(Format("TCommBlock.test_write_position invalid pos number %d", set));
    return false;
}

bool TCommblock::write_position_allowed(int set, const tCommObject& obj)
{
    // Every set keeps its own copy of the object at this address (pos_obj_mirror), so every
    // set's section carries it; a reader files the line into the set's own copy.
    if (obj.adr == C_PRIVATE_ADR && set >= 0 && set < C_POS_SETS)
        return true;
    // An object at the address of the set selector counts as the selector.
    for (int i = 0; i < m_t.count_pos; ++i) {
        // The comparison is by address, so an object with a different name at the selector's
        // address gets the selector's permission. Without a selector in the table the object's own
        // name decides.
        const tCommObject& e = pos_entry(0, i);
        if (e.name == k_pointer) {
            if (e.adr == obj.adr)
                return test_write_position(set, k_pointer);
            break;
        }
    }
    return test_write_position(set, obj.name);
}

QString TCommblock::one_line(const QString& text)
{
    // A header text must never add lines that a reader would take as data.
    QString t = text;
    // The pair is replaced first so that a line end becomes one blank and not two: "a\r\nb" gives
    // "a b".
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// Builds the fixed columns that read_next_commobj cuts by position: address in 0 to 4, value in 6
// to 14, the star in 16, the module from 19 and the name from 26. All module texts are eight
// characters wide for this reason. Changing any width makes the files unreadable for the loader.
QString TCommblock::object_line(const tCommObject& obj, bool intern_line) const
{
    QString module;
    switch (obj.module) {
    case NORM: module = QStringLiteral(" NORM:  "); break;
    case RS232: module = QStringLiteral(" RS232: "); break;
    case CAN: module = QStringLiteral(" CAN:   "); break;
    default: module = QStringLiteral(" !ERROR!"); break;
    }
    const std::int32_t v = intern_line ? obj.intern_value : obj.value;
    // The value is written as its unsigned 32-bit pattern, so -1 appears as "$FFFFFFFF" and the
    // reader turns it back into -1.
    return QLatin1Char('$') + hex(obj.adr, 4) + QStringLiteral("=$") + hex(static_cast<std::uint32_t>(v), 8) +
           (intern_line ? QStringLiteral(" * ") : QStringLiteral("   ")) + module + obj.name;
}

bool TCommblock::write_to_file(const QString& path)
{
    if (path.isEmpty())
        return false;
    QStringList lines;
    lines << QStringLiteral("; notice: * = internal actual value!") << QStringLiteral("[Header]")
          << QStringLiteral("Regler=") + one_line(m_t.header.controller)
          << QStringLiteral("Motor=") + one_line(m_t.header.motor)
          << QStringLiteral("Description=") + one_line(m_t.header.description)
          << QStringLiteral("Version=") + one_line(m_version) << QString() << QStringLiteral("[CommObj]");
    // The set value comes first and the internal value second. apply_loaded relies on this order
    // when it meets an internal line and needs the value already loaded.
    auto add_object = [&](const tCommObject& o) {
        lines << object_line(o, false);
        if (o.has_actval)
            lines << object_line(o, true);
    };
    for (int i = 0; i < m_t.count_nopos; ++i) {
        const tCommObject& o = m_t.nopos[static_cast<std::size_t>(i)];
        if (o.commtype == rw || o.commtype == ro)
            add_object(o);
    }
    // The empty line in front of each heading is needed: a line under four characters is what ends
    // the object section before it for the reader.
    lines << QString() << QStringLiteral("[CommObj_RS232]");
    for (int i = 0; i < m_t.count_rs232; ++i) {
        const tCommObject& o = m_t.rs232[static_cast<std::size_t>(i)];
        if (o.commtype == rw || o.commtype == ro)
            add_object(o);
    }
    for (std::uint32_t set : selected_sets()) {
        lines << QString() << QStringLiteral("[position_") + hex(set, 4) + QLatin1Char(']');
        // Such a set still gets its heading but no objects. test_write_position is called just for
        // its message, and the mask keeps the number from turning negative in the cast.
        if (set >= static_cast<std::uint32_t>(C_POS_SETS)) {
            test_write_position(static_cast<int>(set & 0x7FFFFFFF), QString());
            continue;
        }
        const int s = static_cast<int>(set);
        // Only objects in the position save list are written, in the order of that list. Entries
        // that were never resolved have no object to write.
        for (int k = 0; k < m_posi_count; ++k) {
            const int idx = m_posi[static_cast<std::size_t>(k)].index;
            if (idx < 0)
                continue;
            const tCommObject& o = pos_entry(pos_obj_mirror(s, idx), idx);
            // position_section_complete demands exactly the objects that pass this condition. If
            // one of the two is changed alone, files written here may be taken for incomplete when
            // they are loaded.
            if ((o.commtype == rw || o.commtype == wo) && write_position_allowed(s, o))
                add_object(o);
        }
    }
    lines << QString() << QStringLiteral("Comment=");
    // Comment numbers start at 1 and are hexadecimal, so the tenth comment is "$000A=". Empty
    // comments are written too, which keeps the block free of gaps.
    for (int i = 0; i < tVersionInfo::comment_count; ++i)
        lines << QLatin1Char('$') + hex(static_cast<std::uint64_t>(i + 1), 4) + QLatin1Char('=') + one_line(m_t.header.comment[static_cast<std::size_t>(i)]);
    lines << QString() << QString();

    QString error;
    if (!write_text_lines(path, lines, &error)) {
        msg(Format("Cannot write file %s (%s)! The file was not changed.", path, error));
        return false;
    }
    // The name is recorded only after a successful write, so a failed attempt leaves the table
    // tied to its former file.
    m_t.file_name = path;
    return true;
}

bool TCommblock::parse_header(const QStringList& lines, tVersionInfo& info)
{
    const bool show = m_exp_messaging && m_exp_messaging();
    // The number tells which test failed. The text appears only if m_exp_messaging is set and
    // returns true; otherwise the caller sees just the false result.
    auto fail = [&](int n) {
        if (show)
            msg(QStringLiteral("TCommBlock.peek_version_info: format error ") + QString::number(n));
        return false;
    };
    if (lines.size() < 10)
        return fail(0);
    // Takes the first line of the whole file that begins with the key. The order of the header
    // lines does not matter, nor whether they stand below "[Header]".
    auto find = [&](const QString& key, QString* rest) {
        for (const QString& l : lines) {
            if (l.startsWith(key)) {
                if (rest)
                    *rest = l.mid(key.size());
                return true;
            }
        }
        return false;
    };
    // All work is done on a copy, so `info` is unchanged when a needed line is missing. On
    // success, comments the file does not hold keep what `info` had before.
    tVersionInfo r = info;
    if (!find(QStringLiteral("[Header]"), nullptr))
        return fail(1);
    if (!find(QStringLiteral("Regler="), &r.controller))
        return fail(2);
    if (!find(QStringLiteral("Motor="), &r.motor))
        return fail(3);
    // The description is the only optional text of the header. A missing one is emptied, so the
    // caller's old text is not mistaken for that of the file.
    if (!find(QStringLiteral("Description="), &r.description))
        r.description.clear();
    if (!find(QStringLiteral("Version"), &r.version))
        return fail(5);

    const qsizetype start = lines.indexOf(QStringLiteral("Comment="));
    if (start >= 0) {
        for (qsizetype i = start + 1; i < lines.size(); ++i) {
            const QString& l = lines[i];
            // The size is tested first because the characters 0 and 5 are read afterwards.
            // "$000A=" is comment 10, whereas a line without the dollar, such as "00010=", is read
            // as decimal and is also 10. The first line of another form ends the block.
            if (l.size() < 6 || !(l[0] == QLatin1Char('$') || is_hex_digit(l[0])) || l[5] != QLatin1Char('='))
                break;
            qint64 n = 0;
            if (!parse_number(l.left(5), n))
                break;
            // Number 101, written "$0065=", ends the block like a line of another form.
            if (n == 101)
                break;
            if (n >= 1 && n <= tVersionInfo::comment_count)
                r.comment[static_cast<std::size_t>(n - 1)] = l.mid(6, 999);
            // other numbers: the line is passed over
        }
    }
    info = r;
    return true;
}

// Reads just the header into `info` and leaves the object table untouched, so it can be used on a
// file that is not going to be loaded.
bool TCommblock::peek_version_info(const QString& path, tVersionInfo& info)
{
    if (!QFileInfo::exists(path)) {
        msg(Format("TCommBlock.peek_version_info: fatal error 0: file %s not found!", path));
        return false;
    }
    QStringList lines;
    if (!read_text_lines(path, &lines))
        return false;
    return parse_header(lines, info);
}

int TCommblock::read_next_commobj(const QString& line, tCommObject& obj)
{
    // This form drops the line kind, so its caller cannot tell whether the number went into value
    // or into intern_value.
    bool intern = false;
    return read_next_commobj(line, obj, intern);
}

// Returns 1 for an object, 2 for a well-formed line whose address is not in the table, 0 for a
// line under four characters, which ends a section, and -1 for a malformed line. `obj` and
// `intern_line` are changed only when the result is 1.
int TCommblock::read_next_commobj(const QString& line, tCommObject& obj, bool& intern_line)
{
    if (line.size() < 4)
        return 0;
    const QString head = line.left(17);
    // In the patterns "^" stands for any character and "$" for a dollar sign or a hexadecimal
    // digit; the rest must match exactly. A line under 17 characters fails by length, which makes
    // the later access to character 16 valid.
    auto matches = [&](const QString& pattern) {
        if (head.size() != pattern.size())
            return false;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar p = pattern[i];
            const QChar c = head[i];
            if (p == QLatin1Char('^'))
                continue;
            if (p == QLatin1Char('$')) {
                if (c != QLatin1Char('$') && !is_hex_digit(c))
                    return false;
                continue;
            }
            if (c != p)
                return false;
        }
        return true;
    };
    if (!matches(QStringLiteral("$^^^^=$^^^^^^^^  ")) && !matches(QStringLiteral("$^^^^=$^^^^^^^^ *"))) {
        msg(QStringLiteral("TCommBlock.read_next_commobj format error: ") + head);
        return -1;
    }
    qint64 adr = 0;
    if (!parse_number(line.mid(0, 5), adr) || adr < 0 || adr > 0xFFFFFFFFll) {
        msg(QStringLiteral("TCommBlock.read_next_commobj address error"));
        return -1;
    }
    qint64 value = 0;
    if (!parse_number(line.mid(6, 9), value)) {
        msg(QStringLiteral("TCommBlock.read_next_commobj value error"));
        return -1;
    }
    // Any other text counts as NORM, including an empty one when the line ends before this column.
    // The blank in "CAN: " is part of the five characters that object_line writes there.
    const QString mod = line.mid(19, 5);
    std::uint8_t module = NORM;
    if (mod == QLatin1String("RS232"))
        module = RS232;
    else if (mod == QLatin1String("CAN: "))
        module = CAN;
    tCommObject rec;
    rec.adr = static_cast<std::uint32_t>(adr);
    if (!get_by_adr(rec, module))
        return 2;
    intern_line = line[16] == QLatin1Char('*');
    // The detour over unsigned brings back the sign: "$FFFFFFFF" was parsed as 4294967295 and
    // becomes -1 here.
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<quint64>(value) & 0xFFFFFFFFu));
    if (intern_line)
        rec.intern_value = v;
    else
        rec.value = v;
    // The result is the table's own object with one number replaced, so the name needed by
    // apply_loaded comes from the table and not from the text of the line.
    obj = rec;
    return 1;
}

void TCommblock::apply_loaded(const tCommObject& line_obj, bool intern_line, bool position_section, bool& reported_8888)
{
    tCommObject obj;
    obj.name = line_obj.name;
    // The object is fetched again by name. A failure is reported once per load, since the flag is
    // shared by all sections, and the line is then skipped without failing the load.
    if (!get_by_name(obj)) {
        if (!reported_8888) {
            msg(position_section ? QStringLiteral("8888 (3): Objekt gefunden, das es nicht in Deskriptorenliste gibt!")
                                 : QStringLiteral("8888 Objekt gefunden, das es nicht in Deskriptorenliste gibt!"));
            reported_8888 = true;
        }
        return;
    }
    const std::int32_t number = intern_line ? line_obj.intern_value : line_obj.value;
    if (!position_section && obj.name == QLatin1String("stat_conf2_1")) {
        // Bit 15 decides whether every set carries all fields: 0x8000 gives true, 0x7FFF false. An
        // internal line must not decide this, so the set value already in the table is used for
        // it. The flag has to be known before the position sections, because their completeness
        // test depends on it.
        const std::int32_t v = intern_line ? obj.value : number;
        m_t.all_positions = (static_cast<std::uint32_t>(v) >> 15) & 1u;
    }
    // In a position section the module is fixed to NORM, in line with the save list, where
    // position entries are NORM too.
    const std::uint8_t module = position_section ? static_cast<std::uint8_t>(NORM) : obj.module;
    obj.in_dco = true;
    write_intern(obj, F_IN_DCO, module);
    if (intern_line) {
        obj.intern_value = number;
        write_intern(obj, F_INTERN, module);
    } else {
        obj.value = number;
        write_intern(obj, F_VALUE, module);
    }
}

bool TCommblock::load_lines(const QStringList& lines, const QString& path)
{
    // Old values are cleared before anything is checked, so this method may be called only where a
    // failure is undone, as read_from_file does. True does not mean complete: loaded_sets tells
    // how many position sets were taken.
    clear_values();
    tVersionInfo header;
    if (!parse_header(lines, header)) {
        msg(QStringLiteral("TCommBlock.read_from_file: fatal error 100: bad version info"));
        return false;
    }
    const qsizetype start = lines.indexOf(QStringLiteral("[CommObj]"));
    if (start < 0) {
        msg(QStringLiteral("TCommBlock.read_from_file: format error 6: no comm object!"));
        return false;
    }
    bool reported_8888 = false;
    // Reads the object lines from `ln` to the end of the section; false on a malformed line.
    // `found` collects the addresses of the objects whose values the section held.
    auto read_section = [&](qsizetype& ln, bool position_section, std::vector<std::uint32_t>* found) {
        // Lines with unknown addresses are skipped, and `ln` stops at the short line that ends the
        // section. Internal values are not collected in `found`, since they do not prove that the
        // field itself was present.
        for (; ln < lines.size(); ++ln) {
            tCommObject rec;
            bool intern = false;
            const int r = read_next_commobj(lines[ln], rec, intern);
            if (r == 0)
                return true;
            if (r < 0) {
                msg(position_section ? QStringLiteral("CommBlock.read_from_file: format error 317")
                                     : QStringLiteral("TCommBlock.read_from_file: format error 117"));
                return false;
            }
            if (r == 1) {
                apply_loaded(rec, intern, position_section, reported_8888);
                if (found && !intern)
                    found->push_back(rec.adr);
            }
        }
        return true;
    };
    qsizetype ln = start + 1;
    if (!read_section(ln, false, nullptr))
        return false;

    m_t.posselect = 0;
    ln = 0;
    for (int set = 0; set < C_POS_SETS; ++set) {
        // The set has to be selected before its section is read, because the lines carry no set
        // number of their own.
        m_t.posselect = set;
        const QString section = QStringLiteral("[position_") + hex(static_cast<std::uint64_t>(set), 4) + QLatin1Char(']');
        // The search goes on from the last position, so sections must stand in ascending order;
        // one that comes too early counts as missing. If sets 0 to 2 are complete and 3 is not
        // found, loaded_sets becomes 3 and the load still succeeds.
        const qsizetype found = lines.indexOf(section, ln);
        if (found < 0) {
            // Files of older or other writers hold fewer position sets (or none): what they
            // hold is loaded, the other sets stay cleared, and the file does not count as
            // loaded completely, so its name is not recorded.
            m_t.header = header;
            m_t.loaded_sets = set;
            return true;
        }
        ln = found + 1;
        // The copies this set's section fills, as they were before it.
        std::vector<tCommObject> before;
        // The copies are saved through pos_obj_mirror because an object's copy for this set may be
        // held elsewhere. The restore below uses the same mapping, so each copy returns to its
        // place.
        for (int i = 0; i < m_t.count_pos; ++i)
            before.push_back(pos_entry(pos_obj_mirror(set, i), i));
        std::vector<std::uint32_t> held;
        if (!read_section(ln, true, &held))
            return false;
        if (!position_section_complete(set, held)) {
            // A section cut short (or lacking a field) is incomplete like a missing one: its
            // fields would go into the drive as zeros.
            for (int i = 0; i < m_t.count_pos; ++i)
                pos_entry(pos_obj_mirror(set, i), i) = before[static_cast<std::size_t>(i)];
            m_t.header = header;
            m_t.loaded_sets = set;
            return true;
        }
    }
    // The file name is set only on this path, after all sets proved complete. A name in the table
    // therefore stands for a full load or a successful write.
    m_t.posselect = C_POS_SETS - 1;
    m_t.header = header;
    m_t.file_name = path;
    m_t.loaded_sets = C_POS_SETS;
    return true;
}

// Checks that the section held a set value for every field write_to_file would put into it.
// Matching is by address, and fields the set does not carry are not missed. With no resolved entry
// in the save list every section counts as complete.
bool TCommblock::position_section_complete(int set, const std::vector<std::uint32_t>& held)
{
    for (int k = 0; k < m_posi_count; ++k) {
        const int idx = m_posi[static_cast<std::size_t>(k)].index;
        if (idx < 0)
            continue;
        const tCommObject& o = pos_entry(pos_obj_mirror(set, idx), idx);
        if ((o.commtype == rw || o.commtype == wo) && write_position_allowed(set, o) &&
            std::find(held.begin(), held.end(), o.adr) == held.end())
            return false;
    }
    return true;
}

QString TCommblock::missing_sets_text(int loaded)
{
    // The count of loaded sets is also the number of the first missing one, so 3 gives a range
    // starting at 3. When only the last set can be missing, a single number is returned instead of
    // a range, and a negative count starts at 0.
    if (loaded >= C_POS_SETS - 1)
        return QString::number(C_POS_SETS - 1);
    return Format(QStringLiteral("%d - %d"), std::max(loaded, 0), C_POS_SETS - 1);
}

bool TCommblock::read_from_file(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        msg(Format("TCommBlock.read_from_file: fatal error 0: file %s not found!", path));
        return false;
    }
    QStringList lines;
    QString error;
    if (!read_text_lines(path, &lines, &error)) {
        msg(own_text(own::file_not_read).arg(path, error));
        return false;
    }
    // The load runs on the table and is undone as a whole when it fails; its messages are
    // shown once the table is consistent again.
    Tables staging = m_t;
    QStringList held;
    // A caller may already be collecting messages. Its list is put back before the held texts are
    // passed on, so they reach that list, or the screen if there was none.
    QStringList* outer = m_deferred;
    m_deferred = &held;
    const bool ok = load_lines(lines, path);
    m_deferred = outer;
    // Moving the backup in restores values, header, file name, set selection and flags in one
    // step, including what clear_values wiped.
    if (!ok)
        m_t = std::move(staging);
    for (const QString& text : held)
        msg(text);
    return ok;
}

// ---------------------------------------------------------------- table export

bool TCommblock::export_excel(const QString& path, bool open)
{
    // The position list is optional. It is preset before the file is opened, so it stays changed
    // even when the export fails afterwards.
    if (m_position_list) {
        m_position_list->clear();
        m_position_list->set_pos_max(71);
        for (std::uint32_t s : {65u, 66u, 67u, 64u})
            m_position_list->add_position(s);
    }
    SpreadsheetWriter sheet;
    QString error;
    if (!sheet.open(path, &error) || !sheet.add_sheet(QStringLiteral("KO"))) {
        msg(file_not_written_text(path, error));
        return false;
    }
    msg(QStringLiteral("Portierung nach Excel!"));
    export_cells([&](const ExportCell& c) {
        if (c.is_number)
            sheet.write_number(c.row, c.col, c.number);
        else
            sheet.write_text(c.row, c.col, c.text);
    });
    // Writing can still fail on closing, so success is reported, and the file opened on the
    // desktop, only after this step.
    if (!sheet.close(&error)) {
        msg(file_not_written_text(path, error));
        return false;
    }
    if (open)
        desktop_open_file(path);
    return true;
}

// Delivers the cells one by one to `sink` and knows nothing of the file format, so the same table
// can go to another target. Rows and columns count from 0.
void TCommblock::export_cells(const std::function<void(const ExportCell&)>& sink)
{
    struct Sheet {
        const std::function<void(const ExportCell&)>& sink;
        void write_text(int row, int col, const QString& text) const { sink(ExportCell{row, col, text, 0.0, false}); }
        void write_number(int row, int col, double value) const { sink(ExportCell{row, col, QString(), value, true}); }
    } sheet{sink};

    static const char* const headings[] = {
        "Name",       "Nr.(hex)",         "Beschreiber", "Datentyp",          "Komm.-Typ",
        "Flag: Pos.-Obj", "Flag: REF ?",  "Flag: Limit ?", "Flag: SIM ?",     "Flag: in_dco ?",
        "Wert (signed) ", "Wert REF (signed)", "Grenze MIN", "Grenze MAX",    "Modul",
        "Umrechnungsfaktor", "Basiseinheit", "Grenze MIN", "Grenze MAX",
    };
    // The bound must equal the number of headings, and their order must match the column numbers
    // in row_of.
    for (int c = 0; c < 19; ++c)
        sheet.write_text(0, c, QString::fromLatin1(headings[c]));

    auto truth = [](bool b) { return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); };
    auto access = [](std::uint8_t t) {
        switch (t) {
        case ro: return QStringLiteral("readonly");
        case wo: return QStringLiteral("writeonly");
        case nrw: return QStringLiteral("noreadwrite");
        case rw: return QStringLiteral("read / write");
        default: return QStringLiteral("error");
        }
    };
    auto module_text = [](std::uint8_t m) {
        switch (m) {
        case NORM: return QStringLiteral("NORM");
        case RS232: return QStringLiteral("RS232");
        case CAN: return QStringLiteral("CAN");
        case 3: return QStringLiteral("error");
        default: return QStringLiteral("fatal err");
        }
    };
    auto row_of = [&](int row, const tCommObject& o, bool position_row) {
        sheet.write_text(row, 0, o.name);
        sheet.write_text(row, 1, QStringLiteral("0x") + hex(o.adr, 4));
        sheet.write_text(row, 2, o.descriptor);
        sheet.write_text(row, 3, o.is_signed ? QStringLiteral("signed") : QStringLiteral("unsigned"));
        sheet.write_text(row, 4, access(o.commtype));
        sheet.write_text(row, 5, truth(o.pos));
        sheet.write_text(row, 6, truth(o.has_actval));
        sheet.write_text(row, 7, truth(o.servo_limits));
        sheet.write_text(row, 8, truth(o.sim_8888));
        sheet.write_text(row, 9, truth(o.in_dco));
        if (position_row)
            sheet.write_number(row, 10, o.intern_value);
        sheet.write_number(row, 11, o.value);
        const QString none = position_row ? QStringLiteral(" -") : QStringLiteral("    -");
        // Limits are meaningful only for objects with servo_limits. The others get a dash as text,
        // so that a zero is not read as a real limit.
        if (o.servo_limits) {
            sheet.write_number(row, 12, o.min);
            sheet.write_number(row, 13, o.max);
        } else {
            sheet.write_text(row, 12, none);
            sheet.write_text(row, 13, none);
        }
        if (!position_row)
            sheet.write_text(row, 14, module_text(o.module));
        // Without a unit table the factor is 1.0, and the scaled limits then equal the raw ones.
        const double factor = m_units ? m_units->factor(o.st_u) : 1.0;
        sheet.write_number(row, 15, factor);
        const QString unit = EnumUnit2String(o.st_u, true);
        sheet.write_text(row, 16, unit);
        // The factor is a divisor, so zero must be kept out. With factor 10 and two digits, a
        // minimum of -1000 gives -100.00 right-aligned in 12 places, followed by the unit.
        if (o.servo_limits && factor != 0.0) {
            const QString fmt = QStringLiteral("%12.") + QString::number(EnumUnit2Digits(o.st_u, true)) + QLatin1Char('f');
            sheet.write_text(row, 17, Format(fmt, o.min / factor) + QLatin1Char(' ') + unit);
            sheet.write_text(row, 18, Format(fmt, o.max / factor) + QLatin1Char(' ') + unit);
        } else {
            sheet.write_text(row, 17, QStringLiteral(" -"));
            sheet.write_text(row, 18, QStringLiteral(" -"));
        }
    };
    // Row 0 holds the headings. With three objects in the first list they take rows 1 to 3, row 4
    // stays empty and the position objects start at row 5.
    int row = 1;
    for (int i = 0; i < m_t.count_nopos; ++i)
        row_of(row++, m_t.nopos[static_cast<std::size_t>(i)], false);
    ++row;  // one empty row between the lists
    // Position objects are listed with their set 0 values only, one row per object and not one per
    // set.
    for (int i = 0; i < m_t.count_pos; ++i)
        row_of(row++, pos_entry(0, i), true);
}

}  // namespace tvx
