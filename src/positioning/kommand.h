#pragma once
// The command panel of the normal window set: controller enable, operating mode, where
// positioning commands come from (positions by digital inputs, course program, jog and
// teach), synchronisation, reversal of the rotation direction and the new I/O assignment,
// with four lamps for the inputs that switch the positioning source. Between changes it keeps
// reading the drive (serial connection only) so that it always shows the drive's state.
#include "ui/actualvalues.h"
#include "ui/driveinput.h"
#include "ui/updateform.h"

#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TUpdateCheckbox;
class TUpdateRadioButton;
class tLED_QZR;
class TCommProc;
class TGlob;

class TKommando : public tUpdateForm {
    Q_OBJECT
public:
    explicit TKommando(QWidget* parent = nullptr);
    ~TKommando() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    // Controller command values written to rs232_kommando.
    enum : std::uint32_t { cmd_none = 0, cmd_enable = 1, cmd_disable = 2 };

    // ---- controls (public for the window's tests)
    QGroupBox* gb_release;
    QLabel* Lab_frei;
    TUpdateCheckbox* ucb_frei;
    QPushButton* but_frei;
    QGroupBox* GroupBox1;
    TUpdateRadioButton* urb_mom;
    TUpdateRadioButton* urb_nreg;
    TUpdateRadioButton* urb_posi;
    QGroupBox* gb_pos_options;
    TUpdateRadioButton* urb_pos64;
    TUpdateRadioButton* urb_wp;
    QPushButton* but_wegprog;
    TUpdateCheckbox* ucb_pins_used;
    tLED_QZR* led_wp_wp;
    QLabel* lab_wp_wp;
    tLED_QZR* led_wp_pos;
    QLabel* lab_wp_pos;
    TUpdateRadioButton* urb_tipp;
    tLED_QZR* led_tipp_tipp;
    QLabel* lab_tipp_tipp;
    tLED_QZR* led_tipp_pos;
    QLabel* lab_tipp_pos;
    QGroupBox* gb_sync;
    TUpdateCheckbox* ucb_sync;
    QPushButton* but_sync;
    QGroupBox* GroupBox2;
    TUpdateCheckbox* ucb_reverse;

    std::uint8_t mode_code() const { return m_mode_code; }

private:
    // 1 shows the drive's words in the controls, 0 builds the words to write from them.
    void sync_values(int direction);
    void enable_controls(bool on);
    void update_source_group(bool on);
    void set_source_captions();
    void set_wp_caption();
    void clear_changes();
    bool any_changed();
    bool enable_possible() const;
    bool output_stage_enabled() const;
    bool jog_teach_supported() const;
    void reset_task(const char* name);
    void open_window(const char* task);
    // After the getter of a read of one of the words the panel shows: whether it brought the
    // drive's value (else the controls that show it show that it could not be read).
    bool took(const char* object);
    void show_lamps(int code);

    void wait_ms(std::uint32_t ms);
    bool waited() const;

    TGlob& g() const;
    TCommProc& proc() const;

    // The words of the drive the panel keeps.
    std::uint32_t m_opmode = 0;
    std::uint32_t m_din = 0;
    std::uint32_t m_enable_log = 0;
    std::uint32_t m_conf = 0;
    std::uint32_t m_pins = 0;
    std::uint32_t m_scratch = 0;
    std::uint32_t m_command = cmd_none;
    std::uint8_t m_mode_code = 0;
    bool m_controls_on = false;
    std::int64_t m_wait_until = 0;  // ticks of the program clock
    TDriveInputs m_inputs;
    // The words shown: a read without the drive's value (refused, unanswered, in doubt, or its
    // answer withdrawn later) leaves the controls that show it unknown until a read in step.
    TLiveReads m_live;
};

// Opens the panel (unless it is open) or, with false, closes it.
void menu_kommand(bool open);

}  // namespace tvx
