#pragma once
// The objects that the communication processor answers itself instead of the drive (objects
// flagged "sim_8888" in their descriptor): a store of values and internal values for RS232-
// module objects, for the other objects, and for the position objects once per position set.
#include <QString>

#include <cstdint>
#include <vector>

namespace tvx {

struct tCommObject;

class TCommEmulation {
public:
    static constexpr std::uint32_t C_MAX_ADR = 5376;  // addresses 1..5376
    static constexpr std::uint32_t C_POS_FIRST = 291;  // position objects: 291..298
    static constexpr std::uint32_t C_POS_LAST = 298;
    static constexpr int C_POS_SETS = 72;

    TCommEmulation();

    // Every entry 0, except the start values of a few objects of the normal module.
    void init();

    // Value (or internal value) of the object in position set `set`. False, with the
    // message in *error, when the object's address lies outside its table: such a request
    // is refused, never served from another entry.
    bool read(const tCommObject& obj, int set, bool intern, std::int32_t& value, QString* error) const;
    // Stores the value as value and internal value. False, with *error, as read().
    bool write(const tCommObject& obj, int set, std::int32_t value, QString* error);

private:
    enum Table { t_rs232 = 0, t_other = 1, t_pos = 2 };
    bool locate(const tCommObject& obj, int set, bool for_write, Table& table, std::size_t& index,
                QString* error) const;

    // Per table: values and internal values.
    std::vector<std::int32_t> m_values[3];
    std::vector<std::int32_t> m_interns[3];
};

}  // namespace tvx
