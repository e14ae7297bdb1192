#pragma once
// A 16-bit word image of the drive's address space (addresses 0 to 0x900), on which the
// offline mode carries out the address requests. A 32-bit value occupies the word at its
// address (high half) and the word at address + 2 (low half). Only addresses between the
// lower and the upper bound, both included, are accessed.
#include <cstdint>
#include <vector>

namespace tvx {

class TWpaBlock {
public:
    static constexpr std::int32_t C_LAST_ADDRESS = 2304;  // 0x900

    // Bounds are kept inside 0..C_LAST_ADDRESS.
    explicit TWpaBlock(std::int32_t lower = 0, std::int32_t upper = C_LAST_ADDRESS);
    void set_bounds(std::int32_t lower, std::int32_t upper);
    std::int32_t lower_bound() const { return m_lower; }
    std::int32_t upper_bound() const { return m_upper; }

    // False, with its message, outside the bounds.
    bool check_address(std::int32_t address) const;
    void write_word(std::int32_t address, std::uint16_t word);
    // Outside the bounds: the message and 0.
    std::uint16_t read_word(std::int32_t address) const;
    void write_long(std::int32_t address, std::uint32_t value);
    // When either half lies outside the bounds: the message and 0.
    std::uint32_t read_long(std::int32_t address) const;

private:
    std::vector<std::uint16_t> m_words;
    std::int32_t m_lower = 0;
    std::int32_t m_upper = C_LAST_ADDRESS;
};

}  // namespace tvx
