#pragma once
// The operator's actual values: speed, motor current, position with the travel times of the
// two operator moves between positions A (set 62) and B (set 63), the I²t loads and the DC-bus
// voltage, in fixed panels. At its start it reads the driving profiles of sets 62 and 63 into
// the program-wide copy that the target-positions window keeps up to date afterwards. It
// writes nothing to the drive but the position-set pointer, which it puts back as it was.
#include "comm/drivesequence.h"
#include "ui/actualvalues.h"
#include "ui/captions.h"
#include "ui/updateform.h"

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QProgressBar;

namespace tvx {

class TIstwert_zuba : public tUpdateForm {
    Q_OBJECT
public:
    explicit TIstwert_zuba(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;
    QSize sizeHint() const override { return minimumSize(); }

    void arrange_panels(bool available);
    void show_travel_times();
    bool available() const { return m_available; }

    QFrame* pan_speed;
    QFrame* pan_curr;
    QFrame* pan_pos;
    QFrame* pan_iit;
    QFrame* pan_ZK_volt;
    QLabel* lab1_speed_act;
    QLabel* lab1_speed_ref;
    QLabel* lab1_curr_A;
    QLabel* lab1_pos;
    QLabel* lab1_time_a_b;
    QLabel* lab1_time_b_a;
    QLabel* lab1_ZK_volt;
    QProgressBar* gau_iit_mot;
    QProgressBar* gau_iit_ser;

private:
    QFrame* add_panel(const char* name, int rows);
    QLabel* add_row(QFrame* panel, const char* caption_name, int text, const char* value_name, int row);
    // The line checked, then the A and B profiles.
    void build_first_read();
    void build_cycle();
    void relayout();
    void show_speed(QLabel* label, std::int32_t raw) const;

    TCaptionTable m_captions;
    TDriveSequence m_seq;
    TLiveReads m_live;
    bool m_available = false;
    std::array<bool, 2> m_iit_latch{};
    QString m_speed_format, m_pos_format, m_speed_unit, m_pos_unit;
    std::uint32_t m_pointer = 0;
    std::int32_t m_n_act = 0, m_n_ref = 0, m_curr = 0, m_pos = 0, m_uzk = 0;
    std::uint32_t m_iit_mot = 0, m_iit_pwr = 0;
};

// With true opens the operator's actual values (task "istanzeige_zuba") unless they are open;
// with false closes them.
void menu_istanzeige_zuba(bool open);

}  // namespace tvx
