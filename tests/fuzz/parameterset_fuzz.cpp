// Parameter-set files: the header peeked, then the whole file loaded into the object table of
// the shipped descriptors and save lists, and written out again.
#include "comm/commblock.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    static TCommblock block(QStringLiteral("00.00.01"), fuzz::data_file(QStringLiteral("paraset.ini")),
                            fuzz::data_file(QStringLiteral("commobj.ini")));
    static const bool lists = block.read_pset_from_file(1);
    (void)lists;
    const QString path = fuzz::put_file(QStringLiteral("set.dco"), fuzz::bytes_of(data, size));
    tVersionInfo info;
    block.peek_version_info(path, info);
    block.clear_values();
    block.set_position_no(0);
    if (block.read_from_file(path)) {
        // What was loaded can be written and read back.
        const QString out = fuzz::path_of(QStringLiteral("out.dco"));
        fuzz::check(block.write_to_file(out), "a loaded parameter set can be written");
        block.clear_values();
        fuzz::check(block.read_from_file(out), "a written parameter set can be read back");
    }
    return 0;
}
