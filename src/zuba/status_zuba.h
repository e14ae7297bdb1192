#pragma once
// The operator's status lamps: eight lamps of the status summary word and the first error word
// on the lamp window's common part (ui/lampwindow.h), watched while the program is online.
#include "ui/lampwindow.h"

namespace tvx {

class TStatusDlg_ZUBA : public TLampWindow {
    Q_OBJECT
public:
    explicit TStatusDlg_ZUBA(QWidget* parent = nullptr);

    void reset_lamps() override { lamps_off(); }
    // Fills the lamp table (kept as built; the lamps are made once).
    void build_lamp_table();

    tLED_QZR* led_ber = nullptr;
    tLED_QZR* led_end = nullptr;
    tLED_QZR* led_end0 = nullptr;
    tLED_QZR* led_end1 = nullptr;
    tLED_QZR* led_sollsperr_0 = nullptr;
    tLED_QZR* led_sollsperr_1 = nullptr;
    tLED_QZR* led_refpos_valid = nullptr;
    tLED_QZR* led_zwikreis = nullptr;

protected:
    bool is_available() const override;
};

// With true opens the operator's status lamps (task "status_zuba") unless they are open; with
// false closes them.
void menu_status_zuba(bool open);

}  // namespace tvx
