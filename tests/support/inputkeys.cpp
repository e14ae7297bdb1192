#include "support/inputkeys.h"

#include "ui/driveinput.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/scrollnumber.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>

namespace tvx::test {

namespace {

// The end of [lo, hi] farther from `v`: it differs from what the input shows even after the
// shown value was rounded to its decimals (the nearer end may show the same text).
template <class T>
T farther_end(T v, T lo, T hi)
{
    return std::fabs(static_cast<double>(v - lo)) >= std::fabs(static_cast<double>(hi - v)) ? lo : hi;
}

// Tab reaches the control or a part of it (the options of a group).
bool takes_tab(QWidget* w)
{
    if (w->focusPolicy() & Qt::TabFocus)
        return true;
    for (QWidget* c : w->findChildren<QWidget*>())
        if ((c->focusPolicy() & Qt::TabFocus) && c->isEnabled() && c->isVisible())
            return true;
    return false;
}

// The other options of an option that is an input of its own: the radio buttons beside it that
// it excludes, as the user reaches them.
QList<QRadioButton*> other_options(QRadioButton* r)
{
    QList<QRadioButton*> others;
    if (!r->autoExclusive() || !r->parentWidget())
        return others;
    for (QRadioButton* o : r->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (o != r && o->autoExclusive() && o->isEnabled() && o->isVisible())
            others << o;
    return others;
}

}  // namespace

QWidget* key_target(TDriveInput* in)
{
    QWidget* w = in->input_widget();
    if (auto* r = qobject_cast<QRadioButton*>(w); r && !r->isChecked())
        for (QRadioButton* o : other_options(r))
            if (o->isChecked())
                return o;
    return w;
}

bool key_changeable(TDriveInput* in)
{
    QWidget* w = in->input_widget();
    if (!w || !w->isEnabled() || !w->isVisible() || !takes_tab(w))
        return false;
    if (qobject_cast<QCheckBox*>(w))
        return true;
    if (auto* r = qobject_cast<QRadioButton*>(w))
        return !other_options(r).isEmpty() && (r->isChecked() || key_target(in) != w);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->count() > 1 && c->currentIndex() >= 0;
    if (auto* g = dynamic_cast<TUpdateRadioGroup*>(in))
        return g->Items().size() > 1 && g->ItemIndex() >= 0;
    if (auto* n = dynamic_cast<TInput32Base*>(in))
        return n->MinValue() < n->MaxValue();
    if (auto* n = dynamic_cast<Tscrollnumber*>(in))
        return n->MinValue() < n->MaxValue() && !n->ReadOnly();
    if (auto* n = dynamic_cast<TInbox*>(in))
        return n->get_min() < n->get_max() && n->Viewing() == tInboxView::view_dec;
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->minimum() < s->maximum();
    return false;
}

void key_other_value(TDriveInput* in)
{
    QWidget* w = in->input_widget();
    QWidget* f = QApplication::focusWidget();
    if (qobject_cast<QCheckBox*>(w)) {
        QTest::keyClick(f, Qt::Key_Space);
        return;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QTest::keyClick(f, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
        return;
    }
    if (auto* r = qobject_cast<QRadioButton*>(w)) {
        // An arrow key moves to the next option and chooses it; the other way round where there
        // is none that way.
        const bool was = r->isChecked();
        QTest::keyClick(f, Qt::Key_Down);
        if (r->isChecked() == was)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        return;
    }
    if (auto* g = dynamic_cast<TUpdateRadioGroup*>(in)) {
        QTest::keyClick(f, g->ItemIndex() + 1 < g->Items().size() ? Qt::Key_Down : Qt::Key_Up);
        return;
    }
    if (auto* s = qobject_cast<QSpinBox*>(w)) {
        QTest::keyClick(f, s->value() < s->maximum() ? Qt::Key_Up : Qt::Key_Down);
        QTest::keyClick(f, Qt::Key_Return);
        return;
    }
    QString text;
    if (auto* n = dynamic_cast<Tscrollnumber*>(in))
        text = QString::number(farther_end(n->Value(), n->MinValue(), n->MaxValue()), 'f', n->Fraktal_act());
    else if (auto* n = dynamic_cast<TInbox*>(in))
        text = QString::number(static_cast<double>(farther_end(n->Value(), n->get_min(), n->get_max())), 'f', 6);
    else if (auto* n = dynamic_cast<TInput32Base*>(in))
        text = QString::number(farther_end(n->Value(), n->MinValue(), n->MaxValue()), 'f', 6);
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f, text);
    QTest::keyClick(f, Qt::Key_Return);
}

}  // namespace tvx::test
