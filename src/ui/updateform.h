#pragma once
// Base class of every window that exchanges values with the drive. The task list calls
// ser_Update once per tick, and each call does one small step of the window's drive dialogue
// (start a request, take its answer, or local work) and returns at once. The dialogues are
// written as drive sequences (comm/drivesequence.h), which run one such step per call.
#include <QString>
#include <QWidget>

#include <cstdint>

namespace tvx {

enum : std::uint8_t { prog_read_basic = 0, prog_update = 1 };

class tUpdateForm : public QWidget {
    Q_OBJECT
public:
    explicit tUpdateForm(QWidget* parent = nullptr);
    ~tUpdateForm() override;

    // One step; 1 when the dialog is finished and is to be closed.
    virtual std::uint8_t ser_Update() = 0;
    // Back to the not-yet-read look, so nothing stale shows while values are read again.
    virtual void win_reset() = 0;
    // Called on every task before a global reset.
    virtual void before_reset() {}
    // Every caption and item text from the language texts.
    virtual void set_strings() = 0;
    // The window leaves the task list (closed by it, or done): a stop it still owes the drive
    // is handed to the communication processor, which sends it after the window has gone.
    virtual void leaving() {}

    // Drops a pending answer, returns to the first reading at step 0, clears the write,
    // restore and close flags and calls win_reset.
    void reset();
    std::uint8_t get_state() const { return state; }
    void set_state(std::uint8_t new_state, std::int32_t& counter);
    // Reports a step number the dialog does not know, once, and starts the dialog afresh.
    void badstate();
    // "Old values are restored!"
    void msg_restore();
    // Shows state and step in the caption (step display of the expert menu).
    void debug_what_ctr();
    // The handle the processor knows this window by.
    const void* handle() const { return this; }

    bool written = false;
    bool restoring = false;
    bool close_request = false;
    bool inhibited = false;
    std::int32_t what_ctr = 0;
    std::uint8_t state = prog_read_basic;
    QString task_name;
    // The main window: closes through the window system and never becomes an MDI child.
    bool main_form = false;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The mouse cursor of the whole application: hourglass while a dialog reads its first values.
void set_application_busy_cursor(bool busy);

}  // namespace tvx
