// The ini class: a file read, every key read in every type, one key written, and the file
// written and read again, which must give the same text.
#include "core/inifile.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QString path = fuzz::put_file(QStringLiteral("kxe.ini"), fuzz::bytes_of(data, size));
    IniFile ini(path);
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            ini.read_string(section, key);
            ini.read_int(section, key, -1);
            ini.read_bool(section, key, true);
            ini.read_float(section, key, 0.5);
        }
    }
    const QString again = fuzz::path_of(QStringLiteral("again.ini"));
    fuzz::check(ini.save_as(again), "the file can be written");
    IniFile back(again);
    // Text beyond ASCII may read back differently: bytes written in Windows-1252 that happen
    // to form UTF-8 are read as UTF-8.
    const QString text = ini.to_text();
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        fuzz::check(back.to_text() == text, "written and read again, the text is the same");
    if (!ini.sections().isEmpty()) {
        ini.write_string(ini.sections().first(), QStringLiteral("fuzz_key"), QStringLiteral("1"));
        fuzz::check(ini.read_string(ini.sections().first(), QStringLiteral("fuzz_key")) == QLatin1String("1"),
                    "a written key reads back");
    }
    return 0;
}
