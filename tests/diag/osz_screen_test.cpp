// The oscilloscope's drawing surface and trace buffers on a real widget: the time text and
// grid step, zooming into a marked region, the cursor readout, the cursor channel order,
// clipping, the buffer's limits and conversions, and that moving the cursor draws no trace
// anew.
#include "diag/osz_screen.h"

#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QTest>

#include <cmath>

namespace tvx::test {
namespace {

class OszScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 100 pixels per division: world and pixel positions agree exactly.
        screen.resize(1005, 560);
        screen.set_seconds_per_div(0.005);
        screen.set_cursor_label(&label);
        screen.redraw();
    }
    // Pixel of a world point as the screen maps it.
    QPoint px(double x, double y) const { return screen.to_pixels(x, y).toPoint(); }
    void mark(double x1, double y1, double x2, double y2)
    {
        screen.start_zoom(px(x1, y1).x(), px(x1, y1).y());
        screen.mouse_move(px(x2, y2).x(), px(x2, y2).y());
        screen.end_zoom(px(x2, y2).x(), px(x2, y2).y());
    }
    // A ramp 0, 100, 200, ... on trace `n`, one sample per millisecond.
    void ramp(int n, int count)
    {
        tosz_data& d = screen.trace(n);
        d.clear();
        for (int k = 0; k < count; ++k)
            d.add_data(static_cast<std::uint32_t>(100 * k));
        d.set_time_step(0.001);
        d.set_valid(true);
    }

    ScriptedBoxes boxes;
    QLabel label;
    tosz_screen screen;
};

TEST_F(OszScreenTest, TimeTextFollowsTheTimeBaseAndTheZoom)
{
    EXPECT_EQ(screen.time_text(), QStringLiteral("5 [ms] / div"));
    screen.set_seconds_per_div(1.0);
    screen.redraw();
    EXPECT_EQ(screen.time_text(), QStringLiteral("1 [s] / div"));

    // 2.5 divisions at 5 ms per division: 12.5 ms shown, a grid step of 2 ms.
    screen.set_seconds_per_div(0.005);
    mark(1.0, 4.0, 3.5, -4.0);
    ASSERT_TRUE(screen.zoomed());
    EXPECT_NEAR(screen.world().x_to - screen.world().x_from, 2.5, 0.02);
    EXPECT_EQ(screen.time_text(), QStringLiteral("2 [ms] / div"));
    screen.zoom_out();
    EXPECT_FALSE(screen.zoomed());
    EXPECT_EQ(screen.world(), TOszWorld{});
    EXPECT_EQ(screen.time_text(), QStringLiteral("5 [ms] / div"));
}

TEST_F(OszScreenTest, DraggingWithTheMouseZoomsAndTheCursorFollowsIt)
{
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ramp(1, 11);
    screen.check_cursor_channel();
    screen.redraw();
    const QPoint from = px(2, 3), to = px(6, -1);
    QTest::mousePress(&screen, Qt::RightButton, Qt::NoModifier, from);
    QTest::mouseMove(&screen, to);
    QTest::mouseRelease(&screen, Qt::RightButton, Qt::NoModifier, to);
    ASSERT_TRUE(screen.zoomed());
    EXPECT_NEAR(screen.world().x_from, 2, 0.01);
    EXPECT_NEAR(screen.world().x_to, 6, 0.01);
    EXPECT_NEAR(screen.world().y_from, -1, 0.01);
    EXPECT_NEAR(screen.world().y_to, 3, 0.01);
    // 4 divisions of 5 ms: 20 ms shown, a grid step of 2 ms.
    EXPECT_EQ(screen.time_text(), QStringLiteral("2 [ms] / div"));

    // The cursor in the zoomed window: the middle is at 4 divisions, 20 ms.
    QTest::mouseMove(&screen, screen.to_pixels(4, 0).toPoint());
    EXPECT_TRUE(screen.cursor_shown());
    EXPECT_NEAR(screen.cursor_x(), 4, 0.01);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("20 [ms]"))) << label.text().toStdString();

    // A release outside the screen counts at its edge.
    screen.zoom_out();
    QTest::mousePress(&screen, Qt::LeftButton, Qt::NoModifier, px(8, 2));
    QTest::mouseMove(&screen, QPoint(screen.width() - 1, 5));
    QTest::mouseRelease(&screen, Qt::LeftButton, Qt::NoModifier, QPoint(screen.width() - 1, 1));
    ASSERT_TRUE(screen.zoomed());
    EXPECT_NEAR(screen.world().x_to, 10, 0.01);
    EXPECT_NEAR(screen.world().y_to, 5, 0.01);
}

TEST_F(OszScreenTest, HorizontalShiftMovesTracesAndTheTriggerLine)
{
    ramp(1, 11);
    screen.check_cursor_channel();
    screen.set_trigger_time(0.002);
    screen.set_x_shift(true, 0.005);  // one division to the right
    // The first sample now sits at 1 division: the cursor there reads it.
    const QPoint p = px(1.0, 0);
    screen.mouse_move(p.x(), p.y());
    EXPECT_EQ(label.text(), QStringLiteral("0 [ms], 0  0x0"));
    const QPoint q = px(2.0, 0);
    screen.mouse_move(q.x(), q.y());
    EXPECT_EQ(label.text(), QStringLiteral("5 [ms], 500  0x1F4"));
    // A hidden trace is not drawn wherever it is shifted: the picture equals one without it.
    screen.trace(1).set_visible(false);
    screen.redraw();
    const QImage hidden = screen.picture();
    screen.trace(1).set_valid(false);
    screen.redraw();
    EXPECT_EQ(hidden, screen.picture());
}

TEST_F(OszScreenTest, RegionsTooSmallToShowDoNotZoom)
{
    struct Case {
        const char* what;
        QPoint from, to;
    };
    const QPoint a = px(2, 2);
    const Case cases[] = {
        {"no width", a, QPoint(a.x(), a.y() + 50)},
        {"no height", a, QPoint(a.x() + 50, a.y())},
    };
    for (const Case& c : cases) {
        screen.start_zoom(c.from.x(), c.from.y());
        screen.end_zoom(c.to.x(), c.to.y());
        EXPECT_FALSE(screen.zoomed()) << c.what;
        EXPECT_FALSE(screen.marking()) << c.what;
    }
    // One pixel wide on a 1000-pixel screen is 0.01 division: still too narrow on a wider one.
    screen.resize(3000, 560);
    screen.redraw();
    const QPoint b = px(2, 2);
    screen.start_zoom(b.x(), b.y());
    screen.end_zoom(b.x() + 1, b.y() + 40);
    EXPECT_FALSE(screen.zoomed());
    // A press outside the screen starts nothing.
    screen.start_zoom(-5, -5);
    EXPECT_FALSE(screen.marking());
}

TEST_F(OszScreenTest, GridStepOfAZoomedInterval)
{
    struct Case {
        double interval, step;
    };
    const Case cases[] = {{0.0125, 0.002}, {0.002, 0.0002}, {0.003, 0.0005}, {0.0049, 0.0005},
                          {0.006, 0.001}, {1.0, 0.2}, {50, 5}, {60, 10}};
    for (const Case& c : cases)
        EXPECT_NEAR(tosz_screen::calc_seconds_per_div(c.interval), c.step, c.step * 1e-9) << c.interval;
    boxes.expect(QStringLiteral("calc_seconds_per_div: invalid time interval"));
    EXPECT_EQ(tosz_screen::calc_seconds_per_div(101), 1.0);
    boxes.expect(QStringLiteral("calc_seconds_per_div: invalid time interval"));
    EXPECT_EQ(tosz_screen::calc_seconds_per_div(1e-11), 1.0);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(OszScreenTest, CursorReadoutAlongATrace)
{
    ramp(1, 11);  // 0 .. 1000 over 10 ms
    screen.check_cursor_channel();
    ASSERT_EQ(screen.get_cursor_channel(), 1);
    screen.redraw();
    struct Case {
        double x;  // divisions (5 ms each)
        const char* text;
    };
    // Raw values (unit u_none): time, value with about four digits, hex.
    const Case cases[] = {
        {0.0, "0 [ms], 0  0x0"},
        {0.5, "3 [ms], 250.0  0xFA"},     // halfway between samples 2 and 3
        {1.0, "5 [ms], 500  0x1F4"},
        {2.0, "10 [ms], 1000  0x3E8"},    // the last sample itself
        {3.0, "15 [ms], 0  0x0"},         // beyond the last sample
    };
    for (const Case& c : cases) {
        const QPoint p = px(c.x, 0);
        screen.mouse_move(p.x(), p.y());
        EXPECT_EQ(label.text(), QString::fromLatin1(c.text)) << c.x;
        EXPECT_TRUE(screen.cursor_shown());
    }
    // Before the first sample: shifted right by 5 ms, the cursor at 2 ms reads 0.
    screen.set_x_shift(true, 0.005);
    const QPoint p = px(0.4, 0);
    screen.mouse_move(p.x(), p.y());
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(", 0  0x0"))) << label.text().toStdString();
    // Outside the screen the lines go.
    screen.mouse_move(-10, -10);
    EXPECT_FALSE(screen.cursor_shown());
}

TEST_F(OszScreenTest, CursorLevelLineOnlyInsideTheScreen)
{
    ramp(1, 11);
    screen.trace(1).set_scale(0.01);  // 1000 -> 10 divisions
    screen.trace(1).set_offset(-5);
    screen.check_cursor_channel();
    screen.redraw();
    QPoint p = px(0.2, 0);  // 1 ms: 100 -> -4 divisions
    screen.mouse_move(p.x(), p.y());
    ASSERT_TRUE(screen.cursor_level_shown());
    EXPECT_NEAR(screen.cursor_y(), -4.0, 0.05);
    screen.trace(1).set_offset(5);  // now above the top
    p = px(0.6, 0);
    screen.mouse_move(p.x(), p.y());
    EXPECT_TRUE(screen.cursor_shown());
    EXPECT_FALSE(screen.cursor_level_shown());
}

TEST_F(OszScreenTest, MovingTheCursorDrawsNoTraceAnew)
{
    for (int n = 1; n <= 4; ++n)
        ramp(n, 4096);
    screen.redraw();
    const std::uint64_t before = screen.redraw_count();
    for (int x = 10; x < 900; x += 7)
        screen.mouse_move(x, 200);
    EXPECT_EQ(screen.redraw_count(), before);
    screen.set_x_shift(true, 0.001);
    EXPECT_EQ(screen.redraw_count(), before + 1);
}

TEST_F(OszScreenTest, NextCursorChannel)
{
    struct Case {
        std::vector<int> valid;
        int current, next;
    };
    const Case cases[] = {
        {{1, 2, 3}, 3, 1}, {{1, 2, 3}, 1, 2}, {{2}, 2, 2}, {{}, 2, 0}, {{4}, 0, 4}, {{1, 4}, 1, 4},
    };
    for (const Case& c : cases) {
        for (int n = 1; n <= 4; ++n)
            screen.trace(n).set_valid(std::find(c.valid.begin(), c.valid.end(), n) != c.valid.end());
        // Reach the current channel through the public order first.
        screen.trace(c.current ? c.current : 1).set_valid(true);
        while (screen.get_cursor_channel() != c.current && c.current != 0)
            screen.next_cursor_channel();
        for (int n = 1; n <= 4; ++n)
            screen.trace(n).set_valid(std::find(c.valid.begin(), c.valid.end(), n) != c.valid.end());
        screen.next_cursor_channel();
        EXPECT_EQ(screen.get_cursor_channel(), c.next) << c.current;
    }
    // check_cursor_channel keeps a valid channel and moves off an invalid one.
    for (int n = 1; n <= 4; ++n)
        screen.trace(n).set_valid(n == 2 || n == 3);
    screen.next_cursor_channel();
    const int kept = screen.get_cursor_channel();
    screen.check_cursor_channel();
    EXPECT_EQ(screen.get_cursor_channel(), kept);
    screen.trace(kept).set_valid(false);
    screen.check_cursor_channel();
    EXPECT_NE(screen.get_cursor_channel(), kept);
    EXPECT_NE(screen.get_cursor_channel(), 0);
}

TEST(OszClip, SegmentsAgainstTheWorldWindow)
{
    const TOszWorld w;  // 0..10 x -5..5
    struct Case {
        double x1, y1, x2, y2;
        bool drawn;
        double cx1, cy1, cx2, cy2;
    };
    const Case cases[] = {
        {1, 1, 2, 2, true, 1, 1, 2, 2},           // inside
        {-2, 0, -1, 0, false, 0, 0, 0, 0},         // left of the window
        {11, 0, 12, 0, false, 0, 0, 0, 0},         // right of it
        {1, 6, 2, 7, false, 0, 0, 0, 0},           // above
        {1, -6, 2, -9, false, 0, 0, 0, 0},         // below
        {-2, 0, 2, 4, true, 0, 2, 2, 4},           // enters from the left
        {8, 0, 12, 4, true, 8, 0, 10, 2},          // leaves on the right
        {0, 0, 2, 10, true, 0, 0, 1, 5},           // leaves through the top
        {0, -10, 2, 0, true, 1, -5, 2, 0},         // comes from below
        {4, -10, 6, 10, true, 4.5, -5, 5.5, 5},    // crosses from bottom to top
        {-1, 8, 1, -8, true, 0, 0, 0.625, -5},     // from the top left, through the corner region
        {3, 9, 3.00000001, -9, true, 3.000000005, 5, 3.000000005, -5},  // vertical: the mean x
    };
    for (const Case& c : cases) {
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        const bool drawn = osz_clip_segment(w, x1, y1, x2, y2);
        EXPECT_EQ(drawn, c.drawn) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        if (drawn && c.drawn) {
            EXPECT_NEAR(x1, c.cx1, 1e-8) << c.x1 << "," << c.y1;
            EXPECT_NEAR(y1, c.cy1, 1e-8) << c.x1 << "," << c.y1;
            EXPECT_NEAR(x2, c.cx2, 1e-8) << c.x1 << "," << c.y1;
            EXPECT_NEAR(y2, c.cy2, 1e-8) << c.x1 << "," << c.y1;
        }
    }
}

TEST(OszData, LimitsSignsAndTexts)
{
    ScriptedBoxes boxes;
    tosz_data d;
    for (std::uint32_t k = 0; k < tosz_data::C_MAX_SAMPLES; ++k)
        ASSERT_TRUE(d.add_data(k));
    boxes.expect(QStringLiteral("fatal error tosz_data.add_data: data overflow!"));
    EXPECT_FALSE(d.add_data(1));
    EXPECT_EQ(d.get_count(), 4096);
    EXPECT_TRUE(boxes.all_consumed());

    d.clear();
    EXPECT_EQ(d.get_count(), 0);
    EXPECT_FALSE(d.get_valid());
    boxes.expect(QStringLiteral("fatal error tosz_data.get_y_val: invalid data!"));
    EXPECT_EQ(d.get_y_val(0), 0.0);

    d.add_data(0);
    d.add_data(0xFFFFFFFFu);
    d.set_valid(true);
    d.set_time_step(1.0);
    EXPECT_EQ(d.get_sample(1), 4294967295.0);
    EXPECT_EQ(d.get_hex_text(1.0), QStringLiteral("0xFFFFFFFF"));
    d.set_signed(true);
    EXPECT_EQ(d.get_sample(1), -1.0);
    EXPECT_EQ(d.get_y_val(0.5), -0.5);
    EXPECT_EQ(d.get_hex_text(1.0), QStringLiteral("0xFFFFFFFF"));

    // Digital signals: every sample that is not 0 becomes 1.
    tosz_data bits;
    for (std::uint32_t v : {0u, 5u, 0u, 7u})
        bits.add_data(v);
    bits.make_digital();
    EXPECT_EQ(bits.samples(), (std::vector<std::uint32_t>{0, 1, 0, 1}));

    // The value text: about four significant digits in the trace's unit.
    struct Case {
        std::int32_t raw;
        std::uint8_t unit;
        const char* text;
    };
    const Case cases[] = {{0, 23, "0"},       {1234, 23, "1234"},  {12, 23, "12.00"},
                          {65536, 16, "1.000"}, {-32768, 16, "-0.500"}, {655360, 5, "1000"}};
    for (const Case& c : cases) {
        tosz_data v;
        v.set_signed(true);
        v.set_unit(c.unit);
        v.add_data(static_cast<std::uint32_t>(c.raw));
        v.set_valid(true);
        EXPECT_EQ(v.get_value_text(0), QString::fromLatin1(c.text)) << c.raw;
    }
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(OszScreenTest, ChannelAndSampleLimits)
{
    boxes.expect(QStringLiteral("fatal error tosz_screen..set_channels: no support of so much channels"));
    screen.set_channels(5);
    EXPECT_EQ(screen.get_channels(), 4);
    screen.set_channels(2);
    EXPECT_TRUE(screen.trace(2).get_enabled());
    EXPECT_FALSE(screen.trace(3).get_enabled());
    boxes.expect(QStringLiteral("fatal error tosz_screen.set_samples: too much samples ==> restricted"));
    screen.set_samples(4097);
    EXPECT_EQ(screen.get_samples(), 4096u);
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test
