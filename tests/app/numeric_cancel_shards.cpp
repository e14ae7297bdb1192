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
// The objects an input writes are learnt from the wire (a value typed and taken with Return).
// One CTest entry per shard of the windows, so ctest -j spreads them.
#include "shipped_windows.h"

#include "ui/windowkeys.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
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

class NumericCancelSweep : public NumericEntryTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        NumericEntryTest::SetUp();
        if (HasFatalFailure())
            return;
        area.resize(1600, 1200);
        area.show();
        tasks.set_mdi_area(&area);
    }
    void TearDown() override
    {
        tasks.set_mdi_area(nullptr);
        NumericEntryTest::TearDown();
    }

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

    tUpdateForm* open(const Window& window)
    {
        const int before = tasks.count();
        if (!window.open() || tasks.count() != before + 1)
            return nullptr;
        auto* w = tasks.task(tasks.count() - 1);
        run_until([w] { return w->get_state() == prog_update; });
        settle();
        QApplication::setActiveWindow(&area);
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            area.setActiveSubWindow(frame);
        return w;
    }
    bool close(tUpdateForm* w)
    {
        const QString name = w->task_name;
        tasks.close_task(name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return run_until_closed(name);
    }

    // The numeric inputs of the window a user can type into, by name (they are made anew
    // with each opening).
    static QStringList candidates(QWidget* w)
    {
        QStringList out;
        for (QWidget* in : w->findChildren<QWidget*>())
            if (numeric(in) && !hidden(in, w) && in->isEnabled() && !in->objectName().isEmpty() &&
                !out.contains(in->objectName()))
                out << in->objectName();
        return out;
    }
    static QWidget* input(QWidget* w, const QString& name)
    {
        for (QWidget* in : w->findChildren<QWidget*>(name))
            if (numeric(in))
                return in;
        return nullptr;
    }
    // With the focus brought there by keys.
    static QWidget* reach(QWidget* w, const QString& name)
    {
        QWidget* in = input(w, name);
        if (!in || !in->isEnabled() || !bring_forward(in, w) || !TestbedFocus::tab_to(in))
            return nullptr;
        return in;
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

    QMdiArea area;
};

TEST_P(NumericCancelSweep, UntouchedWritesNothingSpinStepsFromTheDigitsCancelLeavesTheDrive)
{
    const int shard = GetParam();
    boxes.allow(QString());
    QStringList failures, covered;
    int untouched = 0, stepped = 0, cancelled[3] = {0, 0, 0};
    const std::vector<Window> windows = registered_windows();
    int way = shard;
    for (std::size_t wi = 0; wi < windows.size(); ++wi) {
        if (static_cast<int>(wi % k_shards) != shard)
            continue;
        const Window& window = windows[wi];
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

INSTANTIATE_TEST_SUITE_P(Shards, NumericCancelSweep, ::testing::Range(0, k_shards),
                         [](const ::testing::TestParamInfo<int>& info) { return "shard" + std::to_string(info.param); });

}  // namespace
}  // namespace tvx::test
