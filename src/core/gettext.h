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

// A notice of this program's own that the numbered table has no text for, in German,
// English and French. own_text gives it in the language of the numbered texts.
struct OwnText {
    const char* de;
    const char* en;
    const char* fr;
};
QString own_text(const OwnText& text);
// Notices that more than one part of the program gives.
namespace own {
// A save the drive did not confirm; %1 says why (the drive's answer, or none).
extern const OwnText parameters_not_saved;
extern const OwnText answer_of_the_drive;  // %1: the answer
extern const OwnText no_answer_from_the_drive;
// A settings file that could not be written: %1 the file, %2 the system's reason.
extern const OwnText settings_file_not_written;
}  // namespace own
// The language of the numbered texts (0 German, 1 English, 2 French); the text server sets
// it whenever it loads a table.
void set_text_language(int language);
int text_language();

}  // namespace tvx
