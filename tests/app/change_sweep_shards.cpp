// Every change of every window that writes more than one value, and every window's OK and
// Cancel with a value the drive refuses for good, in the real main window on the data it loads
// itself, worked by keyboard. Nothing is listed by hand: the windows come from the opener
// registry, and the changes from the wire (what the emulator saw written after each input's
// change and, where that wrote nothing yet, after the window's OK: a motor chosen, then
// accepted). For each such change:
//   - the drive refuses each of its writes in turn, every refusal behind a stray "OK!" that
//     the program takes for the write's own answer (the refusal comes one answer late): the
//     drive ends on every value it held before the change, a box tells the user, naming no raw
//     object or class, and the menu's save afterwards does not say only that the parameters
//     were saved; OK afterwards writes none of the change again.
// For every change without OK:
//   - Cancel with the first write of its restore refused once behind a stray "OK!": the drive
//     ends on the values of the opening and the window says so, or names what is not back.
// For each window whose change writes a value:
//   - the drive refuses that value for good, each refusal behind a stray "OK!"; the user
//     presses OK (then Escape), or Escape at once: the value is written a bounded number of
//     times, OK and Cancel are usable again, and one Escape closes the window.
// Every change of every window under every fault, ended by Cancel or by OK, then the menu's save
// behind a line fault (`EveryChangeUnderEveryFaultThenCancelOrOkThenTheSave`): the drive ends on
// the values of the opening or on the whole change, or the user is told at the end; "Old values
// are restored!" only over the opening; the save never says plainly that all is saved over a drive
// that holds part of a change. What the window moves on its own without the user changing it (the
// pointers it moves to read its sets, the save/reset marker a change sets) is crossed with the same
// faults at its writes and its put-backs: it ends where the opening had it (the marker on OK stays
// with its change), or the user is told; after a Cancel that took the change back, the save does
// not say plainly that all is saved over a marker left set.
// Each test runs against the drive emulator and against the second drive (written from the
// protocol alone, with its own free error letter), with the program's questions answered Yes and
// answered No. One test per shard of the windows collects every failure and reports them at once.
#include "comm/comm_error.h"
#include "emulator/drivemodel.h"
#include "platform/messageservice.h"
#include "support/inputkeys.h"
#include "support/plaindrive.h"
#include "testbed_fixture.h"
#include "ui/driveinput.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <tuple>
#include <map>
#include <optional>

namespace tvx::test {
namespace {

constexpr int k_shards = 8;
// Writes of one refused value that a window may make from one OK or Cancel: the write, the
// check's rewrites in its rounds, the undo and the restore with theirs.
constexpr int k_write_bound = 24;
// Objects a change writes along that are no values of it: the save/reset marker, the set
// pointer, the commissioning word OK confirms the step in.
bool is_value(const QString& object)
{
    return !object.isEmpty() && object != QLatin1String("rs232_para_sw_mem") &&
           object != QLatin1String("posi_bus0_pointer") && object != QLatin1String("ftd_pointer_course_prog") &&
           object != QLatin1String("srvc_commiss_state");
}
// Objects a window moves on its own that the user did not change: the pointers it moves to read
// or write its sets and lines, the save/reset marker a change sets.
bool is_moved(const QString& object)
{
    return object == QLatin1String("rs232_para_sw_mem") || object == QLatin1String("posi_bus0_pointer") ||
           object == QLatin1String("ftd_pointer_course_prog");
}
bool is_marker(const QString& object) { return object == QLatin1String("rs232_para_sw_mem"); }

// Every box is noted and answered: questions Yes (a change asks before it writes) or, with
// `yes` false, No; the one that offers other windows always No; file dialogs are cancelled.
class NotingBoxes : public MessageService {
public:
    explicit NotingBoxes(bool yes) : m_yes(yes), m_previous(&message_service()) { set_message_service(this); }
    ~NotingBoxes() override { set_message_service(m_previous); }
    int show(const MessageRequest& r) override
    {
        texts << r.text;
        if (r.text.contains(QLatin1String("adapt the input limits")))
            return mr_no;
        // Motor Off offered for a stop the drive never confirms: Yes twice, then No (each Yes
        // sends it again, and the drive of the case never confirms it).
        if (r.text.contains(QLatin1String("Motor Off")) && ++m_motor_off_offers > 2)
            return mr_no;
        const int want = m_yes ? mr_yes : mr_no;
        for (const MessageButton& b : r.buttons)
            if (b.result == want)
                return want;
        return r.buttons.empty() ? mr_ok : r.buttons.front().result;
    }
    QString open_file_name(const FileDialogRequest&) override { return {}; }
    QString save_file_name(const FileDialogRequest&) override { return {}; }
    QString existing_folder(const FileDialogRequest&) override { return {}; }
    QStringList texts;

private:
    bool m_yes;
    int m_motor_off_offers = 0;
    MessageService* m_previous;
};

// Every write on the line by object name, and the value as sent.
struct Writes {
    QStringList objects;
    QList<quint32> values;
};

// Notes every write the emulator takes; armed, it refuses each write of one object (`times`
// of them or every one), each refusal behind a stray "OK!" when `stray` says so.
class WriteWatch : public emu::DriveModel {
public:
    WriteWatch(emu::DriveEmulator& drive, Writes& writes) : m_drive(drive), m_writes(writes) {}
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        static const QRegularExpression re(QStringLiteral("^ow:(?:([12]):)?([0-9A-Fa-f]{4}):([0-9A-Fa-f]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(line);
        if (!m.hasMatch())
            return false;
        const int module = m.captured(1).isEmpty() ? emu::mod_norm : m.captured(1).toInt();
        const int index = ctx.objects().find(module, m.captured(2).toUInt(nullptr, 16));
        const QString name = index < 0 ? QString() : ctx.objects().at(index).def.name;
        m_writes.objects << name;
        m_writes.values << m.captured(3).toUInt(nullptr, 16);
        if (refused.isEmpty() || name.compare(refused, Qt::CaseInsensitive) != 0 || refusals_left == 0)
            return false;
        if (refusals_left > 0)
            --refusals_left;
        if (stray)
            m_drive.inject(emu::Fault::stray_ok);
        ctx.answer(QStringLiteral("OW:%1").arg(emu::rc_too_big, 8, 16, QLatin1Char('0')), t);
        return true;
    }
    QString refused;
    int refusals_left = -1;  // of `refused`: -1 every write
    bool stray = true;

private:
    emu::DriveEmulator& m_drive;
    Writes& m_writes;
};

struct SweepCase {
    int shard = 0;
    bool plain = false;  // the second drive instead of the emulator
    bool yes = true;     // the program's questions answered Yes, else No
};

// A change found on the wire: the input changed, whether OK followed, what it wrote in order,
// and what the window moved from its opening to the end of the change (pointers, the marker).
struct Change {
    QString input;
    bool with_ok = false;
    QStringList objects;
    QStringList moved;
};

class ChangeSweep : public TestbedFixture, public ::testing::WithParamInterface<SweepCase> {
public:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        m_boxes = std::make_unique<NotingBoxes>(GetParam().yes);
        if (GetParam().plain) {
            m_plain = std::make_unique<PlainDrive>(source_data_dir());
            ASSERT_EQ(m_plain->load_error(), QString());
            m_emu.detach();
            m_plain->set_clock([this] { return m_clock.now() * 1000; });
            m_plain->set_error_letter(PlainDrive::Letter::vary);
            m_plain->attach([this](const QByteArray& b) { return m_pair.device().write(b); }, [this] { return m_pair.host().baud(); });
            on_pass = [this] {
                const QByteArray in = m_pair.device().read_all();
                if (!in.isEmpty())
                    m_plain->receive(in);
                m_plain->poll();
                note_plain_writes();
            };
        }
        start_shown(Panel::quiet, Level::expert);
        if (HasFatalFailure() || GetParam().plain)
            return;
        auto watch = std::make_unique<WriteWatch>(m_emu, m_writes);
        m_watch = watch.get();
        m_emu.add_model(std::move(watch));
    }
    void TearDown() override
    {
        TestbedFixture::TearDown();
        if (m_plain)
            m_plain->detach();
        m_boxes.reset();
    }

    // ---- the drive of the case
    void note_plain_writes()
    {
        static const QRegularExpression re(QStringLiteral("^ow:(?:([12]):)?([0-9A-Fa-f]{4}):([0-9A-Fa-f]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        for (; m_plain_seen < m_plain->transcript_size(); ++m_plain_seen) {
            const auto m = re.match(m_plain->transcript_line(m_plain_seen));
            if (!m.hasMatch())
                continue;
            m_writes.objects << m_plain->object_at(static_cast<std::uint16_t>(m.captured(2).toUInt(nullptr, 16)),
                                                   m.captured(1).isEmpty() ? 0 : m.captured(1).toInt());
            m_writes.values << m.captured(3).toUInt(nullptr, 16);
        }
    }
    qint32 held(const QString& o) const
    {
        if (m_plain)
            return static_cast<qint32>(m_plain->value(o).value_or(0xDEADBEEF));
        qint32 v = 0;
        m_emu.value(o, &v);
        return v;
    }
    // Writes of `o` refused: `times` of them or (-1) every one; each behind a stray "OK!" that
    // comes `stray_gap_ms` before the refusal, or (-1) a plain refusal.
    void refuse(const QString& o, int times, int stray_gap_ms)
    {
        if (m_plain) {
            m_plain->clear_faults();
            m_plain->refuse(o, PlainDrive::k_write, times);
            if (stray_gap_ms >= 0)
                m_plain->stray_ok_before(o, stray_gap_ms, times < 0 ? 1000000 : times);
            return;
        }
        m_emu.set_stray_ok_gap_ms(std::max(0, stray_gap_ms));
        m_watch->refused = o;
        m_watch->refusals_left = times;
        m_watch->stray = stray_gap_ms >= 0;
    }
    void clear_refusal()
    {
        if (m_plain) {
            m_plain->clear_faults();
            return;
        }
        m_watch->refused.clear();
        m_watch->refusals_left = -1;
        m_watch->stray = true;
    }
    // The drive answers each line this long after it came.
    void set_pace(int ms)
    {
        if (m_plain)
            m_plain->set_answer_delay(ms);
        else
            m_emu.set_answer_delay_ms(ms);
    }
    // One stray "OK!" before the next answer, the answer `gap_ms` later: a line fault.
    void stray_once(int gap_ms)
    {
        if (m_plain) {
            m_plain->stray_ok_before(QString(), gap_ms, 1);
            return;
        }
        m_emu.set_stray_ok_gap_ms(gap_ms);
        m_emu.inject(emu::Fault::stray_ok);
    }

    tUpdateForm* window(const QString& task) { return main->g().tasklist->find(task); }
    qsizetype line_count() const { return m_plain ? m_plain->transcript_size() : m_emu.transcript_size(); }
    tUpdateForm* open(const QString& task)
    {
        open_closing_dialogs(task);
        tUpdateForm* w = window(task);
        if (!w || w->main_form)
            return nullptr;
        settle(w);
        return w;
    }
    // Until the window waits for the user: nothing on the line for a while (bounded: a window
    // that polls without end never waits).
    void settle(tUpdateForm* w)
    {
        QPointer<tUpdateForm> p(w);
        int quiet = 0;
        for (int i = 0; i < 4000 && p; ++i) {
            const qsizetype before = line_count();
            pass(1);
            quiet = (line_count() == before && p && p->get_state() == prog_update && p->what_ctr == 0 &&
                     main->g().commproc->state() == com_idle)
                        ? quiet + 1
                        : 0;
            if (quiet > 30)
                break;
        }
        flush_events();
    }
    bool gone(const QString& task, int passes = 20000)
    {
        const bool g = run_until([&] { return window(task) == nullptr; }, passes);
        flush_events();
        return g;
    }
    // One Escape, as the user presses it in the window.
    void escape(const QString& task)
    {
        tUpdateForm* w = window(task);
        if (!w)
            return;
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f && w->isAncestorOf(f) ? f : static_cast<QWidget*>(w), Qt::Key_Escape);
    }
    // Ends the window whatever it does: Escape, Cancel, at last the task list.
    void finish(const QString& task)
    {
        clear_refusal();
        for (int attempt = 0; attempt < 3 && window(task); ++attempt) {
            escape(task);
            if (gone(task))
                return;
            if (QPushButton* c = button(window(task), tx::cancel_1166))
                c->click();
            if (gone(task))
                return;
        }
        remove_window(task);
    }
    static QPushButton* button(QWidget* w, int text, bool enabled = true)
    {
        if (!w)
            return nullptr;
        const QString want = get_text(text).remove(QLatin1Char('&'));
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == want && b->isVisibleTo(w) && (!enabled || b->isEnabled()))
                return b;
        return nullptr;
    }
    // The window's OK: its own, or the button that accepts and closes (the motor selection).
    static QPushButton* ok_button(QWidget* w)
    {
        if (QPushButton* ok = button(w, tx::ok_1169))
            return ok;
        return button(w, tx::accept_values_and_close_654);
    }
    static std::vector<TDriveInput*> inputs(QWidget* window)
    {
        std::vector<TDriveInput*> r;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (auto* in = dynamic_cast<TDriveInput*>(w); in && key_changeable(in) && !w->objectName().isEmpty())
                r.push_back(in);
        return r;
    }
    static TDriveInput* input_named(QWidget* window, const QString& name)
    {
        for (TDriveInput* in : inputs(window))
            if (in->input_widget()->objectName() == name)
                return in;
        return nullptr;
    }
    // Presses the button by Space, with the focus brought there by Tab.
    bool press(QPushButton* b)
    {
        if (!b || !tab_to(b))
            return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        return true;
    }
    // The change by keys (and OK when it says so); false when the keys never reach it.
    bool make(tUpdateForm* w, const Change& c)
    {
        TDriveInput* in = input_named(w, c.input);
        if (!in || !tab_to(key_target(in)))
            return false;
        key_other_value(in);
        settle(w);
        if (!c.with_ok)
            return true;
        QPointer<tUpdateForm> p(w);
        if (!press(ok_button(w)))
            return false;
        if (p)
            settle(p);
        return true;
    }
    QStringList values_written(qsizetype from) const
    {
        QStringList r;
        for (qsizetype i = from; i < m_writes.objects.size(); ++i)
            if (is_value(m_writes.objects[i]) && !r.contains(m_writes.objects[i]))
                r << m_writes.objects[i];
        return r;
    }
    // The names of the window's inputs the keys can change.
    QStringList input_names(const QString& task)
    {
        QStringList names;
        if (tUpdateForm* w = open(task))
            for (TDriveInput* in : inputs(w))
                names << in->input_widget()->objectName();
        finish(task);
        return names;
    }
    // The change of one input, learned with a drive that takes everything; nothing when it
    // writes nothing.
    std::optional<Change> learn_input(const QString& task, const QString& name)
    {
        const qsizetype opened = m_writes.objects.size();
        tUpdateForm* w = open(task);
        TDriveInput* in = w ? input_named(w, name) : nullptr;
        if (!in || !tab_to(key_target(in))) {
            finish(task);
            return std::nullopt;
        }
        const qsizetype from = m_writes.objects.size();
        Change c{name, false, {}};
        key_other_value(in);
        settle(w);
        c.objects = values_written(from);
        if (c.objects.isEmpty() && window(task) == w && press(ok_button(w))) {
            c.with_ok = true;
            settle(w);
            c.objects = values_written(from);
        }
        for (qsizetype i = opened; i < m_writes.objects.size(); ++i)
            if (is_moved(m_writes.objects[i]) && !c.moved.contains(m_writes.objects[i]))
                c.moved << m_writes.objects[i];
        finish(task);
        if (c.objects.isEmpty())
            return std::nullopt;
        return c;
    }
    // The changes of the window's inputs.
    std::vector<Change> learn(const QString& task)
    {
        std::vector<Change> r;
        for (const QString& name : input_names(task))
            if (std::optional<Change> c = learn_input(task, name))
                r.push_back(*c);
        return r;
    }
    std::map<QString, qint32> drive_values(const QStringList& objects) const
    {
        std::map<QString, qint32> r;
        for (const QString& o : objects)
            r[o] = held(o);
        return r;
    }
    // A box that names a value by its raw object name, or a class of the program.
    static QString raw_name_in(const QString& text, const QStringList& objects)
    {
        for (const QString& o : objects)
            if (text.contains(o, Qt::CaseInsensitive))
                return o;
        static const QRegularExpression cls(QStringLiteral("\\bT(?:[A-Z][a-z]|Form_)\\w*"));
        // The service notices name the place in the program on purpose (a number the program
        // cannot place, as the drive's own first value of the analog output's signal).
        if (text.startsWith(get_text(tx::service_information_2028)))
            return {};
        if (const auto m = cls.match(text); m.hasMatch())
            return m.captured(0);
        return {};
    }
    // The menu's save; what it said.
    QString save()
    {
        const qsizetype from = m_boxes->texts.size();
        main->req_save = 1;
        QString said;
        run_until(
            [&] {
                for (qsizetype i = from; i < m_boxes->texts.size(); ++i)
                    if (m_boxes->texts[i].contains(QLatin1String("Parameters were")))
                        said = m_boxes->texts[i];
                return !said.isEmpty();
            },
            40000);
        return said;
    }
    static QString flat(QString s) { return s.replace(QLatin1Char('\n'), QLatin1Char(' ')); }
    // Takes the lines the error window would show; how many there were.
    int take_error_lines()
    {
        Tcomm_error* e = main->g().comm_error;
        int n = 0;
        for (; e && e->messages_pending(); ++n)
            e->get_first_message();
        return n;
    }

    QStringList tasks_of_shard() const
    {
        QStringList tasks;
        const QStringList all = openers().tasks();
        const QStringList only = qEnvironmentVariable("TVX_SWEEP_TASKS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < all.size(); ++i)
            if (i % k_shards == GetParam().shard && (only.isEmpty() || only.contains(all[i])))
                tasks << all[i];
        return tasks;
    }

    std::unique_ptr<NotingBoxes> m_boxes;
    std::unique_ptr<PlainDrive> m_plain;
    qsizetype m_plain_seen = 0;
    Writes m_writes;
    WriteWatch* m_watch = nullptr;
};

TEST_P(ChangeSweep, EveryChangeOfSeveralValuesRefusedAtEachWriteBehindAStaleOk)
{
    QStringList failures;
    QStringList covered;
    for (const QString& task : tasks_of_shard()) {
        for (const Change& c : learn(task)) {
            if (c.objects.size() < 2)
                continue;
            covered << QStringLiteral("%1/%2 (%3)").arg(task, c.input, c.objects.join(QLatin1Char(' ')));
            for (const QString& refused : c.objects) {
                const QString where = QStringLiteral("%1 / %2%3, %4 refused").arg(task, c.input, c.with_ok ? QStringLiteral(" + OK") : QString(), refused);
                tUpdateForm* w = open(task);
                if (!w) {
                    failures << where + QStringLiteral(": the window did not open");
                    continue;
                }
                const std::map<QString, qint32> before = drive_values(c.objects);
                const qsizetype boxes_from = m_boxes->texts.size();
                const qsizetype writes_from = m_writes.objects.size();
                refuse(refused, -1, 0);
                if (!make(w, c)) {
                    failures << where + QStringLiteral(": the keys never reached the change");
                    finish(task);
                    continue;
                }
                // The window tells the user once the change is over (a window that keeps still on
                // the line between its steps may take a while).
                run_until([&] { return m_boxes->texts.size() > boxes_from; }, 3000);
                if (!m_writes.objects.mid(writes_from).contains(refused)) {
                    // The change wrote other values this time (it depends on the drive's): not this case.
                    finish(task);
                    continue;
                }
                // A refused write of what the drive holds already leaves it holding the whole change.
                bool meant_held = false;
                for (qsizetype i = writes_from; i < m_writes.objects.size(); ++i)
                    meant_held = meant_held || (m_writes.objects[i] == refused &&
                                                m_writes.values[i] == static_cast<quint32>(before.at(refused)));
                if (meant_held) {
                    finish(task);
                    continue;
                }
                // The drive took every other write: it ends on every value it held before.
                for (const auto& [o, old] : before) {
                    if (held(o) != old)
                        failures << where + QStringLiteral(": the drive holds %1 = %2, was %3").arg(o).arg(held(o)).arg(old);
                }
                clear_refusal();
                const QStringList said = m_boxes->texts.mid(boxes_from);
                if (said.isEmpty())
                    failures << where + QStringLiteral(": the user was told nothing (writes: %1)")
                                            .arg(m_writes.objects.mid(writes_from).join(QLatin1Char(' ')));
                for (const QString& t : said)
                    if (const QString raw = raw_name_in(t, c.objects); !raw.isEmpty())
                        failures << where + QStringLiteral(": a box names %1: %2").arg(raw, flat(t));
                // The menu's save never says plainly that all is saved while the window shows
                // the change refused.
                const qsizetype at_save = m_writes.objects.size();
                if (window(task)) {
                    const QString s = save();
                    if (s.isEmpty() || s.trimmed() == get_text(tx::parameters_were_saved_1164))
                        failures << where + QStringLiteral(": the menu's save said: %1 (told before: %2)").arg(flat(s), flat(said.join(QLatin1Char('|'))));
                }
                // OK after the change was put back writes none of it again: the drive still
                // holds what it held before the change.
                if (!c.with_ok && window(task)) {
                    const qsizetype at_ok = m_writes.objects.size();
                    refuse(refused, -1, 0);
                    if (QPushButton* ok = ok_button(window(task)); ok && press(ok))
                        for (int i = 0; i < 300 && window(task); ++i)
                            pass(30);
                    clear_refusal();
                    for (const auto& [o, old] : before) {
                        if (held(o) != old)
                            failures << where + QStringLiteral(": after OK the drive holds %1 = %2, was %3 (OK wrote: %4)")
                                                    .arg(o).arg(held(o)).arg(old)
                                                    .arg(m_writes.objects.mid(at_ok).join(QLatin1Char(' ')))
                                             + QStringLiteral("; since the save: ") + m_writes.objects.mid(at_save, at_ok - at_save).join(QLatin1Char(' '));
                    }
                }
                finish(task);
            }
        }
    }
    std::cout << "changes of several values: " << covered.join(QStringLiteral(", ")).toStdString() << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n  " << failures.join(QStringLiteral("\n  ")).toStdString();
}

TEST_P(ChangeSweep, OkAndCancelWithAValueRefusedForGoodEndAndEscapeCloses)
{
    QStringList failures;
    for (const QString& task : tasks_of_shard()) {
        const std::vector<Change> changes = learn(task);
        // The window's first change without OK: a value its input writes.
        const auto it = std::find_if(changes.begin(), changes.end(), [](const Change& c) { return !c.with_ok; });
        if (it == changes.end())
            continue;
        const Change& c = *it;
        const QString refused = c.objects.front();
        for (const bool with_ok : {true, false}) {
            const QString where = QStringLiteral("%1 / %2, %3 refused for good, %4").arg(task, c.input, refused, with_ok ? QStringLiteral("OK") : QStringLiteral("Escape"));
            tUpdateForm* w = open(task);
            if (!w)
                continue;
            const qint32 before = held(refused);
            refuse(refused, -1, 0);
            const qsizetype from = m_writes.objects.size();
            if (!make(w, c)) {
                finish(task);
                continue;
            }
            if (with_ok && window(task)) {
                QPushButton* ok = ok_button(window(task));
                if (ok && press(ok)) {
                    // Ninety seconds of the program going on.
                    for (int i = 0; i < 3000 && window(task); ++i)
                        pass(30);
                    flush_events();
                    if (window(task)) {
                        if (!button(window(task), tx::ok_1169) && !ok_button(window(task)))
                            failures << where + QStringLiteral(": OK stays greyed");
                        if (button(window(task), tx::cancel_1166, false) && !button(window(task), tx::cancel_1166))
                            failures << where + QStringLiteral(": Cancel stays greyed");
                    }
                }
            }
            const int after_ok = static_cast<int>(m_writes.objects.mid(from).count(refused));
            if (after_ok > k_write_bound)
                failures << where + QStringLiteral(": written %1 times").arg(after_ok);
            const qsizetype at_escape = m_writes.objects.size();
            escape(task);
            if (!gone(task))
                failures << where + QStringLiteral(": Escape does not close the window");
            // Some time after the window went: nothing more of it.
            for (int i = 0; i < 300; ++i)
                pass(30);
            const int after_escape = static_cast<int>(m_writes.objects.mid(at_escape).count(refused));
            if (after_escape > k_write_bound)
                failures << where + QStringLiteral(": written %1 times after Escape").arg(after_escape);
            if (held(refused) != before)
                failures << where + QStringLiteral(": the drive holds %1, was %2").arg(held(refused)).arg(before);
            finish(task);
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n  " << failures.join(QStringLiteral("\n  ")).toStdString();
}

// Cancel after every change of every window, with the first write of the restore refused once
// (behind a stray "OK!"): the drive ends on every value it held at the opening and the window
// says so, or its box names what is not back; never "Old values are restored!" over a value that
// is not.
TEST_P(ChangeSweep, CancelAfterEveryChangeWithARestoreWriteRefusedOnce)
{
    QStringList failures;
    QStringList covered;
    const QString restored = get_text(tx::old_values_restored_51);
    for (const QString& task : tasks_of_shard()) {
        for (const Change& c : learn(task)) {
            if (c.with_ok || c.objects.isEmpty())
                continue;
            const QString where = QStringLiteral("%1 / %2 (%3)").arg(task, c.input, c.objects.join(QLatin1Char(' ')));
            // What the drive held before the window opened: a warning at the opening answered
            // Yes (a homing method the program does not know) writes as much as the change.
            const std::map<QString, qint32> before = drive_values(c.objects);
            tUpdateForm* w = open(task);
            if (!w)
                continue;
            if (!make(w, c) || !window(task)) {
                finish(task);
                continue;
            }
            covered << where;
            const qsizetype boxes_from = m_boxes->texts.size();
            refuse(c.objects.front(), 1, 0);
            escape(task);
            if (!gone(task)) {
                failures << where + QStringLiteral(": Escape does not close the window");
                remove_window(task);
            }
            for (int i = 0; i < 100; ++i)
                pass(30);
            clear_refusal();
            const QString said = flat(m_boxes->texts.mid(boxes_from).join(QLatin1Char('|')));
            QStringList differ;
            for (const auto& [o, old] : before) {
                if (held(o) != old)
                    differ << QStringLiteral("%1 = %2, was %3").arg(o).arg(held(o)).arg(old);
            }
            const bool says_restored = said.split(QLatin1Char('|')).contains(restored);
            if (!differ.isEmpty() && (said.isEmpty() || says_restored))
                failures << where + QStringLiteral(": the drive holds %1; told: %2").arg(differ.join(QStringLiteral(", ")), said);
        }
    }
    std::cout << "changes cancelled: " << covered.size() << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n  " << failures.join(QStringLiteral("\n  ")).toStdString();
}

// Where a fault is put and what it is.
struct Fault {
    enum When { at_change, at_end } when;
    int times;         // refusals: 1, or -1 for good
    int stray_gap_ms;  // the refusal behind a stray "OK!" this long before it; -1 a plain refusal
    int pace_ms;       // the drive answers each line this long after it came
};
// The steps between the gaps and paces: each case of a shard takes the next one, so every step
// is met by many windows and every window meets several steps.
constexpr int k_gaps[] = {0, 2, 5, 9, 15, 25, 40, 60, 90, 140, 220, 350, 480};
constexpr int k_paces[] = {0, 3, 12, 30, 70, 150, 300, 450};

// Every change of every window (typed values and options, questions answered as the case says)
// × a refusal once or for good, plain or behind a stray "OK!", at the change or at its end, at
// a drive of its own pace × Cancel and OK; then a line fault and the menu's save. The drive ends
// on the values of the opening or on the whole change, or the user is told at or after the
// end; never "Old values are restored!" while it holds other; a silent OK leaves the whole change
// or (when the change was refused and said so) the opening; the save names what is left of a
// part of a change.
TEST_P(ChangeSweep, EveryChangeUnderEveryFaultThenCancelOrOkThenTheSave)
{
    QStringList failures;
    int cases = 0;
    int most_error_lines = 0;
    int step = GetParam().shard * 5 + (GetParam().plain ? 3 : 0) + (GetParam().yes ? 0 : 1);
    const QString restored = get_text(tx::old_values_restored_51);
    const QString saved = get_text(tx::parameters_were_saved_1164);
    for (const QString& task : tasks_of_shard()) {
        for (const QString& name : input_names(task)) {
            // Learned right before its cases: what the cases of the input before left is where
            // this one starts.
            const std::optional<Change> learned = learn_input(task, name);
            if (!learned)
                continue;
            const Change& c = *learned;
            QString unreached;
            int reached = 0;
            for (int f = 0; f < 6; ++f) {
                ++step;
                const int gap = k_gaps[step % std::size(k_gaps)];
                const int pace = k_paces[step % std::size(k_paces)];
                const Fault fault = std::array<Fault, 6>{
                    Fault{Fault::at_change, 1, -1, pace}, Fault{Fault::at_change, -1, -1, pace},
                    Fault{Fault::at_change, -1, gap, 0},  Fault{Fault::at_change, 1, gap, 0},
                    Fault{Fault::at_end, 1, gap, 0},      Fault{Fault::at_end, -1, -1, pace}}[f];
                // The values of the change and what the window moves along (its pointers and the
                // marker): each refused in turn, at its writes and at its put-backs.
                const QStringList targets = c.objects + c.moved;
                const QString refused = targets[(step / 2) % targets.size()];
                for (const bool cancel : {true, false}) {
                    // A change the window writes only on its OK has no Cancel after it.
                    if (cancel && c.with_ok)
                        continue;
                    const QString where = QStringLiteral("%1 / %2 (%3), %4 refused %5%6%7 at %8 ms pace, %9")
                                              .arg(task, c.input, c.objects.join(QLatin1Char(' ')), refused,
                                                   fault.times < 0 ? QStringLiteral("for good") : QStringLiteral("once"),
                                                   fault.stray_gap_ms < 0 ? QString() : QStringLiteral(" behind a stray OK %1 ms before").arg(fault.stray_gap_ms),
                                                   fault.when == Fault::at_change ? QStringLiteral(" at the change") : QStringLiteral(" at the end"))
                                              .arg(fault.pace_ms)
                                              .arg(cancel ? QStringLiteral("Cancel") : QStringLiteral("OK"));
                    // The opening is what the drive held before the window opened (a warning
                    // answered Yes at the opening writes as much as the change).
                    const qsizetype lines_from = line_count();
                    const qsizetype failures_from = failures.size();
                    const std::map<QString, qint32> before = drive_values(c.objects);
                    const std::map<QString, qint32> moved_before = drive_values(c.moved);
                    const qsizetype boxes_from = m_boxes->texts.size();
                    const qsizetype writes_from = m_writes.objects.size();
                    if (qEnvironmentVariableIsSet("TVX_SWEEP_TRACE"))
                        std::cerr << "case: " << where.toStdString() << std::endl;
                    // The error lines of earlier cases were read, as the user reads the error window.
                    take_error_lines();
                    tUpdateForm* w = open(task);
                    if (!w)
                        continue;
                    ++cases;
                    set_pace(fault.pace_ms);
                    if (fault.when == Fault::at_change)
                        refuse(refused, fault.times, fault.stray_gap_ms);
                    TDriveInput* in = input_named(w, c.input);
                    if (!in || !tab_to(key_target(in))) {
                        // What an earlier case left (a change taken by OK, a set selection the
                        // window keeps) may have put the input out of reach, greyed or, for a
                        // radio button, not the checked one of its group, which is where Tab goes:
                        // some case of the change must reach an input that is there to reach.
                        auto* radio = in ? qobject_cast<QRadioButton*>(in->input_widget()) : nullptr;
                        if (in && (!radio || radio->isChecked()))
                            unreached = where;
                        set_pace(0);
                        finish(task);
                        continue;
                    }
                    ++reached;
                    key_other_value(in);
                    settle(w);
                    // What the change sent last of each value: the whole change.
                    std::map<QString, qint32> change = before;
                    for (qsizetype i = writes_from; i < m_writes.objects.size(); ++i)
                        if (change.count(m_writes.objects[i]))
                            change[m_writes.objects[i]] = static_cast<qint32>(m_writes.values[i]);
                    const qsizetype boxes_at_end = m_boxes->texts.size();
                    // A refusal the window marks at its input tells the user as much as a box.
                    bool marked = false;
                    if (tUpdateForm* now = window(task))
                        for (TDriveInput* each : inputs(now))
                            marked = marked || each->refused();
                    if (fault.when == Fault::at_end)
                        refuse(refused, fault.times, fault.stray_gap_ms);
                    if (!cancel && window(task) && !ok_button(window(task))) {
                        // A window without OK (the oscilloscope's start box): Cancel only.
                        finish(task);
                        set_pace(0);
                        continue;
                    }
                    if (window(task)) {
                        if (cancel)
                            escape(task);
                        else if (!press(ok_button(window(task))))
                            failures << where + QStringLiteral(": OK is out of reach");
                    }
                    // Up to three minutes of the program going on: at a slow drive a restore with its
                    // check takes a while.
                    for (int i = 0; i < 6000 && window(task); ++i)
                        pass(30);
                    for (int i = 0; i < 60; ++i)
                        pass(30);
                    // OK sent what the change had not sent yet.
                    for (qsizetype i = writes_from; i < m_writes.objects.size(); ++i)
                        if (!cancel && change.count(m_writes.objects[i]) && change[m_writes.objects[i]] == before.at(m_writes.objects[i]))
                            change[m_writes.objects[i]] = static_cast<qint32>(m_writes.values[i]);
                    clear_refusal();
                    const auto state = [&] {
                        bool all_before = true;
                        bool all_change = true;
                        QStringList differ;
                        for (const auto& [o, old] : before) {
                            const qint32 v = held(o);
                            all_before = all_before && v == old;
                            all_change = all_change && v == change.at(o);
                            if (v != old)
                                differ << QStringLiteral("%1 = %2 (was %3, changed to %4)").arg(o).arg(v).arg(old).arg(change.at(o));
                        }
                        return std::tuple{all_before, all_change, differ.join(QStringLiteral(", "))};
                    };
                    const auto [at_opening, whole_change, differ] = state();
                    const QStringList told = m_boxes->texts.mid(boxes_from);
                    const QStringList told_at_end = m_boxes->texts.mid(boxes_at_end);
                    const QString said = flat(told.join(QLatin1Char('|')));
                    const QString wrote = m_writes.objects.mid(writes_from).join(QLatin1Char(' '));
                    if (told_at_end.contains(restored) && !at_opening)
                        failures << where + QStringLiteral(": \"restored\" over %1; told: %2").arg(differ, said);
                    if (cancel && !at_opening && (told_at_end.isEmpty() || told_at_end.contains(restored)))
                        failures << where + QStringLiteral(": after Cancel the drive holds %1; told: %2; wrote: %3").arg(differ, said, wrote);
                    if (!cancel && !whole_change && !at_opening && told_at_end.isEmpty())
                        failures << where + QStringLiteral(": a silent OK leaves %1; told before: %2; wrote: %3").arg(differ, said, wrote);
                    if (!cancel && at_opening && !whole_change && told.isEmpty() && !marked)
                        failures << where + QStringLiteral(": the change is not held and nobody said so; wrote: %1").arg(wrote);
                    // What the window moved goes back to the opening (the marker on OK stays with the
                    // change it marks), or the user is told at the end.
                    QStringList moved_differ;
                    for (const auto& [o, old] : moved_before)
                        if ((cancel || !is_marker(o)) && held(o) != old)
                            moved_differ << QStringLiteral("%1 = %2 (was %3)").arg(o).arg(held(o)).arg(old);
                    if (!moved_differ.isEmpty() && (told_at_end.isEmpty() || told_at_end.contains(restored)))
                        failures << where + QStringLiteral(": the window left what it moved: %1; told: %2; wrote: %3")
                                                .arg(moved_differ.join(QStringLiteral(", ")), said, wrote);
                    if (const int n = take_error_lines(); n > most_error_lines) {
                        most_error_lines = n;
                        if (qEnvironmentVariableIsSet("TVX_SWEEP_TRACE"))
                            std::cerr << "most error lines so far: " << n << " at " << where.toStdString() << "\n";
                    }
                    for (const QString& t : told)
                        if (const QString raw = raw_name_in(t, c.objects + c.moved); !raw.isEmpty())
                            failures << where + QStringLiteral(": a box names %1: %2").arg(raw, flat(t));
                    if (window(task))
                        finish(task);
                    // The save behind a line fault never says plainly that all is saved over a part of
                    // the change.
                    const auto [opening_now, change_now, differ_now] = state();
                    // A change Cancel took back leaves no marker that says it is still to be saved.
                    const auto marker_left = [&] {
                        for (const auto& [o, old] : moved_before)
                            if (cancel && is_marker(o) && held(o) != old)
                                return QStringLiteral("%1 = %2 (was %3)").arg(o).arg(held(o)).arg(old);
                        return QString();
                    };
                    if ((!opening_now && !change_now) || (opening_now && !marker_left().isEmpty())) {
                        stray_once(k_gaps[(step + 3) % std::size(k_gaps)]);
                        const QString s = save();
                        const auto [opening_saved, change_saved, differ_saved] = state();
                        if (!opening_saved && !change_saved && (s.isEmpty() || s.trimmed() == saved))
                            failures << where + QStringLiteral(": the save said \"%1\" over %2").arg(flat(s), differ_saved);
                        if (opening_saved && !marker_left().isEmpty() && (s.isEmpty() || s.trimmed() == saved))
                            failures << where + QStringLiteral(": the save said \"%1\" over the marker left set: %2").arg(flat(s), marker_left());
                    }
                    if (failures.size() > failures_from && qEnvironmentVariableIsSet("TVX_SWEEP_TRACE")) {
                        const QStringList all = m_plain ? m_plain->transcript() : m_emu.transcript();
                        std::cerr << where.toStdString() << "\n  " << all.mid(lines_from).join(QStringLiteral("\n  ")).toStdString()
                                  << "\n  told: " << flat(m_boxes->texts.mid(boxes_from).join(QLatin1Char('|'))).toStdString() << "\n";
                    }
                    // The next case starts from what this one left: the drive is never set behind the
                    // program's back (it keeps what it read, such as the units).
                    set_pace(0);
                }
            }
            // (A change taken by OK may leave another button of its group checked, which Tab
            // reaches instead.)
            if (reached == 0 && !unreached.isEmpty() && !c.with_ok)
                failures << unreached + QStringLiteral(": the keys never reach the input");
        }
    }
    std::cout << "cases: " << cases << ", most error lines of one case: " << most_error_lines << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n  " << failures.join(QStringLiteral("\n  ")).toStdString();
}

std::vector<SweepCase> sweep_cases()
{
    std::vector<SweepCase> r;
    for (const bool plain : {false, true})
        for (const bool yes : {true, false})
            for (int shard = 0; shard < k_shards; ++shard)
                r.push_back({shard, plain, yes});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Shards, ChangeSweep, ::testing::ValuesIn(sweep_cases()), [](const ::testing::TestParamInfo<SweepCase>& info) {
    return "shard" + std::to_string(info.param.shard) + (info.param.plain ? "_second_drive" : "_emulator") + (info.param.yes ? "_yes" : "_no");
});

}  // namespace
}  // namespace tvx::test
