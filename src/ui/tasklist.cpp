#include "ui/tasklist.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "platform/messageservice.h"
#include "ui/areafit.h"
#include "ui/sprachserver.h"
#include "ui/updateform.h"
#include "ui/windowkeys.h"
#include "ui/windowplace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace tvx {

TTaskList::TTaskList() = default;

// The forms belong to the application; they end by their own ways.
TTaskList::~TTaskList() = default;

QString TTaskList::normalise(const QString& name)
{
    QString n = name.toLower();
    if (n.endsWith(QLatin1String(".pas")))
        n.chop(4);
    return n;
}

int TTaskList::index_of(const QString& normalised_name) const
{
    // The last of several matches counts.
    for (int i = static_cast<int>(m_tasks.size()) - 1; i >= 0; --i)
        if (m_tasks[i]->task_name == normalised_name)
            return i;
    return -1;
}

bool TTaskList::contains(const tUpdateForm* form) const
{
    return std::find(m_tasks.begin(), m_tasks.end(), form) != m_tasks.end();
}

tUpdateForm* TTaskList::find(const QString& name) const
{
    const int i = index_of(normalise(name));
    return i < 0 ? nullptr : m_tasks[i];
}

tUpdateForm* TTaskList::task(int index) const
{
    return index >= 0 && index < m_tasks.size() ? m_tasks[index] : nullptr;
}

void TTaskList::set_panel(QLabel* panel) { m_panel = panel; }

void TTaskList::set_mdi_area(QMdiArea* area) { m_mdi = area; }

bool TTaskList::task_exists(const QString& name) const { return index_of(normalise(name)) >= 0; }

void TTaskList::set_status(const QString& text)
{
    m_status = text;
    m_status_tasks = -1;
    if (m_panel)
        m_panel->setText(text);
}

QString TTaskList::status_text() const
{
    if (m_status_tasks < 0)
        return m_status;
    return Format("%d tasks: updating [%d]", m_status_tasks, m_status_index);
}

namespace {

// Deletes a window on the event loop's turn, as deleteLater does, inside a closing scope: what
// its destructors would say (a settings file that could not be written) is told after it has
// gone, never from a window half torn down.
class ClosingDelete : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        const WindowClosing closing;
        delete watched;
        return true;
    }
};

}  // namespace

void delete_window_later(QWidget* window)
{
    static QPointer<ClosingDelete> deleter;
    if (!deleter)
        deleter = new ClosingDelete(QCoreApplication::instance());
    window->installEventFilter(deleter);
    // What its close found comes once it is gone, not while it waits for the deletion.
    hold_kept_boxes();
    QObject::connect(window, &QObject::destroyed, [] { release_kept_boxes(); });
    window->deleteLater();
}

void TTaskList::free_form(tUpdateForm* form)
{
    if (!form)
        return;
    QWidget* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    QWidget* victim = frame ? frame : static_cast<QWidget*>(form);
    victim->hide();
    delete_window_later(victim);
}

namespace {

// The windows of the area from bottom to top, and the one the user works in; put back after
// a window was hidden and shown again (which would bring it to the top).
struct TStacking {
    explicit TStacking(QMdiArea* area) : area(area), active(area ? area->activeSubWindow() : nullptr)
    {
        if (area)
            for (QMdiSubWindow* f : area->subWindowList(QMdiArea::StackingOrder))
                order.append(f);
    }
    void restore() const
    {
        if (!area)
            return;
        if (active && area->activeSubWindow() != active)
            area->setActiveSubWindow(active);
        for (const QPointer<QMdiSubWindow>& f : order)
            if (f)
                f->raise();
    }
    QPointer<QMdiArea> area;
    QList<QPointer<QMdiSubWindow>> order;
    QPointer<QMdiSubWindow> active;
};

// A window's size before it was held inside the area, and the size it was given then: the next
// change of language goes on from the size it would have had, so a window that had to shrink
// into the area takes its own size again in a language with shorter texts.
const char* const k_natural_size = "tvx_natural_size";
const char* const k_given_size = "tvx_given_size";
// The size a window gave itself (in any language): in a new language it is never smaller.
const char* const k_own_size = "tvx_own_size";
// An own width within this of its texts' room in the language before was the room of those texts.
constexpr int k_own_slack = 8;
const char* const k_own_width_beyond_texts = "tvx_own_width_beyond_texts";

// Back in a language, a window stands where it stood in it and has the size it had there: each
// frame keeps the language its place belongs to and its places in the languages it was shown
// in. Once the user takes hold of the frame (to move or resize it), the places of the other
// languages are stale and go.
const char* const k_language = "tvx_language";
const char* const k_language_places = "tvx_language_places";

int current_language()
{
    const TGlob* g = glob();
    return g && g->sprachserver ? g->sprachserver->get_language() : -1;
}

// Forgets a frame's places in other languages when the user grips its title bar or border.
class TUserPlaceWatch : public QObject {
public:
    explicit TUserPlaceWatch(QMdiSubWindow* frame) : QObject(frame) { frame->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        // A click inside the window that its controls passed on is no grip of the frame.
        const auto* frame = static_cast<QMdiSubWindow*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!frame->widget() || !frame->widget()->geometry().contains(at))
            watched->setProperty(k_language_places, QVariant());
        return false;
    }
};

// Before a change of language: the frame's place in the language it is shown in now.
void remember_language_place(QMdiSubWindow& frame)
{
    if (frame.isMinimized() || frame.isMaximized()) {
        frame.setProperty(k_language_places, QVariant());
        return;
    }
    const QVariant language = frame.property(k_language);
    if (!language.isValid())
        return;
    QVariantMap places = frame.property(k_language_places).toMap();
    places.insert(QString::number(language.toInt()), frame.geometry());
    frame.setProperty(k_language_places, places);
}

// The frame's place in `language` when it has one to go back to.
std::optional<QRect> language_place(const QMdiSubWindow& frame, int language)
{
    const QVariant from = frame.property(k_language);
    if (language < 0 || !from.isValid() || from.toInt() == language || frame.isMinimized() || frame.isMaximized())
        return std::nullopt;
    const QVariant place = frame.property(k_language_places).toMap().value(QString::number(language));
    if (!place.isValid())
        return std::nullopt;
    return place.toRect();
}

QSize natural_size(const QMdiSubWindow& frame)
{
    const QSize given = frame.property(k_given_size).toSize();
    const QSize natural = frame.property(k_natural_size).toSize();
    // Resized by the user since: what the user gave counts.
    return given.isValid() && given == frame.size() && natural.isValid() ? natural : frame.size();
}

// Keeps the MDI frame as large as its window needs: a window that lays itself out after it was
// placed (its content known only once it has read the drive) would otherwise be cut off by its
// frame.
class TFrameFollower : public QObject {
public:
    explicit TFrameFollower(QWidget* form) : QObject(form) { form->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Resize && event->type() != QEvent::LayoutRequest)
            return false;
        // Not in the middle of the window's own resizing: once control is back in the loop.
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(static_cast<QWidget*>(watched)->parentWidget());
        if (frame && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this, frame] {
                m_pending = false;
                if (frame)
                    fit(*frame);
            });
        }
        return false;
    }

private:
    static void fit(QMdiSubWindow& frame)
    {
        if (frame.isMinimized() || frame.isMaximized())
            return;
        QMdiArea* area = frame.mdiArea();
        const QSize need = frame.sizeHint();
        // As large as its content needs, but no larger than the area (then it fills the area).
        const QSize target = size_in_area(frame.size(), need, area_room(frame));
        if (target == frame.size()) {
            move_into_area(frame);
            return;
        }
        const bool ours = frame.property(k_given_size).toSize() == frame.size();
        // Hidden while it grows and shown again, so that all of it is drawn anew; shown again it
        // would lie on top, so the stacking is put back.
        const TStacking stacking(area);
        const bool shown = frame.isVisible();
        frame.hide();
        frame.resize(target);
        if (ours) {
            frame.setProperty(k_natural_size, frame.property(k_natural_size).toSize().expandedTo(need));
            frame.setProperty(k_given_size, frame.size());
        }
        // Grown, it stays inside the area.
        move_into_area(frame);
        if (shown)
            frame.show();
        stacking.restore();
    }

    bool m_pending = false;
};

// A control inside a group tells the group of its new size by a posted request, which would
// reach it only once control is back in the loop: taken now, inner groups first, the window
// knows the room its new texts need before the windows are laid out again.
void take_layout_requests(QWidget& window)
{
    QList<QWidget*> inner = window.findChildren<QWidget*>();
    std::reverse(inner.begin(), inner.end());
    // A hidden page (of a tab or stack) tells nobody of its new texts, yet its room counts in
    // the page stack's size: its layouts measure again.
    for (QWidget* w : inner)
        if (w->isHidden() && w->layout()) {
            const QList<QLayout*> layouts = w->findChildren<QLayout*>();
            for (QLayout* l : layouts)
                l->invalidate();
            w->layout()->invalidate();
        }
    for (QWidget* w : inner)
        QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(&window, QEvent::LayoutRequest);
}

}  // namespace

void TTaskList::lay_out_again(const std::vector<TBefore>& before)
{
    const QWidget* view = m_mdi ? m_mdi->viewport() : nullptr;
    const QSize room = view ? view->size() : QSize();
    const int language = current_language();
    // Back in a language a window had been shown in (and left alone since): its place there.
    QList<QMdiSubWindow*> restored;
    for (const TBefore& b : before) {
        QMdiSubWindow* frame = b.frame;
        if (!frame)
            continue;
        if (const std::optional<QRect> place = language_place(*frame, language)) {
            if (QWidget* w = frame->widget(); w && w->layout())
                w->layout()->activate();
            frame->setGeometry(*place);
            frame->setProperty(k_natural_size, frame->size());
            frame->setProperty(k_given_size, frame->size());
            restored << frame;
        }
    }
    // Each other window changes its size by as much as its texts need more or less room now: it
    // grows and shrinks back with the language, and what the user added to its size stays.
    for (const TBefore& b : before) {
        QMdiSubWindow* frame = b.frame;
        if (!frame || frame->isMinimized() || frame->isMaximized() || restored.contains(frame))
            continue;
        if (QWidget* w = frame->widget(); w && w->layout())
            w->layout()->activate();
        const QSize hint = frame->sizeHint();
        // From the size it had in the language before (the frame may have grown meanwhile to the
        // minimum its new texts need, which the difference of the hints counts already): what it
        // had beyond its texts' room and the size the window gives itself (added by the user)
        // stays, on top of its texts' room now, never below the size it gives itself.
        QSize natural = b.natural;
        if (hint.isValid() && b.hint.isValid()) {
            QSize floor = b.hint;
            QSize own = frame->property(k_own_size).toSize();
            if (own.isValid() && frame->widget())
                own += frame->size() - frame->widget()->size();
            // Only a size it had: where its own size held it before.
            if (!own.isValid() || own.width() > b.natural.width() || own.height() > b.natural.height())
                own = QSize();
            // Nor where the frame grew past it and past its texts' room, to what its contents
            // needed while it first read the drive: that growth holds it there, as it does in a
            // fresh opening.
            if (own.isValid() && b.natural.width() > std::max(own.width(), b.hint.width()) + k_own_slack)
                own.setWidth(0);
            if (own.isValid() && b.natural.height() > std::max(own.height(), b.hint.height()) + k_own_slack)
                own.setHeight(0);
            if (own.isValid() && own.width() == 0 && own.height() == 0)
                own = QSize();
            if (own.isValid())
                floor = floor.expandedTo(own);
            natural = hint + (b.natural - floor).expandedTo(QSize(0, 0));
            // A window that sized itself to its texts has that width in no other language; told
            // apart at the first change, while the texts' room is still that of the language it
            // was made in.
            if (own.isValid()) {
                QVariant beyond = frame->property(k_own_width_beyond_texts);
                if (!beyond.isValid()) {
                    beyond = own.width() > b.hint.width() + k_own_slack;
                    frame->setProperty(k_own_width_beyond_texts, beyond);
                }
                natural = natural.expandedTo(beyond.toBool() ? own : QSize(0, own.height()));
            }
        }
        natural = natural.expandedTo(frame->minimumSizeHint()).expandedTo(QSize(1, 1));
        const QSize given = room.isEmpty() ? natural : natural.boundedTo(room);
        frame->resize(given);
        frame->setProperty(k_natural_size, natural);
        frame->setProperty(k_given_size, frame->size());
    }
    // A window that grew pushes the windows beside and below it along by as much, so the
    // arrangement stays and none covers its neighbour.
    const auto overlap = [](int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; };
    for (std::size_t round = 0; round < before.size(); ++round) {
        bool moved = false;
        for (const TBefore& a : before) {
            if (!a.frame)
                continue;
            for (const TBefore& b : before) {
                // A window back at its place in this language stays there.
                if (!b.frame || a.frame == b.frame || restored.contains(b.frame))
                    continue;
                const QRect& a_old = a.place;
                const QRect& b_old = b.place;
                if (b_old.left() > a_old.right() && overlap(a_old.top(), a_old.bottom(), b_old.top(), b_old.bottom()) &&
                    b.frame->x() <= a.frame->geometry().right()) {
                    b.frame->move(a.frame->geometry().right() + (b_old.left() - a_old.right()), b.frame->y());
                    moved = true;
                }
                if (b_old.top() > a_old.bottom() && overlap(a_old.left(), a_old.right(), b_old.left(), b_old.right()) &&
                    b.frame->y() <= a.frame->geometry().bottom()) {
                    b.frame->move(b.frame->x(), a.frame->geometry().bottom() + (b_old.top() - a_old.bottom()));
                    moved = true;
                }
            }
        }
        if (!moved)
            break;
    }
    // All of every window stays inside the area: no title button or column is cut off.
    if (!room.isEmpty())
        for (const TBefore& b : before)
            if (b.frame && !b.frame->isMinimized() && !b.frame->isMaximized())
                b.frame->move(std::clamp(b.frame->x(), 0, std::max(0, room.width() - b.frame->width())),
                              std::clamp(b.frame->y(), 0, std::max(0, room.height() - b.frame->height())));
    for (const TBefore& b : before)
        if (b.frame)
            b.frame->setProperty(k_language, language);
}

void TTaskList::embed(tUpdateForm* form, const std::optional<QPoint>& place)
{
    if (form->main_form)
        return;
    attach_window_keys(form);
    if (m_mdi) {
        QMdiSubWindow* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        if (!frame) {
            // A size the window gave itself counts; otherwise its content decides (an unsized
            // top-level widget would claim 640 x 480 and cover the area).
            const QSize wanted = form->testAttribute(Qt::WA_Resized) ? form->size() : form->sizeHint();
            form->hide();
            // A window made without a frame (a side panel) gets none inside the area either.
            frame = m_mdi->addSubWindow(form, form->windowFlags().testFlag(Qt::FramelessWindowHint)
                                                  ? Qt::FramelessWindowHint
                                                  : Qt::WindowFlags());
            // Hidden above so that it never flashes up as a window of its own; inside the
            // frame it must be shown again, or the frame stays empty.
            form->show();
            frame->resize(size_in_area(frame->sizeHint(), wanted, area_room(*frame)));
            if (form->testAttribute(Qt::WA_Resized))
                frame->setProperty(k_own_size, wanted);
            frame->setProperty(k_language, current_language());
            new TFrameFollower(form);
            new TUserPlaceWatch(frame);
        }
        // Without a stored place the area puts the window where it overlaps the others least;
        // a window that would stick out there moves back into the area as far as it goes, so
        // its buttons are not cut off.
        const QWidget* view = m_mdi->viewport();
        const QRect area = view ? QRect(QPoint(0, 0), view->size()) : QRect();
        if (place && place_usable(QRect(*place, frame->size()), area, QSize(1, 1))) {
            frame->move(*place);
        } else if (view) {
            const int x = std::min(frame->x(), std::max(0, view->width() - frame->width()));
            const int y = std::min(frame->y(), std::max(0, view->height() - frame->height()));
            frame->move(x, y);
        }
        frame->show();
        frame->raise();
    } else {
        if (place)
            form->move(*place);
        form->show();
        form->raise();
    }
}

bool TTaskList::melden(tUpdateForm* form, bool anmelden, const QString& name)
{
    const QString key = normalise(name);
    if (anmelden) {
        if (!form)
            return false;
        if (index_of(key) >= 0) {
            // A window can be open only once: the second opening shows the first.
            free_form(form);
            show_task(key);
            return false;
        }
        form->task_name = key;
        form->inhibited = m_exclusive;
        m_tasks.append(form);
        std::optional<QPoint> place;
        if (TGlob* g = glob(); g && g->has_window_pos(form->objectName())) {
            const QPoint pos = g->read_window_pos(form->objectName());
            place = QPoint(std::max(0, pos.x()), std::max(0, pos.y()));
        }
        form->reset();
        form->set_strings();
        embed(form, place);
        return true;
    }

    const qsizetype at = m_tasks.indexOf(form);
    if (at < 0) {
        error_msg(QStringLiteral("Ttasklist.melden: fatal error"));
        return false;
    }
    // Only the holder's leaving ends exclusive mode; an inhibited window leaving changes
    // nothing for the others.
    if (!m_holder_task.isEmpty() && form->task_name == m_holder_task && m_exclusive)
        preserve_set(QString(), false, false);
    // Its close step: what it finds to say is told once it has gone.
    const WindowClosing closing;
    form->leaving();
    if (TGlob* g = glob()) {
        QWidget* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        const QWidget* placed = frame ? frame : static_cast<QWidget*>(form);
        g->save_window_pos(form->objectName(), placed->y(), placed->x());
        if (g->commproc)
            g->commproc->cancel_answer(form->handle());
    }
    m_tasks.removeAt(at);
    return true;
}

void TTaskList::update_tasks()
{
    if (m_paused)
        return;
    if (m_tasks.isEmpty()) {
        set_status(QStringLiteral("no tasks!"));
        return;
    }
    if (m_close_terminal_request) {
        m_close_terminal_request = false;
        close_task(QStringLiteral("trans"));
        if (m_tasks.isEmpty())
            return;
    }
    const int n = static_cast<int>(m_tasks.size());
    if (m_current >= 0 && m_current < n - 1)
        ++m_current;
    else
        m_current = 0;
    QPointer<tUpdateForm> form = m_tasks[m_current];
    if (m_restricted && form->task_name != QLatin1String("testb") && form->task_name != QLatin1String("firmw"))
        return;
    if (form->inhibited) {
        if (form->close_request) {
            melden(form, false, form->task_name);
            free_form(form);
            m_current = 0;
        }
        return;
    }
    if (m_debug)
        form->debug_what_ctr();
    const std::uint8_t r = form->ser_Update();
    m_status_tasks = n;
    m_status_index = m_current;
    if (m_panel)
        m_panel->setText(status_text());
    if (!form || !contains(form))
        return;  // the step closed its own window through the task list
    if (form->get_state() == prog_update && !form->main_form && !form->property("tvx_was_ready").toBool()) {
        // A window to enter values in (it has a Cancel), read for the first time: ready for
        // typing in its first input. The panels that watch the drive leave the focus alone.
        form->setProperty("tvx_was_ready", true);
        if (cancel_button(form))
            focus_first_input(form);
    }
    TGlob* g = glob();
    const bool no_connection = g && g->commproc && g->commproc->get_com_mode() == cm_no_connection;
    if (r == 1 || (form->close_request && no_connection)) {
        melden(form, false, QString());
        free_form(form);
    }
}

void TTaskList::reset_all()
{
    const QList<tUpdateForm*> tasks = m_tasks;
    for (tUpdateForm* t : tasks)
        t->before_reset();
    for (tUpdateForm* t : tasks) {
        t->what_ctr = 0;
        t->reset();
    }
    m_restricted = true;
}

void TTaskList::reset_task(const QString& name)
{
    if (tUpdateForm* t = find(name))
        t->reset();
}

void TTaskList::reset_others(const QStringList& names)
{
    QStringList keep;
    for (const QString& n : names)
        keep << normalise(n);
    // The names first: a window's reset may close it (a transfer it cuts short).
    QStringList names_now;
    QString name;
    for (bool more = first_task(name); more; more = next_task(name))
        names_now << name;
    for (const QString& n : names_now)
        if (!keep.contains(n))
            reset_task(n);
}

void TTaskList::set_strings_all()
{
    const QList<tUpdateForm*> tasks = m_tasks;
    std::vector<TBefore> before;
    for (tUpdateForm* t : tasks)
        if (auto* frame = qobject_cast<QMdiSubWindow*>(t->parentWidget()); frame && !t->main_form) {
            if (QWidget* w = frame->widget(); w && w->layout())
                w->layout()->activate();
            remember_language_place(*frame);
            before.push_back({frame, frame->geometry(), frame->sizeHint(), natural_size(*frame)});
        }
    const TStacking stacking(m_mdi);
    for (tUpdateForm* t : tasks)
        t->set_strings();
    for (const TBefore& b : before)
        if (b.frame)
            take_layout_requests(*b.frame);
    if (m_mdi)
        lay_out_again(before);
    stacking.restore();
}

void TTaskList::close_task(const QString& name)
{
    tUpdateForm* t = find(name);
    if (!t)
        return;
    melden(t, false, QString());
    free_form(t);
}

void TTaskList::close_terminal() { m_close_terminal_request = true; }

void TTaskList::close_all_but_main()
{
    while (m_tasks.size() > 1) {
        tUpdateForm* t = m_tasks[1];
        melden(t, false, QString());
        free_form(t);
    }
}

void TTaskList::show_task(const QString& name)
{
    tUpdateForm* t = find(name);
    if (!t)
        return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(t->parentWidget())) {
        frame->show();
        if (m_mdi)
            m_mdi->setActiveSubWindow(frame);
        frame->raise();
    } else {
        t->show();
        t->raise();
        t->activateWindow();
    }
}

void TTaskList::preserve_set(const QString& component_name, bool on, bool reset)
{
    if (on) {
        m_exclusive = true;
        m_holder_name = component_name;
        int found = 0;
        tUpdateForm* holder = nullptr;
        for (tUpdateForm* t : m_tasks)
            if (t->objectName() == component_name) {
                ++found;
                holder = t;
            }
        if (found == 0) {
            error_msg(QStringLiteral("fatal error 1 TTaskList.preserve_set"));
            return;
        }
        if (found > 1) {
            error_msg(QStringLiteral("fatal error 2 TTaskList.preserve_set"));
            return;
        }
        m_holder_task = holder->task_name;
        const QList<tUpdateForm*> tasks = m_tasks;
        for (tUpdateForm* t : tasks) {
            if (t == holder) {
                t->inhibited = false;
                continue;
            }
            t->inhibited = true;
            if (reset)
                t->reset();
        }
        return;
    }
    const QString key = normalise(component_name);
    if (component_name.isEmpty() || component_name == m_holder_name) {
        m_exclusive = false;
        m_holder_name.clear();
        m_holder_task.clear();
    }
    for (tUpdateForm* t : m_tasks)
        if (component_name.isEmpty() || t->task_name == key)
            t->inhibited = false;
    if (reset)
        reset_all();
}

void TTaskList::debug_list()
{
    const int n = static_cast<int>(m_tasks.size());
    for (int i = 0; i < n && i < m_tasks.size(); ++i) {
        tUpdateForm* t = m_tasks[i];
        ShowMessage(Format("Task (%d/%d) name = %s ", i, n - 1, t->task_name) +
                    Format("handle 0x%x", static_cast<std::uint32_t>(reinterpret_cast<quintptr>(t->handle()))) +
                    (t->inhibited ? QStringLiteral(" state= inhibited") : QStringLiteral(" state= not inhibited")));
    }
}

bool TTaskList::first_task(QString& name)
{
    if (m_tasks.size() < 2) {
        name.clear();
        return false;
    }
    m_iter_index = 0;
    name = m_tasks[0]->task_name;
    return true;
}

bool TTaskList::next_task(QString& name)
{
    ++m_iter_index;
    if (m_iter_index >= m_tasks.size()) {
        name.clear();
        return false;
    }
    name = m_tasks[m_iter_index]->task_name;
    return true;
}

}  // namespace tvx
