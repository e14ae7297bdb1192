#include "ui/updateform.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"

#include <QApplication>
#include <QCloseEvent>

namespace tvx {

void set_application_busy_cursor(bool busy)
{
    if (busy) {
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

tUpdateForm::tUpdateForm(QWidget* parent) : QWidget(parent)
{
    // Qt layouts size the window from its fonts, so no further resolution scaling is needed.
    // The derived window does not exist yet here, so its win_reset cannot run: the task list
    // completes the reset when it registers the form.
    set_state(prog_read_basic, what_ctr);
}

tUpdateForm::~tUpdateForm()
{
    set_application_busy_cursor(false);
    // A form freed directly (not through the task list) leaves the list here; the main window
    // never unregisters itself.
    TGlob* g = glob();
    if (g && g->tasklist && !main_form && g->tasklist->contains(this))
        g->tasklist->melden(this, false, task_name);
    // A later window may get this handle: it starts with nothing unread.
    if (g && g->commproc)
        g->commproc->forget_reads(handle());
}

void tUpdateForm::reset()
{
    TGlob* g = glob();
    if (!g)
        return;
    if (g->commproc)
        g->commproc->cancel_answer(handle());
    set_state(prog_read_basic, what_ctr);
    written = false;
    restoring = false;
    close_request = false;
    win_reset();
}

void tUpdateForm::set_state(std::uint8_t new_state, std::int32_t& counter)
{
    set_application_busy_cursor(new_state == prog_read_basic);
    state = new_state;
    counter = 0;
}

void tUpdateForm::badstate()
{
    error_msg(Format("Form %s: mode %s: what_ctr: bad value %d", objectName(),
                     state == prog_read_basic ? "prog_read_basic" : "prog_update", what_ctr));
    // Staying on the unknown step would raise the same box on every tick.
    reset();
}

void tUpdateForm::msg_restore() { msg_dlg(get_text(tx::old_values_restored_51), mt_information, mb_ok, 0); }

void tUpdateForm::debug_what_ctr()
{
    setWindowTitle(Format("h 0x%x: %s : %d", static_cast<std::uint32_t>(reinterpret_cast<quintptr>(handle())),
                          state == prog_read_basic ? "read_basic" : "update", what_ctr));
}

void tUpdateForm::closeEvent(QCloseEvent* event)
{
    // Dialogs close only through their own step protocol; only the main window closes
    // through the window system. The close box of a dialog's frame is its Cancel, as Escape is.
    if (main_form) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    press_cancel(this);
}

}  // namespace tvx
