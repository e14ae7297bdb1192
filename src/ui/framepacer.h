#pragma once
// Draws each top-level window at most once per display frame. Live values arrive hundreds of
// times a second and every changed one asks its window for a paint; the requests that come
// within one frame are drawn together at the frame's end instead of one by one.
#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>

class QWidget;

namespace tvx {

class TFramePacer : public QObject {
    Q_OBJECT
public:
    // Paces every window of the application; the frame follows the primary screen's rate.
    static TFramePacer* install(QObject* application);
    explicit TFramePacer(int frames_per_second, QObject* parent = nullptr);

    std::chrono::microseconds frame() const { return m_frame; }
    // Paints held back to the end of their frame so far.
    int deferred() const { return m_deferred; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Window {
        std::chrono::steady_clock::time_point last_paint{};
        bool pending = false;
    };
    void paint_later(QWidget* window, std::chrono::steady_clock::duration delay);

    std::chrono::microseconds m_frame;
    QHash<QWidget*, Window> m_windows;
    bool m_sending = false;
    int m_deferred = 0;
};

}  // namespace tvx
