/*
 * Keeps one program-wide link pointer, replaced by each set call.
 */
#include "ui/testbedlink.h"

namespace tvx {

namespace {
// Plain pointer: pass nullptr before the link is destroyed, or it dangles.
TTestbedLink* g_link = nullptr;
}

TTestbedLink* testbed_link() { return g_link; }

void set_testbed_link(TTestbedLink* link) { g_link = link; }

}  // namespace tvx
