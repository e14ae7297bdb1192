#pragma once
// Shared pieces of the communication-processor tests: recording doubles for the log window,
// the global state and the main window, the language texts the processor uses, and a
// fixture that wires a processor to the drive emulator on an in-memory line.
#include "comm/comm_error.h"
#include "comm/commblock.h"
#include "comm/commenvironment.h"
#include "comm/commlogsink.h"
#include "comm/commproc.h"
#include "comm/mainwindowlink.h"
#include "core/gettext.h"
#include "emulator/driveemulator.h"
#include "platform/serialdevice.h"
#include "support/testsupport.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tvx::test {

class RecordingLog : public TCommLogSink {
public:
    void debug_out(const QString& line) override { lines << line; }
    void show_timeout_count(std::uint32_t count) override { timeouts = count; }
    bool log_active() const override { return active; }
    void show_state_text(const QString& text) override { state_text = text; }

    bool contains(const QString& part) const
    {
        for (const QString& l : lines)
            if (l.contains(part))
                return true;
        return false;
    }
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : lines)
            if (l.contains(part))
                ++n;
        return n;
    }

    QStringList lines;
    std::uint32_t timeouts = 0;
    bool active = true;
    QString state_text;
};

class FakeEnvironment : public TCommEnvironment {
public:
    struct Limit {
        QString name;
        std::uint32_t value;
        bool upper;
    };
    int conn_phase() const override { return phase; }
    void set_conn_phase(int p) override { phase = p; }
    bool firmware_open() const override { return firmware_window_open; }
    void set_error_dialog_ready(bool ready) override { error_dialog_ready = ready; }
    void set_basic_read(bool read) override { basic_read = read; }
    void set_borderlimits_lw(const QString& name, std::uint32_t value, bool upper) override
    {
        limits.push_back({name, value, upper});
    }
    QString preserved_task() const override { return preserved; }
    void reset_can_error() override { ++can_resets; }

    int phase = 0;
    bool firmware_window_open = false;
    bool error_dialog_ready = false;
    bool basic_read = true;
    std::vector<Limit> limits;
    QString preserved;
    int can_resets = 0;
};

class FakeMainWindow : public TMainWindowLink {
public:
    void force_online() override { calls << QStringLiteral("force_online"); }
    void set_kxe_mode(std::uint8_t mode) override { calls << QStringLiteral("set_kxe_mode %1").arg(mode); }
    QStringList calls;
};

// The language texts the processor and the error records show (English).
inline const QHash<int, QString>& english_texts()
{
    static const QHash<int, QString> t = {
        {645, QStringLiteral("Wrong answer! expected: <%s> got: <%s>")},
        {1342, QStringLiteral("Unknown error")},
        {1601, QStringLiteral("Value too small -> not accepted")},
        {1602, QStringLiteral("Value too big -> not accepted")},
        {1603, QStringLiteral("Value too small -> restricted")},
        {1604, QStringLiteral("Value too big -> restricted")},
        {1605, QStringLiteral("Invalid value -> not accepted")},
        {1606, QStringLiteral("Invalid mode of operation -> not accepted")},
        {1607, QStringLiteral("Object does not exist")},
        {1610, QStringLiteral("Object has no lower limit!")},
        {1611, QStringLiteral("Object has no upper limit!")},
        {1667, QStringLiteral("Object write protected by servo")},
        {1720, QStringLiteral("Error when reading communication object")},
        {1721, QStringLiteral("Error when reading communication object act. value")},
        {1722, QStringLiteral("Error when writing of communication object")},
        {1728, QStringLiteral("Error when reading lower limit comm-object")},
        {1729, QStringLiteral("Error when reading upper limit comm-object")},
        {1800, QStringLiteral("In the position sets, the acceleration is, compared to the maximum speed, too small.\r"
                              "Please correct the maximum speed resp. check the position sets!")},
        {1801, QStringLiteral("The actual operation mode allows only 16 position sets.\rThe position set cannot be referenced")},
        {2028, QStringLiteral("Service information")},
        {2103, QStringLiteral("Motor overtemperature")},
        {2117, QStringLiteral("Error Hall encoder")},
        {2156, QStringLiteral("RS232: Communication error")},
        {2164, QStringLiteral("Initialisation error")},
    };
    return t;
}

inline void install_english_texts()
{
    set_text_provider([](int n) { return english_texts().value(n); });
}

// A descriptor file for a set of emulator objects, so table and drive agree.
inline void write_commobj(const QString& path, const std::vector<emu::EmuObjectSpec>& objects)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&f);
    int n = 0;
    for (const emu::EmuObjectSpec& o : objects) {
        ++n;
        out << "[obj_" << QString::number(n, 16).toUpper().rightJustified(4, QLatin1Char('0')) << "]\r\n";
        out << "name=" << o.name << (o.has_actval ? "*" : "") << "\r\n";
        out << "comm=desc of " << o.name << "\r\n";
        out << "adr=$" << QStringLiteral("%1").arg(o.adr, 4, 16, QLatin1Char('0')).toUpper() << (o.is_signed ? " s" : " u")
            << "\r\n";
        static const char* types[] = {"ro", "wo", "nrw", ""};
        out << "type=" << types[o.access & 3] << "\r\n";
        static const char* modules[] = {"norm", "rs232", "can"};
        out << "module=" << modules[o.module % 3] << "\r\n";
        out << "pos=" << (o.pos ? 1 : 0) << "\r\n";
        out << "st_u=ST_U_NONE\r\n";
    }
}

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

}  // namespace tvx::test
