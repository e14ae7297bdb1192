// The main window's menu commands.
#include "app/testbed.h"
#include "app/testbed_parts.h"

#include "app/aboutdlg.h"
#include "app/printmain.h"
#include "app/wpaxfer.h"

#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/fileactions.h"
#include "app/firstdlg.h"
#include "app/e2elog.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/portlist.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/statusregister.h"
#include "core/uutil.h"
#include "diag/oszfile.h"
#include "platform/messageservice.h"
#include "connection/commlogwindow.h"
#include "connection/connection.h"
#include "ui/idleloop.h"
#include "ui/openers.h"
#include "ui/passdlg.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/windowkeys.h"
#include "ui/windowplace.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>


namespace tvx {

using namespace testbed_parts;

namespace {
// Asked by men_D_firmwareClick() when the backup reports that nothing was written. Only a yes then
// lets the download be requested.
const OwnText k_firmware_without_backup{
    "Der Parametersatz wurde nicht in eine Datei gesichert. Die Firmware trotzdem ohne diese Sicherung laden?",
    "The parameter set was not backed up to a file. Load the firmware anyway, without this backup?",
    "Le jeu de paramètres n'a pas été sauvegardé dans un fichier. Charger quand même le firmware, sans cette sauvegarde?"};
}  // namespace

// ---------------------------------------------------------------- handlers

void TTestbed::men_savepar_click()
{
    // Nothing is saved here. The handler only leaves a request in req_save, and a declined
    // question leaves that flag as it was.
    if (confirm_param_save())
        req_save = 1;
}

namespace {
// Gate for handlers that need the drive on a serial line. It shows the message itself, so a caller
// just returns on false. A true result also proves that g is not null, which is why callers
// dereference m_glob right after it.
bool serial_only(const TGlob* g)
{
    if (g && g->com_mode() == cm_serial)
        return true;
    error_msg(get_text(tx::function_needs_serial_41));
    return false;
}

const OwnText k_card_unknown{
    "Ob eine Speicherkarte übernimmt, konnte nicht gelesen werden: der Antrieb lädt dann womöglich den neuesten "
    "Parametersatz der Karte.",
    "Whether a memory card takes over could not be read: the drive may then load the card's newest parameter set.",
    "Il n'a pas pu être lu si une carte mémoire prend le relais : l'entraînement chargera peut-être alors le jeu de "
    "paramètres le plus récent de la carte."};

// The memory card takes over at a reset when it is configured and initialised. Either word
// not read (refused, or not yet) leaves it open, unless the other already says no.
enum class Card : std::uint8_t { inactive, active, unknown };
// Works from two words that may or may not have been read. Example: the status word is known and
// says "not initialised" while the configuration word is still unread; the answer is inactive,
// because one clear no is enough. If the status word says "initialised" instead, the answer is
// unknown.
Card card_state(const TGlob& g)
{
    // A drive without feature 0, or one with no status register object yet, counts as inactive, so
    // the user gets the plain question without the doubt about a card.
    if (!g.has_feature(0) || !g.statusregister)
        return Card::inactive;
    const TStatusregister& r = *g.statusregister;
    // Each value is tested only together with its own "known" flag. Without that, a word that was
    // never read would pass for a no and hide the card's warning.
    if ((r.stat_sum_known() && !r.mmc_initialised()) || (r.mmc_conf_known() && !r.mmc_configured()))
        return Card::inactive;
    // No known word says no at this point, so two known words mean that both say yes.
    return r.stat_sum_known() && r.mmc_conf_known() ? Card::active : Card::unknown;
}

// The question before a reset or the default set: the card's wording when it takes over.
QString reset_question(const TGlob& g, int without_card)
{
    switch (card_state(g)) {
    case Card::active:
        return get_text(tx::mmc_active_execution_of_1027);
    case Card::unknown:
        // The plain question stays complete, and the doubt is added on a line of its own.
        return get_text(without_card) + QLatin1Char('\n') + own_text(k_card_unknown);
    case Card::inactive:
        break;
    }
    return get_text(without_card);
}
}  // namespace

// Runs in a fixed order: serial line, question, notice, request. The notice shown through
// error_msg() is no refusal, since the request is set right after it. The default set itself is
// not loaded here.
void TTestbed::men_DP_default_servoClick()
{
    if (!serial_only(m_glob.get()))
        return;
    if (msg_dlg(reset_question(*m_glob, tx::all_parameters_replaced_by_1029), mt_warning, mb_yes | mb_no | mb_default_no) !=
        mr_yes)
        return;
    error_msg(get_text(tx::action_needs_ca_20_1689));
    req_default_params = 1;
}

void TTestbed::men_D_resetClick()
{
    if (!serial_only(m_glob.get()))
        return;
    // No is the default answer, as for the default set. A yes only raises req_reset, and the
    // handler returns before anything is reset.
    if (msg_dlg(reset_question(*m_glob, tx::servo_will_be_reset_1036), mt_warning, mb_yes | mb_no | mb_default_no) ==
        mr_yes)
        req_reset = 1;
}

void TTestbed::men_PR_stromregClick() { open_task(QStringLiteral("stromreg"), 0); }

void TTestbed::men_PR_drehzahlregClick() { open_task(QStringLiteral("drehdlg"), 0); }

void TTestbed::reopen_com()
{
    if (connection_services().reopen_com)
        connection_services().reopen_com();
}

// On a serial line, after a yes, the parameter set is first written to a file and the download is
// only requested through req_firmware once go_on has run. Without a serial line there is no backup
// step and the download starts directly.
void TTestbed::men_D_firmwareClick()
{
    if (m_glob && m_glob->com_mode() == cm_serial &&
        msg_dlg(get_text(tx::firmware_download_overwrites_78), mt_warning, mb_yes | mb_no) == mr_yes) {
        // The download starts once the file is written and the line is free again; without
        // the file only when the user says so.
        QPointer<TTestbed> self(this);
        // The callback can run long after this handler has returned, so it holds the window
        // through a QPointer and does nothing when the window has been destroyed meanwhile.
        const auto go_on = [self](bool written) {
            if (!self)
                return;
            // The second question appears only when written is false, because || stops at the
            // first true operand.
            if (written || msg_dlg(own_text(k_firmware_without_backup), mt_warning, mb_yes | mb_no | mb_default_no) == mr_yes)
                self->req_firmware = 1;
        };
        // A false result means that no backup is under way to report back. go_on is then called
        // here with false, so the user still gets the question instead of the command ending
        // silently.
        if (!servo_to_file(go_on))
            go_on(false);
        // Leaves before the direct start below, which would otherwise take the line while the
        // backup is still reading from it.
        return;
    }
    start_firmware_download();
}

void TTestbed::start_firmware_download()
{
    // The request is cleared before the download service is called, so the same request cannot
    // start a second download.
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
    // Offline data is offered for saving before another port can be chosen. The search for a drive
    // then runs only if the port dialog reports a choice.
    ask_save_offline();
    if (connection_services().select_com_port(false))
        sp_suchClick();
}

void TTestbed::men_ok_baudrateClick()
{
    // The dialog stands first in the condition, so it opens in every communication mode. The
    // choice becomes a request to the drive only on a serial line.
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
    // The stored scope settings are read once, before the windows open.
    if (m_glob->osz_file && m_glob->osz_file->not_read())
        m_glob->osz_file->read_from_file();
    // Must be noted before open_task(), after which the settings window would exist in either
    // case. Only a window opened by this call is moved, so one the user has already placed stays
    // where it is.
    const bool settings_open = m_glob->tasklist && m_glob->tasklist->task_exists(QStringLiteral("oszi_ctrl"));
    open_task(QStringLiteral("oszi_ctrl"));
    open_task(QStringLiteral("oszi"));
    // The settings window keeps clear of the scope's controls.
    if (!settings_open && m_glob->tasklist)
        move_beside(m_glob->tasklist->find(QStringLiteral("oszi_ctrl")), m_glob->tasklist->find(QStringLiteral("oszi")));
}

void TTestbed::men_D_firstClick()
{
    if (!m_glob || m_glob->com_mode() != cm_serial) {
        error_msg(get_text(tx::function_needs_serial_41));
        return;
    }
    // Every setup step of a drive confirmed.
    constexpr std::uint32_t commissioned = 0x43F0F;
    // Compares with the whole mask, not with zero: each of its bits must be set. A word of 0x43F0E
    // gives 0x43F0E after the mask, which differs from 0x43F0F, so the drive still counts as not
    // set up.
    if ((commiss_word() & commissioned) == commissioned) {
        if (msg_dlg(get_text(tx::controller_has_been_672), mt_warning, mb_yes | mb_no) == mr_yes)
            menu_first();
        return;
    }
    // The warning service decides whether the setup goes on: a result other than 0 opens it. With
    // no service installed nothing opens.
    if (connection_services().warn_no_commiss && connection_services().warn_no_commiss(0) != 0)
        menu_first();
}

void TTestbed::men_d_passwordClick()
{
    if (!m_glob || !m_glob->user_level)
        return;
    TUser_level& level = *m_glob->user_level;
    // Only the result 1 asks for the tasks to be restarted; after any other result they run on
    // unchanged.
    if (menu_pass_dlg(level, level.get_user_level(), true, this) == 1)
        req_restart_tasks = 1;
}

void TTestbed::men_B_sollwerteClick()
{
    if (!m_glob)
        return;
    // The number handed to the window follows the operating mode: 1 for torque, 2 for speed, 3 for
    // position. A drive without an operating mode is treated like torque.
    switch (m_glob->get_opmode()) {
    case TGlob::opmode_none:
    case TGlob::opmode_torque: open_task(QStringLiteral("soll"), 1); break;
    case TGlob::opmode_speed: open_task(QStringLiteral("soll"), 2); break;
    case TGlob::opmode_position: open_task(QStringLiteral("soll"), 3); break;
    default: error_msg(QStringLiteral("TTestbed.men_B_sollwerte - CASE ERROR akt_regmode")); break;
    }
}

void TTestbed::men_B_rampenClick()
{
    if (m_glob)
        open_task(QStringLiteral("sollrampe"), m_glob->get_opmode() == TGlob::opmode_torque ? 1 : 0);
}

void TTestbed::men_PG_reglerfreigabeClick() { open_task(QStringLiteral("rglogdlg")); }

TCommLogWindow* TTestbed::log_window() const { return m_log_window.data(); }

// One toggle for showing and hiding. The window is created on first use and then kept, and
// m_log_shown holds the wanted state that the menu tick is drawn from.
void TTestbed::men_OK_show_RS232Click()
{
    if (!m_glob || !m_glob->commproc)
        return;
    TGlob& g = *m_glob;
    m_log_shown = !m_log_shown;
    if (!m_log_window) {
        // A window of its own beside the frame; the processor reports into it while it exists.
        m_log_window = new TCommLogWindow(this);
        // The frame stays the parent and so deletes the window with itself, while Qt::Window makes
        // it a top-level window instead of a part drawn inside the frame.
        m_log_window->setWindowFlag(Qt::Window);
        m_log_window->attach(g.commproc);
        m_log_window->set_cancel_handler([this] { men_OK_show_RS232Click(); });
        attach_window_keys(m_log_window);  // Escape is its Cancel
        // When the window reports itself activated, the state and the tick are set to "shown", so
        // the next toggle hides it.
        m_log_window->set_activate_handler([this] {
            m_log_shown = true;
            show_ticks();
        });
    }
    if (m_log_shown)
        m_log_window->set_window_rect(g.load_rs232_window());
    else
        g.save_rs232_window(m_log_window->window_rect());
    g.commproc->show_log(m_log_shown);
    show_ticks();
}

void TTestbed::men_exp_debug_what_ctrClick()
{
    if (!m_glob || !m_glob->tasklist)
        return;
    // Qt switches a checkable action before it emits triggered(), so isChecked() already gives the
    // new state here.
    QAction* a = action(QStringLiteral("men_exp_debug_what_ctr"));
    m_glob->tasklist->set_debug(a->isChecked());
    // The windows take their own captions back, in the language the user works in.
    if (!a->isChecked())
        set_language(m_glob->sprachserver ? m_glob->sprachserver->get_language() : 0);
}

namespace {

const OwnText k_table_being_filled{
    "Die Objekttabelle wird gerade aus dem Antrieb gefüllt und ist noch unvollständig: sie wird nicht exportiert. "
    "Bitte nach dem Ende der Übertragung erneut exportieren.",
    "The object table is being filled from the drive and is not complete yet: it is not exported. Please export it "
    "again once the transfer has ended.",
    "La table des objets est en cours de remplissage depuis l'entraînement et n'est pas encore complète : elle "
    "n'est pas exportée. Veuillez l'exporter à nouveau une fois le transfert terminé."};

}  // namespace

// Besides answering, it tells the user why the export does not happen, so callers just stop on
// true. If the transfer window is not open, or the window of that name is of another type, the
// cast gives null and the table counts as complete.
bool TTestbed::object_table_being_filled() const
{
    if (!m_glob || !m_glob->tasklist)
        return false;
    const auto* transfer = qobject_cast<const Twpaxfer*>(m_glob->tasklist->find(QStringLiteral("xwpa")));
    if (!transfer || !transfer->fills_table())
        return false;
    error_msg(own_text(k_table_being_filled));
    return true;
}

void TTestbed::export_object_table()
{
    TCommblock* block = m_glob && m_glob->commproc ? m_glob->commproc->commblock() : nullptr;
    // A table half read from the drive would pass for the drive's parameter set.
    if (!block || object_table_being_filled())
        return;
    FileDialogRequest r;
    r.title = QStringLiteral("KO Tabelle -> Excel");
    r.folder = m_glob->prog_folder;
    r.file_name = QStringLiteral("objects.xlsx");
    r.filters = QStringList{QStringLiteral("Excel (*.xlsx)")};
    r.default_suffix = QStringLiteral("xlsx");
    QString path = message_service().save_file_name(r);
    if (path.isEmpty())
        return;
    // Only a name without any suffix is completed: "drive1" becomes "drive1.xlsx", while
    // "drive1.dat" stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    // (A read may have begun while the file was chosen.)
    if (!object_table_being_filled())
        block->export_excel(path);
}

void TTestbed::sp_hvt_resetClick()
{
    QToolButton* b = speed_button(QStringLiteral("sp_hvt_reset"));
    b->setEnabled(false);
    if (m_glob && m_glob->tasklist)
        m_glob->tasklist->reset_all();
    b->setEnabled(true);
}

void TTestbed::take_actual_value_checks()
{
    if (!m_glob)
        return;
    // The index links three things: the item name in k_ai_items, the flag in actual_value_menu and
    // the TGlob::ai_ constant. They must keep the same order. The reset afterwards makes the
    // actual value window start again with the new choice.
    for (int i = 0; i < TGlob::ai_count; ++i)
        m_glob->actual_value_menu[static_cast<std::size_t>(i)] = action(QLatin1String(k_ai_items[i]))->isChecked();
    if (m_glob->tasklist)
        m_glob->tasklist->reset_task(QStringLiteral("istanzeige"));
}

void TTestbed::set_actual_value_checks(bool on)
{
    // setChecked() does not emit triggered(), so no item command runs in this loop. The single
    // call after it carries all marks over at once.
    for (int i = 0; i < TGlob::ai_count; ++i)
        // "Enable all" leaves the effective power as it is: it has nothing to show.
        if (!on || i != TGlob::ai_p_q_act)
            action(QLatin1String(k_ai_items[i]))->setChecked(on);
    take_actual_value_checks();
}

}  // namespace tvx
