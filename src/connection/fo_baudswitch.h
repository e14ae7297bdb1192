#pragma once
// The preferred baud rate, which the program uses for reconnecting.
#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace tvx {

class Tfo_baudswitch : public QDialog {
    Q_OBJECT
public:
    // `current_rate`: the rate of the open connection, 0 or less when not serial.
    explicit Tfo_baudswitch(std::int32_t current_rate, QWidget* parent = nullptr);

    void cb_preferredChange() { m_changed = true; }
    void OKBtnClick();
    void but_cancelClick();
    bool ok_flag() const { return m_ok; }

    QComboBox* cb_preferred = nullptr;
    QLabel* Lab_akt_com_rate = nullptr;
    QLabel* Lab1_akt_com_rate = nullptr;
    QLabel* Lab_new_com_rate = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* but_cancel = nullptr;

public slots:
    void reject() override { but_cancelClick(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int32_t m_current;
    bool m_changed = false;
    bool m_ok = false;
};

// Shows the dialog modally; true when OK stored a new preferred rate.
bool select_baudrate();

}  // namespace tvx
