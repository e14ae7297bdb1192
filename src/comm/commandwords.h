#pragma once
// The drive's words that carry commands, not values: a write of them starts or stops a job of
// the drive (a memory-card copy, a positioning command), so writing the same word again later
// does the job again. Such bits are never put back by a check of what was written, never sent
// from a parameter file, and never count as part of the parameter set.
#include <QString>

#include <cstdint>

namespace tvx {

struct tCommObject;

// The memory-card jobs of the operating mode (update the names, copy to the card, load from
// the card), each cleared by the drive when the job has ended.
inline constexpr std::uint32_t k_card_names_bit = 1u << 23;
inline constexpr std::uint32_t k_card_copy_bit = 1u << 26;
inline constexpr std::uint32_t k_card_load_bit = 1u << 27;
inline constexpr std::uint32_t k_card_job_bits = k_card_names_bit | k_card_copy_bit | k_card_load_bit;

// The bits of the object that are commands (0: it holds a value only). An object the drive only
// takes writes of is a command as a whole; the others are named in one table.
std::uint32_t command_bits(const tCommObject& object);
// The same from the table alone, by name (case aside).
std::uint32_t command_bits(const QString& object);

}  // namespace tvx
