// "commobj.ini": the object descriptors read into the object table, then looked up by name
// and address and walked as the identification walks the limit objects.
#include "comm/commblock.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QString path = fuzz::put_file(QStringLiteral("commobj.ini"), fuzz::bytes_of(data, size));
    TCommblock block(QStringLiteral("00.00.01"), fuzz::path_of(QStringLiteral("no_paraset.ini")), path);
    for (int i = 0; i < block.normal_count() && i < 64; ++i) {
        tCommObject by_name;
        by_name.name = block.normal_at(i).name;
        // The position-set pointer is looked up among the position objects only.
        const bool found = block.get_by_name(by_name);
        if (by_name.name != QLatin1String("posi_bus0_pointer"))
            fuzz::check(found, "every object of the table is found by its name");
        tCommObject by_adr;
        by_adr.adr = block.normal_at(i).adr;
        block.get_by_adr(by_adr, block.normal_at(i).module);
    }
    tCommObject obj;
    int walked = 0;
    for (bool more = block.get_first_borderobj(obj); more && walked < 10000; more = block.get_next_borderobj(obj))
        ++walked;
    block.database_check();
    return 0;
}
