#pragma once
// The course-program line editor: reads one line of the drive's course program, shows its
// fields (command, NEXT inputs, STOP, outputs, targets) and writes the rebuilt word back after
// every change, handing it to the program table. The table chooses the line (the hand-over
// object of the global state) and opens, resets and closes the editor.
// A line that could not be read is shown as such and never written; a refused write is named
// and the drive's word read back. Exit (Escape) waits for a change still to go out and puts
// nothing back: it reads the line back and names it when the drive holds another word than
// the editor found.
#include "comm/drivesequence.h"
#include "comm/wayprog.h"
#include "ui/driveinput.h"
#include "ui/restorecheck.h"
#include "ui/updateform.h"

#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TUpdateCheckbox;
class TUpdateCombobox;
class TUpdateRadioGroup;

class TWegEditDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TWegEditDlg(QWidget* parent = nullptr);
    ~TWegEditDlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;
    void leaving() override;

    void but_resetClick();

    // ---- controls (public for the window's tests)
    TUpdateRadioGroup* urg_command;
    QGroupBox* gr_options;
    TUpdateCheckbox* ucb_next1;
    TUpdateCheckbox* ucb_next2;
    TUpdateCheckbox* ucb_stop;
    QLabel* lab_dout1;
    TUpdateCombobox* ucb_dout1;
    QLabel* lab_dout2;
    TUpdateCombobox* ucb_dout2;
    QGroupBox* gr_next1;
    QLabel* lab_next1_follow;
    TUpdateCombobox* ucb_next1_follow;
    TUpdateRadioGroup* urg_next1;
    QGroupBox* gr_next2;
    QLabel* lab_next2_follow;
    TUpdateCombobox* ucb_next2_follow;
    TUpdateRadioGroup* urg_next2;
    TUpdateRadioGroup* urg_level_options;
    QGroupBox* gb_mode_unknown;
    QLabel* lab_mode_unknown;
    QPushButton* but_reset;
    QPushButton* but_cancel;
    QPushButton* HelpBtn;
    QLabel* lab_debug;
    // What the drive said no to: the line could not be read, or a write was refused.
    QLabel* lab_message;

    std::int32_t line() const { return m_line; }
    std::int32_t highest_line() const { return m_highest; }
    const TWayProg& prog() const { return m_prog; }
    // The line's word came from the drive: only then is it shown and written.
    bool line_read() const { return m_line_read; }
    // A write (or the first read) runs.
    bool busy() const { return !m_seq.empty(); }

private:
    // The fields into the controls.
    void show_fields();
    // The controls into the fields, then the word packed.
    void collect();
    void set_mode_texts();
    void set_targets(TUpdateCombobox* list, int highest, std::uint32_t target);
    void enable_edit(bool on);
    // The line could not be read: none of its fields is shown, nothing can be changed.
    void show_unread();
    void show_message(const QString& text, const QString& reason);
    // Ready for the keys once the line is read: its command, else RESET, else Exit.
    void focus_first();
    // The first changed control in the write order (nullptr when none).
    TDriveInput* first_changed();
    void start_write();
    // Exit: once the line is read back, a word the editor left other than it found it is
    // named (the editor writes each change at once and puts nothing back). Gives 1 when the
    // window may close now.
    std::uint8_t exit_now();
    TCommProc& proc() const;

    std::int32_t m_line = 0;
    std::int32_t m_highest = 0;
    TWayProg m_prog;
    bool m_exit_request = false;
    bool m_line_read = false;
    bool m_pointer_ok = false;  // the drive took the line number: the line access is this line's
    QString m_write_refused;    // why the last write did not reach the drive (empty: it did)
    // The line's write met a fault on the line: its "OK!" may have been another answer's. The
    // line is read back before the table shows it.
    std::uint64_t m_write_faults = 0;
    bool m_verify = false;
    bool m_watch_faults = false;  // a fault noticed later (a late refusal) also reads it back
    std::uint32_t m_verify_word = 0;
    QString m_read_failure;     // why the line could not be read
    bool m_showing = false;  // the controls are set by the window, not by the user
    // The line's word as the editor first read it, and whether the editor wrote the line since
    // (a reset for the same line keeps both, so an Exit after a save still compares with it).
    std::uint32_t m_opening_word = 0;
    bool m_opening_known = false;
    bool m_wrote = false;
    std::int32_t m_opening_line = -1;
    bool m_exit_checked = false;  // Exit's read-back has run
    TRestoreCheck m_exit_check;
    TDriveSequence m_seq;
    TDriveInputs m_inputs;   // in the order the changes are written
};

// Opens the editor for the line the hand-over names (or brings it to the front).
void menu_weg_edit();

}  // namespace tvx
