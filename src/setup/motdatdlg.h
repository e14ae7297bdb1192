#pragma once
// The motor-data window, task "modat". Until the window itself is built it only says so, so
// that the windows that open it (display units: torque constant) already work.
#include "ui/updateform.h"

class QLabel;
class QPushButton;

namespace tvx {

class Tmotdatdlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit Tmotdatdlg(QWidget* parent = nullptr);

    // 0 the full window; 1 without the motor-selection button and the pole group.
    void set_variant(int variant) { m_variant = variant; }
    int variant() const { return m_variant; }

    std::uint8_t ser_Update() override;
    void win_reset() override {}
    void set_strings() override;

    QLabel* lab_info = nullptr;
    QPushButton* OKBtn = nullptr;

private:
    int m_variant = 0;
};

// Opens the window with a variant and registers it as "modat"; false when it is open already
// (the open one comes to the front).
bool menu_modat(int variant);

}  // namespace tvx
