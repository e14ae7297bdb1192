#pragma once
// Opening a drive window under its task name. A window runs once: opening a task that runs
// already brings its window to the front, and no second window is built.
// A window made without a frame stands in the main window's area without one.
#include "core/glob.h"
#include "ui/tasklist.h"

#include <QString>

namespace tvx {

// Builds the window, lets `prepare` set it up before it is registered (its page, its
// variant) and registers it. False without a task list or when the task ran already.
template <class Window, class Prepare>
bool open_task_window(const QString& task, Prepare&& prepare)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    if (g->tasklist->task_exists(task)) {
        g->tasklist->show_task(task);
        return false;
    }
    auto* window = new Window;
    prepare(*window);
    return g->tasklist->melden(window, true, task);
}

template <class Window>
bool open_task_window(const QString& task)
{
    return open_task_window<Window>(task, [](Window&) {});
}

// A window the menus switch on and off (its item is ticked while it runs).
template <class Window>
void switch_task_window(const QString& task, bool open)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return;
    if (open)
        open_task_window<Window>(task);
    else
        g->tasklist->close_task(task);
}

}  // namespace tvx
