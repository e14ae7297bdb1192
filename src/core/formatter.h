#pragma once
// Type-safe formatting of the program's format texts (numbered texts, report template,
// data files). Placeholders: %d %i %u %x %X %s %f %e %g %c %%, with flags (- + 0 blank #),
// width and precision, either of which may be * (taken from the arguments).
// A format that does not fit its arguments gives a visible error text; it never crashes.
// Surplus arguments are ignored. %x writes upper-case digits; %f, %e and %g take the
// decimal separator of the default locale; %f has two decimals unless told otherwise.
#include <QString>

#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

namespace tvx {

class FmtArg {
public:
    using Value = std::variant<std::int64_t, std::uint64_t, double, QString>;

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FmtArg(T v) : m_v(static_cast<std::int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FmtArg(T v) : m_v(static_cast<std::uint64_t>(v)) {}
    FmtArg(bool v) : m_v(static_cast<std::int64_t>(v ? 1 : 0)) {}
    FmtArg(double v) : m_v(v) {}
    FmtArg(float v) : m_v(static_cast<double>(v)) {}
    FmtArg(const QString& v) : m_v(v) {}
    FmtArg(const char* v) : m_v(QString::fromUtf8(v)) {}
    FmtArg(QChar c) : m_v(QString(c)) {}

    const Value& value() const { return m_v; }

private:
    Value m_v;
};

// Formats with a list of arguments.
QString format_args(const QString& format, const std::vector<FmtArg>& args);

// Formats with the arguments given: Format("%d of %s", 3, name).
template <class... A>
QString Format(const QString& format, const A&... args)
{
    return format_args(format, std::vector<FmtArg>{FmtArg(args)...});
}

// True when the last format_args call on this thread found an error (for callers and tests).
bool last_format_failed();

}  // namespace tvx
