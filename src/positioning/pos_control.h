#pragma once
// The positioning settings, task "pos_control": what applies to all position sets. The
// software position limits (the one changed is pulled to the other, so they never cross), the
// profile mode in bit 15 of "stat_conf2_1" (64 sets with 4 driving profiles or 16 with 16; the
// drive puts every set back to its defaults, so the user is asked first), the course-program
// switch in bit 6 of the same word with the offer to give both course-program outputs their
// function, and the two course-program start lines in one word. The configuration word is
// not read at opening: the window shows the program's copy and writes only its own bits.
#include "ui/setupform.h"

#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TInbox;
class TUpdateCheckbox;
class TUpdateRadioGroup;

class TForm_Pos_Control : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_Pos_Control(QWidget* parent = nullptr);

    // The values of the engine.
    enum : int { v_neg, v_pos, v_start1, v_start2, v_course, v_profiles };

    QGroupBox* gb_posi_lim = nullptr;
    QLabel* lab_posimax = nullptr;
    TInbox* in_posmax = nullptr;
    QLabel* lab_posimin = nullptr;
    TInbox* in_posmin = nullptr;
    TUpdateRadioGroup* urg_profiles = nullptr;
    QGroupBox* gb_wegprog = nullptr;
    TUpdateCheckbox* ucb_wegprog = nullptr;
    QPushButton* but_weg = nullptr;
    QLabel* lab_start1 = nullptr;
    TInbox* in_start1 = nullptr;
    QLabel* lab_start2 = nullptr;
    TInbox* in_start2 = nullptr;
    QPushButton* but_reffahrt = nullptr;
    QPushButton* but_positions = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void add_after_first_read(TDriveSequence& seq) override;
    void strings() override;
    void reset_window() override;
    void on_write(int value) override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void reread_done(int value) override;
    void add_after_restore(TDriveSequence& seq) override;

private:
    bool course_supported() const;
    void reset_task(const char* name) const;
    void add_course_outputs_check(TDriveSequence& seq);

    std::uint32_t m_dout_func = 0;  // ioh_dout2_1_func as read for the outputs check
    bool m_assign_outputs = false;  // the user wants both outputs for the course program
};

// Opens the window or brings the open one to the front.
void menu_pos_control();

}  // namespace tvx
