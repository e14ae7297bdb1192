#pragma once
// The rate for a firmware transfer.
#include <QDialog>

#include <cstdint>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace tvx {

class Tboot_baudDlg : public QDialog {
    Q_OBJECT
public:
    explicit Tboot_baudDlg(QWidget* parent = nullptr);

    void OKBtnClick();
    std::int32_t rate() const { return m_rate; }

    QGroupBox* gr_1 = nullptr;
    QRadioButton* rb_4800 = nullptr;
    QRadioButton* rb_9600 = nullptr;
    QRadioButton* rb_19200 = nullptr;
    QRadioButton* rb_38400 = nullptr;
    QRadioButton* rb_57600 = nullptr;
    QRadioButton* rb_115200 = nullptr;
    QPushButton* OKBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int32_t m_rate = 115200;
};

// Shows the dialog modally; the rate ticked when OK was pressed (115200 unless changed).
std::int32_t get_boot_baudrate();

}  // namespace tvx
