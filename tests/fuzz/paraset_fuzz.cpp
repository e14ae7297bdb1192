// "paraset.ini": the save lists of a parameter-set identifier, read against the shipped object
// table and indexed.
#include "comm/commblock.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QString path = fuzz::path_of(QStringLiteral("paraset.ini"));
    static TCommblock block(QStringLiteral("00.00.01"), path, fuzz::data_file(QStringLiteral("commobj.ini")));
    fuzz::put_file(QStringLiteral("paraset.ini"), fuzz::bytes_of(data, size));
    for (std::uint32_t id : {1u, 2u, size > 0 ? data[0] : 0u}) {
        block.read_pset_from_file(id);
        for (int i = 0; i < block.user_count(); ++i)
            fuzz::check(block.user_at(i).index >= -1, "save-list entries point into the table or nowhere");
    }
    return 0;
}
