#pragma once
// The harness for the tests of windows that talk to the drive: the drive emulator in process
// on an in-memory line, the communication processor, the global state, the task list with a
// stand-in main window as its main task, the English texts, scripted message boxes and a
// watchdog for modal windows that nobody answers, all on the test clock (each idle pass moves
// it by main->ms_per_step). A test opens its window, steps the main window's idle cycle
// (run_until, run_until_closed) and reads the drive's values and the wire transcript.
#include "comm/comm_error.h"
#include "comm/commproc.h"
#include "core/glob.h"
#include "emulator/catalogue.h"
#include "emulator/driveemulator.h"
#include "platform/serialdevice.h"
#include "support/commdoubles.h"
#include "support/linefault.h"
#include "support/plaindrive.h"
#include "support/testsupport.h"
#include "ui/globenvironment.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/updateform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tvx::test {

// The main window as the drive windows see it: the main task "testb" of the task list and
// the idle cycle (drive, processor, error handling or one task-list tick, then the test
// clock moves on). Every other call of the main window is recorded in `calls`.
class TestMainWindow : public tUpdateForm, public TTestbedLink {
public:
    TestMainWindow();

    // A stand-in runs no machine of its own; a test's subclass may.
    std::uint8_t ser_Update() override { return 0; }
    void win_reset() override {}
    void set_strings() override {}

    void idle_cycle() override;
    void force_online() override;
    void set_kxe_mode(std::uint8_t mode) override;
    void sp_offlineClick() override;
    void men_D_firmwareClick() override;
    void men_D_exitClick() override;
    void online_button_picture(bool on) override;
    void offline_button_picture(bool on) override;
    void set_menubar_visible(bool visible) override;
    void request_firmware_start() override;
    void request_restart_tasks() override;
    void reopen_com() override;

    emu::DriveEmulator* drive = nullptr;
    // The line's requests to the drive: its stale answers go out in the idle cycle.
    RequestLine* line = nullptr;
    ManualTickSource* clock = nullptr;
    int ms_per_step = 20;
    std::function<void()> before_step;
    // The error handling of the idle cycle (the recovery window in the program); without one
    // a pending error is left pending.
    std::function<void(bool port_open_failed)> on_comm_error;
    std::function<void()> on_firmware_start;
    std::function<void()> on_firmware_menu;
    bool firmware_start_requested = false;
    int idle_steps = 0;
    QStringList calls;
};

// The environment and link of the global state as the program has them, with the names of
// the tasks that were reset recorded.
class RecordingGlobEnvironment : public TGlobEnvironment {
public:
    using TGlobEnvironment::TGlobEnvironment;
    void reset_task(TGlob& g, const QString& name) override
    {
        resets << name;
        TGlobEnvironment::reset_task(g, name);
    }
    QStringList resets;
};

// Fails the test when a modal window stays open longer than `limit_ms` (a window the test
// forgot to answer) and closes it, so the test goes on instead of hanging.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int limit_ms = 20000);
    int limit_ms() const { return m_limit_ms; }

private:
    void check();

    int m_limit_ms;
    QTimer m_timer;
    std::vector<std::pair<QPointer<QWidget>, QElapsedTimer>> m_open;
};

// The lines of a Cancel's restore as they go out: its requests (`restore`, the writes among
// them), then each object it wrote read back once, in the order of its last write.
inline QStringList with_read_back(const QStringList& restore)
{
    QStringList objects;
    for (const QString& line : restore) {
        if (!line.startsWith(QLatin1String("ow:")))
            continue;
        const QString object = line.mid(3, line.lastIndexOf(QLatin1Char(':')) - 3);
        objects.removeAll(object);
        objects << object;
    }
    QStringList out = restore;
    for (const QString& o : objects)
        out << QStringLiteral("or:") + o;
    return out;
}

class DriveWindowTest : public ::testing::Test {
protected:
    // The objects the drive and the program share: the shipped object catalogue (the
    // program's "commobj.ini" generated from it), or the emulator's small built-in set.
    enum class Objects { catalogue, builtin };
    explicit DriveWindowTest(Objects objects = Objects::catalogue)
        : m_objects(objects), drive(objects == Objects::catalogue ? catalogue_folder() : QString())
    {
    }

    void SetUp() override;
    void TearDown() override;
    // The main window stand-in; a test's subclass may give one with a machine of its own.
    virtual TestMainWindow* make_main_window() { return new TestMainWindow; }

    // ---- the idle loop
    void idle_cycle() { main->idle_cycle(); }
    void idle(int passes);
    // Idle passes until `done` holds; false when the budget runs out first.
    bool run_until(const std::function<bool()>& done, int max_passes = 5000);
    // Idle passes until the task has closed, then the closed window is deleted; false when
    // the budget runs out first.
    bool run_until_closed(const QString& task, int max_passes = 5000);

    // ---- the drive
    void set_drive(const QString& name, qint32 v);
    // A drive that says no: the next `times` requests for the object of the kinds named get an
    // error answer ("r" value read, "i" internal value, "w" write, "n"/"x" lower/upper limit;
    // "" every kind; times < 0 until refuse_nothing). The default code is the drive's
    // "invalid value".
    void refuse(const QString& name, const QString& kinds, int times = 1, std::uint32_t code = 0x8)
    {
        drive.set_error_answer(name, code, times, kinds);
    }
    void refuse_nothing(const QString& name) { drive.clear_error_answer(name); }
    qint32 drive_value(const QString& name) const;
    // The second drive takes the line over from the emulator, on the test clock, served in each
    // idle pass (`plain` outlives the passes; the test detaches it after TearDown).
    void use_plain_drive(PlainDrive& plain);
    // A field of a position set, whichever set the pointer selects.
    void set_drive_in_set(const QString& name, int set, qint32 v);
    qint32 drive_value_in_set(const QString& name, int set) const;
    // Every line the drive received, oldest first.
    QStringList wire() const { return drive.transcript(); }
    void clear_wire() { drive.clear_transcript(); }

    // ---- the object table
    // The limits a connection to the drive puts into the object table: the shipped limits
    // file's section of the drive's firmware, for every object whose limits come from the
    // drive. SetUp does it; nothing else puts limits into the table but the windows' own
    // limit reads from the drive.
    void apply_connection_limits();
    // An object's address as the line carries it (four upper-case hex digits).
    QString address(const QString& name) const;

    // ---- the settings file ("kxe.ini" of the run)
    QString setting(const QString& key) const;

private:
    // The run's data folder with the program's "commobj.ini" made from the catalogue, and the
    // catalogue beside it as the drive's profile ("" when that failed; SetUp says why).
    QString catalogue_folder();
    QString m_catalogue_error;

protected:
    Objects m_objects;
    TSprachServer texts;
    ScriptedBoxes boxes;
    ManualClock clock;
    QTemporaryDir dir;  // the run's data folder
    Catalogue catalogue;  // the shipped object catalogue (empty with the built-in set)
    QString commobj = dir.filePath(QStringLiteral("commobj.ini"));
    MemoryPortPair pair;
    emu::DriveEmulator drive;
    // The program's requests on their way to the drive, on the test clock: its fault()
    // changes or loses them (support/linefault.h).
    RequestLine request_line{[this](const QByteArray& b) { drive.receive(b); },
                             [this](const QByteArray& b) {
                                 if (pair.rates_match())
                                     pair.device().write(b);
                             },
                             [] { return static_cast<qint64>(get_tick_count()); }};
    RecordingLog log;
    Tcomm_error comm_error;
    TCommProc proc;
    TGlob g;
    std::shared_ptr<RecordingGlobEnvironment> glob_env = std::make_shared<RecordingGlobEnvironment>();
    TTaskList tasks;
    TestMainWindow* main = nullptr;  // owned, the main task
    ModalWatchdog watchdog;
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
    ModalScript();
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
