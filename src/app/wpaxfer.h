#pragma once
// The transfer window of whole parameter sets: it holds the task list's exclusive mode and
// hides the main window's menus while it reads every object of the save lists and the
// selected position sets from the drive into the object table, one request per tick, and
// shows the progress in its caption. Registered as task "xwpa". So far it reads only (the
// report and a parameter-set file taken from the drive); writing a file into the drive is
// not built yet.
#include "comm/commblock.h"
#include "ui/exclusivehold.h"
#include "ui/updateform.h"

#include <QString>

#include <cstdint>
#include <functional>

class QProgressBar;

namespace tvx {

class Twpaxfer : public tUpdateForm {
    Q_OBJECT
public:
    using Completion = std::function<void()>;

    // First step of each direction.
    enum : std::int32_t { start_download = 100, start_upload = 500, step_close = 99 };

    explicit Twpaxfer(QWidget* parent = nullptr);
    // Error answers are shown again, exclusive mode ends with a reset of every task, the
    // completion runs (after a complete read) and the menus come back.
    ~Twpaxfer() override;

    // Direction 1 reads the parameter set from the drive, writes it to `file_name` when that
    // is not empty and then runs `completion`. Direction 0 (into the drive) is not available.
    void start_transfer(int direction, Completion completion, const QString& file_name);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override {}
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
    bool abort_armed = false;

    QProgressBar* progress = nullptr;

private:
    void show_progress_caption();
    std::uint8_t upload_step();

    TExclusiveHold m_hold;
    Completion m_completion;
    QString m_file_name;
    int m_direction = 1;
    std::int32_t m_start_step = start_upload;
    bool m_abort_request = false;
    int m_total = 0;
    int m_done = 0;
    int m_shown = -1;

    // the scan
    tCommObject m_obj;
    bool m_value_kind = true;
    bool m_more = false;
    std::uint32_t m_set = 0;
    std::uint32_t m_saved_pointer = 0;
};

}  // namespace tvx
