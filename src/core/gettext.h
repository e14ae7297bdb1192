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
// A save whose answer was lost or did not fit it: the drive may have restarted in between.
extern const OwnText save_in_doubt;
// A value the drive did not give (%1: why), and one it did not take (%1: why).
extern const OwnText value_not_read;
extern const OwnText value_refused;
// A value Cancel cannot put back: the window could not read it as it opened.
extern const OwnText no_opening_value;
// OK of a window that cannot confirm its step: %1 the values that could not be read, %2 those
// the drive refused (each a list of lines, either may be empty).
extern const OwnText step_not_confirmed_values;
extern const OwnText values_not_read_list;  // %1: the names, one a line
extern const OwnText values_refused_list;   // %1: the names, one a line
// The confirmation itself (the commissioning word) was refused or could not be read.
extern const OwnText step_not_confirmed;
// A save without the restart that was to follow (the output stage stayed on).
extern const OwnText saved_not_restarted;
// A settings file that could not be written: %1 the file, %2 the system's reason.
extern const OwnText settings_file_not_written;
// Any other file of the program's that could not be read or written: %1 the file, %2 why.
extern const OwnText file_not_read;
extern const OwnText file_not_written;
// Why a file could not be written: its folder does not exist (%1: the folder).
extern const OwnText folder_missing;
}  // namespace own
// The notice that the file `path` could not be written, in the language of the numbered texts:
// the reason is a missing folder where that is it, else `why` (the system's reason).
QString file_not_written_text(const QString& path, const QString& why);
// The language of the numbered texts (0 German, 1 English, 2 French); the text server sets
// it whenever it loads a table.
void set_text_language(int language);
int text_language();

}  // namespace tvx
