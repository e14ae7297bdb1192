// Every window on a 1024 x 768 screen, in each language: each window the opener registry opens
// stands whole inside the main window's area with its OK and Cancel in sight, and each modal
// dialog the menus open lies on the screen with its OK and Cancel in sight.
#include "app/testbed.h"
#include "core/gettext.h"
#include "testbed_fixture.h"
#include "ui/openers.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"
#include "ui/windowkeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tvx::test {
namespace {

// The offscreen platform shows one screen of 1024 x 768 in this program, however it is run.
const bool k_small_screen = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TVX_FIXTURES_DIR "/screen_1024x768.json");
    return true;
}();

const QRect k_screen(0, 0, 1024, 768);
// The client area the main window keeps on that screen under a window manager.
const QSize k_main(1022, 740);

struct Language {
    const char* name;       // in the settings
    std::uint8_t index;     // of the language server
};

QString plain(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

// The part of `w` that shows: its rectangle cut by every widget around it up to `top`, in
// `top`'s coordinates.
QRect shown_part(const QWidget* w, const QWidget* top)
{
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return r & top->rect();
}

std::string text_of(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The buttons that end the window: its OK, its Cancel (whatever Escape presses) and the
// buttons captioned OK, Cancel, Abort or Close.
QList<QAbstractButton*> closing_buttons(QWidget* window)
{
    QStringList captions;
    for (int n : {tx::ok_1169, tx::cancel_1166, tx::close_1318, 11, 142, 871, 872, 874, 876, 882})
        captions << plain(get_text(n));
    QList<QAbstractButton*> out;
    if (QAbstractButton* b = cancel_button(window))
        out << b;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (out.contains(b) || b->isCheckable() || !b->isVisibleTo(window))
            continue;
        const bool named = b->objectName() == QLatin1String("OKBtn") || b->objectName() == QLatin1String("CancelBtn");
        if (named || captions.contains(plain(b->text()), Qt::CaseInsensitive))
            out << b;
    }
    return out;
}

// What of the window the user cannot reach in `room` (the area's viewport, or the screen as
// `top`'s own rectangle): the frame beyond it, a closing button cut off or hidden.
QStringList cut_off(QWidget* window, QWidget* frame, QWidget* top, const QRect& room)
{
    QStringList out;
    const QRect place(frame->mapTo(top, QPoint(0, 0)), frame->size());
    if (!room.contains(place))
        out << QStringLiteral("frame at %1 outside %2 (wants %3x%4, at least %5x%6)")
                   .arg(QString::fromStdString(text_of(place)), QString::fromStdString(text_of(room)))
                   .arg(frame->sizeHint().width())
                   .arg(frame->sizeHint().height())
                   .arg(frame->minimumSizeHint().width())
                   .arg(frame->minimumSizeHint().height());
    for (QAbstractButton* b : closing_buttons(window)) {
        const QRect whole(b->mapTo(top, QPoint(0, 0)), b->size());
        const QRect part = shown_part(b, top) & room;
        if (!b->isVisible() || part != whole)
            out << QStringLiteral("\"%1\" (%2) at %3 shows %4").arg(b->text(), b->objectName(),
                                                                    QString::fromStdString(text_of(whole)),
                                                                    QString::fromStdString(text_of(part)));
    }
    return out;
}

// Each modal dialog that comes up is looked at as the user first sees it, then cancelled, so
// the walk goes on.
class ModalLook : public QObject {
public:
    explicit ModalLook(std::function<void(QWidget&)> look) : m_look(std::move(look))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible())
                return;
            if (m != m_last) {
                m_last = m;
                seen << QString::fromLatin1(m->metaObject()->className());
                m_look(*m);
            }
            if (auto* d = qobject_cast<QDialog*>(m))
                d->reject();
            else
                m->close();
        });
        m_timer.start(0);
    }
    QStringList seen;

private:
    std::function<void(QWidget&)> m_look;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

class WindowSizes : public TestbedFixture, public ::testing::WithParamInterface<Language> {
protected:
    // The program started in the language on the small screen, the main window at the size it
    // keeps there, connected; in the normal layout in expert mode, in the operator's layout not
    // logged in.
    void start_small(bool operator_layout = false)
    {
        ASSERT_TRUE(k_small_screen);
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), k_screen)
            << "the offscreen screen of " << TVX_FIXTURES_DIR << "/screen_1024x768.json";
        // (The operator's layout needs a drive in positioning.)
        start_with_real_windows({.language = GetParam().name,
                                 .layout = operator_layout ? Layout::operator_set : Layout::normal,
                                 .size = k_main});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(main->g().sprachserver->get_language(), GetParam().index);
    }
    QMdiArea* area() const { return main->findChild<QMdiArea*>(); }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            run_until([] { return false; }, 50);
            flush_events();
        }
    }
    // What of the open window of `task` lies outside the area or is cut off, once it has read
    // the drive and laid itself out; nothing for a window that is not shown in the area.
    QStringList look_at(const QString& task)
    {
        tUpdateForm* w = main->g().tasklist->find(task);
        if (!w)
            return {};
        run_until([&] { return w->get_state() == prog_update; }, 20000);
        settle();
        w = main->g().tasklist->find(task);
        auto* frame = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
        if (!frame || !frame->isVisible() || frame->isMinimized())
            return {};
        ++windows_seen;
        if (!closing_buttons(w).isEmpty())
            ++windows_with_buttons;
        QWidget* view = area()->viewport();
        return cut_off(w, frame, view, view->rect());
    }
    // A modal dialog as it comes up: on the screen, its OK and Cancel in sight.
    void look_at_modal(QWidget& dialog)
    {
        const QRect screen = dialog.screen()->availableGeometry();
        QStringList out = cut_off(&dialog, &dialog, &dialog, dialog.rect());
        if (closing_buttons(&dialog).isEmpty())
            out << QStringLiteral("no OK or Cancel found");
        if (!screen.contains(dialog.frameGeometry()))
            out << QStringLiteral("frame at %1 off the screen %2")
                       .arg(QString::fromStdString(text_of(dialog.frameGeometry())),
                            QString::fromStdString(text_of(screen)));
        for (const QString& o : out)
            ADD_FAILURE() << dialog.metaObject()->className() << " \"" << dialog.windowTitle().toStdString()
                          << "\": " << o.toStdString();
    }
    // Back to the language of the case (a command may have switched it).
    void keep_language()
    {
        if (main->g().sprachserver->get_language() != GetParam().index)
            main->set_language(GetParam().index);
    }

    int windows_seen = 0;
    int windows_with_buttons = 0;
};

TEST_P(WindowSizes, EveryRegisteredWindowStandsInsideTheAreaWithItsButtonsInSight)
{
    start_small();
    ASSERT_FALSE(HasFatalFailure());
    DecliningBoxes decline;
    ModalLook modal([this](QWidget& d) { look_at_modal(d); });
    const QStringList kept = task_names();
    // The window set that opened with the connection first.
    for (const QString& task : kept)
        for (const QString& o : look_at(task))
            ADD_FAILURE() << task.toStdString() << ": " << o.toStdString();
    for (const QString& task : openers().tasks()) {
        SCOPED_TRACE(task.toStdString());
        if (kept.contains(task))
            continue;
        const QStringList before = task_names();
        openers().open_usual(task);
        flush_events();
        keep_language();
        // The window and any it opened in turn.
        QStringList opened;
        for (const QString& t : task_names())
            if (!before.contains(t))
                opened << t;
        for (const QString& t : opened)
            for (const QString& o : look_at(t))
                ADD_FAILURE() << t.toStdString() << ": " << o.toStdString();
        for (const QString& t : opened) {
            main->g().tasklist->close_task(t);
            if (!closed(t.toLatin1().constData()))
                remove_window(t);
        }
        main->req_save = main->req_reset = main->req_default_params = 0;
        EXPECT_TRUE(run_until([&] { return identified(); }));
    }
    EXPECT_GE(windows_seen, 40);
    EXPECT_GE(windows_with_buttons, 30);
}

// Every item of the menus, in the normal layout and in the operator's: each modal dialog it opens
// lies on the screen with its buttons in sight, and so does each window it leaves in the area
// (those the registry does not open among them, the report window and the communication log).
TEST_P(WindowSizes, EveryModalDialogOfTheMenusLiesOnTheScreenWithItsButtonsInSight)
{
    DecliningBoxes decline;
    ModalLook modal([this](QWidget& d) { look_at_modal(d); });
    QStringList items;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            if (!a->isEnabled())
                continue;
            SCOPED_TRACE(a->objectName().toStdString());
            items << a->objectName();
            a->trigger();
            flush_events();
            keep_language();
            main->req_save = main->req_reset = main->req_default_params = 0;
            for (int i = 0; i < 30; ++i)
                pass(1);
            run_until([&] { return identified(); });
        }
    };
    for (const bool operator_layout : {false, true}) {
        SCOPED_TRACE(operator_layout ? "operator's layout" : "normal layout");
        if (main) {
            main.reset();
            flush_events();
        }
        start_small(operator_layout);
        ASSERT_FALSE(HasFatalFailure());
        for (QAction* top : main->menuBar()->actions())
            if (top->isVisible() && top->menu())
                walk(top->menu());
        settle();
        QWidget* view = area()->viewport();
        for (QMdiSubWindow* f : area()->subWindowList()) {
            if (!f->isVisible() || f->isMinimized() || !f->widget())
                continue;
            ++windows_seen;
            for (const QString& o : cut_off(f->widget(), f, view, view->rect()))
                ADD_FAILURE() << f->widget()->objectName().toStdString() << ": " << o.toStdString();
        }
    }
    EXPECT_GE(items.size(), 60);
    EXPECT_GE(windows_seen, 30);
    // The parameter-file dialog, the port and baud-rate choices, the exit question and the log-in
    // of the operator's layout among them.
    for (const char* d : {"tvx::Tfile_io", "tvx::TDatenueber", "tvx::Tfo_baudswitch", "tvx::TExitQueryDlg", "tvx::TPassDlg"})
        EXPECT_TRUE(modal.seen.contains(QLatin1String(d))) << d << " not met: " << modal.seen.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowSizes,
                         ::testing::Values(Language{"deutsch", 0}, Language{"englisch", 1}, Language{"franzoesisch", 2}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
