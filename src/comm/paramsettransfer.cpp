/*
 * Builds the steps that load a parameter set from the block into the servo, read it back, write
 * again what differs, and read a set from the servo into the block. The add methods only append
 * steps to a TDriveSequence; the functions inside them run later, when the drive has answered, so
 * state such as m_set_selected must be read there and not while building. The download records its
 * writes in m_written, and the verify, the verdict and the rewrite work from those entries. A
 * verify or rewrite chooses its entries while it is built, so the sequence before it must have run
 * by then. Position sets share one selection in the drive, which is saved first and put back at
 * the end.
 */
#include "comm/paramsettransfer.h"

#include "comm/comm_error.h"
#include "comm/commandwords.h"
#include "comm/commenvironment.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "comm/writeledger.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"

#include <algorithm>

namespace tvx {

namespace {

// Writing this object selects the position set that the set objects then refer to, so it has to go
// out before the fields of a set.
const QString k_pointer = QStringLiteral("posi_bus0_pointer");

// What failed, in words that read right for one object and for more.
struct CountedText {
    // Holds the number 1 in its own words and has no placeholder, so it is used without Format.
    OwnText one;
    OwnText many;  // %d: the number
};
const CountedText k_not_read{{"1 Objekt konnte nicht aus dem Servo gelesen werden", "1 object could not be read from the servo",
                              "1 objet n'a pas pu être lu dans le servo"},
                             {"%d Objekte konnten nicht aus dem Servo gelesen werden",
                              "%d objects could not be read from the servo", "%d objets n'ont pas pu être lus dans le servo"}};
const OwnText k_sets_not_read{"Positionssätze, die nicht aus dem Servo gelesen werden konnten: %s.",
                              "Position sets that could not be read from the servo: %s.",
                              "Jeux de positions qui n'ont pas pu être lus dans le servo : %s."};
const CountedText k_refused{{"1 Objekt hat der Servo nicht angenommen (siehe Fehlerbericht)",
                             "1 object was refused by the servo (see the error report)",
                             "1 objet a été refusé par le servo (voir le rapport d'erreurs)"},
                            {"%d Objekte hat der Servo nicht angenommen (siehe Fehlerbericht)",
                             "%d objects were refused by the servo (see the error report)",
                             "%d objets ont été refusés par le servo (voir le rapport d'erreurs)"}};
const OwnText k_in_set{"%s (Positionssatz %d)", "%s (position set %d)", "%s (jeu de positions %d)"};
const OwnText k_accepted_line{"%s (Positionssatz %d): %s (angenommen)", "%s (position set %d): %s (accepted)",
                               "%s (jeu de positions %d): %s (accepté)"};
const OwnText k_file_not_written{"Die Datei %s wurde nicht geschrieben!", "The file %s was not written!",
                                 "Le fichier %s n'a pas été écrit!"};
const OwnText k_save_unconfirmed{
    "Der Servo hat das Speichern nicht bestätigt (Antwort: %s). Die Parameter sind im Servo, aber NICHT gespeichert: "
    "bei einem Neustart oder Ausschalten gehen sie verloren. Der Servo wurde deshalb nicht neu gestartet.",
    "The servo did not confirm the save (answer: %s). The parameters are in the servo but NOT saved: a restart or "
    "switching off loses them. The servo was therefore not restarted.",
    "Le servo n'a pas confirmé la sauvegarde (réponse: %s). Les paramètres sont dans le servo mais NE sont PAS "
    "sauvegardés: un redémarrage ou une mise hors tension les perd. Le servo n'a donc pas été redémarré."};
const OwnText k_out_of_step{"Die Antworten des Servos waren nicht in Ordnung (Leitung außer Tritt). Der Parametersatz konnte nicht "
                            "sicher gelesen werden; die Datei %s wurde nicht geschrieben!",
                            "The servo's answers were out of step. The parameter set could not be read reliably; the "
                            "file %s was not written!",
                            "Les réponses du servo étaient décalées. Le jeu de paramètres n'a pas pu être lu de façon "
                            "sûre; le fichier %s n'a pas été écrit!"};
const OwnText k_line_faults{
    "Die Leitung war während des Lesens gestört (der Servo kann neu gestartet sein). Der Parametersatz konnte nicht "
    "sicher gelesen werden; die Datei %s wurde nicht geschrieben!",
    "The line failed while the parameter set was read (the servo may have restarted). The parameter set could not be "
    "read reliably; the file %s was not written!",
    "La ligne a été perturbée pendant la lecture (le servo a pu redémarrer). Le jeu de paramètres n'a pas pu être lu "
    "de façon sûre; le fichier %s n'a pas été écrit!"};
const OwnText k_restarted{
    "Der Servo ist während des Ladens neu gestartet und hat dabei geschriebene Werte verloren, auch beim zweiten Laden. "
    "Der Parametersatz im Servo ist unvollständig und wurde NICHT gespeichert. Bitte die Verbindung prüfen und die "
    "Datei erneut laden.",
    "The servo restarted during the download and lost values written into it, also when they were written a second "
    "time. The parameter set in the servo is incomplete and was NOT saved. Please check the connection and load the "
    "file again.",
    "Le servo a redémarré pendant le chargement et a perdu des valeurs écrites, aussi lors du second chargement. Le "
    "jeu de paramètres dans le servo est incomplet et n'a PAS été sauvegardé. Veuillez vérifier la liaison et charger "
    "le fichier à nouveau."};
const CountedText k_not_verified{
    {"Nach Störungen auf der Leitung hält der Servo 1 Objekt nicht sicher wie geschrieben. Der Parametersatz wurde "
     "NICHT gespeichert",
     "After faults on the line the servo does not surely hold 1 object as written. The parameter set was NOT saved",
     "Après des perturbations sur la liaison, le servo ne garde pas sûrement 1 objet tel qu'écrit. Le jeu de "
     "paramètres n'a PAS été sauvegardé"},
    {"Nach Störungen auf der Leitung hält der Servo %d Objekte nicht sicher wie geschrieben. Der Parametersatz wurde "
     "NICHT gespeichert",
     "After faults on the line the servo does not surely hold %d objects as written. The parameter set was NOT saved",
     "Après des perturbations sur la liaison, le servo ne garde pas sûrement %d objets tels qu'écrits. Le jeu de "
     "paramètres n'a PAS été sauvegardé"}};
const OwnText k_line_kept_faulting{
    "Die Leitung zum Servo war immer wieder gestört: die geschriebenen Parameter konnten nicht geprüft werden und wurden "
    "NICHT gespeichert.",
    "The line to the servo kept faulting: the parameters written could not be verified and were NOT saved.",
    "La liaison avec le servo a été perturbée sans cesse: les paramètres écrits n'ont pas pu être vérifiés et n'ont "
    "PAS été sauvegardés."};

// At most this many names are listed; the count says how many there are.
constexpr int k_names_listed = 20;

// "2 objects were refused ...: a, b (position set 3)." with the failed objects named.
QString failure_text(const CountedText& what, const QStringList& names)
{
    // The number counts the names handed in, not the ones listed: 25 names give "25 objects", the
    // first 20 names and "...". An empty list would give a sentence with 0 and no name, which is
    // why not_verified_text tests for it first.
    const int n = static_cast<int>(names.size());
    QString text = n == 1 ? own_text(what.one) : Format(own_text(what.many), n);
    QStringList listed = names.mid(0, k_names_listed);
    if (n > k_names_listed)
        listed << QStringLiteral("...");
    return text + QStringLiteral(": ") + listed.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// Only these rates are taken over as the program's own; any other value leaves the preference as
// it is, even when the drive accepted it.
bool is_line_rate(std::int32_t rate)
{
    for (std::int32_t r : {9600, 19200, 38400, 57600, 115200})
        if (rate == r)
            return true;
    return false;
}

}  // namespace

// sets may be null: an upload then stops after the objects outside the sets, and a download writes
// no set. progress is called from the steps without a test, so it must be callable.
TParamSetTransfer::TParamSetTransfer(TCommProc& proc, TCommblock& block, TPosition_set* sets, Progress progress)
    : m_proc(proc), m_block(block), m_sets(sets), m_progress(std::move(progress))
{
}

// The objects whose error answer may count as done. It takes effect only where add_object_write is
// called with errors_accepted set, so the same object can be accepted in one place and refused in
// another.
bool TParamSetTransfer::accepts_error(const QString& name)
{
    return name == QLatin1String("spdc_n_ref_lim_pos") || name == QLatin1String("posi_bus0_a_dec") ||
           name == QLatin1String("posi_bus0_a_acc");
}

void TParamSetTransfer::clear_counts()
{
    // Clears what is reported to the user but leaves m_written alone, so a verify or rewrite can
    // still follow. The unread sets and the accepted lines are not rebuilt by recount_refusals and
    // stay until they are cleared here.
    m_refused = 0;
    m_accepted = 0;
    m_refused_names.clear();
    m_unread_sets.clear();
    m_accepted_lines.clear();
}

QString TParamSetTransfer::refused_text() const { return failure_text(k_refused, m_refused_names); }

QString TParamSetTransfer::not_read_text(const QString& file_name) const
{
    // Uploads share the list of refused names: add_object_read enters a failed read through
    // note_refused. The line about the file is added only when a file name is given.
    QString text = failure_text(k_not_read, m_refused_names);
    if (!file_name.isEmpty())
        text += QLatin1Char('\n') + Format(own_text(k_file_not_written), file_name);
    return text;
}

QString TParamSetTransfer::unread_sets_text() const
{
    // An empty result means there is nothing to tell. Otherwise the sets stand in the order in
    // which they first failed, for example "3, 7".
    if (m_unread_sets.isEmpty())
        return {};
    QStringList sets;
    for (std::uint32_t set : m_unread_sets)
        sets << QString::number(set);
    return Format(own_text(k_sets_not_read), sets.join(QStringLiteral(", ")));
}

QString TParamSetTransfer::save_unconfirmed_text(const QString& answer)
{
    return Format(own_text(k_save_unconfirmed), answer);
}

QString TParamSetTransfer::out_of_step_text(const QString& file_name)
{
    return Format(own_text(k_out_of_step), file_name);
}

QString TParamSetTransfer::line_faults_text(const QString& file_name)
{
    return Format(own_text(k_line_faults), file_name);
}

QString TParamSetTransfer::restarted_text() { return own_text(k_restarted); }

QString TParamSetTransfer::not_verified_text() const
{
    // Without a differing name the values themselves gave no cause, so the text speaks of the line
    // alone.
    const QStringList names = differing_names();
    return names.isEmpty() ? own_text(k_line_kept_faulting) : failure_text(k_not_verified, names);
}

void TParamSetTransfer::outcomes_in_doubt()
{
    // Held entries are spared because a read-back has already confirmed them, pending ones because
    // they have no outcome yet. The mark makes add_verify read refused and skipped objects as
    // well, and keeps verified from taking a difference in a marked entry for a restart.
    for (Written& w : m_written)
        if (!w.held && w.outcome != Written::Outcome::pending)
            w.outcome_in_doubt = true;
}

void TParamSetTransfer::recount_refusals()
{
    // Rebuilds the count from the entries, because note_refused counts every attempt: an object
    // refused in the download and again in the rewrite would stand at 2, and comes out as 1 here.
    m_refused = 0;
    m_refused_names.clear();
    for (const Written& w : m_written)
        if (w.outcome == Written::Outcome::refused)
            note_refused(w.name, w.pos, w.set);
}

// A value as the user knows it, in the user's language (the object's name where the program
// has none).
QString TParamSetTransfer::user_name(const QString& object) const
{
    const QString name = m_proc.environment() ? m_proc.environment()->value_name(object) : QString();
    return name.isEmpty() ? object : name;
}

void TParamSetTransfer::note_refused(const QString& name, bool pos, std::uint32_t set)
{
    // The count rises with every call, while a name or a set is listed once. The set number is
    // part of the shown name, so one object refused in sets 2 and 5 gives two names.
    ++m_refused;
    if (pos && !m_unread_sets.contains(set))
        m_unread_sets << set;
    const QString shown = pos ? Format(own_text(k_in_set), user_name(name), set) : user_name(name);
    if (!m_refused_names.contains(shown))
        m_refused_names << shown;
}

void TParamSetTransfer::written(const QString& name, bool pos, std::uint32_t set, std::int32_t value)
{
    // Reads the last answer of the processor, so it must run before another request is sent. Any
    // answer other than good or accepted is listed as refused for now, a lost one too;
    // recount_refusals later drops those whose outcome is not refused.
    if (m_proc.last_answer_kind() == AnswerKind::accepted_error) {
        // Done for the transfer, but the user sees what the drive answered.
        ++m_accepted;
        m_accepted_lines << Format(own_text(k_accepted_line), user_name(name), set,
                                   Tcomm_error::get_return_code_text(m_proc.last_return_code()))
                         << QStringLiteral(" ");
        return;
    }
    if (m_proc.last_answer_kind() != AnswerKind::good) {
        note_refused(name, pos, set);
        return;
    }
    // The reconnection after the restart follows the drive's new rate, once the drive took
    // it: a rate it refused would leave the program talking at another one.
    if (name == QLatin1String("rs232_baudrate") && is_line_rate(value))
        if (TGlob* g = glob())
            g->set_baudrate_pref(value);
}

void TParamSetTransfer::add_object_write(TDriveSequence& seq, const tCommObject& obj, std::uint32_t set,
                                         bool errors_accepted)
{
    // The value is fixed here, while the sequence is built. For the selector the file's number is
    // replaced: a 4 found in the data of set 2 is written as 2.
    Written w;
    w.name = obj.name;
    w.pos = obj.pos;
    w.set = set;
    w.value = obj.value;
    // A set is selected by its own number, whatever a file holds in its selector field: a
    // value of another set there would write this set's fields into that one.
    if (w.pos && w.name == k_pointer)
        w.value = static_cast<std::int32_t>(set);
    w.is_signed = obj.is_signed;
    w.errors_accepted = errors_accepted && accepts_error(obj.name);
    // The selector is left out of the read-back because later selections and the final restore
    // move it, so its value then says nothing about this write.
    w.readable = obj.commtype != wo && obj.name != k_pointer;
    // An object written once more later is compared with its last value only.
    if (!w.pos)
        for (Written& e : m_written)
            if (!e.pos && e.name == w.name)
                e.readable = false;
    m_written.push_back(w);
    add_written(seq, m_written.size() - 1);
}

void TParamSetTransfer::add_in_selected_set(TDriveSequence& seq, const TDriveSequence& steps)
{
    // The condition is handed over as a function so that it is asked while the steps run; during
    // building the drive has not yet answered the selection.
    seq.append(steps).only_if([this] { return m_set_selected; });
}

void TParamSetTransfer::add_written(TDriveSequence& seq, std::size_t index)
{
    // The steps keep the index and look the entry up again, because m_written still grows while a
    // download is built and a reference could dangle after a reallocation.
    const Written& w = m_written[index];
    TDriveSequence steps;
    // Notes the fault count just before sending, so that written_cleanly can later tell whether
    // the line failed around this write. The pass number is taken when the step runs, so a
    // rewrite, which raises it, must not be built before this sequence has run. Doubt from an
    // earlier attempt ends here, since a new answer is coming.
    steps.local([this, index] {
        m_written[index].faults_before = m_proc.line_fault_count();
        m_written[index].pass = m_pass;
        m_written[index].outcome_in_doubt = false;
    });
    steps.write(w.name, true, [this, index] { return static_cast<std::uint32_t>(m_written[index].value); });
    if (w.errors_accepted)
        steps.accept_errors();
    steps.local([this, index] { note_written(index); });
    // The selector is never held back by m_set_selected, since its own answer sets that flag:
    // otherwise one refused set would block the selection of the sets after it.
    if (!w.pos || w.name == k_pointer) {
        seq.append(steps);
        return;
    }
    add_in_selected_set(seq, steps);
    // Gives a field that was held back an outcome of its own instead of leaving it pending. The
    // current fault count is stored too, because written_cleanly may use this entry as the end of
    // the span of the write before it.
    seq.local([this, index] {
        if (m_set_selected)
            return;
        Written& e = m_written[index];
        e.outcome = Written::Outcome::skipped;
        e.outcome_in_doubt = false;
        e.pass = m_pass;
        e.faults_before = e.faults_after = m_proc.line_fault_count();
    });
}

void TParamSetTransfer::note_written(std::size_t index)
{
    // Turns the answer to the write just made into the outcome of the entry, so it has to follow
    // that write directly, before another answer replaces it.
    Written& w = m_written[index];
    w.faults_after = m_proc.line_fault_count();
    switch (m_proc.last_answer_kind()) {
    case AnswerKind::good: w.outcome = Written::Outcome::good; break;
    case AnswerKind::accepted_error: w.outcome = Written::Outcome::accepted; break;
    case AnswerKind::lost:
        // Not sent again after a time-out (a set's field behind its pointer): no refusal, but
        // in doubt until the read-back finds it.
        w.outcome = Written::Outcome::good;
        // As good, the entry is picked for the read-back; as doubtful, a difference found there
        // leads to a second write and not to the verdict that the drive restarted.
        w.outcome_in_doubt = true;
        break;
    case AnswerKind::failed:
        // Not sent because the drive did not show the set (it may have restarted and lost its
        // selection): the drive refused nothing, the read-back decides.
        w.outcome = Written::Outcome::refused;
        w.outcome_in_doubt = m_proc.last_answer_unselected();
        break;
    default: w.outcome = Written::Outcome::refused; break;
    }
    // The set's fields follow its selection only when the drive took it.
    if (w.pos && w.name == k_pointer)
        m_set_selected = w.outcome != Written::Outcome::refused;
    written(w.name, w.pos, w.set, w.value);
}

bool TParamSetTransfer::any_in_doubt() const
{
    // An entry that a read-back has confirmed keeps its mark until it is written again, so true
    // does not mean that something is still unconfirmed.
    return std::any_of(m_written.begin(), m_written.end(), [](const Written& w) { return w.outcome_in_doubt; });
}

bool TParamSetTransfer::sets_in_doubt()
{
    // One set object that was refused, skipped or accepted with an error in the current pass is
    // enough to put the written, unconfirmed entries of all sets in doubt. A refused field in set
    // 2 thus marks the good fields of set 5 as well, and a difference in them is written again.
    const bool odd = std::any_of(m_written.begin(), m_written.end(), [this](const Written& w) {
        return w.pos && w.pass == m_pass && w.outcome != Written::Outcome::good &&
               w.outcome != Written::Outcome::pending;
    });
    if (odd)
        for (Written& w : m_written)
            if (w.pos && !w.held && w.outcome != Written::Outcome::pending)
                w.outcome_in_doubt = true;
    return odd;
}

bool TParamSetTransfer::written_cleanly(std::size_t index) const
{
    const Written& w = m_written[index];
    // The drive has shown this value once, so a difference found later cannot come from a
    // disturbed write.
    if (w.held)
        return true;
    // Checked before the fault counts: an answer in doubt proves nothing about the write, even if
    // no fault was counted around it.
    if (w.outcome_in_doubt)
        return false;
    // A stale line that hid the drive's answer shows at the latest while the next request is
    // answered.
    for (std::size_t j = index + 1; j < m_written.size(); ++j)
        if (m_written[j].pass == w.pass && m_written[j].outcome != Written::Outcome::pending)
            return w.faults_before == m_written[j].faults_after;
    // The last write of its pass has no later one to close the span, so the count at the start of
    // the read-back does.
    return w.faults_before == m_faults_at_verify;
}

int TParamSetTransfer::add_for_entries(TDriveSequence& seq, const std::function<bool(const Written&)>& pick,
                                       const std::function<void(TDriveSequence&, std::size_t)>& add)
{
    // Walks the entries in the order written and selects a set only where it changes. Picked
    // entries A (no set), B and C (set 2), D (set 5), E (no set) give: A, select 2, B, C, select
    // 5, D, restore, E. The restore uses m_saved_pointer, which the download has read; it is not
    // read again here. If nothing is picked, no step is added and the result is 0.
    int n = 0;
    bool in_sets = false;
    std::uint32_t set = 0;
    for (std::size_t i = 0; i < m_written.size(); ++i) {
        const Written& w = m_written[i];
        if (!pick(w))
            continue;
        if (w.pos && (!in_sets || w.set != set)) {
            in_sets = true;
            set = w.set;
            seq.write(k_pointer, false, [set] { return set; });
            seq.local([this, set] {
                m_block.set_position_no(set);
                m_set_selected = m_proc.last_answer_kind() == AnswerKind::good;
                // The drive selected the set now: a refusal of its selection in the download
                // that the line out of step made doubtful was not the drive's.
                if (!m_set_selected)
                    return;
                for (Written& e : m_written)
                    if (e.pos && e.set == set && e.name == k_pointer && e.outcome_in_doubt &&
                        e.outcome == Written::Outcome::refused)
                        e.outcome = Written::Outcome::good;
            });
        } else if (!w.pos && in_sets) {
            add_pointer_restore(seq);
            in_sets = false;
        }
        if (w.pos) {
            // Nothing of a set whose selection the drive refused: it would land in another.
            TDriveSequence steps;
            add(steps, i);
            add_in_selected_set(seq, steps);
        } else {
            add(seq, i);
        }
        ++n;
    }
    // The last picked entry belonged to a set, so the selection the drive had before the transfer
    // is still to be put back.
    if (in_sets)
        add_pointer_restore(seq);
    return n;
}

int TParamSetTransfer::add_verify(TDriveSequence& seq)
{
    // Entries not read this time stay unchecked and have no part in the verdict, whatever an
    // earlier read-back found. The held mark is kept on purpose.
    seq.local([this] {
        m_faults_at_verify = m_proc.line_fault_count();
        m_faults_at_read = m_faults_at_verify;
        m_tail_fault = false;
        for (Written& w : m_written) {
            w.checked = false;
            w.got = false;
        }
    });
    const int n = add_for_entries(
        seq,
        [](const Written& w) {
            // Refused and skipped objects are read only when their outcome is in doubt, since a
            // plain refusal needs no proof. Objects accepted with an error are not compared, and
            // pending ones were never written.
            return w.readable && (w.outcome == Written::Outcome::good ||
                                  ((w.outcome == Written::Outcome::refused || w.outcome == Written::Outcome::skipped) &&
                                   w.outcome_in_doubt));
        },
        [this](TDriveSequence& s, std::size_t i) {
            s.read(m_written[i].name, ReadKind::value, m_written[i].is_signed, [this, i](std::uint32_t v) {
                m_written[i].got = m_proc.last_answer_kind() == AnswerKind::good;
                m_written[i].read = v;
            });
            // Without a good answer got stays false and the entry counts as doubtful, not as
            // different. The serial is kept because a later exchange can still throw doubt on this
            // answer.
            s.local([this, i] {
                Written& w = m_written[i];
                w.checked = true;
                w.serial = m_proc.answer_serial();
                w.doubtful = !w.got;
                // Compared as 32-bit patterns: a written -1 matches a read 4294967295.
                w.differs = w.got && w.read != static_cast<std::uint32_t>(w.value);
                m_faults_at_read = m_proc.line_fault_count();
                m_progress();
            });
        });
    seq.local([this] {
        // Values read before a restart that came after them would pass for the drive's.
        m_tail_fault = m_proc.line_fault_count() != m_faults_at_read;
        for (Written& w : m_written)
            if (w.checked && !w.differs && !w.doubtful && !m_proc.answer_in_doubt(w.serial)) {
                // Stays set through later passes: the entry is no longer put in doubt as a whole,
                // and a later difference counts as a loss in the drive.
                w.held = true;
                // The drive holds it: a refusal taken for it was another request's answer.
                if (w.outcome == Written::Outcome::refused || w.outcome == Written::Outcome::skipped)
                    w.outcome = Written::Outcome::good;
            }
        recount_refusals();
    });
    return n;
}

TParamSetTransfer::Verified TParamSetTransfer::verified() const
{
    // The order of the verdicts matters. A value taken on an undisturbed line that now reads
    // differently means a restart, and this outweighs the rest: 500 written cleanly and read as 0
    // gives restarted, but with a fault around the write it gives differs. A fault after the last
    // read makes an otherwise equal result unsure. If nothing was checked, the result is same or
    // unsure.
    bool differs = false;
    for (std::size_t i = 0; i < m_written.size(); ++i) {
        const Written& w = m_written[i];
        if (!w.checked)
            continue;
        if (w.differs && w.outcome == Written::Outcome::good && written_cleanly(i))
            return Verified::restarted;
        if (w.differs || w.doubtful || m_proc.answer_in_doubt(w.serial))
            differs = true;
    }
    if (differs)
        return Verified::differs;
    return m_tail_fault ? Verified::unsure : Verified::same;
}

int TParamSetTransfer::add_rewrite(TDriveSequence& seq)
{
    // The new number lets written_cleanly pair these writes with each other and not with those of
    // the download.
    ++m_pass;
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < m_written.size(); ++i) {
        const Written& w = m_written[i];
        // The same test as in verified and differing_names; changed in one place only, the names
        // shown would no longer be those written again.
        if (w.checked && (w.differs || w.doubtful || m_proc.answer_in_doubt(w.serial)))
            again.push_back(i);
    }
    const int n = add_for_entries(
        seq,
        [this, again](const Written& w) {
            // The index comes from the address of the entry, so add_for_entries must pass the
            // element of m_written itself; a copy would give a meaningless index.
            const auto i = static_cast<std::size_t>(&w - m_written.data());
            return std::find(again.begin(), again.end(), i) != again.end();
        },
        [this](TDriveSequence& s, std::size_t i) {
            add_written(s, i);
            s.local([this] { m_progress(); });
        });
    // Each object's refusal once, as the drive answered it last.
    seq.local([this] { recount_refusals(); });
    return n;
}

QStringList TParamSetTransfer::differing_names() const
{
    // Shows the state of the last read-back, also after a rewrite has run, until the steps of a
    // new verify replace it.
    QStringList names;
    for (const Written& w : m_written)
        if (w.checked && (w.differs || w.doubtful || m_proc.answer_in_doubt(w.serial)))
            names << (w.pos ? Format(own_text(k_in_set), user_name(w.name), w.set) : user_name(w.name));
    return names;
}

void TParamSetTransfer::add_object_read(TDriveSequence& seq, const tCommObject& obj, bool value_kind,
                                        std::uint32_t set)
{
    // The object is copied into the callback because the callers reuse one variable for the whole
    // scan. Only the field that was read is replaced in the copy.
    seq.read(obj.name, value_kind ? ReadKind::value : ReadKind::intern, obj.is_signed,
             [this, obj, value_kind](std::uint32_t v) {
                 // The table keeps no value the drive did not give.
                 if (m_proc.last_answer_kind() != AnswerKind::good)
                     return;
                 tCommObject taken = obj;
                 if (value_kind) {
                     taken.value = static_cast<std::int32_t>(v);
                     m_block.write_value(taken);
                 } else {
                     taken.intern_value = static_cast<std::int32_t>(v);
                     m_block.write_intern_value(taken);
                 }
             });
    seq.local([this, name = obj.name, pos = obj.pos, set] {
        if (m_proc.last_answer_kind() != AnswerKind::good)
            note_refused(name, pos, set);
        m_progress();
    });
}

void TParamSetTransfer::add_pointer_save(TDriveSequence& seq)
{
    // Also rewinds the list of sets for the findnext_pos loop that follows in both the download
    // and the upload; without it that loop would go on from wherever the list stood.
    if (m_sets)
        m_sets->findfirst_pos();
    seq.read(k_pointer, ReadKind::value, false, store_in(m_saved_pointer));
}

void TParamSetTransfer::add_pointer_restore(TDriveSequence& seq)
{
    // The value is fetched when the step runs, because the saved selection is itself read from the
    // drive during the sequence.
    seq.write(k_pointer, false, [this] { return m_saved_pointer; });
    seq.local([this] {
        m_block.set_position_no(m_saved_pointer);
        m_set_selected = true;
    });
}

void TParamSetTransfer::add_download(TDriveSequence& seq, int sets_in_file)
{
    // A set's objects are scanned with that set selected, as they are written.
    m_written.clear();
    ++m_pass;
    m_block.start_scanmode(1);
    // The file's set replaces what was written before it: the save's check of writes in doubt
    // must not put an older value back over the file's.
    seq.local([this] { TWriteLedger::drop_unsaved(m_proc); });
    seq.write(QStringLiteral("rs232_kommando"), false, [] { return 8u; });
    tCommObject obj;
    bool value_kind = true;
    bool more = false;
    do {
        // The object delivered together with false is still a real one, so the loop tests at its
        // end; a continue in the body goes to that test and skips no object.
        more = m_block.findnext(obj, value_kind);
        seq.local([this] { m_progress(); });
        if (!obj.in_dco)
            continue;
        // The sets this file shares follow its configuration word.
        if (obj.name == QLatin1String("stat_conf2_1"))
            m_block.set_all_positions(test_bit(static_cast<std::uint32_t>(obj.value), 15));
        // A file that holds a command must not start a job in the middle of the download.
        const std::uint32_t commands = command_bits(obj);
        // An object made up of command bits alone is not sent at all. From others just those bits
        // are cleared: a value of 0x0105 with the command bit 0x0100 is written as 0x0005.
        if (commands == ~0u)
            continue;
        obj.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(obj.value) & ~commands);
        add_object_write(seq, obj, 0, true);
    } while (more);

    // When this scan finds nothing, the selection in the drive is neither read nor written.
    if (m_block.start_scanmode(3)) {
        add_pointer_save(seq);
        std::uint32_t set = 0;
        // Set numbers count from 0: with 4 sets in the file, sets 0 to 3 are written, and the
        // first number beyond them ends the loop.
        while (m_sets && m_sets->findnext_pos(set) && static_cast<int>(set) < sets_in_file) {
            m_block.start_scanmode(3);
            m_block.set_position_no(set);
            // The block is moved to the set twice: just above for the scan that takes the values
            // now, and here again for the time when the steps run, since building has moved it on
            // by then.
            seq.local([this, set] {
                m_block.set_position_no(set);
                m_set_selected = true;
            });
            do {
                more = m_block.findnext(obj, value_kind);
                add_object_write(seq, obj, set, true);
                seq.local([this] { m_progress(); });
            } while (more);
        }
        add_pointer_restore(seq);
    }

    // The speed limit once more: the drive may have limited it by values written after it.
    obj = tCommObject{};
    // Starts from an empty object so that nothing of the last set field is carried over. This
    // entry takes the place of the earlier one of the same name in the read-back, and an error
    // answer counts as a refusal this time.
    obj.name = QStringLiteral("spdc_n_ref_lim_pos");
    m_block.get_by_name(obj);
    add_object_write(seq, obj, 0, false);
}

void TParamSetTransfer::add_upload(TDriveSequence& seq)
{
    // Starts no scan of its own for the objects outside the sets: the caller must have started one
    // on the block, and that choice decides what is read.
    tCommObject obj;
    bool value_kind = true;
    bool more = false;
    do {
        more = m_block.findnext(obj, value_kind);
        add_object_read(seq, obj, value_kind, 0);
    } while (more);

    if (!m_sets || m_sets->get_pos_max() == 0 || !m_block.start_scanmode(4))
        return;
    add_pointer_save(seq);
    std::uint32_t set = 0;
    while (m_sets->findnext_pos(set)) {
        m_block.start_scanmode(4);
        seq.write(k_pointer, false, [set] { return set; });
        // Follows the selection in the drive before the first field is read, so that the answers
        // are stored while the block stands at the same set.
        seq.local([this, set] { m_block.set_position_no(set); });
        do {
            more = m_block.findnext(obj, value_kind);
            add_object_read(seq, obj, value_kind, set);
        } while (more);
    }
    add_pointer_restore(seq);
}

}  // namespace tvx
