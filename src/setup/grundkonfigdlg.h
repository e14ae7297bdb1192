#pragma once
// The basic-configuration window (rotational or translational application and further basic
// settings), task "grundkonfig". Until the window itself is built it only says so, so that
// the windows that open or reset it (display units) already work.
#include "ui/updateform.h"

class QLabel;
class QPushButton;

namespace tvx {

class TGrundkonfigDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TGrundkonfigDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override {}
    void set_strings() override;

    QLabel* lab_info = nullptr;
    QPushButton* OKBtn = nullptr;
};

// Opens the window and registers it as "grundkonfig"; false when it is open already (the
// open one comes to the front).
bool menu_grundkonfig();

}  // namespace tvx
