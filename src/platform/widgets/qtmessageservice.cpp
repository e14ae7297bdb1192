#include "platform/widgets/qtmessageservice.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tvx {

namespace {

QStyle::StandardPixmap icon_pixmap(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::warning: return QStyle::SP_MessageBoxWarning;
    case MessageIcon::error: return QStyle::SP_MessageBoxCritical;
    case MessageIcon::question: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

QStyle::StandardPixmap button_glyph(int kind)
{
    switch (kind) {
    case 0: case 9: return QStyle::SP_DialogYesButton;
    case 1: case 8: return QStyle::SP_DialogNoButton;
    case 2: return QStyle::SP_DialogOkButton;
    case 3: return QStyle::SP_DialogCancelButton;
    case 4: return QStyle::SP_DialogAbortButton;
    case 5: return QStyle::SP_DialogRetryButton;
    case 6: return QStyle::SP_DialogIgnoreButton;
    case 7: return QStyle::SP_DialogYesToAllButton;
    case 10: return QStyle::SP_DialogHelpButton;
    default: return QStyle::SP_DialogOkButton;
    }
}

// The message text, drawn with the same flags it was measured with, so that the lines break
// exactly where the measurement said and nothing is cut off.
class MessageText : public QLabel {
public:
    static constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), flags, text());
    }
};

// The box: Enter presses the focused button (the default one, else the first, when the box
// opens), or the default button when no button has the focus; Esc presses the first cancel
// button, else Abort, else the one button of a box with only one; closing it by the frame
// gives Cancel.
class MessageDialog : public QDialog {
public:
    using QDialog::QDialog;
    int cancel_result = mr_none;
    QPushButton* default_button = nullptr;
    std::uint32_t help_context = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape) {
            if (cancel_result != mr_none)
                done(cancel_result);
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            QPushButton* target = focused && focused->parent() == this ? focused : default_button;
            if (target)
                target->click();
            e->accept();
            return;
        }
        QDialog::keyPressEvent(e);
    }
    void reject() override { done(mr_cancel); }
    // The style draws a button's focus frame only after the keyboard moved the focus once; the
    // button Return presses shows it from the start.
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
};

// The top-left corner of a box of `size` centred over the window that asked, all of it on
// that window's screen; on the screen's centre without a window.
QPoint centred_place(const QSize& size, const QWidget* over, const QRect& screen_rect)
{
    if (!over || !over->isVisible())
        return screen_rect.center() - QPoint(size.width() / 2, size.height() / 2);
    const QRect window(over->mapToGlobal(QPoint(0, 0)), over->size());
    const QScreen* screen = over->screen();
    const QRect room = screen ? screen->availableGeometry() : screen_rect;
    const QPoint corner = window.center() - QPoint(size.width() / 2, size.height() / 2);
    return {std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())),
            std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()))};
}

// Windows texts break lines with CR; Qt breaks them at LF.
QString display_text(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

}  // namespace

QDialog* QtMessageService::build_dialog(const MessageRequest& request, QWidget* parent, const QWidget* over)
{
    auto* dlg = new MessageDialog(parent);
    dlg->setWindowTitle(request.caption);
    // Dialog frame with the system menu only: a close box, no minimise, maximise or help.
    dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
    dlg->setModal(true);
    dlg->help_context = request.help_context;

    QFont font = dlg->font();
    if (!request.plain)
        font.setBold(true);
    dlg->setFont(font);
    const QFontMetrics fm(font);
    // Dialog units: a quarter of the average character width, an eighth of the height.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int avg_w = fm.horizontalAdvance(alphabet) / 52;
    const int char_h = fm.height();
    auto hx = [&](int du) { return (du * avg_w + 2) / 4; };
    auto vy = [&](int du) { return (du * char_h + 4) / 8; };
    const int h_margin = hx(8), v_margin = vy(6), h_spacing = hx(8), v_spacing = vy(8);
    const int btn_w = hx(65), btn_h = vy(16), btn_spacing = hx(8);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screen_rect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QString text = display_text(request.text);
    // Lines break at half the screen width; a longer text makes the box taller, not wider.
    const QRect text_rect = text.isEmpty() ? QRect()
                                           : fm.boundingRect(QRect(0, 0, screen_rect.width() / 2, 0),
                                                             MessageText::flags, text);
    const int text_w = std::max(0, text_rect.right() + 1);
    int text_h = std::max(0, text_rect.bottom() + 1);

    const bool has_icon = request.icon != MessageIcon::none;
    int client_w;
    if (!has_icon) {
        client_w = text_w + 3 * h_margin;
    } else {
        client_w = text_w + 32 + h_spacing + 2 * h_margin;
        text_h = std::max(text_h, 32);
    }
    const int client_h = text_h + btn_h + v_spacing + 2 * v_margin;

    int text_left = h_margin;
    if (has_icon) {
        auto* icon = new QLabel(dlg);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setPixmap(dlg->style()->standardIcon(icon_pixmap(request.icon)).pixmap(32, 32));
        icon->setGeometry(h_margin, v_margin, 32, 32);
        text_left = h_margin + 32 + h_spacing;
    }
    auto* label = new MessageText(dlg);
    label->setObjectName(QStringLiteral("message"));
    label->setTextFormat(Qt::PlainText);  // a "<" in a message is text, not markup
    label->setWordWrap(true);
    label->setText(text);
    label->setFont(font);
    label->setGeometry(text_left, v_margin, text_w, text_h);

    // Each button is as wide as its caption needs (at least the usual width), so a box with
    // sentences as choices shows them whole.
    std::vector<QPushButton*> made;
    std::vector<int> widths;
    int row_w = 0;
    for (const MessageButton& b : request.buttons) {
        auto* pb = new QPushButton(dlg->style()->standardIcon(button_glyph(b.kind)), b.caption, dlg);
        pb->setFont(font);
        made.push_back(pb);
        widths.push_back(std::max(btn_w, pb->sizeHint().width()));
        row_w += widths.back() + (row_w ? btn_spacing : 0);
    }
    if (client_w - 2 * h_margin < row_w)
        client_w = row_w + 2 * h_margin;
    int x = (client_w - row_w) / 2;
    const int y = v_margin + text_h + v_spacing;
    QPushButton* first = nullptr;
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const MessageButton& b = request.buttons[i];
        QPushButton* pb = made[i];
        pb->setObjectName(QStringLiteral("button%1").arg(b.kind));
        pb->setGeometry(x, y, widths[i], btn_h);
        pb->setAutoDefault(false);
        x += widths[i] + btn_spacing;
        const int result = b.result;
        if (result != mr_none)
            QObject::connect(pb, &QPushButton::clicked, dlg, [dlg, result] { dlg->done(result); });
        else if (b.kind == 10)
            QObject::connect(pb, &QPushButton::clicked, dlg, [dlg] { show_help_context(dlg->help_context); });
        if (b.is_default && !dlg->default_button)
            dlg->default_button = pb;
        if (b.is_cancel && dlg->cancel_result == mr_none)
            dlg->cancel_result = result;
        if (!first)
            first = pb;
    }
    // Without a Cancel, Esc still leaves the box the way that changes nothing: Abort (a range
    // question), or the box's one answer (a box with OK alone).
    if (dlg->cancel_result == mr_none) {
        const auto closing = std::count_if(request.buttons.begin(), request.buttons.end(),
                                           [](const MessageButton& b) { return b.result != mr_none; });
        for (const MessageButton& b : request.buttons)
            if (b.result == mr_abort || (closing == 1 && b.result != mr_none)) {
                dlg->cancel_result = b.result;
                break;
            }
    }
    // Tab order is the order of creation; the default button (else the first) has the focus
    // when the box opens, so Return presses it.
    if (QPushButton* focus = dlg->default_button ? dlg->default_button : first)
        focus->setFocus();
    dlg->setFixedSize(client_w, client_h);
    if (request.left < 0 || request.top < 0)
        dlg->move(centred_place(QSize(client_w, client_h), over, screen_rect));
    else
        dlg->move(request.left, request.top);
    return dlg;
}

namespace {

// The window (an MDI child's frame, else the top-level window) the user worked in.
QWidget* working_window(QWidget* focus)
{
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w))
            return frame;
    return focus ? focus->window() : nullptr;
}

QWidget* first_focusable(QWidget* window)
{
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (window->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible())
            return w;
    return nullptr;
}

// After a box: the window the user worked in has the focus again, so its keys (its
// &-letters) act at once, also when the caller disabled the widget that asked.
void give_focus_back(QWidget* window, QWidget* before)
{
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && window->isAncestorOf(focus))
        return;  // it has it
    if (focus && focus->window() != window->window())
        return;  // the user works in another window by now
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window); frame && frame->mdiArea())
        frame->mdiArea()->setActiveSubWindow(frame);
    window->window()->activateWindow();
    QWidget* target =
        before && before->isEnabled() && before->isVisible() && window->isAncestorOf(before) ? before : first_focusable(window);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

}  // namespace

int QtMessageService::show(const MessageRequest& request)
{
    QPointer<QWidget> before = QApplication::focusWidget();
    QPointer<QWidget> window = working_window(before);
    QWidget* asked = window ? window.data() : QApplication::activeWindow();
    QDialog* dlg = build_dialog(request, QApplication::activeWindow(), asked);
    const int result = dlg->exec();
    delete dlg;
    // Once the caller has acted on the answer.
    if (window && window != QApplication::activeModalWidget())
        QTimer::singleShot(0, window, [window, before] {
            if (window)
                give_focus_back(window, before);
        });
    return result == 0 ? mr_cancel : result;
}

static QString filter_text(const FileDialogRequest& r) { return r.filters.join(QStringLiteral(";;")); }

static QString initial_path(const FileDialogRequest& r)
{
    if (r.file_name.isEmpty())
        return r.folder;
    if (r.folder.isEmpty())
        return r.file_name;
    return r.folder + QLatin1Char('/') + r.file_name;
}

QString QtMessageService::open_file_name(const FileDialogRequest& r)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), r.title, initial_path(r), filter_text(r));
}

QString QtMessageService::save_file_name(const FileDialogRequest& r)
{
    QFileDialog dlg(QApplication::activeWindow(), r.title, initial_path(r), filter_text(r));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!r.default_suffix.isEmpty())
        dlg.setDefaultSuffix(r.default_suffix);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirm_overwrite);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().front();
}

QString QtMessageService::existing_folder(const FileDialogRequest& r)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), r.title, r.folder);
}

QColor QtMessageService::choose_color(const QColor& initial, const QString& title)
{
    return QColorDialog::getColor(initial, QApplication::activeWindow(), title);
}

}  // namespace tvx
