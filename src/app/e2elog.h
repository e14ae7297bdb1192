#pragma once
// Test hook of the whole-program tests: when the environment variable TVX_E2E_LOG names a
// file, the program appends one line per notable event to it (drive found, identified with
// the open windows, boxes and their answers, poll, save results, recovery). Without the
// variable nothing is written and no box is answered automatically.
#include "platform/messageservice.h"

#include <QString>

#include <QStringList>

#include <functional>

class QAction;
class QObject;

namespace tvx {

// Whether the hook is on (TVX_E2E_LOG set).
bool e2e_active();
// Appends one line "<event>" to the log (nothing when the hook is off).
void e2e_event(const QString& line);

// Lets the program's clock run TVX_E2E_TIME_SCALE times faster than real time (a whole
// number, 2..100), so that runs through long time-outs and poll intervals take seconds; the
// test runs its drive's clock as fast. Nothing happens without the hook or the variable.
void e2e_install_clock();

// The actions the test asks for once the drive is identified the first time, separated by
// "," and carried out in order (TVX_E2E_ACTION: "save", "reset", "default", "report" opens a
// report window of its own, "close" closes the main window, and the user steps below); empty
// afterwards and without the hook.
QString e2e_take_action();

// Carries out steps as a user would, one after the other, each once its control can take it
// (shown and enabled): "menu:NAME" triggers the menu item of that name (found through
// `menu_item`), "click:NAME" clicks the button of that name, "click:NAME#i" item i of the
// radio group of that name, "look:NAME" logs the window of that name once it is shown
// ("seen NAME "title" WxH"), "until:TEXT" waits until an event containing TEXT was logged,
// "open:TASK" opens the window of that task name (also one whose menu item is hidden),
// "press:NAME" puts the left mouse button down on the button of that name and keeps it down,
// "close:NAME" closes the top-level window of that name as its close box does, "type:NAME=TEXT"
// types TEXT into the input of that name (replacing its text) and presses Return,
// "await:NAME" waits until the test has made a file of that name in the working folder.
// Each step done is logged as "user: <step>".
void e2e_user_steps(const QStringList& steps, QObject* parent,
                    const std::function<QAction*(const QString&)>& menu_item);

// Watches for modal windows of their own (not message boxes) while the hook is on: logs each
// one with its texts and closes it with its default button (or the one named "but_ok" or
// "OKBtn", or the first), as a user pressing Enter would. A choice whose text contains
// TVX_E2E_CHOOSE is selected first. A dialog whose class name or text contains TVX_E2E_HOLD
// is left open ("dialog held ..."), as is a box whose text contains it (shown for real: "box
// held: ..."), for a user who does not answer.
void e2e_install_dialog_watcher(QObject* parent);

// Message service of the hook: logs every box and answers it at once with its default button
// (or the first), unless TVX_E2E_ANSWERS holds a rule "text part=result" for it (rules
// separated by ";", result a modal-result number). File dialogs are cancelled, unless
// TVX_E2E_FILE (open) or TVX_E2E_SAVE_FILE (save) names the file to answer with.
class E2EMessageService : public MessageService {
public:
    E2EMessageService();
    int show(const MessageRequest& request) override;
    QString open_file_name(const FileDialogRequest& request) override;
    QString save_file_name(const FileDialogRequest& request) override;
    QString existing_folder(const FileDialogRequest& request) override;
    // The real colour dialog; the dialog watcher answers it like any other dialog.
    QColor choose_color(const QColor& initial, const QString& title) override;

private:
    struct Rule {
        QString part;
        int result;
    };
    std::vector<Rule> m_rules;
};

}  // namespace tvx
