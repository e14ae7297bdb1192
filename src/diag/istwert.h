#pragma once
// The live actual-values window of the normal window set: speed, torque, motor current,
// rotor position, temperatures, position, the two I²t loads and the DC-bus voltage, each
// group in a panel of its own. The main window's actual-values menu chooses the panels; a
// panel that is not shown is not read either, so fewer panels refresh faster. It writes
// nothing to the drive.
#include "comm/drivesequence.h"
#include "ui/actualvalues.h"
#include "ui/captions.h"
#include "ui/updateform.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <cstdint>

class QFrame;
class QLabel;
class QProgressBar;

namespace tvx {

class tLED_QZR;

class TIstwert : public tUpdateForm {
    Q_OBJECT
public:
    explicit TIstwert(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;
    // The controls sit at fixed places: the window's size is its fixed size.
    QSize sizeHint() const override { return minimumSize(); }

    void arrange_panels(bool available);

    // Panels in their stacking order.
    enum Panel { p_speed, p_mom, p_curr, p_p_q_act, p_rpos, p_temp, p_pos, p_iit, p_zwikreis, p_count };
    std::array<QFrame*, p_count> panels{};

    QLabel* lab_speed_ref = nullptr;
    QLabel* lab_mom_ref = nullptr;
    QLabel* lab1_speed_act = nullptr;
    QLabel* lab1_speed_ixr = nullptr;
    QLabel* lab1_speed_ref = nullptr;
    QLabel* lab1_mom_act = nullptr;
    QLabel* lab1_mom_ref = nullptr;
    QLabel* lab1_curr_A = nullptr;
    QLabel* lab1_p_q_act = nullptr;
    QLabel* lab1_rpos = nullptr;
    QLabel* lab1_temp_motor = nullptr;
    QLabel* lab1_temp_endst = nullptr;
    QLabel* lab1_temp_kond = nullptr;
    QLabel* lab1_pos = nullptr;
    QLabel* lab1_posno = nullptr;
    QLabel* lab1_zwikreis = nullptr;
    tLED_QZR* led_mot_temp = nullptr;
    QProgressBar* gau_iit_mot = nullptr;
    QProgressBar* gau_iit_ser = nullptr;
    QProgressBar* gau_iit_pfc = nullptr;
    QProgressBar* gau_iit_brems = nullptr;

    bool available() const { return m_available; }
    bool speed_setpoint_shown() const { return m_speed_ref_shown; }

private:
    // The group of values being read, as the step display of the expert menu shows it.
    enum Group : std::int32_t {
        g_speed = 100, g_mom = 200, g_curr = 300, g_rpos = 500, g_error = 600, g_temp = 700, g_pos = 800,
        g_iit = 900, g_zwikreis = 1000,
    };

    QFrame* add_panel(int height);
    QLabel* add_caption(QFrame* panel, const char* name, int text, unsigned flags, int row, bool full = false);
    QLabel* add_value(QFrame* panel, const char* name, int row);
    QProgressBar* add_gauge(QFrame* panel, const char* name, int row);
    void set_setpoint_visibility();
    bool shown(Panel panel) const;
    // The check of the line and the maximum motor temperature, then the cycle.
    void build_first_read();
    // One pass over the panels shown, in their order, repeated; the error word always.
    void build_cycle();
    void add_temperatures();
    TDriveSequence& group(Group group);
    TDriveSequence& read_value(const char* name, bool is_signed, std::int32_t& into);
    // A value read and shown on `label` by `show`; a read that brings no value leaves the label
    // without a number, the reason as its tip.
    TDriveSequence& read_shown(const char* name, bool is_signed, std::int32_t& into, QLabel* label,
                               std::function<void()> show);
    TLiveReads m_live;
    void show_speed(QLabel* label, std::int32_t raw) const;
    void show_torque(QLabel* label, std::int32_t raw) const;
    static void set_colour(QLabel* label, const QColor& background);

    TCaptionTable m_captions;
    TDriveSequence m_seq;
    bool m_available = false;
    bool m_speed_ref_shown = true;
    std::array<bool, 2> m_iit_latch{};
    QString m_speed_format;
    QString m_pos_format;
    QString m_speed_unit;
    QString m_pos_unit;

    std::int32_t m_n_act = 0, m_n_ixr = 0, m_n_ref = 0, m_iq_act = 0, m_iq_ref = 0, m_curr = 0, m_phi = 0;
    std::int32_t m_temp_motor = 0, m_temp_max = 0, m_temp_stage = 0, m_pos = 0, m_uzk = 0;
    std::uint32_t m_error_word = 0, m_io_control = 0, m_iit_mot = 0, m_iit_pwr = 0;
};

// With true opens the actual-values window and registers it as "istanzeige" (nothing when it
// is open); with false closes it.
void menu_istanzeige(bool open);

}  // namespace tvx
