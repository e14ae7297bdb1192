/*
 * Runs the program's windows against an emulated drive within one process, with a clock that moves
 * only when a pass is made. SetUp ties the global state, the processor, an in-memory port pair and
 * the drive together and registers the test main window as the first task. From then on the passes
 * of idle_cycle carry requests to the drive, answers to the processor and results to the windows,
 * and run_until repeats passes until a condition holds. Modal windows wait in a loop of their own,
 * so the watchdog and the script work from timers. TearDown takes everything apart with the global
 * state last.
 */
#include "support/drivewindow.h"

#include "support/errorletter.h"

#include "comm/borders.h"
#include "comm/commblock.h"
#include "comm/portlist.h"
#include "core/textfile.h"
#include "emulator/catalogue.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>

#include <algorithm>

namespace tvx::test {

// ---------------------------------------------------------------- main window

TestMainWindow::TestMainWindow()
{
    setObjectName(QStringLiteral("testbed"));
    main_form = true;
}

// The order is the path of a request: the line and the drive come before the processor, so an
// answer that is ready in this pass is also handled in it. The clock moves last, so all steps of a
// pass see the same time.
void TestMainWindow::idle_cycle()
{
    TGlob& g = *glob();
    ++idle_steps;
    if (before_step)
        before_step();
    if (line)
        line->poll();
    if (drive)
        drive->poll();
    g.commproc->Update();
    if (firmware_start_requested) {
        // Cleared before the callback runs, so that a request made from within the callback is
        // kept for the next pass.
        firmware_start_requested = false;
        calls << QStringLiteral("start_firmware_download");
        if (on_firmware_start)
            on_firmware_start();
    }
    bool port_failed = false;
    // While a communication error is pending the windows get no update. The pass goes to the error
    // handler instead, if the test has set one.
    if (g.commproc->com_error_pending(port_failed)) {
        if (on_comm_error)
            on_comm_error(port_failed);
    } else {
        g.tasklist->update_tasks();
    }
    if (clock)
        clock->advance(ms_per_step);
}

void TestMainWindow::force_online() { calls << QStringLiteral("force_online"); }

void TestMainWindow::set_kxe_mode(std::uint8_t mode)
{
    calls << QStringLiteral("set_kxe_mode %1").arg(mode);
    // The mode is really changed here as well as recorded, so code that reads param_mode sees the
    // new one.
    glob()->param_mode = mode;
}

void TestMainWindow::sp_offlineClick() { calls << QStringLiteral("sp_offlineClick"); }

void TestMainWindow::men_D_firmwareClick()
{
    calls << QStringLiteral("men_D_firmwareClick");
    if (on_firmware_menu)
        on_firmware_menu();
}

void TestMainWindow::men_D_exitClick() { calls << QStringLiteral("men_D_exitClick"); }

void TestMainWindow::online_button_picture(bool on) { calls << QStringLiteral("online_button_picture %1").arg(on); }

void TestMainWindow::offline_button_picture(bool on) { calls << QStringLiteral("offline_button_picture %1").arg(on); }

void TestMainWindow::set_menubar_visible(bool visible)
{
    calls << QStringLiteral("set_menubar_visible %1").arg(visible);
}

void TestMainWindow::request_firmware_start()
{
    calls << QStringLiteral("request_firmware_start");
    // Only noted here. idle_cycle starts the download after the processor's update, outside the
    // window that asked for it.
    firmware_start_requested = true;
}

void TestMainWindow::request_restart_tasks() { calls << QStringLiteral("request_restart_tasks"); }

void TestMainWindow::reopen_com()
{
    // What the connection units do: the port closed and opened again at the preferred rate,
    // the processor and every window reset.
    calls << QStringLiteral("reopen_com");
    TGlob& g = *glob();
    // The port is closed before it is opened at the new rate. The windows are reset after the
    // processor, so they start again on a clean one, and the pause is lifted last.
    g.commproc->Close_port();
    g.commproc->Open(cm_serial, com_port_path(g), QString(), g.get_baudrate_pref());
    g.commproc->reset();
    g.tasklist->reset_all();
    g.tasklist->set_pause(false);
}

// ---------------------------------------------------------------- watchdog

ModalWatchdog::ModalWatchdog(int limit_ms) : m_limit_ms(limit_ms)
{
    // Timers run inside a modal window's own loop, which is where a forgotten window waits.
    m_timer.setInterval(200);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
    m_timer.start();
}

// Runs every 200 ms. A window's time starts at the check that first sees it, not at its opening,
// so it can stay a little longer than the limit.
void ModalWatchdog::check()
{
    // Forgets windows that are gone or hidden, so one that is shown again later gets its full
    // time.
    std::erase_if(m_open, [](const auto& e) { return e.first.isNull() || !e.first->isVisible(); });
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !(qobject_cast<QDialog*>(w) || w->isModal()))
            continue;
        auto it = std::find_if(m_open.begin(), m_open.end(), [w](const auto& e) { return e.first == w; });
        if (it == m_open.end()) {
            QElapsedTimer since;
            since.start();
            m_open.emplace_back(w, since);
            continue;
        }
        if (it->second.elapsed() < m_limit_ms)
            continue;
        ADD_FAILURE() << "modal window left open: " << w->metaObject()->className() << " \""
                      << w->windowTitle().toStdString() << "\"";
        // The entry goes before the window is closed, as the iterator must not be used once
        // closing has run other code. A window that stays visible is then timed afresh.
        m_open.erase(it);
        // done() ends a dialog's own loop with Rejected, so the call waiting in exec() returns and
        // the test can go on to report.
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(QDialog::Rejected);
        else
            w->close();
    }
}

// ---------------------------------------------------------------- modal script

ModalScript::ModalScript()
{
    // An interval of zero fires on each turn of whichever event loop is running, also that of a
    // modal window.
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // A step that returns false stays in front and is tried again on the next turn. At most
        // one step is finished per turn, so the window can react between two steps.
        if (!m_steps.empty() && m_steps.front()())
            m_steps.pop_front();
    });
    m_timer.start();
}

// ---------------------------------------------------------------- fixture

QString DriveWindowTest::catalogue_folder()
{
    // Runs before the drive is made from it, so it reports instead of asserting.
    if (!dir.isValid()) {
        m_catalogue_error = QStringLiteral("no temporary folder");
        return {};
    }
    // The descriptor file is made from the same catalogue that the drive loads from this folder,
    // which keeps addresses and names equal on both sides. An empty result means failure, with the
    // reason left for SetUp to assert.
    if (!catalogue.load(source_data_dir() + QStringLiteral("/catalogue.tsv"), &m_catalogue_error) ||
        !write_text_lines(dir.filePath(QStringLiteral("commobj.ini")), catalogue.commobj_ini_lines(), &m_catalogue_error))
        return {};
    if (!QFile::copy(source_data_dir() + QStringLiteral("/catalogue.tsv"), dir.filePath(QStringLiteral("catalogue.tsv")))) {
        m_catalogue_error = QStringLiteral("catalogue not copied");
        return {};
    }
    return dir.path();
}

void DriveWindowTest::apply_connection_limits()
{
    T_borders borders(source_data_dir() + QStringLiteral("/borders.ini"));
    const TSoftware_Information firmware = catalogue.firmware();
    // Stops the test when the limits file does not know the firmware, instead of letting it go on
    // without the limits of a real connection.
    ASSERT_TRUE(borders.borders_exist(firmware))
        << "the shipped limits file has no section for the drive's firmware " << firmware.get_version_string().toStdString();
    borders.apply_to(*proc.commblock());
}

QString DriveWindowTest::address(const QString& name) const
{
    const CatalogueEntry* e = catalogue.find(name);
    EXPECT_TRUE(e) << name.toStdString();
    // Gives the address in four upper-case hex digits, so 0x1a2 becomes "01A2". An unknown name
    // fails the test and gives an empty string.
    return e ? QString::number(e->adr, 16).toUpper().rightJustified(4, QLatin1Char('0')) : QString();
}

void DriveWindowTest::SetUp()
{
    texts.load_language(TSprachServer::lang_english);
    use_test_error_letter(drive);
    ASSERT_TRUE(dir.isValid());
    if (m_objects == Objects::catalogue) {
        // The drive and the program share the shipped object catalogue.
        ASSERT_EQ(m_catalogue_error, QString());
        ASSERT_EQ(drive.load_error(), QString());
    } else {
        write_commobj(commobj, emu::DriveEmulator::builtin_objects());
        // The assertions in write_commobj leave only that function, so the failure has to be asked
        // for here before the file is used.
        if (HasFatalFailure())
            return;
    }

    g.ini_name = dir.filePath(QStringLiteral("kxe.ini"));
    g.commproc = &proc;
    g.comm_error = &comm_error;
    g.tasklist = &tasks;
    g.sprachserver = &texts;
    g.param_mode = TGlob::param_online;
    g.link = glob_env;
    set_glob(&g);
    glob_env->bind(&g);
    set_com_port_path(g, QStringLiteral("/dev/ttyS0"));
    main = make_main_window();
    main->drive = &drive;
    main->line = &request_line;
    main->clock = &clock;

    proc.set_log_sink(&log);
    proc.set_environment(glob_env.get());
    proc.set_main_window(main);
    proc.set_comm_error(&comm_error);
    // Loads the descriptor file, so this has to come after it was written and before limits are
    // applied to the objects.
    proc.init(QStringLiteral("00.00.01"), commobj, dir.filePath(QStringLiteral("paraset.ini")));
    proc.set_port_device(&pair.host());
    drive.attach(pair);
    // The requests pass the line's faults on their way to the drive.
    pair.device().set_on_receive([this] { request_line.take(pair.device().read_all()); });
    ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    if (m_objects == Objects::catalogue) {
        apply_connection_limits();
        if (HasFatalFailure())
            return;
    }
    // Drops what opening the port left behind, so a test sees only its own traffic and log lines.
    drive.clear_transcript();
    log.lines.clear();

    // The main window has to be the first task, because TearDown signs off task 0 as the main
    // window.
    ASSERT_TRUE(tasks.melden(main, true, QStringLiteral("testb")));
    set_testbed_link(main);
}

void DriveWindowTest::TearDown()
{
    // A box the test announced but the window never showed is as wrong as an unexpected one.
    EXPECT_TRUE(boxes.all_consumed()) << "boxes shown: " << boxes.shown_texts().join(QStringLiteral(" | ")).toStdString();
    // Windows the test left open close now; what they ask on closing is not the test's to
    // answer (a test that cares closes its window itself).
    boxes.allow(QString(), mr_cancel);
    set_testbed_link(nullptr);
    tasks.close_all_but_main();
    if (tasks.count() > 0)
        tasks.melden(tasks.task(0), false, QString());
    delete main;
    main = nullptr;
    // No event loop runs here, so windows waiting for deletion have to be destroyed by hand. This
    // comes before the global state is withdrawn, which their destructors may still use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    set_glob(nullptr);
    drive.detach();
}

void DriveWindowTest::idle(int passes)
{
    for (int i = 0; i < passes; ++i)
        idle_cycle();
}

// The condition is asked before each pass and once more after the last, so one that already holds
// costs no pass, and one met by the last pass still counts.
bool DriveWindowTest::run_until(const std::function<bool()>& done, int max_passes)
{
    for (int i = 0; i < max_passes; ++i) {
        if (done())
            return true;
        idle_cycle();
    }
    return done();
}

bool DriveWindowTest::run_until_closed(const QString& task, int max_passes)
{
    const bool closed = run_until([&] { return !tasks.task_exists(task); }, max_passes);
    // Deletion is only queued when a window closes. Sending it now makes a QPointer to the window
    // null by the time the caller goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The event loop's next turn: what the window's close found is told now that it has gone.
    QCoreApplication::sendPostedEvents();
    return closed;
}

// Puts another drive in place of the emulator in a running fixture. The object is kept by
// reference in the callbacks, so it has to live as long as passes are made.
void DriveWindowTest::use_plain_drive(PlainDrive& plain)
{
    ASSERT_EQ(plain.load_error(), QString());
    drive.detach();
    // Keeps idle_cycle from polling the emulator that was just detached. The plain drive is served
    // from before_step instead, which replaces a hook set earlier.
    main->drive = nullptr;
    // The test clock counts milliseconds and the drive is given a thousand times that, so 5
    // becomes 5000.
    plain.set_clock([this] { return clock.now() * 1000; });
    plain.attach([this](const QByteArray& b) { return pair.device().write(b); }, [this] { return pair.host().baud(); });
    main->before_step = [this, &plain] {
        const QByteArray in = pair.device().read_all();
        if (!in.isEmpty())
            plain.receive(in);
        plain.poll();
    };
}

void DriveWindowTest::set_drive(const QString& name, qint32 v)
{
    ASSERT_TRUE(drive.set_value(name, v)) << name.toStdString();
}

// A name the drive does not know fails the test and gives 0, so the test still runs on to its end.
qint32 DriveWindowTest::drive_value(const QString& name) const
{
    qint32 v = 0;
    EXPECT_TRUE(drive.value(name, &v)) << name.toStdString();
    return v;
}

void DriveWindowTest::set_drive_in_set(const QString& name, int set, qint32 v)
{
    ASSERT_TRUE(drive.set_value_in_set(name, set, v)) << name.toStdString() << " in set " << set;
}

qint32 DriveWindowTest::drive_value_in_set(const QString& name, int set) const
{
    qint32 v = 0;
    EXPECT_TRUE(drive.value_in_set(name, set, &v)) << name.toStdString() << " in set " << set;
    return v;
}

// Takes the text between the first "key=" and the end of that line. "rate=9600" with CR LF gives
// "9600", as trimmed() removes the CR, and a missing key gives an empty string.
QString DriveWindowTest::setting(const QString& key) const
{
    return QString::fromLatin1(read_file(g.ini_name))
        .section(key + QLatin1Char('='), 1, 1)
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

}  // namespace tvx::test
