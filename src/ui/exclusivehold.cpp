#include "ui/exclusivehold.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/updateform.h"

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

}  // namespace tvx
