#pragma once
// The login dialog of the user levels: the user picks another level and, for a higher one,
// types its password.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tvx {

class TUser_level;

class TPassDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPassDlg(TUser_level& user_level, QWidget* parent = nullptr);

    // The mode is the user's current level (0..2); the dialog offers the others. The operator
    // offer adds Operator to mode 1.
    void set_mode(int mode, bool operator_offer);
    void set_captions();

    void accessLevelChanged(QRadioButton* clicked);
    void but_okClick();
    void but_cancelClick();

    int mode() const { return m_mode; }
    bool operator_offer() const { return m_operator_offer; }

    // Widgets, for the callers' tests.
    QRadioButton* urb_operator = nullptr;
    QRadioButton* urb_maintenance = nullptr;
    QRadioButton* urb_sys_integrator = nullptr;
    QGroupBox* gb_pass_dlg = nullptr;
    QLabel* lab_access_lvl = nullptr;
    QWidget* pan_password = nullptr;
    QLabel* lab_password = nullptr;
    QLineEdit* me_password = nullptr;
    QWidget* pan_buttons = nullptr;
    QPushButton* but_ok = nullptr;
    QPushButton* but_cancel = nullptr;
    QPushButton* but_help = nullptr;

public slots:
    // Esc and the window frame cancel like the cancel button.
    void reject() override;

private:
    void check_only(QRadioButton* button);
    void show_password(bool visible);

    TUser_level& m_user_level;
    int m_mode = 0;
    bool m_operator_offer = false;
};

// Creates the dialog, sets its mode and shows it modally: 1 (OK, level changed) or 2 (cancelled).
int menu_pass_dlg(TUser_level& user_level, int mode, bool operator_offer, QWidget* parent = nullptr);

}  // namespace tvx
