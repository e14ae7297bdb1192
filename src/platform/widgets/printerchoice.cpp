/*
 * Sets up the caller's printer in place, through the installed chooser or, when the stored
 * function is empty, through Qt's print dialog with printing to a file enabled.
 */
#include "platform/widgets/printerchoice.h"

#include <QPrintDialog>
#include <QPrinter>

#include <utility>

namespace tvx {

namespace {

PrinterChooser& chooser()
{
    static PrinterChooser installed;
    return installed;
}

}  // namespace

void set_printer_chooser(PrinterChooser c) { chooser() = std::move(c); }

bool choose_printer(QPrinter& printer)
{
    if (chooser())
        return chooser()(printer);
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tvx
