#include "comm/paramsettransfer.h"

#include "comm/comm_error.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"

namespace tvx {

namespace {

const QString k_pointer = QStringLiteral("posi_bus0_pointer");

// What failed, in words that read right for one object and for more.
struct CountedText {
    OwnText one;
    OwnText many;  // %d: the number
};
const CountedText k_not_read{{"1 Objekt konnte nicht aus dem Servo gelesen werden", "1 object could not be read from the servo",
                              "1 objet n'a pas pu être lu dans le servo"},
                             {"%d Objekte konnten nicht aus dem Servo gelesen werden",
                              "%d objects could not be read from the servo", "%d objets n'ont pas pu être lus dans le servo"}};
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
// At most this many names are listed; the count says how many there are.
constexpr int k_names_listed = 20;

// "2 objects were refused ...: a, b (position set 3)." with the failed objects named.
QString failure_text(const CountedText& what, const QStringList& names)
{
    const int n = static_cast<int>(names.size());
    QString text = n == 1 ? own_text(what.one) : Format(own_text(what.many), n);
    QStringList listed = names.mid(0, k_names_listed);
    if (n > k_names_listed)
        listed << QStringLiteral("...");
    return text + QStringLiteral(": ") + listed.join(QStringLiteral(", ")) + QLatin1Char('.');
}

bool is_line_rate(std::int32_t rate)
{
    for (std::int32_t r : {9600, 19200, 38400, 57600, 115200})
        if (rate == r)
            return true;
    return false;
}

}  // namespace

TParamSetTransfer::TParamSetTransfer(TCommProc& proc, TCommblock& block, TPosition_set* sets, Progress progress)
    : m_proc(proc), m_block(block), m_sets(sets), m_progress(std::move(progress))
{
}

bool TParamSetTransfer::accepts_error(const QString& name)
{
    return name == QLatin1String("spdc_n_ref_lim_pos") || name == QLatin1String("posi_bus0_a_dec") ||
           name == QLatin1String("posi_bus0_a_acc");
}

void TParamSetTransfer::clear_counts()
{
    m_refused = 0;
    m_accepted = 0;
    m_refused_names.clear();
    m_accepted_lines.clear();
}

QString TParamSetTransfer::refused_text() const { return failure_text(k_refused, m_refused_names); }

QString TParamSetTransfer::not_read_text(const QString& file_name) const
{
    QString text = failure_text(k_not_read, m_refused_names);
    if (!file_name.isEmpty())
        text += QLatin1Char('\n') + Format(own_text(k_file_not_written), file_name);
    return text;
}

QString TParamSetTransfer::save_unconfirmed_text(const QString& answer)
{
    return Format(own_text(k_save_unconfirmed), answer);
}

QString TParamSetTransfer::out_of_step_text(const QString& file_name)
{
    return Format(own_text(k_out_of_step), file_name);
}

void TParamSetTransfer::note_refused(const QString& name, bool pos, std::uint32_t set)
{
    ++m_refused;
    const QString shown = pos ? Format(own_text(k_in_set), name, set) : name;
    if (!m_refused_names.contains(shown))
        m_refused_names << shown;
}

void TParamSetTransfer::written(const QString& name, bool pos, std::uint32_t set, std::int32_t value)
{
    if (m_proc.last_answer_kind() == AnswerKind::accepted_error) {
        // Done for the transfer, but the user sees what the drive answered.
        ++m_accepted;
        m_accepted_lines << Format(own_text(k_accepted_line), name, set,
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
    const std::int32_t value = obj.value;
    seq.write(obj.name, true, [value] { return static_cast<std::uint32_t>(value); });
    if (errors_accepted && accepts_error(obj.name))
        seq.accept_errors();
    seq.local([this, name = obj.name, pos = obj.pos, set, value] { written(name, pos, set, value); });
}

void TParamSetTransfer::add_object_read(TDriveSequence& seq, const tCommObject& obj, bool value_kind,
                                        std::uint32_t set)
{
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
    if (m_sets)
        m_sets->findfirst_pos();
    seq.read(k_pointer, ReadKind::value, false, store_in(m_saved_pointer));
}

void TParamSetTransfer::add_pointer_restore(TDriveSequence& seq)
{
    seq.write(k_pointer, false, [this] { return m_saved_pointer; });
    seq.local([this] { m_block.set_position_no(m_saved_pointer); });
}

void TParamSetTransfer::add_download(TDriveSequence& seq, int sets_in_file)
{
    // A set's objects are scanned with that set selected, as they are written.
    seq.write(QStringLiteral("rs232_kommando"), false, [] { return 8u; });
    tCommObject obj;
    bool value_kind = true;
    bool more = false;
    do {
        more = m_block.findnext(obj, value_kind);
        seq.local([this] { m_progress(); });
        if (!obj.in_dco)
            continue;
        // The sets this file shares follow its configuration word.
        if (obj.name == QLatin1String("stat_conf2_1"))
            m_block.set_all_positions(test_bit(static_cast<std::uint32_t>(obj.value), 15));
        add_object_write(seq, obj, 0, true);
    } while (more);

    if (m_block.start_scanmode(3)) {
        add_pointer_save(seq);
        std::uint32_t set = 0;
        while (m_sets && m_sets->findnext_pos(set) && static_cast<int>(set) < sets_in_file) {
            m_block.start_scanmode(3);
            m_block.set_position_no(set);
            seq.local([this, set] { m_block.set_position_no(set); });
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
    obj.name = QStringLiteral("spdc_n_ref_lim_pos");
    m_block.get_by_name(obj);
    add_object_write(seq, obj, 0, false);
}

void TParamSetTransfer::add_upload(TDriveSequence& seq)
{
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
        seq.local([this, set] { m_block.set_position_no(set); });
        do {
            more = m_block.findnext(obj, value_kind);
            add_object_read(seq, obj, value_kind, set);
        } while (more);
    }
    add_pointer_restore(seq);
}

}  // namespace tvx
