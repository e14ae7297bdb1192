#pragma once
// The installation of the device files: the motor database and device list, the edition
// file, and optionally the edition picture, parameter files (also a folder "WPA" of them) and
// firmware files are copied from a folder the user chooses into the program's data folder.
// Source names are found whatever their case; the copies get lower-case names. The result is
// TGlob::install_done, set only when every file was copied.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tvx {

class Tfield_inst : public QDialog {
    Q_OBJECT
public:
    explicit Tfield_inst(QWidget* parent = nullptr);

    void set_strings();
    void show_progress(bool on);
    // True when the source folder holds the file (in any case); otherwise text 484 names it.
    bool check_source_file(const QString& source_folder, const QString& name);
    // Copies the source file `source_name` to the destination folder under its lower-case
    // name; a failure is named to the user.
    bool copy_one_file(const QString& source_folder, const QString& destination_folder, const QString& source_name);
    // Puts "motor.ini" and "logo.sys" of the source into the program folder together: both or,
    // after a failure (named to the user), neither, the old files as they were.
    bool install_configuration(const QString& source_folder, const QString& prog_folder);

    void but_openClick();
    void but_okayClick();
    void but_cancelClick();

    // The folder the files come from: the folder part of the path field, as typed.
    QString source_folder() const;

    QLabel* lab_doinstall = nullptr;
    QLabel* lab_installinfo = nullptr;
    QPushButton* but_open = nullptr;
    QLineEdit* ed_path = nullptr;
    QProgressBar* gau_copy = nullptr;
    QLabel* lab_install2 = nullptr;
    QPushButton* but_okay = nullptr;
    QPushButton* but_cancel = nullptr;
    QToolButton* sp_deut = nullptr;
    QToolButton* sp_eng = nullptr;
    QToolButton* sp_fra = nullptr;

private:
    void language(int n);
    void advance(int n);
};

// The name of the entry of `folder` that is `name` in any case (the exact name first);
// empty when there is none.
QString find_entry_any_case(const QString& folder, const QString& name);

// Runs the installation window modally; the result is TGlob::install_done.
bool run_device_file_installation(QWidget* parent = nullptr);

}  // namespace tvx
