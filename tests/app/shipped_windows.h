#pragma once
// The windows the opener registry opens, on the shipped data and settings, and their numeric
// inputs as a user works them by keys: what the tests over every numeric input share.
#include "core/phys_units_neu.h"
#include "core/statusregister.h"
#include "core/user_level.h"
#include "diag/diagopeners.h"
#include "diag/oszfile.h"
#include "io/ioopeners.h"
#include "positioning/positioningopeners.h"
#include "setup/setupopeners.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/setupform.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"
#include "ui/updateform.h"
#include "ui/windowkeys.h"
#include "zuba/zubaopeners.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QFile>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <optional>

namespace tvx::test {

class ShippedLimitsTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // A new user's settings are the shipped ones.
        ASSERT_TRUE(QFile::copy(source_data_dir() + QStringLiteral("/kxe.ini"), g.ini_name));
        QFile::setPermissions(g.ini_name, QFile::permissions(g.ini_name) | QFile::WriteOwner);
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>(g.ini_name);
        // What the identification takes from the drive: its largest current.
        TPhys_Units_Neu& u = *g.phys_units_neu;
        u.set_input_max_i(drive_value(QStringLiteral("currc_i_max_dev")) / u.get_factor(u_curr));
        g.user_level = std::make_unique<TUser_level>(true);
        g.user_level->set_user_level(TUser_level::level_maintenance);
        g.statusregister = std::make_unique<TStatusregister>();
        g.set_opmode(TGlob::opmode_position);
        // What the operator mode's main window takes from the drive: the user positioning range.
        g.pos_range_min = drive_value(QStringLiteral("posi_x_end_min")) - drive_value(QStringLiteral("psel_home_offs"));
        g.pos_range_max = drive_value(QStringLiteral("posi_x_end_max")) - drive_value(QStringLiteral("psel_home_offs"));
        ASSERT_TRUE(QFile::copy(source_data_dir() + QStringLiteral("/oszi20.ini"), dir.filePath(QStringLiteral("oszi20.ini"))));
        osz = std::make_unique<TOszFile>(dir.path() + QStringLiteral("/"));
        g.osz_file = osz.get();
        register_setup_openers();
        register_positioning_openers();
        register_io_openers();
        register_diag_openers();
        register_zuba_openers();
    }

    // Whether the window hides the input for good (a page that is merely not in front does not).
    static bool hidden(QWidget* in, QWidget* window)
    {
        for (QWidget* w = in; w && w != window; w = w->parentWidget())
            if (w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget()))
                return true;
        return false;
    }

    // Every numeric input of the window whose range is empty or does not hold its value.
    static QStringList bad_ranges(QWidget* window, int* inputs)
    {
        QStringList out;
        const auto check = [&](QWidget* in, double value, double lo, double hi) {
            if (hidden(in, window))
                return;
            ++*inputs;
            // Half a unit of the last digit shown is rounding, not a range.
            const double slack = 1e-6 * std::max(1.0, std::fabs(value));
            if (!(hi > lo) || value < lo - slack || value > hi + slack)
                out << QStringLiteral("%1: %2 in %3..%4").arg(in->objectName()).arg(value).arg(lo).arg(hi);
        };
        for (auto* in : window->findChildren<TInbox*>())
            check(in, static_cast<double>(in->Value()), static_cast<double>(in->get_min()),
                  static_cast<double>(in->get_max()));
        for (auto* in : window->findChildren<Tscrollnumber*>())
            check(in, in->Value(), in->MinValue(), in->MaxValue());
        for (auto* in : window->findChildren<TInput32Base*>())
            check(in, in->Value(), in->MinValue(), in->MaxValue());
        for (auto* in : window->findChildren<TUpdateSpinEdit*>())
            check(in, in->Value(), in->MinValue(), in->MaxValue());
        return out;
    }

    std::unique_ptr<TOszFile> osz;
};

// Every window the opener registry opens, the plain way (numbers 0, switches on), except
// where the window needs arguments to show its inputs.
struct Window {
    QString task;
    std::function<bool()> open;
};

inline std::vector<Window> registered_windows()
{
    std::vector<Window> out;
    for (const QString& task : openers().tasks()) {
        if (task == QLatin1String("sollvor"))
            // The setpoints of the serial channel and the page with the jog values.
            out.push_back({task, [task] { return open_task(task, 3, 2); }});
        else
            out.push_back({task, [task] { return openers().open_usual(task); }});
    }
    return out;
}

// A numeric input as the user works it: its range, the decimals it shows, its value.
struct Numeric {
    QWidget* widget = nullptr;
    double value = 0;
    double lo = 0;
    double hi = 0;
    int decimals = 0;
    int step = 1;        // a spin box's step
    bool asks = false;   // an entry outside the range asks the range question
    bool spin = false;   // Up and Down step it
    double shown() const;
};

inline double shown_value(QWidget* w)
{
    if (auto* in = qobject_cast<TInbox*>(w))
        return static_cast<double>(in->Value());
    if (auto* in = qobject_cast<Tscrollnumber*>(w))
        return in->Value();
    if (auto* in = qobject_cast<TInput32Base*>(w))
        return in->Value();
    if (auto* in = qobject_cast<TUpdateSpinEdit*>(w))
        return in->Value();
    return std::nan("");
}

inline double Numeric::shown() const { return shown_value(widget); }

// The input as a user can type into it (decimal views, not read-only), or nothing.
inline std::optional<Numeric> numeric(QWidget* w)
{
    Numeric n;
    n.widget = w;
    if (auto* in = qobject_cast<TInbox*>(w)) {
        if (in->Viewing() != tInboxView::view_dec)
            return {};
        n.lo = static_cast<double>(in->get_min());
        n.hi = static_cast<double>(in->get_max());
        n.decimals = in->Decimals();
        n.asks = true;
    } else if (auto* in = qobject_cast<Tscrollnumber*>(w)) {
        if (!in->bar_shown() || in->Viewing() == tType::Hex)
            return {};
        n.lo = in->MinValue();
        n.hi = in->MaxValue();
        n.decimals = in->Viewing() == tType::Fraktal ? in->Fraktal() : 0;
        n.asks = true;
    } else if (auto* in = qobject_cast<TInput32Base*>(w)) {
        if (in->ReadOnly() || in->Viewing() == tType::Hex)
            return {};
        n.lo = in->MinValue();
        n.hi = in->MaxValue();
        n.decimals = in->Viewing() == tType::Fraktal ? in->Fraktal() : 0;
        n.asks = true;
    } else if (auto* in = qobject_cast<TUpdateSpinEdit*>(w)) {
        if (in->isReadOnly())
            return {};
        n.lo = in->MinValue() != in->MaxValue() ? in->MinValue() : in->minimum();
        n.hi = in->MinValue() != in->MaxValue() ? in->MaxValue() : in->maximum();
        n.step = std::max(1, in->singleStep());
        n.asks = n.lo > INT_MIN || n.hi < INT_MAX;
        n.spin = true;
    } else {
        return {};
    }
    n.value = n.shown();
    if (!(n.hi > n.lo))
        return {};
    return n;
}

inline QString number_text(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A value inside the range that differs from the shown one and takes more than one key.
inline std::optional<double> value_to_type(const Numeric& n)
{
    const double unit = std::pow(10.0, -n.decimals);
    // Towards the farther limit, so that a window that keeps this input on one side of another
    // (a lower and an upper position limit) takes the value as typed.
    const double far = n.hi - n.value >= n.value - n.lo ? n.hi : n.lo;
    for (double f : {0.37, 0.63, 0.21, 0.79, 0.5}) {
        double v = n.value + (far - n.value) * f;
        v = n.step > 1 ? n.lo + std::round((v - n.lo) / n.step) * n.step : std::round(v / unit) * unit;
        if (v > n.lo && v < n.hi && std::fabs(v - n.value) > unit / 2 && number_text(v, n.decimals).size() >= 2)
            return v;
    }
    return {};
}

class NumericEntryTest : public ShippedLimitsTest {
protected:
    // The writes of values on the line since the mark, by address (the position-set pointer,
    // which only selects a set, left out).
    std::map<QString, int> writes_since(int mark) const
    {
        const QString pointer = address(QStringLiteral("posi_bus0_pointer"));
        std::map<QString, int> out;
        const QStringList lines = wire();
        for (int i = mark; i < lines.size(); ++i) {
            const QString& l = lines[i];
            if (!l.startsWith(QLatin1String("ow:")))
                continue;
            const QStringList f = l.split(QLatin1Char(':'));
            const QString adr = f.size() >= 4 ? f[2] : f.value(1);
            if (adr.compare(pointer, Qt::CaseInsensitive) != 0)
                ++out[adr.toUpper()];
        }
        return out;
    }
    static int total(const std::map<QString, int>& writes)
    {
        int n = 0;
        for (const auto& [adr, count] : writes)
            n += count;
        return n;
    }
    static QString text_of(const std::map<QString, int>& writes)
    {
        QStringList t;
        for (const auto& [adr, count] : writes)
            t << QStringLiteral("%1 x%2").arg(adr).arg(count);
        return t.join(QStringLiteral(", "));
    }

    // The page of every tab widget around the input comes to the front, by keys on its tab bar.
    static bool bring_forward(QWidget* in, QWidget* window)
    {
        for (QWidget* p = in->parentWidget(); p && p != window; p = p->parentWidget()) {
            auto* tabs = qobject_cast<QTabWidget*>(p);
            if (!tabs || tabs->currentWidget()->isAncestorOf(in))
                continue;
            if (!TestbedFocus::tab_to(tabs->tabBar()))
                return false;
            int page = 0;
            while (page < tabs->count() && !tabs->widget(page)->isAncestorOf(in))
                ++page;
            for (int i = 0; i < tabs->count() && tabs->currentIndex() != page; ++i)
                QTest::keyClick(tabs->tabBar(), tabs->currentIndex() < page ? Qt::Key_Right : Qt::Key_Left);
            if (!tabs->currentWidget()->isAncestorOf(in))
                return false;
        }
        return in->isVisible();
    }

    void settle() { idle(1200); }

    // Keys to the widget that has the focus, as the keyboard sends them.
    static void key(char c) { QTest::keyClick(QApplication::focusWidget(), c); }
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    // Types the text key by key, with the window's steps running between the keys.
    // The whole text selected (Ctrl+A), then replaced key by key.
    void type_keys(const QString& text)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        for (QChar c : text) {
            key(c.toLatin1());
            idle(8);
        }
    }

    struct TestbedFocus {
        // Tab (real keys) until the focus is in `target`; false when it never comes.
        static bool tab_to(QWidget* target)
        {
            for (int i = 0; i < 120; ++i) {
                QWidget* f = QApplication::focusWidget();
                if (f && (f == target || target->isAncestorOf(f) || f->focusProxy() == target))
                    return true;
                QTest::keyClick(f ? f : target->window(), Qt::Key_Tab);
            }
            return false;
        }
    };
};

// The windows of the registry framed inside a main window's MDI area as the program shows
// them, opened and closed one at a time, their numeric inputs reached as the user reaches them.
class FramedWindowsTest : public NumericEntryTest {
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
        if (!in || !in->isEnabled() || !bring_forward(in, w))
            return nullptr;
        // A window that takes keys only once clicked into (the operator's command panel): the
        // user clicks into the input.
        if (!takes_keys_now(w))
            QTest::mouseClick(in, Qt::LeftButton);
        if (!TestbedFocus::tab_to(in))
            return nullptr;
        return in;
    }

    QMdiArea area;
};

}  // namespace tvx::test
