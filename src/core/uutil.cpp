/*
 * Free helper functions for bit words, captions and number texts, rounding, 32-bit fractions and
 * file trees. Most stand alone, but some build on each other: the two decimal roundings call one
 * another for negative values, kuerzen_optional relies on reduce_fraction and real_to_fraction,
 * and the tree functions share one folder listing and one rule for hidden names. Bad arguments are
 * mostly reported through error_msg and answered with a neutral value. copy_file throws instead,
 * and copy_file_checked turns that into false for the tree copy.
 */
#include "core/uutil.h"

#include "core/formatter.h"
#include "core/msgdlg.h"
#include "core/textfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace tvx {

namespace {

// The limits are doubles, which hold every 32-bit integer exactly, so a real can be compared with
// them before it is cast.
constexpr double k_int_max = 2147483647.0;
constexpr double k_int_min = -2147483648.0;
constexpr double k_uint_max = 4294967295.0;
constexpr int k_max_decimals = 9;  // 10^9 is the largest power of ten in 32 bits

// n must be 0..9, because 10^10 would overflow; the rounding functions limit it with
// k_max_decimals first.
std::int32_t pow10_i32(int n)
{
    std::int32_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

bool is_hex_digit(QChar c)
{
    // Only the ASCII characters count; QChar::isDigit would also accept the digits of other
    // scripts.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Entries of a folder as a search over "*.*" sees them, in name order.
QFileInfoList folder_entries(const QString& dir)
{
    // Hidden entries are listed on purpose: callers drop names with a leading dot themselves, so
    // an entry hidden only by a file attribute is still counted and copied.
    return QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool hidden_name(const QString& name) { return name.startsWith(QLatin1Char('.')); }

// The order of a character as its byte in the files' encoding (Windows-1252); a character
// without such a byte sorts after every byte, by its Unicode number.
unsigned byte_order(QChar c)
{
    const char16_t u = c.unicode();
    // In these two ranges the Windows-1252 byte equals the Unicode number, so no conversion is
    // needed. A real "?" also returns here, which lets a "?" from the encoder below mean that the
    // character has no byte.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    const QByteArray b = encode_cp1252(QString(c));
    if (b.size() == 1 && b[0] != '?')
        return static_cast<unsigned char>(b[0]);
    return 0x100u + u;
}

}  // namespace

// ---------------------------------------------------------------- bits and words

bool test_bit(std::uint32_t word, std::uint16_t bit)
{
    // Shifting a 32-bit value by 32 or more is undefined, so the number is checked before the
    // shift.
    if (bit >= 32) {
        error_msg(QStringLiteral("fatal error test_bit: invalid bit number!"));
        return false;
    }
    return (word >> bit) & 1u;
}

bool test_bit_w(std::uint32_t word, std::uint32_t bit)
{
    // The check has to come before the cast to 16 bits: 65537 would be cut to 1 and quietly test
    // the wrong bit.
    if (bit > 31) {
        error_msg(QStringLiteral("fatal error test_bit: invalid bit number!"));
        return false;
    }
    return test_bit(word, static_cast<std::uint16_t>(bit));
}

void set_bit(std::uint32_t& word, std::uint16_t bit, bool value)
{
    if (bit >= 32) {
        error_msg(QStringLiteral("fatal error set_bit: invalid bit number!"));
        return;
    }
    if (value)
        word |= (1u << bit);
    else
        word &= ~(1u << bit);
}

void set_bit(std::int32_t& word, std::uint16_t bit, bool value)
{
    // Working on the unsigned pattern lets bit 31, the sign bit, be set and cleared like the
    // others. With an invalid bit number the word is written back unchanged.
    auto w = static_cast<std::uint32_t>(word);
    set_bit(w, bit, value);
    word = static_cast<std::int32_t>(w);
}

void set_bits_masked(std::uint32_t& word, std::uint32_t mask, std::uint32_t value)
{
    // Bits outside the mask keep their state, and value bits outside it are ignored: word 0xF0,
    // mask 0x3C and value 0x0F give 0xC0 | 0x0C = 0xCC.
    word = (word & ~mask) | (value & mask);
}

// ---------------------------------------------------------------- texts

QString remove_char(QChar c, const QString& text)
{
    QString out = text;
    out.remove(c);
    return out;
}

namespace {

// Position of the accelerator "&" in a caption, -1 when it has none.
qsizetype accelerator_at(const QString& caption)
{
    // The bound leaves out the last character, since an "&" there has no letter to mark. Pairs are
    // skipped from the left, so in "&&&File" the first two form a literal ampersand and the result
    // is 2.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;  // a literal ampersand
            continue;
        }
        return i;
    }
    return -1;
}

}  // namespace

QStringList distinct_accelerators(const QStringList& captions)
{
    QStringList out;
    QSet<QChar> used;
    for (const QString& caption : captions) {
        const qsizetype at = accelerator_at(caption);
        if (at < 0) {
            out << caption;
            continue;
        }
        // Letters are compared in lower case, so "&Save" and "&start" collide. Captions are served
        // in order, and a letter given out as a replacement also counts as taken for later ones.
        const QChar letter = caption[at + 1].toLower();
        if (!used.contains(letter)) {
            used.insert(letter);
            out << caption;
            continue;
        }
        QString plain = caption;
        plain.remove(at, 1);
        // A free letter: first at the start of a word, then anywhere.
        qsizetype chosen = -1;
        // After "&Save", the caption "&Start" finds no free word start in the first pass, as "s"
        // is taken; the second pass takes the "t" and gives "S&tart".
        for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
            for (qsizetype i = 0; i < plain.size(); ++i) {
                const QChar c = plain[i];
                if (!c.isLetterOrNumber() || used.contains(c.toLower()))
                    continue;
                const bool word_start = i == 0 || !plain[i - 1].isLetterOrNumber();
                if (pass == 0 && !word_start)
                    continue;
                chosen = i;
                break;
            }
        }
        // When nothing is free, chosen stays -1 and the caption goes out with its "&" already
        // removed.
        if (chosen >= 0) {
            used.insert(plain[chosen].toLower());
            plain.insert(chosen, QLatin1Char('&'));
        }
        out << plain;
    }
    return out;
}

QString without_accelerator(const QString& caption)
{
    const qsizetype at = accelerator_at(caption);
    return at < 0 ? caption : QString(caption).remove(at, 1);
}

int count_char(QChar c, const QString& text) { return static_cast<int>(text.count(c)); }

QString int_to_hex4(std::int64_t value)
{
    // The cast keeps the low 32 bits, so -1 gives FFFFFFFF. Padding only lengthens: 26 becomes
    // 001A, while longer numbers keep all their digits.
    const auto w = static_cast<std::uint32_t>(value);
    return QString::number(w, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString word_to_bin_text(std::uint16_t word)
{
    QString out;
    for (int bit = 15; bit >= 0; --bit) {
        out += (word >> bit) & 1u ? QLatin1Char('1') : QLatin1Char('0');
        // A blank follows each group of four except the last: 0x1234 gives "0001 0010 0011 0100".
        if (bit == 12 || bit == 8 || bit == 4)
            out += QLatin1Char(' ');
    }
    return out;
}

QString word_to_hex_dec_text(std::uint16_t word)
{
    const unsigned w = word;
    return Format(QStringLiteral("0x%-5x = %6d"), w, w);
}

QString date_text() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yy")); }

std::uint8_t compare_text_n(const QString& a, const QString& b, int n)
{
    // When both texts are shorter than n, they are compared whole, and n shrinks to their common
    // length. Different lengths give 1 whichever text is longer, so 1 does not always mean that a
    // sorts after b.
    if (a.size() < n && b.size() < n) {
        if (a.size() != b.size())
            return 1;
        if (a.isEmpty())
            return 0;
        n = static_cast<int>(a.size());
    }
    // Only one text is too short here; this too gives 1 for "different" and keeps the loop within
    // both texts.
    if (a.size() < n || b.size() < n)
        return 1;
    for (int i = 0; i < n; ++i) {
        const unsigned ca = byte_order(a[i]);
        const unsigned cb = byte_order(b[i]);
        if (ca != cb)
            return ca > cb ? 1 : 255;
    }
    return 0;
}

bool match_char_pattern(const QString& text, const QString& pattern)
{
    if (text.size() != pattern.size())
        return false;
    // "^" stands for exactly one character, so "A^1" matches "AB1" but not "A1", which the length
    // test has already refused.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (pattern[i] != QLatin1Char('^') && pattern[i] != text[i])
            return false;
    return true;
}

bool match_hex_pattern(const QString& text, const QString& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar p = pattern[i];
        const QChar t = text[i];
        if (p == QLatin1Char('$')) {
            if (!is_hex_digit(t))
                return false;
        } else if (p != QLatin1Char('^') && p != t) {
            return false;
        }
    }
    return true;
}

bool has_no_wildcards(const QString& text)
{
    return !text.contains(QLatin1Char('*')) && !text.contains(QLatin1Char('?'));
}

QString to_local_decimal_separator(const QString& text)
{
    const QString sep = QLocale().decimalPoint();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Both signs become the decimal separator, so neither can group thousands: "1,500" is read
        // as one and a half by str_to_float_def.
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            out += sep;
        else
            out += c;
    }
    return out;
}

bool str_to_float_def(const QString& text, double& value, double def)
{
    bool ok = false;
    const double v = QLocale().toDouble(to_local_decimal_separator(text).trimmed(), &ok);
    // "inf" and "nan" are words, not numbers a user types into a field.
    if (!ok || !std::isfinite(v)) {
        value = def;
        return false;
    }
    value = v;
    return true;
}

// ---------------------------------------------------------------- reals

double round_decimals_up(double value, int decimals)
{
    if (decimals < 0) {
        error_msg(QStringLiteral("fatal error round_decimals_up: invalid number of decimals!"));
        return 0;
    }
    // Rounding up a negative value means rounding its magnitude down: -1.25 at one decimal gives
    // -1.2. The counterpart gets a positive value, so the two functions do not call each other
    // endlessly.
    if (value < 0)
        return -round_decimals_down(-value, decimals);
    const double p = pow10_i32(std::min(decimals, k_max_decimals));
    const double y = value * p;
    const double whole = std::trunc(y);
    // Any remainder adds one step: 1.21 at one decimal is scaled to 12.1, cut to 12, raised to 13
    // and gives 1.3.
    return (whole + (y - whole > 0 ? 1 : 0)) / p;
}

double round_decimals_down(double value, int decimals)
{
    if (decimals < 0) {
        error_msg(QStringLiteral("fatal error round_decimals_down: invalid number of decimals!"));
        return 0;
    }
    if (value < 0)
        return -round_decimals_up(-value, decimals);
    const double p = pow10_i32(std::min(decimals, k_max_decimals));
    return std::trunc(value * p) / p;
}

std::int32_t round_to_int(double value)
{
    if (std::isnan(value))
        return 0;
    // Limiting comes before the cast, because casting a double outside the integer's range is
    // undefined; NaN has to be caught earlier since clamping does not remove it. In the default
    // rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double v = std::clamp(value, k_int_min, k_int_max);
    return static_cast<std::int32_t>(std::nearbyint(v));
}

std::uint32_t round_to_uint(double value)
{
    if (std::isnan(value))
        return 0;
    const double v = std::clamp(value, 0.0, k_uint_max);
    return static_cast<std::uint32_t>(std::nearbyint(v));
}

bool in_tolerance(double x, double centre, double tolerance)
{
    // Both ends belong to the range. A NaN argument or a negative tolerance gives false.
    return centre - tolerance <= x && x <= centre + tolerance;
}

// ---------------------------------------------------------------- fractions

void reduce_fraction(std::int32_t& a, std::int32_t& b)
{
    // With one variable passed twice, the first division below would already change the second
    // operand: 6 would become 1, and then 1 / 6 would give 0.
    if (&a == &b) {
        a = 1;
        return;
    }
    if (a == 0 || b == 0) {
        error_msg(QStringLiteral("div durch 0"));
        return;
    }
    // 64 bits, so that -2147483648 has a magnitude.
    const std::int64_t g = std::gcd(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
    // std::gcd is never negative, so both numbers keep their signs: -6 and 4 become -3 and 2.
    a = static_cast<std::int32_t>(a / g);
    b = static_cast<std::int32_t>(b / g);
}

bool real_to_fraction(std::int32_t& numerator, std::int32_t& denominator, double value)
{
    if (value == 0) {
        numerator = 0;
        denominator = 1;
        return true;
    }
    // On this path numerator and denominator are left untouched, so the caller must not read them
    // as a result.
    if (std::isnan(value) || std::fabs(value) > k_int_max)
        return false;
    std::int64_t p = 1;  // 10^k
    double r = 0;
    for (;;) {
        // The value is scaled by 1, 10, 100 and so on until it is whole: 0.125 is whole at p =
        // 1000, and 125/1000 reduces to 1/8. Exact means exact in double arithmetic, so 0.1 passes
        // as 1/10.
        const double y = value * static_cast<double>(p);
        r = std::nearbyint(y);
        if (y == r) {
            numerator = static_cast<std::int32_t>(r);
            denominator = static_cast<std::int32_t>(p);
            reduce_fraction(numerator, denominator);
            return true;
        }
        // The next power is formed in 64 bits, as 10^10 must exist long enough to be refused. The
        // loop stops before numerator or denominator leaves the 32-bit range.
        const std::int64_t next = p * 10;
        if (static_cast<double>(next) > k_int_max || std::fabs(value * static_cast<double>(next)) > k_int_max)
            break;
        p = next;
    }
    // r and p still belong to the last scale that fitted: one third ends as 333333333/1000000000
    // and is reported as inexact.
    numerator = static_cast<std::int32_t>(r);
    denominator = static_cast<std::int32_t>(p);
    reduce_fraction(numerator, denominator);
    return false;
}

bool kuerzen_optional(std::int32_t& a, std::int32_t& b, std::int32_t c, std::int32_t d)
{
    if (b == 0 || d == 0) {
        error_msg(QStringLiteral("error: kuerzen_optional: denominator=0!"));
        return false;
    }
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // The lowest 32-bit number has no positive counterpart, so std::abs below would overflow on
    // it.
    if (a == lowest || b == lowest || c == lowest || d == lowest) {
        error_msg(QStringLiteral("error: kuerzen_optional: too big numbers!"));
        return false;
    }
    // A zero factor gives exactly zero; reducing it would only complain about a division by 0.
    if (a == 0 || c == 0) {
        a = 0;
        b = 1;
        return true;
    }
    const int negatives = (a < 0) + (b < 0) + (c < 0) + (d < 0);
    a = std::abs(a);
    b = std::abs(b);
    c = std::abs(c);
    d = std::abs(d);
    // Reducing within and then across the fractions keeps the products small: 6/4 * 10/9 becomes
    // 3/2 * 10/9, then 1/1 * 5/3, and so 5/3. The signs were counted before, so only magnitudes
    // are handled here.
    reduce_fraction(a, b);
    reduce_fraction(c, d);
    reduce_fraction(a, d);
    reduce_fraction(c, b);
    const double p = static_cast<double>(a) * c;
    const double q = static_cast<double>(b) * d;
    bool exact = false;
    if (p / q > k_int_max || q / p > k_int_max) {
        // Out of reach of 32 bits; a and b keep the reduced magnitudes.
    } else if (p > k_int_max || q > k_int_max) {
        // Too large for 32 bits: the nearest decimal fraction stands in for it.
        if (real_to_fraction(a, b, p / q))
            reduce_fraction(a, b);
    } else {
        a = static_cast<std::int32_t>(a * static_cast<std::int64_t>(c));
        b = static_cast<std::int32_t>(b * static_cast<std::int64_t>(d));
        exact = true;
    }
    // An odd number of negative factors makes the product negative. The sign is applied after
    // every branch, so inexact results carry it too.
    if (negatives % 2 == 1)
        a = -a;
    return exact;
}

// ---------------------------------------------------------------- files and screen

void copy_file(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    if (!info.isFile())
        throw std::runtime_error(QStringLiteral("%1: not a file").arg(source).toStdString());
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(source, in.errorString()).toStdString());
    const QByteArray bytes = in.readAll();
    // The size comparison also catches a short read that reported no error, so a truncated copy
    // never replaces the target.
    if (in.error() != QFileDevice::NoError || bytes.size() != in.size())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(source, in.errorString()).toStdString());
    in.close();
    QString error;
    if (!write_file_atomic(target, bytes, &error))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(target, error).toStdString());
}

bool copy_file_checked(const QString& source, const QString& target)
{
    try {
        copy_file(source, target);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString add_backslash(const QString& path)
{
    // An empty path is the current folder; a separator would make it the root.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

bool is_sub_directory(const QFileInfo& entry)
{
    // Links to folders are not followed, so a link back up cannot recurse for ever.
    return entry.isDir() && !entry.isSymLink() && !hidden_name(entry.fileName());
}

int count_files_rekurs(const QString& dir)
{
    const QString d = add_backslash(dir);
    const QFileInfoList entries = folder_entries(d);
    int count = 0;
    // Subfolders add their own contents here and are counted as entries themselves in the next
    // loop. A folder holding one file and a subfolder with one file gives 1 + 2 = 3.
    for (const QFileInfo& e : entries)
        if (is_sub_directory(e))
            count += count_files_rekurs(d + e.fileName());
    for (const QFileInfo& e : entries)
        if (!hidden_name(e.fileName()))
            ++count;
    return count;
}

bool xCopyRekurs(const QString& source, const QString& target)
{
    const QString src = add_backslash(source);
    const QString dst = add_backslash(target);
    if (!QFileInfo(src).isDir()) {
        error_msg(Format(QStringLiteral("xCopyRekurs: source directory %s not found!"), src));
        return false;
    }
    // Reported here rather than thrown: callers copy without checking, and an escaping
    // exception would end the program.
    if (!QFileInfo(dst).isDir() && !QDir().mkdir(dst)) {
        error_msg(Format(QStringLiteral("xCopyRekurs: target directory %s cannot be created!"), dst));
        return false;
    }
    const QFileInfoList entries = folder_entries(src);
    // Subfolders are copied before the files of this level. The first failure ends the whole copy,
    // and what has been copied by then stays in the target.
    for (const QFileInfo& e : entries)
        if (is_sub_directory(e) && !xCopyRekurs(src + e.fileName() + QLatin1Char('/'), dst + e.fileName() + QLatin1Char('/')))
            return false;
    // isDir is also true for a link to a folder, so such links are neither followed above nor
    // copied here.
    for (const QFileInfo& e : entries)
        if (!e.isDir() && !hidden_name(e.fileName()) && !copy_file_checked(src + e.fileName(), dst + e.fileName()))
            return false;
    return true;
}

bool is_valid_file_name(const QString& name)
{
    if (name.isEmpty() || !has_no_wildcards(name))
        return false;
    const QFileInfo info(name);
    // An existing file proves its name valid without being touched. An existing folder goes on to
    // the open below, which fails for it.
    if (info.exists() && !info.isDir())
        return true;
    // The name is tested by really creating the file and removing it again, so a missing or
    // write-protected folder also gives false.
    QFile f(name);
    // NewOnly: never truncate a file that appeared meanwhile.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    f.close();
    f.remove();
    return true;
}

bool is_96dpi()
{
    // The cast gives null both without an application object and with a console one; screens may
    // only be queried with a QGuiApplication.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && qRound(screen->logicalDotsPerInchX()) == 96;
}

}  // namespace tvx
