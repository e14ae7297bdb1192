#pragma once
// The message service on real Qt dialogs; the program installs it at start-up.
#include "platform/messageservice.h"

class QDialog;
class QWidget;

namespace tvx {

// The implementation on real Qt dialogs.
class QtMessageService : public MessageService {
public:
    int show(const MessageRequest& request) override;
    QString open_file_name(const FileDialogRequest& request) override;
    QString save_file_name(const FileDialogRequest& request) override;
    QString existing_folder(const FileDialogRequest& request) override;
    QColor choose_color(const QColor& initial, const QString& title) override;

    // Builds (but does not show) the dialog for a request; the caller owns it. The dialog's
    // result after exec() is the modal result of the pressed button. A request without a
    // place is centred over `over` (the window that asked), else on the screen.
    static QDialog* build_dialog(const MessageRequest& request, QWidget* parent = nullptr,
                                 const QWidget* over = nullptr);
};

}  // namespace tvx
