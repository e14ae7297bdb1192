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

TEST(FramePacer, FrameFollowsTheGivenRate)
{
    EXPECT_EQ(TFramePacer(60).frame(), std::chrono::microseconds(16666));
    EXPECT_EQ(TFramePacer(0).frame(), std::chrono::microseconds(1000000));
}

}  // namespace
}  // namespace tvx::test
