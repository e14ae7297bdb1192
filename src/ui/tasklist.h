#pragma once
// The scheduler of the drive windows: every open tUpdateForm is a task under a lower-case
// name; each tick steps exactly one task. Also exclusive mode (one window runs alone),
// restricted mode (only the main window and the firmware download run), global reset and
// re-captioning, and a status text on a panel of the main window.
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace tvx {

class tUpdateForm;

// Deletes `window` once control is back in the event loop (as deleteLater does), inside a
// closing scope (platform/messageservice.h): a box its destructors raise comes after it has gone.
void delete_window_later(QWidget* window);

class TTaskList {
public:
    TTaskList();
    ~TTaskList();
    TTaskList(const TTaskList&) = delete;
    TTaskList& operator=(const TTaskList&) = delete;

    // Registers (true) or unregisters (false) a form. Registering a name that is taken frees
    // the new form, brings the open one to the front and gives false.
    bool melden(tUpdateForm* form, bool anmelden, const QString& name);
    void update_tasks();
    void reset_all();
    void reset_task(const QString& name);
    void reset_others(const QStringList& names);
    void set_strings_all();
    void close_task(const QString& name);
    void close_terminal();
    void close_all_but_main();
    void show_task(const QString& name);
    bool task_exists(const QString& name) const;
    void preserve_set(const QString& component_name, bool on, bool reset);
    QString get_preserved() const { return m_holder_task; }
    void set_restricted(bool on) { m_restricted = on; }
    void set_pause(bool on) { m_paused = on; }
    void set_debug(bool on) { m_debug = on; }
    void set_panel(QLabel* panel);
    void debug_list();
    bool first_task(QString& name);
    bool next_task(QString& name);

    // ---- for the program around it
    // Where registered windows are placed as MDI children (none: top-level windows).
    void set_mdi_area(QMdiArea* area);
    bool contains(const tUpdateForm* form) const;
    tUpdateForm* find(const QString& name) const;
    int count() const { return static_cast<int>(m_tasks.size()); }
    tUpdateForm* task(int index) const;
    bool restricted() const { return m_restricted; }
    bool paused() const { return m_paused; }
    bool exclusive() const { return m_exclusive; }
    int current() const { return m_current; }
    void set_current(int index) { m_current = index; }
    // Made when asked: the count changes on every tick, and a reader looks a few times a second.
    QString status_text() const;

    // Task names compare in lower case and without a trailing ".pas".
    static QString normalise(const QString& name);

private:
    int index_of(const QString& normalised_name) const;
    void set_status(const QString& text);
    // Hides the form at once and deletes it (with its MDI frame) once control is back in the
    // event loop, so a window that ends inside one of its own handlers is never freed in use.
    static void free_form(tUpdateForm* form);
    void embed(tUpdateForm* form, const std::optional<QPoint>& place);
    // A window's frame, place and wanted size before its texts changed.
    struct TBefore {
        QPointer<QMdiSubWindow> frame;
        QRect place;
        QSize hint;
        QSize natural;  // the size it would have had, before the texts changed
    };
    // After a change of language: each window takes the size its new texts need, pushes its
    // neighbours along, and stays inside the area.
    void lay_out_again(const std::vector<TBefore>& before);

    bool m_close_terminal_request = false;
    int m_iter_index = 0;
    QList<tUpdateForm*> m_tasks;
    int m_current = 0;
    bool m_paused = false;
    bool m_exclusive = false;
    QString m_holder_name;
    bool m_restricted = false;
    bool m_debug = false;
    QString m_holder_task;
    QPointer<QLabel> m_panel;
    QPointer<QMdiArea> m_mdi;
    QString m_status;
    int m_status_tasks = -1;  // >= 0: the status is the tick's count and index
    int m_status_index = 0;
};

}  // namespace tvx
