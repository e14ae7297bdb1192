#pragma once
// The oscilloscope's drawing surface and its trace buffers.
//
// `tosz_data` is one trace: raw 32-bit samples with their time step, vertical scale and
// offset, colour, unit and flags. `tosz_screen` is the screen: a 10 x 10 division grid with a
// centre cross, up to four traces, the trigger line, a measuring cursor with a text readout,
// zooming into a marked region and the time-per-division text in a strip below the grid.
//
// Grid, texts, traces and the trigger line are drawn into a cached picture, made anew only
// when something in it changes (new data, size, zoom, shift, pens); the cursor lines and the
// region frame are drawn over that picture on each paint, so moving the mouse never redraws a
// trace.
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPainter;

namespace tvx {

// A colour as the settings keep it (0x00BBGGRR) and as Qt takes it.
QColor osz_colour(std::int32_t windows_colour);

class tosz_data {
public:
    static constexpr std::uint32_t C_MAX_SAMPLES = 4096;
    static constexpr std::int32_t default_colour = 0x00FF0000;  // blue

    // `capacity`: samples the buffer keeps (the window's limit unless a measurement wants more).
    explicit tosz_data(std::uint32_t capacity = C_MAX_SAMPLES);

    // ---- fields
    std::int32_t get_colour() const { return m_colour; }
    void set_colour(std::int32_t colour) { m_colour = colour; }
    std::uint8_t get_unit() const { return m_unit; }
    void set_unit(std::uint8_t unit) { m_unit = unit; }
    double get_offset() const { return m_offset; }
    void set_offset(double offset) { m_offset = offset; }
    bool get_enabled() const { return m_enabled; }
    void set_enabled(bool on) { m_enabled = on; }
    bool get_visible() const { return m_visible; }
    void set_visible(bool on) { m_visible = on; }
    bool get_not_on_screen() const { return m_not_on_screen; }
    void set_not_on_screen(bool on) { m_not_on_screen = on; }
    bool get_valid() const { return m_valid; }
    void set_valid(bool on) { m_valid = on; }
    bool get_signed() const { return m_signed; }
    void set_signed(bool on) { m_signed = on; }
    // Seconds per sample; a value of 0 or less is read as 1.
    double get_time_step() const { return m_time_step > 0 ? m_time_step : 1.0; }
    void set_time_step(double seconds) { m_time_step = seconds; }
    // Divisions per raw unit.
    double get_scale() const { return m_scale; }
    void set_scale(double scale) { m_scale = scale; }
    std::int32_t get_count() const { return static_cast<std::int32_t>(m_samples.size()); }
    std::uint32_t capacity() const { return m_capacity; }
    const std::vector<std::uint32_t>& samples() const { return m_samples; }

    // No samples, invalid.
    void clear();
    // Appends a sample; a full buffer reports the overflow and drops the value (false).
    bool add_data(std::uint32_t value);
    // Every sample that is not 0 becomes 1.
    void make_digital();
    // Sample `index` read as signed or unsigned by the signed flag; 0 outside the buffer.
    double get_sample(std::int32_t index) const;
    // The raw value `seconds` after the first sample, interpolated between two samples; 0
    // before the first and after the last sample.
    double get_y_val(double seconds) const;
    // The same in divisions: scale x value + offset.
    double get_y_div(double seconds) const;
    // The value in the trace's display unit with about four significant digits.
    QString get_value_text(double seconds) const;
    // The raw value as "0x..." (upper-case digits, negative values as 32-bit two's complement).
    QString get_hex_text(double seconds) const;
    // The short text of the trace's unit.
    QString get_unit_text() const;

private:
    std::uint32_t m_capacity;
    std::int32_t m_colour = default_colour;
    std::uint8_t m_unit = 23;
    std::vector<std::uint32_t> m_samples;
    double m_offset = 0.0;
    bool m_enabled = false;
    bool m_visible = true;
    bool m_not_on_screen = true;
    bool m_valid = false;
    bool m_signed = false;
    double m_time_step = 1.0;
    double m_scale = 1.0;
};

// The part of the world window (divisions) a screen shows.
struct TOszWorld {
    double x_from = 0.0;
    double x_to = 10.0;
    double y_from = -5.0;
    double y_to = 5.0;
    bool operator==(const TOszWorld&) const = default;
};

// A segment in divisions clipped to the world window (x1 <= x2 on entry). False when nothing
// of it lies inside.
bool osz_clip_segment(const TOszWorld& w, double& x1, double& y1, double& x2, double& y2);

class tosz_screen : public QWidget {
    Q_OBJECT
public:
    static constexpr int C_MAX_CHANNELS = 4;
    static constexpr double div_x = 10.0;
    // The pen styles of the screen's elements.
    enum Style { st_grid = 1, st_grid_dotted = 2, st_frame = 3, st_region = 4, st_cursor = 5, st_text = 7,
                 st_trace = 10, st_trigger = 11 };

    explicit tosz_screen(QWidget* parent = nullptr, std::uint32_t max_samples = tosz_data::C_MAX_SAMPLES);
    ~tosz_screen() override;

    // Trace 1..4.
    tosz_data& trace(int number);
    const tosz_data& trace(int number) const;

    // Screen and text rectangles in pixels of this widget; redraws.
    void set_rects(const QRect& screen, const QRect& text);
    QRect screen_rect() const { return m_screen; }
    QRect text_rect() const { return m_text; }

    void set_channels(std::int32_t count);
    std::int32_t get_channels() const { return m_channels; }
    void set_samples(std::uint32_t count);
    std::uint32_t get_samples() const { return m_samples; }
    std::int32_t get_max_channels() const { return C_MAX_CHANNELS; }
    std::uint32_t get_max_samples() const { return m_max_samples; }

    void set_seconds_per_div(double seconds) { m_seconds_per_div = seconds; }
    double get_seconds_per_div() const { return m_seconds_per_div; }
    void set_trigger_time(double seconds) { m_trigger_time = seconds; }
    double get_trigger_time() const { return m_trigger_time; }
    void set_cursor_label(QLabel* label) { m_label = label; }
    void set_thick(bool on) { m_thick = on; }
    bool get_thick() const { return m_thick; }

    // Grid, texts, every valid and visible trace and the trigger line, anew.
    void redraw();
    void set_offset_y_channel(int number, double offset);
    // Moves the traces by `seconds`; with `redraw` they are drawn at once.
    void set_x_shift(bool redraw, double seconds);
    double get_x_shift() const { return m_shift; }

    // Mouse handling in pixels of this widget.
    void start_zoom(int x, int y);
    void mouse_move(int x, int y);
    void end_zoom(int x, int y);
    void zoom_out();
    bool zoomed() const { return m_zoomed; }
    bool marking() const { return m_marking; }
    const TOszWorld& world() const { return m_world; }

    void next_cursor_channel();
    void check_cursor_channel();
    std::int32_t get_cursor_channel() const { return m_cursor_channel; }
    // Whether the cursor lines are on the screen, and where (divisions).
    bool cursor_shown() const { return m_vline; }
    bool cursor_level_shown() const { return m_hline; }
    double cursor_x() const { return m_cursor_x; }
    double cursor_y() const { return m_cursor_y; }

    bool in_screen(int x, int y) const;
    // Grid step (1-2-5) for a time interval; 1 after a message when the interval is unusable.
    static double calc_seconds_per_div(double interval);
    // Time unit of the texts: 0 s, 1 ms, 2 us, 3 ns.
    static std::uint8_t get_t_display(double seconds);
    // Part 1: the unit, part 0: the value, in the unit of `t_display`.
    QString format_x_text(int part, double seconds) const;
    // The text below the grid, as last drawn ("5 [ms] / div").
    QString time_text() const { return m_time_text; }
    bool drawn() const { return m_drawn; }

    // World (divisions) to pixels and back, as drawn.
    QPointF to_pixels(double x, double y) const;
    double world_x_of(int pixel_x) const;
    double world_y_of(int pixel_y) const;

    // The screen with its text strip as drawn, without the cursor (for pictures and prints).
    QImage picture() const;
    // The number of full redraws so far (a cursor move adds none).
    std::uint64_t redraw_count() const { return m_redraws; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void report_error(const QString& text) const;
    void set_style(QPainter& p, int style, std::int32_t colour = 0) const;
    void draw_grid(QPainter& p);
    void draw_traces(QPainter& p);
    void draw_trace(QPainter& p, int number);
    void draw_trigger_line(QPainter& p);
    void draw_line(QPainter& p, double x1, double y1, double x2, double y2) const;
    void layout_rects();
    void show_readout();

    std::array<std::unique_ptr<tosz_data>, C_MAX_CHANNELS> m_data;
    bool m_thick = false;
    QRect m_screen;
    QRect m_text;
    QPointer<QLabel> m_label;
    mutable std::uint8_t m_t_display = 1;
    bool m_zoomed = false;
    bool m_marking = false;
    bool m_vline = false;
    bool m_hline = false;
    bool m_mouse_in = false;
    bool m_drawn = false;
    std::int32_t m_cursor_channel = 0;
    double m_cursor_x = 0.0;
    double m_cursor_y = 0.0;
    double m_shift = 0.0;
    double m_trigger_time = 0.0;
    std::int32_t m_channels = C_MAX_CHANNELS;
    std::uint32_t m_samples = 0;
    std::uint32_t m_max_samples;
    QPoint m_mark_start;
    QPoint m_mark_end;
    double m_seconds_per_div = 0.001;
    TOszWorld m_world;
    QImage m_layer;
    QSize m_layout_size;  // the size the rectangles were laid out for
    QString m_time_text;
    std::uint64_t m_redraws = 0;
};

}  // namespace tvx
