/*
 * Judges the boot loader's bytes one at a time. expect_char or expect_string sets what is awaited,
 * and feed then moves the state until it reaches a result such as bs_done, bs_error or bs_resend.
 * From there further bytes are dropped until a new expectation or set_state changes the state.
 */
#include "comm/bootmachine.h"

#include "core/formatter.h"
#include "core/gettext.h"

namespace tvx {

namespace {
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CR = 13;
const char verify_tail[] = "erif";  // the letters after "V" before the final "y"
}  // namespace

void TBootMachine::expect_char(char expected, bool echo_mode)
{
    m_expected_char = expected;
    m_state = echo_mode ? bs_echo : bs_wait_char;
}

void TBootMachine::expect_string(const QString& expected)
{
    m_expected = expected;
    m_received.clear();
    m_state = bs_string;
}

QString TBootMachine::feed(std::uint8_t byte)
{
    const char c = static_cast<char>(byte);
    switch (m_state) {
    case bs_opened:
    case bs_error:
    case bs_resend:
    case bs_flash:
    case bs_done:
    case bs_ignore:
        return {};
    case bs_wait_char:
        if (c == m_expected_char)
            m_state = bs_done;
        return {};
    case bs_echo:
        // Compared before the special characters, so an expected '#' or 'b' counts as the echo and
        // not as a report.
        if (c == m_expected_char) {
            m_state = bs_done;
        } else if (byte == LF || byte == CR || c == 'b') {
            // line ends and the loader's busy mark
        } else if (c == '#') {
            m_state = bs_resend;
        } else if (c == '@') {
            m_state = bs_flash;
        } else if (c == 'V') {
            m_state = bs_verify;
        } else {
            m_state = bs_error;
            const QString shown = byte == 0 ? QStringLiteral(" ") : QString(QChar(byte));
            return Format(get_text(tx::invalid_character_hex_0x_1240), shown, static_cast<unsigned>(byte));
        }
        return {};
    case bs_verify:
    case bs_verify + 1:
    case bs_verify + 2:
    case bs_verify + 3:
        // The distance from bs_verify is the index of the awaited letter: in state 22 it is 'i',
        // and a match moves on to 23.
        if (c == verify_tail[m_state - bs_verify]) {
            ++m_state;
            return {};
        }
        m_state = bs_error;
        return QStringLiteral("invalid boot answer detected");
    case bs_verify + 4:
        // Both outcomes end in bs_error; the last letter only chooses the message.
        m_state = bs_error;
        return c == 'y' ? get_text(tx::firmware_cannot_be_loaded_1204) : QStringLiteral("invalid boot answer detected");
    case bs_string:
        if (byte == CR || byte == LF)
            return {};
        m_received += QChar(byte);
        // Decides at full length, and before that fails at the first character that breaks the
        // prefix: with "OK" expected, an "X" is an error at once.
        if (m_received.size() >= m_expected.size())
            m_state = m_received == m_expected ? bs_done : bs_error;
        else if (!m_expected.startsWith(m_received))
            m_state = bs_error;
        return {};
    default:
        return Format(QStringLiteral("TCommProc.update_ser_boot: unexpected state %d"), m_state);
    }
}

}  // namespace tvx
