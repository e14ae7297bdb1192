/*
 * Turns a byte image into S-record text: make_srecords picks the record types from the address
 * width and cuts the image into lines, and srecord_line encodes each one.
 */
#include "emulator/srecords.h"

#include <algorithm>

namespace tvx::emu {

QString srecord_line(int type, std::uint32_t address, int address_bytes, const QByteArray& data)
{
    QByteArray body;
    // The count covers address, data and checksum: 3 + 32 + 1 = 36, so 0x24.
    body.append(static_cast<char>(address_bytes + data.size() + 1));
    for (int i = address_bytes - 1; i >= 0; --i)
        body.append(static_cast<char>((address >> (8 * i)) & 0xFFu));
    body.append(data);
    unsigned sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    // One's complement of the sum's low byte: a sum of 0x1FC gives 0x03.
    body.append(static_cast<char>(~sum & 0xFFu));
    return QStringLiteral("S") + QString::number(type) + QString::fromLatin1(body.toHex().toUpper());
}

QStringList make_srecords(const QByteArray& image, std::uint32_t base, const SRecordOptions& options)
{
    const int ab = std::clamp(options.address_bytes, 2, 4);
    const int data_type = ab - 1;        // 1, 2, 3
    const int end_type = 11 - ab;        // 9, 8, 7
    // Keeps the count within one byte: 4 + 246 + 1 = 251 at most.
    const int per_line = std::clamp(options.bytes_per_line, 1, 250 - ab);
    QStringList lines;
    lines << srecord_line(0, 0, 2, options.header.toLatin1());
    int records = 0;
    for (qsizetype at = 0; at < image.size(); at += per_line) {
        lines << srecord_line(data_type, base + static_cast<std::uint32_t>(at), ab, image.mid(at, per_line));
        ++records;
    }
    // The count field has 16 bits; a longer image goes without this record.
    if (options.count_record && records <= 0xFFFF)
        lines << srecord_line(5, static_cast<std::uint32_t>(records), 2, {});
    lines << srecord_line(end_type, base, ab, {});
    return lines;
}

}  // namespace tvx::emu
