#pragma once
// Captions as data: a window lists which control shows which language text, and one routine
// sets them all from the current language. Windows apply their table in set_strings, so a
// change of language re-captions them with everything else.
#include "core/textnumbers.h"

#include <QString>

#include <vector>

class QObject;

namespace tvx {

// How a caption is made from its text; the flags combine.
inline constexpr unsigned cap_text = 0;          // the text as it stands
inline constexpr unsigned cap_no_amp = 1u << 0;  // without the accelerator "&"
inline constexpr unsigned cap_dots = 1u << 1;    // "..." appended (items that open a window)
inline constexpr unsigned cap_colon = 1u << 2;   // ":" appended (a label in front of a field)
inline constexpr unsigned cap_hint = 1u << 3;    // the control's hint (tool tip) instead of its caption

struct TCaption {
    QObject* control = nullptr;
    int text = 0;  // a tx:: text number
    unsigned flags = cap_text;
};

using TCaptionTable = std::vector<TCaption>;

// The language text with the flags applied.
QString caption_text(int text, unsigned flags);

// Sets every caption of the table: the title of a menu, a group box, a tab page (the page
// itself is the control) or a window; the text of an action, a button or a label; with
// cap_hint the tool tip. A control of another kind is a fault of the table and is reported.
void apply_captions(const TCaptionTable& table);

}  // namespace tvx
