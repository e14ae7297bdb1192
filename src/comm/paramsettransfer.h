#pragma once
// The steps that move a whole parameter set between the object table and the drive, built as
// drive sequences from the table's scan as it is when they are built (the table does not change
// while they run: the transfer holds exclusive mode):
// - into the drive: the command that prepares the drive for a parameter set, every object the
//   loaded file held, the position objects of each selected set the file holds (the pointer
//   read first and put back at the end), the speed limit once more;
// - from the drive: every object of the save lists, then the position objects of each selected
//   set, into the table; the table keeps no value the drive did not give.
// What the drive refused, or answered with an error that counts as done, is counted and named
// for the window's messages and error report.
#include "comm/commblock.h"
#include "comm/drivesequence.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tvx {

class TPosition_set;

class TParamSetTransfer {
public:
    // Called once per object done (and once per object the scan passes over).
    using Progress = std::function<void()>;

    TParamSetTransfer(TCommProc& proc, TCommblock& block, TPosition_set* sets, Progress progress);

    // The download's steps, for the first `sets_in_file` of the selected sets (an incomplete
    // file lacks the others: their empty values would land in the drive's set 0).
    void add_download(TDriveSequence& seq, int sets_in_file);
    void add_upload(TDriveSequence& seq);
    // Forgets what an earlier run counted.
    void clear_counts();

    int refused() const { return m_refused; }
    int accepted() const { return m_accepted; }
    // Each refused object once, named with its position set where it has one.
    const QStringList& refused_names() const { return m_refused_names; }
    // Report lines of the error answers that counted as done.
    const QStringList& accepted_lines() const { return m_accepted_lines; }
    // "N objects were refused by the servo ...: a, b." and "N objects could not be read ...",
    // the latter naming the file that was therefore not written (when there is one).
    QString refused_text() const;
    QString not_read_text(const QString& file_name) const;
    // A save the drive did not confirm (the drive was not restarted); an upload given up on
    // because the line stayed out of step (the file was not written).
    static QString save_unconfirmed_text(const QString& answer);
    static QString out_of_step_text(const QString& file_name);

    // The objects whose error answer counts as done inside the object loops.
    static bool accepts_error(const QString& name);

private:
    void add_object_write(TDriveSequence& seq, const tCommObject& obj, std::uint32_t set, bool errors_accepted);
    void add_object_read(TDriveSequence& seq, const tCommObject& obj, bool value_kind, std::uint32_t set);
    // The position-set pointer: read before the sets, put back after them.
    void add_pointer_save(TDriveSequence& seq);
    void add_pointer_restore(TDriveSequence& seq);
    // What the drive answered to the write just done.
    void written(const QString& name, bool pos, std::uint32_t set, std::int32_t value);
    void note_refused(const QString& name, bool pos, std::uint32_t set);

    TCommProc& m_proc;
    TCommblock& m_block;
    TPosition_set* m_sets;
    Progress m_progress;
    int m_refused = 0;
    int m_accepted = 0;
    QStringList m_refused_names;
    QStringList m_accepted_lines;
    std::uint32_t m_saved_pointer = 0;
};

}  // namespace tvx
