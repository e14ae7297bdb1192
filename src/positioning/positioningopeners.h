#pragma once
// The positioning and setpoint windows in the opener registry.
namespace tvx {

// Registers "kommand" (bool open), "refpos", "pos_control", "position", "wegprogramm", "weg_edit",
// "dauertest", "soll" (int page), "sollrampe" (int), "sollvor" (int channel, int page) and
// "zielfahr".
void register_positioning_openers();

}  // namespace tvx
