#pragma once
// What the windows that move whole parameter sets share: while one runs, it alone talks to
// the drive (the task list's exclusive mode, every other window inhibited and reset) and the
// main window's menus, speed buttons and status panel are hidden, so nothing else can be
// started. The hold gives both back when it is released, and at the latest when it is
// destroyed with its window, so that no path out of a transfer leaves the program locked.
#include "comm/drivesequence.h"

#include <QString>

namespace tvx {

class tUpdateForm;

class TExclusiveHold {
public:
    TExclusiveHold() = default;
    ~TExclusiveHold();
    TExclusiveHold(const TExclusiveHold&) = delete;
    TExclusiveHold& operator=(const TExclusiveHold&) = delete;

    // Hides the main window's menu bar (until release).
    void hide_menus();
    // Exclusive mode for `form` (it must be registered), every other task reset; the menus
    // are hidden too.
    void take(const tUpdateForm& form);
    // Exclusive mode ends (with `reset`, every task is reset, the holder included) and the
    // menus come back. Nothing happens for what is not held.
    void release(bool reset);

    bool exclusive() const { return m_exclusive; }
    bool menus_hidden() const { return m_menus_hidden; }

private:
    bool m_exclusive = false;
    bool m_menus_hidden = false;
};

// "Please disable the output stage NOW!" with Yes and No, asked before parameters are loaded
// into a drive whose output stage is enabled; true when the user answers Yes (the caller reads
// the status again and goes on only when the stage is off).
bool ask_disable_output_stage();

// The same as steps of a drive sequence: the drive's status word read fresh (kept in the status
// register and given to `status`) and, while it says the output stage is enabled, the question,
// the status read again after Yes. After No, `refused` runs, the user is told that the
// parameter set was not loaded (unless `tell_not_loaded` is false: a job that loads none), and
// the sequence stops. A read that brings no value (refused, in doubt, timed out) is no status:
// `refused` runs, the user is told the status was not read, and the sequence stops.
// Why a decision on the status word is not taken: the word, named for the user, could not be
// read (`reason`: the drive's refusal or that no answer came; empty: no answer).
QString status_not_read_text(const QString& reason);

void add_output_stage_check(TDriveSequence& seq, TDriveSequence::Action refused,
                            TDriveSequence::ValueSink status = {}, bool tell_not_loaded = true);

}  // namespace tvx
