#pragma once
// The main window's menu tree and speed buttons as data: one row per item with its caption,
// its command and the rules that show, enable and tick it. The rules are plain functions of
// the program's state (mode, edition, user level, operator mode), so the window re-applies
// them whenever that state changes and tests can check them without a window.
#include <cstdint>
#include <optional>

namespace tvx {

class TTestbed;

namespace menutable {

enum class Kind : std::uint8_t { top, submenu, item, separator };

// When an item is shown. keep: no rule touches it after creation.
enum class Show : std::uint8_t {
    keep,
    hidden,         // hidden at creation, never shown
    shown,          // shown at every pass (subject to min_level and zuba_hides)
    platform3,      // on edition 3 only
    transfer,       // drive transfer items: not while a file is edited offline
    offline_files,  // the offline file items: only while a file is edited offline
    card,           // the drive has a memory card (feature 0)
    vrq,            // the edition offers the VRQ item
    course,         // positioning with course program (feature 3)
    operator_mode,  // while the operator mode is on
    extras,         // unless the operator mode is on below the highest user level
};

// When an item is enabled. keep: no rule touches it.
enum class Enable : std::uint8_t {
    keep,
    always,
    online,         // online only; an unknown mode leaves it as it is
    actual_values,  // online only; an unknown mode disables it
    not_offline,    // online and inactive; an unknown mode leaves it as it is
    vrq_folder,     // the VRQ tool's folder is there
};

// Check marks that follow a setting of the program (re-read after every command); own: the
// item keeps its own mark.
enum class Mark : std::uint8_t { own, german, english, french, italian, online, offline, log_window, exit_query,
                                 commiss_warning, test_fw_warning };

// Which captions change with the edition or the drive.
enum class AltCaption : std::uint8_t { none, feature2, platform1, feature3 };

enum Flag : std::uint16_t {
    dots = 1,         // the caption is the text followed by "..."
    checkable = 2,    // carries a check mark
    serial_only = 4,  // the command needs the serial connection (text 41 otherwise)
    zuba_hides = 8,   // hidden in the restricted operator mode
    checked = 16,     // ticked when created
};

// The command of an item or button.
using Command = void (*)(TTestbed&);

struct Item {
    const char* parent;  // nullptr: the menu bar
    const char* name;
    Kind kind;
    int text;            // language text of the caption; 0: `fixed` is the caption
    const char* fixed;
    std::uint16_t flags;
    Show show;
    Enable enable;
    std::uint8_t min_level;  // lowest user level that sees it (the parameter menu's rule)
    Command command;         // nullptr: nothing to do
    int alt_text = 0;        // caption while `alt` holds
    AltCaption alt = AltCaption::none;
    Mark tick = Mark::own;
};

enum ButtonFlag : std::uint8_t {
    in_bar = 1,          // one of the buttons the rules show and arrange
    zuba_keeps = 2,      // stays in the restricted operator mode
    never_shown = 4,
    text_beside_icon = 8,
};

struct Button {
    const char* name;
    const char* caption;
    int width;
    int hint;  // language text of the hint; 0: `fixed_hint` (or none)
    const char* fixed_hint;
    std::uint8_t flags;
    const char* item;  // the menu item whose command the button runs; nullptr: `command`
    Command command;
};

// What the rules read.
struct State {
    std::uint8_t mode = 0;  // 0 online, 1 offline, 2 inactive, anything else unknown
    std::uint8_t platform = 3;
    bool card = false;     // feature 0
    bool sync = false;     // feature 2
    bool course = false;   // feature 3
    int level = 2;
    bool zuba = false;
    bool vrq_visible = false;
    bool vrq_folder = false;

    bool restricted() const { return zuba && level < 2; }
};

struct Decision {
    std::optional<bool> shown;    // nullopt: left as it is
    std::optional<bool> enabled;  // nullopt: left as it is
};

Decision evaluate(const Item& item, const State& s);
// Whether a speed button is shown in that state.
bool button_shown(const Button& button, const State& s);
// The language text of an item's caption in that state.
int item_caption_text(const Item& item, const State& s);

}  // namespace menutable
}  // namespace tvx
