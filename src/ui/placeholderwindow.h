#pragma once
// Stand-in for a drive window that is not built yet: its opener registers this small window
// under the real task name, so the main window's window set and the task list work as they
// will with the real window.
#include "ui/updateform.h"

#include <QString>

class QLabel;

namespace tvx {

class TPlaceholderWindow : public tUpdateForm {
    Q_OBJECT
public:
    // The caption is the language text `title_text` (without "&"); a fixed caption where the
    // real window has one that is not a language text.
    explicit TPlaceholderWindow(int title_text, const QString& fixed_title = QString());
    std::uint8_t ser_Update() override { return close_request ? 1 : 0; }
    void win_reset() override {}
    void set_strings() override;

private:
    int m_title_text;
    QString m_fixed_title;
    QLabel* m_info = nullptr;
};

// Registers a stand-in under the task name unless that task is open already.
void open_placeholder_window(const QString& task, int title_text);
void open_placeholder_window(const QString& task, const QString& fixed_title);
// Closes the task of that name, if it is open.
void close_placeholder_window(const QString& task);
// True with a serial connection to the drive; otherwise text 41 and false.
bool placeholder_serial_only();

}  // namespace tvx
