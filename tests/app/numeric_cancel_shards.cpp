// Every numeric input of every window the opener registry opens, on the shipped data, in
// windows framed inside the main window's area as the program shows them, worked by real keys
// and mouse clicks; what the emulated drive holds afterwards is what counts:
//   - Return and Tab on an untouched value write nothing, also where the drive's value has
//     more digits than the input shows (each object the input writes is put one drive unit
//     beside a value the input shows before the window opens);
//   - digits typed into a spin edit and then Up: the typed value plus one step;
//   - digits typed without Enter, then the window's Cancel button (a click), Escape or the
//     close box of its frame (a click), one way per input in turn: the window closes and the
//     drive holds what it held before the typing.
//   - an entry beyond a limit, answered at the real range question by Escape, by its Abort
//     button and by Return (OK), each window in German, French or English in turn: Escape and
//     Abort write nothing at all, OK writes the limit, and the question speaks the language;
//   - another value of the window typed so that the ranges of others move: Return and Tab on
//     those untouched write nothing and leave the value as the drive holds it, also one now
//     outside its new range.
// The objects an input writes are learnt from the wire (a value typed and taken with Return).
// One CTest entry per shard of the windows, so ctest -j spreads them.
#include "shipped_windows.h"

#include "emulator/objecttable.h"
#include "support/userinput.h"
#include "ui/numedit.h"
#include "ui/windowkeys.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <iostream>
#include <set>

namespace tvx::test {
namespace {

constexpr int k_shards = 6;

// An object the drive holds, in one position set (-1: not a position-set field).
struct Held {
    QString name;
    int set = -1;
    bool operator<(const Held& o) const { return std::tie(name, set) < std::tie(o.name, o.set); }
};

class NumericCancelSweep : public FramedWindowsTest, public ::testing::WithParamInterface<int> {
protected:

    // The objects (and position sets) written since the mark, from the wire.
    std::set<Held> written_since(int mark) const
    {
        std::set<Held> out;
        const QString pointer = address(QStringLiteral("posi_bus0_pointer"));
        const QStringList lines = wire();
        int set = -1;
        for (int i = mark; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(QLatin1Char(':'));
            if (f.size() < 3 || f[0] != QLatin1String("ow"))
                continue;
            const bool with_module = f.size() >= 4;
            const QString adr = with_module ? f[2] : f[1];
            const QString value = with_module ? f[3] : f[2];
            if (adr.compare(pointer, Qt::CaseInsensitive) == 0) {
                set = static_cast<int>(value.toUInt(nullptr, 16));
                continue;
            }
            const std::uint8_t module = with_module ? static_cast<std::uint8_t>(f[1].toUInt()) : 0;
            const CatalogueEntry* e = catalogue.find(static_cast<std::uint16_t>(adr.toUInt(nullptr, 16)), module);
            if (e)
                out.insert({e->name, e->pos ? set : -1});
        }
        return out;
    }

    qint32 held(const Held& h) const
    {
        qint32 v = 0;
        if (h.set >= 0)
            drive.value_in_set(h.name, h.set, &v);
        else
            drive.value(h.name, &v);
        return v;
    }
    void put(const Held& h, qint32 v)
    {
        if (h.set >= 0)
            drive.set_value_in_set(h.name, h.set, v);
        else
            drive.set_value(h.name, v);
    }
    std::map<Held, qint32> snapshot(const std::set<Held>& objects) const
    {
        std::map<Held, qint32> out;
        for (const Held& h : objects)
            out[h] = held(h);
        return out;
    }
    // What differs from the snapshot now, for the failure message; empty when nothing does.
    QString differences(const std::map<Held, qint32>& before) const
    {
        QStringList out;
        for (const auto& [h, v] : before)
            if (const qint32 now = held(h); now != v)
                out << QStringLiteral("%1%2 %3 -> %4")
                           .arg(h.name, h.set >= 0 ? QStringLiteral("[%1]").arg(h.set) : QString())
                           .arg(v)
                           .arg(now);
        return out.join(QStringLiteral(", "));
    }

    // Everything the program can set in the drive: every object it may write, the fields of
    // every position set.
    std::map<Held, qint32> whole_drive() const
    {
        std::map<Held, qint32> out;
        for (const CatalogueEntry& e : catalogue.entries()) {
            if (e.access == 0)
                continue;
            if (!e.pos)
                out[{e.name, -1}] = held({e.name, -1});
            else
                for (int set = 0; set < emu::k_position_sets; ++set)
                    out[{e.name, set}] = held({e.name, set});
        }
        return out;
    }

    // The shard's windows of the registry, with their places in its list.
    static std::vector<std::pair<std::size_t, Window>> shard_windows(int shard)
    {
        std::vector<std::pair<std::size_t, Window>> out;
        const std::vector<Window> windows = registered_windows();
        for (std::size_t wi = static_cast<std::size_t>(shard); wi < windows.size(); wi += k_shards)
            out.emplace_back(wi, windows[wi]);
        return out;
    }

    // A click on the close box in the title bar of the window's frame.
    static bool click_close_box(QWidget* w)
    {
        auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        if (!frame)
            return false;
        QStyleOptionTitleBar opt;
        opt.initFrom(frame);
        opt.text = frame->windowTitle();
        opt.titleBarFlags = frame->windowFlags();
        opt.titleBarState = static_cast<int>(frame->windowState());
        opt.subControls = QStyle::SC_All;
        opt.rect = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, frame) + 4);
        const QRect box = frame->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, frame);
        if (!box.isValid())
            return false;
        // The frame learns which of its title bar's buttons is under the mouse as it moves there.
        const QPoint at = box.center();
        QMouseEvent move(QEvent::MouseMove, at, frame->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &move);
        QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
};

TEST_P(NumericCancelSweep, UntouchedWritesNothingSpinStepsFromTheDigitsCancelLeavesTheDrive)
{
    const int shard = GetParam();
    boxes.allow(QString());
    QStringList failures, covered;
    int untouched = 0, stepped = 0, cancelled[3] = {0, 0, 0};
    int way = shard;
    for (const auto& [wi, window] : shard_windows(shard)) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        const QStringList names = candidates(w);
        if (names.isEmpty()) {
            ASSERT_TRUE(close(w)) << window.task.toStdString();
            continue;
        }
        covered << window.task;
        const auto where = [&](const QString& name) { return window.task + QLatin1Char('.') + name; };

        // What each input writes: a value typed and taken, then the value from before again.
        std::map<QString, std::set<Held>> writes;
        std::set<Held> all;
        for (const QString& name : names) {
            QWidget* in = reach(w, name);
            if (!in)
                continue;
            const Numeric n = *numeric(in);
            const std::optional<double> v = value_to_type(n);
            if (!v)
                continue;
            const int mark = static_cast<int>(wire().size());
            type_keys(number_text(*v, n.decimals));
            key(Qt::Key_Return);
            settle();
            writes[name] = written_since(mark);
            all.insert(writes[name].begin(), writes[name].end());
            if (QApplication::focusWidget() == in) {
                type_keys(number_text(n.value, n.decimals));
                key(Qt::Key_Return);
                settle();
            }
        }
        ASSERT_TRUE(close(w)) << window.task.toStdString();

        // Each of those objects one drive unit beside what its input can show.
        for (const Held& h : all) {
            const CatalogueEntry* e = catalogue.find(h.name);
            const qint32 v = held(h);
            if (e && e->in_limits(v + 1))
                put(h, v + 1);
            else if (e && e->in_limits(v - 1))
                put(h, v - 1);
        }

        // Return and Tab on every input untouched: nothing written.
        w = open(window);
        ASSERT_NE(w, nullptr) << window.task.toStdString();
        std::map<Held, qint32> before = snapshot(all);
        int mark = static_cast<int>(wire().size());
        for (const QString& name : names) {
            if (!reach(w, name))
                continue;
            ++untouched;
            key(Qt::Key_Return);
            idle(60);
            key(Qt::Key_Tab);
            idle(60);
        }
        settle();
        if (const std::map<QString, int> wrote = writes_since(mark); !wrote.empty())
            failures << window.task + QStringLiteral(": untouched Return/Tab wrote ") + text_of(wrote);
        if (const QString d = differences(before); !d.isEmpty())
            failures << window.task + QStringLiteral(": untouched Return/Tab changed ") + d;

        // Digits and then Up in a spin edit: the typed value plus one step.
        for (const QString& name : names) {
            QWidget* in = reach(w, name);
            const std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
            if (!n || !n->spin)
                continue;
            const std::optional<double> v = value_to_type(*n);
            if (!v || *v + n->step > n->hi)
                continue;
            ++stepped;
            type_keys(number_text(*v, 0));
            key(Qt::Key_Up);
            settle();
            if (n->shown() != *v + n->step)
                failures << where(name) + QStringLiteral(": typed %1, Up shows %2").arg(*v).arg(n->shown());
            if (QApplication::focusWidget() == in) {
                type_keys(number_text(n->value, 0));
                key(Qt::Key_Return);
                settle();
            }
        }

        // Digits without Enter, then Cancel: the drive as before the digits.
        for (const QString& name : names) {
            QWidget* in = w ? reach(w, name) : nullptr;
            const std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
            const std::optional<double> v = n ? value_to_type(*n) : std::nullopt;
            QAbstractButton* cancel = w ? cancel_button(w) : nullptr;
            if (!v || !cancel || cancel->objectName() == QLatin1String("OKBtn"))
                continue;
            const int how = way++ % 3;
            before = snapshot(all);
            mark = static_cast<int>(wire().size());
            type_keys(number_text(*v, n->decimals));
            const QString task = w->task_name;
            if (how == 0)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else if (how == 1)
                key(Qt::Key_Escape);
            else if (!click_close_box(w))
                failures << where(name) + QStringLiteral(": no close box");
            const char* const way_name[] = {"the Cancel button", "Escape", "the close box"};
            if (!run_until_closed(task, 3000)) {
                failures << where(name) + QStringLiteral(": typed, then %1: the window stays").arg(QLatin1String(way_name[how]));
                ASSERT_TRUE(close(w));
            } else {
                ++cancelled[how];
            }
            if (const QString d = differences(before); !d.isEmpty())
                failures << where(name) + QStringLiteral(": typed, then %1: the drive holds ").arg(QLatin1String(way_name[how])) + d +
                                QStringLiteral(" [") + wire().mid(mark).filter(QStringLiteral("ow:")).join(QLatin1Char(' ')) + QLatin1Char(']');
            w = open(window);
            ASSERT_NE(w, nullptr) << window.task.toStdString();
        }
        ASSERT_TRUE(close(w)) << window.task.toStdString();
    }
    std::cout << "shard " << shard << ": " << covered.join(QLatin1Char(' ')).toStdString() << "; untouched " << untouched
              << ", spin steps " << stepped << ", Cancel button / Escape / close box " << cancelled[0] << " / "
              << cancelled[1] << " / " << cancelled[2] << "\n";
    EXPECT_EQ(failures, QStringList());
    // Each shard meets numeric inputs and works them every way (the shards together meet
    // every window the registry opens).
    EXPECT_GT(untouched, 0);
    EXPECT_GT(cancelled[0] + cancelled[1] + cancelled[2], 0);
}

// The words of the English range question (its text between the numbers).
QStringList english_question_words()
{
    QStringList out;
    const QString q = numedit::range_question_text(TSprachServer::lang_english);
    for (QString piece : q.left(q.indexOf(QLatin1Char('#'))).split(QStringLiteral("%.*f"))) {
        piece.remove(QRegularExpression(QStringLiteral("[^A-Za-z ]"))).replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
        if (!piece.trimmed().isEmpty())
            out << piece.trimmed();
    }
    return out;
}

// The real box's answers as the user gives them.
const ModalUser::Answer k_escape = ModalUser::keys({Qt::Key_Escape});
const ModalUser::Answer k_ok = ModalUser::keys({Qt::Key_Return});
const ModalUser::Answer k_abort = [](QDialog& d) {
    // The Abort button of the message box (its kind 4), clicked.
    if (auto* b = d.findChild<QAbstractButton*>(QStringLiteral("button4")))
        QTest::mouseClick(b, Qt::LeftButton);
};

TEST_P(NumericCancelSweep, BeyondTheRangeEscapeAndAbortWriteNothingOkWritesTheLimit)
{
    const int shard = GetParam();
    boxes.allow(QString());
    const QStringList english = english_question_words();
    ASSERT_GE(english.size(), 2) << english.join(QLatin1Char('|')).toStdString();
    const std::uint8_t languages[] = {TSprachServer::lang_german, TSprachServer::lang_french, TSprachServer::lang_english};
    const char* const answer_name[] = {"Escape", "Abort", "OK"};
    QStringList failures, covered;
    int asked[3] = {0, 0, 0};
    int in_language[3] = {0, 0, 0};
    for (const auto& [wi, window] : shard_windows(shard)) {
        const int language = static_cast<int>((wi / k_shards) % 3);
        texts.load_language(languages[language]);
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        const QStringList names = candidates(w);
        for (const QString& name : names) {
            const QString where = window.task + QLatin1Char('.') + name;
            QWidget* in = reach(w, name);
            std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
            if (!n || !n->asks)
                continue;
            covered << where;
            for (int answer = 0; answer < 3; ++answer) {
                n = numeric(in);
                if (!n || QApplication::focusWidget() != in) {
                    failures << where + QStringLiteral(": the focus left the input before %1 (%2 %3, active %4)").arg(QLatin1String(answer_name[answer])).arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none")).arg(QApplication::focusWidget() ? QLatin1String(QApplication::focusWidget()->metaObject()->className()) : QLatin1String("")).arg(QApplication::activeWindow() ? QLatin1String(QApplication::activeWindow()->metaObject()->className()) : QLatin1String("none"));
                    break;
                }
                const double unit = std::pow(10.0, -n->decimals);
                const double beyond = std::max(unit, std::ceil((n->hi - n->lo) / 4 / unit) * unit);
                const bool up = std::fabs(n->value - n->hi) > unit / 2;
                const double entry = up ? n->hi + beyond : n->lo - beyond;
                const double limit = up ? n->hi : n->lo;
                const std::map<Held, qint32> before = whole_drive();
                const int mark = static_cast<int>(wire().size());
                QStringList questions;
                int forced = 0;
                {
                    RealBoxes real;
                    ModalUser user({answer == 0 ? k_escape : answer == 1 ? k_abort : k_ok}, 3000);
                    type_keys(number_text(entry, n->decimals));
                    key(Qt::Key_Return);
                    settle();
                    questions = user.texts();
                    forced = user.forced();
                }
                // The box gone, the window system activates the main window again (the
                // offscreen platform leaves that to the program), and the keys go back to the
                // input worked in.
                if (!QApplication::activeWindow())
                    QApplication::setActiveWindow(&area);
                const QString what = where + QStringLiteral(": %1 answered by %2").arg(entry).arg(QLatin1String(answer_name[answer]));
                if (questions.size() != 1 || forced != 0) {
                    failures << what + QStringLiteral(": %1 boxes (%2 closed by force): ").arg(questions.size()).arg(forced) +
                                    questions.join(QStringLiteral(" | "));
                    continue;
                }
                ++asked[answer];
                if (languages[language] != TSprachServer::lang_english) {
                    ++in_language[language];
                    for (const QString& word : english)
                        if (questions[0].contains(word))
                            failures << what + QStringLiteral(": English in the question: ") + questions[0];
                }
                const auto after = writes_since(mark);
                if (answer < 2) {
                    if (!after.empty())
                        failures << what + QStringLiteral(": wrote ") + text_of(after);
                    if (const QString d = differences(before); !d.isEmpty())
                        failures << what + QStringLiteral(": the drive holds ") + d;
                    if (std::fabs(n->shown() - n->value) > unit / 2)
                        failures << what + QStringLiteral(": shows %1 instead of %2").arg(n->shown()).arg(n->value);
                    continue;
                }
                // OK: the limit, written and read back (an entry that moved a second object too,
                // a lower limit put above the upper one, may show either); an input whose
                // setting the window keeps to itself (no drive object) takes the limit as it is.
                const bool shows_limit = std::fabs(n->shown() - limit) <= std::max(unit * 0.51, 1e-5 * std::fabs(limit));
                if (after.empty() && !shows_limit)
                    failures << what + QStringLiteral(": wrote nothing and shows %1").arg(n->shown());
                else if (after.size() == 1 && !shows_limit && std::fabs(n->shown() - n->value) > unit * 0.51)
                    failures << what + QStringLiteral(": limited to %1, shows %2 [").arg(limit).arg(n->shown()) + text_of(after) + QLatin1Char(']');
                if (QApplication::focusWidget() == in && std::fabs(n->shown() - n->value) > unit / 2) {
                    type_keys(number_text(n->value, n->decimals));
                    key(Qt::Key_Return);
                    settle();
                }
            }
        }
        ASSERT_TRUE(close(w)) << window.task.toStdString();
    }
    texts.load_language(TSprachServer::lang_english);
    std::cout << "shard " << shard << ": " << covered.join(QLatin1Char(' ')).toStdString() << "; Escape / Abort / OK " << asked[0] << " / "
              << asked[1] << " / " << asked[2] << "; in German / French " << in_language[0] << " / " << in_language[1] << "\n";
    EXPECT_EQ(failures, QStringList());
    EXPECT_GT(asked[0], 0);
    EXPECT_EQ(asked[0], asked[1]);
    EXPECT_EQ(asked[1], asked[2]);
}

TEST_P(NumericCancelSweep, UntouchedAfterAnotherValueMovedItsRangeWritesNothing)
{
    const int shard = GetParam();
    boxes.allow(QString());
    QStringList failures;
    int moved = 0, outside = 0;
    for (const auto& [wi, window] : shard_windows(shard)) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        const QStringList names = candidates(w);
        const auto ranges = [&] {
            std::map<QString, std::pair<double, double>> out;
            for (const QString& name : names)
                if (QWidget* in = input(w, name))
                    if (const std::optional<Numeric> n = numeric(in))
                        out[name] = {n->lo, n->hi};
            return out;
        };
        for (const QString& name : names) {
            QWidget* in = reach(w, name);
            const std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
            if (!n || !n->asks)
                continue;
            // The limit farther from the value, as the shown decimals hold it.
            const double unit = std::pow(10.0, -n->decimals);
            const bool up = n->hi - n->value >= n->value - n->lo;
            const double v = up ? std::floor(n->hi / unit + 1e-9) * unit : std::ceil(n->lo / unit - 1e-9) * unit;
            if (std::fabs(v - n->value) <= unit / 2)
                continue;
            const auto before = ranges();
            type_keys(number_text(v, n->decimals));
            key(Qt::Key_Return);
            settle();
            const auto now = ranges();
            for (const auto& [other, range] : now) {
                const auto was = before.find(other);
                if (other == name || was == before.end() || was->second == range)
                    continue;
                QWidget* o = reach(w, other);
                const std::optional<Numeric> on = o ? numeric(o) : std::nullopt;
                if (!on)
                    continue;
                ++moved;
                const double ounit = std::pow(10.0, -on->decimals);
                if (on->value < on->lo - ounit / 2 || on->value > on->hi + ounit / 2)
                    ++outside;
                const int mark = static_cast<int>(wire().size());
                key(Qt::Key_Return);
                idle(60);
                key(Qt::Key_Tab);
                settle();
                const QString where = window.task + QLatin1Char('.') + other + QStringLiteral(" after ") + name +
                                      QStringLiteral(" = %1 (range %2..%3 -> %4..%5)").arg(v).arg(was->second.first).arg(was->second.second).arg(range.first).arg(range.second);
                if (const auto wrote = writes_since(mark); !wrote.empty())
                    failures << where + QStringLiteral(": untouched Return/Tab wrote ") + text_of(wrote);
                if (std::fabs(on->shown() - on->value) > ounit / 2)
                    failures << where + QStringLiteral(": untouched, shows %1 instead of %2").arg(on->shown()).arg(on->value);
            }
            // The value from before again, for the next input.
            if (reach(w, name) && std::fabs(n->shown() - n->value) > unit / 2) {
                type_keys(number_text(n->value, n->decimals));
                key(Qt::Key_Return);
                settle();
            }
        }
        ASSERT_TRUE(close(w)) << window.task.toStdString();
    }
    std::cout << "shard " << shard << ": " << moved << " ranges moved by another value, " << outside
              << " of them away from the value\n";
    EXPECT_EQ(failures, QStringList());
}

// On a slow line (every answer 0.3 s late), digits and Return (the write goes out), then the
// Cancel button 0.8 to 1.5 s later, while the typed value's write or read-back is still on the
// line: the window closes, the drive holds what it held as the window opened, and "Old values
// are restored!" is said only then.
TEST_P(NumericCancelSweep, CancelAtTheSlowLinesPaceRestoresTheOpeningValue)
{
    const int shard = GetParam();
    // The setpoints go back only on the user's Yes.
    boxes.allow(QStringLiteral("Send the values of the window's opening"), mr_yes);
    boxes.allow(QString());
    QStringList failures;
    int cancelled = 0;
    int step = shard;
    // Selections (a set's or line's pointer) are no values of the drive's settings.
    const auto settings = [this] {
        std::map<Held, qint32> out = whole_drive();
        for (auto it = out.begin(); it != out.end();)
            if (it->first.name == QLatin1String("posi_bus0_pointer") || it->first.name == QLatin1String("pos_sel_parameter") ||
                it->first.name == QLatin1String("ftd_pointer_course_prog"))
                it = out.erase(it);
            else
                ++it;
        return out;
    };
    for (const auto& [wi, window] : shard_windows(shard)) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        const QStringList names = candidates(w);
        for (const QString& name : names) {
            QWidget* in = w ? reach(w, name) : nullptr;
            const std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
            const std::optional<double> v = n ? value_to_type(*n) : std::nullopt;
            QAbstractButton* cancel = w ? cancel_button(w) : nullptr;
            if (!v || !cancel || cancel->objectName() == QLatin1String("OKBtn"))
                continue;
            const QString where = window.task + QLatin1Char('.') + name;
            const std::map<Held, qint32> before = settings();
            const std::size_t boxes_before = boxes.shown_texts().size();
            drive.set_answer_delay_ms(300);
            type_keys(number_text(*v, n->decimals));
            key(Qt::Key_Return);
            // 0.8 .. 1.5 s at 20 ms a pass.
            const int passes = 40 + (step++ * 7) % 36;
            idle(passes);
            const QString task = w->task_name;
            QTest::mouseClick(cancel, Qt::LeftButton);
            const bool closed = run_until_closed(task, 6000);
            drive.set_answer_delay_ms(0);
            if (!closed) {
                failures << where + QStringLiteral(": Cancel %1 ms after Return: the window stays").arg(passes * 20);
                ASSERT_TRUE(close(w));
            } else {
                ++cancelled;
            }
            const QString d = differences(before);
            if (!d.isEmpty())
                failures << where + QStringLiteral(": Cancel %1 ms after Return: the drive holds ").arg(passes * 20) + d;
            const QStringList said = boxes.shown_texts().mid(static_cast<qsizetype>(boxes_before));
            if (!d.isEmpty() && said.filter(get_text(tx::old_values_restored_51)).size() > 0)
                failures << where + QStringLiteral(": \"Old values are restored!\" while the drive holds ") + d;
            w = open(window);
            ASSERT_NE(w, nullptr) << window.task.toStdString();
        }
        ASSERT_TRUE(close(w)) << window.task.toStdString();
    }
    std::cout << "shard " << shard << ": " << cancelled << " inputs cancelled on the slow line\n";
    EXPECT_EQ(failures, QStringList());
    EXPECT_GT(cancelled, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, NumericCancelSweep, ::testing::Range(0, k_shards),
                         [](const ::testing::TestParamInfo<int>& info) { return "shard" + std::to_string(info.param); });

}  // namespace
}  // namespace tvx::test
