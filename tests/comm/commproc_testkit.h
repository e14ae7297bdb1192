#pragma once
// A fixture that wires a communication processor to the drive emulator on an in-memory line,
// with the doubles of support/commdoubles.h.
#include "comm/comm_error.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "emulator/driveemulator.h"
#include "emulator/ptyserver.h"
#include "platform/serialdevice.h"
#include "support/commdoubles.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tvx::test {

// One processor on an in-memory line with the emulator at the other end, on the test clock.
class CommProcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_english_texts();
        ASSERT_TRUE(dir.isValid());
        commobj = dir.filePath(QStringLiteral("commobj.ini"));
        write_commobj(commobj, emu::DriveEmulator::builtin_objects());
        proc.set_log_sink(&log);
        proc.set_environment(&env);
        proc.set_main_window(&main_window);
        proc.set_comm_error(&comm_error);
        proc.init(QStringLiteral("00.00.01"), commobj, dir.filePath(QStringLiteral("paraset.ini")));
        proc.set_port_device(&pair.host());
        drive.attach(pair);
        ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
        drive.clear_transcript();
        log.lines.clear();
    }

    void TearDown() override { set_text_provider({}); }

    // One idle pass: the drive sends what is due, the processor takes one byte.
    void pass(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            drive.poll();
            proc.Update();
        }
    }

    // Idle passes until `getter` returns true; false when it never does.
    bool run_until(const std::function<bool()>& getter, int max_passes = 400)
    {
        for (int i = 0; i < max_passes; ++i) {
            pass();
            if (getter())
                return true;
        }
        return false;
    }

    // A whole read of a named object: request, passes, getter.
    bool read_value(const QString& name, std::uint32_t& value)
    {
        const std::int32_t before = step;
        if (!proc.read_c_obj(owner, step, name))
            return false;
        const bool ok = run_until([&] { return proc.read_c_obj_ok(step, value); });
        return ok && step == before + 2;
    }

    bool write_value(const QString& name, std::int32_t value)
    {
        if (!proc.write_c_obj_li(owner, step, name, value))
            return false;
        return run_until([&] { return proc.answer_ok(step); });
    }

    // Puts bytes on the line as if the drive had sent them.
    void drive_sends(const QByteArray& bytes) { pair.device().write(bytes); }

    ManualClock clock;
    QTemporaryDir dir;
    QString commobj;
    MemoryPortPair pair;
    emu::DriveEmulator drive{emu::DriveEmulator::builtin_objects()};
    RecordingLog log;
    FakeEnvironment env;
    FakeMainWindow main_window;
    Tcomm_error comm_error;
    TCommProc proc;
    int window_a = 0;
    int window_b = 0;
    WindowHandle owner = &window_a;
    std::int32_t step = 0;
};


// A processor on an in-memory line with the shipped object file, on the test clock; the drive at
// the other end is the fixture's: `carry` hands it what the program sent, `serve_drive` lets it do
// what is due. Mixed into a gtest fixture, which calls `open_processor` from SetUp.
class ShippedProcessor {
protected:
    virtual ~ShippedProcessor() = default;
    virtual void carry(const QByteArray& sent) = 0;
    virtual void serve_drive() = 0;

    void open_processor()
    {
        proc.set_log_sink(&log);
        proc.set_environment(&env);
        proc.set_main_window(&main_window);
        proc.set_comm_error(&comm_error);
        const QString data = source_data_dir();
        proc.init(QStringLiteral("00.00.01"), data + QStringLiteral("/commobj.ini"), data + QStringLiteral("/paraset.ini"));
        proc.set_port_device(&pair.host());
        ASSERT_TRUE(proc.Open(cm_serial, QStringLiteral("memory"), QString(), 9600));
    }

    // One pass: the drive takes what came and does what is due, the processor takes one byte;
    // the clock moves on by `ms` (`pass_ms` by default).
    void pass(int ms = 0)
    {
        const QByteArray in = pair.device().read_all();
        if (!in.isEmpty())
            carry(in);
        serve_drive();
        proc.Update();
        clock.advance(ms > 0 ? ms : pass_ms);
    }
    // Passes until `getter` returns true (at most `max_passes`, `default_passes` when 0).
    bool run_until(const std::function<bool()>& getter, int max_passes = 0, int ms = 0)
    {
        for (int i = 0, n = max_passes > 0 ? max_passes : default_passes; i < n; ++i) {
            pass(ms);
            if (getter())
                return true;
        }
        return false;
    }
    bool read(const QString& name, std::uint32_t& v)
    {
        return proc.read_c_obj(owner, step, name) && run_until([&] { return proc.read_c_obj_ok(step, v); });
    }
    bool write(const QString& name, std::uint32_t v, WindowHandle by = nullptr)
    {
        return proc.write_c_obj_lw(by ? by : owner, step, name, v) && run_until([&] { return proc.answer_ok(step); });
    }

    int pass_ms = 1;
    int default_passes = 20000;
    ManualClock clock;
    MemoryPortPair pair;
    RecordingLog log;
    FakeEnvironment env;
    FakeMainWindow main_window;
    Tcomm_error comm_error;
    TCommProc proc;
    int window = 0;
    WindowHandle owner = &window;
    std::int32_t step = 0;
};

// A window that reads the drive while owed stops go out, as the watching windows do: on each
// tick the answer of its read in flight is taken and, once none is, the next of `words` is read
// (in turn; with none it reads nothing).
class PollingWindow {
public:
    PollingWindow(TCommProc& proc, WindowHandle owner, QStringList words)
        : m_proc(proc), m_owner(owner), m_words(std::move(words))
    {
    }
    void tick()
    {
        std::uint32_t v = 0;
        if (m_reading && m_proc.read_c_obj_ok(m_step, v))
            m_reading = false;
        if (!m_reading && !m_words.isEmpty() &&
            m_proc.read_c_obj(m_owner, m_step, m_words[m_polls % m_words.size()])) {
            m_reading = true;
            ++m_polls;
        }
    }
    bool reading() const { return m_reading; }

    // Passes (`pass` serves the drive and moves the clock on) with this window reading, until no
    // stop is owed, no read is in flight and at least `settle_passes` went by (at most
    // `max_passes`); whether a stop left the queue while `held` said the drive did not hold it.
    bool stop_left_early(const std::function<void()>& pass, const std::function<bool()>& held, int settle_passes,
                         int max_passes)
    {
        bool early = false;
        for (int i = 0; i < max_passes; ++i) {
            pass();
            if (!m_proc.stops_pending() && !held())
                early = true;
            tick();
            if (!m_reading && !m_proc.stops_pending() && i > settle_passes)
                break;
        }
        return early;
    }
    // Passes until the processor is idle again, the last answer taken (no new read).
    void drain(const std::function<void()>& pass, int max_passes)
    {
        m_words.clear();
        for (int i = 0; i < max_passes && m_proc.state() != com_idle; ++i) {
            pass();
            tick();
        }
    }

private:
    TCommProc& m_proc;
    WindowHandle m_owner;
    QStringList m_words;
    std::int32_t m_step = 0;
    bool m_reading = false;
    int m_polls = 0;
};

// The processor on a real pseudo-terminal through the serial port component, with the drive
// emulator serving the other end in a thread of its own.
class ProcOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_english_texts();
        ASSERT_TRUE(dir.isValid());
        const QString commobj = dir.filePath(QStringLiteral("commobj.ini"));
        write_commobj(commobj, emu::DriveEmulator::builtin_objects());
        proc.set_log_sink(&log);
        proc.set_environment(&env);
        proc.init(QStringLiteral("00.00.01"), commobj, dir.filePath(QStringLiteral("paraset.ini")));
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        serving = std::thread([this] { server->serve(); });
        ASSERT_TRUE(proc.Open(cm_serial, server->path(), QString(), 9600)) << server->path().toStdString();
    }

    void TearDown() override
    {
        proc.Close_port();
        stop_drive();
        set_text_provider({});
    }

    // The drive's end of the terminal goes away with its server.
    void stop_drive()
    {
        if (!server)
            return;
        server->stop();
        if (serving.joinable())
            serving.join();
        server.reset();
    }

    QTemporaryDir dir;
    RecordingLog log;
    FakeEnvironment env;
    TCommProc proc;
    emu::DriveEmulator drive{emu::DriveEmulator::builtin_objects()};
    std::unique_ptr<emu::PtyServer> server = std::make_unique<emu::PtyServer>(drive);
    std::thread serving;
};

}  // namespace tvx::test
