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
// One test per shard of the windows collects every failure and reports them at once.
#include "emulator/drivemodel.h"
#include "platform/messageservice.h"
#include "support/inputkeys.h"
#include "testbed_fixture.h"
#include "ui/driveinput.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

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

// Every box is noted and answered: questions Yes (a change asks before it writes), the one
// that offers other windows No; file dialogs are cancelled.
class NotingBoxes : public MessageService {
public:
    NotingBoxes() : m_previous(&message_service()) { set_message_service(this); }
    ~NotingBoxes() override { set_message_service(m_previous); }
    int show(const MessageRequest& r) override
    {
        texts << r.text;
        if (r.text.contains(QLatin1String("adapt the input limits")))
            return mr_no;
        for (const MessageButton& b : r.buttons)
            if (b.result == mr_yes)
                return mr_yes;
        return r.buttons.empty() ? mr_ok : r.buttons.front().result;
    }
    QString open_file_name(const FileDialogRequest&) override { return {}; }
    QString save_file_name(const FileDialogRequest&) override { return {}; }
    QString existing_folder(const FileDialogRequest&) override { return {}; }
    QStringList texts;

private:
    MessageService* m_previous;
};

// Notes every write on the line by object name; armed, it refuses each write of one object,
// each refusal behind a stray "OK!".
class WriteWatch : public emu::DriveModel {
public:
    explicit WriteWatch(emu::DriveEmulator& drive) : m_drive(drive) {}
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
        writes << name;
        values << m.captured(3).toUInt(nullptr, 16);
        if (refused.isEmpty() || name.compare(refused, Qt::CaseInsensitive) != 0 || refusals_left == 0)
            return false;
        if (refusals_left > 0)
            --refusals_left;
        m_drive.inject(emu::Fault::stray_ok);
        ctx.answer(QStringLiteral("OW:%1").arg(emu::rc_too_big, 8, 16, QLatin1Char('0')), t);
        return true;
    }
    QStringList writes;
    QList<quint32> values;  // of each write, as sent
    QString refused;
    int refusals_left = -1;  // of `refused`: -1 every write

private:
    emu::DriveEmulator& m_drive;
};

// A change found on the wire: the input changed, whether OK followed, what it wrote in order.
struct Change {
    QString input;
    bool with_ok = false;
    QStringList objects;
};

class ChangeSweep : public TestbedFixture, public ::testing::WithParamInterface<int> {
public:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        m_boxes = std::make_unique<NotingBoxes>();
        start_shown(Panel::quiet, Level::expert);
        if (HasFatalFailure())
            return;
        auto watch = std::make_unique<WriteWatch>(m_emu);
        m_watch = watch.get();
        m_emu.add_model(std::move(watch));
    }
    void TearDown() override
    {
        TestbedFixture::TearDown();
        m_boxes.reset();
    }

    tUpdateForm* window(const QString& task) { return main->g().tasklist->find(task); }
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
            const qsizetype before = m_emu.transcript_size();
            pass(1);
            quiet = (m_emu.transcript_size() == before && p && p->get_state() == prog_update && p->what_ctr == 0) ? quiet + 1 : 0;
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
        m_watch->refused.clear();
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
        for (qsizetype i = from; i < m_watch->writes.size(); ++i)
            if (is_value(m_watch->writes[i]) && !r.contains(m_watch->writes[i]))
                r << m_watch->writes[i];
        return r;
    }
    // The changes of the window's inputs, learned with a drive that takes everything.
    std::vector<Change> learn(const QString& task)
    {
        std::vector<Change> r;
        tUpdateForm* w = open(task);
        if (!w)
            return r;
        QStringList names;
        for (TDriveInput* in : inputs(w))
            names << in->input_widget()->objectName();
        finish(task);
        for (const QString& name : names) {
            w = open(task);
            TDriveInput* in = w ? input_named(w, name) : nullptr;
            if (!in || !tab_to(key_target(in))) {
                finish(task);
                continue;
            }
            const qsizetype from = m_watch->writes.size();
            Change c{name, false, {}};
            key_other_value(in);
            settle(w);
            c.objects = values_written(from);
            if (c.objects.isEmpty() && window(task) == w && press(ok_button(w))) {
                c.with_ok = true;
                settle(w);
                c.objects = values_written(from);
            }
            if (!c.objects.isEmpty())
                r.push_back(c);
            finish(task);
        }
        return r;
    }
    std::map<QString, qint32> drive_values(const QStringList& objects) const
    {
        std::map<QString, qint32> r;
        for (const QString& o : objects)
            m_emu.value(o, &r[o]);
        return r;
    }
    // A box that names a value by its raw object name, or a class of the program.
    static QString raw_name_in(const QString& text, const QStringList& objects)
    {
        for (const QString& o : objects)
            if (text.contains(o, Qt::CaseInsensitive))
                return o;
        static const QRegularExpression cls(QStringLiteral("\\bT(?:[A-Z][a-z]|Form_)\\w*"));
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

    QStringList tasks_of_shard() const
    {
        QStringList tasks;
        const QStringList all = openers().tasks();
        const QStringList only = qEnvironmentVariable("TVX_SWEEP_TASKS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < all.size(); ++i)
            if (i % k_shards == GetParam() && (only.isEmpty() || only.contains(all[i])))
                tasks << all[i];
        return tasks;
    }

    std::unique_ptr<NotingBoxes> m_boxes;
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
                const qsizetype writes_from = m_watch->writes.size();
                m_watch->refused = refused;
                if (!make(w, c)) {
                    failures << where + QStringLiteral(": the keys never reached the change");
                    finish(task);
                    continue;
                }
                // The window tells the user once the change is over (a window that keeps still on
                // the line between its steps may take a while).
                run_until([&] { return m_boxes->texts.size() > boxes_from; }, 3000);
                if (!m_watch->writes.mid(writes_from).contains(refused)) {
                    // The change wrote other values this time (it depends on the drive's): not this case.
                    finish(task);
                    continue;
                }
                // A refused write of what the drive holds already leaves it holding the whole change.
                bool meant_held = false;
                for (qsizetype i = writes_from; i < m_watch->writes.size(); ++i)
                    meant_held = meant_held || (m_watch->writes[i] == refused &&
                                                m_watch->values[i] == static_cast<quint32>(before.at(refused)));
                if (meant_held) {
                    finish(task);
                    continue;
                }
                // The drive took every other write: it ends on every value it held before.
                for (const auto& [o, old] : before) {
                    qint32 held = 0;
                    m_emu.value(o, &held);
                    if (held != old)
                        failures << where + QStringLiteral(": the drive holds %1 = %2, was %3").arg(o).arg(held).arg(old);
                }
                m_watch->refused.clear();
                const QStringList said = m_boxes->texts.mid(boxes_from);
                if (said.isEmpty())
                    failures << where + QStringLiteral(": the user was told nothing (writes: %1)")
                                            .arg(m_watch->writes.mid(writes_from).join(QLatin1Char(' ')));
                for (const QString& t : said)
                    if (const QString raw = raw_name_in(t, c.objects); !raw.isEmpty())
                        failures << where + QStringLiteral(": a box names %1: %2").arg(raw, flat(t));
                // The menu's save never says plainly that all is saved while the window shows
                // the change refused.
                const qsizetype at_save = m_watch->writes.size();
                if (window(task)) {
                    const QString s = save();
                    if (s.isEmpty() || s.trimmed() == get_text(tx::parameters_were_saved_1164))
                        failures << where + QStringLiteral(": the menu's save said: %1 (told before: %2)").arg(flat(s), flat(said.join(QLatin1Char('|'))));
                }
                // OK after the change was put back writes none of it again: the drive still
                // holds what it held before the change.
                if (!c.with_ok && window(task)) {
                    const qsizetype at_ok = m_watch->writes.size();
                    m_watch->refused = refused;
                    if (QPushButton* ok = ok_button(window(task)); ok && press(ok))
                        for (int i = 0; i < 300 && window(task); ++i)
                            pass(30);
                    m_watch->refused.clear();
                    for (const auto& [o, old] : before) {
                        qint32 held = 0;
                        m_emu.value(o, &held);
                        if (held != old)
                            failures << where + QStringLiteral(": after OK the drive holds %1 = %2, was %3 (OK wrote: %4)")
                                                    .arg(o).arg(held).arg(old)
                                                    .arg(m_watch->writes.mid(at_ok).join(QLatin1Char(' ')))
                                             + QStringLiteral("; since the save: ") + m_watch->writes.mid(at_save, at_ok - at_save).join(QLatin1Char(' '));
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
            qint32 before = 0;
            m_emu.value(refused, &before);
            m_watch->refused = refused;
            const qsizetype from = m_watch->writes.size();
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
            const int after_ok = static_cast<int>(m_watch->writes.mid(from).count(refused));
            if (after_ok > k_write_bound)
                failures << where + QStringLiteral(": written %1 times").arg(after_ok);
            const qsizetype at_escape = m_watch->writes.size();
            escape(task);
            if (!gone(task))
                failures << where + QStringLiteral(": Escape does not close the window");
            // Some time after the window went: nothing more of it.
            for (int i = 0; i < 300; ++i)
                pass(30);
            const int after_escape = static_cast<int>(m_watch->writes.mid(at_escape).count(refused));
            if (after_escape > k_write_bound)
                failures << where + QStringLiteral(": written %1 times after Escape").arg(after_escape);
            qint32 held = 0;
            m_emu.value(refused, &held);
            if (held != before)
                failures << where + QStringLiteral(": the drive holds %1, was %2").arg(held).arg(before);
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
            tUpdateForm* w = open(task);
            if (!w)
                continue;
            const std::map<QString, qint32> before = drive_values(c.objects);
            if (!make(w, c) || !window(task)) {
                finish(task);
                continue;
            }
            covered << where;
            const qsizetype boxes_from = m_boxes->texts.size();
            m_watch->refused = c.objects.front();
            m_watch->refusals_left = 1;
            escape(task);
            if (!gone(task)) {
                failures << where + QStringLiteral(": Escape does not close the window");
                remove_window(task);
            }
            for (int i = 0; i < 100; ++i)
                pass(30);
            m_watch->refused.clear();
            m_watch->refusals_left = -1;
            const QString said = flat(m_boxes->texts.mid(boxes_from).join(QLatin1Char('|')));
            QStringList differ;
            for (const auto& [o, old] : before) {
                qint32 held = 0;
                m_emu.value(o, &held);
                if (held != old)
                    differ << QStringLiteral("%1 = %2, was %3").arg(o).arg(held).arg(old);
            }
            const bool says_restored = said.split(QLatin1Char('|')).contains(restored);
            if (!differ.isEmpty() && (said.isEmpty() || says_restored))
                failures << where + QStringLiteral(": the drive holds %1; told: %2").arg(differ.join(QStringLiteral(", ")), said);
        }
    }
    std::cout << "changes cancelled: " << covered.size() << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures:\n  " << failures.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shards, ChangeSweep, ::testing::Range(0, k_shards),
                         [](const ::testing::TestParamInfo<int>& info) { return "shard" + std::to_string(info.param); });

}  // namespace
}  // namespace tvx::test
