#pragma once
// The analog-outputs window, task "analogOUT": what the drive's two analog monitor outputs put
// out. Per channel (a page each) the signal, as one of 17 choices or any object number the
// drive has (a number it lacks is searched past, one step at a time in the direction the user
// went), the value that the output range stands for in the signal's own unit, the offset
// voltage and the overflow limitation. With feature 12 channel 0 scales position signals with
// a scale word and a mask word. The drive takes the signal as an object number, so the window
// maps the choices to numbers and back.
#include "comm/commblock.h"
#include "ui/setupform.h"

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {

class TInbox;
class TInput32i;
class TUpdateCheckbox;
class TUpdateRadioGroup;

class TForm_AnOUT : public TSetupForm {
    Q_OBJECT
public:
    explicit TForm_AnOUT(QWidget* parent = nullptr);
    ~TForm_AnOUT() override;

    // The values: per channel the choice (the object number), scale, address field (the
    // object number again), offset and overflow box (the control word); then the mask of
    // channel 0 and the output range.
    enum : int { v_choice = 0, v_scale, v_adr, v_offset, v_ctrl, v_per_channel };
    enum : int { v_mask0 = 2 * v_per_channel, v_range };
    static int value_of(int channel, int kind) { return channel * v_per_channel + kind; }
    static constexpr int k_items = 17;
    static constexpr int k_free = 16;   // the freely selectable object
    static constexpr int k_fixed = 15;  // the fixed voltage value

    // The object number of a choice (-1 for an index outside the choices, after a message).
    static std::int64_t rg_inx_2_konr(int index);
    // The choice of an object number.
    static int konr_2_rg_inx(std::uint32_t number);

    void select_page(int channel);
    // The minus and plus buttons of an address field.
    void step_number(int channel, int delta);
    // Whether channel 0 puts out a position signal scaled by the mask word (feature 12).
    bool position_mode() const { return m_position; }
    // The number each address field took last from the drive.
    double last_accepted(int channel) const { return m_last[static_cast<std::size_t>(channel)]; }

    struct Channel {
        QWidget* page = nullptr;
        TUpdateRadioGroup* rg_analogmon = nullptr;
        QGroupBox* gb_skal = nullptr;
        QLabel* lab_skal = nullptr;
        TInbox* in_skal = nullptr;
        QGroupBox* gb_freeadr = nullptr;
        QLabel* lab_freeadr = nullptr;
        TInput32i* in_freeadr = nullptr;
        QPushButton* but_minus = nullptr;
        QPushButton* but_plus = nullptr;
        QGroupBox* gb_offset = nullptr;
        QLabel* lab_offset = nullptr;
        TInbox* in_offset = nullptr;
        TUpdateCheckbox* ucb_begrenz = nullptr;
    };
    std::array<Channel, 2> ch;
    TInbox* in_mask0 = nullptr;  // kept hidden: the mask follows the scale of a position signal
    QTabWidget* tabs = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void take_inputs() override;
    void show_values() override;
    void set_units() override;
    void set_ranges() override;
    void first_read_done() override;
    void add_first_reads(TDriveSequence& seq) override;
    void add_after_first_read(TDriveSequence& seq) override;
    void strings() override;
    void reset_window() override;
    void prepare_write(int value) override;
    void on_write(int value) override;
    void add_write_steps(int value, TDriveSequence& seq) override;
    void reread_done(int value) override;
    void add_before_restore(TDriveSequence& seq) override;

private:
    int channel_of(int value) const { return value / v_per_channel; }
    std::uint32_t number(int c) const;
    tCommObject& object(int c) { return m_obj[static_cast<std::size_t>(c)]; }
    // Looks a number up in the object table (normal objects, then CAN, then RS232) into the
    // channel's object; false when the table does not have it.
    bool look_up(int c, std::uint32_t number);
    // The numbered report of a number the object table does not know.
    void report_unknown(int c, int message);
    void set_scale_string(int c);
    void set_up_inputs();
    void decide_position(const tCommObject& o);
    bool in_position_display(int c) const;
    std::uint32_t clamped_scale(int c) const;
    // Asks the drive whether the channel's number exists, and goes on from the answer: its
    // write, or the next number in the direction of the user's change.
    void add_number_check(int c, TDriveSequence& seq);
    void add_number_write(int c, TDriveSequence& seq);
    void check_opening_scale();
    // The minus and plus buttons take the enabled state of the channel's address field.
    void follow_field(int c);

    std::array<tCommObject, 2> m_obj;
    std::array<double, 2> m_last{};
    std::array<bool, 2> m_repaired{};
    bool m_position = false;
    bool m_numbers_valid = true;
    bool m_opening_check_failed = false;
    bool m_exists = false;
    bool m_feature12 = false;
    // The choice of channel 0 writes the control bits and the mask after the number.
    bool m_ctrl_after_number = false;
};

// channel 0: page "Channel 0", 1: page "Channel 1".
bool menu_analogOUT(int channel);

}  // namespace tvx
