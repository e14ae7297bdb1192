#pragma once
// The parameter-file dialog: the user picks a parameter-set file (through the program's file
// dialog) and sees or edits its header (controller type, motor type, description, date and
// the comment lines). One dialog serves every file action; each prepares it anew (Init,
// set_mode), shows it modally and reads chosen_file.
#include "comm/commblock.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tvx {

class Tfile_io : public QDialog {
    Q_OBJECT
public:
    enum : std::uint8_t { mode_open = 2, mode_save = 3 };

    explicit Tfile_io(QWidget* parent = nullptr);

    // Prepares a new run: empty comment, first page, the parameter folder (with a warning
    // and the data folder in its place when it is missing), captions.
    void Init();
    void set_mode(std::uint8_t mode);
    std::uint8_t mode() const { return m_mode; }
    void set_strings();
    void set_help_topic(std::uint32_t topic) { m_help = topic; }
    // Shows the dialog modally; chosen_file afterwards (empty: cancelled).
    QString run();

    // The header as the fields show it (controller type, motor type, description, comment).
    tVersionInfo header() const;
    // The selection changed: the header of the selected file is shown (open mode: OK only
    // for a file whose header reads; save mode: an existing file's motor type, description
    // and comment are taken over).
    void FileListBox1Change();
    // The program's file dialog in the current folder; a chosen file is selected.
    void browse();
    void OKBtnClick();
    void CancelBtnClick();

    // The folder the file name refers to, and the full name of the selection.
    const QString& folder() const { return m_folder; }
    void set_folder(const QString& folder) { m_folder = folder; }
    QString selected_file() const;

    QString chosen_file;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lab_folder = nullptr;
    QLineEdit* ed_filename = nullptr;
    QPushButton* but_browse = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lab_dat = nullptr;
    QLineEdit* ed_rgart = nullptr;
    QLineEdit* ed_motyp = nullptr;
    QLineEdit* ed_comm = nullptr;
    QLineEdit* ed_dat = nullptr;
    QPlainTextEdit* memo_comment = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

private:
    void show_header(const tVersionInfo& info, bool with_type);
    void clear_header();

    std::uint8_t m_mode = mode_open;
    std::uint32_t m_help = 0;
    QString m_folder;
};

// The one parameter-file dialog of the program (made on first use, kept for the run).
Tfile_io& file_io();

// The name the dialog makes of a typed name: `folder`, "/", the name with its extension
// replaced by ".DCO". Where a file of that name exists with the extension in other letters
// (as "set.dco"), that file is meant.
QString parameter_file_name(const QString& folder, const QString& typed);

}  // namespace tvx
