#pragma once
// Small shared routines: bits of status and control words, texts, rounding, exact fractions
// for unit factors, hex and bit-pattern texts, answer patterns, file helpers.
// None keeps state; errors are reported with error_msg and a neutral result.
// The lamp setter (set_led_value) lives with the LED widget.
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx {

// Bits and words
bool test_bit(std::uint32_t word, std::uint16_t bit);
bool test_bit_w(std::uint32_t word, std::uint32_t bit);
void set_bit(std::uint32_t& word, std::uint16_t bit, bool value);
void set_bit(std::int32_t& word, std::uint16_t bit, bool value);
void set_bits_masked(std::uint32_t& word, std::uint32_t mask, std::uint32_t value);

// Texts
QString remove_char(QChar c, const QString& text);
// The captions of the items of one menu with every accelerator letter used once: an item
// whose letter an earlier item took gets the first free letter of its own text (the first
// letter of a word preferred), or none when every letter is taken. "&&" stays a literal
// ampersand; captions without an accelerator stay as they are.
QStringList distinct_accelerators(const QStringList& captions);
// The caption without its accelerator ("&&" stays a literal ampersand).
QString without_accelerator(const QString& caption);
int count_char(QChar c, const QString& text);
QString int_to_hex4(std::int64_t value);  // the low 32 bits, upper case, at least 4 digits
QString word_to_bin_text(std::uint16_t word);
QString word_to_hex_dec_text(std::uint16_t word);
QString date_text();
// First n characters, ordered by their Windows-1252 byte: 0 equal, 1 a greater, 255 a smaller.
std::uint8_t compare_text_n(const QString& a, const QString& b, int n);
bool match_char_pattern(const QString& text, const QString& pattern);
// "$" matches one hexadecimal digit and nothing else (a "$" in an answer is a corrupted
// digit, never a value), "^" any character, every other character itself.
bool match_hex_pattern(const QString& text, const QString& pattern);
bool has_no_wildcards(const QString& text);
QString to_local_decimal_separator(const QString& text);
bool str_to_float_def(const QString& text, double& value, double def);

// Reals
// Ceiling and floor at 0..9 decimals (more than 9 count as 9).
double round_decimals_up(double value, int decimals);
double round_decimals_down(double value, int decimals);
// Limited to the type's range, then rounded to the nearest integer, halves to even; NaN gives 0.
std::int32_t round_to_int(double value);
std::uint32_t round_to_uint(double value);
bool in_tolerance(double x, double centre, double tolerance);

// Fractions
// Lowest terms; both 1 when a and b are one variable; "div durch 0" when either is 0.
void reduce_fraction(std::int32_t& a, std::int32_t& b);
// A power-of-ten fraction equal to (true) or approximating (false) the value, reduced.
bool real_to_fraction(std::int32_t& numerator, std::int32_t& denominator, double value);
// a/b := a/b * c/d with cross-reduction, sign in the numerator; true when exact.
bool kuerzen_optional(std::int32_t& a, std::int32_t& b, std::int32_t c, std::int32_t d);

// Files and screen
// Copies a regular file's bytes; the target is replaced atomically. Throws std::runtime_error.
void copy_file(const QString& source, const QString& target);
bool copy_file_checked(const QString& source, const QString& target);  // false instead of throwing
// Adds the folder separator "/" when missing; an empty path stays empty.
QString add_backslash(const QString& path);
// A real directory (not a link to one) whose name does not begin with ".".
bool is_sub_directory(const QFileInfo& entry);
// Entries (files and folders) of the whole tree whose names do not begin with ".".
int count_files_rekurs(const QString& dir);
// Copies a folder tree. A missing target folder is created (one level, name as given).
// False, with a message, when the source is missing or the target cannot be created; false
// at the first failed file copy.
bool xCopyRekurs(const QString& source, const QString& target);
bool is_valid_file_name(const QString& name);
bool is_96dpi();

}  // namespace tvx
