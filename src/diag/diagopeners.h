#pragma once
// The diagnostics windows in the opener registry.
namespace tvx {

// Registers "bitanzeige", "fehler" (bool open), "fehlerprio", "istanzeige" (bool open),
// "oszi_ctrl", "oszi" and "status" (bool open).
void register_diag_openers();

}  // namespace tvx
