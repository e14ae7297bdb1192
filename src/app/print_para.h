#pragma once
// The modal dialog in which the user edits what a report adds: order number, two comment
// lines, motor text and the date (stamped, or typed after "Change").
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tvx {

class TPrint_user_parameters;

class Tprint_para : public QDialog {
    Q_OBJECT
public:
    // Edits `params` (the program's user data when none is given).
    explicit Tprint_para(TPrint_user_parameters* params = nullptr, QWidget* parent = nullptr);

    void set_strings();
    // "Change": the date is typed while it is ticked, else stamped anew.
    void cb_changeClick();
    // Copies the edits into the user data and saves them.
    void OKBtnClick();

    QLabel* lab_auftrag = nullptr;
    QLabel* lab_kom1 = nullptr;
    QLabel* lab_kom2 = nullptr;
    QLabel* lab_modat = nullptr;
    QLabel* lab_date = nullptr;
    QLineEdit* ed_auftrag = nullptr;
    QLineEdit* ed_kom1 = nullptr;
    QLineEdit* ed_kom2 = nullptr;
    QLineEdit* ed_modat = nullptr;
    QLineEdit* ed_date = nullptr;
    QCheckBox* cb_change = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

private:
    TPrint_user_parameters& m_params;
};

// Shows the dialog modally; it is freed when it closes. The modal result.
int show_print_para();

}  // namespace tvx
