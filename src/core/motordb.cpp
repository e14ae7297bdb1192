/*
 * Turns the numbered motor sections of an ini file into TMotorData records. read_motor fills one
 * record through a SectionReader, which reads the keys of one section and keeps the outcome in
 * m_result; a key out of range sets status and message there, and read_motor returns at once.
 * motor_names calls read_motor from index 0 upward until the status is not found.
 * motor_entry_fault judges a record already read.
 */
#include "core/motordb.h"

#include <limits>
#include <optional>

namespace tvx {

namespace {

// The integer rule of the data files: signed 32 bits, decimal or hexadecimal after "$" or
// "0x" (up to eight digits, taken as the bit pattern); anything else gives the default.
std::int32_t read_int32(const IniFile& ini, const QString& section, const QString& key, std::int32_t def)
{
    const QString raw = ini.read_profile_string(section, key);
    qint64 v = 0;
    if (!parse_data_number(raw, &v))
        return def;
    // parse_data_number does not tell which base it read, so the prefix is looked for again in the
    // text.
    const bool hex = raw.contains(QLatin1Char('$')) || raw.contains(QLatin1String("0x"), Qt::CaseInsensitive);
    // Hexadecimal is taken as a bit pattern: $FFFFFFFF becomes -1, while decimal 4294967295 goes
    // on to the range test below and yields the default.
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return def;
    return static_cast<std::int32_t>(v);
}

// Keeps only a reference to the IniFile, which must outlive the reader. Its result starts with
// status end, so read_motor has to set found itself.
class SectionReader {
public:
    SectionReader(const IniFile& ini, QString section, QString file)
        : m_ini(ini), m_section(std::move(section)), m_file(std::move(file))
    {
    }

    std::int32_t int_key(const char* key, std::int32_t def)
    {
        return read_int32(m_ini, m_section, QLatin1String(key), def);
    }

    // A key that must not be negative; false (and the message) when it is.
    bool unsigned_key(const char* key, std::uint32_t def, std::uint32_t& out)
    {
        // The value passes through the signed reader first, so $FFFFFFFF arrives as -1 and is
        // refused; the largest value accepted is 2147483647.
        const std::int32_t v = int_key(key, static_cast<std::int32_t>(def));
        return non_negative(key, v, out);
    }

    // On failure out keeps its old value and m_result carries the message.
    bool non_negative(const char* key, qint64 v, std::uint32_t& out)
    {
        if (v < 0) {
            fail(key, QStringLiteral("Range check error"));
            return false;
        }
        out = static_cast<std::uint32_t>(v);
        return true;
    }

    // A key whose value is multiplied by ten; the product must stay within 32 signed bits.
    bool times_ten_key(const char* key, std::int32_t def, std::uint32_t& out)
    {
        // Multiplied in 64 bits so that an overflow can be seen: 214748364 gives 2147483640 and
        // passes, 214748365 gives 2147483650 and fails. The default is multiplied as well.
        const qint64 v = static_cast<qint64>(int_key(key, def)) * 10;
        if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) {
            fail(key, QStringLiteral("Integer overflow"));
            return false;
        }
        return non_negative(key, v, out);
    }

    QString string_key(const char* key, const QString& def = {}) const
    {
        return m_ini.read_profile_string(m_section, QLatin1String(key), def);
    }

    void fail(const char* key, const QString& what)
    {
        m_result.status = MotorReadResult::range_error;
        m_result.error = QStringLiteral("%1: file \"%2\", motor %3, key \"%4\"")
                             .arg(what, m_file, m_section, QLatin1String(key));
    }

    MotorReadResult m_result;

private:
    const IniFile& m_ini;
    QString m_section;
    QString m_file;
};

}  // namespace

QString motor_section_name(int index)
{
    return QStringLiteral("motor_%1").arg(index, 3, 10, QLatin1Char('0'));
}

MotorReadResult read_motor(const IniFile& ini, int index, TMotorData& record, const QString& file_name)
{
    record = TMotorData{};
    const QString section = motor_section_name(index);
    SectionReader r(ini, section, file_name);
    record.name = r.string_key("name");
    // No name means the end of the list, not an error: the default result has status end.
    if (record.name.isEmpty())
        return {};
    record.encoder = r.string_key("encoder");

    // Pole pairs from the pole number, rounded toward zero: -1 gives 0, -2 is an error.
    const std::int32_t poles = r.int_key("pole_number", 0);
    if (!r.non_negative("pole_number", poles / 2, record.pole_pairs))
        return r.m_result;
    record.w_offset_d10 = r.int_key("w_offset_d10", 0);
    if (!r.unsigned_key("i_nenn_mA", 0, record.i_nenn_mA) || !r.unsigned_key("i_max_mA", 0, record.i_max_mA))
        return r.m_result;
    record.n_max = r.int_key("n_max", 0);
    if (!r.unsigned_key("k_nm_per_A_1000", 0, record.k_nm_per_A_1000))
        return r.m_result;
    // The finer key wins unless it is zero or missing; then the coarser one is used, times ten.
    // With neither present the result is 50 * 10 = 500.
    if (record.k_nm_per_A_1000 == 0 && !r.times_ten_key("k_nm_per_A_100", 50, record.k_nm_per_A_1000))
        return r.m_result;

    const QString phase = r.string_key("phase_index", QStringLiteral("0")).toLower();
    if (phase == QLatin1String("1") || phase == QLatin1String("left")) {
        record.phase_left = true;
    } else if (phase == QLatin1String("0") || phase == QLatin1String("right")) {
        record.phase_left = false;
    } else {
        // An unknown value does not reject the motor: left is taken and a warning set, while the
        // keys that follow still decide the status.
        record.phase_left = true;
        r.m_result.warning = QStringLiteral("attention! invalid phase_index in file %1 for motor = %2")
                                 .arg(file_name, section);
    }

    record.u_nenn_mot = r.int_key("u_nenn_mot", 0);
    if (!r.unsigned_key("nenn_mot_speed", 0, record.nenn_mot_speed)
        || !r.unsigned_key("r_mot_0p1mOhm", 0, record.r_mot_0p1mOhm)
        || !r.unsigned_key("l_mot_0p01mH", 0, record.l_mot_0p01mH))
        return r.m_result;
    // Same fallback as for k_nm_per_A_1000; with both keys missing the result is 12600 * 10 =
    // 126000.
    if (record.l_mot_0p01mH == 0 && !r.times_ten_key("l_mot_0p1mH", 12600, record.l_mot_0p01mH))
        return r.m_result;
    if (!r.unsigned_key("currc_p", 0, record.currc_p) || !r.unsigned_key("currc_i", 0, record.currc_i)
        || !r.unsigned_key("spdc_p", 0, record.spdc_p) || !r.unsigned_key("spdc_i", 0, record.spdc_i))
        return r.m_result;
    // Set last, so found means that no key failed its range check.
    r.m_result.status = MotorReadResult::found;
    return r.m_result;
}

QStringList motor_names(const IniFile& ini, QString* error, QStringList* warnings, const QString& file_name)
{
    QStringList names;
    for (int index = 0;; ++index) {
        TMotorData m;
        const MotorReadResult r = read_motor(ini, index, m, file_name);
        if (r.status == MotorReadResult::range_error && error)
            *error = r.error;
        // Leaves on end and on range_error alike; the caller can tell them apart by the error
        // text, which is written only for a range error.
        if (r.status != MotorReadResult::found)
            break;
        if (!r.warning.isEmpty() && warnings)
            warnings->append(r.warning);
        names << m.name;
    }
    return names;
}

QString motor_entry_fault(const TMotorData& m, const QString& section)
{
    // The faults are collected rather than returned one at a time, so one message names them all.
    QStringList faults;
    if (m.n_max <= 0)
        faults << QStringLiteral("the maximum speed is not positive");
    if (m.i_nenn_mA == 0)
        faults << QStringLiteral("the rated current is zero");
    if (m.i_max_mA == 0)
        faults << QStringLiteral("the maximum current is zero");
    // In tenths of a degree: 1800 is still allowed, 1801 is a fault.
    if (m.w_offset_d10 < -1800 || m.w_offset_d10 > 1800)
        faults << QStringLiteral("the encoder offset is beyond +-180 degrees");
    if (faults.isEmpty())
        return {};
    return QStringLiteral("Motor \"%1\" (%2) cannot be written: %3.").arg(m.name, section, faults.join(QStringLiteral(", ")));
}

}  // namespace tvx
