#pragma once
// The input-limits window, task "limits". Until the window itself is built it only says so,
// so that the windows that open it (display units, motor data) already work.
#include "ui/updateform.h"

class QLabel;
class QPushButton;

namespace tvx {

class TLimitsDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TLimitsDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override {}
    void set_strings() override;

    QLabel* lab_info = nullptr;
    QPushButton* OKBtn = nullptr;
};

// Opens the window and registers it as "limits"; false when it is open already (the open one
// comes to the front).
bool menu_limits();

}  // namespace tvx
