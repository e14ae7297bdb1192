#pragma once
// A titled list of text lines that stays on top of the other windows, such as the drive's
// error answers collected during a parameter-set transfer. Closing it only hides it.
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace tvx {

class Tfo_error_report : public QWidget {
    Q_OBJECT
public:
    explicit Tfo_error_report(QWidget* parent = nullptr);

    QPlainTextEdit* mem_report = nullptr;
    QPushButton* but_cancel = nullptr;

    void but_cancelClick() { hide(); }
};

// Opens a report window of its own with the title and the lines (not modal).
Tfo_error_report* show_report(const QString& title, const QStringList& lines);

}  // namespace tvx
