// The shipped data against every window with numeric inputs: with the object limits the
// program applies at connection (the limits file's section of the drive's firmware for every
// object whose limits come from the drive, and what the windows read from the drive
// themselves) and the input limits of the shipped settings file, every numeric input offers
// a usable range that holds the value the drive reports. An object without limits would give
// its input the range 0..0: every value read shows as out of range and every entry is
// limited to 0. The windows are those the opener registry opens, and their inputs are also
// worked by keys as a user works them: what is written, and when.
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
#include "zuba/zubaopeners.h"

#include <QApplication>
#include <QFile>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <map>
#include <optional>

namespace tvx::test {
namespace {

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

std::vector<Window> registered_windows()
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

TEST_F(ShippedLimitsTest, EveryNumericInputHasARangeHoldingTheDrivesValue)
{
    // Whatever the windows ask or report while they read is not the point here.
    boxes.allow(QString());
    int inputs = 0;
    int windows = 0;
    for (const Window& window : registered_windows()) {
        SCOPED_TRACE(window.task.toStdString());
        const int before = tasks.count();
        if (!window.open() || tasks.count() != before + 1)
            continue;  // a window that is no task of its own, or that opens only on occasions
        auto* w = tasks.task(tasks.count() - 1);
        ASSERT_NE(w, nullptr);
        run_until([w] { return w->get_state() == prog_update; });
        idle(100);  // the steps after the first read
        const int before_inputs = inputs;
        EXPECT_EQ(bad_ranges(w, &inputs), QStringList()) << window.task.toStdString();
        if (inputs > before_inputs)
            ++windows;
        const QString name = w->task_name;
        tasks.close_task(name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(run_until_closed(name));
    }
    // The walk reaches the windows with numeric inputs: motor, controllers, positioning,
    // setpoints, inputs and outputs, field bus, safety, oscilloscope and operator windows.
    EXPECT_GE(windows, 29);
    EXPECT_GE(inputs, 120);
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
    double shown() const;
};

double shown_value(QWidget* w)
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

double Numeric::shown() const { return shown_value(widget); }

// The input as a user can type into it (decimal views, not read-only), or nothing.
std::optional<Numeric> numeric(QWidget* w)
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
    } else if (auto* in = qobject_cast<TUpdateSpinEdit*>(w)) {
        if (in->isReadOnly())
            return {};
        n.lo = in->MinValue() != in->MaxValue() ? in->MinValue() : in->minimum();
        n.hi = in->MinValue() != in->MaxValue() ? in->MaxValue() : in->maximum();
        n.step = std::max(1, in->singleStep());
    } else {
        return {};
    }
    n.value = n.shown();
    if (!(n.hi > n.lo))
        return {};
    return n;
}

QString number_text(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A value inside the range that differs from the shown one and takes more than one key.
std::optional<double> value_to_type(const Numeric& n)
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

TEST_F(NumericEntryTest, EveryInputWritesWhatTheUserFinishedTypingOnceAndNothingBeforeTheRangeAnswer)
{
    boxes.allow(QString());
    // The range question takes the focus from the window while its box is open; the window's
    // steps go on meanwhile. What the drive got by then is noted.
    QWidget question;
    QWidget* window_now = nullptr;
    int writes_while_asked = -1;
    int mark = 0;
    bool asked = false;
    boxes.on_show = [&](const MessageRequest&) {
        if (!window_now)
            return;
        asked = true;
        question.show();
        QApplication::setActiveWindow(&question);
        question.setFocus();
        idle(60);
        writes_while_asked = total(writes_since(mark));
        QApplication::setActiveWindow(window_now);
    };
    question.setFocusPolicy(Qt::StrongFocus);

    QStringList failures, unreachable, untyped;
    int typed = 0, asked_inputs = 0;
    for (const Window& window : registered_windows()) {
        const int before = tasks.count();
        if (!window.open() || tasks.count() != before + 1)
            continue;
        auto* w = tasks.task(tasks.count() - 1);
        ASSERT_NE(w, nullptr);
        run_until([w] { return w->get_state() == prog_update; });
        settle();
        w->show();
        QApplication::setActiveWindow(w);
        window_now = w;
        std::vector<QWidget*> candidates;
        for (QWidget* in : w->findChildren<QWidget*>())
            if (numeric(in) && !hidden(in, w) && in->isEnabled())
                candidates.push_back(in);
        for (QWidget* in : candidates) {
            const QString where = window.task + QLatin1Char('.') + in->objectName();
            if (!in->isEnabled() || !bring_forward(in, w) || !TestbedFocus::tab_to(in)) {
                unreachable << where;
                continue;
            }
            std::optional<Numeric> n = numeric(in);
            if (!n)
                continue;
            if (!value_to_type(*n))
                untyped << where;
            // Afterwards the input gets its value back, so that the next input meets the window
            // as it was (a lower limit typed above the upper one would move both).
            const Numeric original = *n;
            const auto put_back = [&] {
                if (QApplication::focusWidget() != in ||
                    std::fabs(original.shown() - original.value) <= std::pow(10.0, -original.decimals) / 2)
                    return;
                type_keys(number_text(original.value, original.decimals));
                key(Qt::Key_Return);
                settle();
            };
            // A value inside the range, key by key.
            if (const std::optional<double> v = value_to_type(*n)) {
                ++typed;
                mark = static_cast<int>(wire().size());
                type_keys(number_text(*v, n->decimals));
                const auto early = writes_since(mark);
                key(Qt::Key_Return);
                settle();
                const auto after = writes_since(mark);
                const double unit = std::pow(10.0, -n->decimals);
                if (total(early) != 0)
                    failures << where + QStringLiteral(": wrote while typing: ") + text_of(early);
                for (const auto& [adr, count] : after)
                    if (count > 1)
                        failures << where + QStringLiteral(": one entry wrote %1 %2 times").arg(adr).arg(count);
                // The typed value (within the last digit shown, or the drive's own resolution of
                // it), or the value from before where the drive or the window keeps it (a lower
                // limit that may not pass the upper one); never a third value.
                const auto near = [&](double a, double b) {
                    return std::fabs(a - b) <= std::max(unit * 0.51, 1e-5 * std::fabs(b));
                };
                if (!near(n->shown(), *v) && !near(n->shown(), n->value))
                    failures << where + QStringLiteral(": typed %1, shows %2").arg(*v, 0, 'g', 12).arg(n->shown(), 0, 'g', 12) + QStringLiteral(" [") + text_of(after) + QLatin1Char(']');
            }
            // An entry beyond a limit: nothing written before its question is answered, then
            // one value, the limit.
            n = numeric(in);
            if (!n || !n->asks || QApplication::focusWidget() != in) {
                put_back();
                continue;
            }
            const double unit = std::pow(10.0, -n->decimals);
            const double beyond = std::max(unit, std::ceil((n->hi - n->lo) / 4 / unit) * unit);
            const bool up = std::fabs(n->value - n->hi) > unit / 2;
            if (!up && std::fabs(n->value - n->lo) <= unit / 2) {
                put_back();
                continue;
            }
            const double entry = up ? n->hi + beyond : n->lo - beyond;
            ++asked_inputs;
            mark = static_cast<int>(wire().size());
            asked = false;
            writes_while_asked = -1;
            type_keys(number_text(entry, n->decimals));
            key(Qt::Key_Return);
            settle();
            const auto after = writes_since(mark);
            if (!asked)
                failures << where + QStringLiteral(": %1 asked no question").arg(entry);
            else if (writes_while_asked != 0)
                failures << where + QStringLiteral(": %1 writes before the answer").arg(writes_while_asked);
            for (const auto& [adr, count] : after)
                if (count > 1)
                    failures << where + QStringLiteral(": the answered entry wrote %1 %2 times").arg(adr).arg(count);
            // The limit shows, or the value from before; an entry that moved a second object
            // too (a lower limit put above the upper one swaps the two) may show either.
            const double limit = up ? n->hi : n->lo;
            if (after.size() < 2 && std::fabs(n->shown() - limit) > std::max(unit * 0.51, 1e-5 * std::fabs(limit)) &&
                std::fabs(n->shown() - n->value) > unit * 0.51)
                failures << where + QStringLiteral(": limited to %1, shows %2").arg(limit, 0, 'g', 12).arg(n->shown(), 0, 'g', 12) + QStringLiteral(" [") + text_of(after) + QLatin1Char(']');
            put_back();
        }
        window_now = nullptr;
        const QString name = w->task_name;
        boxes.allow(QString());
        tasks.close_task(name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(run_until_closed(name));
    }
    EXPECT_EQ(failures, QStringList());
    // What could not be reached by Tab or takes a single key only, for the failure message.
    const QString skipped = QStringLiteral("unreachable: %1; single key: %2").arg(unreachable.join(QLatin1Char(' ')), untyped.join(QLatin1Char(' ')));
    EXPECT_GE(typed, 90) << skipped.toStdString();
    EXPECT_GE(asked_inputs, 60) << skipped.toStdString();
}

// Quantities that are sizes, not signed positions or directions: speed limits, windows,
// distance limits, travel speeds and accelerations.
const char* const k_magnitudes[] = {
    "spdc_n_ref_lim_pos",    "posc_n_lim_pos",        "posi_bus0_v_max",     "spdc_n_target_win_speed",
    "posc_x_diff_lim_pos",   "posc_x_target_win_pos", "posc_x_dead_rng_pos", "posi_bus0_a_acc",
    "posi_bus0_a_dec",       "ioh_ain0_safezero",     "ioh_ain1_safezero",
};

TEST_F(ShippedLimitsTest, MagnitudesHaveNoNegativeLowerLimitInTheDataOrInAnyInput)
{
    boxes.allow(QString());
    QStringList magnitudes;
    for (const char* name : k_magnitudes) {
        magnitudes << QLatin1String(name);
        // The limits the program applies, read as the windows read them: signed and unsigned.
        std::int32_t slo = 0, shi = 0;
        std::uint32_t ulo = 0, uhi = 0;
        ASSERT_TRUE(g.get_borderlimits_int(QLatin1String(name), slo, shi)) << name;
        ASSERT_TRUE(g.get_borderlimits_lw(QLatin1String(name), ulo, uhi)) << name;
        EXPECT_GE(slo, 0) << name;
        EXPECT_LT(ulo, uhi) << name << ": an unsigned reading of the range is inverted";
    }
    // The smallest acceleration is above 0, so the input limits can warn of one below it.
    std::uint32_t alo = 0, ahi = 0;
    ASSERT_TRUE(g.get_borderlimits_lw(QStringLiteral("posi_bus0_a_acc"), alo, ahi));
    EXPECT_GT(alo, 0u);
    EXPECT_GT(alo / g.phys_units_neu->get_factor(u_accel), g.phys_units_neu->get_accel_min());

    // Every input of every window that shows one of them offers no negative value.
    QStringList failures;
    int checked = 0;
    for (const Window& window : registered_windows()) {
        const int before = tasks.count();
        if (!window.open() || tasks.count() != before + 1)
            continue;
        auto* w = tasks.task(tasks.count() - 1);
        ASSERT_NE(w, nullptr);
        run_until([w] { return w->get_state() == prog_update; });
        idle(100);
        if (auto* form = dynamic_cast<TSetupForm*>(w)) {
            for (int i = 0; i < static_cast<int>(form->values().size()); ++i) {
                TDriveInput* in = form->bound_input(i);
                if (!in || !magnitudes.contains(form->values()[static_cast<std::size_t>(i)].object))
                    continue;
                if (const std::optional<Numeric> n = numeric(in->input_widget())) {
                    ++checked;
                    if (n->lo < 0)
                        failures << QStringLiteral("%1.%2: %3..%4")
                                        .arg(window.task, in->input_widget()->objectName())
                                        .arg(n->lo)
                                        .arg(n->hi);
                }
            }
        }
        const QString name = w->task_name;
        tasks.close_task(name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(run_until_closed(name));
    }
    EXPECT_EQ(failures, QStringList());
    EXPECT_GE(checked, 5);
}

}  // namespace
}  // namespace tvx::test
