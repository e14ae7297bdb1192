#include "core/glob.h"

namespace tvx {

namespace {
TGlob* g_glob = nullptr;
}

TGlob* glob() { return g_glob; }

void set_glob(TGlob* g) { g_glob = g; }

TGlob::TGlob() = default;

TGlob::~TGlob()
{
    if (g_glob == this)
        g_glob = nullptr;
}

QPoint TGlob::read_window_pos(const QString&) const { return {0, 0}; }

void TGlob::save_window_pos(const QString&, int, int) {}

}  // namespace tvx
