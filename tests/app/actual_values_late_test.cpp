// The actual-values window of each window set (the normal one with every panel, and the
// operator's), in the real main window with the other watching windows, on a line where every
// 2nd or every 3rd answer comes after the processor's time-out, by a little up to three times
// the time-out (from twice it on, the request's second time-out gives the line up and the
// communication error window comes), against the emulator and the second drive. The drive first
// holds one set of values (A), shown on a clean line; then the line goes bad and the drive holds
// other values (B), the other sign where they have one. Once a read went unanswered, no display
// shows its A look (an old reading, of the wrong sign) any more; each shows that it could not be
// read or its B look, and where no answer comes in its time (every 2nd late: each read's first
// answer is late), none shows a value at all. On the clean line again every display shows B.
#include "emulator/livedrive.h"
#include "polled_fixture.h"
#include "support/userinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

namespace tvx::test {
namespace {

const int k_timeout_ms = static_cast<int>(TCommProc::timeout_table(1));  // of an object read

enum class WindowSetOf { normal, operator_set };
struct Case {
    Peer peer;
    WindowSetOf layout;
    int every;    // every n-th answer late
    int late_ms;  // how late
};

// Actual values and setpoints the drive holds first (A) and then (B): the other sign where the
// value has one.
struct Held {
    const char* object;
    qint32 a, b;
};
const Held k_values[] = {
    {"ssel_n_ref", 1000 * 4096, -1000 * 4096},         {"ssel_n_act_ixr", 800 * 4096, -800 * 4096},
    {"currc_i_q_act", 3 * 65536, -3 * 65536},          {"psel_x_act", 5 * 65536, -5 * 65536},
    {"eeval_enc_phi", 1 << 30, -(1 << 30)},            {"ioh_power_stage_temp", 40 * 16, -5 * 16},
    {"ioh_uzk_volt", 300 * 65536, 560 * 65536},        {"currc_iit_mot_level", 32768, 13107},
    {"currc_iit_pwr_level", 19661, 45875},
};

class ActualValuesLate : public PolledFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        attach_peer(GetParam().peer);
    }

    void line_late()
    {
        const Case& c = GetParam();
        if (m_second) {
            m_second->answer_late_every(c.every, c.late_ms);
            return;
        }
        m_emu.set_late_ms(c.late_ms);
        m_emu.set_fault_every(emu::Fault::late, c.every);
    }
    void line_clean()
    {
        if (m_second)
            m_second->clear_faults();
        else
            m_emu.clear_faults();
    }
    // The values A or B; the emulator's running drive holds them against its model.
    void hold_values(bool b)
    {
        auto* live = m_emu.model<emu::LiveDrive>();
        for (const Held& h : k_values) {
            const QString o = QLatin1String(h.object);
            if (m_second)
                set_value(o, b ? h.b : h.a);
            else
                live->hold(o, b ? h.b : h.a);
        }
    }
};

TEST_P(ActualValuesLate, NoOldReadingAndNoValueWithoutAReadInStep)
{
    const Case& c = GetParam();
    WindowSet set;
    set.layout = c.layout == WindowSetOf::normal ? Layout::normal : Layout::operator_set;
    set.positioning = false;
    start_with_real_windows(set);
    ASSERT_FALSE(HasFatalFailure());
    index_objects();
    const QString task = c.layout == WindowSetOf::normal ? QStringLiteral("istanzeige") : QStringLiteral("istanzeige_zuba");
    // The window of the task now: the operator's window set opens its windows anew after the
    // line was given up and found again.
    const auto window = [&] { return main->g().tasklist->find(task); };
    ASSERT_NE(window(), nullptr) << task.toStdString();
    ASSERT_TRUE(run_until([&] { return window()->get_state() == prog_update; }, 20000, 5));
    // Every panel of the normal window shown, as the actual-values menu's "Enable all" has it.
    if (c.layout == WindowSetOf::normal)
        main->run_command(QStringLiteral("men_AI_all_enable"));
    hold_values(false);

    // What the windows read again and again, after their first reading: a round is each of
    // them read once more. It passes in a few seconds on a clean line, many minutes on the
    // late one.
    run_until([] { return false; }, 1000, 5);
    const qsizetype from = mark();
    run_until([] { return false; }, 1000, 5);
    std::set<QString> polled;
    for (const auto& [o, n] : reads_since(from))
        if (n >= 2)
            polled.insert(o);
    ASSERT_FALSE(polled.empty());
    const int clean_passes = 20000, late_passes = 400000, ms = 10;

    // The displays that show A and B apart, by name.
    const auto looks_by_name = [&] {
        std::map<QString, QString> r;
        for (const auto& [d, look] : looks(window()))
            r[name_of(d)] = look;
        return r;
    };
    ASSERT_TRUE(until_read(polled, 2, clean_passes, ms));
    const auto look_a = looks_by_name();
    hold_values(true);
    ASSERT_TRUE(until_read(polled, 2, clean_passes, ms));
    const auto look_b = looks_by_name();
    QStringList names;
    bool signs = false;  // a display whose B look is A's with the other sign
    for (const auto& [name, b] : look_b) {
        const auto a = look_a.find(name);
        if (a == look_a.end() || a->second == b || a->second == QLatin1String("?") || b == QLatin1String("?") ||
            a->second.isEmpty() || b.isEmpty())
            continue;
        names << name;
        signs = signs || b.trimmed().startsWith(QLatin1Char('-'));
    }
    ASSERT_FALSE(names.isEmpty());
    EXPECT_TRUE(signs) << names.join(QLatin1Char(' ')).toStdString();
    const auto shown = [&](const QString& name) {
        QWidget* w = window();
        QWidget* d = w ? w->findChild<QWidget*>(name) : nullptr;
        return d && d->isVisibleTo(w) ? std::optional<QString>(look_of(d)) : std::nullopt;
    };
    hold_values(false);
    ASSERT_TRUE(until_read(polled, 2, clean_passes, ms));
    for (const QString& name : names)
        ASSERT_EQ(shown(name), look_a.at(name)) << name.toStdString();

    // The line goes bad, the drive holds B. Once a read went unanswered (the processor's
    // time-out, its request sent again) and the line carried a request after it, no display
    // shows its old reading, and each shows B or none; none shows a value where no answer came
    // in its time. Looked at each pass for three rounds, or, where the second time-out gives the
    // line up, until the user answered the communication error window (Return: try again)
    // three times.
    ModalUser user({}, 20000, true);
    line_late();
    hold_values(true);
    const TCommProc& proc = *main->g().commproc;
    const std::uint32_t timeouts = proc.get_timeout_count();
    qsizetype resent = -1;  // the wire when the first time-out sent its request again
    QStringList failures;
    std::set<QString> reported;
    int shown_b = 0;
    const auto look = [&] {
        if (resent < 0 && proc.get_timeout_count() > timeouts)
            resent = mark();
        if (resent < 0 || mark() <= resent)
            return;
        for (const QString& name : names) {
            const std::optional<QString> now = shown(name);
            if (!now || reported.count(name))
                continue;
            // A display the window empties (reset, made anew) shows no value either.
            const bool none = *now == QLatin1String("?") || now->isEmpty();
            QString wrong;
            if (*now == look_a.at(name))
                wrong = QStringLiteral("the old reading");
            else if (c.every == 2 && !none)
                wrong = QStringLiteral("a value no read in step brought");
            else if (!none && *now != look_b.at(name))
                wrong = QStringLiteral("a value the drive does not hold");
            if (*now == look_b.at(name))
                ++shown_b;
            if (wrong.isEmpty())
                continue;
            reported.insert(name);
            failures << QStringLiteral("%1 shows \"%2\", %3 (A \"%4\", the drive B \"%5\")")
                            .arg(name, *now, wrong, look_a.at(name), look_b.at(name));
        }
    };
    const qsizetype late_from = mark();
    ASSERT_TRUE(run_until([&] {
        look();
        if (user.texts().size() >= 3)
            return true;
        const auto seen = reads_since(late_from);
        return std::all_of(polled.begin(), polled.end(), [&](const QString& o) {
            const auto it = seen.find(o);
            return it != seen.end() && it->second >= 3;
        });
    }, late_passes, ms)) << "the windows asked on the late line";
    EXPECT_GE(resent, 0) << "no read went unanswered";
    EXPECT_EQ(user.texts().isEmpty(), c.late_ms < 2 * k_timeout_ms) << user.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    std::cout << names.join(QLatin1Char(' ')).toStdString() << ": B shown in " << shown_b << " looks\n";

    // The clean line: reads in step show what the drive holds.
    line_clean();
    const auto all_b = [&] {
        return std::all_of(names.begin(), names.end(), [&](const QString& n) { return shown(n) == look_b.at(n); });
    };
    EXPECT_TRUE(run_until(all_b, clean_passes, ms));
    for (const QString& name : names)
        if (shown(name) != look_b.at(name))
            ADD_FAILURE() << name.toStdString() << " shows \"" << shown(name).value_or(QStringLiteral("nothing")).toStdString()
                          << "\", the drive \"" << look_b.at(name).toStdString() << "\"";
}

std::vector<Case> all_cases()
{
    std::vector<Case> r;
    for (const Peer peer : {Peer::emulator, Peer::plain})
        for (const auto layout : {WindowSetOf::normal, WindowSetOf::operator_set})
            for (const int every : {2, 3})
                // Just over the time-out, half as much again, nearly twice it, three times it
                // (the request's second time-out gives the line up: the communication error window).
                for (const int late : {k_timeout_ms + 100, k_timeout_ms * 3 / 2, 2 * k_timeout_ms - 100, 3 * k_timeout_ms})
                    r.push_back({peer, layout, every, late});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Lines, ActualValuesLate, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return std::string(c.peer == Peer::plain ? "second_drive" : "emulator") +
                                    (c.layout == WindowSetOf::normal ? "_normal" : "_operator") + "_every" +
                                    std::to_string(c.every) + "_late" + std::to_string(c.late_ms);
                         });

}  // namespace
}  // namespace tvx::test
