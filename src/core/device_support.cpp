/*
 * Answers which features the drive and program edition offer, finds the help file, and hands
 * course-program lines to their table. The feature rules combine the platform code, the device
 * type, the drive's feature word and the attached servo object's firmware and revision, which are
 * asked for again on each call. The help object keeps its last choice until set_language runs; the
 * hand-over object holds at most one line, which put_line fills and take_line empties.
 */
#include "core/device_support.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/inifile.h"
#include "core/msgdlg.h"
#include "core/servo_information.h"
#include "core/software_information.h"
#include "core/uutil.h"
#include "platform/datafolder.h"
#include "platform/desktop.h"

#include <QFileInfo>

namespace tvx {

void TDevice_support_FW::set_word(int index, std::uint32_t word)
{
    if (index == 0)
        m_word = word;
}

bool TDevice_support_FW::test_feature_bit(int bit) const
{
    // The range is checked before the cast, because -1 would otherwise become bit 65535.
    if (bit < 0 || bit > 31)
        return false;
    return test_bit(m_word, static_cast<std::uint16_t>(bit));
}

void TDevice_support::set_support_word(int index, std::uint32_t word)
{
    m_fw.set_word(index, word);
    // The flag belongs to the previous drive, so set_para_sw_mem has to come after this call; the
    // other order loses it and feature 14 then depends on bit 4 alone.
    m_para_sw_mem = false;
}

bool TDevice_support::firmware_class(int feature_class) const
{
    if (m_servo)
        return m_servo->firmware().feature_available(feature_class);
    return TSoftware_Information().feature_available(feature_class);
}

std::uint32_t TDevice_support::revision() const { return m_servo ? m_servo->get_device_revision() : 0; }

// Type 0x1133 passes from revision 0x10000 on, whatever its firmware. Types without a rule of
// their own need a higher revision, such as 0x10001, and firmware class 2 as well.
bool TDevice_support::rule_a() const
{
    if (m_device_type == device_1115)
        return false;
    if (m_device_type == device_1133)
        return revision() >= 0x10000u;
    return revision() > 0x10000u && firmware_class(2);
}

bool TDevice_support::rule_b() const
{
    if (m_device_type == device_1115 || m_device_type == device_1122)
        return false;
    return firmware_class(2);
}

// An unknown platform or feature number shows a message box and counts as not supported, so
// callers should stay within 0 to 14.
bool TDevice_support::support(int feature) const
{
    const std::uint8_t p = m_platform;
    if (p != platform_kvl2 && p != platform_quembar && p != platform_wzn325) {
        ShowMessage(QStringLiteral("TDevice_support.support: unknown platform"));
        return false;
    }
    const bool p1 = p == platform_kvl2;
    const bool p3 = p == platform_quembar;
    switch (feature) {
    case 0:
    case 1:
        return p3;
    case 2:
        return !p1;
    case 3:
        return true;
    case 4:
        return !(p == platform_wzn325) && firmware_class(0);
    case 5:
        return p1 && rule_a();
    case 6:
        return p1 && rule_b();
    case 7:
        return firmware_class(1);
    case 8:
        return firmware_class(2);
    case 9:
        return firmware_class(3);
    case 10:
    case 11:
        // Features 10 to 13 sit in bits 0 to 3 of the feature word, so feature 12 tests bit 2.
        return !p3 && m_fw.test_feature_bit(feature - 10);
    case 12:
    case 13:
        return m_fw.test_feature_bit(feature - 10);
    case 14:
        return m_fw.test_feature_bit(4) || m_para_sw_mem;
    default:
        break;
    }
    // The number in the message names the edition: 1, 3 and 2 for platforms 1, 3 and 4.
    const int code = p1 ? 1 : (p3 ? 3 : 2);
    ShowMessage(Format("TDevice_support.support: unknown argument! (%d)", code));
    return false;
}

void TSave_Reset_Control::set_flag(std::uint16_t bit, bool on) { set_bit(m_word, bit, on); }

bool TSave_Reset_Control::test_flag(std::uint16_t bit) const { return test_bit(m_word, bit); }

namespace {
// Only a plain file name: the help file is never looked for outside the program folder.
bool is_plain_file_name(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            return false;
    return true;
}
}  // namespace

TQTD_Help::TQTD_Help(bool operator_mode, const IniFile& settings)
{
    m_base = settings.read_string(QStringLiteral("Optionen"),
                                  operator_mode ? QStringLiteral("Helpfile_ZUBA") : QStringLiteral("helpfile"));
    try_letter(m_letter);  // nothing changes when it is missing
}

// On failure m_help_file and m_found keep their earlier values, while m_letter and m_wanted
// already name the failed try; set_language relies on this and clears the result itself.
bool TQTD_Help::try_letter(const QString& letter)
{
    m_letter = letter;
    m_wanted = m_base + letter + QStringLiteral(".hlp");
    // The check covers the joined name, so a separator in the letter is refused just like one in
    // the base name.
    if (!is_plain_file_name(m_wanted))
        return false;
    const QString path = data_path(m_wanted);
    if (!QFileInfo(path).isFile())
        return false;
    m_help_file = path;
    m_found = true;
    return true;
}

void TQTD_Help::set_language(const QString& letter, bool no_fallback)
{
    if (try_letter(letter))
        return;
    if (no_fallback) {
        m_found = false;
        m_help_file.clear();
        return;
    }
    // The fallback tries below overwrite m_wanted, hence the copy. Both pass no_fallback as true,
    // which keeps the recursion one level deep: for "f" the order is "f", "e", "d".
    const QString wanted = m_wanted;
    set_language(QStringLiteral("e"), true);
    if (!m_found)
        set_language(QStringLiteral("d"), true);
    if (!m_found)
        m_wanted = wanted;  // name the file of the chosen language when none is there
}

namespace {
// In the language the user works in: %s the help file, %s the program folder.
const OwnText k_no_help_file{
    "Keine Hilfedatei gefunden: \"%s\" liegt nicht im Programmordner %s.",
    "No help file found: \"%s\" is not in the program folder %s.",
    "Aucun fichier d'aide trouvé : \"%s\" n'est pas dans le dossier du programme %s.",
};
// %s the help file.
const OwnText k_help_file_not_opened{
    "Die Hilfedatei \"%s\" konnte nicht geöffnet werden.",
    "The help file \"%s\" could not be opened.",
    "Le fichier d'aide \"%s\" n'a pas pu être ouvert.",
};
}  // namespace

bool TQTD_Help::open_help() const
{
    if (!m_found || m_help_file.isEmpty()) {
        error_msg(Format(own_text(k_no_help_file), m_wanted, data_folder()));
        return false;
    }
    if (!desktop_open_file(m_help_file)) {
        error_msg(Format(own_text(k_help_file_not_opened), m_help_file));
        return false;
    }
    return true;
}

void TWayProg_couple::put_line(std::int32_t line, std::int32_t word)
{
    if (m_pending) {
        // The table missed a line: it reads all of them again instead.
        if (m_reset)
            m_reset(QStringLiteral("wegprogramm"));
        m_pending = false;
        return;
    }
    m_line = line;
    m_word = word;
    m_pending = true;
}

bool TWayProg_couple::take_line(std::int32_t& line, std::int32_t& word)
{
    // With nothing waiting, both output arguments stay untouched.
    if (!m_pending)
        return false;
    line = m_line;
    word = m_word;
    m_pending = false;
    return true;
}

}  // namespace tvx
