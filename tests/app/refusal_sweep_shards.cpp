// Every window the program opens by task name, against a drive that says no, in the real main
// window on the data it loads itself, worked by keyboard. Nothing is listed by hand: the
// windows come from the opener registry, and what a window reads and writes comes from what
// goes over the line (the emulator's transcript). For each window:
//   - each object it reads on opening, every read of it that the opening makes refused:
//     nothing is written on opening, and after a change of another value and Cancel neither
//     that object nor a word made from it is written before the drive has given it to a read;
//   - each object a change of one of its inputs writes, that write refused, then OK: the
//     window stays open and says what was refused, by its caption, not by a raw object name;
//   - each object a change writes, that write refused: nothing of the change is written after
//     it, and the drive keeps the old values (what went before goes back);
//   - each input's change, then Cancel with the restore of its first value refused: never
//     "Old values are restored!", and the user told when the drive keeps the change;
//   - a poll of the main window (card, serial number) refused once while the user changes an
//     input: no new identification, the change written, no write the user did not make;
//   - the menu's save with the window open after such a refusal (a write refused, a read
//     refused at opening): it names every input the window shows as refused or unread, by
//     the window's title and the input's caption, and never says only that the parameters
//     were saved;
//   - no box on the way names a value by its raw object name, the object table's
//     description or its address (the communication error window's messages included).
// One test per shard of the windows collects every failing (window, object) pair and reports
// them at once.
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/writeledger.h"
#include "emulator/drivemodel.h"
#include "emulator/objecttable.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "platform/messageservice.h"
#include "support/faultmodels.h"
#include "support/inputkeys.h"
#include "testbed_fixture.h"
#include "ui/driveinput.h"
#include "ui/openers.h"
#include "ui/rowcaption.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

namespace tvx::test {
namespace {

constexpr int k_shards = 8;
// The beginning of every word of the menu's save (saved, saved without some values, not saved).
const QString k_save_said = QStringLiteral("Parameters were");

// Boxes of the sweep: the expected notices are answered, anything else is noted (a window
// that asks something unforeseen is no reason to stop looking at the others) and cancelled.
class SweepBoxes : public ScriptedMessageService {
public:
    SweepBoxes()
        : ScriptedMessageService([this](const QString& what) { unexpected << what; }), m_previous(&message_service())
    {
        set_message_service(this);
    }
    ~SweepBoxes() override { set_message_service(m_previous); }
    QStringList unexpected;

private:
    MessageService* m_previous;
};

// One line of the wire: a request kind and the object's address as sent.
struct WireLine {
    QString kind;  // "or", "oi", "ow", ...
    QString key;   // module and address as on the line ("0117", "2:0E01")
    QString value;  // of a write
    qint64 set = -1;  // the position set selected when it went out (position fields only)
    qsizetype line = -1;  // its place in the transcript
};

bool parse(const QString& line, WireLine& out)
{
    static const QRegularExpression re(QStringLiteral("^(or|oi|ow):((?:\\d:)?[0-9A-Fa-f]{4})(?::([0-9A-Fa-f]+))?"));
    const auto m = re.match(line);
    if (!m.hasMatch())
        return false;
    out.kind = m.captured(1);
    out.key = m.captured(2).toUpper();
    out.value = m.captured(3);
    return true;
}

class RefusalSweep : public TestbedFixture, public ::testing::WithParamInterface<int> {
public:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        start_shown(Panel::quiet, Level::expert);
        if (HasFatalFailure())
            return;
        auto stale = std::make_unique<RefusedBehindLateOk>(m_emu);
        m_stale = stale.get();
        m_emu.add_model(std::move(stale));
        m_boxes = std::make_unique<SweepBoxes>();
        // The communication error window tells of each refusal.
        for (int t : {tx::error_when_reading_communication_1720, tx::error_when_reading_communication_1721,
                      tx::error_when_writing_of_1722, tx::error_when_reading_lower_1728,
                      tx::error_when_reading_upper_1729})
            m_boxes->allow(get_text(t));
        m_boxes->allow(get_text(tx::old_values_restored_51));
        // What the menu's save says is looked at where the sweep saves.
        m_boxes->allow(k_save_said);
        m_boxes->allow(get_text(tx::old_values_not_restored_1396));
        // The setpoint window asks before it sends setpoints back: Yes, so its Cancel restores.
        m_boxes->allow(QStringLiteral("Send the values of the window's opening"), mr_yes);
        // Questions a window may ask on the way (the output stage, a save, an input to switch
        // on): answered Yes.
        for (int t : {1202, 1781, 1782, tx::encoder_input_switched_off_2184, tx::other_encoder_inputs_switched_2185})
            m_boxes->allow(get_text(t), mr_yes);
        index_objects();
        QString name;
        for (bool more = main->g().tasklist->first_task(name); more; more = main->g().tasklist->next_task(name))
            m_base_tasks << name;
    }
    void TearDown() override
    {
        m_boxes.reset();
        TestbedFixture::TearDown();
    }

    // ---- objects on the wire
    void index_objects()
    {
        TCommblock* b = main->g().commproc->commblock();
        ASSERT_NE(b, nullptr);
        const auto add = [this](const tCommObject& o, bool prefixed) {
            const QString adr = Format(QStringLiteral("%04X"), o.adr);
            (prefixed ? m_prefixed : m_plain).emplace(adr, o.name);
            m_names.insert(o.name.toLower());
            // Descriptions of one word could be any text's word; those of the table have more.
            if (const QString d = o.descriptor.trimmed(); d.contains(QLatin1Char(' ')) && !m_descriptions.contains(d))
                m_descriptions << d;
        };
        for (int i = 0; i < b->normal_count(); ++i)
            add(b->normal_at(i), false);
        for (int i = 0; i < b->rs232_count(); ++i)
            add(b->rs232_at(i), true);
        for (int i = 0; i < b->pos_count(); ++i) {
            add(b->pos_at(0, i), false);
            add(b->pos_at(0, i), true);
            m_position_fields.insert(b->pos_at(0, i).name);
        }
    }
    // The lines from `from` on, parsed, each position field with the set selected then.
    std::vector<WireLine> wire_lines(qsizetype from) const
    {
        std::vector<WireLine> r;
        const QStringList t = m_emu.transcript();
        qint64 set = -1;
        for (qsizetype i = 0; i < t.size(); ++i) {
            WireLine w;
            if (!parse(t[i], w))
                continue;
            const QString o = object_of(w.key);
            if (w.kind == QLatin1String("ow") && o == QLatin1String("posi_bus0_pointer"))
                set = w.value.toLongLong(nullptr, 16);
            if (m_position_fields.count(o))
                w.set = set;
            w.line = i;
            if (i >= from)
                r.push_back(w);
        }
        return r;
    }
    QString object_of(const QString& key) const
    {
        const int colon = key.indexOf(QLatin1Char(':'));
        const auto& map = colon < 0 ? m_plain : m_prefixed;
        const auto it = map.find(colon < 0 ? key : key.mid(colon + 1));
        return it == map.end() ? QString() : it->second;
    }
    // The lines from `from` on, parsed.
    std::vector<WireLine> wire_since(qsizetype from) const
    {
        std::vector<WireLine> r;
        const QStringList t = m_emu.transcript();
        for (qsizetype i = from; i < t.size(); ++i) {
            WireLine w;
            if (parse(t[i], w))
                r.push_back(w);
        }
        return r;
    }
    qsizetype mark() const { return m_emu.transcript_size(); }

    // ---- the window
    tUpdateForm* window(const QString& task) { return main->g().tasklist->find(task); }
    // Opens the task as the program usually does; nullptr when no window of the task list
    // came of it. Dialogs run modally by the opener are closed, so the sweep goes on.
    tUpdateForm* open(const QString& task)
    {
        open_closing_dialogs(task);
        tUpdateForm* w = window(task);
        if (!w || w->main_form)
            return nullptr;
        settle(w);
        return w;
    }
    // Until the window has read the drive and waits for the user (bounded: a window that
    // polls without end never waits).
    void settle(tUpdateForm* w)
    {
        QPointer<tUpdateForm> p(w);
        int quiet = 0;
        m_read_done_at = -1;
        for (int i = 0; i < 4000 && p; ++i) {
            const qsizetype before = mark();
            if (m_read_done_at < 0 && p->get_state() == prog_update)
                m_read_done_at = before;
            pass(1);
            quiet = (mark() == before && p && p->get_state() == prog_update && p->what_ctr == 0) ? quiet + 1 : 0;
            if (quiet > 30)
                break;
        }
        flush_events();
    }
    bool gone(const QString& task)
    {
        const bool g = run_until([&] { return window(task) == nullptr; }, 20000);
        flush_events();
        return g;
    }
    // Ends the window whatever it does now: Escape, Cancel, and at last by the task list.
    void finish(const QString& task)
    {
        close_task_window(task);
        close_opened();
    }
    // A window the walk left open or opened on the way (a change of mode may open the window of
    // that mode) goes: what it writes is no other window's.
    void close_opened()
    {
        QStringList opened;
        QString name;
        for (bool more = main->g().tasklist->first_task(name); more; more = main->g().tasklist->next_task(name))
            if (!m_base_tasks.contains(name))
                opened << name;
        for (const QString& o : opened)
            remove_window(o);
    }
    void close_task_window(const QString& task)
    {
        for (int attempt = 0; attempt < 3 && window(task); ++attempt) {
            tUpdateForm* w = window(task);
            QWidget* f = QApplication::focusWidget();
            QTest::keyClick(f && w->isAncestorOf(f) ? f : static_cast<QWidget*>(w), Qt::Key_Escape);
            if (gone(task))
                return;
            if (QPushButton* c = button(window(task), tx::cancel_1166))
                c->click();
            if (gone(task))
                return;
        }
        remove_window(task);
    }
    static QPushButton* button(QWidget* w, int text)
    {
        if (!w)
            return nullptr;
        const QString want = get_text(text).remove(QLatin1Char('&'));
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == want && b->isVisibleTo(w) && b->isEnabled())
                return b;
        return nullptr;
    }

    // ---- inputs
    static std::vector<TDriveInput*> inputs(QWidget* window)
    {
        std::vector<TDriveInput*> r;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (auto* in = dynamic_cast<TDriveInput*>(w); in && key_changeable(in))
                r.push_back(in);
        return r;
    }
    static QString name_of(TDriveInput* in) { return in->input_widget()->objectName(); }
    static TDriveInput* input_named(QWidget* window, const QString& name)
    {
        for (TDriveInput* in : inputs(window))
            if (name_of(in) == name)
                return in;
        return nullptr;
    }
    // The user changes the input by keys and confirms it; false when Tab never reaches it.
    static bool change(TDriveInput* in)
    {
        if (!tab_to(key_target(in)))
            return false;
        key_other_value(in);
        return true;
    }

    // The raw object names and addresses in a box's text (the communication error window's
    // messages too).
    QStringList raw_names_in(const QString& text) const
    {
        static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_]+"));
        QStringList found;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured(0);
            if (m_names.count(w.toLower()) && !found.contains(w))
                found << w;
        }
        for (const QString& d : m_descriptions)
            if (text.contains(d, Qt::CaseInsensitive) && !found.contains(d))
                found << d;
        static const QRegularExpression address(QStringLiteral("\\$[0-9A-Fa-f]{4}\\b"));
        for (auto it = address.globalMatch(text); it.hasNext();)
            if (const QString a = it.next().captured(0); !found.contains(a))
                found << a;
        return found;
    }

    // The menu's save while the window is open: every input it shows as refused or unread is
    // named (the window's title and the input's caption). Empty when all was well, else what
    // was wrong; `saved` learns whether the save was asked for (nothing shown in trouble: not).
    QString save_names_trouble(tUpdateForm* w, bool& saved)
    {
        saved = false;
        const QString title = w->windowTitle();
        QStringList captions;
        for (QWidget* c : w->findChildren<QWidget*>())
            if (auto* in = dynamic_cast<TDriveInput*>(c); in && (in->refused() || in->unread()))
                captions << row_caption(c);
        if (captions.isEmpty())
            return {};
        const std::size_t from = m_boxes->shown().size();
        saved = true;
        main->req_save = 1;
        QString said;
        run_until(
            [&] {
                for (std::size_t i = from; i < m_boxes->shown().size(); ++i)
                    if (m_boxes->shown()[i].text.contains(k_save_said))
                        said = m_boxes->shown()[i].text;
                return !said.isEmpty();
            },
            40000);
        if (said.isEmpty())
            return QStringLiteral("the save said nothing");
        if (said.contains(get_text(tx::parameters_were_saved_1164)))
            return QStringLiteral("the save said only: %1").arg(said);
        if (!said.contains(title))
            return QStringLiteral("the save does not name the window: %1").arg(QString(said).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        for (const QString& c : captions)
            if (!c.isEmpty() && !said.contains(c))
                return QStringLiteral("the save does not name %1: %2").arg(c, QString(said).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return {};
    }

    // ---- what a window does
    struct Profile {
        // Object, "r" or "i", and the position set of its first read (-1: no position field).
        struct Read {
            QString object;
            QString kind;
            qint64 set = -1;
            int count = 0;  // how often the opening reads it (that kind)
        };
        std::vector<Read> reads;
        // Per input (by object name): the objects its change writes.
        std::vector<std::pair<QString, QStringList>> writes;
        bool has_ok = false;
        // What an opening writes with a drive that gives everything: selections (a position
        // set, a course-program line) and settings its job sends on opening.
        std::set<QString> opening_writes;
    };
    // Learns the window with a drive that gives and takes everything.
    bool learn(const QString& task, Profile& p)
    {
        const qsizetype from = mark();
        tUpdateForm* w = open(task);
        if (!w)
            return false;
        // The reads of the first read are counted (a window that polls reads on for ever).
        const qsizetype read_done = m_read_done_at < 0 ? mark() : m_read_done_at;
        std::map<QString, std::size_t> seen;
        for (const WireLine& l : wire_lines(from)) {
            const QString o = object_of(l.key);
            if (l.kind == QLatin1String("ow"))
                p.opening_writes.insert(o);
            if (o.isEmpty() || l.kind == QLatin1String("ow"))
                continue;
            const QString kind = l.kind == QLatin1String("oi") ? QStringLiteral("i") : QStringLiteral("r");
            if (const auto it = seen.find(o); it != seen.end()) {
                if (p.reads[it->second].kind == kind && l.line < read_done)
                    ++p.reads[it->second].count;
                continue;
            }
            seen.emplace(o, p.reads.size());
            p.reads.push_back({o, kind, l.set, 1});
        }
        p.has_ok = button(w, tx::ok_1169) != nullptr;
        QStringList names;
        for (TDriveInput* in : inputs(w))
            if (!name_of(in).isEmpty())
                names << name_of(in);
        finish(task);
        for (const QString& name : names) {
            w = open(task);
            if (!w)
                break;
            TDriveInput* in = input_named(w, name);
            const qsizetype before = mark();
            if (in && change(in)) {
                settle(w);
                QStringList written;
                for (const WireLine& l : wire_since(before)) {
                    const QString o = object_of(l.key);
                    if (l.kind == QLatin1String("ow") && !o.isEmpty() && !written.contains(o))
                        written << o;
                }
                if (!written.isEmpty())
                    p.writes.emplace_back(name, written);
            }
            finish(task);
        }
        return !p.reads.empty();
    }

    std::unique_ptr<SweepBoxes> m_boxes;
    RefusedBehindLateOk* m_stale = nullptr;
    // Where the transcript stood when the window last opened had done its first read.
    qsizetype m_read_done_at = -1;
    std::set<QString> m_names;  // every object name, in lower case
    QStringList m_descriptions;  // the object table's descriptions
    QStringList m_base_tasks;    // the windows open before the walk
    std::map<QString, QString> m_plain;
    std::map<QString, QString> m_prefixed;
    std::set<QString> m_position_fields;
};

TEST_P(RefusalSweep, EveryReadAndWriteOfEveryWindowRefusedOnce)
{
    const int shard = GetParam();
    QStringList tasks;
    const QStringList all = openers().tasks();
    // TVX_SWEEP_TASKS=a,b looks at those windows only (to follow one window's failure).
    const QStringList only = qEnvironmentVariable("TVX_SWEEP_TASKS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < all.size(); ++i)
        if (i % k_shards == shard && (only.isEmpty() || only.contains(all[i])))
            tasks << all[i];
    QStringList failures;
    QStringList covered;
    const auto fail = [&](const QString& task, const QString& object, const QString& what) {
        failures << QStringLiteral("%1 / %2: %3").arg(task, object, what);
    };
    const QString not_confirmed = own_text(own::step_not_confirmed_values).section(QLatin1Char('\n'), 0, 0);
    const QString confirmation_refused = own_text(own::step_not_confirmed).section(QLatin1Char(':'), 0, 0);
    const QString stop_named = get_text(tx::stop_1468).remove(QLatin1Char('&')) + QStringLiteral(" (");

    for (const QString& task : tasks) {
        close_opened();
        // Every box of the window's cases names values as the user knows them.
        const std::size_t boxes_from = m_boxes->shown().size();
        const auto check_boxes = [&] {
            QStringList said;
            for (std::size_t i = boxes_from; i < m_boxes->shown().size(); ++i) {
                const QString& text = m_boxes->shown()[i].text;
                const QStringList raw = raw_names_in(text);
                if (!raw.isEmpty() && !said.contains(text)) {
                    said << text;
                    fail(task, raw.join(QLatin1Char(' ')),
                         QStringLiteral("a box names the raw object: %1").arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
                }
            }
        };
        Profile p;
        if (!learn(task, p)) {
            finish(task);
            continue;  // no window of the task list, or one that does not read the drive
        }
        covered << task;

        // A poll of the main window refused once while the user works in the window (the
        // windows take the card's and the serial number's poll in turn).
        if (!p.writes.empty()) {
            static const char* const k_polls[] = {"mmc_conf", "srvc_device_serial_num"};
            const QString poll = QLatin1String(k_polls[covered.size() % 2]);
            m_emu.clear_faults();
            tUpdateForm* w = open(task);
            const auto& [name, written] = p.writes.front();
            TDriveInput* in = w ? input_named(w, name) : nullptr;
            if (in && tab_to(key_target(in))) {
                const QPointer<tUpdateForm> same(w);
                const qsizetype from = mark();
                m_emu.set_error_answer(poll, 8, 1, QStringLiteral("r"));
                // The poll comes due while the window is open.
                pass(10001);
                const auto polled = [&] {
                    for (const WireLine& l : wire_since(from))
                        if (l.kind == QLatin1String("or") && object_of(l.key) == poll)
                            return true;
                    return false;
                };
                if (!run_until(polled, 3000))
                    fail(task, poll, QStringLiteral("the poll never came"));
                const qsizetype typed = mark();
                if (same && in == input_named(same, name))
                    key_other_value(in);
                if (same)
                    settle(same);
                if (!same || window(task) != same.data())
                    fail(task, poll, QStringLiteral("the window was started again after a refused poll"));
                bool change_written = false;
                std::set<QString> reported;
                for (const WireLine& l : wire_lines(from)) {
                    const QString o = object_of(l.key);
                    if (l.kind == QLatin1String("or") && o == QLatin1String("srvc_device_type"))
                        fail(task, poll, QStringLiteral("a new identification after a refused poll"));
                    if (l.kind != QLatin1String("ow"))
                        continue;
                    if (written.contains(o))
                        change_written = change_written || l.line >= typed;
                    else if (!p.opening_writes.count(o) && reported.insert(o).second)
                        fail(task, poll, QStringLiteral("wrote %1, which the user did not change").arg(o));
                }
                if (!change_written)
                    fail(task, poll, QStringLiteral("the change of %1 was not written").arg(name));
            }
            finish(task);
            m_emu.clear_error_answer(poll);
        }

        // Each object read at opening, every read of it the opening makes refused (a window
        // may read a value twice; the second read gives it the value). The first that leaves
        // an input unread is followed by the menu's save.
        bool saved_unread = false;
        for (const auto& [object, kind, read_set, count] : p.reads) {
            m_emu.clear_faults();
            m_emu.set_error_answer(object, 8, count, kind);
            const qsizetype from = mark();
            tUpdateForm* w = open(task);
            if (!w) {
                fail(task, object, QStringLiteral("the window did not open"));
                continue;
            }
            if (!saved_unread) {
                if (const QString wrong = save_names_trouble(w, saved_unread); !wrong.isEmpty())
                    fail(task, object, QStringLiteral("read refused, then the menu's save: ") + wrong);
                // The save reset every window: this one reads the drive afresh.
                w = window(task);
                if (!w)
                    continue;
                if (saved_unread)
                    settle(w);
            }
            // Nothing follows from the refusal: no write that a good opening does not make, and
            // never the object itself (checked below with Cancel).
            std::set<QString> reported;
            for (const WireLine& l : wire_since(from)) {
                const QString o = object_of(l.key);
                if (l.kind == QLatin1String("ow") && !p.opening_writes.count(o) && reported.insert(o).second)
                    fail(task, object, QStringLiteral("opening wrote %1 (%2)").arg(o, l.key));
            }
            // A change of another value, then Cancel.
            for (const auto& [name, written] : p.writes) {
                if (written.contains(object))
                    continue;
                if (TDriveInput* in = input_named(w, name); in && change(in)) {
                    settle(w);
                    break;
                }
            }
            finish(task);
            const QStringList lines = m_emu.transcript().mid(from);
            const std::vector<WireLine> wire = wire_lines(from);
            qsizetype i = -1;
            int reads = 0;  // of the object, the kind refused: the first `count` got no value
            const bool selector = object == QLatin1String("posi_bus0_pointer") ||
                                  object == QLatin1String("ftd_pointer_course_prog");
            const QString read_kind = kind == QLatin1String("i") ? QStringLiteral("oi") : QStringLiteral("or");
            for (const WireLine& l : wire) {
                // Its place among the lines (every parsed line is one of them).
                while (++i < lines.size() && !lines[i].startsWith(l.kind + QLatin1Char(':') ))
                    ;
                const bool same = object_of(l.key).compare(object, Qt::CaseInsensitive) == 0;
                if (same && l.kind == read_kind && ++reads > count)
                    break;  // the drive gave the value: from here on it is known
                // The same field of another position set is another value of the drive; a
                // selector (the set or line pointer) chooses and gives back no value.
                if (l.kind == QLatin1String("ow") && same && l.set == read_set && !selector) {
                    // The lines before it say what led to it.
                    fail(task, object,
                         QStringLiteral("never read, yet written: %1").arg(lines.mid(std::max<qsizetype>(0, i - 4), 5).join(QLatin1Char(' '))));
                    break;
                }
            }
            m_emu.clear_error_answer(object);
        }

        // Each input's change, then Cancel with the drive refusing to take back the first
        // value the change wrote: the window never says the old values are restored, and when
        // the drive keeps the change, the user is told.
        // (Values behind a pointer, a position set's or a course line's, are the pointer tests'.)
        for (const auto& [name, written] : p.writes) {
            QString object;
            for (const QString& o : written)
                if (object.isEmpty() && o != QLatin1String("rs232_para_sw_mem") && TWriteLedger::pointer_of(o).isEmpty() &&
                    !TWriteLedger::behind_pointer(QStringLiteral("posi_bus0_pointer"), o) &&
                    o != QLatin1String("posi_bus0_pointer") && o != QLatin1String("ftd_pointer_course_prog") &&
                    !m_position_fields.count(o))
                    object = o;
            if (object.isEmpty())
                continue;
            m_emu.clear_faults();
            tUpdateForm* w = open(task);
            TDriveInput* in = w ? input_named(w, name) : nullptr;
            qint32 before = 0;
            m_emu.value(object, &before);
            if (!in || !change(in)) {
                finish(task);
                continue;
            }
            settle(w);
            qint32 changed = 0;
            m_emu.value(object, &changed);
            if (changed == before) {
                finish(task);
                continue;  // the change did not reach that value
            }
            m_emu.set_error_answer(object, 8, -1, QStringLiteral("w"));
            const std::size_t boxes_before = m_boxes->shown().size();
            finish(task);
            m_emu.clear_error_answer(object);
            bool said_restored = false, said_not = false;
            for (std::size_t i = boxes_before; i < m_boxes->shown().size(); ++i) {
                const QString& t = m_boxes->shown()[i].text;
                said_restored = said_restored || t.contains(get_text(tx::old_values_restored_51));
                said_not = said_not || t.contains(get_text(tx::old_values_not_restored_1396));
                // The drive said no on a clean line: the box says so, not that the line faulted.
                if (t.contains(get_text(tx::old_values_not_restored_1396)) && t.contains(QLatin1String("faults on the line")))
                    fail(task, object, QStringLiteral("a refused restore is put down to line faults: %1").arg(QString(t).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            }
            qint32 after = 0;
            m_emu.value(object, &after);
            if (said_restored && after != before)
                fail(task, object, QStringLiteral("restore refused, yet \"Old values are restored!\" (input %1)").arg(name));
            if (after != before && !said_not)
                fail(task, object, QStringLiteral("Cancel left the change (%1, was %2) and did not say so (input %3)").arg(after).arg(before).arg(name));
        }

        // Each object a change writes, that write refused, then OK.
        if (!p.has_ok) {
            check_boxes();
            continue;
        }
        bool saved_refused = false;
        for (const auto& [name, written] : p.writes) {
            for (const QString& object : written) {
                if (object == QLatin1String("posi_bus0_pointer") || object == QLatin1String("rs232_para_sw_mem"))
                    continue;  // a selection and a marker, not values of the window
                m_emu.clear_faults();
                tUpdateForm* w = open(task);
                if (!w)
                    continue;
                TDriveInput* in = input_named(w, name);
                if (!in)
                    continue;
                qint32 commissioning = 0;
                m_emu.value(QStringLiteral("srvc_commiss_state"), &commissioning);
                // A drive that does not take the value keeps not taking it.
                m_emu.set_error_answer(object, 8, -1, QStringLiteral("w"));
                const std::size_t boxes_before = m_boxes->shown().size();
                // The values of the change as the drive holds them before it.
                std::map<QString, qint32> before;
                for (const QString& o : written)
                    if (!m_position_fields.count(o) && o != QLatin1String("rs232_para_sw_mem") &&
                        o != QLatin1String("posi_bus0_pointer"))
                        m_emu.value(o, &before[o]);
                if (!tab_to(key_target(in))) {
                    fail(task, object, QStringLiteral("Tab never reaches %1").arg(name));
                    finish(task);
                    continue;
                }
                const qsizetype changed_at = mark();
                key_other_value(in);
                settle(w);
                {
                    // Nothing that follows the refused write in the change is written after it.
                    const qsizetype at = written.indexOf(object);
                    bool refused_seen = false;
                    std::set<QString> reported;
                    for (const WireLine& l : wire_lines(changed_at)) {
                        if (l.kind != QLatin1String("ow"))
                            continue;
                        const QString o = object_of(l.key);
                        if (o == object) {
                            refused_seen = true;
                            continue;
                        }
                        if (refused_seen && written.indexOf(o) > at && reported.insert(o).second)
                            fail(task, object, QStringLiteral("%1 written after the refused write (input %2)").arg(o, name));
                    }
                    // The drive holds the old values: never half of the change.
                    for (const auto& [o, old] : before) {
                        qint32 held = 0;
                        m_emu.value(o, &held);
                        if (o != object && held != old)
                            fail(task, object,
                                 QStringLiteral("the drive holds half of the change: %1 is %2, was %3 (input %4)")
                                     .arg(o)
                                     .arg(held)
                                     .arg(old)
                                     .arg(name));
                    }
                }
                QPushButton* ok = button(window(task), tx::ok_1169);
                if (!ok || !tab_to(ok)) {
                    fail(task, object, QStringLiteral("no OK to reach by Tab"));
                    finish(task);
                    continue;
                }
                const qsizetype at_ok = mark();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                QString said;
                bool stop_told = false;
                run_until([&] {
                    for (std::size_t i = boxes_before; i < m_boxes->shown().size(); ++i) {
                        const QString& t = m_boxes->shown()[i].text;
                        if (t.contains(not_confirmed) || t.contains(confirmation_refused))
                            said = t;
                        // A zero setpoint is a stop: the processor sends it again until the
                        // drive takes it and tells the user at once when it never does; OK has
                        // no write of the window's own to wait for then.
                        if (t.contains(stop_named))
                            stop_told = true;
                    }
                    return !said.isEmpty() || window(task) == nullptr;
                }, 5000);
                if (stop_told) {
                    qint32 held = 0;
                    m_emu.value(object, &held);
                    if (held == 0)
                        fail(task, object, QStringLiteral("the refused stop reached the drive"));
                } else if (window(task) == nullptr)
                    fail(task, object,
                         QStringLiteral("write refused, OK closed the window (input %1), wire after OK: %2")
                             .arg(name, m_emu.transcript().mid(at_ok, 8).join(QLatin1Char(' '))));
                else if (said.isEmpty())
                    fail(task, object, QStringLiteral("write refused, OK said nothing (input %1)").arg(name));
                // (That it names the value by its caption is checked with every box below.)
                // The menu's save names the value the window shows refused (once a window).
                if (!saved_refused && window(task))
                    if (const QString wrong = save_names_trouble(window(task), saved_refused); !wrong.isEmpty())
                        fail(task, object, QStringLiteral("write refused, then the menu's save: ") + wrong);
                qint32 after = 0;
                m_emu.value(QStringLiteral("srvc_commiss_state"), &after);
                if (after != commissioning)
                    fail(task, object, QStringLiteral("the step was confirmed with a refused value"));
                // Cancel puts back what was taken, with the drive taking writes again.
                m_emu.clear_error_answer(object);
                finish(task);
            }
        }

        // Each object a change writes, every write of it refused, the first behind a stale
        // "OK!" that the window takes for the write's answer; then OK. The line was out of step:
        // OK reads back what the window wrote, and with the drive still refusing confirms
        // nothing and says so; the drive keeps its value.
        for (const auto& [name, written] : p.writes) {
            for (const QString& object : written) {
                if (object == QLatin1String("posi_bus0_pointer") || object == QLatin1String("rs232_para_sw_mem") ||
                    m_position_fields.count(object))
                    continue;
                m_emu.clear_faults();
                tUpdateForm* w = open(task);
                TDriveInput* in = w ? input_named(w, name) : nullptr;
                if (!in)
                    continue;
                qint32 commissioning = 0, before = 0;
                m_emu.value(QStringLiteral("srvc_commiss_state"), &commissioning);
                m_emu.value(object, &before);
                const std::size_t boxes_before = m_boxes->shown().size();
                // Every write of the object refused, the first behind a stray "OK!".
                m_stale->arm([this, object](const QString& line) {
                    WireLine l;
                    return line.startsWith(QLatin1String("ow:")) && parse(line, l) && object_of(l.key) == object;
                });
                const auto disarm = qScopeGuard([this] { m_stale->disarm(); });
                if (!change(in)) {
                    finish(task);
                    continue;
                }
                const qsizetype changed_at = mark();
                settle(w);
                const QString where = QStringLiteral("stale OK, then refused (input %1)").arg(name);
                // What the change meant the object to hold: the drive may hold that already (a
                // part of the change that kept its value), and then holds the whole change.
                bool meant_held = false;
                for (const WireLine& l : wire_lines(changed_at))
                    if (l.kind == QLatin1String("ow") && object_of(l.key) == object)
                        meant_held = l.value.toUInt(nullptr, 16) == static_cast<quint32>(before);
                if (m_stale->refusals == 0 || meant_held) {
                    finish(task);
                    continue;  // the drive holds what the change meant for the object
                }
                QPushButton* ok = button(window(task), tx::ok_1169);
                if (!ok || !tab_to(ok)) {
                    fail(task, object, where + QStringLiteral(": no OK to reach by Tab"));
                    finish(task);
                    continue;
                }
                const qsizetype at_ok = mark();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                QString said;
                bool stop_told = false;
                run_until([&] {
                    for (std::size_t i = boxes_before; i < m_boxes->shown().size(); ++i) {
                        const QString& t = m_boxes->shown()[i].text;
                        if (t.contains(not_confirmed) || t.contains(confirmation_refused))
                            said = t;
                        if (t.contains(stop_named))
                            stop_told = true;
                    }
                    return !said.isEmpty() || window(task) == nullptr;
                }, 8000);
                qint32 after = 0, held = 0;
                m_emu.value(QStringLiteral("srvc_commiss_state"), &after);
                m_emu.value(object, &held);
                if (after != commissioning)
                    fail(task, object, where + QStringLiteral(": the step was confirmed"));
                if (held != before)
                    fail(task, object, where + QStringLiteral(": the drive holds %1, was %2").arg(held).arg(before));
                if (!stop_told && window(task) == nullptr)
                    fail(task, object,
                         where + QStringLiteral(": OK closed the window, wire after OK: %1")
                                     .arg(m_emu.transcript().mid(at_ok, 10).join(QLatin1Char(' '))));
                else if (!stop_told && said.isEmpty())
                    fail(task, object, where + QStringLiteral(": OK said nothing, wire after OK: %1")
                                                   .arg(m_emu.transcript().mid(at_ok, 14).join(QLatin1Char(' '))));
                m_stale->disarm();
                finish(task);
            }
        }
        check_boxes();
    }
    RecordProperty("windows", covered.join(QLatin1Char(' ')).toStdString());
    std::cout << "shard " << shard << ": " << covered.join(QLatin1Char(' ')).toStdString() << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failing (window, object) pairs:\n  "
                                    << failures.join(QStringLiteral("\n  ")).toStdString();
    if (!m_boxes->unexpected.isEmpty())
        std::cout << "boxes answered Cancel on the way:\n  " << m_boxes->unexpected.join(QStringLiteral("\n  ")).toStdString()
                  << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, RefusalSweep, ::testing::Range(0, k_shards),
                         [](const ::testing::TestParamInfo<int>& info) { return "shard" + std::to_string(info.param); });

}  // namespace
}  // namespace tvx::test
