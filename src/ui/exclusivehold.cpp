/*
 * Takes and gives back the task list's exclusive mode and the menu bar, and adds the output stage
 * question to a drive sequence. Two flags remember what a hold has taken, so release undoes just
 * that and a second release does nothing. The check is a loop of steps over one shared state: read
 * the status, judge it, then read again, go on or stop.
 */
#include "ui/exclusivehold.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "ui/tasklist.h"
#include "ui/rowcaption.h"
#include "ui/testbedlink.h"
#include "ui/updateform.h"

#include <memory>

namespace tvx {

TExclusiveHold::~TExclusiveHold() { release(true); }

void TExclusiveHold::hide_menus()
{
    if (m_menus_hidden)
        return;
    m_menus_hidden = true;
    if (TTestbedLink* main = testbed_link())
        main->set_menubar_visible(false);
}

void TExclusiveHold::take(const tUpdateForm& form)
{
    hide_menus();
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return;
    // Set only when there is a task list to lock. The menus were hidden before that test, so they
    // need a release even if exclusive mode was not taken.
    m_exclusive = true;
    g->tasklist->preserve_set(form.objectName(), true, true);
}

void TExclusiveHold::release(bool reset)
{
    if (m_exclusive) {
        // Cleared before the call, so that a release reached from inside it does not end the mode
        // twice.
        m_exclusive = false;
        if (TGlob* g = glob(); g && g->tasklist)
            g->tasklist->preserve_set(QString(), false, reset);
    }
    if (m_menus_hidden) {
        m_menus_hidden = false;
        if (TTestbedLink* main = testbed_link())
            main->set_menubar_visible(true);
    }
}

bool ask_disable_output_stage()
{
    return msg_dlg(get_text(tx::disable_output_stage_now_1651), mt_warning, mb_yes | mb_no) == mr_yes;
}

QString status_not_read_text(const QString& reason)
{
    return value_name(QStringLiteral("rs232_stat_sum")) + QStringLiteral(": ") +
           own_text(own::value_not_read).arg(reason.isEmpty() ? own_text(own::no_answer_from_the_drive) : reason);
}

void add_output_stage_check(TDriveSequence& seq, TDriveSequence::Action refused, TDriveSequence::ValueSink status,
                            bool tell_not_loaded)
{
    constexpr int bit_output_stage = 14;
    const QString object = QStringLiteral("rs232_stat_sum");
    struct State {
        std::uint32_t word = 0;
        bool known = false;
        QString unread;  // why the last read brought no value
        bool ask_again = false;
        bool refused = false;
    };
    // Each step's lambda holds a copy of this pointer, so the state lives as long as the sequence
    // keeps the steps.
    auto st = std::make_shared<State>();
    // The loop returns to this point, ahead of the reset, so no round judges a word left from the
    // one before.
    const int read = seq.here();
    seq.local([st] {
        st->known = false;
        st->unread.clear();
    });
    // The processor keeps the word in the status register (or makes it unknown).
    seq.read(object, ReadKind::value, false, [st, status](std::uint32_t v) {
        st->word = v;
        st->known = true;
        if (status)
            status(v);
    });
    seq.if_unread([st](const QString& reason) { st->unread = reason; });
    seq.local([st, refused, tell_not_loaded, object] {
        st->ask_again = false;
        // Bit 14 is mask 0x4000: a word of 0x4001 leads to the question, 0x0001 lets the sequence
        // go on.
        if (st->known && (st->word & (1u << bit_output_stage)) == 0)
            return;
        // A status that was not read says nothing about the output stage: nothing goes on.
        if (st->known && ask_disable_output_stage()) {
            st->ask_again = true;
            return;
        }
        st->refused = true;
        // The others may talk to the drive again before the message waits for the user.
        if (refused)
            refused();
        QStringList lines;
        if (tell_not_loaded)
            lines << get_text(tx::parameter_set_was_not_1668);
        if (!st->known)
            lines << status_not_read_text(st->unread);
        if (!lines.isEmpty())
            error_msg(lines.join(QLatin1Char('\n')));
    });
    // Stands before the final decision: after Yes the status is read again, and the loop ends when
    // the bit is clear, the answer is No or a read fails.
    seq.again_from(read, [st] { return st->ask_again; });
    seq.decide([st] { return !st->refused; });
}

}  // namespace tvx
