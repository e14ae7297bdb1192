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
// A download keeps what it wrote: after line faults the window reads it all back (add_verify),
// writes again what the drive does not hold (add_rewrite), or, when the drive lost values it
// had taken cleanly (it restarted), starts the download again, before anything is saved.
// The operating mode goes without the memory-card command bits, and the positioning command
// word is never written from a file (its bit 0 is a stop).
#include "comm/commblock.h"
#include "comm/drivesequence.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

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
    // Reads back every object the download wrote and the drive took as written, and compares
    // (position objects in their set, the pointer put back after them). Returns the number of
    // reads.
    int add_verify(TDriveSequence& seq);
    // What the last verification found.
    enum class Verified : std::uint8_t {
        same,       // the drive holds every value taken, each read beyond doubt
        differs,    // some values are not (or not surely) in the drive: write them again
        restarted,  // values the drive had taken cleanly are gone: the drive restarted
        unsure,     // the line faulted after the last read: read everything again
    };
    Verified verified() const;
    // Some write's outcome is not known (not sent for want of the set, or answered around a
    // line fault): the drive is read back before anything is saved.
    bool any_in_doubt() const;
    // The sets' writes went out without a read of the pointer in front: a refusal or an
    // accepted error inside a set may have been its pointer's, the set's fields then in
    // another set. True when one came: every set's entry is then in doubt and read back.
    bool sets_in_doubt();
    // Writes again what the last verification found different; returns the number of writes.
    int add_rewrite(TDriveSequence& seq);
    // The objects the last verification found different, named with their set.
    QStringList differing_names() const;
    // Forgets what an earlier run counted.
    void clear_counts();
    // The line was found out of step: what the drive answered to each write not yet found in
    // the drive may have been another request's answer, a refusal as much as an "OK!". The
    // next verification reads those back too, refused ones included, and the refusals are
    // named anew by what the drive holds and answers then.
    void outcomes_in_doubt();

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
    // The position sets of which at least one object could not be read (their pointer refused
    // or not held), in the order found.
    const QList<std::uint32_t>& unread_sets() const { return m_unread_sets; }
    // "Position sets not read from the servo: 2, 5." (empty: none).
    QString unread_sets_text() const;
    // A save the drive did not confirm (the drive was not restarted); an upload given up on
    // because the line stayed out of step or kept failing (the file was not written).
    static QString save_unconfirmed_text(const QString& answer);
    static QString out_of_step_text(const QString& file_name);
    static QString line_faults_text(const QString& file_name);
    // A download that ended without "SAVE!": the drive restarted again, or values stayed
    // different after the line faults.
    static QString restarted_text();
    QString not_verified_text() const;

    // The objects whose error answer counts as done inside the object loops.
    static bool accepts_error(const QString& name);

private:
    // One write of the download, and what became of it.
    struct Written {
        // skipped: not sent, the drive refused the selection of its position set
        enum class Outcome : std::uint8_t { pending, good, refused, accepted, skipped };
        QString name;
        bool pos = false;
        std::uint32_t set = 0;
        std::int32_t value = 0;
        bool is_signed = false;
        bool errors_accepted = false;
        bool readable = true;  // compared on verification (not write-only, not superseded)
        Outcome outcome = Outcome::pending;
        std::uint64_t faults_before = 0;  // line fault count as the write went out
        std::uint64_t faults_after = 0;   // and as its answer came
        // the last verification
        bool checked = false;
        bool differs = false;
        bool doubtful = false;  // the read did not surely bring the drive's value
        bool got = false;
        std::uint32_t read = 0;
        std::uint64_t serial = 0;
        bool held = false;  // a verification found it in the drive once
        int pass = 0;       // the download or rewrite that wrote it last
        bool outcome_in_doubt = false;  // the line went out of step after it was answered
    };
    // Adds the write of entry `index` of m_written; a position object's only while the drive
    // took the selection of its set (else it would land in another set).
    void add_written(TDriveSequence& seq, std::size_t index);
    // Adds steps that run only while the drive took the selection of the set, in place of a
    // position object's access.
    void add_in_selected_set(TDriveSequence& seq, const TDriveSequence& steps);
    void note_written(std::size_t index);
    // Whether no line fault came between the write of `index` and the answer of the next one:
    // the drive surely took its value.
    bool written_cleanly(std::size_t index) const;
    // Adds, in the download's order, the steps for the entries `pick` chooses: the normal
    // objects, then each set's position objects after the pointer's write, the pointer put
    // back at the end. Returns the number of entries.
    int add_for_entries(TDriveSequence& seq, const std::function<bool(const Written&)>& pick,
                        const std::function<void(TDriveSequence&, std::size_t)>& add);
    void add_object_write(TDriveSequence& seq, const tCommObject& obj, std::uint32_t set, bool errors_accepted);
    void add_object_read(TDriveSequence& seq, const tCommObject& obj, bool value_kind, std::uint32_t set);
    // The position-set pointer: read before the sets, put back after them.
    void add_pointer_save(TDriveSequence& seq);
    void add_pointer_restore(TDriveSequence& seq);
    // What the drive answered to the write just done.
    void written(const QString& name, bool pos, std::uint32_t set, std::int32_t value);
    void note_refused(const QString& name, bool pos, std::uint32_t set);
    // The refusals of the download counted again from what became of each write.
    void recount_refusals();

    TCommProc& m_proc;
    TCommblock& m_block;
    TPosition_set* m_sets;
    Progress m_progress;
    int m_refused = 0;
    int m_accepted = 0;
    QString user_name(const QString& object) const;
    QStringList m_refused_names;
    QList<std::uint32_t> m_unread_sets;
    QStringList m_accepted_lines;
    std::uint32_t m_saved_pointer = 0;
    std::vector<Written> m_written;
    int m_pass = 0;
    std::uint64_t m_faults_at_verify = 0;  // line fault count as the verification began
    std::uint64_t m_faults_at_read = 0;    // and as its last read was answered
    bool m_tail_fault = false;             // a line fault after the last read
    bool m_set_selected = true;            // the drive took the last selection of a position set
};

}  // namespace tvx
