// The main window's menu commands.
#include "app/testbed.h"
#include "app/testbed_parts.h"

#include "app/aboutdlg.h"
#include "app/printmain.h"

#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/fileactions.h"
#include "app/e2elog.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "platform/messageservice.h"
#include "connection/connection.h"
#include "ui/idleloop.h"
#include "ui/openers.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>


namespace tvx {

using namespace testbed_parts;

// ---------------------------------------------------------------- handlers

void TTestbed::men_savepar_click()
{
    if (confirm_param_save())
        req_save = 1;
}

namespace {
bool serial_only(const TGlob* g)
{
    if (g && g->com_mode() == cm_serial)
        return true;
    error_msg(get_text(tx::function_needs_serial_41));
    return false;
}

// The memory card takes over at a reset when it is configured and initialised.
bool card_active(const TGlob& g)
{
    return g.device_support && g.device_support->support(0) && g.statusregister &&
           g.statusregister->mmc_configured() && g.statusregister->mmc_initialised();
}
}  // namespace

void TTestbed::men_DP_default_servoClick()
{
    if (!serial_only(m_glob.get()))
        return;
    const int text = card_active(*m_glob) ? tx::mmc_active_execution_of_1027 : tx::all_parameters_replaced_by_1029;
    if (msg_dlg(get_text(text), mt_warning, mb_yes | mb_no | mb_default_no) != mr_yes)
        return;
    error_msg(get_text(tx::action_needs_ca_20_1689));
    req_default_params = 1;
}

void TTestbed::men_D_resetClick()
{
    if (!serial_only(m_glob.get()))
        return;
    const int text = card_active(*m_glob) ? tx::mmc_active_execution_of_1027 : tx::servo_will_be_reset_1036;
    if (msg_dlg(get_text(text), mt_warning, mb_yes | mb_no | mb_default_no) == mr_yes)
        req_reset = 1;
}

void TTestbed::men_PR_stromregClick() { open_task(QStringLiteral("stromreg"), 0); }

void TTestbed::men_PR_drehzahlregClick() { open_task(QStringLiteral("drehdlg"), 0); }

void TTestbed::reopen_com()
{
    if (connection_services().reopen_com)
        connection_services().reopen_com();
}

void TTestbed::men_D_firmwareClick()
{
    if (m_glob && m_glob->com_mode() == cm_serial &&
        msg_dlg(get_text(tx::firmware_download_overwrites_78), mt_warning, mb_yes | mb_no) == mr_yes) {
        // The download starts once the file is written and the line is free again.
        servo_to_file();
        req_firmware = 1;
        return;
    }
    start_firmware_download();
}

void TTestbed::start_firmware_download()
{
    req_firmware = 0;
    if (connection_services().start_firmware_download)
        connection_services().start_firmware_download(QString());
    test_fw_warn_pending = 1;
}

void TTestbed::men_D_exitClick()
{
    stop_idle();
    close();
}

void TTestbed::men_OK_schnittstelleClick()
{
    ask_save_offline();
    if (connection_services().select_com_port(false))
        sp_suchClick();
}

void TTestbed::men_ok_baudrateClick()
{
    if (connection_services().select_baudrate() && m_glob && m_glob->com_mode() == cm_serial)
        req_baudrate = 1;
}

void TTestbed::men_D_transferClick() { connection_services().menu_transfer(); }

void TTestbed::men_DP_print_servoClick() { menu_printpar(); }

void TTestbed::men_H_infoClick() { menu_about(); }

void TTestbed::men_A_oszilloskopClick()
{
    if (!serial_only(m_glob.get()))
        return;
    if (!m_glob->scope_available) {
        error_msg(get_text(tx::firmware_does_not_yet_1831));
        return;
    }
    if (m_glob->osz_file && m_glob->osz_file->not_read())
        m_glob->osz_file->read_from_file();
    open_task(QStringLiteral("oszi_ctrl"));
    open_task(QStringLiteral("oszi"));
}

}  // namespace tvx
