// Lamps, limit labels, the actual-value panel and the scrolling caption.
#include "ui/indicators.h"

#include "controls_testutil.h"
#include "support/testsupport.h"

#include <QImage>
#include <QPixmap>

#include <cmath>

namespace tvx {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Qt drops a filter by itself when the filter object is destroyed, so a counter on a test's
    // stack may go before the widget it watches.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        // False hands the event on, so the widget still paints itself. True would swallow it and
        // leave the lamp unpainted.
        return false;
    }
};

// grab() renders the widget at once and so sends it a paint event of its own, which a PaintCounter
// on the widget counts too.
QImage picture(QWidget* w) { return w->grab().toImage(); }

class LedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        led = new tLED_QZR;
        // The pixel positions in the tests below belong to a lamp of 17 by 17.
        led->setFixedSize(17, 17);
        win = std::make_unique<test::FocusWindow>(led);
        // Without this wait the paint counts would depend on when the window system shows the
        // window, and a late expose could add to them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win->window()));
    }
    tLED_QZR* led = nullptr;
    std::unique_ptr<test::FocusWindow> win;
};

TEST_F(LedTest, Defaults)
{
    EXPECT_FALSE(led->Value());
    EXPECT_EQ(led->ColorActive(), QColor(0, 255, 0));
    EXPECT_EQ(led->ColorInActive(), QColor(192, 192, 192));
    EXPECT_EQ(led->ColorActive().rgb() & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(tLED_QZR().size(), QSize(17, 17));
    EXPECT_FALSE(led->Version().isEmpty());
}

TEST_F(LedTest, PaintsCircleOutlineAndHighlight)
{
    led->set_ColorActive(Qt::red);
    led->set_Value(true);
    QImage img = picture(led);
    EXPECT_EQ(QColor(img.pixel(10, 11)), QColor(Qt::red)) << "fill";
    EXPECT_EQ(QColor(img.pixel(8, 0)), QColor(128, 128, 128)) << "outline";
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(Qt::white)) << "highlight between (5,4) (7,4) (4,7) (4,5)";
    led->set_Value(false);
    img = picture(led);
    EXPECT_EQ(QColor(img.pixel(10, 11)), QColor(192, 192, 192));
}

TEST_F(LedTest, RepaintsOnEveryValueAndColourWrite)
{
    PaintCounter paints(led);
    led->set_Value(true);
    led->set_Value(true);
    // The count is read without running the event loop, so the writes must paint at once. Queued
    // updates would not have arrived yet.
    EXPECT_EQ(paints.count, 2) << "a write repaints also without a change";
    const QColor before = QColor(picture(led).pixel(10, 11));
    // The picture above has painted the lamp as well; without the reset the next count would be
    // too high.
    paints.count = 0;
    led->set_ColorInActive(Qt::blue);
    EXPECT_EQ(paints.count, 1) << "repainted while on, without a visible change";
    EXPECT_EQ(QColor(picture(led).pixel(10, 11)), before);
}

TEST_F(LedTest, GuardedSetterTouchesOnlyChangedLamps)
{
    PaintCounter paints(led);
    // A new lamp is off, so this write is no change and must not paint, whereas set_Value() alone
    // would repaint.
    set_led_value(led, false);
    EXPECT_EQ(paints.count, 0);
    set_led_value(led, true);
    EXPECT_EQ(paints.count, 1);
    EXPECT_TRUE(led->Value());
    set_led_value(nullptr, true);  // no lamp: nothing happens
}

TEST(KitLed, RedWhenOnSilverWhenOff)
{
    std::unique_ptr<tLED_QZR> led(make_kit_led());
    EXPECT_EQ(led->ColorActive(), QColor(255, 0, 0));
    EXPECT_EQ(led->ColorInActive(), QColor(192, 192, 192));
}

// ---- TLabelLimit ----

TEST(LabelLimit, NewLabelShowsZeroInBlackOnWhite)
{
    TLabelLimit l;
    EXPECT_EQ(l.text(), QStringLiteral(" 0.00"));
    EXPECT_EQ(l.font_colour(), QColor(Qt::black));
    EXPECT_EQ(l.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(l.autoFillBackground());
    EXPECT_EQ(l.MaxValue(), 100);
    EXPECT_EQ(l.MinValue(), 0);
    EXPECT_EQ(l.FormatString(), QStringLiteral(" %f"));
}

TEST(LabelLimit, CaptionAndColourFollowTheLimits)
{
    // The limits are the defaults 0 and 100, and both count as inside: 100 stays black, 100.01
    // turns red. NaN compares false with either limit, so a plain test for too big or too small
    // would let it pass; the row demands red. " %6.2f" pads the number to six places after the
    // blank, so -0.5 gives two blanks and "-0.50".
    struct Case {
        const char* format;
        double value;
        const char* caption;
        bool inside;
    };
    const Case cases[] = {
        {" %6.2f", 100, " 100.00", true},
        {" %6.2f", 100.01, " 100.01", false},
        {" %6.2f", 0, "   0.00", true},
        {" %6.2f", -0.5, "  -0.50", false},
        {" %6.2f", std::nan(""), "    NAN", false},
        {"%.1f A", 12.34, "12.3 A", true},
        {"no number", 5, "no number", true},  // fewer placeholders than arguments
    };
    for (const Case& c : cases) {
        TLabelLimit l;
        l.set_FormatString(QString::fromUtf8(c.format));
        l.set_Value(c.value);
        EXPECT_EQ(l.text(), QString::fromUtf8(c.caption)) << c.format << " " << c.value;
        EXPECT_EQ(l.font_colour(), c.inside ? QColor(Qt::black) : QColor(Qt::red)) << c.value;
    }
}

TEST(LabelLimit, BadFormatShowsAnErrorText)
{
    TLabelLimit l;
    l.set_FormatString(QStringLiteral("%s"));
    EXPECT_TRUE(l.text().contains(QStringLiteral("format error"))) << l.text().toStdString();
}

TEST(LabelLimit, LimitWritesTakeEffectAtTheNextValueWrite)
{
    TLabelLimit l;
    l.set_Value(50);
    // 50 is now above the maximum, but neither the limit nor the colour write checks the shown
    // value again.
    l.set_MaxValue(40);
    l.set_isInsideColor(Qt::darkGreen);
    EXPECT_EQ(l.font_colour(), QColor(Qt::black)) << "not recoloured yet";
    // This shows 50 again and compares it with 40. Red is still the default, as the outside colour
    // is written later.
    l.set_FormatString(QStringLiteral("%.0f"));
    EXPECT_EQ(l.font_colour(), QColor(Qt::red)) << "a format write shows the value again";
    EXPECT_EQ(l.text(), QStringLiteral("50"));
    l.set_isOutsideColor(Qt::magenta);
    l.set_Value(30);
    EXPECT_EQ(l.font_colour(), QColor(Qt::darkGreen));
    l.set_Value(41);
    EXPECT_EQ(l.font_colour(), QColor(Qt::magenta));
}

TEST(LabelLimit, DecimalSeparatorFollowsTheLocale)
{
    test::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    TLabelLimit l;
    l.set_FormatString(QStringLiteral(" %6.2f"));
    l.set_Value(12.5);
    EXPECT_EQ(l.text(), QStringLiteral("  12,50"));
}

TEST(ActPanel, FlatMoneyGreen)
{
    TActPanel p;
    EXPECT_EQ(p.palette().color(QPalette::Window), QColor(192, 220, 192));
    EXPECT_EQ(p.frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(p.autoFillBackground());
    EXPECT_FALSE(p.Version().isEmpty());
}

// ---- TLaufschrift ----

TEST(Laufschrift, RunsThroughItsCycle)
{
    TLaufschrift t(QStringLiteral("ab"), 3);
    EXPECT_EQ(t.text, QStringLiteral("   ab"));
    EXPECT_EQ(t.pos, 1);
    // The stored text has five characters. Calls 0 to 4 slide a window of three along it, which
    // gets shorter at the end; call 5 finds nothing left. Call 6 gives two blanks, as if the
    // window began one place before the text, and call 7 is call 0 again, so the cycle takes seven
    // calls.
    const QStringList expected = {QStringLiteral("   "), QStringLiteral("  a"), QStringLiteral(" ab"), QStringLiteral("ab"),
                                  QStringLiteral("b"),   QString(),             QStringLiteral("  "), QStringLiteral("   "),
                                  QStringLiteral("  a")};
    for (int i = 0; i < expected.size(); ++i) {
        QString window;
        t.get_next(window);
        EXPECT_EQ(window, expected[i]) << "call " << i;
    }
}

TEST(Laufschrift, SetTextStartsAgain)
{
    struct Case {
        int width;
        const char* text;
        const char* stored;
        const char* first;
    };
    const Case cases[] = {
        {3, "xyz", "   xyz", "   "},
        {60, "Terminal", nullptr, nullptr},
        {0, "abc", "abc", ""},
        {-2, "abc", "abc", ""},
    };
    for (const Case& c : cases) {
        TLaufschrift t(QStringLiteral("old"), c.width);
        QString w;
        // Two calls move the position off 1, so the check after set_text() proves a reset.
        t.get_next(w);
        t.get_next(w);
        t.set_text(QString::fromUtf8(c.text));
        EXPECT_EQ(t.pos, 1);
        // A null entry stands for a value built from the width, which spares writing out 60
        // blanks.
        const QString stored = c.stored ? QString::fromUtf8(c.stored)
                                        : QString(c.width, QLatin1Char(' ')) + QString::fromUtf8(c.text);
        EXPECT_EQ(t.text, stored) << c.width;
        t.get_next(w);
        EXPECT_EQ(w, c.first ? QString::fromUtf8(c.first) : QString(c.width, QLatin1Char(' '))) << c.width;
        EXPECT_LE(w.size(), std::max(c.width, 0));
    }
}

}  // namespace
}  // namespace tvx
