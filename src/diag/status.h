#pragma once
// The status-lamp window of the normal window set: twelve lamps of the first error word, the
// status summary word and the quick-stop input (the lamp window's common part,
// ui/lampwindow.h), with the quick-stop row shown only where the drive has the input and the
// operating mode is not positioning.
#include "ui/lampwindow.h"

namespace tvx {

class TStatusDlg : public TLampWindow {
    Q_OBJECT
public:
    explicit TStatusDlg(QWidget* parent = nullptr);

    void reset_lamps() override;

    tLED_QZR* led_ber = nullptr;
    tLED_QZR* led_ref = nullptr;
    tLED_QZR* led_end = nullptr;
    tLED_QZR* led_posend = nullptr;
    tLED_QZR* LED_QUICKSTOP = nullptr;
    tLED_QZR* led_iit_motor = nullptr;
    tLED_QZR* led_uzk_min = nullptr;
    tLED_QZR* led_end0 = nullptr;
    tLED_QZR* led_end1 = nullptr;
    tLED_QZR* led_schlepp = nullptr;
    tLED_QZR* led_ref_aktiv = nullptr;
    tLED_QZR* led_mmc_init = nullptr;
    // Below the visible part of the panel; captioned and switched off only.
    tLED_QZR* led_n_meld = nullptr;
    tLED_QZR* led_mom_meld = nullptr;
    tLED_QZR* led_iit_brems = nullptr;
    tLED_QZR* led_iit_pfc = nullptr;
    QLabel* lab_quickstop = nullptr;
    QLabel* lab_mmc_init = nullptr;

protected:
    bool is_available() const override;
    void lamps_shown() override;

private:
    void compact_layout();

    QLabel* m_lab_pfc = nullptr;
};

// With true opens the status-lamp window and registers it as "status" (nothing when it is
// open); with false closes it.
void menu_status(bool open);

}  // namespace tvx
