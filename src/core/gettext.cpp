#include "core/gettext.h"

namespace tvx {

namespace {
std::function<QString(int)> g_provider;
int g_language = 0;
}  // namespace

QString get_text(int number) { return g_provider ? g_provider(number) : QString(); }

void set_text_provider(std::function<QString(int)> provider) { g_provider = std::move(provider); }

QString own_text(const OwnText& text)
{
    switch (g_language) {
    case 1: return QString::fromUtf8(text.en);
    case 2: return QString::fromUtf8(text.fr);
    default: return QString::fromUtf8(text.de);
    }
}

void set_text_language(int language) { g_language = language >= 0 && language <= 2 ? language : 0; }

int text_language() { return g_language; }

}  // namespace tvx
