#pragma once
// The firmware download: brings the drive's boot loader into its service mode, switches it to
// the chosen rate, sends the checked S-record file line by line (each line answered by the
// loader) and starts the new firmware. A drive window holding the task list's exclusive mode.
#include "comm/drivesequence.h"
#include "ui/updateform.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tvx {

class Tfirmwaredlg : public tUpdateForm {
    Q_OBJECT
public:
    // Longest wait for the loader's answer to "BOOT?", and for "%" after "run".
    static constexpr int boot_answer_ms = 3000;
    static constexpr int run_answer_ms = 5000;
    // Per S-record line, and the "#" answers one line may get before the download fails.
    static constexpr int line_answer_ms = 6000;
    static constexpr int resend_limit = 20;

    // `lines`: the file's records, already checked.
    Tfirmwaredlg(std::int32_t boot_rate, const QString& file_name, const QStringList& lines, QWidget* parent = nullptr);
    ~Tfirmwaredlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void set_reset_visible(bool drive_was_online);
    void show_result(bool success);
    void show_progress(int lines_sent);

    void but_cancelClick();
    void but_resetClick() { m_reset_requested = true; }
    void but_okClick() { m_ok_clicked = true; }

    int total_lines() const { return static_cast<int>(m_lines.size()); }
    int lines_sent() const { return m_sent; }
    int progress_percent() const { return m_percent; }
    std::int32_t boot_rate() const { return m_boot_rate; }
    QString file_name() const { return m_file_name; }

    QLabel* Label1 = nullptr;
    QProgressBar* gau_1 = nullptr;
    QPushButton* but_cancel = nullptr;
    QPushButton* but_reset = nullptr;
    QPushButton* but_ok = nullptr;

private:
    // Where the dialogue stands, for the step display of the expert menu.
    enum Step : std::int32_t {
        step_wait_for_reset = 2,
        step_catch_loader = 5,
        step_leave_firmware = 10,
        step_switch_rate = 13,
        step_next_record = 16,
        step_record_answer = 17,
        step_back_to_9600 = 18,
        step_start_firmware = 19,
        step_result = 21,
        step_ask_loader = 51,
        step_failed = 80,
    };
    // The dialogue's parts, each a drive sequence of its own.
    enum class Phase : std::uint8_t { prepare, catch_loader, download, failed, closing };

    void build_prepare();
    TDriveSequence leave_firmware();
    void build_catch_after_reset();
    void build_catch_switched_on();
    void build_download();
    void build_failure();
    // Ends the dialogue when the user has cancelled (the drive is not touched further).
    void cancel_point(bool reset_processor);
    // Waits `ms`; a cancel meanwhile ends the dialogue.
    void wait_unless_cancelled(std::function<std::uint32_t()> ms);
    // Waits for the loader's answer to the line just sent (or the user's cancel) at most
    // `ms`; `judge` gets whether the time ran out. The next line goes out in the next tick.
    void await_loader(std::uint32_t ms, std::function<bool()> answered, std::function<void(bool late)> judge);
    void judge_catch(bool late);
    void judge_record(bool late);
    void judge_run(bool late);
    bool loader_answered() const;
    // Cancel before the loader was caught: the drive is not touched further.
    void end_not_booted(bool reset_processor);
    // Cancel, an error or a time-out once the loader runs: the red result window.
    void fail(int text_number);
    // "No communication!": back to the drive at 9600 and close.
    void end_no_communication();
    void reconnect(std::uint8_t mode, std::int32_t rate);
    bool cancelled() const;
    void show_step(Step step) { what_ctr = step; }

    TDriveSequence m_seq;
    Phase m_phase = Phase::prepare;
    std::int32_t m_boot_rate;
    QString m_file_name;
    QStringList m_lines;
    int m_sent = 0;
    int m_resends = 0;
    int m_attempt = 0;
    std::int32_t m_delay = 0;
    bool m_resend = false;
    QString m_last_line;
    bool m_reset_requested = false;
    bool m_ok_clicked = false;
    bool m_drive_was_online = false;
    int m_percent = -1;
};

// Chooses the file (from `folder`, or the configured or default firmware folder when empty),
// checks it whole, asks the transfer rate and opens the download window.
void start_firmware_download(const QString& folder);

// The folder the firmware file dialog opens in next (kept between downloads).
QString firmware_dialog_folder();
void set_firmware_dialog_folder(const QString& folder);

}  // namespace tvx
