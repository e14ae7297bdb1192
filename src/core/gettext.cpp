#include "core/gettext.h"

namespace tvx {

namespace {
std::function<QString(int)> g_provider;
}

QString get_text(int number) { return g_provider ? g_provider(number) : QString(); }

void set_text_provider(std::function<QString(int)> provider) { g_provider = std::move(provider); }

}  // namespace tvx
