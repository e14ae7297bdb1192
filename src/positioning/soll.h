#pragma once
// The setpoint-selector window "Setpoint selectors", task "soll": for the drive's operating
// mode, where the torque setpoint, the speed setpoint (selector A), the correcting speed
// setpoint (selector B) and the torque limit (selector C) come from, and whether the speed
// setpoint passes the setpoint ramp. Each selector word holds one 4-bit source per operating
// mode; the window changes only the field of the present mode. It shows the live setpoints
// and draws the signal flow between selectors and values on each page.
// The torque-limit lists mirror each other; the ramp bypass bit is read fresh before its
// write; the live setpoints are read when nothing else is to do.
#include "ui/actualvalues.h"
#include "ui/setupform.h"

#include <array>

class QFrame;
class QGroupBox;
class QPainter;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {


class TBlockPicture;
class TUpdateCombobox;
class TUpdateSpeedButton;

class TSoll_Dlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TSoll_Dlg(QWidget* parent = nullptr);

    // Values in the order of the first read.
    enum : int { v_sel_i = 0, v_sel_n = 1, v_sel_h_n = 2, v_sel_i_lim = 3, v_pins = 4, v_ctrl_stat = 5 };

    // Page 1 the torque-control page, any other the speed-control page.
    void select_page(int page);

    // The "..." buttons: the window of the source their list shows.
    void but_mom_sollClick();
    void but_dreh_sollClick();
    void open_source(const TUpdateCombobox* list);

    // The picture's view of a selector (for the drawing and for tests).
    bool active(int value) const { return m_active[static_cast<std::size_t>(value)]; }
    // The show flags of the live values: torque setpoint, speed setpoint, torque limit.
    bool showing(int live) const { return m_show[static_cast<std::size_t>(live)]; }
    std::uint8_t record_mode() const { return m_mode; }

    QTabWidget* PageControl = nullptr;
    TBlockPicture* tab_mom = nullptr;
    TBlockPicture* tab_dreh = nullptr;
    QGroupBox* gb_mom_soll = nullptr;
    QGroupBox* gb_mom_mom_lim = nullptr;
    QGroupBox* gb_dreh_soll = nullptr;
    QGroupBox* gb_dreh_hilf_soll = nullptr;
    QGroupBox* gb_dreh_mom_lim = nullptr;
    TUpdateCombobox* ucob_mom_soll = nullptr;
    TUpdateCombobox* ucob_mom_mom_lim = nullptr;
    TUpdateCombobox* ucob_dreh_soll = nullptr;
    TUpdateCombobox* ucob_dreh_hilf_soll = nullptr;
    TUpdateCombobox* ucob_dreh_mom_lim = nullptr;
    QPushButton* but_mom_soll = nullptr;
    QPushButton* but_mom_mom_lim = nullptr;
    QPushButton* but_dreh_soll = nullptr;
    QPushButton* but_dreh_hilf_soll = nullptr;
    QPushButton* but_dreh_mom_lim = nullptr;
    TUpdateSpeedButton* usp_dreh_ramp = nullptr;
    QPushButton* but_drehramp = nullptr;
    QLabel* lab_ramp = nullptr;
    // Value panels: caption and value.
    QFrame* pan_momsoll = nullptr;
    QLabel* lab_momsoll = nullptr;
    QLabel* lab_momsoll_anzeige = nullptr;
    QFrame* pan_mommompos = nullptr;
    QLabel* lab_mommompos = nullptr;
    QLabel* lab_mommompos_anzeige = nullptr;
    QFrame* pan_drehsoll = nullptr;
    QLabel* lab_drehsoll = nullptr;
    QLabel* lab_drehsoll_anzeige = nullptr;
    QFrame* pan_drehmompos = nullptr;
    QLabel* lab_drehmompos = nullptr;
    QLabel* lab_drehmompos_anzeige = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void strings() override;
    void reset_window() override;
    void first_read_done() override;
    void add_after_first_read(TDriveSequence& seq) override;
    bool write_wanted(int value) override;
    void prepare_write(int value) override;
    void reread_done(int value) override;
    void reread_finished(int value) override;
    void add_after_restore(TDriveSequence& seq) override;
    bool add_cyclic_steps(TDriveSequence& seq) override;

private:
    // The lists for the record's operating mode; a list the user changed keeps its entries.
    void fill_lists(bool keep_selection);
    // Selects the entry of a code; a code without an entry is reported and shows entry 0.
    void select_code(TUpdateCombobox* list, std::uint32_t code, bool sync_entry);
    std::uint32_t field(int value) const;
    void set_active_marks();
    void decide_show_flags();
    void show_live();
    void draw_torque_page(QPainter& p);
    void draw_speed_page(QPainter& p);
    void update_dots();

    std::uint8_t m_mode = 0;
    std::array<bool, 4> m_active{};
    // Torque setpoint, speed setpoint, torque limit.
    std::array<bool, 3> m_show{};
    std::array<std::int32_t, 3> m_live{};
    TLiveReads m_live_reads;
    QLabel* live_label(std::size_t live) const;
};

// Opens the window on the torque-control page for page 1, else on the speed-control page,
// and registers it as "soll"; an open one comes to the front (false).
bool menu_soll(int page);

}  // namespace tvx
