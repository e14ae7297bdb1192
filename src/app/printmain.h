#pragma once
// The print dialog: which position sets the report lists, and whether to preview, print or
// save it as a text file. Every action first reads the whole parameter set from the drive
// (the transfer window); when the read has ended the pending action renders the template and
// previews, prints or stores the report. One window at a time, inside the main window.
#include "app/plaintext.h"
#include "platform/widgets/printerchoice.h"

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace tvx {

class TInput32;

class Tprintmain : public QWidget {
    Q_OBJECT
public:
    enum PrintAction : std::uint8_t { pa_print = 0, pa_file = 1, pa_preview = 2, pa_none = 3 };

    explicit Tprintmain(QWidget* parent = nullptr);
    // Stores the window's place and the user data.
    ~Tprintmain() override;

    // The open print dialog, nullptr when none.
    static Tprintmain* instance();

    void set_strings();
    // Takes the position selection into the user data.
    void apply_position_selection();
    // The three output buttons: the read of the parameter set starts; the action follows it.
    void start_action(PrintAction action);
    void but_infoClick();
    void CancelBtnClick();
    // Carries out the pending action after the read (render, then preview, print or store).
    void finish_action();

    QFont report_font;
    TPlain_text interpreter;
    std::uint8_t print_action = pa_none;

    QGroupBox* gr_posselect = nullptr;
    QButtonGroup* posselect_items = nullptr;
    QRadioButton* rb_none = nullptr;
    QRadioButton* rb_all = nullptr;
    QRadioButton* rb_range = nullptr;
    TInput32* in_posstart = nullptr;
    TInput32* in_posend = nullptr;
    QCheckBox* cb_posi = nullptr;
    QCheckBox* cb_sync = nullptr;
    QPushButton* but_info = nullptr;
    QPushButton* but_preview = nullptr;
    QPushButton* but_print = nullptr;
    QPushButton* but_file = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

private:
    // A new file for one rendering in the folder "txt" of the data folder; empty after a
    // message when there is none.
    QString temporary_report_file();
    void print_lines(const QStringList& lines);
    void close_window();
};

// Opens the print dialog, making it first when there is none.
Tprintmain* menu_printpar();
// The print dialog and the preview follow a change of language (neither is a task).
void report_windows_set_strings();

// Reads the whole parameter set from the drive for a report (the transfer window, task
// "xwpa"); true when the read started. Refused while another window holds the communication
// and when no drive or parameter file is connected.
bool online_store_internal_part1();
// The end of that read: hands the object table to the print dialog and finishes its action.
void online_store_internal_part2();


// Prints report lines on a set-up printer: one line per report line in the report font,
// a new page on a form feed and when the page is full. False when the printer cannot start.
bool print_report_lines(QPrinter& printer, const QStringList& lines, const QFont& font);

}  // namespace tvx
