#pragma once
// The I/O, fieldbus and safety windows in the opener registry.
namespace tvx {

// Registers "analogIN" (int channel), "analogOUT" (int channel), "canopen", "can_dravik",
// "digitalIN", "digitalOUT", "digitalIN_anzeige" (int), "digitalOUT_anzeige" and
// "Securitydlg" (int flag).
void register_io_openers();

}  // namespace tvx
