// Oscilloscope settings files ("oszi20.ini"): any file reads into a model within its limits,
// every channel's unit is a code of the unit table, and the model written and read again has
// the same channels and units.
#include "diag/oszfile.h"
#include "fuzz/fuzz_support.h"

#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QString path = fuzz::put_file(QStringLiteral("oszi20.ini"), fuzz::bytes_of(data, size));
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    TOszFile osz(folder);
    osz.read_from_file();
    fuzz::check(osz.get_anz_samples() <= TOszFile::C_ANZ_SAMPLES, "the samples stay within the recorder's");
    fuzz::check(osz.get_max_stdchan() < static_cast<std::uint32_t>(TOszFile::C_MAX_CHAN), "the signals stay within the table");
    for (int ch = 0; ch < TOszFile::C_MAX_OSZI_CHAN; ++ch) {
        fuzz::check(osz.get_free_kounit(ch) <= 24, "a free object's unit is a code of the unit table");
        (void)osz.get_scale_text(ch);
        (void)TOszFile::get_unit_text(osz.get_free_kounit(ch));
    }
    if (!osz.write_to_file())
        return 0;
    TOszFile back(folder);
    back.read_from_file();
    fuzz::check(back.get_max_channel() == osz.get_max_channel(), "the channels survive a write");
    for (int ch = 0; ch < TOszFile::C_MAX_OSZI_CHAN; ++ch)
        fuzz::check(back.get_free_kounit(ch) == osz.get_free_kounit(ch), "a free object's unit survives a write");
    return 0;
}
