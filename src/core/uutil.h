#pragma once
// Small shared routines: bits of status and control words, texts, rounding, exact fractions
// for unit factors, hex and bit-pattern texts, answer patterns, file helpers.
// None keeps state; errors are reported with error_msg and a neutral result.
#include <QString>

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
int count_char(QChar c, const QString& text);
QString int_to_hex4(std::int64_t value);
QString word_to_bin_text(std::uint16_t word);
QString word_to_hex_dec_text(std::uint16_t word);
QString date_text();
std::uint8_t compare_text_n(const QString& a, const QString& b, int n);
bool match_char_pattern(const QString& text, const QString& pattern);
bool match_hex_pattern(const QString& text, const QString& pattern);
bool has_no_wildcards(const QString& text);
QString to_local_decimal_separator(const QString& text);
bool str_to_float_def(const QString& text, double& value, double def);

// Reals
double round_decimals_up(double value, int decimals);
double round_decimals_down(double value, int decimals);
std::int32_t round_to_int(double value);
std::uint32_t round_to_uint(double value);
bool in_tolerance(double x, double centre, double tolerance);

// Fractions
void reduce_fraction(std::int32_t& a, std::int32_t& b);
bool real_to_fraction(std::int32_t& numerator, std::int32_t& denominator, double value);
bool kuerzen_optional(std::int32_t& a, std::int32_t& b, std::int32_t c, std::int32_t d);

// Files and screen
void copy_file(const QString& source, const QString& target);  // throws std::runtime_error
bool copy_file_checked(const QString& source, const QString& target);
QString add_backslash(const QString& path);  // adds the folder separator "/" when missing
int count_files_rekurs(const QString& dir);
bool xCopyRekurs(const QString& source, const QString& target);
bool is_valid_file_name(const QString& name);
bool is_96dpi();

}  // namespace tvx
