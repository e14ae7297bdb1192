#pragma once
// The question when the program is closed: save the parameter set into a file, in the drive,
// both or neither. Saving runs in the background (the transfer window, the main window's
// "SAVE!"), so the close is refused and the program closes itself once the save has
// succeeded; a save that did not happen leaves the program open and the question armed.
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace tvx {

class TExitQueryDlg : public QDialog {
    Q_OBJECT
public:
    enum Choice : std::uint8_t {
        online_file = 0,        // the drive's parameter set into a file, then close
        offline_file = 1,       // the offline parameter set under a new name, then close
        online_file_drive = 2,  // into a file, then in the drive, then close
        online_drive = 3,       // in the drive, then close
        no_save = 4,            // close without saving
        cancelled_choice = 5,   // do not close
    };

    explicit TExitQueryDlg(QWidget* owner = nullptr);

    void set_strings();
    void calc_choice();
    std::uint8_t get_choice() const { return choice; }

    bool file_allowed = true;
    bool cancelled = false;
    std::uint8_t choice = cancelled_choice;

    QGroupBox* gb_choice = nullptr;
    QCheckBox* cb_para_file = nullptr;
    QCheckBox* cb_para_servo = nullptr;
    QPushButton* but_ok = nullptr;
    QPushButton* but_cancel = nullptr;
    QPushButton* HelpBtn = nullptr;

public slots:
    // Esc is the Cancel button: the boxes are kept as Cancel keeps them.
    void reject() override;

private:
    void but_okClick();
    void but_cancelClick();
};

// Shows the question modally and returns the choice.
std::uint8_t exit_query();

// What the end of the drive-to-file transfer of an exit does: close, or save in the drive
// and close after that.
void exit_after_file_save();
void save_and_exit_after_file_save();

}  // namespace tvx
