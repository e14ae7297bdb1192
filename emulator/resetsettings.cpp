/*
 * Keeps its own copy of one control word, taken at bind, restart and init, and answers reads of
 * the internal value with it. Writes are not handled here, so the object can change while the copy
 * stays.
 */
#include "emulator/resetsettings.h"

#include <algorithm>

namespace tvx::emu {

void ResetSettings::bind(DriveContext& d)
{
    ObjectTable& objs = d.objects();
    m_ctrl = objs.find(QStringLiteral("currc_ctrl"));
    m_marker = objs.find(QStringLiteral("rs232_para_sw_mem"));
    m_in_force = m_ctrl >= 0 ? objs.at(m_ctrl).value[0] : 0;
}

bool ResetSettings::on_read(DriveContext&, int index, int, ValueKind kind, qint32* value)
{
    if (index != m_ctrl || m_ctrl < 0 || kind != ValueKind::intern)
        return false;
    *value = m_in_force;
    return true;
}

void ResetSettings::on_event(DriveContext& d, DriveEvent event, qint64)
{
    ObjectTable& objs = d.objects();
    if (event == DriveEvent::restart) {
        // The plain objects bring the saved values back after this model heard the event.
        if (m_ctrl >= 0)
            m_in_force = objs.at(m_ctrl).saved[0];
        if (m_marker >= 0) {
            EmuObject& marker = objs.at(m_marker);
            // Clearing the saved copy is enough: the plain objects then copy it over the value, so
            // the marker comes up as 0.
            std::fill(marker.saved.begin(), marker.saved.end(), 0);
            std::fill(marker.saved_intern.begin(), marker.saved_intern.end(), 0);
        }
    } else if (event == DriveEvent::init && m_ctrl >= 0) {
        m_in_force = objs.at(m_ctrl).def.start;
    }
}

}  // namespace tvx::emu
