#pragma once
// Choice of the controller type for a parameter file worked on offline that does not tell
// its type; the choice goes into three objects of the offline table.
#include <QDialog>
#include <QList>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace tvx {

class TReglerart : public QDialog {
    Q_OBJECT
public:
    explicit TReglerart(QWidget* parent = nullptr);

    void OKBtnClick();

    QGroupBox* ReglerR = nullptr;
    QList<QRadioButton*> entries;
    QPushButton* OKBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill();
    bool m_filled = false;
};

// Shows the dialog modally and returns its modal result.
int choose_servo_type();

}  // namespace tvx
