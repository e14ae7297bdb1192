#pragma once
// The preview of a rendered report: the text of the file in a read-only monospaced view,
// one report line per line, form feeds shown as page separators. One window at a time,
// inside the main window; it is freed when it closes.
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace tvx {

class Tprint_preview : public QWidget {
    Q_OBJECT
public:
    explicit Tprint_preview(QWidget* parent = nullptr);
    ~Tprint_preview() override;

    // The open preview, nullptr when none.
    static Tprint_preview* instance();

    // Loads the lines of a rendered report file; false when it cannot be read.
    bool load_file(const QString& file_name);
    void set_strings();

    QStringList preview_lines;
    QPlainTextEdit* RichEdit1 = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// Shows the file in the preview, making the window first when there is none.
Tprint_preview* show_print_preview(const QString& file_name);

// Puts a window of the report into the main window's window area (a top-level window without
// a main window), shows it and brings it to the front. The window is freed when it closes.
void show_report_child(QWidget* window);

}  // namespace tvx
