/*
 * Moves a whole parameter set between a file and the drive by opening a transfer window that does
 * the work after these functions have returned. Both directions take the same path: refuse when
 * another window holds the drive, refuse when nothing could answer, ask for the file in the shared
 * dialog, then register and show the window. Towards the drive the file is first read into the
 * commblock; towards the file the typed header is put there first. A true result means that the
 * transfer was started, not that it succeeded.
 */
#include "app/fileactions.h"

#include "app/borderinfo.h"
#include "app/file_io.h"
#include "app/mainhost.h"
#include "app/wpaxfer.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/tasklist.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace tvx {

namespace {
// Help topics of the actions.
constexpr std::uint32_t k_help_to_servo = 230;
constexpr std::uint32_t k_help_to_file = 231;

// Registers the window under the task name xwpa before showing it. A window that is refused is
// deleted here, so the caller must not touch it after false.
bool start_window(Twpaxfer* window)
{
    TGlob* g = glob();
    if (!g || !g->tasklist || !g->tasklist->melden(window, true, QStringLiteral("xwpa"))) {
        delete window;
        return false;
    }
    window->show();
    return true;
}

// Without a drive or a parameter file no answer would ever come: the transfer would wait
// for ever with the menus hidden.
bool answers_requests(const TGlob& g)
{
    if (g.commproc->online_or_file())
        return true;
    error_msg(get_text(tx::function_needs_serial_41));
    return false;
}

// Each text takes the file name first and the list of missing sets second, as file_to_servo passes
// them.
const OwnText k_incomplete_to_drive{
    "Die Datei %s ist unvollständig: ihr fehlen die Positionssätze %s. Nur was sie enthält, wird in den Servo "
    "geschrieben; diese Positionssätze behält der Servo, wie sie sind. Trotzdem laden?",
    "The file %s is incomplete: it lacks the position sets %s. Only what it holds is written into the servo; the "
    "servo keeps those position sets as they are. Load it all the same?",
    "Le fichier %s est incomplet: il lui manque les jeux de positions %s. Seul son contenu est écrit dans le servo; "
    "le servo garde ces jeux de positions tels quels. Le charger quand même?"};

void exit_query_again()
{
    if (TMainHost* main = main_host())
        main->exit_query_pending = 1;
}
}  // namespace

bool drive_reserved()
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    // An empty holder name means that the drive is free.
    const QString holder = g->tasklist->get_preserved();
    if (holder.isEmpty())
        return false;
    g->comm_reserved_msg(holder);
    return true;
}

bool file_to_servo()
{
    if (drive_reserved())
        return false;
    TGlob* g = glob();
    TCommblock* block = g && g->commproc ? g->commproc->commblock() : nullptr;
    if (!block || !answers_requests(*g))
        return false;
    Tfile_io& dlg = file_io();
    dlg.Init();
    if (TMainHost* main = main_host())
        main->forget_offline_file();
    dlg.set_mode(Tfile_io::mode_open);
    dlg.set_help_topic(k_help_to_servo);
    const QString file = dlg.run();
    if (file.isEmpty()) {
        error_msg(get_text(tx::no_file_selected_49));
        return false;
    }
    // The closed dialog is cleared from the screen and the notice painted here, because control
    // does not return to the event loop before the file is read.
    QCoreApplication::processEvents();
    show_border_info(3);
    QCoreApplication::processEvents();
    bool started = false;
    if (block->read_from_file(file)) {
        // An incomplete file needs an explicit Yes; No is the default. The notice is closed on
        // this early way out too, as it is at the end.
        if (block->loaded_position_sets() < TCommblock::C_POS_SETS &&
            msg_dlg(Format(own_text(k_incomplete_to_drive), file,
                           TCommblock::missing_sets_text(block->loaded_position_sets())),
                    mt_warning, mb_yes | mb_no | mb_default_no) != mr_yes) {
            if (g->tasklist)
                g->tasklist->close_task(QStringLiteral("border_info"));
            return false;
        }
        auto* window = new Twpaxfer();
        window->start_transfer(0, {}, file);
        started = start_window(window);
    } else {
        error_msg(get_text(tx::format_error_in_parameter_622));
    }
    if (g->tasklist)
        g->tasklist->close_task(QStringLiteral("border_info"));
    return started;
}

bool servo_to_file(std::function<void(bool written)> ended)
{
    if (drive_reserved())
        return false;
    TGlob* g = glob();
    TCommblock* block = g && g->commproc ? g->commproc->commblock() : nullptr;
    if (!block || !answers_requests(*g))
        return false;
    Tfile_io& dlg = file_io();
    dlg.Init();
    TMainHost* main = main_host();
    if (main)
        main->forget_offline_file();
    dlg.set_mode(Tfile_io::mode_save);
    dlg.set_help_topic(k_help_to_file);
    const QString file = dlg.run();
    if (file.isEmpty()) {
        exit_query_again();
        error_msg(get_text(tx::no_file_selected_49));
        return false;
    }
    if (!is_valid_file_name(file)) {
        exit_query_again();
        error_msg(get_text(tx::invalid_file_name_1044));
        return false;
    }
    // The header typed in the dialog must be in the block before the transfer that writes the file
    // starts.
    block->set_version_info(dlg.header());
    // Shared by two callbacks that outlive this function: the completion sets it, the check after
    // the window's end reads it, so that ended hears one result only.
    auto done = std::make_shared<bool>(false);
    auto* window = new Twpaxfer();
    window->start_transfer(
        1,
        [done, ended] {
            *done = true;
            if (ended)
                ended(true);
        },
        file);
    if (!start_window(window))
        return false;
    // The completion is queued while the window is destroyed; the check behind it is queued
    // after it, so it sees whether the completion ran.
    QObject::connect(window, &QObject::destroyed, qApp, [done, ended] {
        QTimer::singleShot(0, qApp, [done, ended] {
            if (!*done && ended)
                ended(false);
        });
    });
    return true;
}

}  // namespace tvx
