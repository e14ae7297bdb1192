#include "app/wpaxfer.h"

#include "app/e2elog.h"
#include "app/errorreport.h"
#include "comm/comm_error.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "core/uutil.h"
#include "ui/tasklist.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tvx {

namespace {
TCommProc* processor()
{
    TGlob* g = glob();
    return g ? g->commproc : nullptr;
}

const QString k_pointer = QStringLiteral("posi_bus0_pointer");
const QString k_stat = QStringLiteral("rs232_stat_sum");
constexpr int k_bit_enabled = 14;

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
const OwnText k_file_not_written{"Die Datei %s wurde nicht geschrieben!", "The file %s was not written!",
                                 "Le fichier %s n'a pas été écrit!"};
const OwnText k_in_set{"%s (Positionssatz %d)", "%s (position set %d)", "%s (jeu de positions %d)"};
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
const OwnText k_accepted_line{"%s (Positionssatz %d): %s (angenommen)", "%s (position set %d): %s (accepted)",
                               "%s (jeu de positions %d): %s (accepté)"};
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
bool is_line_rate(std::int32_t rate)
{
    for (std::int32_t r : {9600, 19200, 38400, 57600, 115200})
        if (rate == r)
            return true;
    return false;
}
}  // namespace

bool Twpaxfer::accepts_error(const QString& name)
{
    return name == QLatin1String("spdc_n_ref_lim_pos") || name == QLatin1String("posi_bus0_a_dec") ||
           name == QLatin1String("posi_bus0_a_acc");
}

Twpaxfer::Twpaxfer(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("wpaxfer"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("Gauge1"));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setMinimumWidth(360);
    layout->addWidget(progress);
    resize(440, 70);
    m_hold.hide_menus();
}

Twpaxfer::~Twpaxfer()
{
    TGlob* g = glob();
    if (TCommProc* p = processor()) {
        p->set_err_mode(em_queue);
        if (m_direction == 0)
            p->inhibit_error(false);
    }
    if (download_done && !m_report.isEmpty()) {
        const QString title = get_text(tx::error_report_1724) + QStringLiteral(": ") +
                              remove_char(QLatin1Char('&'), get_text(tx::file_servo_1171)) + QStringLiteral("  \"") +
                              m_file_name + QLatin1Char('"');
        show_report(title, m_report);
    }
    m_hold.release(true);
    // After a download the drive restarts: the main window finds it again, unless the
    // first-commissioning wizard takes over. An aborted transfer was already reconnected.
    if (m_direction == 0 && m_reset_sent && g && !m_abort_request && g->commiss_step != 3 && g->commiss_step != 2)
        g->search_countdown = 3;
    if (m_direction == 1 && finished && m_completion)
        // Not from inside the destructor: the completion may open windows and boxes.
        QTimer::singleShot(0, qApp, m_completion);
}

void Twpaxfer::showEvent(QShowEvent* event)
{
    tUpdateForm::showEvent(event);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        frame && !frame->windowFlags().testFlag(Qt::CustomizeWindowHint)) {
        frame->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        frame->show();
    }
}

void Twpaxfer::win_reset()
{
    progress->setValue(0);
    m_shown = -1;
    // A reset of this window alone (the link was opened again) loses the request in flight
    // just as a reset of all windows does.
    abort_transfer();
}

void Twpaxfer::before_reset() { abort_transfer(); }

void Twpaxfer::abort_transfer()
{
    if (!m_abort_armed)
        return;
    m_abort_armed = false;
    m_abort_request = true;
    close_request = true;
    m_seq.clear(processor(), handle());
    // The drive dialogue must be able to identify the drive again, which exclusive mode
    // would keep from running; the reset under way resets the other windows already.
    m_hold.release(false);
    e2e_event(QStringLiteral("transfer aborted"));
    error_msg(get_text(tx::transfer_aborted_48));
}

void Twpaxfer::init_progress(int total, const QString& format)
{
    progress->setValue(0);
    m_shown = -1;
    m_done = 0;
    m_total = total;
    caption_format = format;
    show_progress_caption();
}

void Twpaxfer::set_progress(int n)
{
    m_done += n;
    int percent = m_total >= 1 ? m_done * 100 / m_total + 1 : m_shown;
    percent = std::min(percent, 100);
    if (percent == m_shown)
        return;
    m_shown = percent;
    show_progress_caption();
    progress->setValue(std::max(percent, 0));
}

void Twpaxfer::show_progress_caption() { setWindowTitle(Format(caption_format, m_shown) + QLatin1Char('%')); }

void Twpaxfer::start_transfer(int direction, Completion completion, const QString& file_name)
{
    m_completion = std::move(completion);
    m_file_name = file_name;
    m_direction = direction;
    TCommProc* p = processor();
    TCommblock* block = p ? p->commblock() : nullptr;
    if (!block) {
        m_phase = Phase::closed;
        return;
    }
    if (direction == 0) {
        // Sets an incomplete file lacks are not written: their empty values (a selector of 0
        // among them) would land in the drive's set 0.
        m_sets_in_file = block->loaded_position_sets();
        block->start_scanmode(1);
        init_progress(block->get_tx_cycles(), get_text(tx::writing_communication_objects_1193));
        set_progress(1);
        m_phase = Phase::stage_check;
        return;
    }
    begin_upload(*block);
    m_phase = Phase::upload;
}

void Twpaxfer::begin_upload(TCommblock& block)
{
    block.start_scanmode(2);
    init_progress(block.get_tx_cycles(), get_text(tx::reading_communication_objects_1194));
    set_progress(1);
    caption_format = get_text(tx::servo_file_1135);
    m_refused = 0;
    m_refused_names.clear();
    if (TCommProc* p = processor())
        m_out_of_step_at_start = p->out_of_step_count();
}

std::uint8_t Twpaxfer::ser_Update()
{
    if (m_abort_request)
        return 1;
    const std::uint8_t result = close_request ? 1 : 0;
    TCommProc* p = processor();
    TGlob* g = glob();
    if (!p || !g)
        return result;
    if (state == prog_read_basic) {
        switch (what_ctr) {
        case 0:
            if (p->state() == com_idle && g->tasklist) {
                m_hold.take(*this);
                ++what_ctr;
            }
            break;
        case 1:
            set_state(prog_update, what_ctr);
            p->set_err_mode(em_collect);
            // From here on a lost request would leave a gap in the transfer.
            m_abort_armed = true;
            e2e_event(m_direction == 0 ? QStringLiteral("transfer into the drive started")
                                       : QStringLiteral("transfer from the drive started"));
            if (m_phase == Phase::stage_check)
                build_stage_check();
            else if (m_phase == Phase::upload)
                build_upload(*p->commblock());
            break;
        default: badstate(); break;
        }
        return result;
    }
    if (m_phase == Phase::closed)
        return 1;
    switch (m_seq.step(*p, handle())) {
    case TDriveSequence::Status::running: return result;
    case TDriveSequence::Status::cleared: return m_abort_request ? 1 : result;
    case TDriveSequence::Status::done:
    case TDriveSequence::Status::stopped: break;
    }
    return phase_ended();
}

std::uint8_t Twpaxfer::phase_ended()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    TCommblock& block = *p.commblock();
    m_seq.clear(&p, handle());
    switch (m_phase) {
    case Phase::stage_check:
        if (!test_bit(m_stat, k_bit_enabled)) {
            build_download(block);
            return 0;
        }
        if (ask_disable_output_stage()) {
            build_stage_check();
            return 0;
        }
        // Nothing was written: no abort notice for the close that follows.
        m_abort_armed = false;
        error_msg(get_text(tx::parameter_set_was_not_1668));
        m_phase = Phase::closed;
        return 1;
    case Phase::download:
        // Ended after the restart's wait, or early on a save the drive did not confirm.
        return finish_download();
    case Phase::upload:
        m_phase = Phase::closed;
        if (p.out_of_step_count() != m_out_of_step_at_start) {
            // The drive answered more than it was asked: some value may be another request's
            // answer. The whole set is read again rather than kept in doubt.
            if (m_upload_repeats < k_upload_repeats) {
                ++m_upload_repeats;
                e2e_event(QStringLiteral("transfer from the drive repeated: line out of step"));
                begin_upload(block);
                build_upload(block);
                return 0;
            }
            m_abort_armed = false;
            error_box(Format(own_text(k_out_of_step), m_file_name));
        } else {
            m_abort_armed = false;
            finish_upload();
            p.reset_can_error();
        }
        close_request = true;
        return 1;
    case Phase::closed: break;
    }
    return 1;
}

void Twpaxfer::note_refused(const QString& name, bool pos, std::uint32_t set)
{
    ++m_refused;
    const QString shown = pos ? Format(own_text(k_in_set), name, set) : name;
    if (!m_refused_names.contains(shown))
        m_refused_names << shown;
}

void Twpaxfer::written(const QString& name, bool pos, std::uint32_t set, std::int32_t value)
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    if (p.last_answer_kind() == AnswerKind::accepted_error) {
        // Done for the transfer, but the user sees what the drive answered.
        ++m_accepted;
        m_accepted_lines << Format(own_text(k_accepted_line), name, set,
                                   Tcomm_error::get_return_code_text(p.last_return_code()))
                         << QStringLiteral(" ");
        return;
    }
    if (p.last_answer_kind() != AnswerKind::good) {
        note_refused(name, pos, set);
        return;
    }
    // The reconnection after the restart follows the drive's new rate, once the drive took
    // it: a rate it refused would leave the program talking at another one.
    if (name == QLatin1String("rs232_baudrate") && is_line_rate(value))
        g.set_baudrate_pref(value);
}

void Twpaxfer::add_object_write(const tCommObject& obj, std::uint32_t set, bool errors_accepted)
{
    const std::int32_t value = obj.value;
    m_seq.write(obj.name, true, [value] { return static_cast<std::uint32_t>(value); });
    if (errors_accepted && accepts_error(obj.name))
        m_seq.accept_errors();
    m_seq.local([this, name = obj.name, pos = obj.pos, set, value] { written(name, pos, set, value); });
}

void Twpaxfer::add_object_read(TCommblock& block, const tCommObject& obj, bool value_kind, std::uint32_t set)
{
    m_seq.read(obj.name, value_kind ? ReadKind::value : ReadKind::intern, obj.is_signed,
               [&block, obj, value_kind](std::uint32_t v) {
                   // The table keeps no value the drive did not give.
                   if (processor()->last_answer_kind() != AnswerKind::good)
                       return;
                   tCommObject taken = obj;
                   if (value_kind) {
                       taken.value = static_cast<std::int32_t>(v);
                       block.write_value(taken);
                   } else {
                       taken.intern_value = static_cast<std::int32_t>(v);
                       block.write_intern_value(taken);
                   }
               });
    m_seq.local([this, name = obj.name, pos = obj.pos, set] {
        if (processor()->last_answer_kind() != AnswerKind::good)
            note_refused(name, pos, set);
        set_progress(1);
    });
}

void Twpaxfer::add_pointer_restore(TCommblock& block)
{
    m_seq.write(k_pointer, false, [this] { return m_saved_pointer; });
    m_seq.local([this, &block] { block.set_position_no(m_saved_pointer); });
}

void Twpaxfer::build_stage_check()
{
    m_phase = Phase::stage_check;
    m_seq.read(k_stat, ReadKind::value, false, [this](std::uint32_t stat) {
        m_stat = stat;
        if (TGlob* g = glob(); g && g->statusregister)
            g->statusregister->set_stat_sum(stat);
    });
}

void Twpaxfer::build_download(TCommblock& block)
{
    // The steps follow the table's scan as it is now: the file's values do not change while
    // the transfer runs (exclusive mode), and a set's objects are scanned with that set
    // selected, as they are written.
    m_phase = Phase::download;
    TGlob& g = *glob();
    TPosition_set* sets = g.position_set;
    m_seq.write(QStringLiteral("rs232_kommando"), false, [] { return 8u; });
    tCommObject obj;
    bool value_kind = true;
    bool more = false;
    do {
        more = block.findnext(obj, value_kind);
        m_seq.local([this] { set_progress(1); });
        if (!obj.in_dco)
            continue;
        // The sets this file shares follow its configuration word.
        if (obj.name == QLatin1String("stat_conf2_1"))
            block.set_all_positions(test_bit(static_cast<std::uint32_t>(obj.value), 15));
        add_object_write(obj, 0, true);
    } while (more);

    if (block.start_scanmode(3)) {
        if (sets)
            sets->findfirst_pos();
        m_seq.read(k_pointer, ReadKind::value, false, [this](std::uint32_t v) { m_saved_pointer = v; });
        std::uint32_t set = 0;
        while (sets && sets->findnext_pos(set) && static_cast<int>(set) < m_sets_in_file) {
            block.start_scanmode(3);
            block.set_position_no(set);
            m_seq.local([&block, set] { block.set_position_no(set); });
            do {
                more = block.findnext(obj, value_kind);
                add_object_write(obj, set, true);
                m_seq.local([this] { set_progress(1); });
            } while (more);
        }
        add_pointer_restore(block);
    }

    // The speed limit once more: the drive may have limited it by values written after it.
    obj = tCommObject{};
    obj.name = QStringLiteral("spdc_n_ref_lim_pos");
    block.get_by_name(obj);
    add_object_write(obj, 0, false);

    m_seq.local([&g] {
        if (g.commiss_step != 0)
            g.commiss_step = 3;
    });
    TCommProc* p = g.commproc;
    m_seq.wait_until([p] { return p->state() == com_idle; });
    m_seq.local([this] { m_hold.take(*this); });
    m_seq.command(QStringLiteral("SAVE!"), TimeoutClass(5), [this, p](bool, const QString& answer) {
        // The drive confirms a save with "DONE" and nothing else.
        m_save_confirmed = answer == QLatin1String("DONE") && p->last_answer_kind() == AnswerKind::good;
        if (!m_save_confirmed) {
            // A restart would throw away the values just written: the drive keeps running
            // with them, and the user knows they are not saved.
            error_box(Format(own_text(k_save_unconfirmed), answer));
            m_abort_armed = false;
            return;
        }
        if (m_refused > 0)
            error_box(get_text(tx::parameters_were_saved_1164) + QLatin1Char('\n') +
                      failure_text(k_refused, m_refused_names));
        else
            error_msg(get_text(tx::parameters_were_saved_1164));
    });
    m_seq.decide([this] { return m_save_confirmed; });
    m_seq.local([this, p] {
        // The restart takes the drive off the line: no abort for what follows.
        m_abort_armed = false;
        p->inhibit_error(true);
    });
    m_seq.send_only(QStringLiteral("RESET!"), TimeoutClass(3));
    m_seq.local([this] { m_reset_sent = true; });
    m_seq.delay(3000);
}

std::uint8_t Twpaxfer::finish_download()
{
    TCommProc& p = *processor();
    m_phase = Phase::closed;
    finished = true;
    download_done = true;
    e2e_event(QStringLiteral("transfer into the drive ended: %1 refused, %2 accepted errors, save %3")
                  .arg(m_refused)
                  .arg(m_accepted)
                  .arg(m_save_confirmed ? QStringLiteral("confirmed") : QStringLiteral("not confirmed")));
    p.get_error_list(m_report);
    m_report = m_accepted_lines + m_report;
    m_hold.release(true);
    what_ctr = 0;
    return 1;
}

void Twpaxfer::build_upload(TCommblock& block)
{
    m_phase = Phase::upload;
    TPosition_set* sets = glob()->position_set;
    tCommObject obj;
    bool value_kind = true;
    bool more = false;
    do {
        more = block.findnext(obj, value_kind);
        add_object_read(block, obj, value_kind, 0);
    } while (more);

    if (!sets || sets->get_pos_max() == 0 || !block.start_scanmode(4))
        return;
    sets->findfirst_pos();
    m_seq.read(k_pointer, ReadKind::value, false, [this](std::uint32_t v) { m_saved_pointer = v; });
    std::uint32_t set = 0;
    while (sets->findnext_pos(set)) {
        block.start_scanmode(4);
        m_seq.write(k_pointer, false, [set] { return set; });
        m_seq.local([&block, set] { block.set_position_no(set); });
        do {
            more = block.findnext(obj, value_kind);
            add_object_read(block, obj, value_kind, set);
        } while (more);
    }
    add_pointer_restore(block);
}

void Twpaxfer::finish_upload()
{
    TCommblock& block = *processor()->commblock();
    e2e_event(QStringLiteral("transfer from the drive ended: %1 refused").arg(m_refused));
    if (m_refused > 0) {
        // A file or a report with values the drive did not give would pass for the drive's.
        QString text = failure_text(k_not_read, m_refused_names);
        if (!m_file_name.isEmpty())
            text += QLatin1Char('\n') + Format(own_text(k_file_not_written), m_file_name);
        error_box(text);
        return;
    }
    // A failed write has said so and left the old file whole.
    if (!m_file_name.isEmpty() && !block.write_to_file(m_file_name))
        return;
    finished = true;
    if (closing_notice)
        error_msg(get_text(tx::data_transferred_20));
}

}  // namespace tvx
