#pragma once
// Draws each top-level window at most once per display frame. Live values arrive hundreds of
// times a second and every changed one asks its window for a paint; the requests that come
// within one frame are drawn together at the frame's end instead of one by one.
#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>

class QWidget;

namespace tvx {

class TFramePacer : public QObject {
    Q_OBJECT
public:
    // Paces every window of the application; the frame follows the primary screen's rate.
    static TFramePacer* install(QObject* application);
    explicit TFramePacer(int frames_per_second, QObject* parent = nullptr);

    // The pacer of the application (null when none was installed).
    static TFramePacer* installed();

    std::chrono::microseconds frame() const { return m_frame; }
    // Paints held back to the end of their frame so far.
    int deferred() const { return m_deferred; }

    // In us, how soon an awaited answer can be complete (0 once it can), -1 when none is
    // awaited. A paint held to its frame's end that falls less than `paint_room` before an
    // answer waits until the answer is served and the next request gone, at the latest
    // `max_hold` after its frame's end, so that it does not stand between the two.
    void set_answer_gate(std::function<std::int64_t()> gate) { m_gate = std::move(gate); }
    static constexpr std::int64_t paint_room_us = 1500;
    static constexpr std::chrono::milliseconds max_hold{33};
    // Times a paint was put off for an answer so far.
    int held() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Window {
        std::chrono::steady_clock::time_point last_paint{};
        std::chrono::steady_clock::time_point frame_end{};  // of the frame a held paint waits for
        bool pending = false;
    };
    void paint_later(QWidget* window, std::chrono::steady_clock::duration delay);

    std::chrono::microseconds m_frame;
    QHash<QWidget*, Window> m_windows;
    bool m_sending = false;
    int m_deferred = 0;
    int m_held = 0;
    std::function<std::int64_t()> m_gate;
};

}  // namespace tvx
