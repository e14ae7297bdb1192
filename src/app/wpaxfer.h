#pragma once
// The transfer window of whole parameter sets, task "xwpa". It holds the task list's
// exclusive mode and hides the main window's menus while it moves the parameter set between
// the object table and the drive, one request per tick, and shows the progress in its
// caption:
// - into the drive (direction 0): every object the loaded file held, every position object
//   of the selected sets, the speed limit once more; then "SAVE!" and "RESET!";
// - from the drive (direction 1): every object of the save lists and the selected position
//   sets into the object table, then the table as a parameter-set file (none for a report).
// A reset of the windows while it runs (the drive was lost and the link recovered) ends it
// with "Transfer aborted!": an object whose answer was lost would otherwise be skipped.
#include "comm/commblock.h"
#include "comm/drivesequence.h"
#include "comm/paramsettransfer.h"
#include "ui/exclusivehold.h"
#include "ui/updateform.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QProgressBar;

namespace tvx {

class Twpaxfer : public tUpdateForm {
    Q_OBJECT
public:
    using Completion = std::function<void()>;

    explicit Twpaxfer(QWidget* parent = nullptr);
    // Error answers are shown again, exclusive mode ends with a reset of every task, the
    // error report of a download comes up, the completion runs (after a complete read) and
    // the menus come back.
    ~Twpaxfer() override;

    // Direction 0 writes the object table (just loaded from `file_name`) into the drive;
    // direction 1 reads the parameter set from the drive, writes it to `file_name` when that
    // is not empty and then runs `completion`.
    void start_transfer(int direction, Completion completion, const QString& file_name);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    // The caption is written again at the next change of the percentage.
    void set_strings() override { setWindowTitle(QString()); }
    void before_reset() override;

    // Progress: the caption shows the caption format with the percentage, then "%".
    void init_progress(int total, const QString& format);
    void set_progress(int n);
    int shown_percentage() const { return m_shown; }

    // The notice "Data transferred!" at the end of a read (a report switches it off).
    bool closing_notice = true;
    // Format of the caption from the next change of the percentage on (one "%d").
    QString caption_format;
    bool finished = false;
    bool download_done = false;
    bool aborted() const { return m_abort_request; }
    // A read from the drive under way (or cut short): the object table holds part of the
    // drive's values and part of what it held before.
    bool fills_table() const { return m_direction == 1 && !finished; }
    // Objects the drive refused (their error answers are in the error report) and objects
    // whose error answer counts as done.
    int refused_count() const { return m_steps ? m_steps->refused() : 0; }
    int accepted_error_count() const { return m_steps ? m_steps->accepted() : 0; }
    // Whether the drive confirmed "SAVE!" (download).
    bool save_confirmed() const { return m_save_confirmed; }
    // The lines of the error report of a finished download (empty when it had none).
    const QStringList& error_report() const { return m_report; }

    QProgressBar* progress = nullptr;

protected:
    // The frame gets no buttons: a transfer cannot be stopped halfway by the user.
    void showEvent(QShowEvent* event) override;

private:
    // Where the transfer stands; each phase is one drive sequence.
    enum class Phase : std::uint8_t {
        closed,    // nothing to do: the window closes
        download,  // into the drive: the output stage off, every object, the position sets, the
                   // speed limit
        verify,    // after line faults: every value written read back and compared
        rewrite,   // what the drive did not hold written again
        save,      // SAVE! and RESET!
        upload,    // from the drive: every object and the selected position sets
    };

    void show_progress_caption();
    void abort_transfer();
    // Builds the drive sequence of the present phase.
    void build_phase();
    // Into the drive: the output stage off (first time only), the parameter set's steps.
    void build_download();
    // The save and the restart.
    void build_save();
    // The next phase of a download after one has ended; 1 closes the window.
    std::uint8_t download_phase_ended();
    std::uint8_t next_phase(Phase phase);
    // Ends a download without "SAVE!", telling the user why.
    std::uint8_t stop_download(const QString& why);
    // A phase's sequence has ended: what follows it; 1 closes the window.
    std::uint8_t phase_ended();
    // The end of a download, with or without the restart.
    std::uint8_t finish_download();
    // Starts (or starts again) reading the whole set from the drive.
    void begin_upload(TCommblock& block);
    void finish_upload();

    TExclusiveHold m_hold;
    TDriveSequence m_seq;
    Phase m_phase = Phase::upload;
    Completion m_completion;
    QString m_file_name;
    int m_direction = 1;
    bool m_abort_armed = false;
    bool m_abort_request = false;
    int m_total = 0;
    int m_done = 0;
    int m_shown = -1;
    // The parameter set's steps, and what the drive refused of them.
    std::optional<TParamSetTransfer> m_steps;
    bool m_save_confirmed = false;
    bool m_reset_sent = false;
    int m_sets_in_file = TCommblock::C_POS_SETS;
    // A download with line faults is verified before it is saved: started again at most once
    // after the drive restarted, verified at most this often.
    static constexpr int k_verifications = 4;
    int m_download_round = 0;
    int m_verifications = 0;
    std::uint64_t m_faults_at_phase = 0;
    // The line went out of step or failed during an upload (a time-out or a cut answer may
    // hide a restart, after which the drive holds other values): it is read again, at most
    // this often.
    static constexpr int k_upload_repeats = 2;
    // A save whose answer was lost or out of step: the set is read back and saved again, at
    // most this often.
    static constexpr int k_saves_in_doubt = 2;
    int m_saves_in_doubt = 0;
    bool m_save_in_doubt = false;
    QString m_save_doubt;  // the answer that came instead of the confirmation ("" none)
    int m_upload_repeats = 0;
    std::uint64_t m_out_of_step_at_start = 0;
    std::uint64_t m_faults_at_upload = 0;
    QStringList m_report;
};

}  // namespace tvx
