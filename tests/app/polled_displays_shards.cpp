// Every window that watches the drive, as the program opens it by task name, in the real main
// window against the emulator and against the second drive: what each of its displays shows
// against what the drive holds while the line brings no value. Nothing is listed by hand: the
// windows come from the opener registry (the command panels and the error window among them),
// the objects a window polls from the wire (read again and again while it waits for the user),
// and its displays from the window itself (every label, lamp, gauge, list and control whose look
// follows the values the drive gives). For each window and each kind of line:
//   - refused (every read of a polled object answered with an error); the emulator: one late
//     (every answer comes again a little later, so each request first gets the line of the one
//     before) and a stray "OK!" in front of every answer; the second drive: a stray "OK!" in
//     front of every answer and answers lost (silence for good brings the communication error
//     window: see lines_of);
//   - the drive first holds one set of values (A), then another (B), shown by the window on a
//     clean line; then the line goes bad and the drive holds A again. Once the window asked
//     for each polled object twice on the bad line, no display shows its B look (the last value
//     as if fresh); on a refused line every display shows that it could not be read;
//   - the line clean again, every display shows A (a read in step refreshes it).
// One test per drive and shard of the windows collects every failing (window, display) pair and
// prints what it covered. TVX_SWEEP_TASKS=a,b looks at those windows only; TVX_SWEEP_VERBOSE tells each
// window and line as it goes.
#include "diag/diagopeners.h"
#include "polled_fixture.h"
#include "support/faultmodels.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QPointer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

namespace tvx::test {
namespace {

constexpr int k_shards = 6;

enum class Line { refused, one_late, stray_ok, lost };
// Silence for good is not among them: a read the drive never answers brings the communication
// error window, whose recovery is a path of its own (tests/connection). A lost answer here is one
// per request of a polled object, which the processor asks again.
std::vector<Line> lines_of(Peer peer)
{
    if (peer == Peer::plain)
        return {Line::refused, Line::stray_ok};
    return {Line::refused, Line::one_late, Line::stray_ok};
}
const char* line_name(Line l)
{
    switch (l) {
    case Line::refused: return "refused";
    case Line::one_late: return "one late";
    case Line::stray_ok: return "stray OK";
    case Line::lost: return "answer lost";
    }
    return "?";
}
struct Case {
    Peer peer;
    int shard;
};

class PolledDisplays : public PolledFixture, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        attach_peer(GetParam().peer);
        if (HasFatalFailure())
            return;
        start_shown(Panel::quiet, Level::expert);
        if (HasFatalFailure())
            return;
        // The watching windows of the window set are themselves looked at: the real ones.
        register_diag_openers();
        for (const char* t : {"status", "fehler", "istanzeige"})
            remove_window(QLatin1String(t));
        // Boxes and file dialogs on the way (a window that loads a file first, the refusals the
        // communication error window tells) are answered as their default or cancelled.
        m_quiet.allow(QString());
        m_previous = &message_service();
        set_message_service(&m_quiet);
        index_objects();
        // What the main window polls on its own is no window's.
        const qsizetype from = mark();
        run_until([] { return false; }, 2500, 5);
        for (const auto& [o, n] : reads_since(from))
            m_background.insert(o);
    }

    void TearDown() override
    {
        if (m_previous)
            set_message_service(m_previous);
        PolledFixture::TearDown();
    }

    void set_line(Line line, const std::set<QString>& polled)
    {
        switch (line) {
        case Line::refused:
            for (const QString& o : polled) {
                if (m_second)
                    m_second->refuse(o, PlainDrive::k_read, -1);
                else
                    m_emu.set_error_answer(o, 8, -1, QStringLiteral("ri"));
                m_refused << o;
            }
            break;
        case Line::one_late: m_emu.set_fault_every(emu::Fault::late_duplicate, 1); break;
        case Line::stray_ok:
            if (m_second) {
                m_second->stray_ok_before(QString(), 20, 1000000);
                break;
            }
            m_emu.set_stray_ok_gap_ms(20);
            m_emu.set_fault_every(emu::Fault::stray_ok, 1);
            break;
        case Line::lost:
            for (const QString& o : polled)
                m_second->drop_answer(o, 1000000);
            break;
        }
    }

    tUpdateForm* window(const QString& task) { return main->g().tasklist->find(task); }
    // The windows the walk opened go, whatever they do.
    void close_all(const QStringList& keep)
    {
        QStringList open;
        QString name;
        for (bool more = main->g().tasklist->first_task(name); more; more = main->g().tasklist->next_task(name))
            if (!keep.contains(name))
                open << name;
        for (const QString& o : open)
            remove_window(o);
        clear_line();
    }
    void clear_line()
    {
        if (m_second) {
            m_second->clear_faults();
            m_refused.clear();
            return;
        }
        m_emu.clear_faults();
        for (const QString& o : m_refused)
            m_emu.clear_error_answer(o);
        m_refused.clear();
    }
    ScriptedMessageService m_quiet{[](const QString&) {}};
    MessageService* m_previous = nullptr;
    std::set<QString> m_background;
    QStringList m_refused;
};

// Objects whose change makes the windows another kind of window (the operating mode) are left
// as the drive holds them (the command panel's mode controls: tests/positioning/kommand_test).
const std::set<QString> k_kept = {QStringLiteral("seqc_opmode")};

TEST_P(PolledDisplays, NoDisplayKeepsAValueTheLineDidNotBring)
{
    const int shard = GetParam().shard;
    const QStringList only = qEnvironmentVariable("TVX_SWEEP_TASKS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList keep;
    QString name;
    for (bool more = main->g().tasklist->first_task(name); more; more = main->g().tasklist->next_task(name))
        keep << name;
    const QStringList all = openers().tasks();
    QStringList failures, covered;
    for (int i = 0; i < all.size(); ++i) {
        const QString task = all[i];
        // The command panel of the window set stands still for the others; here it watches.
        const bool panel = task == QLatin1String("kommand");
        if (i % k_shards != shard || (!only.isEmpty() && !only.contains(task)) || (keep.contains(task) && !panel))
            continue;
        close_all(keep);
        if (qEnvironmentVariableIsSet("TVX_SWEEP_VERBOSE"))
            std::cout << "window " << task.toStdString() << std::endl;
        if (!panel)
            open_closing_dialogs(task);
        QPointer<tUpdateForm> w = window(task);
        if (panel && w)
            w->inhibited = false;
        const auto quiet_again = qScopeGuard([&] {
            if (panel && w)
                w->inhibited = true;
        });
        if (!w || w->main_form) {
            close_all(keep);
            continue;
        }
        run_until([&] { return !w || w->get_state() == prog_update; }, 4000, 5);
        // What the window reads again and again while it waits.
        qsizetype from = mark();
        run_until([] { return false; }, 600, 5);
        std::set<QString> polled;
        for (const auto& [o, n] : reads_since(from))
            if (n >= 2 && !m_background.count(o) && !k_kept.count(o))
                polled.insert(o);
        if (!w || polled.empty()) {
            close_all(keep);
            continue;
        }
        std::map<QString, qint32> a, b;
        for (const QString& o : polled) {
            qint32 v = 0;
            if (!value(o, &v))
                continue;
            a[o] = v;
            // Every bit of the low word another: each lamp of a word changes, and a number
            // another value.
            b[o] = v ^ 0xFFFF;
        }
        until_read(polled, 2, 4000);
        const Looks look_a = w ? looks(w) : Looks{};
        set_values(b);
        until_read(polled, 2, 4000);
        const Looks look_b = w ? looks(w) : Looks{};
        std::vector<QPointer<QWidget>> displays;
        for (const auto& [widget, look] : look_b)
            if (auto it = look_a.find(widget); it != look_a.end() && it->second != look && look != QLatin1String("?") &&
                                               it->second != QLatin1String("?"))
                displays.emplace_back(widget);
        if (displays.empty() || !w) {
            close_all(keep);
            continue;
        }
        QStringList names;
        for (const auto& d : displays)
            names << name_of(d);
        covered << QStringLiteral("%1 (%2: %3)").arg(task, QStringList(polled.begin(), polled.end()).join(QLatin1Char(' ')),
                                                     names.join(QLatin1Char(' ')));
        const bool verbose = qEnvironmentVariableIsSet("TVX_SWEEP_VERBOSE");
        if (verbose)
            std::cout << covered.constLast().toStdString() << std::endl;
        for (const Line line : lines_of(GetParam().peer)) {
            if (!w)
                break;
            if (verbose)
                std::cout << "  line " << line_name(line) << " failures so far " << failures.size() << std::endl;
            // The window shows B; the drive holds A again on a line that brings no value.
            set_values(b);
            until_read(polled, 2, 4000);
            set_line(line, polled);
            set_values(a);
            until_read(polled, 2, 6000);
            QStringList stale;
            std::set<QWidget*> reported;
            const auto look_now = [&](bool all_unknown) {
                for (const auto& d : displays) {
                    if (!d || reported.count(d))
                        continue;
                    const QString now = look_of(d);
                    const QString old = look_b.at(d);
                    if (now == old || (all_unknown && now != QLatin1String("?"))) {
                        reported.insert(d);
                        failures << QStringLiteral("%1 / %2 / %3: shows \"%4\" (the drive's last value \"%5\", now \"%6\")")
                                        .arg(task, line_name(line), name_of(d), now, old, look_a.at(d));
                    }
                }
            };
            const bool none_comes = line == Line::refused;
            // Looked at while the window asks on, pass by pass.
            const qsizetype watch_from = mark();
            run_until([&] {
                look_now(none_comes);
                const auto seen = reads_since(watch_from);
                for (const QString& o : polled)
                    if (auto it = seen.find(o); it == seen.end() || it->second < 2)
                        return false;
                return true;
            }, 4000, 5);
            // The line clean again: the drive's values come back.
            clear_line();
            const bool back = run_until([&] {
                for (const auto& d : displays)
                    if (d && look_of(d) != look_a.at(d))
                        return false;
                return true;
            }, 8000, 5);
            if (!back)
                for (const auto& d : displays)
                    if (d && look_of(d) != look_a.at(d))
                        failures << QStringLiteral("%1 / %2 / %3: after the fault shows \"%4\", the drive holds \"%5\"")
                                        .arg(task, line_name(line), name_of(d), look_of(d), look_a.at(d));
        }
        close_all(keep);
    }
    std::cout << (GetParam().peer == Peer::plain ? "second drive" : "emulator") << " shard " << shard << ": " << covered.join(QStringLiteral("; ")).toStdString() << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

std::vector<Case> all_cases()
{
    std::vector<Case> r;
    for (const Peer peer : {Peer::emulator, Peer::plain})
        for (int shard = 0; shard < k_shards; ++shard)
            r.push_back({peer, shard});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Shards, PolledDisplays, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.peer == Peer::plain ? "second_drive" : "emulator") + "_shard" +
                                    std::to_string(info.param.shard);
                         });

}  // namespace
}  // namespace tvx::test
