// Where the windows stand in the real main window at its shipped size: the operator's window
// set with the error window open, and every open window across changes of language.
#include "app/testbed.h"
#include "core/gettext.h"
#include "core/user_level.h"
#include "diag/diagopeners.h"
#include "emulator/livedrive.h"
#include "testbed_fixture.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"
#include "zuba/zubaopeners.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

class WindowPlacesTest : public TestbedFixture {
protected:
    // The main window as shipped, shown, with the real watching windows.
    void start_shipped()
    {
        start();
        ASSERT_FALSE(HasFatalFailure());
        register_diag_openers();
        register_zuba_openers();
        main->resize(main->g().main_width, main->g().main_height);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    QMdiArea* area() const { return main->findChild<QMdiArea*>(); }
    static QMdiSubWindow* frame_of(QWidget* w) { return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr; }
    tUpdateForm* window(const char* task) const { return main->g().tasklist->find(QLatin1String(task)); }
};

// The windows a commissioning engineer keeps open while changing the language: each takes the
// size of its texts in every language, grows and shrinks back, stays inside the area and keeps
// its place in the stacking.
TEST_F(WindowPlacesTest, ALanguageSwitchFitsEachWindowToItsTextsBothWays)
{
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run_until([&] { return identified(); }));
    main->g().set_expert(true);
    boxes.allow(QString());  // whatever the windows ask while they read is not the point here
    main->set_language(0);
    QList<QWidget*> opened;
    const std::pair<const char*, const char*> items[] = {
        {"men_PP_referenzpos", "refpos"}, {"men_P_Sicherheitsparameter", "Securitydlg"}, {"men_exp_bitanzeige", "bitanzeige"}};
    for (const auto& [item, task] : items) {
        QAction* a = main->action(QLatin1String(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
        run_until([] { return false; }, 300);
        flush_events();
        opened << window(task);
        ASSERT_NE(opened.back(), nullptr) << task;
    }
    // The homing window was opened first: newer windows lie above it.
    const QList<QMdiSubWindow*> order = area()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_GE(order.size(), 6);
    const QSize room = area()->viewport()->size();
    const auto sizes = [&] {
        QList<QSize> out;
        for (QMdiSubWindow* f : order)
            out << f->size();
        return out;
    };
    // One round first: a window that had not taken its full size yet gets it.
    QList<QSize> first[3];
    int round = 0;
    for (int language : {2, 1, 0, 2, 1, 0, 2}) {
        main->set_language(static_cast<std::uint8_t>(language));
        run_until([] { return false; }, 50);
        flush_events();
        const QList<QSize> now = sizes();
        if (++round > 2 && first[language].isEmpty()) {
            first[language] = now;
        } else if (round > 2) {
            EXPECT_EQ(now, first[language]) << "language " << language;
        }
        EXPECT_EQ(area()->subWindowList(QMdiArea::StackingOrder), order) << "language " << language;
        for (QMdiSubWindow* f : order) {
            if (f->isMinimized())
                continue;
            const QString name = f->widget()->objectName();
            EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(f->geometry()))
                << name.toStdString() << " language " << language;
            // Nothing of the windows opened here is cut off: each has the room its texts need.
            if (opened.contains(f->widget())) {
                EXPECT_GE(f->width(), f->minimumSizeHint().width()) << name.toStdString() << " language " << language;
                EXPECT_GE(f->height(), f->minimumSizeHint().height()) << name.toStdString() << " language " << language;
            }
        }
    }
    // French needs more room than German somewhere, and German gets it back.
    EXPECT_NE(first[0], first[2]);
}

// The operator's windows as the main window opens them at its shipped size, with the error
// window open over them: every button of the command panel (the stops among them) stays
// visible, and nothing lies over the error window's buttons.
TEST_F(WindowPlacesTest, TheOperatorSetLeavesStopButtonsAndInputsFree)
{
    edit_settings([](IniFile& ini) { ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), true); });
    m_emu.set_value(QStringLiteral("seqc_opmode"), 16);
    start_shipped();
    ASSERT_FALSE(HasFatalFailure());
    main->g().user_level->set_user_level(0);
    ASSERT_TRUE(run_until([&] { return identified(); }));
    m_emu.model<emu::LiveDrive>()->raise_error(3);
    tUpdateForm* error = window("fehler");
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(run_until([&] { return !frame_of(error)->isMinimized() && error->isVisible(); }, 5000));
    flush_events();
    // What lies above a widget of the area at its centre.
    const auto covered = [&](QWidget* w) {
        const QPoint centre = w->mapTo(area()->viewport(), w->rect().center());
        QWidget* top = area()->viewport()->childAt(centre);
        return top && top != w && !w->isAncestorOf(top) ? top : nullptr;
    };
    tUpdateForm* panel = window("kommand_zuba");
    ASSERT_NE(panel, nullptr);
    // Every button of the panel: the stops, the jog buttons (a jog stops on release) and Off.
    int buttons = 0;
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(panel)) {
            ++buttons;
            const QWidget* top = covered(b);
            EXPECT_EQ(top, nullptr) << b->objectName().toStdString() << " under "
                                    << (top ? (top->metaObject()->className() + (" " + top->objectName()).toStdString()) : "");
        }
    EXPECT_GE(buttons, 11);
    // No window lies over the error window, and the error window over no stop button (above).
    for (QAbstractButton* b : error->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(error)) {
            EXPECT_EQ(covered(b), nullptr) << b->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace tvx::test
