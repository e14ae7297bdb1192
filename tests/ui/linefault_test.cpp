// The request-side line fault (support/linefault.h) on each line a drive is attached to in the
// tests: the in-process harness (the program's processor against the emulator on an in-memory
// line), and the whole-program tests' pseudo-terminals to the emulator and to the plain drive. A
// write with one bit flipped reaches the drive as the other request (another value, another
// object, or a line it cannot read); a write lost behind a stale "OK!" leaves the drive's value
// as it was while the program is answered "OK!".
#include "e2e/program_fixture.h"
#include "support/drivewindow.h"
#include "support/linefault.h"
#include "support/plaindriveline.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <unistd.h>

namespace tvx::test {
namespace {

// The serial speed setpoint, 1000 of the drive's units, and what one flipped bit makes of it.
const QByteArray k_write = "ow:0209:000003E8";
struct Flip {
    const char* name;
    int index;
    int bit;
    const char* arrives;
    bool valid;  // the drive takes it (another value or another object)
};
const Flip k_flips[] = {
    {"AnotherValue", 14, 0, "ow:0209:000003D8", true},   // E -> D
    {"AnotherObject", 6, 0, "ow:0208:000003E8", true},   // 9 -> 8
    {"UnreadableRequest", 0, 6, "/w:0209:000003E8", false},  // o -> /
};

// ---------------------------------------------------------------- in process

class LineFaultInProcess : public DriveWindowTest {
protected:
    // One write of the processor, run until it is answered; whether the answer was "OK!".
    bool write(const QString& name, std::int32_t value)
    {
        if (!proc.write_c_obj_li(owner, step, name, value))
            return false;
        bool ok = false;
        run_until([&] { return (ok = proc.answer_ok(step)) || proc.state() == com_idle; }, 3000);
        return ok;
    }
    int window = 0;
    WindowHandle owner = &window;
    std::int32_t step = 0;
};

TEST_F(LineFaultInProcess, AFlippedWriteReachesTheDriveAsTheOtherRequest)
{
    for (const Flip& f : k_flips) {
        SCOPED_TRACE(f.name);
        set_drive(QStringLiteral("spdc_n_ref_rs232"), 0);
        clear_wire();
        request_line.fault().flip_bit(LineFault::line_is(QString::fromLatin1(k_write)), f.index, f.bit);
        write(QStringLiteral("spdc_n_ref_rs232"), 1000);
        idle(20);
        // The first line of the write that reached the drive is the changed one.
        const QStringList lines = wire();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first().toLower(), QString::fromLatin1(f.arrives).toLower()) << lines.join(QLatin1Char('|')).toStdString();
        if (f.valid) {
            // Taken as the program's own: nothing is sent again, the value is not the one sent.
            EXPECT_FALSE(lines.contains(QLatin1String(k_write), Qt::CaseInsensitive)) << lines.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(drive_value(QStringLiteral("spdc_n_ref_rs232")), f.index == 14 ? 0x3D8 : 0);
        }
        ASSERT_FALSE(request_line.fault().hits().isEmpty());
        EXPECT_EQ(request_line.fault().hits().last().arrived.value_or(QByteArray()), QByteArray(f.arrives));
        EXPECT_FALSE(request_line.fault().armed()) << "one line only";
    }
}

TEST_F(LineFaultInProcess, ALostWriteLeavesTheDrivesValueWhileTheProgramIsAnsweredOk)
{
    for (const int delay : {0, 40, 400}) {
        SCOPED_TRACE(delay);
        set_drive(QStringLiteral("spdc_n_ref_rs232"), 7);
        clear_wire();
        request_line.fault().lose_behind_stale_ok(LineFault::writes(0x0209), delay);
        const Tick sent = get_tick_count();
        EXPECT_TRUE(write(QStringLiteral("spdc_n_ref_rs232"), 1000)) << "the stale \"OK!\" is taken for the answer";
        // On the test clock: the stale answer came after its delay.
        EXPECT_GE(get_tick_count() - sent, static_cast<Tick>(delay));
        EXPECT_EQ(drive_value(QStringLiteral("spdc_n_ref_rs232")), 7);
        EXPECT_FALSE(wire().contains(QLatin1String(k_write), Qt::CaseInsensitive)) << wire().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(request_line.fault().hits().size(), 1);
        EXPECT_FALSE(request_line.fault().hits().first().arrived.has_value());
        request_line.fault().disarm();
        // The next write goes through as ever.
        EXPECT_TRUE(write(QStringLiteral("spdc_n_ref_rs232"), 1000));
        EXPECT_EQ(drive_value(QStringLiteral("spdc_n_ref_rs232")), 1000);
        request_line.fault() = LineFault();
    }
}

// ---------------------------------------------------------------- on a pseudo-terminal

// The program's end of a line: raw bytes out, whole answer lines back.
class Terminal {
public:
    explicit Terminal(const QString& path) : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Terminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    void send(const QByteArray& line) { [[maybe_unused]] const ssize_t n = ::write(m_fd, (line + '\r').constData(), line.size() + 1); }
    // The next answer line, the drive's line served meanwhile ("" when none came in time).
    template <class Line>
    QByteArray answer(Line& line, int timeout_ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeout_ms) {
            line.step(5);
            char c = 0;
            while (::read(m_fd, &c, 1) == 1) {
                if (c == '\r') {
                    const QByteArray l = m_in;
                    m_in.clear();
                    if (!l.isEmpty())
                        return l;
                } else if (c != '\n' && c != '\0') {
                    m_in.append(c);
                }
            }
        }
        return {};
    }

private:
    int m_fd;
    QByteArray m_in;
};

template <class Line>
class LineFaultOnPty : public ::testing::Test {};

// How each line's drive tells its value.
std::optional<quint32> setpoint(DriveLine& line)
{
    qint32 v = 0;
    return line.emu().value(QStringLiteral("spdc_n_ref_rs232"), &v) ? std::optional<quint32>(static_cast<quint32>(v)) : std::nullopt;
}
std::optional<quint32> setpoint(PlainDriveLine& line) { return line.drive().value(QStringLiteral("spdc_n_ref_rs232")); }

using Lines = ::testing::Types<DriveLine, PlainDriveLine>;
TYPED_TEST_SUITE(LineFaultOnPty, Lines);

TYPED_TEST(LineFaultOnPty, AFlippedWriteReachesTheDriveAsTheOtherRequest)
{
    for (const Flip& f : k_flips) {
        SCOPED_TRACE(f.name);
        TypeParam line;
        ASSERT_TRUE(line.ok());
        Terminal program(line.path());
        ASSERT_TRUE(program.ok());
        line.fault().flip_bit(LineFault::line_is(QString::fromLatin1(k_write)), f.index, f.bit);
        program.send(k_write);
        const QByteArray answer = program.answer(line);
        EXPECT_TRUE(line.transcript().contains(QLatin1String(f.arrives), Qt::CaseInsensitive))
            << line.transcript().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(line.transcript().contains(QLatin1String(k_write), Qt::CaseInsensitive));
        EXPECT_NE(setpoint(line).value_or(1000), 1000u);
        if (f.valid) {
            EXPECT_EQ(answer, QByteArray("OK!")) << "a valid other request is answered as the program's own";
        } else {
            EXPECT_NE(answer, QByteArray("OK!"));
        }
    }
}

TYPED_TEST(LineFaultOnPty, ALostWriteLeavesTheDrivesValueWhileTheProgramIsAnsweredOk)
{
    for (const int delay : {0, 150}) {
        SCOPED_TRACE(delay);
        TypeParam line;
        ASSERT_TRUE(line.ok());
        Terminal program(line.path());
        ASSERT_TRUE(program.ok());
        const std::optional<quint32> before = setpoint(line);
        line.fault().lose_behind_stale_ok(LineFault::writes(0x0209), delay);
        program.send(k_write);
        EXPECT_EQ(program.answer(line), QByteArray("OK!"));
        EXPECT_EQ(setpoint(line), before);
        EXPECT_FALSE(line.transcript().contains(QLatin1String(k_write), Qt::CaseInsensitive));
        // The next request goes through.
        program.send(k_write);
        EXPECT_EQ(program.answer(line), QByteArray("OK!"));
        EXPECT_EQ(setpoint(line).value_or(0), 1000u);
    }
}

// The filter of the whole-program tests' line can also hand the drive another line.
TYPED_TEST(LineFaultOnPty, AReplacedLineReachesTheDriveInstead)
{
    TypeParam line;
    ASSERT_TRUE(line.ok());
    Terminal program(line.path());
    ASSERT_TRUE(program.ok());
    line.set_replace([](const QByteArray& l) -> std::optional<QByteArray> {
        if (l == "ow:0209:000003E8")
            return QByteArray("ow:0209:00000064");
        return std::nullopt;
    });
    program.send(k_write);
    EXPECT_EQ(program.answer(line), QByteArray("OK!"));
    EXPECT_EQ(setpoint(line).value_or(0), 100u);
}

}  // namespace
}  // namespace tvx::test
