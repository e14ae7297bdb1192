// The display units in the real main window: decimals typed for every quantity, then Escape;
// the restore is read back and said in a real message box, answered by the user's Return,
// while an observer reads every widget of the program pass by pass (as an assistive tool or a
// screen reader does). Nothing may be left behind that points at what the restore freed.
#include "setup/p_units_dlg.h"
#include "support/userinput.h"
#include "testbed_fixture.h"
#include "ui/scrollnumber.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

namespace tvx::test {
namespace {

class UnitsRestore : public TestbedFixture {
protected:
    // Reads what a user sees of every widget.
    static int observe()
    {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets()) {
            n += w->isVisible() ? 1 : 0;
            (void)w->windowTitle();
            (void)w->toolTip();
            if (auto* l = qobject_cast<QLabel*>(w))
                (void)l->text();
            if (auto* e = qobject_cast<QLineEdit*>(w))
                (void)e->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                (void)b->text();
            // As an assistive tool reads it.
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
                (void)a->text(QAccessible::Name);
                (void)a->text(QAccessible::Value);
                for (int c = 0; c < a->childCount(); ++c)
                    if (QAccessibleInterface* child = a->child(c))
                        (void)child->text(QAccessible::Name);
            }
        }
        return n;
    }
    // Passes with the observer between them and the real event loop running.
    void watch(int passes)
    {
        for (int i = 0; i < passes; ++i) {
            pass(20);
            observe();
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(UnitsRestore, DecimalsOfEveryQuantityThenEscapeLeaveNothingDangling)
{
    QAccessible::setActive(true);
    start_shown(Panel::quiet, Level::expert);
    ASSERT_FALSE(HasFatalFailure());
    qint32 before[3] = {};
    const char* const objects[3] = {"rs232_unit_x_decimals", "rs232_unit_n_decimals", "rs232_unit_a_decimals"};
    for (int q = 0; q < 3; ++q)
        before[q] = value(objects[q]);
    boxes.allow(QStringLiteral("adapt the input limits"), mr_no);
    openers().open_usual(QStringLiteral("p_units"));
    auto* dlg = qobject_cast<Tp_units_Dlg*>(main->g().tasklist->find(QStringLiteral("p_units")));
    ASSERT_NE(dlg, nullptr);
    QPointer<Tp_units_Dlg> alive(dlg);
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && !dlg->busy() && dlg->in_dec_a->isEnabled(); }, 20000))
        << int(dlg->get_state()) << dlg->busy();
    // The page of the decimals, by a click on its tab.
    QTabBar* bar = dlg->pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    ASSERT_EQ(dlg->pages->currentIndex(), 1);
    for (int q = 0; q < 3; ++q) {
        Tscrollnumber* field = q == 0 ? dlg->in_dec_x : q == 1 ? dlg->in_dec_n : dlg->in_dec_a;
        ASSERT_TRUE(tab_to(field)) << q << " enabled " << field->isEnabled() << " visible " << field->isVisible() << " focus "
                                   << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        watch(200);
        EXPECT_EQ(value(objects[q]), 5) << objects[q];
    }
    QStringList said;
    {
        RealBoxes real;
        ModalUser user({ModalUser::keys({Qt::Key_Return}), ModalUser::keys({Qt::Key_Return}), ModalUser::keys({Qt::Key_Return})}, 20000);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(run_until([&] {
            observe();
            return main->g().tasklist->find(QStringLiteral("p_units")) == nullptr;
        }, 20000));
        // Two seconds of the program going on, watched (the box that asks whether to adapt
        // the input limits answered by Return as well).
        watch(100);
        flush_events();
        QTest::qWait(2000);
        watch(100);
        flush_events();
        said = user.texts();
    }
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(said.join(QLatin1Char('|')).contains(get_text(tx::old_values_restored_51))) << said.join(QLatin1Char('|')).toStdString();
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(value(objects[q]), before[q]) << objects[q];
}

}  // namespace
}  // namespace tvx::test
