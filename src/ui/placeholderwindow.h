#pragma once
// Stand-in for a drive window that is not built yet: its opener registers this small window
// under the real task name, so the main window's window set and the task list work as they
// will with the real window.
#include "ui/updateform.h"

#include <QString>

namespace tvx {

class TPlaceholderWindow : public tUpdateForm {
    Q_OBJECT
public:
    explicit TPlaceholderWindow(const QString& title);
    std::uint8_t ser_Update() override { return close_request ? 1 : 0; }
    void win_reset() override {}
    void set_strings() override;

private:
    QString m_title;
};

// Registers a stand-in under the task name unless that task is open already.
void open_placeholder_window(const QString& task, const QString& title);
// Closes the task of that name, if it is open.
void close_placeholder_window(const QString& task);
// True with a serial connection to the drive; otherwise text 41 and false.
bool placeholder_serial_only();

}  // namespace tvx
