#pragma once
// The caption the user sees in front of an input, so that a message about the input names it
// as the window does ("Maximum current: 999.00 is not in range ...") and not by the control's
// internal name.
#include <QString>

class QWidget;

namespace tvx {

// The label whose partner the input is, or the label in front of it in its row of a form or
// grid layout, else the title of the group box around it; without "&" and a closing ":".
// Empty when the input has none of them.
QString row_caption(const QWidget* input);

// The name of a drive value in messages where no input names it: the language text that names
// the object where the program has one, else the object's description from the object table,
// else (an object the table does not know) its name.
QString value_name(const QString& object);

}  // namespace tvx
