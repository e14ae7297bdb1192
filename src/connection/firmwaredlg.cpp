/*
 * Loads a firmware file into the drive through its boot loader. start_firmware_download chooses
 * and checks the file and hands a window to the task list. From then on ser_Update drives the work
 * in small steps: for each phase it builds a sequence, runs it over many calls, and builds the
 * next one when the phase has changed. The phases go from preparing the line over catching the
 * loader to the download, and end in closing, directly or by way of the red failure window.
 * Cancel, OK and Reset act through flags that the sequences poll.
 */
#include "connection/firmwaredlg.h"

#include "comm/commproc.h"
#include "comm/portlist.h"
#include "comm/srecordfile.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/heldmsg.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/servo_information.h"
#include "platform/messageservice.h"
#include "platform/tickclock.h"
#include "connection/boot_baud_dlg.h"
#include "connection/connection.h"
#include "ui/exclusivehold.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace tvx {

namespace {

// Kept for the whole run of the program, so the next download starts in the folder used last.
QString& dialog_folder()
{
    static QString f;
    return f;
}

// "Description|pattern|..." of the language texts as the file dialog's filters.
const OwnText k_refused_because{"Grund: %s", "Reason: %s", "Raison: %s"};

// Texts come in pairs of description and pattern. "Firmware|*.s;*.mot|All|*.*" gives "Firmware
// (*.s *.mot)" and "All (*)", since Qt separates patterns by blanks and "*.*" would miss names
// without a dot. A last part without a partner is ignored.
QStringList file_filters(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

}  // namespace

QString firmware_dialog_folder() { return dialog_folder(); }

void set_firmware_dialog_folder(const QString& folder) { dialog_folder() = folder; }

// Besides building the window this hides the main menu and marks the firmware window as open in
// the global object; the destructor takes both back. The record lines are copied into the window,
// so the loaded file object need not outlive the call.
Tfirmwaredlg::Tfirmwaredlg(std::int32_t boot_rate, const QString& file_name, const QStringList& lines, QWidget* parent)
    : tUpdateForm(parent), m_boot_rate(boot_rate), m_file_name(file_name), m_lines(lines)
{
    setObjectName(QStringLiteral("firmwaredlg"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(360);
    Label1->setMinimumHeight(60);
    gau_1 = new QProgressBar(this);
    gau_1->setRange(0, 100);
    QPalette bar = gau_1->palette();
    bar.setColor(QPalette::Highlight, Qt::blue);
    gau_1->setPalette(bar);
    but_cancel = new QPushButton(this);
    but_reset = new QPushButton(QStringLiteral("Reset"), this);
    but_ok = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(but_reset);
    buttons->addWidget(but_cancel);
    buttons->addWidget(but_ok);
    buttons->addStretch();
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Label1);
    lay->addWidget(gau_1);
    lay->addLayout(buttons);
    connect(but_cancel, &QPushButton::clicked, this, [this] { but_cancelClick(); });
    connect(but_reset, &QPushButton::clicked, this, [this] { but_resetClick(); });
    connect(but_ok, &QPushButton::clicked, this, [this] { but_okClick(); });

    // FormCreate
    if (TTestbedLink* main = testbed_link())
        main->set_menubar_visible(false);
    gau_1->hide();
    // Cancel comes when the loader dialogue can be cancelled (a click before would be lost).
    but_cancel->hide();
    but_reset->hide();
    but_ok->hide();
    m_reset_requested = false;
    m_ok_clicked = false;
    if (TGlob* g = glob())
        g->firmware_open = true;
}

Tfirmwaredlg::~Tfirmwaredlg()
{
    // FormDestroy
    TGlob* g = glob();
    if (!g)
        return;
    // Undoes what the download changed for the rest of the program, whichever way it ended: the
    // open mark, the reservation of the drive for this window, the suppressed error reports and
    // the hidden menu.
    g->firmware_open = false;
    if (g->tasklist)
        g->tasklist->preserve_set(QString(), false, true);
    if (g->commproc)
        g->commproc->inhibit_error(false);
    if (TTestbedLink* main = testbed_link())
        main->set_menubar_visible(true);
}

void Tfirmwaredlg::set_strings()
{
    setWindowTitle(get_text(tx::load_firmware_1271));
    but_cancel->setText(get_text(tx::cancel_1166));
    but_ok->setText(get_text(tx::ok_1169));
}

void Tfirmwaredlg::win_reset()
{
    // Reset: the dialogue begins again.
    if (TGlob* g = glob())
        m_seq.clear(g->commproc, handle());
    // The sequence has just been cleared, so the next ser_Update builds the preparation again.
    // Clearing without setting the phase would repeat only the phase that was interrupted.
    m_phase = Phase::prepare;
    if (!parentWidget()) {
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    update();
}

// The flag does more than show the button: it decides whether a running firmware is asked to leave
// the line, and which of the two ways of catching the loader is built.
void Tfirmwaredlg::set_reset_visible(bool drive_was_online)
{
    m_drive_was_online = drive_was_online;
    but_reset->setVisible(drive_was_online);
}

// Serves both outcomes. Cancel disappears and OK takes its place; the sequences wait for that
// click before they close.
void Tfirmwaredlg::show_result(bool success)
{
    but_cancel->hide();
    gau_1->hide();
    but_ok->show();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, success ? QColor(Qt::green) : QColor(Qt::red));  // green is lime
    setPalette(pal);
    // Success only on the loader's answer to "run" (judge_run).
    Label1->setText(held_text(success ? THeldFinding::held() : THeldFinding::unproven({}),
                              get_text(tx::firmware_has_been_booted_1269), get_text(tx::switch_controller_off_and_1201)));
}

// Rounds to the nearest percent: 2 of 3 lines give 66.7, shown as 67. An empty file counts as 100,
// which avoids a division by zero. The bar is touched only when the rounded value changes, so long
// files do not repaint it for every record.
void Tfirmwaredlg::show_progress(int lines_sent)
{
    const int total = total_lines();
    const int percent = total > 0 ? static_cast<int>(std::lround(lines_sent * 100.0 / total)) : 100;
    if (percent == m_percent)
        return;
    m_percent = percent;
    gau_1->setValue(percent);
}

void Tfirmwaredlg::but_cancelClick()
{
    // Only raises the flag. The sequences look at it while they wait and between steps, and the
    // judging methods decide how the dialogue ends.
    if (TGlob* g = glob())
        g->firmware_cancel = true;
}

bool Tfirmwaredlg::cancelled() const
{
    const TGlob* g = glob();
    return g && g->firmware_cancel;
}

// Closes before it opens, because the same port is used again with another mode or rate. It needs
// the global object and the processor; ser_Update has checked both before any step runs.
void Tfirmwaredlg::reconnect(std::uint8_t mode, std::int32_t rate)
{
    TGlob& g = *glob();
    g.commproc->Close_port();
    g.commproc->Open(mode, com_port_path(g), QString(), rate);
}

// The end after a cancel while the loader was being caught: nothing has been loaded yet, so the
// line goes back to serial at 9600 baud and the window closes without the red result.
void Tfirmwaredlg::end_not_booted(bool reset_processor)
{
    error_box(get_text(tx::servo_has_not_been_1262));
    reconnect(cm_serial, 9600);
    if (reset_processor)
        glob()->commproc->reset();
    glob()->commproc->inhibit_error(true);
    m_phase = Phase::closing;
}

// The end when the loader was not found. Like a cancel at this stage it leads straight to closing,
// whereas fail() goes by way of the result window.
void Tfirmwaredlg::end_no_communication()
{
    error_msg(get_text(tx::no_communication_40));
    reconnect(cm_serial, 9600);
    m_phase = Phase::closing;
}

// Ends the download phase only. The failed phase then shows the red window and waits for OK before
// the port is opened again.
void Tfirmwaredlg::fail(int text_number)
{
    error_msg(get_text(text_number));
    show_step(step_failed);
    m_phase = Phase::failed;
}

// ---------------------------------------------------------------- the dialogue

std::uint8_t Tfirmwaredlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return 0;
    TCommProc& p = *g->commproc;
    // A new sequence is built only when the old one is used up. A step that sets the phase
    // therefore does not switch at once: the running sequence ends first, is cleared below, and
    // the next call builds the steps for the new phase.
    if (m_seq.empty()) {
        switch (m_phase) {
        case Phase::prepare: build_prepare(); break;
        case Phase::catch_loader:
            if (m_drive_was_online)
                build_catch_after_reset();
            else
                build_catch_switched_on();
            break;
        case Phase::download: build_download(); break;
        case Phase::failed: build_failure(); break;
        case Phase::closing: return 1;
        }
    }
    // Each call advances the sequence by one step call and returns, so the rest of the program
    // keeps running during the download.
    const TDriveSequence::Status status = m_seq.step(p, handle());
    if (status == TDriveSequence::Status::running || status == TDriveSequence::Status::cleared)
        return 0;
    // Reached when the sequence has ended or broken off. Clearing it makes the next call build
    // again; 1 is returned only when the phase says that the window is finished.
    m_seq.clear(&p, handle());
    return m_phase == Phase::closing ? 1 : 0;
}

// Puts a check into the sequence. A cancel sets the phase to closing, the decision then gives
// false, and the steps behind it are not wanted any more.
void Tfirmwaredlg::cancel_point(bool reset_processor)
{
    m_seq.decide([this, reset_processor] {
        if (cancelled())
            end_not_booted(reset_processor);
        return m_phase != Phase::closing;
    });
}

// The time is given as a function because it is needed when the step runs, not when the sequence
// is built: the reset loop changes m_delay between its passes.
void Tfirmwaredlg::wait_unless_cancelled(std::function<std::uint32_t()> ms)
{
    m_seq.wait_until([this] { return cancelled(); }, std::move(ms));
    cancel_point(false);
}

// The wait ends on an answer, a cancel or the time limit, and the judge is told whether it was
// late. The cancel is part of the condition so that the user does not have to sit out the limit.
void Tfirmwaredlg::await_loader(std::uint32_t ms, std::function<bool()> answered, std::function<void(bool)> judge)
{
    m_seq.wait_until([this, answered = std::move(answered)] { return answered() || cancelled(); }, [ms] { return ms; },
                     std::move(judge));
    // The judgement may have ended the dialogue or this part of it.
    const Phase phase = m_phase;
    // The phase was noted while building, so it is the phase this sequence belongs to. If the
    // judge moved on, say from catch_loader to download, the values differ and the rest of the
    // sequence is dropped.
    m_seq.decide([this, phase] { return m_phase == phase; });
    m_seq.next_tick();
}

bool Tfirmwaredlg::loader_answered() const
{
    // Counts refusals as answers too: an error, a request to repeat and a flash error all end the
    // wait, and judge_record tells them apart.
    const std::int32_t s = glob()->commproc->get_bootstate();
    return s == bs_done || s == bs_error || s == bs_resend || s == bs_flash;
}

// The drive alone for this window, the running firmware told to go to 9600 baud, and the
// port opened to the boot loader.
void Tfirmwaredlg::build_prepare()
{
    // Like the other builders this only queues steps. The lambdas run in later calls of
    // ser_Update, so values that can change by then, such as the cancel flag, are read inside
    // them.
    TGlob& g = *glob();
    TCommProc* p = g.commproc;
    // The drive is reserved only once the processor is inactive or idle, so an exchange still
    // under way can finish before the other tasks are held off.
    m_seq.local([this] { but_cancel->hide(); })
        .wait_until([p] { return p->state() == com_inactive || p->state() == com_idle; })
        .local([this, &g] { g.tasklist->preserve_set(objectName(), true, true); })
        .next_tick()
        .append(leave_firmware())
        .only_if([this] { return m_drive_was_online; })
        .local([this, p] {
            reconnect(cm_bootloader, 9600);
            p->reset();
        })
        .next_tick()
        .local([this, &g, p] {
            Label1->setText(
                get_text(m_drive_was_online ? tx::click_on_reset_start_1268 : tx::switch_controller_off_and_1633));
            // A cancel left over from an earlier download would end this one at its first check.
            // The flag is cleared before the button is shown, so no click of this dialogue is
            // lost.
            g.firmware_cancel = false;
            p->inhibit_error(true);
            but_cancel->show();
            m_reset_requested = false;
            set_state(prog_update, what_ctr);
            // The last step of the preparation. The sequence ends here, and the next one is built
            // for catching the loader.
            m_phase = Phase::catch_loader;
        });
}

// A drive whose firmware runs: its output stage off (asked while it is on; No ends the
// download before anything is changed) and the line at 9600 baud.
TDriveSequence Tfirmwaredlg::leave_firmware()
{
    TDriveSequence s;
    s.local([this] { show_step(step_leave_firmware); });
    // A refusal sets the phase to closing, so the window ends without a download.
    add_output_stage_check(s, [this] { m_phase = Phase::closing; }, {}, false);
    s.command(QStringLiteral("BAUD9600"), TimeoutClass(1), {})
        // The port is opened again in the tick after the answer.
        .next_tick();
    return s;
}

// The firmware restarts on "RESET!"; the loader listens for "service" only for a moment after
// it, so the reset is tried with one waiting time after another until "BOOT?" is answered.
void Tfirmwaredlg::build_catch_after_reset()
{
    TGlob& g = *glob();
    TCommProc* p = g.commproc;
    m_seq.local([this] { show_step(step_wait_for_reset); })
        .wait_until([this] { return cancelled() || m_reset_requested; });
    // Only this cancel resets the processor as well; the later ones in the loop leave that out.
    cancel_point(true);
    m_seq.local([this, &g] {
        bool valid = true;
        m_attempt = 0;
        m_delay = g.get_usb_delay(0, valid);
    });
    // Marks the step to which a missed attempt returns. The wait for the user's click lies before
    // it, so later attempts send the reset on their own.
    const int reset = m_seq.here();
    m_seq.boot_command(QStringLiteral("RESET!"))
        .local([this] {
            but_reset->hide();
            show_step(step_catch_loader);
        });
    // This is the value under trial. It starts with the delay for attempt 0, and judge_catch
    // replaces it after each miss.
    wait_unless_cancelled([this] { return static_cast<std::uint32_t>(m_delay); });
    // The loader's ">" is not waited for: "BOOT?" tells whether it was caught.
    m_seq.boot_command(QStringLiteral("service"), QStringLiteral(">")).local([p] { p->set_bootstate(bs_opened); });
    wait_unless_cancelled([] { return 500u; });
    m_seq.boot_query(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"));
    // Caught, the download begins; missed, the next reset timing follows in the next tick.
    await_loader(boot_answer_ms, [p] { return p->get_bootstate() == bs_done || p->get_bootstate() == bs_error; },
                 [this](bool late) { judge_catch(late); });
    // The condition is always true, so the loop has no end of its own. It is left when judge_catch
    // changes the phase, by success, cancel or the end of the delays, because await_loader then
    // stops the sequence.
    m_seq.again_from(reset, [] { return true; });
}

// The cancel is tested first, so it wins even over a loader that has just answered. A miss leaves
// the phase alone, which is what lets the loop go on.
void Tfirmwaredlg::judge_catch(bool late)
{
    TGlob& g = *glob();
    const std::int32_t s = g.commproc->get_bootstate();
    if (cancelled()) {
        end_not_booted(false);
    } else if (s == bs_done) {
        m_phase = Phase::download;
    } else if (s == bs_error || late) {
        // Missed the loader: the next reset timing.
        bool valid = true;
        // After the first miss the attempt goes from 0 to 1 and the delay for 1 is fetched. When
        // no valid delay exists for the number, the attempts are used up and the search for the
        // loader ends.
        m_delay = g.get_usb_delay(++m_attempt, valid);
        if (!valid)
            end_no_communication();
    }
}

// A drive without firmware sits in its loader once switched on: it is asked directly.
void Tfirmwaredlg::build_catch_switched_on()
{
    TCommProc* p = glob()->commproc;
    m_seq.local([this] {
            show_step(step_ask_loader);
            error_msg(get_text(tx::switch_on_device_afterwards_1259));
        })
        .boot_query(QStringLiteral("BOOT?"), QStringLiteral("SERVICE"));
    // There is a single try here, with no reset timing to vary. The late flag is ignored because
    // anything but bs_done means that no loader answered.
    await_loader(boot_answer_ms, [p] { return p->get_bootstate() == bs_done || p->get_bootstate() == bs_error; },
                 [this, p](bool) {
                     if (cancelled())
                         end_not_booted(false);
                     else if (p->get_bootstate() != bs_done)
                         end_no_communication();
                 });
    // The loader has already identified itself at this point, so it is opened for service after
    // the query, while the way by reset has to send the service word first.
    m_seq.boot_command(QStringLiteral("SERVICE"), QStringLiteral(">")).local([p] { p->set_bootstate(bs_opened); });
    wait_unless_cancelled([] { return 500u; });
    m_seq.local([this] { m_phase = Phase::download; });
}

// The loader at the chosen rate, every record of the file (each echoed by "*"; "#" asks for
// it again), back to 9600 and "run".
void Tfirmwaredlg::build_download()
{
    TGlob& g = *glob();
    TCommProc* p = g.commproc;
    // The rate command is still sent at the old rate: with 38400 chosen it reads "b38400". The
    // program's own port follows after a pause of 200 ms, and opening it earlier would cut the
    // command off. Answers are ignored during the change, since they may arrive at either rate.
    m_seq.local([this, p] {
            show_step(step_switch_rate);
            Label1->setText(Format(get_text(tx::servo_communication_speed_set_1263), m_boot_rate));
            p->set_bootstate(bs_ignore);
        })
        .boot_command([this] { return Format("b%d", m_boot_rate); })
        .wait_until([this] { return cancelled(); }, [] { return 200u; },
                    [this](bool) {
                        // From here on a cancel counts as a failed download and leads to the red
                        // window, because the loader has already been told to change its rate.
                        if (cancelled())
                            fail(tx::firmware_download_has_been_1200);
                    })
        .decide([this] { return m_phase == Phase::download; })
        .local([this, p] {
            reconnect(cm_bootloader, m_boot_rate);
            p->inhibit_error(true);
        })
        .next_tick()
        .local([this] {
            Label1->setText(get_text(tx::firmware_now_being_loaded_1258));
            m_sent = 0;
            // No real percentage is -1, so the show_progress(0) below is not skipped as unchanged
            // and the bar starts at 0.
            m_percent = -1;
            gau_1->show();
            show_progress(0);
            show_step(step_next_record);
        })
        .next_tick();
    // Two marks make two loops. Going back to this one takes the next line of the file; going back
    // to the later one sends the same line again without counting it twice.
    const int record = m_seq.here();
    m_seq.local([this] {
        // The line is kept for a possible repeat. m_sent is raised before sending, so during the
        // exchange it is the number of the current record counted from 1.
        m_last_line = m_lines.value(m_sent);
        m_resends = 0;
        ++m_sent;
        show_progress(m_sent);
    });
    const int send = m_seq.here();
    m_seq.boot_command([this] { return m_last_line; }, QStringLiteral("*"), true).local([this] {
        show_step(step_record_answer);
    });
    await_loader(line_answer_ms, [this] { return loader_answered(); }, [this](bool late) { judge_record(late); });
    // The repeat is tested before the next record, otherwise a line the loader asked for again
    // would be skipped. With 3 records m_sent is 1 and 2 on the ways back, and at 3 the sequence
    // goes on to the closing steps.
    m_seq.again_from(send, [this] { return m_resend; })
        .again_from(record, [this] { return m_sent < total_lines(); })
        .local([this, p] {
            show_step(step_back_to_9600);
            Label1->setText(Format(get_text(tx::servo_communication_speed_set_1263), 9600));
            p->set_bootstate(bs_ignore);
        })
        .boot_command(QStringLiteral("b9600"))
        .local([p] { p->reset_can_error(); })
        .delay(200)
        .local([this, &g, p] {
            // The port returns to 9600 only after the command for it has been sent and 200 ms have
            // passed, matching the change at the start of the download.
            reconnect(cm_bootloader, 9600);
            p->inhibit_error(true);
            Label1->setText(get_text(tx::controller_restarted_1267));
            // What was read about the drive belongs to the firmware that has just been replaced,
            // so it no longer counts as read.
            if (g.servo_info)
                g.servo_info->set_basic_read(false);
            show_step(step_start_firmware);
        })
        .boot_command(QStringLiteral("run"), QStringLiteral("%"));
    await_loader(run_answer_ms, [p] { return p->get_bootstate() == bs_done; }, [this](bool late) { judge_run(late); });
    // The green window stays until OK is clicked; only then is the window reported as finished.
    m_seq.wait_until([this] { return m_ok_clicked; }).local([this] { m_phase = Phase::closing; });
}

// The loader's own verdict comes first, then the time limit, then the cancel. An answer that
// arrived counts even if the wait was late, and a cancel takes effect once the current answer has
// been judged.
void Tfirmwaredlg::judge_record(bool late)
{
    const std::int32_t s = glob()->commproc->get_bootstate();
    m_resend = false;
    if (s == bs_error) {
        fail(tx::error_at_firmware_download_1270);
    } else if (s == bs_resend) {
        // The counter belongs to one record and is raised before the comparison. With a limit of 3
        // the first two requests send the line again and the third ends the download.
        m_resend = ++m_resends < resend_limit;
        if (!m_resend)
            fail(tx::error_at_firmware_download_1270);
    } else if (s == bs_flash) {
        fail(tx::flash_eprom_error_at_1370);
    } else if (s != bs_done && late) {
        fail(tx::timeout_at_firmware_download_1297);
    } else if (cancelled()) {
        fail(tx::firmware_download_has_been_1200);
    } else if (m_sent < total_lines()) {
        show_step(step_next_record);
    }
}

// A confirmed start wins over a cancel clicked at the same moment, since the firmware is then
// already running. A failure here changes the phase, so the wait for OK of the good result is
// never reached.
void Tfirmwaredlg::judge_run(bool late)
{
    if (glob()->commproc->get_bootstate() == bs_done) {
        show_result(true);
        show_step(step_result);
    } else if (cancelled()) {
        fail(tx::firmware_download_has_been_1200);
    } else if (late) {
        fail(tx::timeout_at_firmware_download_1297);
    }
}

// The red result window; OK leaves the port to the loader at 9600.
void Tfirmwaredlg::build_failure()
{
    // This sequence has its own wait for OK, because the download sequence was broken off before
    // it came to one.
    m_seq.local([this] { show_result(false); })
        .wait_until([this] { return m_ok_clicked; })
        .local([this] {
            reconnect(cm_bootloader, 9600);
            m_phase = Phase::closing;
        });
}

void start_firmware_download(const QString& folder)
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->tasklist)
        return;
    // Tells whether the program was working with a drive over the serial line. The window later
    // uses it to choose between a reset by command and asking the user to switch the drive on.
    const bool serial = g->commproc->get_com_mode() == cm_serial;
    const QString holder = g->tasklist->get_preserved();
    // Another window already has the drive to itself. The user is told which one, and nothing is
    // started.
    if (!holder.isEmpty()) {
        g->comm_reserved_msg(holder);
        return;
    }
    QString start = folder;
    if (start.isEmpty())
        start = !g->firmware_folder.isEmpty() ? g->firmware_folder : g->prog_folder + QStringLiteral("firmware");
    // The default is taken only while no folder is remembered and only if it contains something. A
    // missing folder lists no entries, so it is passed over as well.
    if (dialog_folder().isEmpty() && !QDir(start).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        dialog_folder() = start;

    FileDialogRequest request;
    request.title = get_text(tx::load_firmware_1271);
    request.folder = dialog_folder();
    request.filters = file_filters(get_text(tx::firmware_code_1162));
    const QString file = message_service().open_file_name(request);
    if (file.isEmpty()) {
        error_msg(get_text(tx::no_firmware_file_selected_1260));
        // The connection may have been switched off for the download, so giving up the file
        // selection opens it again at the preferred rate.
        reopen_com();
        return;
    }
    // Remembered before the check, so after a refused file the next selection opens in the same
    // folder.
    dialog_folder() = QFileInfo(file).absolutePath();

    // The whole file is checked before anything goes to the drive.
    TSRecordFile records;
    // The quick check comes first, and if it fails the file is not loaded and has no error text.
    // The fixed reason about the S0 record stands in for it.
    if (!is_srecord_file(file) || !records.load(file)) {
        const QString why = records.error().isEmpty() ? QStringLiteral("no S0 record first") : records.error();
        comm_log(QStringLiteral("firmware file refused: ") + file + QStringLiteral(": ") + why);
        // The user learns which file and what is wrong with it, not only that it is refused.
        error_box(get_text(tx::file_no_firmware_boot_1261) + QStringLiteral("\r\r") + QDir::toNativeSeparators(file) + QStringLiteral("\r") +
                  Format(own_text(k_refused_because), why));
        return;
    }
    comm_log(Format("firmware file %s: %d records, SHA-256 %s", file, records.line_count(), records.sha256()));

    const std::int32_t rate = get_boot_baudrate();
    // Created on the heap because the window goes on working after this function returns; the task
    // list takes it over below. set_reset_visible must come before that, since the first sequence
    // already depends on the choice.
    auto* dlg = new Tfirmwaredlg(rate, file, records.lines());
    dlg->set_reset_visible(serial);
    // Shown by the task list inside the window area (shown before, it would take the activation
    // from the main window as a window of its own).
    g->tasklist->melden(dlg, true, QStringLiteral("firmw"));
}

}  // namespace tvx
