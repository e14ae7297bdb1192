// Every window the opener registry opens whose drive dialogue reads or writes the position-set
// pointer or the course-program line pointer (found on the wire, not from a list), against a
// drive whose neighbouring sets and lines hold values of their own and whose pointers stand on
// set and line 7: one fault (a restart, a time-out, a stale "OK!" in front of a refusal) at each
// request of the window's first read; for the windows with a target input also at each request
// of a change and of its Cancel; and at each request of every start command the user gives
// ("Go to position" with the target positions open, the target run's set buttons, the editor's
// GO). What counts: what each set and line in the drive holds afterwards, that a target shown is
// the shown set's (or none at all), and that every start command names the set the user chose.
#include "shipped_windows.h"

#include "comm/comm_error.h"
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "emulator/courseprogram.h"
#include "emulator/objecttable.h"
#include "support/faultmodels.h"
#include "ui/driveinput.h"

#include <QListWidget>
#include <QPushButton>

#include <map>
#include <set>

namespace tvx::test {
namespace {

constexpr int k_set = 7;  // where both pointers stand when a window opens
constexpr int k_lines = 16;
const RequestFault k_faults[] = {RequestFault::restart, RequestFault::timeout, RequestFault::stale_ok_refused};

// A drive whose neighbouring sets and lines hold values of their own, over a window fixture.
template <class Base>
class PointerDrive : public Base {
protected:
    using Base::boxes;
    using Base::catalogue;
    using Base::drive;
    using Base::proc;
    using Base::tasks;
    using Base::wire;
    using Base::address;
    using Base::drive_value_in_set;
    using Base::idle;
    using Base::run_until;
    using Base::run_until_closed;
    using Base::set_drive;
    using Base::set_drive_in_set;

    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        auto model = std::make_unique<FaultAtRequest>(drive);
        fault = model.get();
        drive.add_model(std::move(model));
        drive.set_restart_ms(200);
        lines = drive.template model<emu::CourseProgram>();
        ASSERT_NE(lines, nullptr);
        // The notices of the faults (the error window's, the restore's) are part of what is
        // checked below, not boxes anybody answers.
        boxes.allow(QString());
    }

    // Every field of every position set a value of its own, every course line too, both
    // pointers on 7; kept by the drive across a restart.
    void prepare()
    {
        fault->arm(0, RequestFault::refused);
        drive.clear_faults();
        set_drive(QStringLiteral("stat_conf2_1"), 0x8000);
        for (const CatalogueEntry& e : catalogue.entries()) {
            if (!e.pos || e.sim_8888 || e.access == 0 || TWriteLedger::pointer_of(e.name).isEmpty())
                continue;
            for (int set = 0; set < emu::k_position_sets; ++set)
                set_drive_in_set(e.name, set, value_for(e, set));
        }
        for (int n = 0; n < std::min(k_lines, lines->capacity()); ++n)
            lines->set_line(n, 0x00010000u * static_cast<quint32>(n + 1) + 3u);
        set_drive(QStringLiteral("posi_bus0_pointer"), k_set);
        set_drive(QStringLiteral("ftd_pointer_course_prog"), k_set);
        TDriveSequence seq;
        bool done = false;
        seq.command(QStringLiteral("SAVE!"), TimeoutClass{3}, [&](bool ok, const QString&) { done = ok; });
        run_until([&] { return seq.step(proc, &me) != TDriveSequence::Status::running; });
        ASSERT_TRUE(done);
        held_before = held_now();
        boxes.clear();
        boxes.allow(QString());
    }

    // A value of its own for each set, within the object's limits; a control word without the
    // bits a window puts right when it reads them (bit 6, the mode bits).
    static qint32 value_for(const CatalogueEntry& e, int set)
    {
        if (e.name == QLatin1String("posi_bus0_ctrl"))
            return set & 0x3F;
        for (const qint64 v : {qint64{100000} + set * 1111, qint64{1000} + set * 37, qint64{set} * 3 + 1,
                               qint64{e.min} + set + 1})
            if (e.in_limits(static_cast<std::int32_t>(v)))
                return static_cast<qint32>(v);
        return e.min;
    }

    // What the drive holds behind both pointers: each field of each set, each line.
    std::map<QString, qint32> held_now() const
    {
        std::map<QString, qint32> out;
        for (const CatalogueEntry& e : catalogue.entries()) {
            if (!e.pos || e.sim_8888 || e.access == 0 || TWriteLedger::pointer_of(e.name).isEmpty())
                continue;
            for (int set = 0; set < emu::k_position_sets; ++set)
                out[QStringLiteral("%1[%2]").arg(e.name).arg(set)] = drive_value_in_set(e.name, set);
        }
        for (int n = 0; n < std::min(k_lines, lines->capacity()); ++n)
            out[QStringLiteral("line %1").arg(n)] = static_cast<qint32>(lines->line(n));
        return out;
    }
    // What differs from before, but for the keys `allowed` (a change the user made).
    QString changed_since(const std::set<QString>& allowed = {}) const
    {
        QStringList out;
        for (const auto& [key, now] : held_now())
            if (const qint32 was = held_before.at(key); was != now && !allowed.count(key))
                out << QStringLiteral("%1 %2 -> %3").arg(key).arg(was).arg(now);
        return out.join(QStringLiteral(", "));
    }

    // Object requests since the mark (what FaultAtRequest counts).
    int requests_since(int mark) const
    {
        int n = 0;
        const QStringList l = wire();
        for (int i = mark; i < l.size(); ++i)
            n += l[i].size() >= 3 && l[i][2] == QLatin1Char(':');
        return n;
    }
    bool touches_pointer(int mark) const
    {
        const QString set = address(QStringLiteral("posi_bus0_pointer"));
        const QString line = address(QStringLiteral("ftd_pointer_course_prog"));
        const QStringList l = wire();
        for (int i = mark; i < l.size(); ++i)
            if (l[i].contains(set, Qt::CaseInsensitive) || l[i].contains(line, Qt::CaseInsensitive))
                return true;
        return false;
    }

    // The start commands on the wire since the mark: the set each names.
    std::vector<int> started_sets(int mark) const
    {
        std::vector<int> out;
        const QString cmd = QStringLiteral("ow:") + address(QStringLiteral("rs232_kommando")) + QLatin1Char(':');
        const QStringList l = wire();
        for (int i = mark; i < l.size(); ++i) {
            if (!l[i].startsWith(cmd, Qt::CaseInsensitive))
                continue;
            const quint32 word = l[i].mid(cmd.size()).toUInt(nullptr, 16);
            if ((word & 0xFFFFu) == 33u)
                out.push_back(static_cast<int>(word >> 16));
        }
        return out;
    }

    void expect_nothing_fatal()
    {
        for (const QString& t : boxes.shown_texts())
            EXPECT_FALSE(t.contains(QStringLiteral("fatal"), Qt::CaseInsensitive)) << t.toStdString();
    }

    FaultAtRequest* fault = nullptr;
    emu::CourseProgram* lines = nullptr;
    std::map<QString, qint32> held_before;
    int me = 0;
};

class PointerWindowsTest : public PointerDrive<ShippedLimitsTest> {
protected:
    tUpdateForm* open(const Window& window)
    {
        const int before = tasks.count();
        if (!window.open() || tasks.count() != before + 1)
            return nullptr;
        tUpdateForm* w = tasks.task(tasks.count() - 1);
        run_until([w] { return w->get_state() == prog_update; });
        idle(150);
        return w;
    }
    void close(const QString& task)
    {
        fault->arm(0, RequestFault::refused);
        if (tasks.find(task))
            tasks.close_task(task);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(run_until_closed(task, 20000));
        idle(50);
    }

    // A target the window shows is the one of the set it shows (or it shows none).
    void expect_target_of_shown_set(QWidget* w)
    {
        auto* target = w->findChild<TInbox*>(QStringLiteral("in_zielpos"));
        auto* list = w->findChild<QListWidget*>(QStringLiteral("list_selpos"));
        if (!target || !list || list->currentRow() < 0)
            return;
        // No number at all, or one in the trouble look that names why it is not the drive's.
        if (target->unread() || target->refused()) {
            EXPECT_FALSE(target->trouble_reason().isEmpty());
            return;
        }
        EXPECT_EQ(target->i64_value(), drive_value_in_set(QStringLiteral("posi_bus0_x_end_h"), list->currentRow()))
            << "the target shown as set " << list->currentRow() << "'s";
    }

};

// The first read of each window that reads or writes behind a pointer, with each fault at each
// of its requests: nothing of any set or line changes (the window only reads, and what its
// Cancel puts back is what it read), and a target shown is the shown set's.
TEST_F(PointerWindowsTest, AFaultInTheFirstReadNeverShowsOrWritesAnotherSet)
{
    int windows = 0;
    for (const Window& window : registered_windows()) {
        SCOPED_TRACE(window.task.toStdString());
        prepare();
        if (HasFatalFailure())
            return;
        const int mark = static_cast<int>(wire().size());
        tUpdateForm* w = open(window);
        if (!w)
            continue;
        const int requests = requests_since(mark);
        const bool behind = touches_pointer(mark);
        close(window.task);
        if (!behind)
            continue;
        ++windows;
        for (const RequestFault f : k_faults) {
            for (int n = 1; n <= requests; ++n) {
                SCOPED_TRACE(QStringLiteral("%1 at request %2").arg(QLatin1String(fault_label(f))).arg(n).toStdString());
                prepare();
                fault->arm(n, f);
                w = open(window);
                ASSERT_NE(w, nullptr);
                ASSERT_TRUE(run_until([&] { return fault->hit.isEmpty() || proc.state() != com_wait; }, 20000));
                idle(300);
                expect_target_of_shown_set(w);
                close(window.task);
                EXPECT_EQ(changed_since(), QString()) << "fault at " << fault->hit.toStdString();
                expect_nothing_fatal();
                if (HasFailure())
                    return;
            }
        }
    }
    // The editor, the operator's target positions and the course-program windows at least.
    EXPECT_GE(windows, 3);
}

// A value typed into the target of the set the window opened on, then Cancel, each fault at
// each request of the change and of the Cancel: no other set changes; set 7 holds the typed
// value or its own, and after a Cancel that says the old values are restored, its own.
TEST_F(PointerWindowsTest, AFaultInAChangeOrItsCancelStaysInTheWindowsSet)
{
    const QString x_end = QStringLiteral("posi_bus0_x_end_h");
    const QString key = QStringLiteral("%1[%2]").arg(x_end).arg(k_set);
    for (const QString& task : {QStringLiteral("position"), QStringLiteral("position_zuba")}) {
        SCOPED_TRACE(task.toStdString());
        const auto open_it = [&] {
            prepare();
            const Window window{task, [task] { return openers().open_usual(task); }};
            return open(window);
        };
        const auto type_target = [&](tUpdateForm* w) {
            auto* in = w->findChild<TInbox*>(QStringLiteral("in_zielpos"));
            ASSERT_NE(in, nullptr);
            if (!in->isEnabled())
                return;  // not read: nothing to change
            in->setFocus();
            in->selectAll();
            QTest::keyClicks(in, QStringLiteral("3"));
            QTest::keyClick(in, Qt::Key_Return);
        };
        const auto cancel = [&](tUpdateForm* w) {
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("but_cancel")))
                b->click();
            else
                tasks.close_task(task);
        };
        // The requests of a clean change and of a clean Cancel.
        tUpdateForm* w = open_it();
        ASSERT_NE(w, nullptr);
        int mark = static_cast<int>(wire().size());
        type_target(w);
        idle(400);
        const int change = requests_since(mark);
        const qint32 typed = drive_value_in_set(x_end, k_set);
        ASSERT_NE(typed, held_before.at(key)) << "the change reached set 7";
        mark = static_cast<int>(wire().size());
        cancel(w);
        ASSERT_TRUE(run_until_closed(task, 20000));
        const int cancelled = requests_since(mark);
        ASSERT_GT(change, 1);

        for (const RequestFault f : k_faults) {
            for (int n = 1; n <= change + cancelled; ++n) {
                SCOPED_TRACE(QStringLiteral("%1 at request %2").arg(QLatin1String(fault_label(f))).arg(n).toStdString());
                w = open_it();
                ASSERT_NE(w, nullptr);
                fault->arm(n, f);
                type_target(w);
                idle(400);
                cancel(w);
                run_until_closed(task, 20000);
                close(task);
                const qint32 now = drive_value_in_set(x_end, k_set);
                EXPECT_TRUE(now == held_before.at(key) || now == typed) << now;
                const QString said = boxes.shown_texts().join(QLatin1Char('|'));
                if (said.contains(QStringLiteral("Old values are restored!"))) {
                    EXPECT_EQ(now, held_before.at(key)) << "restored, says the window";
                }
                EXPECT_EQ(changed_since({key}), QString()) << "fault at " << fault->hit.toStdString();
                expect_nothing_fatal();
                if (HasFailure())
                    return;
            }
        }
    }
}

// Every start command the user gives names the set the user chose, whatever fault comes at any
// request from the click on: "Go to position" with POS 5 chosen in the target positions, the
// target run's button 5, the editor's GO on the set it opened on (7).
class PointerStartsTest : public PointerWindowsTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(PointerStartsTest, EveryStartCommandNamesTheChosenSet)
{
    // A drive ready and homed, its output stage enabled by the panel's Motor On.
    set_drive(QStringLiteral("rs232_stat_sum"), (1 << 15) | (1 << 20));
    set_drive(QStringLiteral("seqc_opmode"), 16);
    set_drive(QStringLiteral("ioh_din"), 1 << 9);
    set_drive(QStringLiteral("commh_ctrlenab_log"), 1);
    main->before_step = [this] {
        g.statusregister->set_stat_sum(static_cast<std::uint32_t>(drive_value(QStringLiteral("rs232_stat_sum"))));
        g.statusregister->set_ioh_din(static_cast<std::uint32_t>(drive_value(QStringLiteral("ioh_din"))));
    };
    struct Start {
        const char* name;
        int set;
        std::function<bool()> give;  // the click; false: not there
        std::function<void()> before = [] {};  // what the user does before (a clean line)
    };
    const std::vector<Start> starts = {
        {"Go to position", 5,
         [&] {
             auto* targets = tasks.find(QStringLiteral("position_zuba"));
             auto* panel = tasks.find(QStringLiteral("kommand_zuba"));
             if (!targets || !panel)
                 return false;
             auto* go = panel->findChild<QPushButton*>(QStringLiteral("but_anfahr_start"));
             if (!go)
                 return false;
             go->click();
             return true;
         },
         [&] {
             auto* targets = tasks.find(QStringLiteral("position_zuba"));
             auto* panel = tasks.find(QStringLiteral("kommand_zuba"));
             if (!targets || !panel)
                 return;
             if (auto* list = targets->findChild<QListWidget*>(QStringLiteral("list_selpos")))
                 list->setCurrentRow(5);
             idle(300);
             if (auto* on = panel->findChild<QPushButton*>(QStringLiteral("but_ein")))
                 on->click();
             idle(300);
         }},
        {"target run", 5,
         [&] {
             auto* w = tasks.find(QStringLiteral("zielfahr"));
             auto* b = w ? w->findChild<QPushButton*>(QStringLiteral("but_5")) : nullptr;
             if (!b)
                 return false;
             b->click();
             return true;
         }},
        {"editor GO", k_set,
         [&] {
             auto* w = tasks.find(QStringLiteral("position"));
             auto* b = w ? w->findChild<QPushButton*>(QStringLiteral("but_go")) : nullptr;
             if (!b)
                 return false;
             b->click();
             return true;
         }},
    };
    const std::map<QString, QStringList> windows = {
        {QStringLiteral("Go to position"), {QStringLiteral("position_zuba"), QStringLiteral("kommand_zuba")}},
        {QStringLiteral("target run"), {QStringLiteral("zielfahr")}},
        {QStringLiteral("editor GO"), {QStringLiteral("position")}},
    };
    {
        const Start& s = starts.at(static_cast<std::size_t>(std::get<0>(GetParam())));
        const RequestFault f = k_faults[std::get<1>(GetParam())];
        SCOPED_TRACE(s.name);
        const auto run = [&](int n, RequestFault f) -> std::pair<int, std::vector<int>> {
            prepare();
            for (const QString& t : windows.at(QLatin1String(s.name))) {
                if (!openers().open_usual(t))
                    return {-1, {}};
                run_until([&] { return tasks.find(t) && tasks.find(t)->get_state() == prog_update; });
                idle(150);
            }
            s.before();
            const int mark = static_cast<int>(wire().size());
            fault->arm(n, f);
            if (!s.give())
                return {-1, {}};
            idle(1500);
            const int requests = requests_since(mark);
            std::vector<int> started = started_sets(mark);
            for (const QString& t : windows.at(QLatin1String(s.name)))
                close(t);
            return {requests, started};
        };
        const auto [requests, clean] = run(0, RequestFault::refused);
        ASSERT_GT(requests, 0) << "the start was given";
        ASSERT_EQ(clean, std::vector<int>{s.set}) << "a clean line starts the chosen set";
        for (int n = 1; n <= requests; ++n) {
            SCOPED_TRACE(QStringLiteral("%1 at request %2").arg(QLatin1String(fault_label(f))).arg(n).toStdString());
            const auto [_, started] = run(n, f);
            for (const int set : started)
                EXPECT_EQ(set, s.set) << "fault at " << fault->hit.toStdString();
            EXPECT_EQ(changed_since(), QString());
            expect_nothing_fatal();
            if (HasFailure())
                return;
        }
    }
}

std::string start_name(const ::testing::TestParamInfo<std::tuple<int, int>>& i)
{
    static const char* const names[] = {"go_to_position", "target_run", "editor_go"};
    return std::string(names[std::get<0>(i.param)]) + "_" + fault_name(k_faults[std::get<1>(i.param)]);
}

// One entry a start and a fault: the rows of one start are long.
INSTANTIATE_TEST_SUITE_P(EachStartEachFault, PointerStartsTest,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Range(0, static_cast<int>(std::size(k_faults)))),
                         start_name);

// Refuses the next write of a pointer behind a stray "OK!" (the late answer of an earlier
// request, which the program takes for the pointer's own answer), once armed.
class StaleOkBeforePointerRefusal : public emu::DriveModel {
public:
    explicit StaleOkBeforePointerRefusal(emu::DriveEmulator& drive) : m_drive(drive) {}
    void arm(const QStringList& prefixes)
    {
        m_prefixes = prefixes;
        hit.clear();
    }
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        if (!hit.isEmpty())
            return false;
        for (const QString& prefix : m_prefixes) {
            if (!line.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            hit = line;
            m_drive.inject(emu::Fault::stray_ok);
            ctx.answer(QStringLiteral("OW:%1").arg(emu::rc_too_big, 8, 16, QLatin1Char('0')), t);
            return true;
        }
        return false;
    }
    QString hit;

private:
    emu::DriveEmulator& m_drive;
    QStringList m_prefixes;
};

// Every window of the registry whose typed change writes behind a pointer (found on the wire
// with a clean line, not from a list), one such input each.
class PointerWritesTest : public PointerDrive<FramedWindowsTest> {
protected:
    void SetUp() override
    {
        PointerDrive<FramedWindowsTest>::SetUp();
        if (HasFatalFailure())
            return;
        auto model = std::make_unique<StaleOkBeforePointerRefusal>(drive);
        stale = model.get();
        drive.add_model(std::move(model));
        for (const CatalogueEntry& e : catalogue.entries())
            if (!TWriteLedger::pointer_of(e.name).isEmpty())
                behind[address(e.name)] = e.name;
    }

    struct Case {
        Window window;
        QString input;
        QString pointer;     // the pointer the change wrote behind
        QString object;      // the object it wrote
        int selected = 0;    // the set or line its write went into on a clean line
        bool selects = false;  // the change writes the pointer itself
    };

    QString pointer_prefix(const QString& pointer) const
    {
        return QStringLiteral("ow:") + address(pointer) + QLatin1Char(':');
    }

    // The first write behind a pointer on the wire since the mark; `selects`: the pointer was
    // written in front of it since the mark.
    bool write_behind(int mark, Case& c) const
    {
        const QStringList l = wire();
        bool selects = false;
        for (int i = mark; i < l.size(); ++i) {
            if (!l[i].startsWith(QLatin1String("ow:"), Qt::CaseInsensitive))
                continue;
            const QStringList f = l[i].split(QLatin1Char(':'));
            const QString adr = (f.size() >= 4 ? f[2] : f.value(1)).toUpper();
            if (adr == address(QStringLiteral("posi_bus0_pointer")) || adr == address(QStringLiteral("ftd_pointer_course_prog"))) {
                selects = true;
                continue;
            }
            const auto it = behind.find(adr);
            if (it == behind.end())
                continue;
            c.object = it->second;
            c.pointer = TWriteLedger::pointer_of(c.object);
            c.selects = selects;
            return true;
        }
        return false;
    }

    // Types a value into the input by keys and presses Return; false when the input cannot
    // take one.
    bool change(tUpdateForm* w, const QString& input)
    {
        QWidget* in = reach(w, input);
        const auto n = in ? numeric(in) : std::nullopt;
        const auto v = n ? value_to_type(*n) : std::nullopt;
        if (!v)
            return false;
        type_keys(number_text(*v, n->decimals));
        key(Qt::Key_Return);
        settle();
        return true;
    }

    std::vector<Case> cases_from_the_wire()
    {
        std::vector<Case> out;
        for (const Window& window : registered_windows()) {
            prepare();
            const int mark = static_cast<int>(wire().size());
            tUpdateForm* w = open(window);
            if (!w)
                continue;
            if (touches_pointer(mark)) {
                for (const QString& input : candidates(w)) {
                    const int before = static_cast<int>(wire().size());
                    if (!change(w, input))
                        continue;
                    Case c{window, input, {}, {}, 0, false};
                    if (write_behind(before, c)) {
                        c.selected = c.pointer == QLatin1String("posi_bus0_pointer")
                                         ? drive.position_set()
                                         : drive_value(QStringLiteral("ftd_pointer_course_prog"));
                        out.push_back(c);
                        break;
                    }
                }
            }
            close(w);
            boxes.clear();
            boxes.allow(QString());
        }
        return out;
    }

    // Everything the user was told: boxes, the error window's lines, the inputs' reasons.
    QString told(QWidget* w)
    {
        QStringList out = boxes.shown_texts();
        while (comm_error.messages_pending())
            out << comm_error.get_first_message();
        if (w)
            for (QWidget* in : w->findChildren<QWidget*>())
                if (auto* input = dynamic_cast<TDriveInput*>(in))
                    out << input->trouble_reason();
        return out.join(QLatin1Char('|'));
    }

    QString key_of(const Case& c) const
    {
        return c.pointer == QLatin1String("posi_bus0_pointer") ? QStringLiteral("%1[%2]").arg(c.object).arg(c.selected)
                                                               : QStringLiteral("line %1").arg(c.selected);
    }

    StaleOkBeforePointerRefusal* stale = nullptr;
    std::map<QString, QString> behind;  // address -> object behind a pointer
};

// Every window whose change writes behind a pointer, the drive refusing that pointer behind a
// stale "OK!", answering at once, at the line's pace and 10 ms late (the refusal 40 ms behind
// the "OK!" in the last two): no set or line but the one the user chose changes (that one only
// to the typed value), when the typed value did not reach it the user is told of the set
// chosen, never a refusal of the value behind it, and the line stays in use. A window whose
// change does not write the pointer gets the same at the pointer write of its opening.
TEST_F(PointerWritesTest, AStaleOkBeforeARefusedPointerWritesIntoNoOtherSet)
{
    const std::vector<Case> cases = cases_from_the_wire();
    // The position-set editor, the operator's target positions, the course program at least.
    ASSERT_GE(cases.size(), 2u);
    struct Pace {
        const char* name;
        bool paced;
        int late_ms;
        int refusal_gap_ms;  // how long the refusal follows the stray "OK!"
    };
    // At the drive's own pace the refusal may come well beyond the few characters the program
    // may wait behind a pointer's "OK!".
    const Pace paces[] = {{"at once", false, 0, 0}, {"line pace", true, 0, 40}, {"10 ms late", false, 10, 40}};
    for (const Case& c : cases) {
        for (const Pace& pace : paces) {
            SCOPED_TRACE(QStringLiteral("%1 %2 (%3), %4")
                             .arg(c.window.task, c.input, c.object, QLatin1String(pace.name))
                             .toStdString());
            prepare();
            drive.set_pacing(pace.paced);
            drive.set_answer_delay_ms(pace.late_ms);
            drive.set_stray_ok_gap_ms(pace.refusal_gap_ms);
            const QStringList prefixes{pointer_prefix(QStringLiteral("posi_bus0_pointer")),
                                       pointer_prefix(QStringLiteral("ftd_pointer_course_prog"))};
            if (!c.selects)
                stale->arm(prefixes);
            tUpdateForm* w = open(c.window);
            ASSERT_NE(w, nullptr);
            if (c.selects) {
                // The drive's pointer stands on the neighbouring set (another tool, a set the
                // window read before): the refused pointer leaves it there.
                set_drive(c.pointer, c.selected > 0 ? c.selected - 1 : c.selected + 1);
                stale->arm(prefixes);
            }
            const bool typed = change(w, c.input);
            const qint32 now = held_now().at(key_of(c));
            const QString said = told(w);
            close(w);
            drive.set_pacing(false);
            drive.set_answer_delay_ms(0);
            drive.set_stray_ok_gap_ms(0);
            EXPECT_FALSE(stale->hit.isEmpty()) << "the pointer was written";
            EXPECT_NE(proc.state(), com_error) << "the line was given up";
            EXPECT_EQ(changed_since({key_of(c)}), QString());
            const QString chosen = TCommProc::selection_name(c.pointer, static_cast<std::uint32_t>(c.selected));
            if (typed && c.selects && now == held_before.at(key_of(c))) {
                EXPECT_TRUE(said.contains(chosen, Qt::CaseInsensitive)) << said.toStdString();
            }
            // The pointer's refusal is never told as the value's.
            if (said.contains(Tcomm_error::get_return_code_text(QStringLiteral("00000003")))) {
                EXPECT_TRUE(said.contains(chosen, Qt::CaseInsensitive)) << said.toStdString();
            }
            expect_nothing_fatal();
            stale->arm({});
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace tvx::test
