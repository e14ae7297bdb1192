#pragma once
// The objects of the motion tests: the emulator's built-in set with the position-set control
// word and start delay, the actual values, and the homing objects, each with the full range of
// its type.
#include "emulator/driveemulator.h"

#include <vector>

namespace tvx::emu::test {

inline EmuObjectSpec made_object(const char* name, quint16 adr, bool is_signed, int access, bool pos)
{
    EmuObjectSpec s;
    s.name = QString::fromLatin1(name);
    s.adr = adr;
    s.is_signed = is_signed;
    s.access = access;
    s.pos = pos;
    s.has_min = s.has_max = true;
    s.min = is_signed ? INT32_MIN : 0;
    s.max = is_signed ? INT32_MAX : -1;
    return s;
}

inline std::vector<EmuObjectSpec> motion_objects()
{
    std::vector<EmuObjectSpec> objects = DriveEmulator::builtin_objects();
    objects.push_back(made_object("posi_bus0_start_delay", 0x2708, false, acc_rw, true));
    objects.push_back(made_object("posi_bus0_ctrl", 0x2709, false, acc_rw, true));
    objects.push_back(made_object("psel_x_act", 0x1301, true, acc_ro, false));
    objects.push_back(made_object("ssel_n_act_disp", 0x0C10, true, acc_ro, false));
    objects.push_back(made_object("psel_home_offs", 0x1300, true, acc_rw, false));
    objects.push_back(made_object("seqc_homing_method", 0x0B01, true, acc_rw, false));
    return objects;
}

}  // namespace tvx::emu::test
