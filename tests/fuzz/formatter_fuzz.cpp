// The formatter: a format text from the input (up to the first NUL) with arguments made from
// the bytes after it, nine bytes each (a type byte and eight value bytes).
#include "core/formatter.h"
#include "fuzz/fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QByteArray bytes = fuzz::bytes_of(data, size);
    const qsizetype nul = bytes.indexOf('\0');
    const QString format = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    std::vector<FmtArg> args;
    qsizetype strings = 0;
    for (qsizetype at = nul < 0 ? bytes.size() : nul + 1; at + 9 <= bytes.size() && args.size() < 64; at += 9) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, bytes.constData() + at + 1, sizeof raw);
        switch (static_cast<unsigned char>(bytes[at]) % 5) {
        case 0: args.emplace_back(static_cast<std::int64_t>(raw)); break;
        case 1: args.emplace_back(raw); break;
        case 2: {
            double d = 0;
            std::memcpy(&d, &raw, sizeof d);
            args.emplace_back(d);
            break;
        }
        case 3: args.emplace_back(static_cast<std::int32_t>(raw)); break;
        default: {
            const QString s = QString::fromLatin1(bytes.mid(at + 1, 8));
            strings += s.size();
            args.emplace_back(s);
            break;
        }
        }
    }
    const QString out = format_args(format, args);
    // Every placeholder adds at most a capped width or precision of text.
    fuzz::check(out.size() <= (format.size() + 1) * 1100 + strings + 200, "the result stays bounded");
    return 0;
}
