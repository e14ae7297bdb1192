#pragma once
// How a printer is chosen: the desktop's print dialog (which also offers a PDF file), unless
// another chooser is installed. Tests install one that sets the printer up (for example PDF
// output into a file) and answers true.
#include <functional>

class QPrinter;

namespace tvx {

using PrinterChooser = std::function<bool(QPrinter&)>;

// Installs a chooser; an empty one restores the print dialog.
void set_printer_chooser(PrinterChooser chooser);
// Sets the printer up through the installed chooser or the print dialog; false when the user
// cancelled.
bool choose_printer(QPrinter& printer);

}  // namespace tvx
