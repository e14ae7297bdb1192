// "borders.ini": the section of a firmware version found and read; a section collected from it
// appended for another version and read back the same.
#include "comm/borders.h"
#include "core/software_information.h"
#include "fuzz/fuzz_support.h"

#include <QRegularExpression>

namespace {

// The version of the first section header of the text, if any.
bool first_version(const QString& text, tvx::TSoftware_Information& v)
{
    // Compiled once and reused for every input. Only upper-case hex digits match, and the group
    // widths bound the values: four digits reach at most 0xFFFF and eight at most 0xFFFFFFFF, so
    // the 16-bit casts below lose nothing.
    static const QRegularExpression header(
        QStringLiteral("\\[([0-9A-F]{4})_([0-9A-F]{4})_([0-9A-F]{8})_([0-9A-F]{4})_([0-9A-F]{4})\\]"));
    const QRegularExpressionMatch m = header.match(text);
    if (!m.hasMatch())
        return false;
    auto h = [&](int i) { return m.captured(i).toUInt(nullptr, 16); };
    v.set_step(static_cast<std::uint16_t>(h(1)), static_cast<std::uint16_t>(h(2)));
    v.set_custom(h(3));
    v.set_main(static_cast<std::uint16_t>(h(4)), static_cast<std::uint16_t>(h(5)));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    const QByteArray bytes = fuzz::bytes_of(data, size);
    const QString path = fuzz::put_file(QStringLiteral("borders.ini"), bytes);
    T_borders borders(path);
    TSoftware_Information v;
    // Matching header text is not enough, since borders_exist must accept that version too;
    // otherwise there is no section to copy.
    if (!first_version(QString::fromLatin1(bytes), v) || !borders.borders_exist(v))
        return 0;
    const std::vector<T_border_record> found = borders.records();
    T_borders copy(path);
    TSoftware_Information other;
    other.set_step(0xFEDC, 0xBA98);
    other.set_custom(0x76543210);
    other.set_main(0x0F1E, 0x2D3C);
    // An input that already holds this version ends here, because a section found later could then
    // be the input's own instead of the appended one.
    if (copy.borders_exist(other))
        return 0;
    copy.set_version(other);
    copy.clear();
    for (const T_border_record& r : found)
        copy.set_border(r);
    if (!copy.write_borders())
        return 0;
    // A new object on the same path, so the comparison sees what reached the file and not what
    // copy still holds in memory.
    T_borders back(path);
    fuzz::check(back.borders_exist(other), "an appended section is found again");
    // Has to precede the loop: check aborts on unequal sizes, which keeps the index i valid in
    // both lists.
    fuzz::check(back.records().size() == found.size(), "an appended section has every limit pair");
    for (std::size_t i = 0; i < found.size(); ++i)
        fuzz::check(back.records()[i].min == found[i].min && back.records()[i].max == found[i].max,
                    "an appended section keeps its limits");
    return 0;
}
