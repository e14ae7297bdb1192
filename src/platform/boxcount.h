#pragma once
// How many boxes the message service has put before the user so far (show_message; a box not
// stacked on its open twin does not count): whoever must know whether a box came up meanwhile
// compares two counts.
#include <cstdint>

namespace tvx {

std::uint64_t boxes_shown();

}  // namespace tvx
