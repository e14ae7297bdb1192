/*
 * Mirrors each value written to one of eight analog-input objects into the internal slot of the
 * same object, using the indexes that bind() looked up beforehand.
 */
#include "emulator/analoginputs.h"

#include "emulator/plainobjects.h"

#include <algorithm>

namespace tvx::emu {

void AnalogInputs::bind(DriveContext& d)
{
    const char* const names[] = {"ssel_ain0_i_per_volt", "ssel_ain1_i_per_volt", "ssel_ain0_n_per_volt",
                                 "ssel_ain1_n_per_volt", "ioh_ain0_offs",        "ioh_ain1_offs",
                                 "ioh_ain0_safezero",    "ioh_ain1_safezero"};
    for (std::size_t i = 0; i < m_index.size(); ++i)
        m_index[i] = d.objects().find(QLatin1String(names[i]));
}

WriteResult AnalogInputs::on_write(DriveContext& d, int index, int, ValueKind kind, qint32 value)
{
    // The sign test comes first because a name that was not found can leave a negative entry in
    // m_index.
    if (index >= 0 && kind == ValueKind::value && std::find(m_index.begin(), m_index.end(), index) != m_index.end())
        set_slot_value(d.objects().at(index), 0, ValueKind::intern, value);
    return WriteResult::next();  // the value itself is kept as any other
}

}  // namespace tvx::emu
