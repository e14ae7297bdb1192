#pragma once
// Wires the dialog folders into the program: each folder's openers go into the opener
// registry, so the menus, the speed buttons and every window open windows by task name.
namespace tvx {

// Registers the openers of every dialog folder. Harmless to call again.
void register_dialog_folders();

}  // namespace tvx
