/*
 * Reads the table of drive objects from tab-separated text and produces the text of several ini
 * files from it. load() fetches the file and hands it to load_text(), which checks each line and
 * appends one entry for it. The find() overloads serve the duplicate checks during loading and the
 * version lookup in firmware(). That version, built from start values in the table, names one of
 * the two sections that borders_ini_lines() writes.
 */
#include "emulator/catalogue.h"

#include "comm/borders.h"
#include "core/formatter.h"
#include "core/textfile.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <utility>

namespace tvx {

namespace {

// Decimal, or hexadecimal after "$"; as a 32-bit pattern (signed or unsigned range).
bool parse_value(const QString& text, bool is_signed, std::int32_t& out)
{
    QString t = text.trimmed();
    bool neg = false;
    if (t.startsWith(QLatin1Char('-'))) {
        if (!is_signed)
            return false;
        neg = true;
        t = t.mid(1);
    }
    bool ok = false;
    // The magnitude is held in 64 bits so that the range tests below see a number too large for 32
    // bits as it is, not wrapped.
    quint64 mag = 0;
    if (t.startsWith(QLatin1Char('$')))
        mag = t.mid(1).toULongLong(&ok, 16);
    else if (!t.isEmpty() && t[0].isDigit())
        mag = t.toULongLong(&ok, 10);
    // ok is still false for an empty text and for one that starts with neither "$" nor a digit,
    // such as "+5".
    if (!ok)
        return false;
    if (neg) {
        // The negative range reaches one further than the positive one: -2147483648 passes and
        // -2147483649 is refused.
        if (mag > 0x80000000ull)
            return false;
        out = static_cast<std::int32_t>(-static_cast<qint64>(mag));
        return true;
    }
    // In a signed field only the "$" form may use the top bit: $FFFFFFFF passes and becomes -1,
    // while 4294967295 is refused.
    if (mag > 0xFFFFFFFFull || (is_signed && mag > 0x7FFFFFFFull && !text.trimmed().startsWith(QLatin1Char('$'))))
        return false;
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(mag));
    return true;
}

}  // namespace

bool CatalogueEntry::in_limits(std::int32_t raw) const
{
    if (is_signed)
        return raw >= min && raw <= max;
    // Limits are kept as 32-bit patterns, so an unsigned maximum of $FFFFFFFF is held as -1.
    // Compared as signed numbers, a raw value of 5 would lie above it.
    const auto u = static_cast<std::uint32_t>(raw);
    return u >= static_cast<std::uint32_t>(min) && u <= static_cast<std::uint32_t>(max);
}

// Turns the numbers that load_text() assigns back into the words of the module column; 0 and
// unlisted numbers give "norm".
QString Catalogue::module_text(std::uint8_t module)
{
    switch (module) {
    case 1: return QStringLiteral("rs232");
    case 2: return QStringLiteral("can");
    default: return QStringLiteral("norm");
    }
}

QString Catalogue::access_text(std::uint8_t access)
{
    switch (access) {
    case 0: return QStringLiteral("ro");
    case 1: return QStringLiteral("wo");
    case 2: return QStringLiteral("nrw");
    default: return QStringLiteral("rw");
    }
}

std::uint8_t Catalogue::unit_kind_of(const QString& unit)
{
    static const std::array<std::pair<const char*, std::uint8_t>, 16> kinds{{
        {"ST_U_NONE", 23}, {"ST_U_TIME", 14}, {"ST_U_VOLT", 16}, {"ST_U_AMPL", 0},
        {"ST_U_PERC", 5}, {"ST_U_TORQUE", 15}, {"ST_U_SPEED", 9}, {"ST_U_INDUK", 21},
        {"ST_U_RESIST", 20}, {"ST_U_TEMP", 13}, {"ST_U_CURR", 1}, {"ST_U_ROTOR_ANGLE", 18},
        {"ST_U_ACCEL", 12}, {"ST_U_POS", 6}, {"ST_U_POS32", 7}, {"ST_U_32BIT", 19},
    }};
    // The first entry in table order that occurs anywhere in the text wins, so the order of the
    // table matters where one name contains another.
    for (const auto& [text, kind] : kinds)
        if (unit.contains(QLatin1String(text)))
            return kind;
    // 24 is not a kind in the table; load_text() takes it as an unknown unit.
    return 24;
}

QString Catalogue::default_path(const QString& data_dir) { return QDir(data_dir).filePath(QStringLiteral("catalogue.tsv")); }

bool Catalogue::load(const QString& path, QString* error)
{
    QStringList lines;
    QString e;
    // An unreadable file returns before load_text() runs, so entries of an earlier load stay,
    // whereas an error in the text empties the table.
    if (!read_text_lines(path, &lines, &e)) {
        if (error)
            *error = path + QStringLiteral(": ") + e;
        return false;
    }
    const bool ok = load_text(lines.join(QLatin1Char('\n')), &e);
    if (!ok && error)
        *error = path + QStringLiteral(": ") + e;
    return ok;
}

bool Catalogue::load_text(const QString& text, QString* error)
{
    m_entries.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Each refusal goes through here and clears the table, so a failed parse leaves no partial
        // catalogue. The reported number starts at 1 and counts blank and comment lines too, so it
        // matches the text.
        auto fail = [&](const QString& why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            m_entries.clear();
            return false;
        };
        const QStringList f = line.split(QLatin1Char('\t'));
        // split() keeps empty fields, so an empty column still counts and only a missing or extra
        // tab changes the number.
        if (f.size() != 11)
            return fail(QStringLiteral("expected 11 fields, found %1").arg(f.size()));
        CatalogueEntry c;
        c.line = n + 1;
        c.name = f[0].trimmed();
        // A trailing "*" is refused because commobj_ini_lines() appends one to mark entries with
        // has_actval.
        if (c.name.isEmpty() || c.name.endsWith(QLatin1Char('*')))
            return fail(QStringLiteral("bad name"));
        const QString adr = f[1].trimmed();
        bool ok = false;
        const uint a = adr.startsWith(QLatin1Char('$')) ? adr.mid(1).toUInt(&ok, 16) : 0;
        // An address without "$" leaves ok false and is refused as well; the highest one accepted
        // is $FFFE.
        if (!ok || a >= 0xFFFF)
            return fail(QStringLiteral("bad address ") + adr);
        c.adr = static_cast<std::uint16_t>(a);
        const QString mod = f[2].trimmed();
        if (mod == QLatin1String("norm"))
            c.module = 0;
        else if (mod == QLatin1String("rs232"))
            c.module = 1;
        else if (mod == QLatin1String("can"))
            c.module = 2;
        else
            return fail(QStringLiteral("bad module ") + mod);
        const QString sign = f[3].trimmed();
        if (sign != QLatin1String("u") && sign != QLatin1String("s"))
            return fail(QStringLiteral("bad sign ") + sign);
        c.is_signed = sign == QLatin1String("s");
        const QString acc = f[4].trimmed();
        if (acc == QLatin1String("ro"))
            c.access = 0;
        else if (acc == QLatin1String("wo"))
            c.access = 1;
        else if (acc == QLatin1String("nrw"))
            c.access = 2;
        else if (acc == QLatin1String("rw"))
            c.access = 3;
        else
            return fail(QStringLiteral("bad access ") + acc);
        c.unit = f[5].trimmed();
        c.unit_kind = unit_kind_of(c.unit);
        // The kind alone does not settle it. unit_kind_of() also matches in the middle of a text,
        // hence the test of the prefix, and it finds ST_U_POS inside ST_U_POS32, hence the refusal
        // by name.
        if (c.unit_kind == 24 || c.unit == QLatin1String("ST_U_POS32") || !c.unit.startsWith(QLatin1String("ST_U_")))
            return fail(QStringLiteral("bad unit ") + c.unit);
        const QString flags = f[6].trimmed();
        if (flags != QLatin1String("-")) {
            // Letters combine in any order: "PL" sets both pos and servo_limits.
            for (QChar ch : flags) {
                switch (ch.unicode()) {
                case 'P': c.pos = true; break;
                case 'A': c.has_actval = true; break;
                case 'L': c.servo_limits = true; break;
                case 'S': c.sim_8888 = true; break;
                default: return fail(QStringLiteral("bad flag ") + QString(ch));
                }
            }
        }
        // The sign column has to be read before this, because it decides which texts parse_value()
        // accepts and how the limits compare below.
        if (!parse_value(f[7], c.is_signed, c.min) || !parse_value(f[8], c.is_signed, c.max) ||
            !parse_value(f[9], c.is_signed, c.start))
            return fail(QStringLiteral("bad number"));
        if (c.is_signed ? c.min > c.max : static_cast<std::uint32_t>(c.min) > static_cast<std::uint32_t>(c.max))
            return fail(QStringLiteral("min above max"));
        if (!c.in_limits(c.start))
            return fail(QStringLiteral("start value outside the limits"));
        c.descriptor = f[10].trimmed();
        if (c.descriptor.isEmpty())
            return fail(QStringLiteral("empty descriptor"));
        // A name spelt another way (case aside) is the same name.
        if (find(c.name))
            return fail(QStringLiteral("duplicate name ") + c.name);
        // One address, one object.
        if (find(c.adr, c.module))
            return fail(QStringLiteral("duplicate address ") + adr);
        // Appending comes last, so the duplicate checks above cannot meet the entry itself, and
        // what stands in the table has passed every check.
        m_entries.push_back(c);
    }
    return true;
}

QStringList Catalogue::commobj_ini_lines() const
{
    QStringList out;
    out << QStringLiteral("; Descriptors of the drive's communication objects.")
        << QStringLiteral("; Generated from catalogue.tsv by torvanex-gen-data; edit the catalogue, not this file.");
    int number = 0;
    for (const CatalogueEntry& c : m_entries) {
        ++number;
        out << QString();
        // Section numbers are hexadecimal and start at 1: the tenth entry is obj_000A and the
        // sixteenth obj_0010.
        out << QStringLiteral("[obj_%1]").arg(QString::number(number, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        out << QStringLiteral("name=") + c.name + (c.has_actval ? QStringLiteral("*") : QString());
        out << QStringLiteral("comm=") + c.descriptor;
        out << QStringLiteral("adr=$%1 %2")
                   .arg(QString::number(c.adr, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                   .arg(c.is_signed ? QLatin1Char('s') : QLatin1Char('u'));
        // Defaults are expressed by leaving the line out: no type line stands for "rw", no module
        // line for "norm", and an unset flag has no line either.
        if (c.access != 3)
            out << QStringLiteral("type=") + access_text(c.access);
        if (c.module != 0)
            out << QStringLiteral("module=") + module_text(c.module);
        if (c.pos)
            out << QStringLiteral("pos=1");
        if (c.servo_limits)
            out << QStringLiteral("servo_limits=1");
        if (c.sim_8888)
            out << QStringLiteral("sim_8888=1");
        out << QStringLiteral("st_u=") + c.unit;
    }
    return out;
}

QStringList Catalogue::paraset_ini_lines() const
{
    QStringList out;
    out << QStringLiteral("; Save lists of the parameter sets. Generated from catalogue.tsv by torvanex-gen-data.");
    out << QStringLiteral("[00000001]");
    QStringList posi;
    for (const CatalogueEntry& c : m_entries) {
        // Only "rw" entries without the sim_8888 flag enter a save list.
        if (c.access != 3 || c.sim_8888)
            continue;
        const QString digits = QString::number(c.adr, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        // pos is tested first, so a CAN entry with that flag goes to POSI and not to USER[2]. An
        // entry of module 1 without it matches no branch and is in no list.
        if (c.pos)
            posi << QStringLiteral("POSI:") + digits;
        else if (c.module == 2)
            out << QStringLiteral("USER[2]:") + digits;
        else if (c.module == 0)
            out << QStringLiteral("USER[0]:") + digits;
    }
    // Collected apart so that the POSI lines follow all USER lines, whatever the order in the
    // catalogue.
    out << posi;
    return out;
}

TSoftware_Information Catalogue::firmware() const
{
    // An object the catalogue lacks gives 0, the same as one whose start value is 0.
    const auto start = [this](const char* name) {
        const CatalogueEntry* e = find(QString::fromLatin1(name));
        return e ? static_cast<std::uint32_t>(e->start) : 0u;
    };
    TSoftware_Information v(QStringLiteral("574K FW"));
    const std::uint32_t main = start("srvc_soft_main");
    // The upper 16 bits are the first part: a start value of $00030005 gives 3 and 5.
    v.set_main(static_cast<std::uint16_t>(main >> 16), static_cast<std::uint16_t>(main & 0xFFFF));
    // Presence is tested with find() because start() cannot tell a missing object from a zero.
    if (find(QStringLiteral("srvc_soft_prod_step"))) {
        const std::uint32_t step = start("srvc_soft_prod_step");
        v.set_step(static_cast<std::uint16_t>(step >> 16), static_cast<std::uint16_t>(step & 0xFFFF));
        v.set_custom(start("srvc_custom_main"));
    } else {
        // A firmware without a product step counts as a test firmware.
        v.set_custom(TSoftware_Information::k_no_custom_release);
    }
    return v;
}

TSoftware_Information Catalogue::default_firmware()
{
    TSoftware_Information v(QStringLiteral("default_FW"));
    v.set_step(0xFFFF, 0xFFFF);
    v.set_custom(0xFFFFFFFFu);
    v.set_main(0xFFFF, 0xFFFF);
    return v;
}

QStringList Catalogue::borders_ini_lines() const
{
    QStringList pairs;
    // Two passes put the entries without pos ahead of those with it, each group in catalogue
    // order. The list is built once, as both sections below get the same pairs; the casts print a
    // limit of -1 as FFFFFFFF.
    for (const bool pos : {false, true})
        for (const CatalogueEntry& c : m_entries)
            if (c.servo_limits && c.pos == pos)
                pairs << Format("min_%s=%08X", c.name, static_cast<std::uint32_t>(c.min))
                      << Format("max_%s=%08X", c.name, static_cast<std::uint32_t>(c.max));
    QStringList out;
    out << QStringLiteral("; Limits of the drive objects per firmware version; sections are appended by the program.")
        << QStringLiteral("; Generated from catalogue.tsv by torvanex-gen-data; edit the catalogue, not this file.");
    for (const TSoftware_Information& v : {default_firmware(), firmware()}) {
        // A blank line ends the section before it.
        out << QStringLiteral(" ") << T_borders::section_name(v);
        out << pairs;
    }
    return out;
}

// The result points into the table, so it must not be used after the next load_text(), which
// clears the entries.
const CatalogueEntry* Catalogue::find(const QString& name) const
{
    // Names are matched without regard to case, as the program's object table matches them.
    for (const CatalogueEntry& c : m_entries)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The module is part of the key: the same address may occur once in each module.
const CatalogueEntry* Catalogue::find(std::uint16_t adr, std::uint8_t module) const
{
    for (const CatalogueEntry& c : m_entries)
        if (c.adr == adr && c.module == module)
            return &c;
    return nullptr;
}

}  // namespace tvx
