#include "app/testbed.h"
#include "app/print_user_parameters.h"
#include "app/testbed_parts.h"

#include "app/connectionservices.h"
#include "app/dialogfolders.h"
#include "app/drivemachine.h"
#include "app/e2elog.h"
#include "app/file_io.h"
#include "app/installdlg.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "comm/positionset.h"
#include "comm/writeledger.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/heldmsg.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "platform/messageservice.h"
#include "platform/serialdevice.h"
#include "connection/commlogwindow.h"
#include "connection/connection.h"
#include "connection/reglerart.h"
#include "ui/framepacer.h"
#include "ui/idleloop.h"
#include "ui/openers.h"
#include "ui/rowcaption.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/windowplace.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTextStream>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include <poll.h>

namespace tvx {

namespace {
const OwnText k_incomplete_offline{
    "Die Datei %s ist unvollständig: ihr fehlen die Positionssätze %s. Diese Positionssätze sind leer.",
    "The file %s is incomplete: it lacks the position sets %s. Those position sets are empty.",
    "Le fichier %s est incomplet: il lui manque les jeux de positions %s. Ces jeux de positions sont vides."};
const OwnText k_incomplete_save{
    "Die Datei %s war unvollständig: ihr fehlten die Positionssätze %s. Gespeichert enthält sie diese Sätze mit "
    "leeren Werten, als wäre sie vollständig. Trotzdem speichern?",
    "The file %s was incomplete: it lacked the position sets %s. Saved, it holds those sets with empty values as "
    "if it were whole. Save all the same?",
    "Le fichier %s était incomplet: il lui manquait les jeux de positions %s. Sauvegardé, il contient ces jeux avec "
    "des valeurs vides comme s'il était complet. Sauvegarder quand même?"};
const OwnText k_stops_unconfirmed{
    "Der Antrieb hat vor dem Programmende nicht bestätigt: %s",
    "The drive did not confirm before the program ended: %s",
    "Le variateur n'a pas confirmé avant la fin du programme : %s"};
const OwnText k_restores_not_held{
    "Der Antrieb hält nicht, was das Programm zurückgeschrieben hat:\n%s",
    "The drive does not hold what the program put back:\n%s",
    "Le variateur ne contient pas ce que le programme a rétabli :\n%s"};
const OwnText k_not_read_back{"nicht zurückgelesen", "not read back", "non relu"};
// How long closing waits for the owed stops (the processor's own time-outs end it sooner when
// the drive is silent), counted again from when the processor lets requests out once more: it
// holds them while a late answer may still come, and that hold is not the drive's time.
constexpr Tick k_stop_flush_ms = 10000;
// The end never waits longer than this in all.
constexpr Tick k_end_max_ms = 30000;

// The time the end gives the drive: on the tick clock (tests move it) and on the wall clock.
class EndBudget {
public:
    explicit EndBudget(const TCommProc& p) : m_p(p) { restart(); }
    void restart()
    {
        m_start = get_tick_count();
        m_give_up = m_start + k_stop_flush_ms;
        m_spent.start();
    }
    // False once the time is up.
    bool left()
    {
        const Tick held = m_p.requests_held_until();
        if (held != 0 && held + k_stop_flush_ms > m_give_up)
            m_give_up = std::min(held + k_stop_flush_ms, m_start + k_end_max_ms);
        return get_tick_count() <= m_give_up && m_spent.elapsed() <= static_cast<qint64>(m_give_up - m_start);
    }

private:
    const TCommProc& m_p;
    Tick m_start = 0;
    Tick m_give_up = 0;
    QElapsedTimer m_spent;
};

// Waits a little for the drive while closing: false once the time is up.
std::function<bool()> drive_wait(TCommProc& p, const std::function<bool()>& test_wait, EndBudget& budget)
{
    // The time the end gives the drive counts on the tick clock in tests too: a drive that
    // falls silent is waited for again only within it.
    if (test_wait)
        return [test_wait, &budget] { return budget.left() && test_wait(); };
    return [&p, &budget] {
        if (!budget.left())
            return false;
        // Until a byte comes or a little time has passed (the processor's deadlines).
        if (const int fd = p.wait_handle(); fd >= 0) {
            pollfd pf{fd, POLLIN, 0};
            ::poll(&pf, 1, 2);
        } else {
            QThread::msleep(2);
        }
        return true;
    };
}

// The values a restore wrote, as the write ledger checks them: a line behind its pointer,
// the bits of a shared word, a whole word.
void note_restore(TWriteLedger& ledger, const TStopJob& job)
{
    QString selector;
    std::int32_t index = -1;
    for (std::size_t i = 0; i < job.steps.size(); ++i) {
        const TStopStep& step = job.steps[i];
        if (job.chained && i + 1 < job.steps.size()) {
            // A pointer: what follows goes into the line it selects.
            selector = step.object;
            index = static_cast<std::int32_t>(step.value);
            ledger.add_selector(step.object);
            continue;
        }
        TWriteLedger::Entry e;
        e.object = step.object;
        e.mask = step.bits ? step.clear | step.value : ~0u;
        e.value = step.value & e.mask;
        e.selector = selector;
        e.index = selector.isEmpty() ? -1 : index;
        ledger.note(e);
    }
}

}  // namespace

bool TTestbed::confirm_incomplete_save(const QString& file)
{
    if (m_offline_sets >= TCommblock::C_POS_SETS)
        return true;
    if (msg_dlg(Format(own_text(k_incomplete_save), file, TCommblock::missing_sets_text(m_offline_sets)), mt_warning,
                mb_yes | mb_no) == mr_yes)
        return true;
    error_msg(get_text(tx::file_not_saved_595));
    return false;
}

using namespace testbed_parts;

namespace {

TTestbed* g_testbed = nullptr;

}  // namespace

TTestbed* testbed() { return g_testbed; }
TMainHost* main_host() { return g_testbed; }

tUpdateForm& TTestbed::host_form() { return *m_form; }

// ---------------------------------------------------------------- companion form

TTestbedForm::TTestbedForm(TTestbed& main) : m_main(main)
{
    setObjectName(QStringLiteral("Testbed"));
    main_form = true;
}

std::uint8_t TTestbedForm::ser_Update() { return m_main.ser_Update(); }

void TTestbedForm::win_reset() { m_main.win_reset(); }

void TTestbedForm::set_strings() { m_main.set_strings(); }

// ---------------------------------------------------------------- creation

TTestbed::TTestbed(TGlobFactory factory, const QString& folder)
{
    g_testbed = this;
    setObjectName(QStringLiteral("Testbed"));
    // The version whose limit section stands in when the drive's own is missing: every part
    // at its largest value.
    default_fw.set_step(0xFFFF, 0xFFFF);
    default_fw.set_main(0xFFFF, 0xFFFF);
    default_fw.set_custom(0xFFFFFFFFu);
    install_basic_connection_services();
    register_dialog_folders();
    // A window the menus know but no dialog folder provides opens as a stand-in that names it.
    openers().set_fallback([](const QString& task) { return open_stand_in(task); });
    build_window();
    follow_menu_letters();

    factory.main_window = this;
    if (!factory.osz_file)
        factory.osz_file = [](TGlob& g) { return std::make_shared<TOszFile>(g.prog_folder); };
    if (!factory.print_params)
        factory.print_params = make_print_params;
    m_glob = std::make_unique<TGlob>(std::move(factory), folder);
    if (m_glob->fatal_start) {
        // The global state has told the user what is missing.
        m_glob.reset();
        set_glob(nullptr);
        return;
    }
    set_glob(m_glob.get());
    set_testbed_link(this);
    // F1 in a window and the Help buttons of boxes and windows open the program's help file.
    set_help_handler([this](std::uint32_t) {
        if (m_glob && m_glob->qtd_help)
            m_glob->qtd_help->open_help();
    });
    TGlob& g = *m_glob;
    if (!port_override().isEmpty())
        g.use_port_for_this_run(port_override());
    if (g.commproc) {
        g.commproc->set_main_window(this);
        // An offline file that does not tell its controller type has the user choose one.
        g.commproc->set_servo_type_chooser([] { choose_servo_type(); });
    }
    g.create_servo_error();
    set_error_panel(0, QString());
    for (int i = 0; i < TGlob::ai_count; ++i)
        if (QAction* a = action(QLatin1String(k_ai_items[i])))
            a->setChecked(g.actual_value_menu[static_cast<std::size_t>(i)]);
    if (QAction* a = action(QStringLiteral("men_commisswarn")))
        a->setChecked(g.get_warn_commiss());
    if (QAction* a = action(QStringLiteral("men_test_fw_warn")))
        a->setChecked(g.get_warn_test_fw());

    // The stored geometry is applied here only, so activating the window never moves it back.
    apply_geometry();
    set_edition_menus();
    exit_query_pending = 1;

    m_form = std::make_unique<TTestbedForm>(*this);
    m_machine = std::make_unique<TDriveMachine>(*this, *m_form);
    m_idle = new TIdleLoop(this);
    m_idle->set_pass([this] { idle_cycle(); });
    m_idle->set_skip([this] { return m_glob && m_glob->conn_phase == 1; });
    m_idle->set_commproc(g.commproc);
    if (TFramePacer* pacer = TFramePacer::installed()) {
        // A window's paint does not stand between an answer and the next request.
        pacer->set_answer_gate([idle = QPointer<TIdleLoop>(m_idle)] {
            return idle ? idle->answer_in_us(TFramePacer::paint_room_us) : std::int64_t{-1};
        });
    }

    if (g.get_logo()) {
        set_kxe_mode(TGlob::param_online);
        if (g.tasklist) {
            g.tasklist->set_mdi_area(m_mdi);
            g.tasklist->melden(m_form.get(), true, QStringLiteral("testb"));
            // The task list's status line changes on every tick; shown at a pace a reader can
            // follow, so it does not repaint the status bar a hundred times a second.
            auto* status_timer = new QTimer(this);
            connect(status_timer, &QTimer::timeout, this, [this] {
                if (m_glob && m_glob->tasklist && m_pan_task->text() != m_glob->tasklist->status_text())
                    m_pan_task->setText(m_glob->tasklist->status_text());
                refresh_link_panels();
            });
            status_timer->start(500);
        }
        show_language_checks();
        menues_visible();
    } else {
        install_device_files();
    }
}

TTestbed::~TTestbed()
{
    // The windows close and the settings are written here: what fails is told once the main
    // window has gone (the program's end shows what is kept).
    const WindowClosing closing;
    if (m_idle)
        m_idle->stop();
    end_busy();
    openers().set_fallback({});
    if (m_log_window) {
        m_log_window->attach(nullptr);
        delete m_log_window;
    }
    if (m_glob) {
        store_geometry();
        for (int i = 0; i < TGlob::ai_count; ++i)
            if (QAction* a = action(QLatin1String(k_ai_items[i])))
                m_glob->actual_value_menu[static_cast<std::size_t>(i)] = a->isChecked();
        // The windows go before the services they use.
        if (m_mdi)
            for (QMdiSubWindow* w : m_mdi->subWindowList())
                delete w;
        if (m_glob->commproc)
            m_glob->commproc->set_main_window(nullptr);
        m_glob.reset();  // writes the settings file
    }
    set_glob(nullptr);
    if (testbed_link() == this) {
        set_testbed_link(nullptr);
        set_help_handler({});
    }
    m_machine.reset();
    m_form.reset();
    g_testbed = nullptr;
}

std::uint32_t TTestbed::commiss_word() const { return m_machine ? m_machine->commiss_word : 0; }

namespace {

// The screen a window stands on at `at`: the one holding that point, else the primary one.
const QScreen* screen_at(const QPoint& at)
{
    const QScreen* s = QGuiApplication::screenAt(at);
    return s ? s : QGuiApplication::primaryScreen();
}

// All of the window, frame and status bar included, on the free area of the screen it opened on.
void fit_on_its_screen(QWidget& w)
{
    if (w.windowState() != Qt::WindowNoState || !w.isVisible())
        return;
    const QScreen* screen = w.screen() ? w.screen() : screen_at(w.pos());
    if (!screen)
        return;
    const QRect client = w.geometry();
    const QRect frame = w.frameGeometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // Without a frame the place taken at the start holds; a size given since the start stays.
    if (margins.isNull() || w.property("tvx_size_on_screen").toSize() != client.size())
        return;
    const QRect fitted = fit_on_screen(client, margins, screen->availableGeometry());
    if (fitted.size() != client.size())
        w.resize(fitted.size());
    w.setProperty("tvx_size_on_screen", fitted.size());
    if (fitted.topLeft() != client.topLeft())
        w.move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}

}  // namespace

namespace testbed_parts {

// The operator's windows without a place of their own stand in columns: the command panel at
// the left, the target positions beside it, the actual values at the top and the status lamps at
// the bottom of the right edge (the actual values take their height only once they have read the
// drive). Where the area is too narrow for all, the target positions give up width for them down
// to what their inputs need, and keep to it as they lay themselves out. What still finds no room
// leaves the command panel and the inputs free as far as the area allows.
void arrange_operator_set(TTaskList& tl, const TGlob& g, bool only_if_covered)
{
    const auto frame_of = [&](const char* task) -> QMdiSubWindow* {
        tUpdateForm* w = tl.find(QLatin1String(task));
        auto* f = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
        return f && f->isVisible() && !f->isMinimized() && !f->isMaximized() ? f : nullptr;
    };
    const auto own_place = [&](const QMdiSubWindow* f) { return g.has_window_pos(f->widget()->objectName()); };
    QMdiSubWindow* panel = frame_of("kommand_zuba");
    QMdiSubWindow* targets = frame_of("position_zuba");
    QList<QMdiSubWindow*> column;
    for (const char* t : {"istanzeige_zuba", "status_zuba"})
        if (QMdiSubWindow* f = frame_of(t); f && !own_place(f))
            column << f;
    QMdiArea* mdi = panel ? panel->mdiArea() : targets ? targets->mdiArea() : column.isEmpty() ? nullptr : column[0]->mdiArea();
    if (!mdi)
        return;
    const QSize room = mdi->viewport()->size();
    if (room.isEmpty())
        return;
    if (only_if_covered) {
        QList<QMdiSubWindow*> set = column;
        for (QMdiSubWindow* f : {panel, targets})
            if (f)
                set << f;
        bool covered = false;
        for (QMdiSubWindow* a : set)
            for (QMdiSubWindow* b : set)
                covered = covered || (a != b && a->geometry().intersects(b->geometry()));
        if (!covered)
            return;
    }
    int right = room.width();
    QList<QMdiSubWindow*> left_over;
    QList<QRect> placed;
    for (int i = 0; i < column.size(); ++i) {
        QMdiSubWindow* f = column[i];
        const QRect r(QPoint(room.width() - f->width(), i == 0 ? 0 : room.height() - f->height()), f->size());
        if (!QRect(QPoint(0, 0), room).contains(r) ||
            std::any_of(placed.begin(), placed.end(), [&](const QRect& p) { return p.intersects(r); })) {
            left_over << f;
            continue;
        }
        f->move(r.topLeft());
        placed << r;
        right = std::min(right, r.left());
    }
    if (targets && !own_place(targets)) {
        const int left = panel ? panel->geometry().right() + 1 : 0;
        const int need = targets->minimumSizeHint().width();
        const int width = std::max(need, std::min(targets->width(), right - left));
        targets->setMaximumWidth(right - left < targets->sizeHint().width() ? std::max(need, right - left)
                                                                           : QWIDGETSIZE_MAX);
        targets->setGeometry(std::max(0, std::min(left, room.width() - width)), 0, width, targets->height());
    }
    for (QMdiSubWindow* f : left_over)
        place_clear(f->widget());
}

}  // namespace testbed_parts

void TTestbed::apply_geometry()
{
    const TGlob& g = *m_glob;
    // Never smaller than its bars need, never larger than the free area of the screen it opens
    // on (its frame is known once it is shown; then it is fitted again).
    QRect place(QPoint(g.main_left, g.main_top), QSize(g.main_width, g.main_height)
                                                       .expandedTo(minimumSizeHint())
                                                       .expandedTo(QSize(statusBar()->minimumSizeHint().width(), 150)));
    if (const QScreen* screen = screen_at(place.topLeft()))
        place = fit_on_screen(place, QMargins(), screen->availableGeometry());
    move(place.topLeft());
    resize(place.size());
    setProperty("tvx_size_on_screen", place.size());
    if (g.main_winstate == 2)
        setWindowState(Qt::WindowMaximized);
    else if (g.main_winstate == 1)
        setWindowState(Qt::WindowMinimized);
}

void TTestbed::store_geometry()
{
    TGlob& g = *m_glob;
    const QRect r = (isMaximized() || isMinimized()) ? normalGeometry() : QRect(pos(), size());
    if (r.isValid()) {
        g.main_top = r.top();
        g.main_left = r.left();
        g.main_height = r.height();
        g.main_width = r.width();
    }
    g.main_winstate = isMaximized() ? 2 : isMinimized() ? 1 : 0;
}

void TTestbed::install_device_files()
{
    run_device_file_installation(this);
    const TGlob& g = *m_glob;
    // Done only when every file was copied and checked, the configuration last.
    say_held(g.install_done ? THeldFinding::held() : THeldFinding::unproven({}),
             Format(get_text(tx::restart_activate_changes_481), g.prog_title),
             g.get_logo() ? get_text(tx::device_files_not_actualised_482)
                          : Format(get_text(tx::device_files_not_actualised_483), g.prog_title));
}

bool TTestbed::vrq_available() const
{
    return m_glob && QDir(m_glob->prog_folder + QStringLiteral("posi/bin")).exists();
}


// ---------------------------------------------------------------- idle pass

void TTestbed::idle_cycle()
{
    if (!m_glob || !m_glob->commproc)
        return;
    TGlob& g = *m_glob;
    TCommProc& p = *g.commproc;
    p.Update();
    if (g.search_countdown > 0) {
        --g.search_countdown;
        if (g.search_countdown == 0)
            sp_suchClick();
    }
    if (req_firmware_start) {
        req_firmware_start = 0;
        if (connection_services().start_firmware_download)
            connection_services().start_firmware_download(QString());
    }
    bool port_open_failed = false;
    if (p.com_error_pending(port_open_failed)) {
        if (connection_services().process_error)
            connection_services().process_error(port_open_failed);
    } else if (g.tasklist) {
        g.tasklist->update_tasks();
    }
}

bool TTestbed::app_idle() { return m_idle && m_idle->run_once(); }

void TTestbed::start_idle()
{
    m_idle_wanted = true;
    if (m_idle && m_glob && m_glob->get_logo())
        m_idle->start();
}

void TTestbed::stop_idle()
{
    if (m_idle)
        m_idle->stop();
}

void TTestbed::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Shown, the status bar knows its full width (size grip included): the panels must not
    // run into each other.
    const int need = statusBar()->minimumSizeHint().width();
    if (width() < need && windowState() == Qt::WindowNoState) {
        int w = need;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            w = std::min(w, screen->availableGeometry().width());
        resize(w, height());
    }
    // The window manager frames the window after it is shown: once the frame is known, all of
    // it goes on the screen.
    if (!property("tvx_fitted_on_screen").toBool()) {
        setProperty("tvx_fitted_on_screen", true);
        fit_on_its_screen(*this);
        for (const int ms : {0, 250, 1000})
            QTimer::singleShot(ms, this, [this] { fit_on_its_screen(*this); });
    }
}

void TTestbed::closeEvent(QCloseEvent* event)
{
    if (m_ending_on_signal) {
        // No question: every window goes (handing over its stops and restores).
        if (!m_closing && m_glob && m_glob->tasklist)
            m_glob->tasklist->close_all_but_main();
    } else if (!m_closing) {
        // Stops first: the exit question pauses every window, and the program may end right
        // after it.
        send_owed_stops(false);
        // A signal that came while the question was open ends the program all the same.
        if (!FormCloseQuery() && !m_ending_on_signal) {
            // The exit command stopped the idle pass; a save may now run in it.
            event->ignore();
            if (m_idle_wanted)
                start_idle();
            return;
        }
        if (m_ending_on_signal && m_glob && m_glob->tasklist)
            m_glob->tasklist->close_all_but_main();
    }
    stop_idle();
    m_closing = true;
    // What the program set moving gets its stop; nothing starts a motion any more.
    if (m_glob && m_glob->commproc)
        m_glob->commproc->begin_end();
    // The windows just closed may have handed over stops of their own (a jog, a move).
    const bool stopped = send_owed_stops(true);
    // A line that let the stops run out of time is not asked again: named, not checked.
    const bool restored = check_restores(stopped);
    event->accept();
    // The program ends with its main window, even while windows of their own (reports, the
    // log) are still open: the message loop ends and the shut-down follows. Ended by a signal
    // with something the drive did not confirm (a stop, also one that Motor Off followed), the
    // exit code says so.
    m_exit_code = m_ending_on_signal && (!(stopped && restored) || m_stop_unconfirmed) ? 1 : 0;
    QCoreApplication::quit();
}

void TTestbed::end_on_signal(int signal)
{
    e2e_event(QStringLiteral("signal ") + QString::number(signal));
    if (m_ending_on_signal) {
        // The end goes on as begun, its stops and restores included; what may have opened
        // since is closed once more.
        QTextStream(stderr) << "torvanex: signal " << signal << ": ending already\n";
        sweep_for_end();
        return;
    }
    m_ending_on_signal = true;
    // Nobody answers a box now: every box and file dialog from here on gets what Esc gives.
    set_nobody_answers(true);
    if (m_glob && m_glob->commproc) {
        TCommProc& p = *m_glob->commproc;
        p.set_on_stop_failed([this](const QString& name) {
            // A stop the drive keeps refusing is followed by Motor Off.
            e2e_event(QStringLiteral("stop refused at the end: ") + name);
            // A Motor Off confirmed after it does not make the stop itself confirmed.
            m_stop_unconfirmed = true;
            // Said and followed by Motor Off once for each stop: on a line that never gets in
            // step the same stop may be given up again and again until the end's time is over.
            if (m_end_refused.contains(name))
                return;
            m_end_refused << name;
            if (name == motor_off_job().name) {
                QTextStream(stderr) << "torvanex: " << name << ": not confirmed\n";
                return;
            }
            QTextStream(stderr) << "torvanex: " << name << ": not confirmed, Motor Off sent\n";
            if (m_glob && m_glob->commproc)
                m_glob->commproc->queue_motor_off();
        });
        p.begin_end();
    }
    // Boxes and dialogs that were open wait for nobody any more; the main window closes once
    // their loops have ended (again and again until it has: one that opens on the way goes too).
    sweep_for_end();
    auto* again = new QTimer(this);
    connect(again, &QTimer::timeout, this, [this] {
        sweep_for_end();
        if (!m_closing && !QApplication::activeModalWidget())
            close();
    });
    again->start(50);
}

void TTestbed::sweep_for_end()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (int i = 0; i < 20; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == this)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (modal->isVisible())
            modal->hide();
    }
}

bool TTestbed::send_owed_stops(bool final)
{
    if (!m_glob || !m_glob->commproc)
        return true;
    TCommProc& p = *m_glob->commproc;
    if (!p.stops_pending() && p.owed_stops(true).isEmpty())
        return true;
    EndBudget budget(p);
    const std::function<bool()> wait = drive_wait(p, stop_wait, budget);
    for (;;) {
        const std::uint64_t chosen = p.motor_off_chosen();
        if (p.flush_stops(wait))
            return true;
        // Motor Off chosen in the box while the time ran out: it gets its own time now, not
        // after the exit question.
        if (p.motor_off_chosen() == chosen || !p.stops_pending())
            break;
        budget.restart();
    }
    if (!final)
        return false;
    e2e_event(QStringLiteral("stops not confirmed: ") + p.owed_stops(true).join(QStringLiteral(", ")));
    if (m_ending_on_signal) {
        // Nobody may be there to read a box: said where the program was started.
        QTextStream(stderr) << "torvanex: "
                            << Format(own_text(k_stops_unconfirmed), p.owed_stops(true).join(QStringLiteral(", ")))
                            << "\n";
        return false;
    }
    error_msg(Format(own_text(k_stops_unconfirmed), p.owed_stops(true).join(QStringLiteral(", "))));
    return false;
}

bool TTestbed::check_restores(bool drive_answers)
{
    if (!m_glob || !m_glob->commproc)
        return true;
    TCommProc& p = *m_glob->commproc;
    const std::vector<TStopJob> jobs = p.take_restores();
    if (jobs.empty())
        return true;
    // Their answers may have been out of step like any other: what they wrote is read back,
    // written again where it differs, and what the drive still does not hold is named.
    TWriteLedger ledger;
    std::vector<std::pair<QString, TWriteLedger::Entry>> named;
    for (const TStopJob& job : jobs) {
        TWriteLedger probe;
        note_restore(probe, job);
        for (const TWriteLedger::Entry& e : probe.entries())
            named.emplace_back(job.name, e);
        note_restore(ledger, job);
    }
    // What the drive does not hold, under the name of its restore (each name once).
    QStringList names;
    std::vector<QStringList> items;
    const auto add = [&](const TWriteLedger::Entry& e, const QString& reason) {
        QString name;
        for (const auto& [n, known] : named)
            if (known.object == e.object && known.selector == e.selector && known.index == e.index) {
                name = n;
                break;
            }
        qsizetype at = names.indexOf(name);
        if (at < 0) {
            names << name;
            items.emplace_back();
            at = names.size() - 1;
        }
        // Named as the user knows the value, not by the object table's name.
        items[static_cast<std::size_t>(at)] << TWriteLedger::with_index(value_name(e.object), e) + QStringLiteral(": ") + reason;
    };
    bool checked = false;
    if (drive_answers && p.get_com_mode() == cm_serial && p.state() != com_error && p.state() != com_inactive) {
        TDriveSequence seq;
        ledger.add_check(seq, p, true);
        const WindowHandle owner = this;
        EndBudget budget(p);
        const std::function<bool()> wait = drive_wait(p, stop_wait, budget);
        TDriveSequence::Status status = TDriveSequence::Status::running;
        for (;;) {
            p.Update();
            status = seq.step(p, owner);
            if (status != TDriveSequence::Status::running || p.get_com_mode() != cm_serial ||
                p.state() == com_error || p.state() == com_inactive || !wait())
                break;
        }
        seq.clear(&p, owner);
        if (status == TDriveSequence::Status::done) {
            checked = true;
            for (const TWriteLedger::Finding& f : ledger.failures())
                add(f.entry, f.reason);
        }
    }
    if (!checked)
        for (const auto& [name, e] : named)
            add(e, own_text(k_not_read_back));
    QStringList missing;
    for (qsizetype i = 0; i < names.size(); ++i)
        missing << names[i] + QStringLiteral(":\n  ") + items[static_cast<std::size_t>(i)].join(QStringLiteral("\n  "));
    if (missing.isEmpty())
        return true;
    e2e_event(QStringLiteral("restores not held: ") + missing.join(QStringLiteral("; ")).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    const QString text = Format(own_text(k_restores_not_held), missing.join(QLatin1Char('\n')));
    if (m_ending_on_signal)
        QTextStream(stderr) << "torvanex: " << text << "\n";
    else
        error_box(text);  // a fault, not a note
    return false;
}

// ---------------------------------------------------------------- drive dialogue

std::uint8_t TTestbed::ser_Update() { return m_machine ? m_machine->ser_Update() : 0; }

void TTestbed::win_reset()
{
    if (m_machine)
        m_machine->abandon_action();
    set_caption(false);
}

void TTestbed::set_strings()
{
    apply_captions(m_captions);
    resolve_accelerators();
    set_caption(true);
}

namespace {

// The caption an item was given and the one shown after its letter was chosen.
constexpr const char* k_given_caption = "tvx_given_caption";
constexpr const char* k_shown_caption = "tvx_shown_caption";

// The caption the item was given last: a caption set since the letters were chosen counts
// as given anew.
QString given_caption(const QAction* a)
{
    const QVariant shown = a->property(k_shown_caption);
    if (shown.isValid() && shown.toString() == a->text())
        return a->property(k_given_caption).toString();
    return a->text();
}

}  // namespace

void TTestbed::resolve_letters(QWidget* menu)
{
    // Two items of one menu with the same letter would make the letter ambiguous; a hidden
    // item takes no letter, so it never keeps one from a visible item.
    const bool outer = !m_resolving_letters;
    m_resolving_letters = true;
    QList<QAction*> shown;
    QStringList texts;
    const auto show = [](QAction* a, const QString& text) {
        a->setProperty(k_shown_caption, text);
        if (a->text() != text)
            a->setText(text);
    };
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString given = given_caption(a);
        a->setProperty(k_given_caption, given);
        if (a->isVisible()) {
            shown << a;
            texts << given;
        } else {
            show(a, without_accelerator(given));
        }
    }
    const QStringList fixed = distinct_accelerators(texts);
    for (qsizetype i = 0; i < shown.size(); ++i)
        show(shown[i], fixed[i]);
    if (outer)
        m_resolving_letters = false;
}

void TTestbed::resolve_accelerators()
{
    resolve_letters(menuBar());
    for (QMenu* m : std::as_const(m_menus))
        resolve_letters(m);
}

void TTestbed::follow_menu_letters()
{
    // An item shown, hidden or captioned anew chooses the letters of its menu again.
    menuBar()->installEventFilter(this);
    for (QMenu* m : std::as_const(m_menus))
        m->installEventFilter(this);
    resolve_accelerators();
}

void TTestbed::set_caption(bool with_mode)
{
    if (!m_glob)
        return;
    const QString base = caption_base();
    QString suffix;
    if (with_mode) {
        switch (m_glob->param_mode) {
        case TGlob::param_online: break;
        case TGlob::param_offline: suffix = QStringLiteral("(OFFLINE) "); break;
        case TGlob::param_inactive: suffix = get_text(tx::program_inactive_597); break;
        default: error_msg(QStringLiteral("fatal error TTestbed.set_caption")); break;
        }
    } else {
        suffix = m_glob->param_mode == TGlob::param_inactive ? get_text(tx::program_inactive_597)
                                                             : get_text(tx::program_started_598);
    }
    setWindowTitle(base + suffix);
}

QString TTestbed::caption_base() const
{
    if (!m_glob || !m_glob->prog_version)
        return QString();
    return m_glob->prog_version->get_name() + QStringLiteral(" Vers. ") + m_glob->prog_version->get_step_string() +
           QLatin1Char(' ');
}

void TTestbed::set_device_text(const QString& text)
{
    m_device_text = text;
    refresh_link_panels();
}

QString TTestbed::device_text() const { return m_device_text; }

QString TTestbed::port_panel_text() const { return m_pan_port->text(); }

QString TTestbed::device_panel_text() const { return m_pan_device->text(); }

void TTestbed::refresh_link_panels()
{
    const TCommProc* p = m_glob ? m_glob->commproc : nullptr;
    const std::uint8_t mode = p ? p->get_com_mode() : std::uint8_t{cm_no_connection};
    const bool port_open = p && (mode == cm_serial || mode == cm_bootloader) && p->port_device() &&
                           p->port_device()->is_open();
    // A drive is shown only while the link to it works: not after a communication error,
    // a failed search or when the connection was switched off.
    bool port_failed = false;
    const bool link = (mode == cm_serial && port_open && !p->com_error_pending(port_failed) &&
                       m_glob->conn_phase != 3) ||
                      mode == cm_offline;
    // The rate only while the drive answers at it: after a failed search the port is left at
    // the last rate tried, which no drive was found at.
    QString port;
    if (port_open)
        port = link || mode == cm_bootloader ? QStringLiteral("%1  %2 Baud").arg(p->get_port()).arg(p->get_baudrate())
                                             : p->get_port();
    if (m_pan_port->text() != port)
        m_pan_port->setText(port);
    const QString device = link ? m_device_text : QString();
    if (m_pan_device->text() != device)
        m_pan_device->setText(device);
}

QString TTestbed::error_panel_text() const { return m_pan_err->text(); }

void TTestbed::reset_error_window()
{
    if (m_glob && m_glob->tasklist && m_glob->tasklist->task_exists(QStringLiteral("fehler")))
        m_glob->tasklist->reset_task(QStringLiteral("fehler"));
}

void TTestbed::show_error_window_entry(bool visible)
{
    if (QAction* a = action(QStringLiteral("men_F_fehlerfenster")))
        a->setVisible(visible);
}

bool TTestbed::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_resolving_letters &&
        (event->type() == QEvent::ActionChanged || event->type() == QEvent::ActionAdded ||
         event->type() == QEvent::ActionRemoved) &&
        (watched == menuBar() || qobject_cast<QMenu*>(watched)))
        resolve_letters(static_cast<QWidget*>(watched));
    if (watched == m_pan_err && event->type() == QEvent::MouseButtonRelease)
        reset_error_window();
    return QMainWindow::eventFilter(watched, event);
}

void TTestbed::set_error_panel(std::uint8_t kind, const QString& text)
{
    if (text != m_pan_err->text())
        e2e_event(QStringLiteral("error panel %1 %2").arg(kind).arg(text));
    QPalette pal = m_pan_err->palette();
    switch (kind) {
    case 0:
        pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        pal.setColor(QPalette::WindowText, Qt::black);
        break;
    case 2:
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, Qt::red);
        break;
    default:
        pal.setColor(QPalette::Window, Qt::yellow);
        pal.setColor(QPalette::WindowText, Qt::black);
        break;
    }
    m_pan_err->setPalette(pal);
    m_pan_err->setText(text);
}


// ---------------------------------------------------------------- window layout

void TTestbed::set_window_layout()
{
    // The window set comes back after every identification (after a transfer, for one): the
    // window the user works in (a report's preview that the transfer opened) stays in front.
    const QPointer<QMdiSubWindow> working = m_mdi ? m_mdi->activeSubWindow() : nullptr;
    lay_out_window_set();
    if (working && !working->isHidden() && m_mdi) {
        m_mdi->setActiveSubWindow(working);
        working->raise();
    }
}

void TTestbed::lay_out_window_set()
{
    TGlob& g = *m_glob;
    const int level = g.user_level ? g.user_level->get_user_level() : 2;
    if (!g.zuba_mode || level == 2) {
        set_normal_layout();
        return;
    }
    TTaskList& tl = *g.tasklist;
    tl.close_all_but_main();
    const bool online = g.param_mode == TGlob::param_online;
    open_task(QStringLiteral("fehler"), online);
    open_task(QStringLiteral("kommand_zuba"), g.param_mode != TGlob::param_inactive);
    if (g.get_opmode() == TGlob::opmode_position)
        open_task(QStringLiteral("position_zuba"));
    else
        tl.close_task(QStringLiteral("position_zuba"));
    open_task(QStringLiteral("status_zuba"), online);
    open_task(QStringLiteral("istanzeige_zuba"), online);
    open_task(QStringLiteral("fehler"), online);
    g.commproc->reset();
    for (const char* t : {"position_zuba", "kommand_zuba", "status_zuba", "fehler", "istanzeige_zuba"})
        tl.reset_task(QLatin1String(t));
    testbed_parts::arrange_operator_set(tl, g);
}

void TTestbed::set_normal_layout()
{
    TGlob& g = *m_glob;
    TTaskList& tl = *g.tasklist;
    const bool online = g.param_mode == TGlob::param_online;
    if (g.zuba_mode)
        for (const char* t : {"kommand_zuba", "position_zuba", "status_zuba", "istanzeige_zuba", "fehler"})
            tl.close_task(QLatin1String(t));
    if (!tl.task_exists(QStringLiteral("fehler")))
        open_task(QStringLiteral("fehler"), online);
    open_task(QStringLiteral("status"), online);
    open_task(QStringLiteral("kommand"), true);
    open_task(QStringLiteral("istanzeige"), online);
    g.commproc->reset();
    for (const char* t : {"kommand", "status", "fehler", "istanzeige"})
        tl.reset_task(QLatin1String(t));
    if (g.param_mode != TGlob::param_online)
        tl.close_task(QStringLiteral("zielfahr"));
}

// ---------------------------------------------------------------- modes

void TTestbed::ask_save_offline()
{
    TCommProc* p = m_glob ? m_glob->commproc : nullptr;
    if (!p || p->get_com_mode() != cm_offline)
        return;
    if (msg_dlg(get_text(tx::save_actual_parameter_set_1014), mt_confirmation, mb_yes | mb_no) == mr_yes)
        offline_save_as();
}

void TTestbed::set_kxe_mode(std::uint8_t mode) { switch_mode(mode, QString()); }

void TTestbed::open_offline(const QString& path) { switch_mode(TGlob::param_offline, path); }

void TTestbed::switch_mode(std::uint8_t m, const QString& offline_file)
{
    if (!m_glob)
        return;
    TGlob& g = *m_glob;
    if (m == g.param_mode)
        return;
    const bool leaving_offline = g.param_mode == TGlob::param_offline;
    g.param_mode = m;
    // Every way out of offline work offers to keep the offline parameter set.
    if (leaving_offline)
        ask_save_offline();
    if (m == TGlob::param_offline)
        set_error_panel(0, QString());
    online_button_picture(m == TGlob::param_online);
    offline_button_picture(m == TGlob::param_offline);
    menues_visible();
    speed_button(QStringLiteral("sp_such"))->setEnabled(m == TGlob::param_online);
    reidentify = 1;
    TConnectionServices& cs = connection_services();
    switch (m) {
    case TGlob::param_online:
        cs.reopen_com();
        break;
    case TGlob::param_offline: {
        cs.disconnect_servo(false, false);
        g.param_mode = TGlob::param_offline;
        const int r = offline_open(offline_file);
        if (r <= 0) {
            if (r < 0) {
                error_box(get_text(tx::file_not_suitable_for_1205));
                cs.disconnect_servo(false, true);
            }
            switch_mode(TGlob::param_online, QString());
        }
        break;
    }
    case TGlob::param_inactive:
        set_caption(false);
        break;
    default:
        error_msg(QStringLiteral("fatal error TTestbed.set_kxe_mode"));
        break;
    }
}

void TTestbed::force_online()
{
    if (!m_glob || m_glob->param_mode == TGlob::param_online)
        return;
    m_glob->param_mode = TGlob::param_online;
    show_online_state();
}

void TTestbed::show_online_state()
{
    online_button_picture(true);
    offline_button_picture(false);
    menues_visible();
    speed_button(QStringLiteral("sp_such"))->setEnabled(true);
}

void TTestbed::online_button_picture(bool on)
{
    m_online_picture = on;
    speed_button(QStringLiteral("sp_online"))->setIcon(lamp_icon(on, Qt::green));
}

void TTestbed::offline_button_picture(bool on)
{
    m_offline_picture = on;
    speed_button(QStringLiteral("sp_offline"))->setIcon(lamp_icon(on, QColor(0xff, 0xa0, 0x00)));
}

bool TTestbed::reopen_comport(std::int32_t baud)
{
    TGlob& g = *m_glob;
    TCommProc& p = *g.commproc;
    p.Close_port();
    set_conn_phase(2);
    const bool ok = p.Open(cm_serial, current_port_path(), QString(), baud);
    if (g.tasklist)
        g.tasklist->reset_others({QStringLiteral("testb")});
    p.reset();
    if (!ok)
        error_box(QStringLiteral("FATAL error reopen_comport!"));
    return ok;
}

void TTestbed::sp_suchClick()
{
    ask_save_offline();
    TConnectionServices& cs = connection_services();
    cs.disconnect_servo(false, true);
    cs.search_baudrate();
}

namespace {
// Help topic of the offline file actions.
constexpr std::uint32_t k_help_offline = 236;
}  // namespace

void TTestbed::select_all_position_sets()
{
    // What the parameter-file dialog's OK does: every file written afterwards carries the
    // position sets 0 to 71, so a file written here can be read back whole.
    if (TPosition_set* sets = m_glob ? m_glob->position_set : nullptr) {
        sets->clear();
        sets->set_pos_max(71);
        sets->save_pos_max();
    }
}

int TTestbed::offline_open(const QString& path)
{
    if (!m_glob || !m_glob->commproc || !m_glob->commproc->commblock())
        return 0;
    TGlob& g = *m_glob;
    TCommProc& p = *g.commproc;
    if (p.get_com_mode() == cm_offline && msg_dlg(get_text(tx::save_actual_parameter_set_1014), mt_confirmation, mb_yes | mb_no) == mr_yes)
        offline_save_as();
    m_offline_file.clear();
    QString file = path;
    if (file.isEmpty()) {
        Tfile_io& dlg = file_io();
        dlg.Init();
        dlg.set_mode(Tfile_io::mode_open);
        dlg.set_help_topic(k_help_offline);
        file = dlg.run();
        if (file.isEmpty())
            return 0;
    }
    select_all_position_sets();
    tVersionInfo info;
    if (!p.commblock()->peek_version_info(file, info))
        return -1;
    if (!p.Open(cm_offline, QString(), file, 0))
        return -1;
    m_offline_file = file;
    // Every window starts its reads again on the file at once: a step still waiting for the
    // line's answer must not take the file's answer to another window's request (the boxes
    // below let the idle loop run).
    if (g.tasklist)
        g.tasklist->reset_all();
    m_offline_sets = p.commblock()->loaded_position_sets();
    e2e_event(QStringLiteral("offline file ") + QFileInfo(file).fileName());
    if (m_offline_sets < TCommblock::C_POS_SETS)
        error_msg(Format(own_text(k_incomplete_offline), file, TCommblock::missing_sets_text(m_offline_sets)));
    // The file says which controller it was made for; the user confirms or chooses one.
    p.ident_r_type();
    if (g.tasklist)
        g.tasklist->reset_all();
    return 1;
}

bool TTestbed::offline_save()
{
    TCommProc* p = m_glob ? m_glob->commproc : nullptr;
    if (!p || !p->commblock())
        return false;
    if (m_offline_file.isEmpty())
        return offline_save_as();
    TCommblock& block = *p->commblock();
    // The file keeps its own header.
    tVersionInfo header;
    if (!block.peek_version_info(m_offline_file, header)) {
        error_box(QStringLiteral("fatal_error offline_save: bad version info ") + m_offline_file);
        return false;
    }
    block.set_version_info(header);
    select_all_position_sets();
    if (!confirm_incomplete_save(m_offline_file))
        return false;
    // A failed write has been reported and left the old file as it was.
    if (!block.write_to_file(m_offline_file))
        return false;
    m_offline_sets = TCommblock::C_POS_SETS;
    e2e_event(QStringLiteral("offline file saved ") + QFileInfo(m_offline_file).fileName());
    // The file was written whole (a failed write was reported above).
    say_held(THeldFinding::held(), get_text(tx::file_saved_596), get_text(tx::file_not_saved_595));
    return true;
}

bool TTestbed::offline_save_as()
{
    TCommProc* p = m_glob ? m_glob->commproc : nullptr;
    if (!p || !p->commblock())
        return false;
    const QString remembered = m_offline_file;
    m_offline_file.clear();
    Tfile_io& dlg = file_io();
    dlg.Init();
    dlg.set_mode(Tfile_io::mode_save);
    dlg.set_help_topic(k_help_offline);
    const QString file = dlg.run();
    if (file.isEmpty()) {
        m_offline_file = remembered;
        error_msg(get_text(tx::file_not_saved_595));
        return false;
    }
    if (!confirm_incomplete_save(file)) {
        m_offline_file = remembered;
        return false;
    }
    TTaskList* tasks = m_glob->tasklist;
    if (tasks)
        tasks->set_pause(true);
    p->commblock()->set_version_info(dlg.header());
    const bool written = p->commblock()->write_to_file(file);
    if (tasks)
        tasks->set_pause(false);
    // A failed write has been reported and left the old file as it was.
    if (!written) {
        m_offline_file = remembered;
        return false;
    }
    m_offline_file = file;
    m_offline_sets = TCommblock::C_POS_SETS;
    e2e_event(QStringLiteral("offline file saved ") + QFileInfo(file).fileName());
    say_held(THeldFinding::held(), get_text(tx::parameters_were_saved_1164), get_text(tx::file_not_saved_595));
    return true;
}

}  // namespace tvx
