#pragma once
// A stand-in for the main window for the connection windows' tests: its idle step is the
// program's (processor poll, pending firmware start, error handling or one task-list tick),
// its task "testb" is a small connection machine (the "BOOT?" probe of the baud search and
// the drive found), and every other call of the main window is recorded. The fixture wires
// it to a processor on an in-memory line with the drive emulator, on the test clock.
#include "comm/commproc_testkit.h"
#include "comm/portlist.h"
#include "core/glob.h"
#include "connection/error_win.h"
#include "ui/globenvironment.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/updateform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>

namespace tvx::test {

class FakeTestbed : public tUpdateForm, public TTestbedLink {
public:
    FakeTestbed()
    {
        setObjectName(QStringLiteral("testbed"));
        main_form = true;
    }

    // ---- tUpdateForm: the part of the connection machine the search relies on
    std::uint8_t ser_Update() override
    {
        TGlob& g = *glob();
        TCommProc& p = *g.commproc;
        switch (what_ctr) {
        case 0:
            if (p.get_com_mode() != cm_serial && p.get_com_mode() != cm_bootloader)
                return 0;
            if (g.conn_phase == 1) {
                p.send_command(handle(), what_ctr, QStringLiteral("BOOT?"), TimeoutClass(0));
            } else if (g.conn_phase == 0 || g.conn_phase == 2) {
                // Identified at once: the other windows run again.
                TGlobEnvironment(&g).set_conn_phase(0);
                g.tasklist->set_restricted(false);
                what_ctr = 2;
            }
            return 0;
        case 1: {
            QString answer;
            if (p.send_command_ok(what_ctr, answer)) {
                answers << answer;
                if (p.get_com_mode() == cm_serial) {
                    set_com_port_path(g, p.get_port());
                    TGlobEnvironment(&g).set_conn_phase(4);
                    g.save_com_port();
                }
            }
            return 0;
        }
        default: return 0;
        }
    }
    void win_reset() override {}
    void set_strings() override {}

    // ---- TTestbedLink
    void idle_cycle() override
    {
        TGlob& g = *glob();
        ++idle_steps;
        if (before_step)
            before_step();
        if (drive)
            drive->poll();
        g.commproc->Update();
        if (firmware_start_requested) {
            firmware_start_requested = false;
            calls << QStringLiteral("start_firmware_download");
            if (on_firmware_start)
                on_firmware_start();
        }
        bool port_failed = false;
        if (g.commproc->com_error_pending(port_failed))
            process_error(port_failed);
        else
            g.tasklist->update_tasks();
        if (clock)
            clock->advance(ms_per_step);
    }
    void force_online() override { calls << QStringLiteral("force_online"); }
    void set_kxe_mode(std::uint8_t mode) override
    {
        calls << QStringLiteral("set_kxe_mode %1").arg(mode);
        glob()->param_mode = mode;
    }
    void sp_offlineClick() override { calls << QStringLiteral("sp_offlineClick"); }
    void men_D_firmwareClick() override
    {
        calls << QStringLiteral("men_D_firmwareClick");
        if (on_firmware_menu)
            on_firmware_menu();
    }
    void men_D_exitClick() override { calls << QStringLiteral("men_D_exitClick"); }
    void online_button_picture(bool on) override { calls << QStringLiteral("online_button_picture %1").arg(on); }
    void offline_button_picture(bool on) override { calls << QStringLiteral("offline_button_picture %1").arg(on); }
    void set_menubar_visible(bool visible) override { calls << QStringLiteral("set_menubar_visible %1").arg(visible); }
    void request_firmware_start() override
    {
        calls << QStringLiteral("request_firmware_start");
        firmware_start_requested = true;
    }
    void request_restart_tasks() override { calls << QStringLiteral("request_restart_tasks"); }

    emu::DriveEmulator* drive = nullptr;
    ManualTickSource* clock = nullptr;
    int ms_per_step = 20;
    std::function<void()> before_step;
    std::function<void()> on_firmware_start;
    std::function<void()> on_firmware_menu;
    bool firmware_start_requested = false;
    int idle_steps = 0;
    QStringList calls;
    QStringList answers;
};

// Processor, emulator, global state, task list and the main-window stand-in.
class ConnectionTest : public CommProcTest {
protected:
    void SetUp() override
    {
        CommProcTest::SetUp();
        ASSERT_TRUE(settings_dir.isValid());
        g.ini_name = settings_dir.filePath(QStringLiteral("kxe.ini"));
        g.commproc = &proc;
        g.tasklist = &tasks;
        g.param_mode = TGlob::param_online;
        set_glob(&g);
        glob_env.bind(&g);
        proc.set_environment(&glob_env);
        set_com_port_path(g, QStringLiteral("/dev/ttyS0"));
        main = new FakeTestbed;
        main->drive = &drive;
        main->clock = &clock;
        ASSERT_TRUE(tasks.melden(main, true, QStringLiteral("testb")));
        set_testbed_link(main);
        // A modal window that no script answers would wait for ever: fail and close it.
        watchdog.setSingleShot(true);
        watchdog.setInterval(30000);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                    ADD_FAILURE() << "modal window left open: " << d->metaObject()->className();
                    d->done(QDialog::Rejected);
                }
        });
        watchdog.start();
    }

    void TearDown() override
    {
        set_testbed_link(nullptr);
        tasks.close_all_but_main();
        if (tasks.count() > 0)
            tasks.melden(tasks.task(0), false, QString());
        delete main;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_glob(nullptr);
        CommProcTest::TearDown();
    }

    // Idle steps of the main window until `done`; false when it never happens.
    bool idle_until(const std::function<bool()>& done, int max = 5000)
    {
        for (int i = 0; i < max; ++i) {
            if (done())
                return true;
            main->idle_cycle();
        }
        return done();
    }

    QString setting(const QString& key) const
    {
        return QString::fromLatin1(read_file(g.ini_name)).section(key + QLatin1Char('='), 1, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    }

    QTemporaryDir settings_dir;
    QTimer watchdog;
    TGlob g;
    TGlobEnvironment glob_env;
    TTaskList tasks;
    FakeTestbed* main = nullptr;
};

// The top-level window of a class that is open now (nullptr when none).
template <class W>
W* open_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = qobject_cast<W*>(w); x && x->isVisible())
            return x;
    return nullptr;
}

// Acts on modal windows as they come up, in order: each step waits until a visible window of
// its class is open (inside the window's own modal loop) and then runs.
class ModalScript {
public:
    ModalScript()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!m_steps.empty() && m_steps.front()())
                m_steps.pop_front();
        });
        m_timer.start();
    }
    template <class W>
    ModalScript& then(std::function<void(W&)> act)
    {
        m_steps.push_back([act]() {
            W* w = open_window<W>();
            if (!w)
                return false;
            act(*w);
            return true;
        });
        return *this;
    }
    bool done() const { return m_steps.empty(); }
    int left() const { return static_cast<int>(m_steps.size()); }

private:
    QTimer m_timer;
    std::deque<std::function<bool()>> m_steps;
};

}  // namespace tvx::test
