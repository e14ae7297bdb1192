/*
 * Builds display text from a printf-like format and a list of typed arguments. format_args walks
 * the format once: plain characters are copied, and each placeholder fills a Spec with flags,
 * width and precision, has its argument's type checked, and is turned into digits, sign and
 * padding by the helpers. Arguments are used strictly in order, a `*` taking its own before the
 * value. The first error ends the walk, and last_format_failed reports it until the next
 * format_args call on the same thread.
 */
#include "core/formatter.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tvx {

namespace {

// Kept per thread, so a call on another thread cannot change the result before it is read.
thread_local bool t_failed = false;

// For width and precision -1 means not given, which differs from 0: precision 0 rounds a real to
// whole numbers, while -1 selects the default.
struct Spec {
    bool left = false, plus = false, blank = false, zero = false, alt = false;
    int width = -1;
    int precision = -1;
    QChar conv;
};

// Fills up to the width but cuts nothing. Left alignment wins over zeros, and text is padded with
// blanks even when the zero flag is set.
QString pad(const QString& body, const Spec& s, bool numeric)
{
    if (s.width < 0 || body.size() >= s.width)
        return body;
    const int fill = s.width - static_cast<int>(body.size());
    if (s.left)
        return body + QString(fill, QLatin1Char(' '));
    if (s.zero && numeric) {
        // Zeros go after the sign or the 0x prefix.
        int at = 0;
        if (!body.isEmpty() && (body[0] == QLatin1Char('-') || body[0] == QLatin1Char('+') || body[0] == QLatin1Char(' ')))
            at = 1;
        // Example: "%#08x" with 31 arrives as "0x1F", and the four zeros go in after the prefix,
        // giving "0x00001F".
        if (body.mid(at, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0)
            at += 2;
        return body.left(at) + QString(fill, QLatin1Char('0')) + body.mid(at);
    }
    return QString(fill, QLatin1Char(' ')) + body;
}

// A minus wins over the plus flag, and plus wins over blank.
QString sign_prefix(bool negative, const Spec& s)
{
    if (negative)
        return QStringLiteral("-");
    if (s.plus)
        return QStringLiteral("+");
    if (s.blank)
        return QStringLiteral(" ");
    return {};
}

// Precision is the least number of digits: 42 with precision 4 gives "0042". Zero with precision 0
// gives an empty text, as in C.
QString integer_digits(std::uint64_t magnitude, int base, bool upper, int precision)
{
    QString d = QString::number(magnitude, base);
    if (upper)
        d = d.toUpper();
    if (precision >= 0 && d.size() < precision)
        d = QString(precision - d.size(), QLatin1Char('0')) + d;
    if (precision == 0 && magnitude == 0)
        d.clear();
    return d;
}

// The digits are made from the absolute value and the sign is put in front at the end, so that the
// rounded text can decide whether a minus belongs there.
QString real_text(double v, const Spec& s)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : (s.plus ? QStringLiteral("+INF") : QStringLiteral("INF"));
    const char c = static_cast<char>(s.conv.toLatin1());
    int prec = s.precision;
    if (prec < 0)
        prec = (c == 'f' || c == 'F') ? 2 : (c == 'g' || c == 'G') ? 15 : 6;
    // The cap keeps the text within buf: the largest double has 309 digits before the point, and
    // the point and 40 decimals bring it to 350 characters.
    if (prec > 40)
        prec = 40;
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%%s.%d%c", s.alt ? "#" : "", prec, c);
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, std::fabs(v));
    QString body = QString::fromLatin1(buf);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        body.replace(QLatin1Char('.'), point);
    // A value that rounds to zero at this precision is shown as zero, never as "-0.00": only
    // a digit other than 0 before the exponent makes the text negative.
    bool shows_nonzero = false;
    for (const QChar d : body) {
        if (d == QLatin1Char('e') || d == QLatin1Char('E'))
            break;
        if (d >= QLatin1Char('1') && d <= QLatin1Char('9')) {
            shows_nonzero = true;
            break;
        }
    }
    // Example: -0.004 with two decimals reads "0.00", or "+0.00" with the plus flag, while -0.006
    // reads "-0.01".
    return sign_prefix(std::signbit(v) && shows_nonzero, s) + body;
}

}  // namespace

bool last_format_failed() { return t_failed; }

QString format_args(const QString& format, const std::vector<FmtArg>& args)
{
    t_failed = false;
    QString out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    QString error;

    // A width or precision from the arguments is capped like a typed one (1000), and taken
    // within those bounds before any sign is turned, so no value overflows.
    constexpr std::int64_t cap = 1000;
    // Takes the next argument for a `*`. On failure it sets error, which the caller's break then
    // leaves to the code after the loop.
    auto take_int = [&](int* target) -> bool {
        if (next >= args.size()) {
            error = QStringLiteral("missing argument for *");
            return false;
        }
        const auto& v = args[next++].value();
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            *target = static_cast<int>(std::clamp<std::int64_t>(*i, -cap, cap));
            return true;
        }
        if (const auto* u = std::get_if<std::uint64_t>(&v)) {
            *target = static_cast<int>(std::min<std::uint64_t>(*u, cap));
            return true;
        }
        error = QStringLiteral("* needs an integer argument");
        return false;
    };

    const int n = static_cast<int>(format.size());
    for (int i = 0; i < n && error.isEmpty(); ++i) {
        const QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            out += ch;
            continue;
        }
        if (i + 1 < n && format[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        const int start = i;
        Spec s;
        ++i;
        for (; i < n; ++i) {
            const QChar f = format[i];
            if (f == QLatin1Char('-')) s.left = true;
            else if (f == QLatin1Char('+')) s.plus = true;
            else if (f == QLatin1Char(' ')) s.blank = true;
            else if (f == QLatin1Char('0')) s.zero = true;
            else if (f == QLatin1Char('#')) s.alt = true;
            else break;
        }
        if (i < n && format[i] == QLatin1Char('*')) {
            if (!take_int(&s.width))
                break;
            if (s.width < 0) {
                // As in C, a negative width from an argument means left alignment: -8 becomes
                // width 8, filled on the right.
                s.left = true;
                s.width = -s.width;
            }
            ++i;
        } else {
            int w = -1;
            // isDigit also accepts digits of other scripts, whose codes would give wrong numbers
            // here, so only ASCII ones count.
            while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
                w = (w < 0 ? 0 : w) * 10 + (format[i].unicode() - '0');
                // Capping after each digit keeps w at 10009 or less before the next cap, so a long
                // row of digits cannot overflow.
                if (w > 1000) w = 1000;
                ++i;
            }
            s.width = w;
        }
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            if (i < n && format[i] == QLatin1Char('*')) {
                if (!take_int(&s.precision))
                    break;
                if (s.precision < 0)
                    s.precision = -1;  // a negative precision counts as none
                ++i;
            } else {
                // A point without digits means precision 0, not the default.
                int p = 0;
                while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
                    p = p * 10 + (format[i].unicode() - '0');
                    if (p > 1000) p = 1000;
                    ++i;
                }
                s.precision = p;
            }
        }
        // The length letters are skipped without effect, because the arguments already carry their
        // own type.
        while (i < n && (format[i] == QLatin1Char('l') || format[i] == QLatin1Char('h')))
            ++i;
        if (i >= n) {
            error = QStringLiteral("incomplete placeholder \"%1\"").arg(format.mid(start));
            break;
        }
        s.conv = format[i];
        const char c = static_cast<char>(s.conv.toLatin1());
        // A character outside Latin-1 converts to 0, which the second test refuses.
        if (!QByteArrayView("diuxXsfFeEgGc").contains(c) || c == 0) {
            error = QStringLiteral("unknown placeholder \"%1\"").arg(format.mid(start, i - start + 1));
            break;
        }
        // Too few arguments are an error; arguments left over at the end are ignored.
        if (next >= args.size()) {
            error = QStringLiteral("missing argument for \"%1\"").arg(format.mid(start, i - start + 1));
            break;
        }
        const FmtArg::Value& v = args[next++].value();
        const auto* si = std::get_if<std::int64_t>(&v);
        const auto* ui = std::get_if<std::uint64_t>(&v);
        const auto* dv = std::get_if<double>(&v);
        const auto* sv = std::get_if<QString>(&v);
        switch (c) {
        case 'd':
        case 'i':
        case 'u': {
            // The break in this and the other type checks leaves only the switch; the loop then
            // stops because error is no longer empty.
            if (!si && !ui) {
                error = QStringLiteral("\"%1\" needs an integer").arg(format.mid(start, i - start + 1));
                break;
            }
            bool neg = false;
            std::uint64_t mag;
            if (si) {
                if (c == 'u') {
                    // Unsigned view of a 32-bit value, as the drive words are.
                    mag = (*si >= INT32_MIN && *si < 0) ? static_cast<std::uint32_t>(*si) : static_cast<std::uint64_t>(*si);
                } else {
                    neg = *si < 0;
                    // Adding 1 before negating avoids overflow for the smallest 64-bit value,
                    // which has no positive counterpart. For -5 it computes 4 + 1.
                    mag = neg ? static_cast<std::uint64_t>(-(*si + 1)) + 1 : static_cast<std::uint64_t>(*si);
                }
            } else {
                mag = *ui;
            }
            // A given precision switches zero filling off: "%08.3d" with 7 gives five blanks and
            // "007".
            out += pad(sign_prefix(neg, s) + integer_digits(mag, 10, false, s.precision), s, s.precision < 0);
            break;
        }
        case 'x':
        case 'X': {
            if (!si && !ui) {
                error = QStringLiteral("\"%1\" needs an integer").arg(format.mid(start, i - start + 1));
                break;
            }
            // Negative values in the 32-bit range show as 32-bit words, so -1 gives FFFFFFFF and
            // not sixteen digits. Both x and X print capitals.
            std::uint64_t mag = ui ? *ui : (*si < 0 && *si >= INT32_MIN ? static_cast<std::uint32_t>(*si) : static_cast<std::uint64_t>(*si));
            QString body = integer_digits(mag, 16, true, s.precision);
            if (s.alt && mag != 0)
                body = QStringLiteral("0x") + body;
            out += pad(body, s, s.precision < 0);
            break;
        }
        case 's': {
            QString text;
            if (sv) text = *sv;
            else {
                error = QStringLiteral("\"%1\" needs a text").arg(format.mid(start, i - start + 1));
                break;
            }
            // For text the precision is a maximum length: "%.3s" with "abcdef" gives "abc".
            if (s.precision >= 0)
                text = text.left(s.precision);
            out += pad(text, s, false);
            break;
        }
        case 'c': {
            QString text;
            if (sv && sv->size() == 1) text = *sv;
            else if (si && *si >= 0 && *si < 0x110000) text = QString(QChar(static_cast<char16_t>(*si)));
            else {
                error = QStringLiteral("\"%c\" needs a character");
                break;
            }
            out += pad(text, s, false);
            break;
        }
        default: {  // f e g
            double d;
            // Integers are accepted for real placeholders too, so "%.1f" with 5 works; beyond 2^53
            // the conversion may round.
            if (dv) d = *dv;
            else if (si) d = static_cast<double>(*si);
            else if (ui) d = static_cast<double>(*ui);
            else {
                error = QStringLiteral("\"%1\" needs a number").arg(format.mid(start, i - start + 1));
                break;
            }
            out += pad(real_text(d, s), s, true);
            break;
        }
        }
    }
    // The partly built text is dropped, and the caller gets the unfilled format with the reason
    // appended, so the mistake shows in the output.
    if (!error.isEmpty()) {
        t_failed = true;
        return format + QStringLiteral(" [format error: ") + error + QLatin1Char(']');
    }
    return out;
}

}  // namespace tvx
