// The text-line reader: lines split at LF or CR LF, each decoded as UTF-8 or Windows-1252, and
// written back in Windows-1252 with CR LF as the same number of lines.
#include "core/textfile.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QByteArray bytes = fuzz::bytes_of(data, size);
    const QStringList lines = split_text_lines(bytes);
    fuzz::check(lines.size() <= bytes.count('\n') + 1, "no more lines than line ends");
    QByteArray written;
    for (const QString& l : lines) {
        fuzz::check(!l.contains(QLatin1Char('\n')), "a line holds no line end");
        written += encode_cp1252(l) + "\r\n";
    }
    // Written text is read back as just as many lines.
    fuzz::check(split_text_lines(written).size() == lines.size(), "written lines read back as many lines");
    return 0;
}
