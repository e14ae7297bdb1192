#pragma once
// The setup windows in the opener registry.
namespace tvx {

// Registers "p_units" (int variant), "limits", "modat" (int variant), "grundkonfig",
// "stromreg" and "drehdlg" (int mode, 0 from every caller) and "endstu".
void register_setup_openers();

}  // namespace tvx
