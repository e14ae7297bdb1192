/*
 * Answers reads and writes of objects from memory instead of the drive. Each request goes through
 * one address check that picks a table and an index, and the value and internal value stores share
 * that layout. Construction fills both stores with their start values, and a later init() discards
 * everything written since.
 */
#include "comm/commemulation.h"

#include "comm/commblock.h"

namespace tvx {

namespace {
// 298 - 291 + 1 = 8 position objects per set, which makes 72 * 8 = 576 entries in each position
// table.
constexpr std::size_t pos_count = TCommEmulation::C_POS_LAST - TCommEmulation::C_POS_FIRST + 1;
}

TCommEmulation::TCommEmulation() { init(); }

void TCommEmulation::init()
{
    // Index 0 stays unused, so the address is the index.
    for (Table t : {t_rs232, t_other}) {
        m_values[t].assign(C_MAX_ADR + 1, 0);
        m_interns[t].assign(C_MAX_ADR + 1, 0);
    }
    m_values[t_pos].assign(C_POS_SETS * pos_count, 0);
    m_interns[t_pos].assign(C_POS_SETS * pos_count, 0);
    // Start values go into both stores, so a read gives the same number with or without `intern`.
    auto start = [this](std::uint32_t adr, std::int32_t v) {
        m_values[t_other][adr] = v;
        m_interns[t_other][adr] = v;
    };
    for (std::uint32_t adr = 1064; adr <= 1067; ++adr)
        start(adr, 30000);
    start(1026, 4096);
    start(1126, 2560);
    start(1127, 0xA0000);
}

// The RS232 module is tested first, so the pos flag has no effect there, and `set` matters only
// for position objects. On refusal table and index stay unchanged, and the text is dropped if
// error is null.
bool TCommEmulation::locate(const tCommObject& obj, int set, bool for_write, Table& table, std::size_t& index,
                            QString* error) const
{
    auto fail = [&](const char* text) {
        if (error)
            *error = QString::fromLatin1(text);
        return false;
    };
    if (obj.module == RS232) {
        if (obj.adr < 1 || obj.adr > C_MAX_ADR)
            return fail(for_write ? "WARNING: EMULATED WRITE RS232: CAPACITY EXCEEDED!"
                                  : "WARNING: EMULATED READ RS232: CAPACITY EXCEEDED!");
        table = t_rs232;
        index = obj.adr;
        return true;
    }
    if (obj.pos) {
        if (obj.adr < C_POS_FIRST || obj.adr > C_POS_LAST || set < 0 || set >= C_POS_SETS)
            return fail(for_write ? "fatal error sim pos TCommProc.write_c_obj_timeout: incorrect index"
                                  : "fatal error sim pos TCommProc.read_c_obj_timeout: incorrect index");
        table = t_pos;
        // Sets lie one after another: address 293 in set 2 gives 2 * 8 + 2 = 18.
        index = static_cast<std::size_t>(set) * pos_count + (obj.adr - C_POS_FIRST);
        return true;
    }
    if (obj.adr < 1 || obj.adr > C_MAX_ADR)
        return fail(for_write ? "WARNING: EMULATED WRITE: CAPACITY EXCEEDED!" : "WARNING: EMULATED READ: CAPACITY EXCEEDED!");
    table = t_other;
    index = obj.adr;
    return true;
}

bool TCommEmulation::read(const tCommObject& obj, int set, bool intern, std::int32_t& value, QString* error) const
{
    Table table = t_other;
    std::size_t index = 0;
    // A refused read leaves `value` as the caller had it.
    if (!locate(obj, set, false, table, index, error))
        return false;
    value = (intern ? m_interns[table] : m_values[table])[index];
    return true;
}

bool TCommEmulation::write(const tCommObject& obj, int set, std::int32_t value, QString* error)
{
    Table table = t_other;
    std::size_t index = 0;
    if (!locate(obj, set, true, table, index, error))
        return false;
    // Both stores are updated, so a later read returns this value whichever kind is asked for.
    m_values[table][index] = value;
    m_interns[table][index] = value;
    return true;
}

}  // namespace tvx
