// Paints paced to the display's frames: a window asked to repaint many times within one frame
// is drawn once more at the frame's end, with the newest content.
#include "ui/framepacer.h"

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

namespace tvx::test {
namespace {

class CountingLabel : public QLabel {
public:
    using QLabel::QLabel;
    int paints = 0;
    QString painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        painted = text();
        QLabel::paintEvent(event);
    }
};

TEST(FramePacer, ChangesWithinOneFrameAreDrawnTogetherAtItsEnd)
{
    TFramePacer pacer(20);  // 50 ms frames: long against the test's own steps
    qApp->installEventFilter(&pacer);
    QWidget window;
    auto* label = new CountingLabel(QStringLiteral("10"), &window);
    label->setFixedSize(80, 20);  // a live value: its size stays, its text changes
    (new QVBoxLayout(&window))->addWidget(label);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(80);  // the first paints are over and a frame has passed

    const int before = label->paints;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 11; i <= 20; ++i) {
        label->setText(QString::number(i));
        QCoreApplication::processEvents();
    }
    const bool within_frame = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(40);
    if (within_frame) {
        // The first change may be drawn at once; the rest wait for the frame's end.
        EXPECT_LE(label->paints - before, 1);
        EXPECT_GE(pacer.deferred(), 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->painted == QStringLiteral("20"); }, 1000));
    EXPECT_LE(label->paints - before, 3);
    qApp->removeEventFilter(&pacer);
}

// A window shown under a pacer of 50 ms frames, with a live value that changes twice in a
// frame: the second change waits for the frame's end.
class PacedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        qApp->installEventFilter(&pacer);
        label = new CountingLabel(QStringLiteral("10"), &window);
        label->setFixedSize(80, 20);
        (new QVBoxLayout(&window))->addWidget(label);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(80);
    }
    void TearDown() override { qApp->removeEventFilter(&pacer); }

    // Two changes in one frame; returns when the second one was held to the frame's end.
    void change_twice()
    {
        label->setText(QStringLiteral("11"));
        QCoreApplication::processEvents();
        label->setText(QStringLiteral("12"));
        QCoreApplication::processEvents();
    }

    TFramePacer pacer{20};
    QWidget window;
    CountingLabel* label = nullptr;
};

TEST_F(PacedWindow, APaintDueJustBeforeAnAnswerWaitsUntilTheAnswerIsServed)
{
    std::int64_t answer_in = 200;  // an answer is about to be complete
    pacer.set_answer_gate([&] { return answer_in; });
    const auto start = std::chrono::steady_clock::now();
    change_twice();
    ASSERT_GE(pacer.deferred(), 1);
    // The frame ends (50 ms); the paint waits while the answer stays imminent.
    QTest::qWait(65);
    const bool within_hold = std::chrono::steady_clock::now() - start <
                             std::chrono::milliseconds(50) + TFramePacer::max_hold - std::chrono::milliseconds(5);
    if (within_hold) {
        EXPECT_NE(label->painted, QStringLiteral("12"));
        EXPECT_GE(pacer.held(), 1);
    }
    // The answer has been served and the next request has gone: the line is free for long.
    answer_in = 2000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->painted == QStringLiteral("12"); }, 1000));
}

TEST_F(PacedWindow, APaintHeldForAnswersIsDrawnAtTheLatestAfterTheLongestHold)
{
    pacer.set_answer_gate([] { return std::int64_t{0}; });  // an answer is always imminent
    change_twice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->painted == QStringLiteral("12"); }, 1000));
    EXPECT_GE(pacer.held(), 1);
}

TEST_F(PacedWindow, WithNoAnswerAwaitedAPaintIsNotHeld)
{
    pacer.set_answer_gate([] { return std::int64_t{-1}; });
    change_twice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->painted == QStringLiteral("12"); }, 1000));
    EXPECT_EQ(pacer.held(), 0);
}

TEST(FramePacer, FrameFollowsTheGivenRate)
{
    EXPECT_EQ(TFramePacer(60).frame(), std::chrono::microseconds(16666));
    EXPECT_EQ(TFramePacer(0).frame(), std::chrono::microseconds(1000000));
}

}  // namespace
}  // namespace tvx::test
