#pragma once
// The operator-mode windows in the opener registry.
namespace tvx {

// Registers "kommand_zuba", "status_zuba", "istanzeige_zuba" (each bool open) and
// "position_zuba".
void register_zuba_openers();

}  // namespace tvx
