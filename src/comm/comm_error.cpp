/*
 * Keeps diagnostic lines in order of arrival until they are taken out one at a time or shown
 * together, and turns the hexadecimal code of an error answer into a readable text. Both ways of
 * reading remove what they hand over. The code lookup uses no queue state and needs no instance.
 */
#include "comm/comm_error.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/msgdlg.h"

namespace tvx {

void Tcomm_error::add_error_message_line(const QString& line)
{
    // At the limit the new line is dropped and the waiting ones stay: with 1000 lines queued, the
    // 1001st only raises a message.
    if (static_cast<int>(m_queue.size()) >= max_lines) {
        error_msg(QStringLiteral("TComm_error.add_error_message_line: overflow!"));
        return;
    }
    m_queue.push_back(line);
}

QString Tcomm_error::get_first_message()
{
    if (m_queue.empty())
        return {};
    QString line = std::move(m_queue.front());
    m_queue.pop_front();
    return line;
}

void Tcomm_error::show_messages()
{
    // Nothing queued: an empty box would only puzzle the user.
    if (m_queue.empty())
        return;
    QString text;
    for (const QString& line : m_queue) {
        text += line;
        text += QChar(13);
    }
    // Emptied before the box opens, so a line added while error_msg runs is kept for the next
    // call.
    m_queue.clear();
    error_msg(text);
}

bool Tcomm_error::take_clear_request()
{
    const bool r = m_clear_request;
    m_clear_request = false;
    return r;
}

QString Tcomm_error::get_return_code_text(const QString& code)
{
    bool ok = false;
    // Up to eight hex digits, nothing else (the code field of an error answer).
    std::uint32_t value = 0;
    // Eight digits fill the 32-bit value exactly, so the shift loses none. Leading zeros do no
    // harm: "00030000" gives 0x30000.
    if (!code.isEmpty() && code.size() <= 8) {
        ok = true;
        for (QChar c : code) {
            const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
            if (d < 0 || c.unicode() > 127) {
                ok = false;
                break;
            }
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
    }
    if (!ok)
        return QStringLiteral("unknown return code: ") + code;

    switch (value) {
    case 0x2: return get_text(tx::value_too_small_not_1601);
    case 0x3: return get_text(tx::value_too_big_not_1602);
    case 0x4: return get_text(tx::value_too_small_restricted_1603);
    case 0x5: return get_text(tx::value_too_big_restricted_1604);
    case 0x8: return get_text(tx::invalid_value_not_accepted_1605);
    case 0x9: return get_text(tx::invalid_mode_of_operation_1606);
    case 0x20000: return get_text(tx::object_has_no_lower_1610);
    case 0x30000: return get_text(tx::object_has_no_upper_1611);
    case 0x40000: return get_text(tx::object_does_not_exist_1607);
    case 0x50000: return get_text(tx::object_write_protected_by_1667);
    default: break;
    }
    // Service codes: bit 23 alone marks the class; the rest is the drive's internal detail.
    if ((value & 0x800000u) != 0 && (value & 0xFF000000u) == 0)
        value = 0x800000u;
    // A service code such as 801234 arrives here as 0x800000, so its text ends in ": 800000".
    return get_text(tx::service_information_2028) + Format(QStringLiteral(": %x"), value);
}

}  // namespace tvx
