#include "ui/exclusivehold.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "ui/tasklist.h"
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
    m_exclusive = true;
    g->tasklist->preserve_set(form.objectName(), true, true);
}

void TExclusiveHold::release(bool reset)
{
    if (m_exclusive) {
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

void add_output_stage_check(TDriveSequence& seq, TDriveSequence::Action refused, TDriveSequence::ValueSink status,
                            bool tell_not_loaded)
{
    constexpr int bit_output_stage = 14;
    struct State {
        std::uint32_t word = 0;
        bool ask_again = false;
        bool refused = false;
    };
    auto st = std::make_shared<State>();
    const int read = seq.here();
    seq.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, [st, status](std::uint32_t v) {
        st->word = v;
        if (TGlob* g = glob(); g && g->statusregister)
            g->statusregister->set_stat_sum(v);
        if (status)
            status(v);
    });
    seq.local([st, refused, tell_not_loaded] {
        st->ask_again = false;
        if ((st->word & (1u << bit_output_stage)) == 0)
            return;
        if (ask_disable_output_stage()) {
            st->ask_again = true;
            return;
        }
        st->refused = true;
        // The others may talk to the drive again before the message waits for the user.
        if (refused)
            refused();
        if (tell_not_loaded)
            error_msg(get_text(tx::parameter_set_was_not_1668));
    });
    seq.again_from(read, [st] { return st->ask_again; });
    seq.decide([st] { return !st->refused; });
}

}  // namespace tvx
