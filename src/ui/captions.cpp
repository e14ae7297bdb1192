/*
 * Turns a window's caption table into visible texts. For each entry the text is built from its
 * number and flags, then set as a tool tip or as a caption, where the control's type decides which
 * property takes it.
 */
#include "ui/captions.h"

#include "core/gettext.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/updateform.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

namespace tvx {

namespace {

// The tab widget whose page `w` is (a page sits in the tab widget's inner stack).
QTabWidget* tab_of_page(QWidget* w)
{
    // A page's grandparent is the tab widget; indexOf then rules out other widgets nested equally
    // deep, which are no pages.
    QWidget* stack = w->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

bool set_caption(QObject* control, const QString& text)
{
    // The general QWidget case must come last: menus, group boxes, buttons and labels are widgets
    // too and would otherwise end there without their text.
    if (auto* a = qobject_cast<QAction*>(control)) {
        a->setText(text);
    } else if (auto* m = qobject_cast<QMenu*>(control)) {
        m->setTitle(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
        g->setTitle(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(control)) {
        l->setText(text);
    } else if (auto* w = qobject_cast<QWidget*>(control)) {
        if (QTabWidget* tabs = tab_of_page(w))
            tabs->setTabText(tabs->indexOf(w), text);
        else if (w->isWindow() || qobject_cast<tUpdateForm*>(w))
            w->setWindowTitle(text);
        else
            return false;
    } else {
        return false;
    }
    return true;
}

bool set_hint(QObject* control, const QString& text)
{
    if (auto* a = qobject_cast<QAction*>(control))
        a->setToolTip(text);
    else if (auto* w = qobject_cast<QWidget*>(control))
        w->setToolTip(text);
    else
        return false;
    return true;
}

}  // namespace

QString caption_text(int text, unsigned flags)
{
    QString t = get_text(text);
    // Runs before the suffixes are added: "&Open" with cap_no_amp and cap_dots becomes "Open...",
    // and cap_colon would still add its colon after the dots.
    if (flags & cap_no_amp)
        t = remove_char(QLatin1Char('&'), t);
    if (flags & cap_dots)
        t += QStringLiteral("...");
    if (flags & cap_colon)
        t += QLatin1Char(':');
    return t;
}

void apply_captions(const TCaptionTable& table)
{
    for (const TCaption& c : table) {
        // An entry with a null control is skipped without a report.
        if (!c.control)
            continue;
        const QString text = caption_text(c.text, c.flags);
        const bool done = (c.flags & cap_hint) ? set_hint(c.control, text) : set_caption(c.control, text);
        // The report does not end the loop, so the remaining entries still get their texts.
        if (!done)
            error_msg(QStringLiteral("fatal error: no caption for %1 \"%2\"")
                          .arg(QLatin1String(c.control->metaObject()->className()), c.control->objectName()));
    }
}

}  // namespace tvx
