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
        m_start_step = step_close;
        return;
    }
    if (direction == 0) {
        // Sets an incomplete file lacks are not written: their empty values (a selector of 0
        // among them) would land in the drive's set 0.
        m_sets_in_file = block->loaded_position_sets();
        block->start_scanmode(1);
        init_progress(block->get_tx_cycles(), get_text(tx::writing_communication_objects_1193));
        set_progress(1);
        m_start_step = start_download;
        return;
    }
    begin_upload(*block);
    m_start_step = start_upload;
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
            break;
        default: badstate(); break;
        }
        return result;
    }
    if (what_ctr == 0) {
        what_ctr = m_start_step;
        return result;
    }
    if (what_ctr == step_close)
        return 1;
    // The steps between two requests (taking an answer, finding the next object) run in the
    // same tick as the request that follows them: with the other windows' turns in between,
    // every extra tick would leave the line idle for a while. Still one request per tick.
    for (int chained = 0; chained < 8; ++chained) {
        const std::int32_t before = what_ctr;
        const std::uint8_t r = m_direction == 0 ? download_step() : upload_step();
        if (r != 0 || m_abort_request)
            return 1;
        if (what_ctr == before || what_ctr == step_close || p->state() != com_idle)
            break;
    }
    return result;
}

void Twpaxfer::note_refused()
{
    ++m_refused;
    const QString name = m_obj.pos ? Format(own_text(k_in_set), m_obj.name, m_set) : m_obj.name;
    if (!m_refused_names.contains(name))
        m_refused_names << name;
}

bool Twpaxfer::written()
{
    TCommProc& p = *processor();
    if (!p.answer_ok(what_ctr))
        return false;
    if (p.last_answer_kind() == AnswerKind::accepted_error) {
        // Done for the transfer, but the user sees what the drive answered.
        ++m_accepted;
        m_accepted_lines << Format(own_text(k_accepted_line), m_obj.name, m_set,
                                   Tcomm_error::get_return_code_text(p.last_return_code()))
                         << QStringLiteral(" ");
    }
    else if (p.last_answer_kind() != AnswerKind::good)
        note_refused();
    return true;
}

std::uint8_t Twpaxfer::download_step()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    TCommblock* block = p.commblock();
    TPosition_set* sets = g.position_set;
    auto write_object = [&](bool errors_accepted) {
        if (p.write_c_obj_li(handle(), what_ctr, m_obj.name, m_obj.value) && errors_accepted &&
            accepts_error(m_obj.name))
            p.set_error_filter(2);
    };
    switch (what_ctr) {
    case 100: p.read_c_obj(handle(), what_ctr, k_stat); break;
    case 101: {
        std::uint32_t stat = 0;
        if (!p.read_c_obj_lw_ok(what_ctr, stat))
            break;
        if (g.statusregister)
            g.statusregister->set_stat_sum(stat);
        if (!test_bit(stat, k_bit_enabled)) {
            what_ctr = 109;
        } else if (ask_disable_output_stage()) {
            what_ctr = 100;
        } else {
            // Nothing was written: no abort notice for the close that follows.
            m_abort_armed = false;
            error_msg(get_text(tx::parameter_set_was_not_1668));
            what_ctr = step_close;
        }
        break;
    }
    case 109: p.write_c_obj_lw(handle(), what_ctr, QStringLiteral("rs232_kommando"), 8); break;
    case 110: p.answer_ok(what_ctr); break;
    case 111:
        m_more = block->findnext(m_obj, m_value_kind);
        set_progress(1);
        if (m_obj.in_dco) {
            if (m_obj.name == QLatin1String("stat_conf2_1"))
                block->set_all_positions(test_bit(static_cast<std::uint32_t>(m_obj.value), 15));
            what_ctr = 112;
        } else {
            what_ctr = 114;
        }
        break;
    case 112: write_object(true); break;
    case 113:
        if (!written())
            break;
        // The reconnection after the restart follows the drive's new rate, once the drive
        // took it: a rate it refused would leave the program talking at another one.
        if (m_obj.name == QLatin1String("rs232_baudrate") && p.last_answer_kind() == AnswerKind::good &&
            is_line_rate(m_obj.value))
            g.set_baudrate_pref(m_obj.value);
        what_ctr = 114;
        break;
    case 114:
        if (m_more) {
            what_ctr = 111;
        } else if (block->start_scanmode(3)) {
            if (sets)
                sets->findfirst_pos();
            what_ctr = 120;
        } else {
            what_ctr = 350;
        }
        break;
    case 120: p.read_c_obj(handle(), what_ctr, k_pointer); break;
    case 121:
        if (p.read_c_obj_lw_ok(what_ctr, m_saved_pointer))
            what_ctr = 122;
        break;
    case 122:
        if (sets && sets->findnext_pos(m_set) && static_cast<int>(m_set) < m_sets_in_file) {
            block->start_scanmode(3);
            what_ctr = 130;
        } else {
            what_ctr = 150;
        }
        break;
    case 130:
        block->set_position_no(m_set);
        what_ctr = 132;
        break;
    case 132:
        m_more = block->findnext(m_obj, m_value_kind);
        what_ctr = 135;
        break;
    case 135: write_object(true); break;
    case 136:
        if (!written())
            break;
        set_progress(1);
        if (m_more) {
            what_ctr = 132;
        } else {
            ++m_set;
            what_ctr = 122;
        }
        break;
    case 150: p.write_c_obj_lw(handle(), what_ctr, k_pointer, m_saved_pointer); break;
    case 151:
        if (p.answer_ok(what_ctr)) {
            block->set_position_no(m_saved_pointer);
            what_ctr = 350;
        }
        break;
    case 350:
        m_obj.name = QStringLiteral("spdc_n_ref_lim_pos");
        block->get_by_name(m_obj);
        what_ctr = 351;
        break;
    case 351: write_object(false); break;
    case 352:
        if (written())
            what_ctr = 400;
        break;
    case 400:
        if (g.commiss_step != 0)
            g.commiss_step = 3;
        what_ctr = 402;
        break;
    case 402:
        if (p.state() == com_idle) {
            m_hold.take(*this);
            what_ctr = 403;
        }
        break;
    case 403: p.send_command(handle(), what_ctr, QStringLiteral("SAVE!"), TimeoutClass(5)); break;
    case 404: {
        QString answer;
        if (!p.send_command_ok(what_ctr, answer))
            break;
        // The drive confirms a save with "DONE" and nothing else.
        m_save_confirmed = answer == QLatin1String("DONE") && p.last_answer_kind() == AnswerKind::good;
        if (!m_save_confirmed) {
            // A restart would throw away the values just written: the drive keeps running
            // with them, and the user knows they are not saved.
            error_box(Format(own_text(k_save_unconfirmed), answer));
            m_abort_armed = false;
            return finish_download();
        }
        if (m_refused > 0)
            error_box(get_text(tx::parameters_were_saved_1164) + QLatin1Char('\n') +
                      failure_text(k_refused, m_refused_names));
        else
            error_msg(get_text(tx::parameters_were_saved_1164));
        what_ctr = 406;
        break;
    }
    case 406:
        // The restart takes the drive off the line: no abort for what follows.
        m_abort_armed = false;
        p.inhibit_error(true);
        if (p.send_command(handle(), what_ctr, QStringLiteral("RESET!"), TimeoutClass(3))) {
            p.start_delay(3000);
            m_reset_sent = true;
        }
        break;
    case 407:
        if (!p.start_delay_ok(what_ctr))
            break;
        return finish_download();
    default: badstate(); break;
    }
    return 0;
}

std::uint8_t Twpaxfer::finish_download()
{
    TCommProc& p = *processor();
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

std::uint8_t Twpaxfer::upload_step()
{
    TCommProc& p = *processor();
    TCommblock* block = p.commblock();
    TPosition_set* sets = glob()->position_set;
    auto request = [&] {
        if (m_value_kind)
            p.read_c_obj(handle(), what_ctr, m_obj.name);
        else
            p.read_c_obj_intern(handle(), what_ctr, m_obj.name);
    };
    auto take = [&]() -> bool {
        std::uint32_t v = 0;
        if (!p.read_c_obj_ok(what_ctr, v))
            return false;
        if (p.last_answer_kind() != AnswerKind::good) {
            // The table keeps no value the drive did not give.
            note_refused();
        } else if (m_value_kind) {
            m_obj.value = static_cast<std::int32_t>(v);
            block->write_value(m_obj);
        } else {
            m_obj.intern_value = static_cast<std::int32_t>(v);
            block->write_intern_value(m_obj);
        }
        set_progress(1);
        return true;
    };
    switch (what_ctr) {
    case 500:
        m_more = block->findnext(m_obj, m_value_kind);
        what_ctr = 510;
        break;
    case 510: request(); break;
    case 511:
        if (!take())
            break;
        if (m_more)
            what_ctr = 500;
        else if (sets && sets->get_pos_max() != 0) {
            m_set = 0;
            what_ctr = 520;
        } else {
            what_ctr = 552;
        }
        break;
    case 520:
        if (block->start_scanmode(4)) {
            if (sets)
                sets->findfirst_pos();
            what_ctr = 525;
        } else {
            what_ctr = 552;
        }
        break;
    case 525: p.read_c_obj(handle(), what_ctr, k_pointer); break;
    case 526:
        if (p.read_c_obj_lw_ok(what_ctr, m_saved_pointer))
            what_ctr = 527;
        break;
    case 527:
        if (sets && sets->findnext_pos(m_set)) {
            block->start_scanmode(4);
            what_ctr = 530;
        } else {
            what_ctr = 550;
        }
        break;
    case 530: p.write_c_obj_lw(handle(), what_ctr, k_pointer, m_set); break;
    case 531:
        if (p.answer_ok(what_ctr)) {
            block->set_position_no(m_set);
            what_ctr = 532;
        }
        break;
    case 532:
        m_more = block->findnext(m_obj, m_value_kind);
        what_ctr = 535;
        break;
    case 535: request(); break;
    case 536:
        if (!take())
            break;
        if (m_more) {
            what_ctr = 532;
        } else {
            ++m_set;
            what_ctr = 527;
        }
        break;
    case 550: p.write_c_obj_lw(handle(), what_ctr, k_pointer, m_saved_pointer); break;
    case 551:
        if (p.answer_ok(what_ctr)) {
            block->set_position_no(m_saved_pointer);
            what_ctr = 552;
        }
        break;
    case 552:
        if (p.out_of_step_count() != m_out_of_step_at_start) {
            // The drive answered more than it was asked: some value may be another request's
            // answer. The whole set is read again rather than kept in doubt.
            if (m_upload_repeats < k_upload_repeats) {
                ++m_upload_repeats;
                e2e_event(QStringLiteral("transfer from the drive repeated: line out of step"));
                begin_upload(*block);
                what_ctr = 500;
                break;
            }
            m_abort_armed = false;
            error_box(Format(own_text(k_out_of_step), m_file_name));
            what_ctr = 553;
            break;
        }
        m_abort_armed = false;
        finish_upload();
        p.reset_can_error();
        what_ctr = 553;
        break;
    case 553:
        close_request = true;
        return 1;
    default: badstate(); break;
    }
    return 0;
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
