// The idle loop driven by the port: with the drive emulator on a pseudo-terminal, each answer
// wakes the loop once, and the window's next request goes out in that same wake-up.
#include "comm/commproc.h"
#include "comm/commproc_testkit.h"
#include "ui/idleloop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>


namespace tvx::test {
namespace {

// Counts the events that wake the idle loop: its timer's and the port notifier's.
class WakeCounter : public QObject {
public:
    explicit WakeCounter(QObject* loop) : m_loop(loop) { QCoreApplication::instance()->installEventFilter(this); }
    ~WakeCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int timer = 0;
    int port = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct && qobject_cast<QSocketNotifier*>(watched))
            ++port;
        else if (event->type() == QEvent::Timer && watched->parent() == m_loop)
            ++timer;
        return false;
    }

private:
    QObject* m_loop;
};

class IdleLoopOnPty : public ProcOnPty {
protected:
    void TearDown() override
    {
        loop.stop();
        ProcOnPty::TearDown();
    }

    TIdleLoop loop;
};

TEST_F(IdleLoopOnPty, EachAnswerWakesTheLoopOnceAndTheNextRequestGoesOutInThatWakeUp)
{
    // A window that reads without pause, and a second one with nothing to do: the answer's
    // owner and the next request are served within the run of passes the answer started.
    int window = 0;
    std::int32_t step = 0;
    bool pending = false;
    int answers = 0;
    int idle_turn = 0;
    loop.set_commproc(&proc);
    loop.set_pass([&] {
        proc.Update();
        if ((++idle_turn & 1) == 0)
            return;  // the other window's turn
        std::uint32_t v = 0;
        if (pending && proc.read_c_obj_ok(step, v)) {
            pending = false;
            ++answers;
        }
        if (!pending && answers < 60)
            pending = proc.read_c_obj(&window, step, QStringLiteral("spdc_ctrl_gain"));
    });
    WakeCounter wakes(&loop);
    loop.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers >= 60; }, 20000));
    loop.stop();
    EXPECT_EQ(proc.get_error_total(), 0);
    // One wake-up per answer: the end of the sleep until the line has carried it, or the port
    // when it comes later; never a further round trip before the next request.
    EXPECT_LE(wakes.port + wakes.timer, answers + 10) << "port " << wakes.port << ", timer " << wakes.timer;
}

TEST_F(IdleLoopOnPty, AHungUpPortDoesNotKeepTheLoopBusy)
{
    // The drive's end goes away while the processor waits: the port reports the end, the
    // processor closes it, and the loop goes back to ticking slowly.
    int window = 0;
    std::int32_t step = 0;
    int passes = 0;
    drive.set_answer_delay_ms(500);
    loop.set_commproc(&proc);
    loop.set_pass([&] {
        ++passes;
        proc.Update();
    });
    ASSERT_TRUE(proc.read_c_obj(&window, step, QStringLiteral("spdc_ctrl_gain")));
    loop.start();
    QTest::qWait(30);
    stop_drive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return proc.wait_handle() < 0; }, 5000));
    QTest::qWait(100);  // the quick passes after the last change run out
    const int before = passes;
    QTest::qWait(200);
    EXPECT_LE(passes - before, 200 / TIdleLoop::idle_interval_ms + 5);
}

// Collects the warnings Qt prints meanwhile.
class QtWarnings {
public:
    QtWarnings() { m_previous = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList& seen()
    {
        static QStringList s;
        return s;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { seen().append(text); }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(IdleLoopOnPty, APortClosedBetweenPassesIsNoLongerWatched)
{
    // Offline work or the connection dialog close the port outside the passes, while the
    // loop watches it: the loop lets go of the descriptor before it is closed, so that the
    // number is not polled closed, nor watched again when the next file opened carries it.
    int window = 0;
    std::int32_t step = 0;
    int passes = 0;
    loop.set_commproc(&proc);
    loop.set_pass([&] {
        ++passes;
        proc.Update();
    });
    loop.start();
    std::uint32_t value = 0;
    ASSERT_TRUE(proc.read_c_obj(&window, step, QStringLiteral("spdc_ctrl_gain")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proc.read_c_obj_ok(step, value); }, 5000));
    QTest::qWait(50);  // the loop is back to watching the port
    const int fd = proc.wait_handle();
    ASSERT_GE(fd, 0);

    QtWarnings::seen().clear();
    QtWarnings warnings;
    proc.Close_port();
    QTest::qWait(50);
    EXPECT_TRUE(QtWarnings::seen().filter(QStringLiteral("QSocketNotifier")).isEmpty())
        << QtWarnings::seen().join('|').toStdString();

    // A file that is always readable now carries the port's old number: it wakes nobody.
    const int other = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    QTest::qWait(100);
    const int before = passes;
    QTest::qWait(200);
    ::close(other);
    EXPECT_LE(passes - before, 200 / TIdleLoop::idle_interval_ms + 5) << "fd " << fd << ", other " << other;
}

}  // namespace
}  // namespace tvx::test
