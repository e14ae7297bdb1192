/*
 * Lets a test run the program without a user, steered by environment variables and recorded line
 * by line in a log file. While TVX_E2E_LOG names no file, nothing is logged and the clock, the
 * user steps and the dialog watcher are not installed. One timer plays the listed steps in order,
 * another answers modal dialogs, and the message service answers boxes and file dialogs itself.
 * They meet in e2e_event: what each of them reports goes into one list, and an "until:" step waits
 * on that list.
 */
#include "app/e2elog.h"

#include "platform/tickclock.h"
#include "platform/widgets/qtmessageservice.h"
#include "ui/openers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace tvx {

namespace {
QString log_path()
{
    // Read once, at the first call; a later change of the variable has no effect on this run. An
    // unset variable gives an empty path, which e2e_active takes as switched off.
    static const QString path = QString::fromLocal8Bit(std::getenv("TVX_E2E_LOG"));
    return path;
}
}  // namespace

bool e2e_active() { return !log_path().isEmpty(); }

namespace {
// The events of this run, for the steps that wait for one.
QStringList& events_so_far()
{
    static QStringList events;
    return events;
}
}  // namespace

void e2e_event(const QString& line)
{
    if (!e2e_active())
        return;
    // Kept before the file is opened, so an "until:" step still sees the event when the log cannot
    // be written. The list holds the text with its line breaks.
    events_so_far() << line;
    // Opened and closed for each event, so the lines so far are in the file while the program
    // still runs or after it has crashed.
    QFile f(log_path());
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    QString one = line;
    // Keeps one event on one line of the log. Each character is replaced by itself, so a "\r\n"
    // becomes two spaces.
    one.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextStream(&f) << one << '\n';
}

void e2e_install_clock()
{
    // Every time-out of the program reads this clock; the idle loop never sleeps longer than
    // a few real milliseconds, so the deadlines come k times sooner.
    class Scaled final : public TickSource {
    public:
        explicit Scaled(int factor) : m_factor(factor) {}
        Tick now() const override
        {
            using namespace std::chrono;
            // Multiplied before the division, so fractions of a millisecond are not lost: 1500 µs
            // at factor 10 give 15 ms, where dividing first would give 10.
            return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * m_factor / 1000;
        }

    private:
        int m_factor;
    };
    if (!e2e_active())
        return;
    bool ok = false;
    const int factor = QString::fromLocal8Bit(std::getenv("TVX_E2E_TIME_SCALE")).toInt(&ok);
    // A missing or unreadable factor, or one outside 2 to 100, leaves the clock in use as it is.
    if (!ok || factor < 2 || factor > 100)
        return;
    // Static because set_tick_source gets its address and the clock must outlive this function.
    // Its readings are a multiple of the steady clock, so they cannot be compared with ticks taken
    // from another source before.
    static Scaled clock(factor);
    set_tick_source(&clock);
}

QString e2e_take_action()
{
    // The action is handed out once per run; each later call gets an empty string. A call while
    // logging is off does not use it up.
    static bool taken = false;
    if (taken || !e2e_active())
        return {};
    taken = true;
    return QString::fromLocal8Bit(std::getenv("TVX_E2E_ACTION"));
}

// Tries the first step of the list every 100 ms and removes it only when it could be carried out.
// A step whose window or button is not there yet therefore waits, without a time limit, and holds
// back those behind it.
void e2e_user_steps(const QStringList& steps, QObject* parent, const std::function<QAction*(const QString&)>& menu_item)
{
    if (!e2e_active() || steps.isEmpty())
        return;
    auto* timer = new QTimer(parent);
    // Shared, because the lambda's own captures are const and the list must shrink from one tick
    // to the next.
    auto left = std::make_shared<QStringList>(steps);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, left, menu_item] {
        // A modal loop opened by the last step may fire the timer once more before its
        // deletion comes round.
        if (left->isEmpty())
            return;
        const QString step = left->first();
        // Everything after the first colon, so the target may hold colons itself: "until:box:
        // Save" waits for "box: Save".
        const QString target = step.section(QLatin1Char(':'), 1);
        bool done = false;
        if (step.startsWith(QLatin1String("menu:"))) {
            if (QAction* a = menu_item(target); a && a->isEnabled()) {
                // Once this step is over: an item that opens a modal window must leave the
                // next steps free to act in it.
                QTimer::singleShot(0, a, [a = QPointer<QAction>(a)] {
                    if (a)
                        a->trigger();
                });
                // Done as soon as the trigger is queued, so the "user:" line stands in the log
                // before anything the menu item causes.
                done = true;
            }
        } else if (step.startsWith(QLatin1String("click:"))) {
            const QString name = target.section(QLatin1Char('#'), 0, 0);
            // "click:mode#2" takes the third radio button inside the widget "mode", counted from 0
            // in the order of its children. Without "#" the item is -1 and the named widget must
            // be the button itself.
            const int item = target.contains(QLatin1Char('#')) ? target.section(QLatin1Char('#'), 1).toInt() : -1;
            for (QWidget* w : QApplication::allWidgets()) {
                if (w->objectName() != name || !w->isVisible() || !w->isEnabled())
                    continue;
                QAbstractButton* b = qobject_cast<QAbstractButton*>(w);
                if (item >= 0) {
                    const QList<QRadioButton*> items = w->findChildren<QRadioButton*>();
                    b = item < items.size() ? items[item] : nullptr;
                }
                if (b && b->isVisible() && b->isEnabled()) {
                    // Runs the button's handlers inside this step, so their events are logged
                    // before the "user:" line. The loop must end after it, as a handler may delete
                    // widgets that the list still points to.
                    b->click();
                    done = true;
                    break;
                }
            }
        } else if (step.startsWith(QLatin1String("press:"))) {
            // The left mouse button goes down on the button and stays down (a jog held).
            for (QWidget* w : QApplication::allWidgets()) {
                if (w->objectName() != target || !w->isVisible() || !w->isEnabled())
                    continue;
                const QPointF at(w->width() / 2.0, w->height() / 2.0);
                QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(w, &press);
                done = true;
                break;
            }
        } else if (step.startsWith(QLatin1String("type:"))) {
            // Into the input of that name, as the user types: its text replaced, then Return.
            const QString name = target.section(QLatin1Char('='), 0, 0);
            // "type:limit=-12.5" puts "-12.5" into "limit"; further equal signs belong to the
            // text.
            const QString text = target.section(QLatin1Char('='), 1);
            for (QWidget* w : QApplication::allWidgets()) {
                auto* edit = qobject_cast<QLineEdit*>(w);
                if (!edit || w->objectName() != name || !w->isVisible() || !w->isEnabled() || edit->isReadOnly())
                    continue;
                edit->setFocus(Qt::OtherFocusReason);
                // The first key typed replaces the selected text. With no text after the "=" no
                // such key comes: the old text stays and only Return is sent.
                edit->selectAll();
                // Sends real key events instead of setting the text, so the input's validator and
                // key handling take part as they do for a user.
                const auto key = [edit](int code, const QString& t) {
                    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, t);
                    QApplication::sendEvent(edit, &press);
                    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, t);
                    QApplication::sendEvent(edit, &release);
                };
                for (const QChar c : text) {
                    const char l = c.toLatin1();
                    // '7' becomes Qt::Key_0 + 7, which is Qt::Key_7. A character without a code
                    // here is still entered, since the input takes it from the event's text.
                    key(c.isDigit() ? Qt::Key_0 + c.digitValue()
                        : l == '-'  ? Qt::Key_Minus
                        : l == '.'  ? Qt::Key_Period
                        : l == ','  ? Qt::Key_Comma
                                    : Qt::Key_unknown,
                        QString(c));
                }
                // Once this step is over: a range question it raises must leave the steps free.
                QTimer::singleShot(0, edit, [key] { key(Qt::Key_Return, QStringLiteral("\r")); });
                done = true;
                break;
            }
        } else if (step.startsWith(QLatin1String("close:"))) {
            // The window's close box: once this step is over.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == target && w->isVisible()) {
                    QTimer::singleShot(0, w, [w = QPointer<QWidget>(w)] {
                        if (w)
                            w->close();
                    });
                    // Says only that the close was asked for; a window that refuses to close does
                    // not hold up the steps.
                    done = true;
                    break;
                }
        } else if (step.startsWith(QLatin1String("open:"))) {
            // Once this step is over, as a menu item would.
            QTimer::singleShot(0, [target] { open_task(target); });
            done = true;
        } else if (step.startsWith(QLatin1String("await:"))) {
            // The test says when: a file of that name in the working folder.
            done = QFileInfo::exists(target);
        } else if (step.startsWith(QLatin1String("until:"))) {
            // Searches all events since the start and uses none up. An event logged before this
            // step began satisfies it at once, and so does a second "until:" for the same text.
            for (const QString& e : events_so_far())
                if (e.contains(target)) {
                    done = true;
                    break;
                }
        } else if (step.startsWith(QLatin1String("look:"))) {
            // What the user sees of a window: shown, its title and size.
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == target && w->isVisible()) {
                    e2e_event(QStringLiteral("seen %1 \"%2\" %3x%4")
                                  .arg(target, w->windowTitle())
                                  .arg(w->width())
                                  .arg(w->height()));
                    done = true;
                    break;
                }
        } else {
            // Dropped in this tick, since waiting for it would block the remaining steps for good.
            // It is still logged as a "user:" line.
            done = true;  // not a user step
        }
        if (!done)
            return;
        e2e_event(QStringLiteral("user: ") + step);
        left->removeFirst();
        if (left->isEmpty()) {
            timer->stop();
            // Not deleted directly, because this code runs inside the timer's own signal.
            timer->deleteLater();
        }
    });
    timer->start(100);
}

namespace {

// TVX_E2E_HOLD: a part of the text of a box, or of the class name or text of a dialog, that
// stays open as for a user who does not answer (until the program closes it).
bool held(const QString& text)
{
    const QString hold = QString::fromLocal8Bit(std::getenv("TVX_E2E_HOLD"));
    // The empty check comes first because every text contains an empty string: without it an unset
    // variable would hold every box.
    return !hold.isEmpty() && text.contains(hold);
}

}  // namespace

void e2e_install_dialog_watcher(QObject* parent)
{
    if (!e2e_active())
        return;
    auto* timer = new QTimer(parent);
    // Remembers the dialog handled last, so that it is logged and answered once and not every 50
    // ms. When another dialog opened above it has closed, the lower one counts as new again. The
    // QPointer turns null with the dialog, so a new one at the same address is not mistaken for
    // it.
    auto seen = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, timer, [seen] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || *seen == dlg)
            return;
        *seen = dlg;
        QStringList texts;
        for (const QLabel* l : dlg->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text();
        // A choice the test asks for (TVX_E2E_CHOOSE: a part of the choice's text).
        const QString choose = QString::fromLocal8Bit(std::getenv("TVX_E2E_CHOOSE"));
        // Chosen before the button is looked for, so the press below confirms this choice. Only
        // the first visible match is taken.
        if (!choose.isEmpty())
            for (QRadioButton* r : dlg->findChildren<QRadioButton*>())
                if (r->isVisible() && r->text().contains(choose)) {
                    r->setChecked(true);
                    texts << QStringLiteral("chosen: ") + r->text();
                    break;
                }
        if (held(QLatin1String(dlg->metaObject()->className())) || held(texts.join(QLatin1Char(' ')))) {
            e2e_event(QStringLiteral("dialog held %1: %2")
                          .arg(dlg->metaObject()->className(), texts.join(QStringLiteral(" | "))));
            return;
        }
        // Three passes in falling preference: an enabled default button, then one known by its
        // object name, then the first enabled one. In the first pass the last match wins, in the
        // others the first.
        QAbstractButton* press = nullptr;
        const QList<QPushButton*> buttons = dlg->findChildren<QPushButton*>();
        for (QPushButton* b : buttons)
            if (b->isVisible() && b->isEnabled() && b->isDefault())
                press = b;
        for (QPushButton* b : buttons)
            if (!press && b->isVisible() && (b->objectName() == QLatin1String("but_ok") || b->objectName() == QLatin1String("OKBtn")))
                press = b;
        for (QPushButton* b : buttons)
            if (!press && b->isVisible() && b->isEnabled())
                press = b;
        e2e_event(QStringLiteral("dialog %1: %2 -> %3")
                      .arg(dlg->metaObject()->className(), texts.join(QStringLiteral(" | ")),
                           press ? press->text() : QStringLiteral("(none)")));
        // Clicked after this tick has returned: Qt does not fire a timer again while its handler
        // still runs, so a dialog opened by the click would otherwise go unseen.
        if (press)
            QTimer::singleShot(0, press, [b = QPointer<QAbstractButton>(press)] {
                if (b)
                    b->click();
            });
    });
    timer->start(50);
}

E2EMessageService::E2EMessageService()
{
    const QString rules = QString::fromLocal8Bit(std::getenv("TVX_E2E_ANSWERS"));
    for (const QString& r : rules.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The last equal sign divides a rule, so the text part may contain others: "a=b=2" answers
        // boxes containing "a=b" with 2. Rules with no text part or no whole number as the result
        // are skipped.
        const int eq = r.lastIndexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        bool ok = false;
        const int result = r.mid(eq + 1).toInt(&ok);
        if (ok)
            m_rules.push_back({r.left(eq), result});
    }
}

int E2EMessageService::show(const MessageRequest& request)
{
    if (held(request.text)) {
        // The real box, open until someone (or the program's end) closes it.
        e2e_event(QStringLiteral("box held: %1").arg(request.text));
        static QtMessageService real;
        const int result = real.show(request);
        e2e_event(QStringLiteral("box held closed: %1 -> %2").arg(request.text).arg(result));
        return result;
    }
    // The first rule whose part occurs in the text decides, so narrower parts belong before wider
    // ones. Its result is not checked against the buttons of the box. Without a rule the default
    // button counts, then the first button, and mr_ok for a box without buttons.
    int result = mr_ok;
    bool chosen = false;
    for (const Rule& r : m_rules)
        if (request.text.contains(r.part)) {
            result = r.result;
            chosen = true;
            break;
        }
    if (!chosen && !request.buttons.empty()) {
        result = request.buttons.front().result;
        for (const MessageButton& b : request.buttons)
            if (b.is_default) {
                result = b.result;
                break;
            }
    }
    e2e_event(QStringLiteral("box: %1 -> %2").arg(request.text).arg(result));
    return result;
}

QString E2EMessageService::open_file_name(const FileDialogRequest& request)
{
    // The same name answers each open dialog of the run; the request's title only goes into the
    // log.
    const QString file = QString::fromLocal8Bit(std::getenv("TVX_E2E_FILE"));
    e2e_event(QStringLiteral("open file dialog: %1 -> %2").arg(request.title, file));
    return file;
}

QString E2EMessageService::save_file_name(const FileDialogRequest& request)
{
    const QString file = QString::fromLocal8Bit(std::getenv("TVX_E2E_SAVE_FILE"));
    e2e_event(QStringLiteral("save file dialog: %1 -> %2").arg(request.title, file.isEmpty() ? QStringLiteral("cancelled") : file));
    return file;
}

QString E2EMessageService::existing_folder(const FileDialogRequest& request)
{
    e2e_event(QStringLiteral("folder dialog: %1 -> cancelled").arg(request.title));
    return {};
}

QColor E2EMessageService::choose_color(const QColor& initial, const QString& title)
{
    // Opens the real dialog, unlike the file dialogs, and waits until it is closed. Cancelling
    // gives an invalid colour, which goes back to the caller unchanged.
    const QColor c = QColorDialog::getColor(initial, QApplication::activeWindow(), title);
    e2e_event(QStringLiteral("colour dialog: %1 -> %2").arg(title, c.isValid() ? c.name() : QStringLiteral("cancelled")));
    return c;
}

}  // namespace tvx
