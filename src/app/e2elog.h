#pragma once
// Test hook of the whole-program tests: when the environment variable TVX_E2E_LOG names a
// file, the program appends one line per notable event to it (drive found, identified with
// the open windows, boxes and their answers, poll, save results, recovery). Without the
// variable nothing is written and no box is answered automatically.
#include "platform/messageservice.h"

#include <QString>

namespace tvx {

// Whether the hook is on (TVX_E2E_LOG set).
bool e2e_active();
// Appends one line "<event>" to the log (nothing when the hook is off).
void e2e_event(const QString& line);

// Message service of the hook: logs every box and answers it at once with its default button
// (or the first), unless TVX_E2E_ANSWERS holds a rule "text part=result" for it (rules
// separated by ";", result a modal-result number). File dialogs are cancelled, unless
// TVX_E2E_FILE names the file to answer with.
class E2EMessageService : public MessageService {
public:
    E2EMessageService();
    int show(const MessageRequest& request) override;
    QString open_file_name(const FileDialogRequest& request) override;
    QString save_file_name(const FileDialogRequest& request) override;
    QString existing_folder(const FileDialogRequest& request) override;

private:
    struct Rule {
        QString part;
        int result;
    };
    std::vector<Rule> m_rules;
};

}  // namespace tvx
