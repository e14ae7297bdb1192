#pragma once
// The yellow "Info" window with up to three large buttons, and the warnings built on it:
// old firmware, test firmware, drive not commissioned, unsuitable offline file, a notice.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tvx {

class Tf_message : public QDialog {
    Q_OBJECT
public:
    explicit Tf_message(QWidget* parent = nullptr);

    void set_message(const QString& text) { m_text = text; }
    // Texts, visibility and layout of the buttons for a mode (1, 2, 10, 11, 20, 50).
    void setmode(int mode);
    int mode() const { return m_mode; }

    QLabel* Label1 = nullptr;
    QPushButton* but_fw = nullptr;      // Yes
    QPushButton* but_oldkxe = nullptr;  // No
    QPushButton* but_ignore = nullptr;  // Ignore

public slots:
    // No close button: only the window's own buttons end it.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_text;
    int m_mode = -1;
};

// 0 go on (Ignore), 2 load firmware.
int warn_old_firmware2(const QString& old_version, const QString& actual_version);
// 1 accepted, 0 not to be shown again.
int warn_testfirmware();
// 0 ignored (after a warning) or not asked, 1 first set-up, 2 mark as commissioned.
int warn_no_commiss(int kind);
// 1 start the older program, 2 cancel.
int warn_old_offline();
// A notice with one OK button; 0.
int show_info_message(const QString& text);

}  // namespace tvx
