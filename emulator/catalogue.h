#pragma once
// The object catalogue (data/catalogue.tsv): every communication object with its address,
// module, signedness, access, unit kind, flags, limits and start value. The emulator takes it
// as its profile; data/commobj.ini, data/paraset.ini and the limits file are made from it.
//
// File format: UTF-8 text, one object per line, fields separated by TABs; "#" starts a
// comment line; empty lines are skipped. Fields in order:
//   name        object name (lower case, no "*")
//   adr         address, "$" and hexadecimal digits (16 bit, not $FFFF)
//   module      norm | rs232 | can
//   sign        u | s
//   access      rw | ro | wo | nrw
//   unit        unit-kind text of the descriptor file (ST_U_NONE, ST_U_SPEED, ...)
//   flags       "-" or letters: P position object, A internal actual value,
//               L limits from the drive, S simulated object
//   min max     limits (decimal, or "$" hexadecimal)
//   start       start value of the drive (decimal, or "$" hexadecimal)
//   descriptor  description text
// Addresses are unique per module, except that a second spelling of a name (differing only
// in case) may stand at the same address; find(adr, module) gives the first.
// Limits and start are 32-bit numbers: read as signed or unsigned after "sign", so an
// unsigned object may give $FFFFFFFF and a signed one -1.
#include "core/software_information.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tvx {

struct CatalogueEntry {
    QString name;
    std::uint16_t adr = 0;
    std::uint8_t module = 0;     // 0 NORM, 1 RS232, 2 CAN (as tModule)
    bool is_signed = false;
    std::uint8_t access = 3;     // 0 ro, 1 wo, 2 nrw, 3 rw (as tCommType)
    QString unit;                // unit-kind text as in the descriptor file
    std::uint8_t unit_kind = 23; // kind number (as tUnitKind)
    bool pos = false;
    bool has_actval = false;
    bool servo_limits = false;
    bool sim_8888 = false;
    std::int32_t min = 0;        // raw 32-bit patterns
    std::int32_t max = 0;
    std::int32_t start = 0;
    QString descriptor;
    int line = 0;                // line number in the file (for messages)

    // Limit check of a raw value, by signedness.
    bool in_limits(std::int32_t raw) const;
};

class Catalogue {
public:
    // Reads the file; false with *error (file and line) on the first bad line.
    bool load(const QString& path, QString* error = nullptr);
    bool load_text(const QString& text, QString* error = nullptr);

    const std::vector<CatalogueEntry>& entries() const { return m_entries; }
    const CatalogueEntry* find(const QString& name) const;
    const CatalogueEntry* find(std::uint16_t adr, std::uint8_t module) const;

    // Texts of the descriptor file's key values.
    static QString module_text(std::uint8_t module);  // "norm", "rs232", "can"
    static QString access_text(std::uint8_t access);  // "rw", "ro", "wo", "nrw"
    // Unit kind of a unit text by the descriptor file's rule (first known text contained).
    static std::uint8_t unit_kind_of(const QString& unit);

    // The shipped descriptor file "commobj.ini": one section per object in catalogue order,
    // numbered obj_0001, obj_0002, ... in hexadecimal.
    QStringList commobj_ini_lines() const;
    // The shipped save-list file "paraset.ini": save list 1 holds every read/write object
    // (USER lines by module, position objects on POSI lines), one line per address.
    QStringList paraset_ini_lines() const;

    // The firmware version the drive reports (the start values of its version objects), as the
    // program's identification puts it together.
    TSoftware_Information firmware() const;
    // The default firmware "default_FW": every version field at its largest value.
    static TSoftware_Information default_firmware();
    // The shipped limits file "borders.ini": the limits of every object whose limits come from
    // the drive, once under the default firmware and once under the drive's firmware, each
    // object in the order the program's limit reads walk the table (objects outside the
    // position sets first).
    QStringList borders_ini_lines() const;

    // The catalogue's own path in a source tree or data folder.
    static QString default_path(const QString& data_dir);

private:
    std::vector<CatalogueEntry> m_entries;
};

}  // namespace tvx
