// S-record firmware files: the whole-file check before anything goes to the drive.
#include "comm/srecordfile.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QByteArray bytes = fuzz::bytes_of(data, size);
    TSRecordFile file;
    if (file.parse(bytes)) {
        // Comes before the loop, so an accepted file without lines aborts here instead of passing
        // a loop that never runs.
        fuzz::check(file.line_count() >= 2, "a sound file has a header and an end record");
        fuzz::check(TSRecordFile::starts_as_srecord(bytes), "a sound file starts as an S-record file");
        for (const QString& line : file.lines())
            fuzz::check(line.startsWith(QLatin1Char('S')), "every kept line is a record");
    } else {
        // Refusal is a normal outcome for arbitrary bytes; only a refusal without a message breaks
        // the invariant.
        fuzz::check(!file.error().isEmpty(), "a refused file says why");
    }
    return 0;
}
