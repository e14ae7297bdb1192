#pragma once
// The status-lamp window of the normal window set: polls the first error word, the status
// summary word and the digital inputs without end, shows twelve of their bits as lamps, keeps
// the status register and the program-wide error and warning flags up to date. It writes
// nothing to the drive.
#include "ui/captions.h"
#include "ui/updateform.h"

#include <cstdint>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace tvx {

class tLED_QZR;

class TStatusDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TStatusDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;
    // The controls sit at fixed places: the window's size is its fixed size.
    QSize sizeHint() const override { return minimumSize(); }

    void but_dig_inputsClick();
    void but_dig_outputsClick();

    QFrame* pan_led = nullptr;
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
    QPushButton* but_dig_inputs = nullptr;
    QPushButton* but_dig_outputs = nullptr;

private:
    // Where a lamp takes its value from.
    enum class Source { stat_sum, error_word, quick_stop, never };
    struct Row {
        tLED_QZR* led;
        QLabel* label;
        Source source;
        int bit;
    };

    tLED_QZR* add_row(const char* led_name, const char* label_name, int text, Source source, int bit, bool lime);
    void compact_layout();
    void read_basic_step();
    void update_step();
    void show_lamps();

    std::vector<Row> m_rows;
    TCaptionTable m_captions;
    QLabel* m_lab_pfc = nullptr;
    int m_next_top = 6;
    bool m_available = false;
    std::uint32_t m_error_word = 0;
    std::uint32_t m_stat_sum = 0;
};

// With true opens the status-lamp window and registers it as "status" (nothing when it is
// open); with false closes it.
void menu_status(bool open);

}  // namespace tvx
