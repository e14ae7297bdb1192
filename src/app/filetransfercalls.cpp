#include "app/filetransfercalls.h"

#include "app/wpaxfer.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "platform/messageservice.h"
#include "ui/tasklist.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tvx {

namespace {

// Reads the drive's parameter set into a file the user names. `ended` hears whether the file
// was written: the transfer window's completion runs only after a complete read and write; a
// window that closes without it (aborted, reset away, the file not written) means false.
bool read_drive_into_file(TFileTransferCalls::Ended ended)
{
    TGlob* g = glob();
    if (!g || !g->tasklist || !g->commproc)
        return false;
    const QString holder = g->tasklist->get_preserved();
    if (!holder.isEmpty()) {
        g->comm_reserved_msg(holder);
        return false;
    }
    if (g->com_mode() != cm_serial) {
        error_msg(get_text(tx::function_needs_serial_41));
        return false;
    }
    FileDialogRequest r;
    r.title = remove_char(QLatin1Char('&'), get_text(tx::save_hard_disk_floppy_594));
    r.folder = g->prog_folder + QStringLiteral("dco");
    r.filters = {QStringLiteral("Parameter files (*.dco *.DCO)"), QStringLiteral("All files (*)")};
    r.default_suffix = QStringLiteral("dco");
    const QString file = message_service().save_file_name(r);
    if (file.isEmpty()) {
        error_msg(get_text(tx::no_file_selected_49));
        return false;
    }
    if (!is_valid_file_name(file)) {
        error_msg(get_text(tx::invalid_file_name_1044));
        return false;
    }
    // Every file written here carries the position sets 0 to 71, as after the file dialog.
    if (TPosition_set* sets = g->position_set) {
        sets->clear();
        sets->set_pos_max(71);
        sets->save_pos_max();
    }
    if (TCommblock* block = g->commproc->commblock()) {
        tVersionInfo header;
        header.controller = g->servo_info ? g->servo_info->get_device_name() : QString();
        block->set_version_info(header);
    }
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
    if (!g->tasklist->melden(window, true, QStringLiteral("xwpa")))
        return false;
    // The completion is queued while the window is destroyed; the check behind it is queued
    // after it, so it sees whether the completion ran.
    QObject::connect(window, &QObject::destroyed, qApp, [done, ended] {
        QTimer::singleShot(0, qApp, [done, ended] {
            if (!*done && ended)
                ended(false);
        });
    });
    window->show();
    return true;
}

// Writing a parameter-set file into the drive comes with the parameter-set transfer.
bool write_file_into_drive()
{
    if (TGlob* g = glob())
        g->not_available_msg();
    return false;
}

}  // namespace

TFileTransferCalls& file_transfer_calls()
{
    static TFileTransferCalls calls{read_drive_into_file, write_file_into_drive};
    return calls;
}

}  // namespace tvx
