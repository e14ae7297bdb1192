#pragma once
// The numbered language texts as every part of the program reads them. The text server
// installs itself as the provider; until then every text is empty.
#include <QString>

#include <functional>

namespace tvx {

QString get_text(int number);
void set_text_provider(std::function<QString(int)> provider);

}  // namespace tvx
