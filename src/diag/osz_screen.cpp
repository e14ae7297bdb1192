/*
 * Turns buffered samples into an oscilloscope picture and lets the mouse read and zoom it. Two
 * coordinate systems meet here: world divisions, held in m_world, and widget pixels, held in
 * m_screen; to_pixels and the world_x_of/world_y_of pair convert between them. redraw() renders
 * grid, then traces, then trigger line into m_layer, and paintEvent copies that layer and adds the
 * cursor and zoom frame. The setters for shift, offset and scale feed the next redraw(), so a
 * change shows only after one. A trace must be filled and marked valid before it is drawn or
 * measured.
 */
#include "diag/osz_screen.h"

#include "core/formatter.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "diag/oszfile.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvx {

namespace {

const QColor k_background(255, 251, 240);  // cream
const QColor k_silver(192, 192, 192);
const QColor k_region(255, 0, 0);
const QColor k_cursor(0, 0, 255);
const QColor k_trigger(255, 255, 0);
// Shrinks the visible range a little at both ends in draw_grid, so a grid line that falls exactly
// on the window's edge is left to the frame and rounding cannot add or lose one.
constexpr double k_eps = 1e-6;

// Segments of one trace go to the painter in batches of this many.
constexpr std::size_t k_batch = 4096;

}  // namespace

QColor osz_colour(std::int32_t v)
{
    // The lowest byte is red and the third is blue, so 0x00FF0000 gives red 0, green 0, blue 255.
    // The top byte is ignored.
    const auto u = static_cast<std::uint32_t>(v);
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF));
}

// ---------------------------------------------------------------- tosz_data

tosz_data::tosz_data(std::uint32_t capacity) : m_capacity(capacity) { m_samples.reserve(capacity); }

void tosz_data::clear()
{
    // The vector keeps its allocation, so refilling up to the capacity does not allocate again.
    // Clearing the valid flag keeps the trace out of drawing and the cursor until set_valid(true)
    // is called.
    m_samples.clear();
    m_valid = false;
}

bool tosz_data::add_data(std::uint32_t value)
{
    // The limit is m_capacity, not the vector's own capacity, so the buffer never grows past the
    // size it reserved. Adding a sample leaves the valid flag alone; whoever fills the buffer sets
    // it.
    if (m_samples.size() >= m_capacity) {
        error_msg(QStringLiteral("fatal error tosz_data.add_data: data overflow!"));
        return false;
    }
    m_samples.push_back(value);
    return true;
}

void tosz_data::make_digital()
{
    // Works in place: the original words are lost, and a second call changes nothing.
    for (std::uint32_t& s : m_samples)
        if (s != 0)
            s = 1;
}

double tosz_data::get_sample(std::int32_t index) const
{
    if (index < 0 || index >= get_count())
        return 0.0;
    // The same word reads differently by flag: 0xFFFFFFFF is -1 when signed and 4294967295 when
    // unsigned.
    const std::uint32_t raw = m_samples[static_cast<std::size_t>(index)];
    return m_signed ? static_cast<double>(static_cast<std::int32_t>(raw)) : static_cast<double>(raw);
}

double tosz_data::get_y_val(double seconds) const
{
    if (!m_valid) {
        error_msg(QStringLiteral("fatal error tosz_data.get_y_val: invalid data!"));
        return 0.0;
    }
    // The position is a fractional sample index. With a step of 0.5 s, 0.75 s gives f = 1.5,
    // halfway between samples 1 and 2. For three samples, 1.25 s gives f = 2.5, which truncates to
    // the last index and returns sample 2 without interpolation; from f = 3 on the result is 0.
    const double f = seconds / get_time_step();
    // An empty buffer gives last = -1, so the test below returns 0 for it too. Writing the test as
    // !(f >= 0.0) also catches NaN, which must not reach the integer cast.
    const double last = static_cast<double>(get_count()) - 1;
    // Compared as reals first, so a far-away time cannot overflow the index.
    if (!(f >= 0.0) || std::trunc(f) > last)
        return 0.0;
    const auto i = static_cast<std::int32_t>(std::trunc(f));
    if (i < get_count() - 1) {
        const double a = get_sample(i);
        const double b = get_sample(i + 1);
        return a + (b - a) * (f - i);
    }
    return get_sample(i);
}

double tosz_data::get_y_div(double seconds) const { return m_scale * get_y_val(seconds) + m_offset; }

QString tosz_data::get_value_text(double seconds) const
{
    // The decimals shrink as the value grows: 12.3 gives 3 - 1.09, rounded to 2 decimals, and 1234
    // gives 0. Zero is left out because its logarithm is not finite.
    const double v = get_y_val(seconds) / osz_units().get_factor(m_unit);
    int d = 0;
    if (v != 0.0)
        d = std::max(0, static_cast<int>(std::nearbyint(3.0 - std::log10(std::fabs(v)))));
    return Format("%.*f", d, v);
}

QString tosz_data::get_hex_text(double seconds) const
{
    // The raw word as the drive holds it: an unsigned trace keeps its whole 32-bit range.
    const double v = m_signed ? std::clamp(get_y_val(seconds), -2147483648.0, 2147483647.0)
                              : std::clamp(get_y_val(seconds), 0.0, 4294967295.0);
    // Interpolation yields fractions, so the value is rounded first. The 64-bit step holds both
    // the signed and the unsigned range; narrowing to 32 bits then wraps -1 to 0xFFFFFFFF.
    const auto i = static_cast<std::int64_t>(std::nearbyint(v));
    return QStringLiteral("0x") + QString::number(static_cast<std::uint32_t>(i), 16).toUpper();
}

QString tosz_data::get_unit_text() const { return TOszFile::get_unit_text(m_unit); }

// ---------------------------------------------------------------- clipping

bool osz_clip_segment(const TOszWorld& w, double& x1, double& y1, double& x2, double& y2)
{
    // A coordinate moved onto an edge takes the other one along the segment; ends that nearly
    // agree in that coordinate take their mean, so a steep or flat segment stays put.
    const auto along = [](double a1, double b1, double a2, double b2, double a) {
        if (std::fabs(b2 - b1) < 1e-7)
            return (b1 + b2) / 2;
        return b1 + (b2 - b1) * (a - a1) / (a2 - a1);
    };
    // Rejecting segments wholly on one side first also guarantees that the ends differ in x
    // whenever one is moved below, so the division in the helper has a non-zero divisor. In the
    // default window, (-2, 0) to (2, 4) has its left end moved to (0, 2).
    if ((x1 < w.x_from && x2 < w.x_from) || (x1 > w.x_to && x2 > w.x_to))
        return false;
    if (x1 < w.x_from) {
        y1 = along(x1, y1, x2, y2, w.x_from);
        x1 = w.x_from;
    }
    if (x2 > w.x_to) {
        y2 = along(x1, y1, x2, y2, w.x_to);
        x2 = w.x_to;
    }
    if ((y1 > w.y_to && y2 > w.y_to) || (y1 < w.y_from && y2 < w.y_from))
        return false;
    // Both ends may need moving, for instance when a steep edge crosses the whole window. The
    // second pass uses the already moved first end, which still lies on the same line. Unlike x, y
    // has no required order, so each end is tested against both edges.
    for (double* ya : {&y1, &y2}) {
        double* xa = ya == &y1 ? &x1 : &x2;
        const double edge = *ya > w.y_to ? w.y_to : (*ya < w.y_from ? w.y_from : *ya);
        if (edge == *ya)
            continue;
        *xa = along(y1, x1, y2, x2, edge);
        *ya = edge;
    }
    // Comparisons with NaN are false, so a segment with a NaN level is dropped here instead of
    // reaching the painter.
    return y1 >= w.y_from && y1 <= w.y_to && y2 >= w.y_from && y2 <= w.y_to;
}

// ---------------------------------------------------------------- tosz_screen

tosz_screen::tosz_screen(QWidget* parent, std::uint32_t max_samples)
    : QWidget(parent), m_max_samples(max_samples)
{
    setObjectName(QStringLiteral("pan_oszi"));
    // Without tracking, Qt sends move events only while a button is held, and the cursor lines
    // would not follow the mouse.
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent has to cover the whole exposed area; the
    // layer, filled edge to edge in redraw(), does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
    for (auto& d : m_data) {
        d = std::make_unique<tosz_data>(max_samples);
        d->set_enabled(false);
        d->set_visible(true);
    }
    layout_rects();
}

tosz_screen::~tosz_screen() = default;

// Out-of-range numbers are clamped, so 0 yields trace 1. Callers for whom 0 means "no channel"
// must test for it before calling.
tosz_data& tosz_screen::trace(int number) { return *m_data[static_cast<std::size_t>(std::clamp(number, 1, 4) - 1)]; }

const tosz_data& tosz_screen::trace(int number) const
{
    return *m_data[static_cast<std::size_t>(std::clamp(number, 1, 4) - 1)];
}

void tosz_screen::report_error(const QString& text) const { error_msg(QStringLiteral("fatal error tosz_screen.") + text); }

void tosz_screen::layout_rects()
{
    // The text strip takes one line of text below the grid.
    const int strip = fontMetrics().height() + 8;
    // Remembering the size lets redraw() notice that the widget changed before its resize event
    // arrived. With a height of 300 and a font height of 16, the strip is 24, the grid covers rows
    // 2 to 273 and the text rows 276 to 299.
    m_layout_size = size();
    const QRect all = rect();
    m_screen = QRect(all.left() + 2, all.top() + 2, std::max(1, all.width() - 4), std::max(1, all.height() - strip - 4));
    m_text = QRect(all.left(), m_screen.bottom() + 3, all.width(), std::max(1, all.bottom() - m_screen.bottom() - 2));
}

void tosz_screen::set_rects(const QRect& screen, const QRect& text)
{
    // These rectangles hold only while the widget's size equals m_layout_size; a resize computes
    // both again.
    m_screen = screen;
    m_text = text;
    redraw();
}

void tosz_screen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout_rects();
    redraw();
}

void tosz_screen::set_channels(std::int32_t count)
{
    if (count > C_MAX_CHANNELS) {
        report_error(QStringLiteral(".set_channels: no support of so much channels (C_MAX_CHANNELS)"));
        count = C_MAX_CHANNELS;
    }
    m_channels = count;
    for (int i = 1; i <= C_MAX_CHANNELS; ++i)
        trace(i).set_enabled(i <= count);
}

void tosz_screen::set_samples(std::uint32_t count)
{
    if (count > m_max_samples) {
        report_error(QStringLiteral("set_samples: too much samples ==> restricted"));
        count = m_max_samples;
    }
    // Only the number is stored; the trace buffers keep the capacity they were built with.
    m_samples = count;
}

void tosz_screen::set_style(QPainter& p, int style, std::int32_t colour) const
{
    switch (style) {
    case st_grid: p.setPen(QPen(k_silver, 1, Qt::SolidLine)); break;
    case st_grid_dotted: p.setPen(QPen(k_silver, 1, Qt::DotLine)); break;
    case st_frame: p.setPen(QPen(Qt::black, 3, Qt::SolidLine)); break;
    case st_region: p.setPen(QPen(k_region, 1, Qt::SolidLine)); break;
    case st_cursor: p.setPen(QPen(k_cursor, 1, Qt::DashDotLine)); break;
    case st_text: p.setPen(QPen(Qt::black, 1)); break;
    case st_trace: p.setPen(QPen(osz_colour(colour), m_thick ? 2 : 1, Qt::SolidLine)); break;
    case st_trigger: p.setPen(QPen(k_trigger, 2, Qt::SolidLine)); break;
    default: error_msg(QStringLiteral("tosz_screen.set_style: invalid style!")); break;
    }
}

QPointF tosz_screen::to_pixels(double x, double y) const
{
    // World x_to lands on the last pixel column, since right() is inclusive. With columns 2 to 402
    // and a world of 0 to 10, the factor is 40 and x = 5 falls on 202. An empty range uses factor
    // 1 to avoid dividing by zero.
    const double fx = m_world.x_to - m_world.x_from > 0 ? (m_screen.right() - m_screen.left()) / (m_world.x_to - m_world.x_from) : 1;
    const double fy = m_world.y_to - m_world.y_from > 0 ? (m_screen.bottom() - m_screen.top()) / (m_world.y_to - m_world.y_from) : 1;
    // Pixel rows grow downwards while divisions grow upwards, hence the subtraction from the
    // bottom edge.
    return {m_screen.left() + (x - m_world.x_from) * fx, m_screen.bottom() - (y - m_world.y_from) * fy};
}

double tosz_screen::world_x_of(int pixel_x) const
{
    const int w = m_screen.right() - m_screen.left();
    return m_world.x_from + (m_world.x_to - m_world.x_from) * (pixel_x - m_screen.left()) / (w > 0 ? w : 1);
}

double tosz_screen::world_y_of(int pixel_y) const
{
    const int h = m_screen.bottom() - m_screen.top();
    return m_world.y_from + (m_world.y_to - m_world.y_from) * (m_screen.bottom() - pixel_y) / (h > 0 ? h : 1);
}

void tosz_screen::draw_line(QPainter& p, double x1, double y1, double x2, double y2) const
{
    // Clipping expects x1 <= x2, so callers pass the left end first.
    if (osz_clip_segment(m_world, x1, y1, x2, y2))
        p.drawLine(QLineF(to_pixels(x1, y1), to_pixels(x2, y2)));
}

double tosz_screen::calc_seconds_per_div(double x)
{
    if (x > 100 || x < 1e-10) {
        error_msg(QStringLiteral("fatal error tosz_screen.calc_seconds_per_div: invalid time interval"));
        return 1;
    }
    // Splits the interval into a power of ten and a mantissa from 1 to 10, then picks a step that
    // leaves roughly 4 to 10 grid intervals: 0.03 has mantissa 3 and gives 0.005, 0.07 gives 0.01.
    // The limits sit slightly above 2 and 5 so that rounding in the logarithm does not push an
    // exact 2 or 5 into the coarser step.
    const double l = std::log10(x);
    const double e = std::floor(l);
    const double m = std::pow(10.0, l - e);
    const double p = std::pow(10.0, e);
    if (m < 2.0001)
        return p * 0.2;
    if (m < 5.0001)
        return p * 0.5;
    return p;
}

std::uint8_t tosz_screen::get_t_display(double seconds)
{
    if (seconds < 1e-6)
        return 3;
    if (seconds < 0.001)
        return 2;
    if (seconds < 1)
        return 1;
    return 0;
}

QString tosz_screen::format_x_text(int part, double seconds) const
{
    // Both tables are indexed by the code from get_t_display, so their order must match it. The
    // unit strings start with a space because they are appended directly to the number.
    static const char* const units[] = {" [s]", " [ms]", " [\u00b5s]", " [ns]"};
    static const double scales[] = {1, 1e3, 1e6, 1e9};
    QString text = QStringLiteral("??");
    if (part == 1) {
        if (m_t_display > 3)
            report_error(QStringLiteral(".format_x_text: invalid t_display! (1)"));
        else
            text = QString::fromUtf8(units[m_t_display]);
    } else {
        double v = seconds;
        if (m_t_display > 3)
            report_error(QStringLiteral(".format_x_text: invalid t_display! (2)"));
        else
            v *= scales[m_t_display];
        text = QString::number(v, 'f', 0);
        // A small negative time such as -0.3 rounds to "-0"; the sign is dropped.
        if (text == QLatin1String("-0"))
            text = QStringLiteral("0");
    }
    return text;
}

void tosz_screen::draw_grid(QPainter& p)
{
    const double T = m_seconds_per_div;
    p.fillRect(m_screen, k_background);
    p.fillRect(m_text, palette().button());
    set_style(p, st_frame);
    p.drawRect(m_screen.adjusted(-1, -1, 1, 1));

    // Unzoomed, one grid step is one division. Zoomed, the time scale T stays as it is and only
    // the visible range shrinks, so a finer step g is chosen: with T = 0.001 and x from 2 to 5 the
    // range is 0.003 s and g becomes 0.0005 s.
    double t_from = 0, t_to = div_x * T, y_bottom = -5, y_top = 5, g = T;
    if (m_zoomed) {
        t_from = T * m_world.x_from;
        t_to = T * m_world.x_to;
        y_bottom = m_world.y_from;
        y_top = m_world.y_to;
        g = calc_seconds_per_div(t_to - t_from);
    }
    double a = t_from / T;
    double b = t_to / T;
    const double dx = (b - a) / 10;
    const double dy = (y_top - y_bottom) / 10;
    a += k_eps;
    b -= k_eps;

    // Lines are numbered in multiples of g from time zero, so they stay on round times whatever
    // the zoom. In that example i runs from 5 to 9, which is x = 2.5 to 4.5, and the middle line
    // is 7 at x = 3.5.
    const auto first = static_cast<long long>(std::floor(T * a / g)) + 1;
    const auto last = static_cast<long long>(std::floor(T * b / g));
    const long long middle = (first + last) / 2;
    double middle_x = 0;
    for (long long i = first; i <= last; ++i) {
        const double x = static_cast<double>(i) * g / T;
        if (i == middle) {
            middle_x = x;
            set_style(p, st_grid_dotted);
            draw_line(p, x, y_bottom + dy, x, y_top - dy);
            set_style(p, st_grid);
            draw_line(p, x, y_bottom, x, y_bottom + dy);
            draw_line(p, x, y_top - dy, x, y_top);
            draw_line(p, x - 0, -dy / 2, x, dy / 2);
        } else {
            set_style(p, st_grid_dotted);
            draw_line(p, x, y_bottom, x, y_top);
        }
    }

    // Must be set before the format_x_text calls below, which take the unit from it. The cursor
    // readout uses the same value, so its unit follows the grid last drawn.
    m_t_display = get_t_display(g);
    set_style(p, st_text);
    m_time_text = format_x_text(0, g) + format_x_text(1, g) + QStringLiteral(" / div");
    const int tw = p.fontMetrics().horizontalAdvance(m_time_text);
    const int tx = (m_screen.left() + m_screen.right()) / 2 - tw / 2;
    p.drawText(QRect(tx, m_text.top(), tw + 2, m_text.height()), Qt::AlignLeft | Qt::AlignVCenter, m_time_text);

    // Horizontal lines lie on whole divisions at any zoom, so a narrow vertical range may hold
    // none.
    const auto j_first = static_cast<long long>(std::floor(y_bottom + k_eps)) + 1;
    const auto j_last = static_cast<long long>(std::floor(y_top - k_eps));
    for (long long j = j_first; j <= j_last; ++j) {
        const auto y = static_cast<double>(j);
        if (j == 0) {
            set_style(p, st_grid_dotted);
            draw_line(p, a + dx, y, b - dx, y);
            set_style(p, st_grid);
            draw_line(p, a, y, a + dx, y);
            draw_line(p, b - dx, y, b, y);
            draw_line(p, middle_x - dx / 2, y, middle_x + dx / 2, y);
        } else {
            set_style(p, st_grid_dotted);
            draw_line(p, a, y, b, y);
        }
    }
    // Resets the flag for all traces; draw_trace clears it again for those it handles, so the grid
    // has to be drawn first.
    for (auto& d : m_data)
        d->set_not_on_screen(true);
}

void tosz_screen::draw_trace(QPainter& p, int number)
{
    tosz_data& d = trace(number);
    const std::int32_t count = d.get_count();
    if (count >= 2) {
        set_style(p, st_trace, d.get_colour());
        const double T = m_seconds_per_div;
        // Everything is converted to divisions: a sample at time t lies at (m_shift + t) / T.
        const double step = d.get_time_step() / T;
        const double x0 = m_shift / T;
        const double scale = d.get_scale();
        const double offset = d.get_offset();
        // Only the samples that can reach the world window are joined (one either side).
        std::int32_t k_from = 0, k_to = count - 1;
        if (step > 0) {
            // For a step of 0.25 divisions, no shift and a window from 2 to 5, samples 7 to 21 are
            // joined. The clamp works on doubles, so a distant window cannot overflow the cast.
            // The extra sample on each side keeps the lines running to the window's edge.
            k_from = static_cast<std::int32_t>(std::clamp(std::floor((m_world.x_from - x0) / step) - 1, 0.0, double(count - 1)));
            k_to = static_cast<std::int32_t>(std::clamp(std::ceil((m_world.x_to - x0) / step) + 1, 0.0, double(count - 1)));
        }
        std::vector<QLineF> lines;
        lines.reserve(std::min<std::size_t>(k_batch, static_cast<std::size_t>(k_to - k_from + 1)));
        double px = x0 + step * k_from;
        double py = scale * d.get_sample(k_from) + offset;
        for (std::int32_t k = k_from + 1; k <= k_to; ++k) {
            // Computed from the index rather than by adding the step repeatedly, so rounding
            // errors do not build up along a long trace.
            const double x = x0 + step * k;
            const double y = scale * d.get_sample(k) + offset;
            // Clipping changes its arguments, so it works on copies; the next segment must start
            // from the true sample, not from the clipped point.
            double x1 = px, y1 = py, x2 = x, y2 = y;
            if (osz_clip_segment(m_world, x1, y1, x2, y2)) {
                lines.emplace_back(to_pixels(x1, y1), to_pixels(x2, y2));
                if (lines.size() == k_batch) {
                    p.drawLines(lines.data(), static_cast<int>(lines.size()));
                    lines.clear();
                }
            }
            px = x;
            py = y;
        }
        if (!lines.empty())
            p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    d.set_not_on_screen(false);
}

void tosz_screen::draw_traces(QPainter& p)
{
    for (int i = 1; i <= C_MAX_CHANNELS; ++i)
        if (trace(i).get_valid() && trace(i).get_visible())
            draw_trace(p, i);
}

void tosz_screen::draw_trigger_line(QPainter& p)
{
    set_style(p, st_trigger);
    // The trigger time counts with the opposite sign to sample time: the line stands where a
    // sample at -m_trigger_time would be. With a shift of 0.005, a trigger time of 0 and 0.001 s
    // per division it is at x = 5. Outside the window it is clipped away.
    const double x = (m_shift - m_trigger_time) / m_seconds_per_div;
    draw_line(p, x, m_world.y_from, x, m_world.y_to);
}

void tosz_screen::redraw()
{
    if (size() != m_layout_size)
        layout_rects();
    const qreal dpr = devicePixelRatioF();
    // The layer is sized in device pixels, while its ratio lets the painter keep working in widget
    // coordinates. An empty widget returns early and leaves the previous layer and m_drawn as they
    // were.
    const QSize size = this->size() * dpr;
    if (size.isEmpty())
        return;
    if (m_layer.size() != size || m_layer.devicePixelRatio() != dpr) {
        m_layer = QImage(size, QImage::Format_RGB32);
        m_layer.setDevicePixelRatio(dpr);
    }
    m_layer.fill(palette().window().color());
    QPainter p(&m_layer);
    p.setFont(font());
    draw_grid(p);
    // Traces and the trigger line stay inside the screen rectangle.
    p.setClipRect(m_screen);
    draw_traces(p);
    draw_trigger_line(p);
    p.end();
    m_drawn = true;
    ++m_redraws;
    update();
}

QImage tosz_screen::picture() const
{
    if (m_layer.isNull())
        return {};
    QImage copy = m_layer.copy();
    // With the ratio reset to 1, the scaled result has one image pixel per widget pixel, whatever
    // the display. Before the first redraw the result is a null image.
    copy.setDevicePixelRatio(1.0);
    return copy.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void tosz_screen::set_offset_y_channel(int number, double offset)
{
    // The check is needed because trace() clamps: without it, channel 9 would change trace 4.
    if (number < 1 || number > C_MAX_CHANNELS) {
        error_msg(QStringLiteral("fatal error tosz_screen.set_offset_y_channel: invalid channel number!"));
        return;
    }
    trace(number).set_offset(offset);
}

void tosz_screen::set_x_shift(bool redraw_now, double seconds)
{
    // The cursor's time uses the new shift at once, while the picture keeps the old one until the
    // next redraw(). Passing false lets several changes share one redraw.
    m_shift = seconds;
    if (redraw_now)
        redraw();
}

bool tosz_screen::in_screen(int x, int y) const
{
    return x >= m_screen.left() && x <= m_screen.right() && y >= m_screen.top() && y <= m_screen.bottom();
}

void tosz_screen::start_zoom(int x, int y)
{
    // A press outside the grid leaves m_marking false, so the matching release does nothing in
    // end_zoom.
    if (!in_screen(x, y))
        return;
    m_marking = true;
    m_mark_start = m_mark_end = QPoint(x, y);
    update();
}

void tosz_screen::show_readout()
{
    if (!m_label)
        return;
    // Inverts the placement in draw_trace: at 0.001 s per division with a shift of 0.002, cursor
    // position 5 reads 0.003 s.
    const double t = m_seconds_per_div * m_cursor_x - m_shift;
    QString text = format_x_text(0, t) + format_x_text(1, t);
    if (m_cursor_channel != 0) {
        const tosz_data& d = trace(m_cursor_channel);
        if (d.get_valid())
            text += QStringLiteral(", ") + d.get_value_text(t) + QLatin1Char(' ') + d.get_unit_text() + QLatin1Char(' ') +
                    d.get_hex_text(t);
    }
    m_label->setText(text);
}

void tosz_screen::mouse_move(int x, int y)
{
    if (!m_drawn)
        return;
    m_mouse_in = in_screen(x, y);
    // While a region is being marked only its end moves, held inside the grid; the cursor lines
    // and the readout stay as they are.
    if (m_marking) {
        m_mark_end = QPoint(std::clamp(x, m_screen.left(), m_screen.right()), std::clamp(y, m_screen.top(), m_screen.bottom()));
        update();
        return;
    }
    // Both lines are switched off first, so they vanish when the mouse leaves the grid. The level
    // line returns only if the trace's value lies within the visible range.
    m_vline = m_hline = false;
    if (m_mouse_in) {
        m_cursor_x = world_x_of(x);
        m_vline = true;
        const double t = m_seconds_per_div * m_cursor_x - m_shift;
        if (m_cursor_channel != 0 && trace(m_cursor_channel).get_valid()) {
            const double yd = trace(m_cursor_channel).get_y_div(t);
            if (yd >= m_world.y_from && yd <= m_world.y_to) {
                m_cursor_y = yd;
                m_hline = true;
            }
        }
        show_readout();
    }
    update();
}

void tosz_screen::end_zoom(int x, int y)
{
    if (!m_marking)
        return;
    m_marking = false;
    m_mark_end = QPoint(x, y);
    // A plain click, or a region without width or height, leaves the view unchanged.
    if (m_mark_end.x() == m_mark_start.x() || m_mark_end.y() == m_mark_start.y()) {
        update();
        return;
    }
    const int left = std::min(m_mark_start.x(), m_mark_end.x()), right = std::max(m_mark_start.x(), m_mark_end.x());
    const int top = std::min(m_mark_start.y(), m_mark_end.y()), bottom = std::max(m_mark_start.y(), m_mark_end.y());
    TOszWorld w = m_world;
    // The corners are converted through the current world, so zooming again narrows the view
    // already shown. With columns 2 to 402 showing 0 to 10, marking 82 to 202 gives 2 to 5. The
    // lower pixel edge becomes y_from because rows grow downwards.
    const double xf = world_x_of(left), xt = world_x_of(right);
    const double yf = world_y_of(bottom), yt = world_y_of(top);
    if (xt - xf > 0) {
        w.x_from = xf;
        w.x_to = xt;
    }
    if (yt - yf > 0) {
        w.y_from = yf;
        w.y_to = yt;
    }
    // Regions narrower than a hundredth of a division are refused; m_world stays as it was.
    if (w.x_to - w.x_from < 0.01) {
        redraw();
        return;
    }
    m_zoomed = true;
    m_vline = m_hline = false;
    m_world = w;
    redraw();
}

void tosz_screen::zoom_out()
{
    m_zoomed = false;
    // The defaults of TOszWorld must agree with the unzoomed range draw_grid uses, or grid and
    // traces would no longer line up.
    m_world = TOszWorld{};
    m_vline = m_hline = false;
    redraw();
}

void tosz_screen::next_cursor_channel()
{
    const std::int32_t current = m_cursor_channel;
    for (int n = 1; n <= C_MAX_CHANNELS; ++n) {
        // Tries the following channels in a ring and the current one last: from 2 the order is 3,
        // 4, 1, 2, and from 0 it is 1 to 4. A sole valid channel therefore stays selected, and
        // with none valid the result is 0.
        const int candidate = (current + n - 1) % C_MAX_CHANNELS + 1;
        if (trace(candidate).get_valid()) {
            m_cursor_channel = candidate;
            return;
        }
    }
    m_cursor_channel = 0;
}

void tosz_screen::check_cursor_channel()
{
    if (m_cursor_channel != 0 && trace(m_cursor_channel).get_valid())
        return;
    next_cursor_channel();
}

void tosz_screen::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Redrawing here calls update() and so schedules one more paint; that one finds the layer in
    // the right size and goes straight to copying.
    if (m_layer.isNull() || m_layer.size() != size() * devicePixelRatioF())
        redraw();
    // The target is in widget coordinates but the source is in device pixels, so the exposed
    // rectangle is multiplied by the ratio.
    if (!m_layer.isNull())
        p.drawImage(event->rect(), m_layer, QRectF(QPointF(event->rect().topLeft()) * m_layer.devicePixelRatio(),
                                                    QSizeF(event->rect().size()) * m_layer.devicePixelRatio()));
    p.setClipRect(m_screen.adjusted(0, 0, 1, 1));
    if (m_vline) {
        set_style(p, st_cursor);
        const QPointF top = to_pixels(m_cursor_x, m_world.y_to), bottom = to_pixels(m_cursor_x, m_world.y_from);
        p.drawLine(QLineF(top, bottom));
        if (m_hline)
            p.drawLine(QLineF(to_pixels(m_world.x_from, m_cursor_y), to_pixels(m_world.x_to, m_cursor_y)));
    }
    if (m_marking && m_mark_end != m_mark_start) {
        set_style(p, st_region);
        p.drawRect(QRect(m_mark_start, m_mark_end).normalized());
    }
}

void tosz_screen::mousePressEvent(QMouseEvent* event)
{
    start_zoom(event->position().toPoint().x(), event->position().toPoint().y());
}

void tosz_screen::mouseMoveEvent(QMouseEvent* event)
{
    mouse_move(event->position().toPoint().x(), event->position().toPoint().y());
}

void tosz_screen::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Clamping lets a drag that ends outside the grid zoom up to its edge.
    end_zoom(std::clamp(pos.x(), m_screen.left(), m_screen.right()), std::clamp(pos.y(), m_screen.top(), m_screen.bottom()));
}

void tosz_screen::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No move event follows once the pointer is outside, so the lines have to be removed here.
    if (m_vline || m_hline) {
        m_vline = m_hline = false;
        update();
    }
}

}  // namespace tvx
