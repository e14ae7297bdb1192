#include "ui/framepacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tvx {

namespace {
TFramePacer* g_installed = nullptr;
}

TFramePacer* TFramePacer::installed() { return g_installed; }

TFramePacer* TFramePacer::install(QObject* application)
{
    double rate = 60.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() >= 20.0)
        rate = screen->refreshRate();
    auto* pacer = new TFramePacer(static_cast<int>(std::lround(rate)), application);
    application->installEventFilter(pacer);
    g_installed = pacer;
    connect(pacer, &QObject::destroyed, [pacer] {
        if (g_installed == pacer)
            g_installed = nullptr;
    });
    return pacer;
}

TFramePacer::TFramePacer(int frames_per_second, QObject* parent)
    : QObject(parent), m_frame(1000000 / std::max(1, frames_per_second))
{
}

bool TFramePacer::eventFilter(QObject* watched, QEvent* event)
{
    // The window system's own paints (exposure, resizing) are not touched: only the request a
    // window posts to itself when one of its widgets changed.
    if (event->type() != QEvent::UpdateRequest || m_sending || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow())
        return false;
    const auto now = std::chrono::steady_clock::now();
    auto it = m_windows.find(window);
    if (it == m_windows.end()) {
        it = m_windows.insert(window, Window{});
        connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
    }
    Window& w = it.value();
    if (w.pending)
        return true;  // drawn at the end of this frame together with the rest
    const auto since = now - w.last_paint;
    if (since >= m_frame) {
        w.last_paint = now;
        return false;
    }
    w.pending = true;
    w.frame_end = w.last_paint + m_frame;
    ++m_deferred;
    paint_later(window, m_frame - since);
    return true;
}

void TFramePacer::paint_later(QWidget* window, std::chrono::steady_clock::duration delay)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, target = QPointer<QWidget>(window)] {
        if (!target)
            return;
        auto it = m_windows.find(target.data());
        if (it == m_windows.end())
            return;
        const std::int64_t answer_in = m_gate ? m_gate() : -1;
        if (answer_in >= 0 && answer_in < paint_room_us && std::chrono::steady_clock::now() < it->frame_end + max_hold) {
            // Drawn after the answer has been taken and the next request has gone.
            ++m_held;
            paint_later(target.data(), std::chrono::microseconds(answer_in + 300));
            return;
        }
        it->pending = false;
        it->last_paint = std::chrono::steady_clock::now();
        // The request held back told the window that one is on its way: it is sent now.
        m_sending = true;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(target.data(), &request);
        m_sending = false;
    });
}

}  // namespace tvx
