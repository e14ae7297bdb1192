#pragma once
// The numbered language texts as every part of the program reads them. The text server
// installs itself as the provider; until then every text is empty. Texts are named by the
// constants of core/textnumbers.h (tx::ok_1169), generated from src/ui/texts.tsv.
#include "core/textnumbers.h"

#include <QString>

#include <functional>

namespace tvx {

QString get_text(int number);
void set_text_provider(std::function<QString(int)> provider);

}  // namespace tvx
