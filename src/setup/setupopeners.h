#pragma once
// The setup windows in the opener registry.
namespace tvx {

// Registers "p_units" (int variant), "limits", "modat" (int variant) and "grundkonfig".
void register_setup_openers();

}  // namespace tvx
