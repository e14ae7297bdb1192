#pragma once
// What the main window's source files share among themselves: the lamp picture of the mode
// buttons and the names of the actual-value menu items. Not for use outside src/app.
#include "core/glob.h"
#include "core/textnumbers.h"

#include <QColor>
#include <QIcon>
#include <QString>

namespace tvx {
class TTaskList;
}

namespace tvx::testbed_parts {

// Places the operator's window set side by side in the area: after it opened, and (`only_if_covered`)
// after a change of language when one of its windows now covers another.
void arrange_operator_set(TTaskList& tl, const TGlob& g, bool only_if_covered = false);

// A small lamp picture for the online and offline buttons (lit when the mode is active).
QIcon lamp_icon(bool on, const QColor& lit);

// The actual-value items, in the order of TGlob::ActualValueItem.
inline const char* const k_ai_items[TGlob::ai_count] = {"men_AI_speed", "men_AI_mom",  "men_AI_curr",
                                                        "men_AI_rpos",  "men_AI_p_q_act", "men_AI_temp",
                                                        "men_AI_pos",   "men_AI_iit",  "men_AI_zwikreis"};

}  // namespace tvx::testbed_parts
