#pragma once
// The objects of the simulated drive as data: each object's descriptor and profile, and its
// stored values (one slot, or one per position set for position objects). What the values
// do is up to the drive models (drivemodel.h); the table only keeps them and finds them.
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace tvx::emu {

// Modules as the line protocol addresses them ("1:" RS232, "2:" CAN, none for NORM).
enum EmuModule : int { mod_norm = 0, mod_rs232 = 1, mod_can = 2 };
// Access of an object.
enum EmuAccess : int { acc_ro = 0, acc_wo = 1, acc_nrw = 2, acc_rw = 3 };

// Return codes of the drive's error answers "O?:CCCCCCCC" (hexadecimal).
enum ReturnCode : std::uint32_t {
    rc_too_small = 0x2,            // not accepted
    rc_too_big = 0x3,              // not accepted
    rc_too_small_restricted = 0x4,
    rc_too_big_restricted = 0x5,
    rc_invalid_value = 0x8,
    rc_no_lower_limit = 0x20000,
    rc_no_upper_limit = 0x30000,
    rc_absent = 0x40000,
    rc_write_protected = 0x50000,
};

// One object as the drive knows it: descriptor plus the profile (start value and limits).
struct EmuObjectSpec {
    QString name;
    quint16 adr = 0;
    int module = mod_norm;
    bool is_signed = false;
    int access = acc_rw;
    bool pos = false;         // one copy per position set
    bool has_actval = false;  // "oi:" reads an actual value of its own
    qint32 start = 0;
    bool has_min = false;
    bool has_max = false;
    qint32 min = 0;
    qint32 max = 0;
    bool restrict = false;  // out-of-range writes are clamped (codes 4/5) instead of refused (2/3)
};

// Position sets of the drive (selected by posi_bus0_pointer).
inline constexpr int k_position_sets = 72;

struct EmuObject {
    EmuObjectSpec def;
    // One slot for ordinary objects, one per position set for position objects.
    std::vector<qint32> value, intern, saved, saved_intern;
};

class ObjectTable {
public:
    // Every object at its start value; the first object of a name or address wins.
    void build(const std::vector<EmuObjectSpec>& specs);

    int size() const { return static_cast<int>(m_objs.size()); }
    EmuObject& at(int index) { return m_objs[static_cast<std::size_t>(index)]; }
    const EmuObject& at(int index) const { return m_objs[static_cast<std::size_t>(index)]; }
    // Index of an object, -1 when the drive has none; names without regard to case, as the
    // program looks them up.
    int find(const QString& name) const { return m_by_name.value(name.toLower(), -1); }
    int find(int module, quint32 adr) const;

private:
    std::vector<EmuObject> m_objs;
    QHash<QString, int> m_by_name;
    QHash<quint32, int> m_by_key;  // module << 16 | address
};

}  // namespace tvx::emu
