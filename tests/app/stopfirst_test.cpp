// A stop comes first, in every window the opener registry opens that has a stop control, on the
// shipped data, in windows framed inside the main window's area, worked by real mouse clicks and
// keys. For each stop control and each numeric input of its window (and once without an entry):
// the drive moves as that stop is to end it, an entry beyond the input's range is typed without
// Return, and the stop is pressed by a mouse click or by its &-letter. The stop is handed to the
// processor at once, no range question (no box at all) comes up, the entry is dropped, and the
// drive is at rest afterwards. What a stop ends is learnt from what it writes (a homing stop, the
// serial setpoints, Motor Off, or the stops of a positioning motion).
// And the operator's jog, pressed with such an entry: the range question comes up, the mouse is
// let go while it is up, the question is answered by OK or Abort: no jog starts, the pointer
// stays, the button is not left drawn pressed.
// A stop waits on nothing the program does not know: every stop of every window stays enabled
// and acts while a read its window (or the status lamps) depends on is refused for good and the
// drive moves. Every start, jog and go button, pressed over an entry beyond its range (in its
// window and in another), with the mouse let go while the real range question is up, starts
// nothing whichever way the question is answered (Return, Escape, a click on OK or Abort, its
// close box) and is not left drawn pressed. Every button whose click writes a command word or a
// start (found by clicking each window's buttons against the emulator) is marked as acting on
// the drive and keeps no keys: a box closed by Escape or Return gives them not back, and one
// Space then writes nothing.
#include "drivebuttons.h"

#include "comm/commandwords.h"
#include "comm/stopjob.h"
#include "platform/boxcount.h"
#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "positioning/dauertest.h"
#include "ui/stopcontrols.h"
#include "zuba/kommand_zuba.h"

#include "core/msgdlg.h"
#include "support/faultmodels.h"
#include "support/userinput.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <iostream>

namespace tvx::test {
namespace {


enum class Motion { positioning, homing, setpoints, controller };
const char* motion_name(Motion m)
{
    switch (m) {
    case Motion::positioning: return "a positioning move";
    case Motion::homing: return "a homing run";
    case Motion::setpoints: return "serial setpoints";
    case Motion::controller: return "the controller enabled";
    }
    return "?";
}

class StopFirstTest : public DriveButtonsTest {
protected:
    void start(Motion m)
    {
        if (motion->moving() || homing->running())
            return;  // the window's own motion runs
        set_drive("rs232_kommando", 1);
        switch (m) {
        case Motion::homing: set_drive("rs232_kommando", 34); break;
        case Motion::setpoints:
            for (const QString& s : k_setpoints)
                set_drive(s, 100 * 4096);
            break;
        case Motion::positioning:
        case Motion::controller: set_drive("rs232_kommando", 33); break;
        }
    }
    bool moving(Motion m)
    {
        switch (m) {
        case Motion::homing: return homing->running();
        case Motion::setpoints:
            for (const QString& s : k_setpoints)
                if (drive_value(s) != 0)
                    return true;
            return false;
        case Motion::positioning: return motion->moving();
        case Motion::controller: return motion->moving() || motion->controller_enabled();
        }
        return false;
    }

    // What a stop ends, by what it wrote.
    static Motion stop_kind(const std::vector<std::pair<QString, quint32>>& writes)
    {
        bool off = false;
        for (const auto& [name, value] : writes) {
            if (name == QLatin1String("rs232_kommando") && value == 37)
                return Motion::homing;
            if (k_setpoints.contains(name))
                return Motion::setpoints;
            off = off || (name == QLatin1String("rs232_kommando") && value == 2);
        }
        return off ? Motion::controller : Motion::positioning;
    }

    static QList<QAbstractButton*> stop_controls(QWidget* w)
    {
        QList<QAbstractButton*> out;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (is_stop_control(b) && !hidden(b, w))
                out << b;
        return out;
    }
    static QAbstractButton* find_button(QWidget* w, const QString& name)
    {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>(name))
            if (is_stop_control(b))
                return b;
        return nullptr;
    }

    // The writes since the mark that start, enable, jog or command the drive (a stop aside).
    std::vector<std::pair<QString, quint32>> commands_of(int mark) const
    {
        std::vector<std::pair<QString, quint32>> out;
        for (const auto& [object, value] : writes_of(mark)) {
            TStopJob job;
            if (stop_of_write(object, value, job))
                continue;
            if (write_starts_motion(object, value) || (value & command_bits(object)) != 0)
                out.emplace_back(object, value);
        }
        return out;
    }
    // Clicks every button of the live window once (a box its click brings answered as the
    // program usually is): the names of those whose click wrote a command word or a start, as
    // the wire shows it. `check` sees each of them right after its click.
    QStringList command_buttons(const Window& window, const std::function<void(QAbstractButton*, const QString&)>& check = {})
    {
        QStringList found;
        tUpdateForm* w = open(window);
        if (!w)
            return found;
        bring_to_life(w);
        QStringList names;
        for (QAbstractButton* b : clickable(w))
            if (!is_stop_control(b) && !names.contains(b->objectName()))
                names << b->objectName();
        for (const QString& name : names) {
            QAbstractButton* b = w->findChild<QAbstractButton*>(name);
            if (!b || !b->isVisible() || !b->isEnabled())
                continue;
            const int mark = static_cast<int>(wire().size());
            const int tasks_before = tasks.count();
            {
                // A box or a file or colour dialog the click brings is answered the way that
                // changes nothing, a dialog of its own closed, so the walk goes on.
                ScriptedMessageService lenient([](const QString&) {});
                lenient.allow(QString(), mr_abort);
                PressAnswers answers(lenient);
                QTest::mouseClick(b, Qt::LeftButton);
                idle(120);
                // What the event loop does meanwhile (the keys moving on).
                QApplication::processEvents();
            }
            const auto written = commands_of(mark);
            if (!written.empty()) {
                found << name;
                // What it starts: the command word without the set it names.
                kind_of[window.task + QLatin1Char('.') + name] =
                    written.front().first + QLatin1Char(':') + QString::number(written.front().second & 0xFFFFu, 16);
                if (check)
                    check(b, text_of(written));
            }
            close_opened(tasks_before);
            if (motion->moving() || homing->running() || !written.empty()) {
                // Back to the window's state of before for the next button.
                w = opened_again(w, window);
                if (!w)
                    return found;
            }
        }
        EXPECT_TRUE(close(w)) << window.task.toStdString();
        put_to_rest();
        return found;
    }
    // One button of each kind a window has (the sixty-four set buttons of a panel start alike).
    QStringList one_of_each_kind(const QString& task, const QStringList& names) const
    {
        QStringList out, kinds;
        for (const QString& name : names) {
            const QString kind = kind_of.value(task + QLatin1Char('.') + name, name);
            if (!kinds.contains(kind)) {
                kinds << kind;
                out << name;
            }
        }
        return out;
    }
    QMap<QString, QString> kind_of;

    // An asking numeric input of the window, by name (empty: none).
    static QString asking_input(QWidget* w)
    {
        for (const QString& name : candidates(w))
            if (QWidget* in = input(w, name); in && numeric(in) && numeric(in)->asks)
                return name;
        return {};
    }
    void type_beyond(const Numeric& n)
    {
        const double unit = std::pow(10.0, -n.decimals);
        type_keys(number_text(n.hi + std::max(unit, std::ceil((n.hi - n.lo) / 4 / unit) * unit), n.decimals));
    }
};

TEST_F(StopFirstTest, EveryStopActsFirstOverAnEntryBeyondItsRangeAndTheDriveComesToRest)
{
    QStringList failures, covered;
    int pressed[2] = {0, 0};
    for (const Window& window : registered_windows()) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        QStringList stops;
        for (QAbstractButton* b : stop_controls(w))
            stops << b->objectName();
        const QStringList names = candidates(w);
        ASSERT_TRUE(close(w)) << window.task.toStdString();
        for (const QString& stop_name : stops) {
            // What the stop ends, learnt from what it writes.
            w = open(window);
            ASSERT_NE(w, nullptr);
            bring_to_life(w);
            QAbstractButton* stop = find_button(w, stop_name);
            const QString where = window.task + QLatin1Char('.') + stop_name;
            if (!stop || !stops_when_pressed(stop)) {
                failures << where + QStringLiteral(": cannot be pressed (the test does not know how the user gets it going)");
                ASSERT_TRUE(close(w));
                continue;
            }
            int mark = static_cast<int>(wire().size());
            stop->click();
            run_until([&] { return !proc.stops_pending(); });
            settle();
            const Motion kind = stop_kind(writes_of(mark));
            ASSERT_TRUE(close(w));
            covered << where + QStringLiteral(" (") + QLatin1String(motion_name(kind)) + QLatin1Char(')');

            // Each input of its window with an entry beyond its range (and once none), the stop
            // pressed by the mouse and by its letter.
            QStringList inputs = names;
            inputs.prepend(QString());
            for (const QString& name : inputs)
                for (int way = 0; way < 2; ++way) {
                    w = open(window);
                    ASSERT_NE(w, nullptr);
                    bring_to_life(w);
                    stop = find_button(w, stop_name);
                    const QChar letter = stop ? mnemonic_letter(stop->text()) : QChar();
                    if (way == 1 && letter.isNull()) {
                        ASSERT_TRUE(close(w));
                        continue;
                    }
                    const QString what = where + QStringLiteral(" by ") +
                                         (way == 0 ? QStringLiteral("the mouse") : QStringLiteral("its letter")) +
                                         (name.isEmpty() ? QString() : QStringLiteral(" over ") + name);
                    start(kind);
                    if (!run_until([&] { return moving(kind); }, 2000)) {
                        failures << what + QStringLiteral(": the drive did not get moving");
                        ASSERT_TRUE(close(w));
                        continue;
                    }
                    QWidget* in = name.isEmpty() ? nullptr : reach(w, name);
                    const std::optional<Numeric> found = in ? numeric(in) : std::nullopt;
                    // By value: the compiler cannot follow an optional's payload through the calls below.
                    const bool have = found.has_value();
                    const Numeric n = found.value_or(Numeric{});
                    if (!name.isEmpty() && (!have || !n.asks)) {
                        ASSERT_TRUE(close(w));
                        continue;
                    }
                    if (have) {
                        const double unit = std::pow(10.0, -n.decimals);
                        type_keys(number_text(n.hi + std::max(unit, std::ceil((n.hi - n.lo) / 4 / unit) * unit), n.decimals));
                    } else {
                        bring_forward(stop, w);
                        if (!takes_keys_now(w))
                            // Its letter needs the user's click into the window first.
                            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
                    }
                    if (!stop->isVisible()) {
                        // On another page than the input: not at hand while typing there.
                        ASSERT_TRUE(close(w));
                        continue;
                    }
                    if (!stops_when_pressed(stop)) {
                        failures << what + QStringLiteral(": cannot be pressed");
                        ASSERT_TRUE(close(w));
                        continue;
                    }
                    const std::uint64_t boxes_before = boxes_shown();
                    mark = static_cast<int>(wire().size());
                    if (way == 0)
                        QTest::mouseClick(stop, Qt::LeftButton);
                    else
                        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(w),
                                        static_cast<Qt::Key>(Qt::Key_A + (letter.unicode() - 'a')), Qt::AltModifier);
                    ++pressed[way];
                    // Handed to the processor as it was pressed, before anything else.
                    if (!proc.stops_pending() && writes_of(mark).empty())
                        failures << what + QStringLiteral(": no stop owed after the press");
                    if (boxes_shown() != boxes_before)
                        failures << what + QStringLiteral(": a box came up: ") + boxes.shown_texts().mid(boxes.shown_texts().size() - 1).join(QString());
                    if (have) {
                        // Neither taken (limited to its range's end) nor still waiting to be.
                        const double half = std::pow(10.0, -n.decimals) / 2;
                        auto* d = dynamic_cast<TDriveInput*>(in);
                        if (std::fabs(n.shown() - n.hi) <= half && std::fabs(n.value - n.hi) > half)
                            failures << what + QStringLiteral(": the entry was taken (shows %1)").arg(n.shown());
                        if (d && d->entry_pending())
                            failures << what + QStringLiteral(": the entry is still pending");
                    }
                    run_until([&] { return !proc.stops_pending(); });
                    settle();
                    if (moving(kind))
                        failures << what + QStringLiteral(": the drive still moves (%1)").arg(QLatin1String(motion_name(kind)));
                    if (boxes_shown() != boxes_before)
                        failures << what + QStringLiteral(": a box came after the stop: ") + boxes.shown_texts().last();
                    // Not even the "fatal error" of a read with the wrong signedness at the end.
                    const int shown_before_close = static_cast<int>(boxes.shown_texts().size());
                    ASSERT_TRUE(close(w));
                    for (const QString& t : boxes.shown_texts().mid(shown_before_close))
                        if (t.contains(QLatin1String("fatal error"), Qt::CaseInsensitive))
                            failures << what + QStringLiteral(", closed: ") + t;
                    // The next case starts from a drive at rest.
                    set_drive("rs232_kommando", 2);
                    for (const QString& s : k_setpoints)
                        set_drive(s, 0);
                    settle();
                }
        }
    }
    std::cout << "stops: " << covered.join(QStringLiteral(", ")).toStdString() << "; pressed by the mouse / letter "
              << pressed[0] << " / " << pressed[1] << "\n";
    EXPECT_EQ(failures, QStringList());
    // The windows of the issue: the endurance test, the setpoint presets, both command panels.
    for (const char* task : {"dauertest", "sollvor", "kommand_zuba", "kommand"})
        EXPECT_TRUE(covered.join(QLatin1Char(' ')).contains(QLatin1String(task) + QLatin1Char('.'))) << task;
    EXPECT_GT(pressed[0], 0);
    EXPECT_GT(pressed[1], 0);
}

// Every button of every window pressed by the mouse while an entry beyond its range waits in an
// input of that window: the range question comes up, is answered with Abort, and the press does
// nothing after it: no write that sets the drive moving, no further box, no window opened.
TEST_F(StopFirstTest, NoButtonPressABoxInterruptedActsAfterTheAnswer)
{
    QStringList failures;
    int presses = 0;
    for (const Window& window : registered_windows()) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        QStringList inputs, buttons;
        for (const QString& name : candidates(w))
            if (QWidget* in = input(w, name); in && numeric(in) && numeric(in)->asks)
                inputs << name;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (!is_stop_control(b) && !b->objectName().isEmpty() && !buttons.contains(b->objectName()))
                buttons << b->objectName();
        ASSERT_TRUE(close(w));
        if (inputs.isEmpty())
            continue;
        for (const QString& name : buttons) {
            w = open(window);
            ASSERT_NE(w, nullptr);
            bring_to_life(w);
            QWidget* in = reach(w, inputs.first());
            QPushButton* b = w->findChild<QPushButton*>(name);
            const std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
            if (!n || !b || !b->isVisible() || !b->isEnabled() || b->hasFocus() || b->isAncestorOf(in) ||
                (b->focusPolicy() & Qt::ClickFocus) == 0) {
                ASSERT_TRUE(close(w));
                continue;
            }
            const double unit = std::pow(10.0, -n->decimals);
            type_keys(number_text(n->hi + std::max(unit, std::ceil((n->hi - n->lo) / 4 / unit) * unit), n->decimals));
            const int mark = static_cast<int>(wire().size());
            const std::uint64_t before = boxes_shown();
            const int tasks_before = tasks.count();
            // Abort: the entry writes nothing, so whatever goes out would be the press's.
            boxes.expect(QStringLiteral("not in range"), mr_abort);
            QTest::mouseClick(b, Qt::LeftButton);
            ++presses;
            idle(200);
            const QString what = window.task + QLatin1Char('.') + name + QStringLiteral(" over ") + inputs.first();
            if (boxes_shown() != before + 1)
                failures << what + QStringLiteral(": %1 boxes: ").arg(boxes_shown() - before) +
                                boxes.shown_texts().mid(boxes.shown_texts().size() - static_cast<int>(boxes_shown() - before)).join(QStringLiteral(" | "));
            for (const auto& [object, value] : writes_of(mark))
                if (write_starts_motion(object, value))
                    failures << what + QStringLiteral(": wrote %1 = %2").arg(object).arg(value);
            if (tasks.count() != tasks_before)
                failures << what + QStringLiteral(": a window opened");
            if (b->isDown())
                failures << what + QStringLiteral(": drawn pressed");
            close_opened(tasks_before);
            ASSERT_TRUE(close(w));
            set_drive("rs232_kommando", 2);
            settle();
        }
    }
    std::cout << presses << " presses a box interrupted\n";
    EXPECT_EQ(failures, QStringList());
    EXPECT_GT(presses, 0);
}

TEST_F(StopFirstTest, AJogLetGoWhileARangeQuestionIsUpNeverStarts)
{
    const Window* panel = nullptr;
    const std::vector<Window> windows = registered_windows();
    for (const Window& window : windows)
        if (window.task == QLatin1String("kommand_zuba"))
            panel = &window;
    ASSERT_NE(panel, nullptr);
    tUpdateForm* w = open(*panel);
    ASSERT_NE(w, nullptr);
    const QStringList names = candidates(w);
    ASSERT_TRUE(close(w));
    ASSERT_FALSE(names.isEmpty());
    const QString start = QStringLiteral("ow:") + address(QStringLiteral("rs232_kommando")) + QStringLiteral(":00460021");
    QStringList failures;
    int asked = 0;
    for (const QString& name : names)
        for (int answer : {int(mr_ok), int(mr_abort)})
            for (bool left : {false, true}) {
                w = open(*panel);
                ASSERT_NE(w, nullptr);
                bring_to_life(w);
                auto* dlg = qobject_cast<TKommando_zuba*>(w);
                ASSERT_NE(dlg, nullptr);
                QPushButton* jog = left ? dlg->but_tipp_links : dlg->but_tipp_rechts;
                const QString what = name + (answer == mr_ok ? QStringLiteral(", OK, ") : QStringLiteral(", Abort, ")) + jog->objectName();
                QWidget* in = reach(w, name);
                const std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
                if (!n || !n->asks || !jog->isEnabled()) {
                    failures << what + QStringLiteral(": not reachable");
                    ASSERT_TRUE(close(w));
                    continue;
                }
                const qint32 pointer = drive_value("posi_bus0_pointer");
                const double unit = std::pow(10.0, -n->decimals);
                type_keys(number_text(n->hi + std::max(unit, std::ceil((n->hi - n->lo) / 4 / unit) * unit), n->decimals));
                const int mark = static_cast<int>(wire().size());
                const std::uint64_t before = boxes_shown();
                boxes.expect(QStringLiteral("not in range"), answer);
                // The user lets go of the mouse while the question is up, then answers it.
                boxes.on_show = [jog](const MessageRequest&) { QTest::mouseRelease(jog, Qt::LeftButton); };
                QTest::mousePress(jog, Qt::LeftButton);
                boxes.on_show = nullptr;
                if (boxes_shown() == before + 1)
                    ++asked;
                else
                    failures << what + QStringLiteral(": %1 boxes").arg(boxes_shown() - before);
                settle();
                if (wire().mid(mark).contains(start, Qt::CaseInsensitive))
                    failures << what + QStringLiteral(": the jog started after the answer");
                if (motion->moving())
                    failures << what + QStringLiteral(": the axis moves");
                if (drive_value("posi_bus0_pointer") != pointer)
                    failures << what + QStringLiteral(": the pointer is %1").arg(drive_value("posi_bus0_pointer"));
                if (jog->isDown())
                    failures << what + QStringLiteral(": the button stays drawn pressed");
                if (dlg->jog_pending_stop())
                    failures << what + QStringLiteral(": a jog is owed a stop");
                ASSERT_TRUE(close(w));
            }
    EXPECT_EQ(failures, QStringList());
    EXPECT_EQ(asked, names.size() * 4);
}

// Every button whose click writes a command word or a start, found on the wire: its click marks
// it as acting on the drive and keeps the keys on it (not on an input an arrow key writes), where
// they act nowhere; a real box closed by Escape or by Return gives them back to it, and an arrow
// key and Space then write nothing.
TEST_F(StopFirstTest, EveryButtonThatWritesACommandIsMarkedAndKeepsTheKeysActingNowhereAfterABox)
{
    QStringList failures, found;
    for (const Window& window : registered_windows()) {
        const QStringList names = command_buttons(window, [&](QAbstractButton* b, const QString& written) {
            const QString what = window.task + QLatin1Char('.') + b->objectName() + QStringLiteral(" (") + written + QLatin1Char(')');
            if (!is_drive_action(b))
                failures << what + QStringLiteral(": not marked as acting on the drive");
            if (QApplication::focusWidget() != b)
                failures << what + QStringLiteral(": the click did not keep the keys on it");
        });
        for (const QString& name : names)
            found << window.task + QLatin1Char('.') + name;
        for (const QString& name : one_of_each_kind(window.task, names)) {
            for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
                const QString what = window.task + QLatin1Char('.') + name +
                                     (key == Qt::Key_Escape ? QStringLiteral(", Escape") : QStringLiteral(", Return"));
                tUpdateForm* w = open(window);
                ASSERT_NE(w, nullptr);
                bring_to_life(w);
                QAbstractButton* b = w->findChild<QAbstractButton*>(name);
                if (!b || !b->isEnabled() || !b->isVisible()) {
                    // Its window's state of after the first click keeps it off (a test running).
                    std::cout << what.toStdString() << ": not at hand a second time\n";
                    ASSERT_TRUE(close(w));
                    put_to_rest();
                    continue;
                }
                const int tasks_before = tasks.count();
                QTest::mouseClick(b, Qt::LeftButton);
                idle(120);
                QApplication::processEvents();
                close_opened(tasks_before);
                put_to_rest();
                {
                    RealBoxes real;
                    ModalUser user({ModalUser::keys({key})});
                    msg_dlg(QStringLiteral("A box over the window"), mt_information, mb_ok);
                    QApplication::processEvents();
                    if (user.forced() != 0)
                        failures << what + QStringLiteral(": the box did not close");
                }
                QApplication::processEvents();
                // The window manager gives the window the activation back.
                w->window()->activateWindow();
                QApplication::setActiveWindow(w->window());
                QApplication::processEvents();
                if (QWidget* f = QApplication::focusWidget(); f && f != b)
                    failures << what + QStringLiteral(": the keys went on to ") + f->objectName();
                const int mark = static_cast<int>(wire().size());
                for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Space}) {
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(w), k);
                    idle(120);
                }
                // Neither a command nor an input's value (a stop that a job's end owes aside).
                std::vector<std::pair<QString, quint32>> written;
                for (const auto& [object, value] : writes_of(mark))
                    if (TStopJob job; !stop_of_write(object, value, job))
                        written.emplace_back(object, value);
                if (!written.empty())
                    failures << what + QStringLiteral(", then Down and Space: wrote ") + text_of(written);
                close_opened(tasks_before);
                ASSERT_TRUE(close(w));
                put_to_rest();
            }
        }
    }
    std::cout << "buttons that write a command: " << found.join(QStringLiteral(", ")).toStdString() << "\n";
    EXPECT_EQ(failures, QStringList());
    // The destination parameters' GO! among them, found by what it writes.
    EXPECT_TRUE(found.contains(QStringLiteral("position.but_go"))) << found.join(QLatin1Char(' ')).toStdString();
}

// Every start, jog and go button of every window (those it marks and those its first click
// marks), pressed by the mouse while an entry beyond its range waits in an input of its window or
// of another window: the real range question comes up, the mouse is let go while it is up (the
// release goes through the window system, as the user's does), and the question is answered by
// Return, Escape, a click on OK, a click on Abort or its close box. Nothing starts afterwards,
// the button is not left drawn pressed. One walk for each way of answering the box (a walk takes
// minutes on a loaded machine).
enum Way { by_return, by_escape, click_ok, click_abort, close_box };
const char* const way_names[] = {"Return", "Escape", "click on OK", "click on Abort", "close box"};

class StopFirstByAnswer : public StopFirstTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopFirstByAnswer, NoStartActsAfterTheBoxItsPressBroughtHoweverItIsAnswered)
{
    const int answer = GetParam();
    const std::vector<Window> windows = registered_windows();
    // The window with an entry for the presses in other windows: the first one that asks.
    const Window* other = nullptr;
    QString other_input;
    for (const Window& window : windows) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        const QString name = asking_input(w);
        ASSERT_TRUE(close(w));
        if (!name.isEmpty()) {
            other = &window;
            other_input = name;
            break;
        }
    }
    ASSERT_NE(other, nullptr);
    QStringList failures, answered;
    int cases = 0;
    for (const Window& window : windows) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        const QString own_input = asking_input(w);
        ASSERT_TRUE(close(w));
        const QStringList found = command_buttons(window);
        QStringList starts = one_of_each_kind(window.task, found);
        w = open(window);
        ASSERT_NE(w, nullptr);
        // And those its window marks that no click found (a jog, an option, a start behind a
        // question), one of each kind.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (is_drive_action(b) && !is_stop_control(b) && !b->objectName().isEmpty() && !found.contains(b->objectName()))
                starts << b->objectName();
        ASSERT_TRUE(close(w));
        for (const QString& name : starts)
            for (const bool own : {true, false}) {
                if (own ? own_input.isEmpty() : &window == other)
                    continue;
                {
                    const int way = answer;
                    const QString what = window.task + QLatin1Char('.') + name + QStringLiteral(" over ") +
                                         (own ? own_input : other->task + QLatin1Char('.') + other_input) +
                                         QStringLiteral(", ") + QLatin1String(way_names[way]);
                    tUpdateForm* entry_window = own ? nullptr : open(*other);
                    w = open(window);
                    ASSERT_NE(w, nullptr);
                    // Live, yet no test of its own running (its starts are off while one runs).
                    bring_to_life(w, false);
                    if (!entry_window)
                        entry_window = w;
                    auto* b = w->findChild<QAbstractButton*>(name);
                    QWidget* in = input(entry_window, own ? own_input : other_input);
                    if (in && in->isEnabled() && !own && bring_forward(in, entry_window))
                        // The user clicks into the other window's input.
                        QTest::mouseClick(in, Qt::LeftButton);
                    in = in && in->isEnabled() ? reach(entry_window, own ? own_input : other_input) : nullptr;
                    const std::optional<Numeric> n = in ? numeric(in) : std::nullopt;
                    if (!n && input(entry_window, own ? own_input : other_input) &&
                        !input(entry_window, own ? own_input : other_input)->isEnabled()) {
                        // The live window has the input off.
                        std::cout << what.toStdString() << ": the input is off\n";
                    } else if (!n) {
                        // Not reached by the keys here (the entry needs the user's click where
                        // this walk does not find one).
                        std::cout << what.toStdString() << ": the input is out of reach\n";
                    } else if (!b || !b->isVisible() || !b->isEnabled()) {
                        // The live window has it off (a start while its own test runs).
                        std::cout << what.toStdString() << ": not at hand\n";
                    } else {
                        ++cases;
                        answered << what;
                        type_beyond(*n);
                        const qint32 pointer = drive_value("posi_bus0_pointer");
                        const int mark = static_cast<int>(wire().size());
                        const QPoint at = b->mapTo(b->window(), b->rect().center());
                        QWindow* screen_window = b->window()->windowHandle();
                        RealBoxes real;
                        ModalUser user({[&, way](QDialog& d) {
                            // The hand comes off the mouse while the question is up.
                            QTest::mouseRelease(screen_window, Qt::LeftButton, Qt::NoModifier, at);
                            QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
                            std::sort(buttons.begin(), buttons.end(), [](QPushButton* l, QPushButton* r) { return l->x() < r->x(); });
                            switch (way) {
                            case by_return: QTest::keyClick(d.windowHandle(), Qt::Key_Return); break;
                            case by_escape: QTest::keyClick(d.windowHandle(), Qt::Key_Escape); break;
                            case click_ok: QTest::mouseClick(buttons.first(), Qt::LeftButton); break;
                            case click_abort: QTest::mouseClick(buttons.last(), Qt::LeftButton); break;
                            case close_box: d.close(); break;
                            }
                        }});
                        QTest::mousePress(b, Qt::LeftButton);
                        idle(200);
                        if (user.texts().size() != 1)
                            failures << what + QStringLiteral(": %1 boxes").arg(user.texts().size());
                        if (user.forced() != 0)
                            failures << what + QStringLiteral(": the box was not answered");
                        if (const auto written = commands_of(mark); !written.empty())
                            failures << what + QStringLiteral(": wrote ") + text_of(written);
                        // (OK limits the entry and writes it, behind its set's pointer where it is a
                        // field of one; every other answer writes nothing.)
                        if (way != by_return && way != click_ok && drive_value("posi_bus0_pointer") != pointer)
                            failures << what + QStringLiteral(": the pointer is %1").arg(drive_value("posi_bus0_pointer"));
                        if (motion->moving() || homing->running())
                            failures << what + QStringLiteral(": the drive moves");
                        if (b->isDown())
                            failures << what + QStringLiteral(": drawn pressed");
                        if (auto* panel = qobject_cast<TKommando_zuba*>(w); panel && panel->jog_pending_stop())
                            failures << what + QStringLiteral(": a jog is owed a stop");
                    }
                    ASSERT_TRUE(close(w));
                    if (entry_window != w)
                        ASSERT_TRUE(close(entry_window));
                    put_to_rest();
                }
            }
    }
    std::cout << cases << " presses answered\n";
    EXPECT_EQ(failures, QStringList());
    // The operator's jogs over an entry of their own window and of another, every way.
    for (const char* jog : {"kommand_zuba.but_tipp_links over ", "kommand_zuba.but_tipp_rechts over "})
        for (const char* way : {way_names[answer]})
            for (const bool own : {true, false}) {
                const QString prefix = QLatin1String(jog) + (own ? QStringLiteral("in_") : other->task + QLatin1Char('.'));
                EXPECT_TRUE(std::any_of(answered.begin(), answered.end(), [&](const QString& a) {
                    return a.startsWith(prefix) && a.endsWith(QStringLiteral(", ") + QLatin1String(way));
                })) << prefix.toStdString() << way;
            }
}

std::string answer_name(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"Return", "Escape", "ClickOk", "ClickAbort", "CloseBox"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Answers, StopFirstByAnswer, ::testing::Range(0, 5), answer_name);

// Every stop of every window, with the drive moving as that stop is to end it and each read its
// window makes or its lamps depend on (the status words the lamps window keeps) refused for good:
// the stop stays enabled while the window runs on, a click on it reaches the drive, and the drive
// comes to rest. (The stop's own word is left readable: a refused stop is another case.)
TEST_F(StopFirstTest, EveryStopStaysAtHandWhileAReadItsWindowDependsOnIsRefused)
{
    const std::vector<Window> windows = registered_windows();
    const Window* lamps = nullptr;
    for (const Window& window : windows)
        if (window.task == QLatin1String("status"))
            lamps = &window;
    ASSERT_NE(lamps, nullptr);
    QStringList failures, covered;
    for (const Window& window : windows) {
        if (&window == lamps)
            continue;
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        QStringList stops;
        for (QAbstractButton* b : stop_controls(w))
            stops << b->objectName();
        ASSERT_TRUE(close(w));
        for (const QString& stop_name : stops) {
            // What the stop ends and touches, and what the window reads while the drive moves.
            w = open(window);
            ASSERT_NE(w, nullptr);
            bring_to_life(w);
            QAbstractButton* stop = find_button(w, stop_name);
            ASSERT_NE(stop, nullptr);
            int mark = static_cast<int>(wire().size());
            stop->click();
            run_until([&] { return !proc.stops_pending(); });
            idle(60);
            const auto stop_writes = writes_of(mark);
            const Motion kind = stop_kind(stop_writes);
            QStringList own;
            for (const auto& [object, value] : stop_writes)
                own << address(object);
            start(kind);
            run_until([&] { return moving(kind); }, 2000);
            mark = static_cast<int>(wire().size());
            idle(400);
            QStringList reads{QStringLiteral("rs232_stat_sum"), QStringLiteral("ioh_din")};
            const QStringList lines = wire();
            for (int i = mark; i < lines.size(); ++i) {
                const QStringList f = lines[i].split(QLatin1Char(':'));
                if (f.size() < 2 || f[0] != QLatin1String("or") || own.contains(f.last(), Qt::CaseInsensitive))
                    continue;
                const bool with_module = f.size() >= 3;
                const std::uint8_t module = with_module ? static_cast<std::uint8_t>(f[1].toUInt()) : 0;
                if (const CatalogueEntry* e = catalogue.find(static_cast<std::uint16_t>(f.last().toUInt(nullptr, 16)), module);
                    e && !reads.contains(e->name))
                    reads << e->name;
            }
            ASSERT_TRUE(close(w));
            put_to_rest();
            for (const QString& read : reads) {
                const QString what = window.task + QLatin1Char('.') + stop_name + QStringLiteral(" with ") + read + QStringLiteral(" refused");
                // The lamps keep the status words for every window, as in the program.
                tUpdateForm* l = open(*lamps);
                ASSERT_NE(l, nullptr);
                w = open(window);
                ASSERT_NE(w, nullptr);
                bring_to_life(w);
                start(kind);
                if (!run_until([&] { return moving(kind); }, 2000)) {
                    failures << what + QStringLiteral(": the drive did not get moving");
                } else {
                    refuse(read, QStringLiteral("r"), -1);
                    // Long past the windows' cycles (the panel went grey within 2.5 s).
                    idle(1200);
                    stop = find_button(w, stop_name);
                    if (stop)
                        bring_forward(stop, w);
                    if (!stop || !stop->isVisible()) {
                        failures << what + QStringLiteral(": hidden");
                    } else if (!stop->isEnabled() || !stops_when_pressed(stop)) {
                        failures << what + QStringLiteral(": disabled");
                    } else {
                        mark = static_cast<int>(wire().size());
                        QTest::mouseClick(stop, Qt::LeftButton);
                        if (!proc.stops_pending() && writes_of(mark).empty())
                            failures << what + QStringLiteral(": the click sent nothing");
                        run_until([&] { return !proc.stops_pending(); });
                        idle(120);
                        if (moving(kind))
                            failures << what + QStringLiteral(": the drive still moves (%1)").arg(QLatin1String(motion_name(kind)));
                        covered << what;
                    }
                }
                refuse_nothing(read);
                ASSERT_TRUE(close(w));
                ASSERT_TRUE(close(l));
                put_to_rest();
            }
        }
    }
    std::cout << covered.size() << " stops under refused reads: " << covered.join(QStringLiteral(", ")).toStdString() << "\n";
    EXPECT_EQ(failures, QStringList());
    for (const char* task : {"kommand_zuba.", "kommand.", "dauertest.", "sollvor."})
        EXPECT_TRUE(covered.join(QLatin1Char(' ')).contains(QLatin1String(task))) << task;
}

// Every stop of every window, the drive refusing the stop's first write behind a stray "OK!"
// (the late answer of an earlier request, which the program takes for the stop's own), the
// refusal following the "OK!" after each of a sweep of gaps, the drive answering at once or at
// its own pace: the stop goes out again until the drive holds it, the drive comes to rest, and
// the user is told nothing (the refusal was mended). Run once per pace of the drive.
class StopProofSweep : public StopFirstTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopProofSweep, EveryStopGoesOutAgainUntilTheDriveHoldsItWhateverTheGapBehindAStrayOk)
{
    const int delay = GetParam();
    // (The processor's own test sweeps every gap at every pace; here each stop control meets the
    // gaps that fall inside one answer line, past it, and at the time-out's edge.)
    const int gaps_ms[] = {0, 10, 40, 480};
    auto model = std::make_unique<RefusedBehindLateOk>(drive);
    RefusedBehindLateOk& refuser = *model;
    drive.add_model(std::move(model));
    drive.set_pacing(true);
    QStringList failures, covered;
    for (const Window& window : registered_windows()) {
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        QStringList stops;
        for (QAbstractButton* b : stop_controls(w))
            stops << b->objectName();
        ASSERT_TRUE(close(w));
        for (const QString& stop_name : stops) {
            // What the stop ends, learnt from what it writes.
            w = open(window);
            ASSERT_NE(w, nullptr);
            bring_to_life(w);
            QAbstractButton* stop = find_button(w, stop_name);
            if (!stop || !stops_when_pressed(stop)) {
                ASSERT_TRUE(close(w));
                continue;
            }
            int mark = static_cast<int>(wire().size());
            stop->click();
            run_until([&] { return !proc.stops_pending(); });
            settle();
            const auto stop_writes = writes_of(mark);
            const Motion kind = stop_kind(stop_writes);
            QStringList stop_lines;
            for (const auto& [object, value] : stop_writes) {
                TStopJob job;
                if (stop_of_write(object, value, job))
                    stop_lines << QStringLiteral("ow:") + address(object);
            }
            ASSERT_TRUE(close(w));
            put_to_rest();
            if (stop_lines.isEmpty())
                continue;
            for (const int gap : gaps_ms) {
                const QString what = window.task + QLatin1Char('.') + stop_name + QStringLiteral(", refusal %1 ms behind").arg(gap);
                w = open(window);
                ASSERT_NE(w, nullptr);
                bring_to_life(w);
                start(kind);
                if (!run_until([&] { return moving(kind); }, 2000)) {
                    failures << what + QStringLiteral(": the drive did not get moving");
                    ASSERT_TRUE(close(w));
                    put_to_rest();
                    continue;
                }
                main->ms_per_step = 1;
                drive.set_answer_delay_ms(delay);
                drive.set_stray_ok_gap_ms(gap);
                refuser.arm(
                    [&stop_lines](const QString& line) {
                        return std::any_of(stop_lines.begin(), stop_lines.end(), [&line](const QString& prefix) {
                            return line.startsWith(prefix, Qt::CaseInsensitive);
                        });
                    },
                    1, 1);
                const auto texts_before = boxes.shown_texts().size();
                stop = find_button(w, stop_name);
                if (stop)
                    bring_forward(stop, w);
                if (!stop || !stop->isVisible() || !stops_when_pressed(stop)) {
                    failures << what + QStringLiteral(": cannot be pressed");
                } else {
                    mark = static_cast<int>(wire().size());
                    QTest::mouseClick(stop, Qt::LeftButton);
                    run_until([&] { return refuser.refusals > 0 && !proc.stops_pending(); }, 20000);
                    idle(2000);
                    if (refuser.refusals != 1)
                        failures << what + QStringLiteral(": refused %1 times").arg(refuser.refusals);
                    if (proc.stops_pending())
                        failures << what + QStringLiteral(": still owed");
                    if (moving(kind))
                        failures << what + QStringLiteral(": the drive still moves (%1); the wire: %2")
                                               .arg(QLatin1String(motion_name(kind)), wire().mid(mark, 40).join(QLatin1Char(' ')));
                    // The stop's refusal was mended: nobody is told it failed. (A window whose own
                    // writes the stray lines hit may say so; that is its change, not the stop.)
                    for (const QString& t : boxes.shown_texts().mid(texts_before))
                        if (t.contains(QLatin1String("did not confirm")))
                            failures << what + QStringLiteral(": told ") + t;
                    covered << what;
                }
                refuser.disarm();
                drive.set_stray_ok_gap_ms(0);
                drive.set_answer_delay_ms(0);
                main->ms_per_step = 20;
                ASSERT_TRUE(close(w));
                put_to_rest();
            }
        }
    }
    std::cout << covered.size() << " stops refused behind a stray OK\n";
    EXPECT_EQ(failures, QStringList());
    for (const char* task : {"kommand_zuba.", "kommand.", "dauertest.", "sollvor."})
        EXPECT_TRUE(covered.join(QLatin1Char(' ')).contains(QLatin1String(task))) << task;
}

INSTANTIATE_TEST_SUITE_P(Pace, StopProofSweep, ::testing::Values(0, 120),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return QStringLiteral("answers_%1_ms_late").arg(info.param).toStdString();
                         });

}  // namespace
}  // namespace tvx::test
