#pragma once
// Writes a firmware image as Motorola S-record lines, the way a firmware file holds them: a
// header record, data records, a record count and the end record with the entry point.
// A tool for tests and benchmarks of the firmware download.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx::emu {

struct SRecordOptions {
    int address_bytes = 3;    // 2 (S1/S9), 3 (S2/S8) or 4 (S3/S7)
    int bytes_per_line = 32;  // data bytes per data record
    QString header = QStringLiteral("firmware");
    bool count_record = true;  // an S5 record with the number of data records
};

// One record: type digit, address, data; count and checksum are added.
QString srecord_line(int type, std::uint32_t address, int address_bytes, const QByteArray& data);
// The whole file's lines for `image` loaded at `base`; the entry point is `base`.
QStringList make_srecords(const QByteArray& image, std::uint32_t base, const SRecordOptions& options = {});

}  // namespace tvx::emu
