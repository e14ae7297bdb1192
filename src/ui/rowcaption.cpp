#include "ui/rowcaption.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace tvx {

namespace {

QString plain_caption(QString t)
{
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    while (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

// The label in front of `input` in `layout` or in a layout nested in it.
const QLabel* row_label(QLayout* layout, QWidget* input)
{
    if (!layout)
        return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (auto* l = qobject_cast<QLabel*>(form->labelForField(input)))
            return l;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        const int at = grid->indexOf(input);
        if (at >= 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            for (int c = column - 1; c >= 0; --c)
                if (QLayoutItem* item = grid->itemAtPosition(row, c))
                    if (auto* l = qobject_cast<QLabel*>(item->widget()))
                        return l;
        }
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout);
        box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)) {
        // A row of its own: the label right in front of the input.
        const int at = box->indexOf(input);
        for (int i = at - 1; i >= 0; --i)
            if (QWidget* w = box->itemAt(i)->widget()) {
                if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
                    return l;
                break;
            }
    }
    for (int i = 0; i < layout->count(); ++i)
        if (const QLabel* l = row_label(layout->itemAt(i)->layout(), input))
            return l;
    return nullptr;
}

}  // namespace

QString row_caption(const QWidget* input)
{
    if (!input || !input->parentWidget())
        return {};
    auto* in = const_cast<QWidget*>(input);
    for (const QLabel* l : input->window()->findChildren<QLabel*>())
        if (l->buddy() == input)
            return plain_caption(l->text());
    for (QWidget* w = input->parentWidget(); w; w = w->parentWidget()) {
        if (const QLabel* l = row_label(w->layout(), in))
            return plain_caption(l->text());
        if (w->isWindow())
            break;
    }
    // An input without a label of its own is named by the group box around it.
    for (QWidget* w = input->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(w); box && !box->title().trimmed().isEmpty())
            return plain_caption(box->title());
    return {};
}

}  // namespace tvx
