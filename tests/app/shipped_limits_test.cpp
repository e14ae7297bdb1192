// The shipped data against every window with numeric inputs: with the object limits the
// program applies at connection (the limits file's section of the drive's firmware for every
// object whose limits come from the drive, and what the windows read from the drive
// themselves) and the input limits of the shipped settings file, every numeric input offers
// a usable range that holds the value the drive reports. An object without limits would give
// its input the range 0..0: every value read shows as out of range and every entry is
// limited to 0. The windows are those the opener registry opens, and their inputs are also
// worked by keys as a user works them: what is written, and when.
#include "shipped_windows.h"

namespace tvx::test {
namespace {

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

// The window the registry opens under a task name, read and at rest; nullptr when it does not open.
tUpdateForm* open_window(TTaskList& tasks, const QString& task,
                         const std::function<bool(const std::function<bool()>&)>& run_until)
{
    for (const Window& window : registered_windows()) {
        if (window.task != task)
            continue;
        const int before = tasks.count();
        if (!window.open() || tasks.count() != before + 1)
            return nullptr;
        auto* w = tasks.task(tasks.count() - 1);
        run_until([w] { return w->get_state() == prog_update; });
        return w;
    }
    return nullptr;
}

TEST_F(ShippedLimitsTest, RangesStayWithinWhatTheDriveTakesAlsoUnderAnInputLimitBelowIt)
{
    boxes.allow(QString());
    const auto run = [this](const std::function<bool()>& done) { return run_until(done); };
    // The safe-zero thresholds: within the signal's range as the data limits give it.
    tUpdateForm* w = open_window(tasks, QStringLiteral("analogin"), run);
    ASSERT_NE(w, nullptr);
    idle(100);
    for (int ch = 0; ch < 2; ++ch) {
        std::int32_t lo = 0, hi = 0;
        ASSERT_TRUE(g.get_borderlimits_int(QStringLiteral("ioh_ain%1_safezero").arg(ch), lo, hi));
        auto* in = w->findChild<Tscrollnumber*>(QStringLiteral("in_ain%1_safezero").arg(ch));
        ASSERT_NE(in, nullptr) << ch;
        const double volt = g.phys_units_neu->get_factor(u_volt);
        EXPECT_GE(in->MinValue(), lo / volt - 1e-9) << ch;
        EXPECT_LE(in->MaxValue(), hi / volt + 1e-9) << ch;
        EXPECT_LT(in->MinValue(), in->MaxValue()) << ch;
    }
    tasks.close_task(w->task_name);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // An acceleration limit of the user below the smallest acceleration the drive takes (the
    // input limits accept it after a warning): the position sets offer what the drive takes.
    std::int32_t lo = 0, hi = 0;
    ASSERT_TRUE(g.get_borderlimits_int(QStringLiteral("posi_bus0_a_acc"), lo, hi));
    ASSERT_GT(lo, 0);
    g.phys_units_neu->set_input_max_a(lo / g.phys_units_neu->get_factor(u_accel) / 2);
    w = open_window(tasks, QStringLiteral("position"), run);
    ASSERT_NE(w, nullptr);
    idle(100);
    for (const char* name : {"in_accel", "in_decel"}) {
        auto* in = w->findChild<TInbox*>(QLatin1String(name));
        ASSERT_NE(in, nullptr) << name;
        std::int32_t dlo = 0, dhi = 0;
        ASSERT_TRUE(g.get_borderlimits_int(QLatin1String(name) == QLatin1String("in_accel") ? QStringLiteral("posi_bus0_a_acc")
                                                                                          : QStringLiteral("posi_bus0_a_dec"),
                                           dlo, dhi));
        EXPECT_GE(in->int_min(), dlo) << name;
        EXPECT_LE(in->int_max(), dhi) << name;
        EXPECT_LE(in->int_min(), in->int_max()) << name;
    }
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
