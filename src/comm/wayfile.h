#pragma once
// Course-program files (".way"): the drive's program as an ini file.
//
//   [main]
//   course_program=1
//   version=2.1.5.3.1        firmware of the drive that the program was read from
//   lines=32                 keys in [program]
//   [program]
//   line_0000=0x00C0503E     one key per line, the word as eight upper-case hex digits
//
// Reading parses the whole file and checks every entry before anything is used, so a file
// that fails a check changes nothing; the window asks its questions on the facts found here.
#include "core/software_information.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tvx {

// Writes a course program atomically (a temporary file renamed over the old one); on failure
// the old file is untouched and *error says why.
bool write_way_file(const QString& path, const QString& version, const std::vector<std::uint32_t>& lines,
                    QString* error = nullptr);

// The version text of the file ("%d.%d" step, "%d" customer, "%d.%d" main, joined by ".").
QString way_file_version(const TSoftware_Information& firmware);

// The save name as the user gave it, with ".WAY" appended unless it holds ".WAY" already
// (in any letter case, anywhere).
QString way_file_name(const QString& chosen);

struct TWayFileContent {
    enum class Problem : std::uint8_t {
        none,
        unreadable,      // the file cannot be read
        not_a_program,   // [main] course_program is not "1"
        no_lines,        // no keys in [program] and [main] lines missing or 0: cut short
        count_mismatch,  // [main] lines differs from the number of keys in [program]
        bad_key,         // a key is not "line_" + a decimal number
        bad_word,        // a value is not "0x" + eight hex digits, or uses bits 24-31
        bad_lines,       // the keys are not the lines 0 .. lines-1, each once
    };
    Problem problem = Problem::none;
    // What was wrong, for the message: the entry (cut to a length a box can show) and why, in
    // the language of the texts.
    QString detail;
    QString version;       // as written, "0.0.0.0.0" when missing
    int lines = 0;         // [main] lines
    int key_count = 0;     // keys in [program]
    // The words of lines 0 .. lines-1 (valid only without a problem).
    std::vector<std::uint32_t> words;
};

// Reads and checks a course-program file.
TWayFileContent read_way_file(const QString& path);

// Whether the file's version is newer than the drive's firmware: product step (major, then
// minor) first, and when both are equal the main version; the customer number does not count.
// A number that the comparison needs and that is not a decimal number (also a missing part)
// makes `ok` false, and `why` (when given) says so.
bool way_version_newer(const QString& file_version, const TSoftware_Information& firmware, bool* ok,
                       QString* why = nullptr);

}  // namespace tvx
