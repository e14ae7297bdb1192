// The running program against a drive whose line misbehaves: each kind of line fault during
// the connection and identification, and during a save. Whatever comes, the program does not
// crash or hang, takes no wrong value as good (identity, firmware, limits), reports no save
// that the drive did not confirm, and is connected again once the fault stops. Then the drive
// emulator program itself as the fault source, with its knobs changed while it runs, killed
// and started again.
#include "e2e/program_fixture.h"

#include <QThread>

namespace tvx::test {
namespace {

const QString k_identity = QStringLiteral("identified KVL-2 5/10 serial 1193046 firmware 2.1.0.1.4 ");

enum class Phase { connect_and_identify, save };

struct FaultCase {
    const char* name;
    // Sets the fault off on the drive; `line` is the program's line about to be answered (empty
    // at power-on). Returns an answer of its own for the line, if the fault is one.
    std::function<std::optional<QByteArray>(emu::DriveEmulator&, const QByteArray& line)> start;
    // Ends a fault that lasts (a delay).
    std::function<void(emu::DriveEmulator&)> stop = [](emu::DriveEmulator&) {};
    // The fault changes what goes onto the line (not only when).
    bool changes_wire = true;
};

std::function<std::optional<QByteArray>(emu::DriveEmulator&, const QByteArray&)> next_answers(emu::Fault f, int n)
{
    return [f, n](emu::DriveEmulator& e, const QByteArray&) -> std::optional<QByteArray> {
        e.inject(f, n);
        return std::nullopt;
    };
}

const FaultCase k_faults[] = {
    {"delay",
     [](emu::DriveEmulator& e, const QByteArray&) -> std::optional<QByteArray> {
         e.set_answer_delay_ms(450);  // slow, but within even the shortest time-out
         return std::nullopt;
     },
     [](emu::DriveEmulator& e) { e.set_answer_delay_ms(0); },
     false},
    {"silence", next_answers(emu::Fault::silence, 2)},
    {"garbage", next_answers(emu::Fault::garbage, 2)},
    {"wrong_length", next_answers(emu::Fault::wrong_length, 2)},
    {"dropped_byte", next_answers(emu::Fault::drop_byte, 2)},
    {"corrupted_byte", next_answers(emu::Fault::corrupt_byte, 2)},
    {"flipped_bit", next_answers(emu::Fault::bit_flip, 2)},
    {"reset_mid_answer",
     [](emu::DriveEmulator& e, const QByteArray&) -> std::optional<QByteArray> {
         e.set_restart_ms(300);
         e.inject(emu::Fault::reset_mid_answer, 1);
         return std::nullopt;
     }},
    {"stale_duplicate", next_answers(emu::Fault::stale_duplicate, 2)},
    // The copy comes after the next request went out, where an answer of the same form would
    // pass for that request's own.
    {"late_duplicate", next_answers(emu::Fault::late_duplicate, 2)},
    {"late_answer",
     [](emu::DriveEmulator& e, const QByteArray& line) -> std::optional<QByteArray> {
         // Beyond the time-out of the request: the save's is the longest, 10000 ms.
         e.set_late_ms(line == "SAVE!" ? 10500 : 3000);
         e.inject(emu::Fault::late, 1);
         return std::nullopt;
     },
     [](emu::DriveEmulator&) {},
     false},
    {"error_answer",
     [](emu::DriveEmulator& e, const QByteArray& line) -> std::optional<QByteArray> {
         if (line.isEmpty())
             e.refuse_boot_query(3);
         else if (line == "SAVE!")
             return QByteArray("ERROR!\r");
         else
             e.set_error_answer(QStringLiteral("srvc_device_type"), emu::rc_absent, 1);
         return std::nullopt;
     },
     [](emu::DriveEmulator&) {},
     false},
};

struct MatrixCase {
    const FaultCase* fault;
    Phase phase;
};

class FaultMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(FaultMatrix, NoCrashNoHangNoWrongValueAndConnectedAgain)
{
    const FaultCase& f = *GetParam().fault;
    const Phase phase = GetParam().phase;
    DriveLine line;
    ASSERT_TRUE(line.ok());
    emu::DriveEmulator& drive = line.emu();
    drive.set_value(QStringLiteral("spdc_ctrl_gain"), 123456);
    const QByteArray borders_before = read_file(source_data_dir() + QStringLiteral("/borders.ini"));

    ProgramRun::Options o;
    // The save's ten-second time-out and the poll go four times faster (program and drive).
    o.time_scale = 4;
    if (phase == Phase::save) {
        o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral("save");
        o.env[QStringLiteral("TVX_E2E_ANSWERS")] = QStringLiteral("Saving the parameters will disable the output stage=6");
    }
    bool identifying = false;
    int lines_since = -1;
    line.set_filter([&](const QByteArray& l) -> std::optional<QByteArray> {
        if (lines_since >= 0 && ++lines_since == 12)
            f.stop(drive);  // a lasting fault ends after a dozen requests
        const bool trigger = phase == Phase::save ? l == "SAVE!" : (!identifying && l.startsWith("or:"));
        if (l.startsWith("or:"))
            identifying = true;
        if (!trigger)
            return std::nullopt;
        lines_since = 0;
        return f.start(drive, l);
    });
    if (phase == Phase::connect_and_identify) {
        f.start(drive, QByteArray());  // at power-on: the boot queries meet the fault
        lines_since = 0;
    }
    ProgramRun run(line, o);

    int from = 0;
    if (phase == Phase::save) {
        const int first = run.wait_for(QStringLiteral("identified "), 30000);
        ASSERT_GE(first, 0) << run.dump();
        const int outcome = run.wait_for(QStringLiteral("save "), 60000, first);
        ASSERT_GE(outcome, 0) << run.dump();
        from = outcome;
        const QString result = run.log()[outcome];
        if (result.startsWith(QStringLiteral("save confirmed"))) {
            // Only a save the drive confirmed on the line, and that it did.
            EXPECT_TRUE(drive.wire_answers().contains(QStringLiteral("DONE"))) << drive.wire_answers().join(' ').toStdString();
            qint32 saved = 0;
            ASSERT_TRUE(drive.saved_value(QStringLiteral("spdc_ctrl_gain"), &saved));
            EXPECT_EQ(saved, 123456);
        } else {
            EXPECT_TRUE(result.startsWith(QStringLiteral("save failed"))) << result.toStdString();
        }
    }
    f.stop(drive);
    const int again = run.wait_for(QStringLiteral("identified "), 90000, from);
    ASSERT_GE(again, 0) << run.dump();
    // Still connected and polling the same drive afterwards.
    EXPECT_GE(run.wait_for(QStringLiteral("poll serial 1193046 same"), 20000, again), 0) << run.dump();
    EXPECT_EQ(run.process().state(), QProcess::Running);

    const QStringList log = run.log();
    for (const QString& l : log) {
        if (l.startsWith(QStringLiteral("identified "))) {
            EXPECT_TRUE(l.startsWith(k_identity)) << l.toStdString();
        }
        EXPECT_FALSE(l.contains(QStringLiteral("limits section appended"))) << l.toStdString();
        EXPECT_FALSE(l.startsWith(QStringLiteral("poll serial")) && !l.contains(QStringLiteral("1193046 same")))
            << l.toStdString();
    }
    EXPECT_EQ(read_file(run.data_dir() + QStringLiteral("/borders.ini")), borders_before);
    if (f.changes_wire) {
        EXPECT_NE(drive.wire_answers(), drive.answers()) << "the fault never reached the line";
    }
}

std::vector<MatrixCase> matrix()
{
    std::vector<MatrixCase> cases;
    for (const FaultCase& f : k_faults)
        for (Phase p : {Phase::connect_and_identify, Phase::save})
            cases.push_back({&f, p});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(matrix()), [](const auto& i) {
    return std::string(i.param.fault->name) + (i.param.phase == Phase::save ? "_DuringSave" : "_DuringConnection");
});

// ---------------------------------------------------------------- the emulator program

class EmulatorProcess {
public:
    EmulatorProcess(const QString& link, const QStringList& knobs)
    {
        m_proc.start(QStringLiteral(TVX_BIN_DIR "/torvanex-drive-emulator"),
                     QStringList{QStringLiteral("--link"), link, QStringLiteral("--data-dir"), source_data_dir()} + knobs);
        m_proc.waitForStarted(5000);
        m_proc.waitForReadyRead(5000);
        m_path = QString::fromLocal8Bit(m_proc.readLine()).trimmed();
    }
    ~EmulatorProcess()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            m_proc.waitForFinished(5000);
        }
    }
    bool ok() const { return m_path.startsWith(QStringLiteral("/dev/")); }
    // One knob line on its standard input; its answer.
    QString knob(const QByteArray& line)
    {
        m_proc.write(line + '\n');
        m_proc.waitForBytesWritten(2000);
        QElapsedTimer t;
        t.start();
        while (!m_proc.canReadLine() && t.elapsed() < 5000)
            m_proc.waitForReadyRead(50);
        return QString::fromLocal8Bit(m_proc.readLine()).trimmed();
    }
    // Gone at once, as when the drive's line is pulled.
    void kill()
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }

private:
    QProcess m_proc;
    QString m_path;
};

// Serves nothing itself: the emulator program is the drive.
int wait_in(ProgramRun& run, const QString& part, int timeout_ms, int from)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const QStringList l = run.log();
        for (int i = from; i < l.size(); ++i)
            if (l[i].contains(part))
                return i;
        if (t.elapsed() > timeout_ms || run.process().state() == QProcess::NotRunning)
            return -1;
        QThread::msleep(20);
    }
}

TEST(EmulatorProgramFaults, KnobsChangedWhileTheProgramRunsThenTheLineIsLostAndBack)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKVL2"));
    auto emu = std::make_unique<EmulatorProcess>(link, QStringList{QStringLiteral("--fault"), QStringLiteral("garbage:2")});
    ASSERT_TRUE(emu->ok());
    DriveLine unused;  // the fixture wants a line; the program is sent to the emulator's link
    ProgramRun::Options o;
    o.with_port = false;
    o.args << QStringLiteral("--port") << link;
    ProgramRun run(unused, o);
    const int first = wait_in(run, QStringLiteral("identified "), 30000, 0);
    ASSERT_GE(first, 0) << run.dump();
    EXPECT_TRUE(run.log()[first].startsWith(k_identity)) << run.log()[first].toStdString();

    // Faults on every other answer while the program polls: it keeps the same drive.
    EXPECT_EQ(emu->knob("every bit-flip:2"), QStringLiteral("ok"));
    const int mark = static_cast<int>(run.log().size());
    const int flipped = wait_in(run, QStringLiteral("poll serial"), 30000, mark);
    ASSERT_GE(flipped, 0) << run.dump();
    EXPECT_TRUE(run.log()[flipped].contains(QStringLiteral("1193046 same"))) << run.log()[flipped].toStdString();
    EXPECT_EQ(emu->knob("clear"), QStringLiteral("ok"));

    // The line is lost: reported as a lost connection, not as a port held by another program.
    emu->kill();
    const int lost = wait_in(run, QStringLiteral("dialog tvx::Terror_win"), 30000, flipped);
    ASSERT_GE(lost, 0) << run.dump();
    EXPECT_TRUE(run.log()[lost].contains(QStringLiteral("No communication / communication error"))) << run.log()[lost].toStdString();
    EXPECT_FALSE(run.log()[lost].contains(QStringLiteral("occupied"))) << run.log()[lost].toStdString();
    EXPECT_EQ(run.process().state(), QProcess::Running);

    // The drive is back behind the same name: the recovery's retry connects again.
    emu = std::make_unique<EmulatorProcess>(link, QStringList{});
    ASSERT_TRUE(emu->ok());
    const int back = wait_in(run, QStringLiteral("identified "), 60000, lost);
    ASSERT_GE(back, 0) << run.dump();
    EXPECT_TRUE(run.log()[back].startsWith(k_identity));
}

}  // namespace
}  // namespace tvx::test
