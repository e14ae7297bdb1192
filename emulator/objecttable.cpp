/*
 * Fills the table from a list of specs and indexes it by lower-case name and by module and
 * address, so that both lookups lead to the same position in m_objs.
 */
#include "emulator/objecttable.h"

namespace tvx::emu {

namespace {
quint32 key(int module, quint32 adr) { return (static_cast<quint32>(module) << 16) | adr; }
}  // namespace

void ObjectTable::build(const std::vector<EmuObjectSpec>& specs)
{
    m_objs.clear();
    m_by_name.clear();
    m_by_key.clear();
    for (const EmuObjectSpec& s : specs) {
        EmuObject o;
        o.def = s;
        const int n = s.pos ? k_position_sets : 1;
        o.value.assign(static_cast<std::size_t>(n), s.start);
        o.intern.assign(static_cast<std::size_t>(n), s.start);
        o.saved = o.value;
        o.saved_intern = o.intern;
        const int index = size();
        m_objs.push_back(std::move(o));
        // A later object with a name already taken still gets its place in m_objs and may be found
        // by its address.
        if (!m_by_name.contains(s.name.toLower()))
            m_by_name.insert(s.name.toLower(), index);
        if (!m_by_key.contains(key(s.module, s.adr)))
            m_by_key.insert(key(s.module, s.adr), index);
    }
}

int ObjectTable::find(int module, quint32 adr) const { return m_by_key.value(key(module, adr), -1); }

}  // namespace tvx::emu
