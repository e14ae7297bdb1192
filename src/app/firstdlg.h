#pragma once
// The first-commissioning wizard (task "first"): it offers to load the dealer's parameter-set
// file into the drive, checks in the drive's commissioning-state word whether that file
// commissioned the drive completely, points to the manual for the rest and finally offers to
// save the drive's parameter set into a file. Its progress is the commissioning-step marker
// of the global state, which the parameter-set transfer reads and advances. It goes on after
// the download only once the transfer saved the whole set, and ends its wait when the transfer
// ended without it.
#include "ui/indicators.h"
#include "ui/updateform.h"

#include <QString>

#include <cstdint>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tvx {

class TFirstDlg : public tUpdateForm {
    Q_OBJECT
public:
    // Steps the transfer and the tests name.
    enum : std::int32_t {
        step_question = 0,
        step_answer = 1,
        step_manual = 2,
        step_manual_next = 3,
        step_wait_download = 80,
        step_read_word = 81,
        step_incomplete = 83,
        step_complete = 86,
        step_failed = 95,
        step_failed_next = 96,
        step_done = 98,
        step_last = 99,
    };

    explicit TFirstDlg(QWidget* parent = nullptr);
    ~TFirstDlg() override;

    // The main window's transfer item is disabled while the wizard runs; it gets its state
    // back when the wizard ends.
    void take_transfer_item();

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void but_nextClick() { m_next = true; }
    void but_skipClick() { m_skip = true; }
    void but_backClick() { m_back = true; }
    // Asks whether to give up; Yes ends the wizard with its failure screen.
    void but_cancel_Click();

    // The last value read from the drive's commissioning-state word.
    std::uint32_t commiss_word() const { return m_commiss_word; }
    std::int32_t resume_step() const { return m_resume_step; }

    QGroupBox* GroupBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* but_back = nullptr;
    QPushButton* but_next = nullptr;
    QPushButton* but_skip = nullptr;
    QPushButton* but_cancel = nullptr;
    QPushButton* but_help = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void clear_buttons();
    void show_buttons(bool next, bool skip);
    void memo(const QStringList& lines);
    void memo_colour(const QColor& colour);
    void to_front();
    void restore_transfer_item();

    std::int32_t m_resume_step = 0;
    bool m_next = false;
    bool m_skip = false;
    bool m_back = false;
    bool m_cancel_request = false;
    bool m_transfer_enabled = true;
    bool m_transfer_taken = false;
    std::uint32_t m_commiss_word = 0;
    TLaufschrift m_caption;
};

// Opens the wizard (or brings the open one to the front); the main window's transfer item
// stays disabled while it is open.
void menu_first();

}  // namespace tvx
