#pragma once
// The drive's commissioning-state word (`srvc_commiss_state`): the bits a drive holds once
// every commissioning step is done. The identification marks a drive commissioned with them;
// the first-commissioning window shows whether they are all set.
#include <cstdint>

namespace tvx {

inline constexpr std::uint32_t k_commissioned_bits = 0x43F0F;

}  // namespace tvx
