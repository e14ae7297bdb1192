// Course-program files (".way"): a file either fails one named check and gives no words, or
// gives exactly its line count of words within the used bits; what is read is written again
// and read back the same; the version comparison never fails on any version text.
#include "comm/wayfile.h"
#include "comm/wayprog.h"
#include "core/software_information.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QString path = fuzz::put_file(QStringLiteral("program.way"), fuzz::bytes_of(data, size));
    const TWayFileContent c = read_way_file(path);

    TSoftware_Information drive;
    drive.set_step(2, 1);
    drive.set_custom(0);
    drive.set_main(1, 4);
    bool ok = false;
    way_version_newer(c.version, drive, &ok);

    if (c.problem != TWayFileContent::Problem::none) {
        fuzz::check(c.words.empty(), "a file that fails a check gives no words");
        return 0;
    }
    fuzz::check(c.lines >= 0 && c.lines == c.key_count, "the line count is the number of keys");
    fuzz::check(c.words.size() == static_cast<std::size_t>(c.lines), "one word per line");
    for (const std::uint32_t w : c.words)
        fuzz::check((w & ~TWayProg::used_bits) == 0, "a word uses only the line bits");

    const QString again = fuzz::path_of(QStringLiteral("again.way"));
    QString error;
    fuzz::check(write_way_file(again, c.version, c.words, &error), "what was read can be written");
    const TWayFileContent back = read_way_file(again);
    fuzz::check(back.problem == TWayFileContent::Problem::none, "a written file reads without a problem");
    fuzz::check(back.words == c.words, "a written file reads back the same words");
    return 0;
}
