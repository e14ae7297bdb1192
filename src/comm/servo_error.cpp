/*
 * Turns 64 error bits, held in two 32-bit words, into numbered message texts. set_error_lw()
 * stores the words, get_first_error_bit() and get_next_error_bit() walk the set bits, set_error()
 * enters a bit in the list of active errors, and a second first/next pair fetches the texts of
 * that list. Words and list are separate: filling one does not update the other, and
 * clear_errors() empties both. save_state() takes the snapshot that state_changed() compares with.
 */
#include "comm/servo_error.h"

#include "core/gettext.h"
#include "core/msgdlg.h"

namespace tvx {

namespace {
constexpr std::uint16_t text_unknown_error = tx::unknown_error_1342;
constexpr std::uint16_t text_hall_encoder = tx::error_hall_encoder_2117;
}  // namespace

Tservo_error::Tservo_error(int platform) : m_platform(platform)
{
    m_defs.reserve(max_definitions);
    init_default_errors();
    m_state.count = 0;
    // A snapshot of the empty list, so state_changed() stays false until an error is entered.
    save_state();
}

void Tservo_error::init_single_error(std::int32_t error_number, std::uint16_t text_number)
{
    if (static_cast<int>(m_defs.size()) >= max_definitions) {
        error_msg(QStringLiteral("FATAL ERROR TServo_error.init_single_error 22324: List overflow!"));
        return;
    }
    m_defs.push_back({error_number, text_number});
}

void Tservo_error::init_default_errors()
{
    m_defs.clear();
    for (int n = 1; n <= max_definitions; ++n) {
        // Error 5 looks up text 2105. An empty text, or the Hall encoder text on a platform other
        // than 1 and 4, gives way to the unknown-error text.
        std::uint16_t t = static_cast<std::uint16_t>(2100 + n);
        // Whether a text is empty is judged once, in the language current now.
        if (get_text(t).isEmpty() || (t == text_hall_encoder && m_platform != 1 && m_platform != 4))
            t = text_unknown_error;
        init_single_error(n, t);
    }
}

void Tservo_error::save_state() { m_saved = m_state; }

void Tservo_error::set_error_lw(int index, std::uint32_t word)
{
    if (index != 0 && index != 1) {
        error_msg(QStringLiteral("FATAL ERROR TServo_error.set_error_lw"));
        return;
    }
    m_state.words[static_cast<std::size_t>(index)] = word;
}

void Tservo_error::clear_errors()
{
    m_state.count = 0;
    m_state.words = {0, 0};
}

bool Tservo_error::find_bit_from(int from, int& bit)
{
    // Word 1 supplies the upper half, so its lowest bit is bit 32. Words holding 5 and 0 give bits
    // 0 and 2; after that the cursor stays at 64, and get_next_error_bit() returns false with its
    // argument untouched.
    const std::uint64_t word =
        (static_cast<std::uint64_t>(m_state.words[1]) << 32) | static_cast<std::uint64_t>(m_state.words[0]);
    for (int b = from < 0 ? 0 : from; b < 64; ++b) {
        if (word & (std::uint64_t{1} << b)) {
            bit = b;
            m_bit_cursor = b + 1;
            return true;
        }
    }
    m_bit_cursor = 64;
    return false;
}

bool Tservo_error::get_first_error_bit(int& bit) { return find_bit_from(0, bit); }

bool Tservo_error::get_next_error_bit(int& bit) { return find_bit_from(m_bit_cursor, bit); }

void Tservo_error::set_error(int bit)
{
    if (m_state.count >= max_active) {
        error_msg(QStringLiteral("TServo_error.set_error: FATAL ERROR: List overflow!"));
        return;
    }
    // The count goes up first, so entries start at index 1. Bit 0 is entered as error 1, bit 32 as
    // error 33.
    ++m_state.count;
    m_state.active[static_cast<std::size_t>(m_state.count)] = bit + 1;
}

bool Tservo_error::get_first_error_text(QString& text)
{
    m_state.text_cursor = 1;
    return get_next_error_text(text);
}

bool Tservo_error::get_next_error_text(QString& text)
{
    if (m_state.text_cursor < 1 || m_state.text_cursor > m_state.count) {
        text.clear();
        return false;
    }
    text = get_error_text(m_state.active[static_cast<std::size_t>(m_state.text_cursor)]);
    ++m_state.text_cursor;
    return true;
}

bool Tservo_error::error_present() const { return m_state.words[0] != 0 || m_state.words[1] != 0; }

bool Tservo_error::state_changed() const
{
    if (m_saved.count != m_state.count)
        return true;
    // Order matters: the same errors entered in another sequence count as a change. The raw words
    // are not compared.
    for (int i = 1; i <= m_state.count; ++i) {
        if (m_saved.active[static_cast<std::size_t>(i)] != m_state.active[static_cast<std::size_t>(i)])
            return true;
    }
    return false;
}

QString Tservo_error::get_first_error_number() const
{
    if (m_state.count < 1)
        return {};
    return get_number_string(m_state.active[1]);
}

QString Tservo_error::get_number_string(std::int32_t error_number)
{
    QString s = QString::number(error_number);
    // 7 becomes 07 and 12 stays 12; negative numbers are not padded.
    if (error_number >= 0 && error_number <= 9)
        s.prepend(QLatin1Char('0'));
    return s;
}

QString Tservo_error::get_error_text(std::int32_t error_number) const
{
    for (const Definition& d : m_defs) {
        // A text number of 0 counts as no definition and leads to the unknown-error text below,
        // where the number follows the text instead of preceding it.
        if (d.number == error_number && d.text > 0)
            return join_number_text(error_number, d.text);
    }
    return join_text_number(get_text(text_unknown_error), error_number);
}

QString Tservo_error::join_number_text(std::int32_t error_number, std::uint16_t text_number)
{
    return get_number_string(error_number) + QStringLiteral(": ") + get_text(text_number);
}

QString Tservo_error::join_text_number(const QString& text, std::int32_t error_number)
{
    return text + QLatin1Char(' ') + get_number_string(error_number);
}

}  // namespace tvx
