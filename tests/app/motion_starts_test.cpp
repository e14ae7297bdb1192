// Every start of motion the program can send, found from the wire: every button of every window
// the opener registry opens, live against the emulator, is pressed with the mouse (and let go:
// a click), every question it brings answered Yes; the writes that follow are read by the
// protocol (e2e/motionstarts.h). What is found, one control of each kind of start in each
// window, is what the whole-program sweep of the starts at every way out covers: a start the
// sweep's table misses, or one it names that the wire does not show, fails here.
#include "drivebuttons.h"

#include "e2e/motionstarts.h"
#include "ui/stopcontrols.h"

#include <iostream>
#include <set>
#include <tuple>

namespace tvx::test {
namespace {

// Answers each box as a user who wants the start: Yes, else OK, else its default.
class YesToAll : public MessageService {
public:
    int show(const MessageRequest& request) override
    {
        for (const int wanted : {int(mr_yes), int(mr_ok)})
            for (const MessageButton& b : request.buttons)
                if (b.result == wanted)
                    return wanted;
        for (const MessageButton& b : request.buttons)
            if (b.is_default)
                return b.result;
        return request.buttons.empty() ? int(mr_ok) : request.buttons.front().result;
    }
    QString open_file_name(const FileDialogRequest&) override { return {}; }
    QString save_file_name(const FileDialogRequest&) override { return {}; }
    QString existing_folder(const FileDialogRequest&) override { return {}; }
    QColor choose_color(const QColor&, const QString&) override { return {}; }
};

struct Found {
    QString task, control, kind;
    bool press = false;
};

class MotionStartWalk : public DriveButtonsTest {
protected:
    QStringList kinds_since(int mark) const
    {
        QStringList out;
        for (const auto& [object, value] : writes_of(mark))
            if (const QString k = motion_kind(object, value); !k.isEmpty() && !out.contains(k))
                out << k;
        return out;
    }

    // The buttons of the live window a user can press, its way out and help aside (switches
    // too: a box that is ticked is unticked first, so that its press switches it on).
    static QStringList pressable(QWidget* w)
    {
        QStringList names;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && !b->objectName().isEmpty() && b != cancel_button(w) &&
                b->objectName() != QLatin1String("HelpBtn") && b->objectName() != QLatin1String("OKBtn") &&
                b->objectName() != QLatin1String("CancelBtn") && !names.contains(b->objectName()) &&
                (!is_stop_control(b) || b->isCheckable()))
                names << b->objectName();
        return names;
    }

    // Presses each button of the window once, the mouse held a while and let go.
    std::vector<Found> walk(const Window& window)
    {
        std::vector<Found> found;
        tUpdateForm* w = open(window);
        if (!w)
            return found;
        bring_to_life(w);
        for (const QString& name : pressable(w)) {
            QAbstractButton* b = w->findChild<QAbstractButton*>(name);
            if (!b || !b->isVisible() || !b->isEnabled())
                continue;
            const int tasks_before = tasks.count();
            QStringList kinds;
            bool press = false;
            {
                YesToAll yes;
                PressAnswers answers(yes);
                if (b->isCheckable() && b->isChecked()) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    idle(120);
                    put_to_rest();
                }
                const int mark = static_cast<int>(wire().size());
                QTest::mousePress(b, Qt::LeftButton);
                idle(120);
                QApplication::processEvents();
                kinds = kinds_since(mark);
                press = !kinds.isEmpty();
                QTest::mouseRelease(b, Qt::LeftButton);
                idle(120);
                QApplication::processEvents();
                if (!press) {
                    kinds = kinds_since(mark);
                    // A panel that sends from its own cycle: its write may come a while later.
                    if (kinds.isEmpty()) {
                        idle(200);
                        kinds = kinds_since(mark);
                    }
                }
            }
            for (const QString& k : kinds)
                found.push_back(Found{window.task, name, k, press});
            close_opened(tasks_before);
            if (!kinds.isEmpty() || motion->moving() || homing->running()) {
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
};

TEST_F(MotionStartWalk, TheWholeProgramSweepCoversEveryStartTheWireShows)
{
    const std::vector<Window> windows = registered_windows();
    std::vector<Found> found;
    for (const Window& window : windows) {
        // The operator panel's go-to takes its position from the target-positions window, open
        // beside it in the operator layout.
        tUpdateForm* beside = nullptr;
        if (window.task == QLatin1String("kommand_zuba"))
            for (const Window& other : windows)
                if (other.task == QLatin1String("position_zuba"))
                    beside = open(other);
        for (const Found& f : walk(window))
            found.push_back(f);
        if (beside)
            EXPECT_TRUE(close(beside));
    }
    // One control of each kind of start in each window (a panel's sixty-four set buttons start
    // alike), a held button apart from a clicked one.
    std::set<std::tuple<QString, QString, bool>> kinds;
    QStringList seen;
    for (const Found& f : found) {
        seen << f.task + QLatin1Char('.') + f.control + (f.press ? QStringLiteral(" (held)") : QString()) + QStringLiteral(": ") + f.kind;
        kinds.emplace(f.task, f.kind, f.press);
    }
    std::cout << "starts on the wire: " << seen.join(QStringLiteral(", ")).toStdString() << "\n";
    for (const auto& [task, kind, press] : kinds) {
        const bool covered = std::any_of(std::begin(k_motion_starts), std::end(k_motion_starts), [&](const MotionStart& s) {
            return task == QLatin1String(s.task) && kind == QLatin1String(s.kind) && press == s.press;
        });
        EXPECT_TRUE(covered) << "a start the whole-program sweep does not cover: " << task.toStdString() << " writes "
                             << kind.toStdString() << (press ? " while held" : "");
    }
    for (const MotionStart& s : k_motion_starts) {
        const bool shown = std::any_of(found.begin(), found.end(), [&](const Found& f) {
            return f.task == QLatin1String(s.task) && f.control == QLatin1String(s.control) &&
                   f.kind == QLatin1String(s.kind) && f.press == s.press;
        });
        EXPECT_TRUE(shown) << "the sweep's start " << s.task << "." << s.control << " (" << s.kind << (s.press ? ", held" : "")
                           << ") is not what the wire shows";
    }
}

}  // namespace
}  // namespace tvx::test
