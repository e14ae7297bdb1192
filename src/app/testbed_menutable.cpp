/*
 * Turns the menu table's rules and a snapshot of the program state into decisions on visibility,
 * enabling and captions. Nothing here touches a widget or keeps state, so the same inputs give the
 * same result. An empty optional tells the caller to leave the item as it stands, which is
 * different from false.
 */
#include "app/testbed_menutable.h"

namespace tvx::menutable {

namespace {

constexpr std::uint8_t mode_online = 0;
constexpr std::uint8_t mode_offline = 1;
constexpr std::uint8_t mode_inactive = 2;

bool known_mode(std::uint8_t m) { return m == mode_online || m == mode_offline || m == mode_inactive; }

std::optional<bool> shown_by_rule(const Item& item, const State& s)
{
    const bool restricted = s.restricted();
    switch (item.show) {
    case Show::keep: return std::nullopt;
    case Show::hidden: return false;
    case Show::shown: return true;
    case Show::platform3: return s.platform == 3;
    case Show::card: return s.card;
    case Show::vrq: return s.vrq_visible;
    case Show::course: return s.course;
    case Show::operator_mode: return s.zuba;
    // Compares with level 2 exactly, whereas restricted() asks for a level below 2.
    case Show::extras: return !(s.zuba && s.level != 2);
    case Show::transfer:
        // In the restricted operator mode only maintenance sees them, and only online.
        if (restricted)
            return s.level == 1 && s.mode == mode_online;
        // Tested after the restricted case, so there an unknown mode still gets a definite answer.
        if (!known_mode(s.mode))
            return std::nullopt;
        return s.mode != mode_offline;
    case Show::offline_files:
        if (restricted)
            return s.level == 1 && s.mode != mode_online;
        if (!known_mode(s.mode))
            return std::nullopt;
        return s.mode == mode_offline;
    }
    return std::nullopt;
}

}  // namespace

Decision evaluate(const Item& item, const State& s)
{
    Decision d;
    d.shown = shown_by_rule(item, s);
    // These limits can only turn a shown item into a hidden one: with min_level 2 at level 1, true
    // becomes false. An empty result skips them, so a Show::keep item ignores both min_level and
    // zuba_hides.
    if (d.shown && *d.shown) {
        if (s.level < item.min_level)
            d.shown = false;
        else if ((item.flags & zuba_hides) && s.restricted())
            d.shown = false;
    }
    switch (item.enable) {
    case Enable::keep: break;
    case Enable::always: d.enabled = true; break;
    case Enable::online:
        if (known_mode(s.mode))
            d.enabled = s.mode == mode_online;
        break;
    case Enable::actual_values: d.enabled = s.mode == mode_online; break;
    case Enable::not_offline:
        if (known_mode(s.mode))
            d.enabled = s.mode != mode_offline;
        break;
    case Enable::vrq_folder: d.enabled = s.vrq_folder; break;
    }
    return d;
}

// The order of the tests matters: never_shown beats every other flag, and a button without in_bar
// stays visible even in the restricted mode.
bool button_shown(const Button& button, const State& s)
{
    if (button.flags & never_shown)
        return false;
    if (!(button.flags & in_bar))
        return true;
    return !s.restricted() || (button.flags & zuba_keeps);
}

int item_caption_text(const Item& item, const State& s)
{
    bool alt = false;
    switch (item.alt) {
    case AltCaption::none: break;
    case AltCaption::feature2: alt = s.sync; break;
    case AltCaption::platform1: alt = s.platform == 1; break;
    case AltCaption::feature3: alt = s.course; break;
    }
    return alt ? item.alt_text : item.text;
}

}  // namespace tvx::menutable
