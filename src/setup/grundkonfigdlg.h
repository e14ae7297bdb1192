#pragma once
// The basic-configuration window, task "grundkonfig": whether the axis is a rotary or a
// translatory application (configuration word "rs232_para_conf", with the linear-motor bit that
// "stat_conf2_1" carries as well), a picture of the mechanical arrangement and the display units
// in force. A change of the application type writes the standard display units of the new type
// to the drive and starts every window that shows values in display units anew. OK confirms the
// step with commissioning bit 18. Both words carry bits of other windows, which stay as the
// drive has them.
// The units of a new type are one change with the application: a refused unit puts back the
// application and the units written before it, read back. Cancel brings back the units the
// window found.
#include "core/phys_units_neu.h"
#include "ui/setupform.h"

#include <array>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tvx {

class TUpdateCheckbox;
class TUpdateRadioButton;
class TUpdateRadioGroup;

// The state of the display units shown above them: 0 being read, 1 being written, 2 being
// updated, 3 in force (the label hides), 4 nothing yet.
class Tstate_display1 {
public:
    explicit Tstate_display1(QLabel* label);
    void show(int state);
    void update_strings();
    int state() const { return m_state; }

private:
    QLabel* m_label;
    int m_state = 4;
};

class TGrundkonfigDlg : public TSetupForm {
    Q_OBJECT
public:
    explicit TGrundkonfigDlg(QWidget* parent = nullptr);

    // The application type and the linear-motor box are the two words; the vertical axis and
    // the polarity are further bits of the configuration word, each with its own control.
    enum : int { v_conf = 0, v_conf2 = 1, v_vertical = 2, v_polarity = 3 };
    static constexpr std::uint32_t k_translatory = 0x1;
    static constexpr std::uint32_t k_linear = 0x2;
    static constexpr std::uint32_t k_vertical = 0x4;
    static constexpr std::uint32_t k_negative = 0x10;
    static constexpr std::uint32_t k_conf_bits = k_translatory | k_linear | k_vertical | k_negative;
    static constexpr std::uint32_t k_conf2_linear = 0x1;

    // 1: words to controls; 0: controls to words.
    void calc_values(int direction);
    // One of the five choices differs from the drive.
    bool any_changed();
    void set_gear_caption();
    void show_units();
    void show_picture();
    // The pictures shown now, by name (for tests and the screenshots).
    QStringList pictures_shown() const;

    void urb_rotatorischClick();
    void but_unitsClick();
    void but_rotClick();
    void but_gear_encoderClick();

    QGroupBox* gb_anwendung = nullptr;
    TUpdateRadioButton* urb_rotatorisch = nullptr;
    TUpdateRadioButton* urb_translatorisch = nullptr;
    TUpdateCheckbox* ucb_linearmotor = nullptr;
    TUpdateCheckbox* ucb_vertikalachse = nullptr;
    TUpdateRadioGroup* urg_vorzeichen = nullptr;
    QGroupBox* gb_image = nullptr;
    std::array<QLabel*, 2> im_motor{};
    std::array<QLabel*, 5> im_gear{};
    std::array<QLabel*, 7> im_drive{};
    QGroupBox* gb_getriebe = nullptr;
    QLabel* lab_gear_units = nullptr;
    QPushButton* but_gear_units = nullptr;
    QLabel* lab_gear_encoder = nullptr;
    QPushButton* but_gear_encoder = nullptr;
    QGroupBox* gb_rot = nullptr;
    QPushButton* but_rot = nullptr;
    QWidget* pan_units = nullptr;
    QLabel* lab_units_title = nullptr;
    QLabel* lab_units = nullptr;
    QPushButton* but_units = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    std::unique_ptr<Tstate_display1> state_display;

protected:
    void take_inputs() override { calc_values(0); }
    void show_values() override;
    void first_read_done() override;
    void strings() override;
    void reset_window() override;
    void on_write(int value) override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void reread_done(int value) override;
    void add_after_restore(TDriveSequence& seq) override;
    void after_undo_change(TDriveSequence& seq) override;

private:
    // The display units go to the drive: `before` puts the units to write into the units
    // service, then the fifteen objects are written from it and the windows that show values
    // in display units start anew.
    void add_units_write(TDriveSequence& seq, std::function<void()> before);
    void units_written();

    // The display units in force when the window read the drive, so that Cancel can bring
    // back the user's own units after this window wrote the standard ones.
    std::array<rec_phys_units, 3> m_units_at_open{};
    bool m_units_written = false;
    // The units the program scaled with before the application change being written, and
    // whether that change is on its way.
    std::array<rec_phys_units, 3> m_units_before_change{};
    bool m_units_changing = false;
};

// Opens the window and registers it as "grundkonfig"; false when it is open already (the
// open one comes to the front).
bool menu_grundkonfig();

}  // namespace tvx
