#pragma once
// The error window: watches the drive's two error words, lists the active errors and
// warnings, collects the lines of the communication-error queue in a box below, acknowledges
// errors on request and feeds the main window's error panel. It stays minimized while there
// is nothing to show and comes to the front by itself when an error or a warning arises.
// It takes keys only once the user clicked into it (its Clear and Cancel have letters of their
// own in every language; Cancel never acknowledges) and comes up beside the command panel. Its
// passes are one drive sequence built once: the display, then the acknowledgement or the two
// error words (with errors also the status word, and the errors into the list one per tick).
#include "comm/drivesequence.h"
#include "ui/actualvalues.h"
#include "ui/captions.h"
#include "ui/updateform.h"

#include <array>
#include <cstdint>

class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tvx {

class TFehlerDlg : public tUpdateForm {
    Q_OBJECT
public:
    // Display modes
    enum : std::uint8_t { mode_inactive = 0, mode_no_errors = 1, mode_shown = 2 };

    explicit TFehlerDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void set_mode(std::uint8_t mode);
    void update_caption();
    void refresh_display();
    void check_changes();

    void but_clearClick();
    void CancelBtnClick();

    std::uint8_t mode() const { return m_mode; }
    // Whether the window stands minimized (its MDI frame when it has one).
    bool minimized() const;

    QGroupBox* gr_text = nullptr;
    QListWidget* lb_servo_err = nullptr;
    QGroupBox* gr_can = nullptr;
    QPlainTextEdit* mem_canerr = nullptr;
    QPushButton* but_clear = nullptr;
    QPushButton* cancelbtn = nullptr;

    // The window as the desktop holds it: its MDI frame when it has one.
    QWidget* frame() const;

private:
    // The step the step display of the expert menu shows during a pass.
    enum : std::int32_t { step_error_words = 10, step_acknowledge = 50 };

    // The check of the line and the status word, then the cycle.
    void build_first_read();
    void build_cycle();
    void take_queue();
    int box_lines() const;
    void clear_box();

    std::array<std::uint32_t, 2> m_words{};
    std::uint8_t m_mode = mode_inactive;
    int m_lines_at_refresh = 0;
    bool m_serial = false;
    bool m_refresh_request = false;
    bool m_ack_request = false;
    int m_bit = 0;
    bool m_listing = false;       // errors are being put into the active list
    bool m_acknowledging = false;  // this pass acknowledges instead of reading
    TDriveSequence m_seq;
    bool m_seen_error = false;
    bool m_seen_warning = false;
    bool m_seen_known = false;
    // The two error words: a read without the drive's value (refused, unanswered, in doubt, or
    // its answer withdrawn later) lists no error of a word kept from before; the list shows
    // that it could not be read until a read in step. The error flags follow the status
    // register (TGlob::servo_flags_from_register), never set from a word of this window's own.
    TLiveReads m_live;
    QString m_words_unread;
    TCaptionTable m_captions;
};

// With true opens the error window and registers it as "fehler" (nothing when it is open);
// with false closes it.
void menu_fehler(bool open);

}  // namespace tvx
