#pragma once
// Every modal message box and every file dialog of the program goes through one service.
// The program installs the Qt implementation (platform/widgets/qtmessageservice.h); tests install a ScriptedMessageService that
// answers from a script and fails the test on a box it did not expect.
#include <QColor>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx {

// Modal results, as the message dialog returns them.
enum MessageResult : int {
    mr_none = 0,
    mr_ok = 1,
    mr_cancel = 2,
    mr_abort = 3,
    mr_retry = 4,
    mr_ignore = 5,
    mr_yes = 6,
    mr_no = 7,
    mr_all = 8,
};

// Icon of a box.
enum class MessageIcon { none, warning, error, information, question };

struct MessageButton {
    int kind = 0;           // button kind 0..10 of the message dialog (0 Yes .. 10 Help)
    QString caption;        // already in the current language
    int result = mr_none;   // modal result; mr_none for a button that does not close (Help)
    bool is_default = false;  // Enter
    bool is_cancel = false;   // Esc
};

struct MessageRequest {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::information;
    std::vector<MessageButton> buttons;
    std::uint32_t help_context = 0;
    int left = -1;  // negative: centred on the screen
    int top = -1;
    bool plain = false;  // the plain box of internal checks (one OK button, no language texts)
};

struct FileDialogRequest {
    QString title;
    QString folder;     // initial folder
    QString file_name;  // proposed name
    QStringList filters;  // "Parameter files (*.dco)", ...
    QString default_suffix;
    // A save dialog asks before it names an existing file; false where the caller asks itself.
    bool confirm_overwrite = true;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the box modally and returns the modal result (mr_cancel when closed by the frame).
    virtual int show(const MessageRequest& request) = 0;
    // An empty result means the user cancelled.
    virtual QString open_file_name(const FileDialogRequest& request) = 0;
    virtual QString save_file_name(const FileDialogRequest& request) = 0;
    virtual QString existing_folder(const FileDialogRequest& request) = 0;
    // The colour dialog; an invalid colour means the user cancelled. Without a dialog of its
    // own a service cancels.
    virtual QColor choose_color(const QColor& initial, const QString& title);
};

// The installed service (the Qt one unless another was installed).
MessageService& message_service();
// Installs a service; nullptr restores the Qt one. The caller keeps ownership.
void set_message_service(MessageService* service);
// Nobody is there to answer (the program ends on a signal): from now on every box is written
// to standard error and answered at once as its Esc would answer it (No, Cancel), and every
// file dialog is cancelled, whatever service is installed.
void set_nobody_answers(bool on);
bool nobody_answers();

// Shows a box through the installed service. While a box with the same text and caption is
// open, the same request again (as raised by a step on every idle pass) is not stacked on
// top of it: it returns mr_cancel at once.
int show_message(const MessageRequest& request);

// A window closes or is destroyed (its close step, its destructor): no box opens meanwhile.
// Anything that walks the widgets while a box's loop runs (an assistive tool) would meet a
// window half torn down. A box raised in that time is kept and shown once the window has gone,
// on the next turn of the event loop; its caller gets at once what the box's Escape gives (the
// one button of a notice). Scopes nest.
class WindowClosing {
public:
    WindowClosing();
    ~WindowClosing();
    WindowClosing(const WindowClosing&) = delete;
    WindowClosing& operator=(const WindowClosing&) = delete;
};
bool window_closing();
// A closed window awaits its deletion (on the event loop's turn): the kept boxes wait for it too.
// Each hold is released once.
void hold_kept_boxes();
void release_kept_boxes();
// Shows the boxes kept while a window closed, in their order (nothing while one still closes or
// awaits its deletion).
// The service calls it on the event loop's next turn; the program's end calls it once the
// windows have gone.
void show_kept_boxes();
// How many boxes are kept for later.
std::size_t kept_boxes();

// The plain message box of internal checks: one OK button, the application's title.
void ShowMessage(const QString& text);

// What the Help button of a box does with the box's help context (the help-file selector
// installs it; without one the button does nothing). The box stays open either way.
void set_help_handler(std::function<void(std::uint32_t)> handler);
void show_help_context(std::uint32_t help_context);

// Test double: answers boxes and file dialogs from a queue of expectations.
class ScriptedMessageService : public MessageService {
public:
    // Called with a description of an unexpected box or dialog; tests make it a failure.
    using FailureHandler = std::function<void(const QString&)>;
    explicit ScriptedMessageService(FailureHandler on_unexpected = {});

    // Next box must contain `text_part` (empty: any text) and is answered with `result`.
    void expect(const QString& text_part, int result = mr_ok);
    // Next file dialog is answered with `path` (empty: cancelled).
    void expect_file(const QString& path);
    // Next colour dialog is answered with `colour` (invalid: cancelled).
    void expect_color(const QColor& colour);
    // Boxes containing `text_part` are answered with `result` whenever they come, unqueued.
    void allow(const QString& text_part, int result = mr_ok);

    int show(const MessageRequest& request) override;
    QString open_file_name(const FileDialogRequest& request) override;
    QString save_file_name(const FileDialogRequest& request) override;
    QString existing_folder(const FileDialogRequest& request) override;
    QColor choose_color(const QColor& initial, const QString& title) override;

    // Called with each box as it comes, before it is answered (what a test sees at that moment).
    std::function<void(const MessageRequest&)> on_show;

    const std::vector<MessageRequest>& shown() const { return m_shown; }
    const std::vector<FileDialogRequest>& file_dialogs() const { return m_files; }
    QStringList shown_texts() const;
    bool all_consumed() const { return m_expected.empty() && m_expected_files.empty() && m_expected_colors.empty(); }
    void clear();

private:
    struct Expectation {
        QString text_part;
        int result;
    };
    QString next_file(const FileDialogRequest& request, const char* kind);

    FailureHandler m_fail;
    std::vector<Expectation> m_expected;
    std::vector<Expectation> m_allowed;
    std::vector<QString> m_expected_files;
    std::vector<QColor> m_expected_colors;
    std::vector<MessageRequest> m_shown;
    std::vector<FileDialogRequest> m_files;
};

}  // namespace tvx
