#pragma once
// The DC-bus window, task "zwischenkreis": the undervoltage threshold, the drive's reaction to
// an undervoltage (bit 14 of the two error-management words, which the error-management
// window edits too) and the rated DC-bus voltage for information. It owns no commissioning
// bit.
#include "ui/setupform.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TInbox;
class Tscrollnumber;
class TUpdateRadioGroup;

class TZwikreisDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TZwikreisDlg(QWidget* parent = nullptr);
    ~TZwikreisDlg() override;

    // In the order of the first read. The reaction is one input over two words: both values
    // are bound to it, the warn word is written first and the prio word after it.
    enum : int { v_threshold = 0, v_rated = 1, v_warn = 2, v_prio = 3 };
    static constexpr std::uint32_t k_bit = 0x4000;

    // 1: record to controls; 0: controls to record.
    void calc_values(int direction);

    QGroupBox* gb_unterspann = nullptr;
    QLabel* lab_unterspann = nullptr;
    TInbox* in_unterspann = nullptr;
    QLabel* lab_nennspann = nullptr;
    Tscrollnumber* in_nennspann = nullptr;
    TUpdateRadioGroup* urg_Error = nullptr;
    QGroupBox* gb_fehlersignal = nullptr;
    QLabel* lab_fehlersignal = nullptr;
    QPushButton* but_fehlersignal = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override { calc_values(1); }
    void set_units() override;
    void set_ranges() override;
    void strings() override;
    void reset_window() override;
    void add_after_write(int value, TDriveSequence& seq) override;
    void reread_finished(int value) override;
};

bool menu_zwischenkreis();

}  // namespace tvx
