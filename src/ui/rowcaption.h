#pragma once
// The caption the user sees in front of an input, so that a message about the input names it
// as the window does ("Maximum current: 999.00 is not in range ...") and not by the control's
// internal name.
#include <QString>

class QWidget;

namespace tvx {

struct OwnText;

// The label whose partner the input is, or the label in front of it in its row of a form or
// grid layout, else the title of the group box around it; without "&" and a closing ":".
// Empty when the input has none of them.
QString row_caption(const QWidget* input);

// The name of a drive value in messages where no input names it, in the user's language: the
// language text that names the object, else the program's own name for it (valuenames.cpp),
// else its address. Never the object table's internal name or English description.
QString value_name(const QString& object);
// A window that writes a value tells how it names it ("Speed controller: Gain"): a message about
// the value away from that window (the menu's save) names it so where no language text does.
void remember_value_caption(const QString& object, const QString& caption);
// The program's own name of an object in the three languages (nullptr: none).
const OwnText* own_value_name(const QString& object);

}  // namespace tvx
