/*
 * Bounds-checked word store: each access passes through check_address, which reports a refused
 * address through error_msg, and the 32-bit accessors work on two words that lie two addresses
 * apart.
 */
#include "comm/wpablock.h"

#include "core/msgdlg.h"

#include <algorithm>

namespace tvx {

// One element per address, 2305 in all, so an address is its own index; later bound changes
// neither resize nor clear the words.
TWpaBlock::TWpaBlock(std::int32_t lower, std::int32_t upper) : m_words(C_LAST_ADDRESS + 1, 0) { set_bounds(lower, upper); }

void TWpaBlock::set_bounds(std::int32_t lower, std::int32_t upper)
{
    // The bounds guard the array, so they never reach outside it.
    m_lower = std::clamp(lower, 0, C_LAST_ADDRESS);
    // Each bound is clamped on its own and their order is not checked: with lower 10 and upper 5,
    // check_address refuses every address.
    m_upper = std::clamp(upper, 0, C_LAST_ADDRESS);
}

bool TWpaBlock::check_address(std::int32_t address) const
{
    if (address < m_lower) {
        error_msg(QStringLiteral("TWpaBlock.check_address: fatal error 1"));
        return false;
    }
    if (address > m_upper) {
        error_msg(QStringLiteral("TWpaBlock.check_address: fatal error 2"));
        return false;
    }
    return true;
}

void TWpaBlock::write_word(std::int32_t address, std::uint16_t word)
{
    if (check_address(address))
        m_words[static_cast<std::size_t>(address)] = word;
}

std::uint16_t TWpaBlock::read_word(std::int32_t address) const
{
    if (!check_address(address))
        return 0;
    return m_words[static_cast<std::size_t>(address)];
}

void TWpaBlock::write_long(std::int32_t address, std::uint32_t value)
{
    // 0x00012345 at address 100 puts 0x0001 at 100 and 0x2345 at 102; each half is checked
    // separately.
    write_word(address, static_cast<std::uint16_t>(value >> 16));
    write_word(address + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

std::uint32_t TWpaBlock::read_long(std::int32_t address) const
{
    // One message for the pair; a half read from outside would be no value at all.
    if (!check_address(address) || !check_address(address + 2))
        return 0;
    // Widened before the shift, since a 16-bit word would be promoted to signed int and 0x8000 <<
    // 16 does not fit there.
    return (static_cast<std::uint32_t>(m_words[static_cast<std::size_t>(address)]) << 16) |
           m_words[static_cast<std::size_t>(address + 2)];
}

}  // namespace tvx
