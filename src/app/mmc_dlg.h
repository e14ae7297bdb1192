#pragma once
// The memory-card window: copies the drive's parameter set to a file on the drive's memory
// card or loads one from the card into the drive, sets the file name the drive uses for both
// and the card options (load after reset, take the newest file). The program never touches
// the card's files itself: it writes names and options into the drive and starts each job with
// a bit of seqc_opmode, which the drive clears when the job has ended. While a copy runs the
// window holds exclusive mode and the main window's menus are hidden. Task "mmc".
// The controls are the form's (mmc_form.h); the copy jobs are in mmc_copy.cpp.
#include "app/mmc_form.h"
#include "comm/drivesequence.h"
#include "ui/exclusivehold.h"
#include "ui/updateform.h"

#include <QString>

#include <cstdint>

namespace tvx {

class TCommProc;

class Tmmc_dlg : public tUpdateForm, public Tmmc_Form {
    Q_OBJECT
public:
    // Bits of seqc_opmode (cleared by the drive when it has done the job) and of rs232_stat_sum.
    enum : int { bit_update_names = 23, bit_copy_to_card = 26, bit_load_from_card = 27 };
    enum : int { bit_output_stage = 14, bit_warning = 16, bit_error = 17, bit_card_ready = 22 };

    // Longest waits for the drive to clear a job bit: names, and a copy in either direction.
    // A drive that takes longer is given up on with a message.
    int names_limit_ms = 10000;
    int copy_limit_ms = 120000;

    explicit Tmmc_dlg(QWidget* parent = nullptr);
    ~Tmmc_dlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void before_reset() override;
    void set_strings() override;

    void set_direction(std::uint8_t direction);
    std::uint8_t direction() const { return m_direction; }

    void exchange_values(bool show);

    // Handlers.
    void OKBtnClick();
    void CancelBtnClick();
    void But_servo_to_mmcClick();
    void But_mmc_to_servoClick();
    void but_send_name0Click();
    void but_send_name1Click();

    // A copy is running (exclusive mode held).
    bool copying() const { return m_hold.exclusive(); }

protected:
    // F1 opens the help file.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The values the window works with; the restore point has the same layout.
    struct Record {
        std::uint32_t name0 = 0;
        std::uint32_t name1 = 0;
        bool reread_names = false;
        bool card = false;  // card ready and serial connection
        std::uint32_t conf = 0;
        bool reread_options = false;
        std::uint32_t opmode = 0;
        std::uint32_t stat_sum = 0;
        bool send_name0 = false;
        bool send_name1 = false;
        bool to_card = false;
        bool to_drive = false;
    };

    // What the window does next when no drive sequence runs: a restore, a close, the job the
    // user asked for, or the status poll.
    std::uint8_t dispatch();
    // The drive sequences, one per job.
    void build_first_read();
    void build_send_names();
    void build_options();
    void build_drive_to_card();
    void build_card_to_drive();
    void build_reread_names();
    void build_reread_options();
    void build_restore();
    void build_status_poll();
    // The drive's names update (bit 23 of the command word) and its wait, cut short when
    // `cut_short` gives true; part of the first read and of every re-read of the names.
    TDriveSequence names_update(Record& rec, TDriveSequence::Check cut_short);
    // The command word and the status read fresh, with the question about the output stage
    // (asked again after Yes); No ends the job with its message. Then the copy begins: the
    // window takes exclusive mode and writes the job bit.
    void add_copy_start(bool& request, bool load);
    // The wait for the drive to clear the job bit, every 50 ms.
    void add_copy_wait(int job_bit);
    // The end of a copy without a restart of the drive (every task reads afresh); of a load
    // from the card with the restart.
    void finish_copy();
    void finish_load_from_card();
    // A copy's wait: true when it has to end without the drive's word (aborted or too long).
    bool copy_wait_failed();
    // The copy failed for the reason given (the first reason is kept).
    void copy_failed(const QString& why);
    // A read of the copy's words; one that brings no value fails the copy.
    void read_copy_word(const QString& object, std::uint32_t& field);
    // Whether the line faulted since the copy began (a restart of the drive may hide behind it).
    bool line_faulted_since_start() const;
    // Ends a failed copy here: the request is dropped, the user told why, and nothing that
    // depends on the copy goes out.
    void add_failure_exit(bool& request);
    void end_failed_copy();
    // A name typed for the load (0) or the copy (1) is checked and marked for sending; a name
    // the drive cannot store is reported and replaced by blanks.
    void send_name(TUpdateEdit& edit, bool& request, int blanks);
    // A word read into a field of a record; a read that brings no value leaves 0.
    void read_word(TDriveSequence& seq, const QString& object, std::uint32_t& field);
    void status_poll_result();
    void clear_requests();
    void clear_option_changes();
    bool card_rule_serial() const;
    // The waits for a job bit: starts the clock, and tells whether the limit has passed.
    void start_wait();
    void end_wait();
    bool wait_over(int limit_ms) const;
    QString wait_failed_text(bool aborted) const;
    static QString names_failed_text();

    // How a copy's wait ended.
    enum class CopyEnd : std::uint8_t { waiting, done, failed };
    // After a load from the card: what the drive is told.
    enum class AfterLoad : std::uint8_t { save_and_reset, reset, nothing };

    // The objects the window works with.
    static const QString k_conf;
    static const QString k_name0;
    static const QString k_name1;
    static const QString k_opmode;
    static const QString k_stat;
    static TCommProc& proc();
    static bool has(std::uint32_t word, int bit) { return (word & (1u << bit)) != 0; }

    TDriveSequence m_seq;
    bool m_poll_again = false;
    bool m_names_cut = false;  // the names update's wait was cut short
    bool m_restored = false;   // Cancel's restore has been written
    CopyEnd m_copy_end = CopyEnd::waiting;
    // Why the running copy failed (empty: it has not); whether the drive was seen running the
    // job; the line's faults as it began.
    QString m_copy_failure;
    bool m_copy_seen_running = false;
    std::uint64_t m_copy_faults = 0;
    AfterLoad m_after_load = AfterLoad::save_and_reset;
    std::uint8_t m_direction = card_to_drive;
    Record m_work;
    Record m_restore;
    bool m_kept_send0 = false;
    bool m_kept_send1 = false;
    bool m_ok_request = false;
    // Cancel pressed while the drive works on a copy: the wait ends at the next step.
    bool m_abort_request = false;
    std::int64_t m_wait_start = 0;
    // The window ends its own copy (its own reset of every task follows).
    bool m_finishing = false;
    TExclusiveHold m_hold;
};

// Opens the memory-card window anew in the direction given (an open one is closed first).
bool menu_mmc(int direction);

}  // namespace tvx
