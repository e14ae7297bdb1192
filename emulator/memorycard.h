#pragma once
// The drive's memory card. The program never touches the card's files: it writes a file name
// (mmc_filename0/1, four characters each, the first in the top byte) and the options
// (mmc_conf: bit 0 load after reset, bit 1 take the newest file), and starts a job with a bit
// of seqc_opmode that the drive clears when the job has ended: bit 23 update the names, bit 26
// copy the drive's parameter set to the card, bit 27 load a file from the card into the drive.
// Bit 22 of rs232_stat_sum says the card is in and initialised.
//
// The card starts out missing; tests insert one. Knobs: a full card (a copy to it fails and
// the card drops out), jobs that never finish, a warning after a load. A failed copy leaves
// its command bit set and the card not ready, as the drive does until it is reset.
#include "emulator/drivemodel.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace tvx::emu {

class MemoryCard final : public DriveModel {
public:
    static constexpr int bit_ready = 22;     // rs232_stat_sum
    static constexpr int bit_warning = 16;   // rs232_stat_sum
    static constexpr int bit_error = 17;     // rs232_stat_sum
    static constexpr int bit_names = 23;     // seqc_opmode
    static constexpr int bit_to_card = 26;   // seqc_opmode
    static constexpr int bit_to_drive = 27;  // seqc_opmode

    // ---- knobs
    // A card goes in; it is ready once its initialisation time has passed.
    void insert();
    void remove();
    // Files the card holds at most; a copy of a new file beyond that fails.
    void set_capacity(int files) { m_capacity = files; }
    // Jobs stay running: their command bits are never cleared.
    void set_never_finish(bool on) { m_never_finish = on; }
    // How long the card takes to initialise, to update the names, and for a copy.
    void set_init_ms(int ms) { m_init_ms = ms; }
    void set_names_ms(int ms) { m_names_ms = ms; }
    void set_copy_ms(int ms) { m_copy_ms = ms; }
    // The drive reports a warning after the next loads from the card.
    void set_warning_after_load(bool on) { m_warn_after_load = on; }

    // ---- the card's content
    bool present() const { return m_present; }
    bool ready() const;
    // A file of object values by name (eight characters, blanks kept), newest last.
    void add_file(const QString& name, const std::map<QString, qint32>& values);
    QStringList file_names() const;
    // An object's value in a file; false when the file or the object is not there.
    bool file_value(const QString& file, const QString& object, qint32* value) const;
    int copies_to_card() const { return m_to_card; }
    int loads_into_drive() const { return m_to_drive; }

    // The name that four-character words spell, and back (blank-padded).
    static QString word_text(quint32 word);
    static quint32 text_word(const QString& four);

    void bind(DriveContext& d) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;
    void on_tick(DriveContext& d, qint64 now_us) override;
    qint64 next_tick_us() const override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    struct File {
        QString name;
        std::vector<std::pair<int, std::vector<qint32>>> values;  // object index, its copies
        int age = 0;                                              // higher is newer
    };
    struct Job {
        int bit = -1;
        qint64 due = -1;
    };

    quint32 read(DriveContext& d, int index) const;
    void write(DriveContext& d, int index, quint32 value);
    void set_status_bit(DriveContext& d, int bit, bool on);
    void finish(DriveContext& d, const Job& job);
    void update_names(DriveContext& d);
    bool copy_to_card(DriveContext& d);
    bool load_from_card(DriveContext& d);
    QString current_name(DriveContext& d) const;
    void show_name(DriveContext& d, const QString& name);
    File* find(const QString& name);

    const ObjectTable* m_objs = nullptr;
    int m_conf = -1, m_name0 = -1, m_name1 = -1, m_opmode = -1, m_stat = -1;
    bool m_present = false;
    qint64 m_ready_at = -1;  // initialised from then on (microseconds); -1: not yet started
    bool m_failed = false;   // a copy failed: the card is out of service until reinserted or reset
    qint64 m_now = 0;
    bool m_init_pending = false;
    int m_capacity = 64;
    bool m_never_finish = false;
    bool m_warn_after_load = false;
    int m_init_ms = 300;
    int m_names_ms = 100;
    int m_copy_ms = 1000;
    std::vector<Job> m_jobs;
    std::vector<File> m_files;
    int m_age = 0;
    int m_to_card = 0;
    int m_to_drive = 0;
    bool m_own_write = false;
    unsigned m_raised = 0;  // status bits this model set (warning, error)
    bool m_clear_raised = false;
    bool m_restarted = false;
    QString m_kept_name;  // the file name across a reset
};

}  // namespace tvx::emu
