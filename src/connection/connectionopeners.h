#pragma once
// The connection windows that run as tasks, in the opener registry.
namespace tvx {

// Registers "trans" (the terminal) and "firmw" (the firmware download, with the QString
// folder its file dialog starts in; empty for the default).
void register_connection_openers();

}  // namespace tvx
