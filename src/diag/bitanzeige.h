#pragma once
// The expert bit display: the 16-bit halves of up to 22 drive words bit by bit (or in hex and
// decimal), the processor's remaining computing time, and one freely chosen communication
// object by its number, with its physical value and a direct input for a new value.
// The direct input is disabled from a change of the number until the new object's limits and
// format are taken; a value typed for the old object is refused visibly, and a refused read
// shows no value.
#include "comm/commblock.h"
#include "ui/actualvalues.h"
#include "ui/captions.h"
#include "ui/updateform.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tvx {

class TInput32;

class TForm_Bitanzeige : public tUpdateForm {
    Q_OBJECT
public:
    static constexpr int k_rows = 22;

    explicit TForm_Bitanzeige(QWidget* parent = nullptr);
    ~TForm_Bitanzeige() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void enable_rows(bool on);
    void check_all(bool on);
    void load_settings();
    void store_settings();
    void show_headings();
    void rg_ZahlenformatClick();
    void OKBtnClick() { m_ok = true; }

    bool binary() const;
    bool plus_shown() const;

    struct Row {
        const char* object;
        bool high;
        const char* key;
        QCheckBox* check = nullptr;
        QLabel* panel = nullptr;
    };
    std::array<Row, k_rows> rows;

    QRadioButton* rb_binary = nullptr;
    QRadioButton* rb_hexdec = nullptr;
    QPushButton* but_all_checked = nullptr;
    QPushButton* but_all_unchecked = nullptr;
    QPushButton* OKBtn = nullptr;
    QCheckBox* ucb_main_cpu_time_remaining = nullptr;
    QLabel* Pan_main_cpu_time_remaining = nullptr;

    QGroupBox* gb_spy_comm_obj = nullptr;
    QCheckBox* ucb_spy_comm_obj = nullptr;
    TInput32* in_spy_comm_obj = nullptr;
    QLabel* Lab_spy_comm_obj = nullptr;
    QLabel* Lab_spy_comm_obj_wert = nullptr;
    QLabel* Pan_spy_comm_obj_real = nullptr;
    QLabel* Pan_spy_comm_obj_hex = nullptr;
    QLabel* Pan_spy_comm_obj_dez = nullptr;
    QPushButton* but_plus = nullptr;
    QPushButton* but_plus_minus = nullptr;
    QLabel* lab_eingabe = nullptr;
    TInput32* in_new_val = nullptr;
    QGroupBox* rg_Zahlenformat = nullptr;
    QRadioButton* rb_new_hex = nullptr;
    QRadioButton* rb_new_dez = nullptr;
    QLabel* Lab_spy_comm_obj_fehler = nullptr;
    // A direct input that was not written (the object changed before it could be): says so.
    QLabel* lab_new_val_refused = nullptr;

    // The direct input is set up for the object shown (its limits read, its format taken):
    // only then is a value typed there written.
    bool input_ready() const { return m_input_ready; }

    const tCommObject& spy_object() const { return m_obj; }

private:
    void build_groups(QWidget* host);
    void read_basic_step();
    void update_step();
    void swap_sign_buttons();
    // Rows from `from` on (0-based); past the last row the processor time follows.
    void next_row(int from);
    void show_free_object();
    // The free object's value (or its limits) could not be read: no number from it.
    void show_free_unread(const QString& reason);
    // The object number was changed (by the user, or by the search): the direct input stays
    // disabled until the new object is set up; a value typed for the old one is refused.
    void number_committed();
    void hold_input();
    void refuse_input();
    // A value read in a value panel (one the drive did not give shows as show_value_unknown).
    static void show_panel(QLabel* panel, const QString& text);
    // The drive has an object at the address that the object table does not know.
    void show_unknown_object(std::int32_t address);
    double unit_factor() const;
    // The object's physical value for a raw value, in the current torque setting.
    double physical(double raw, QString* unit_text) const;

    // The rows' words and the free object: a read without the drive's value (refused,
    // unanswered, in doubt, or its answer withdrawn later) leaves no number in its panel.
    TLiveReads m_live;
    std::vector<QLabel*> m_headings_bin;
    std::vector<QLabel*> m_headings_hex;
    TCaptionTable m_captions;
    bool m_available = false;
    bool m_ok = false;
    bool m_last_binary = false;
    bool m_number_changed = true;
    bool m_format_changed = false;
    std::uint32_t m_value = 0;
    std::int64_t m_value64 = 0;
    std::int32_t m_last_existing = 0;
    std::int32_t m_search_n = 0;
    QString m_real_format;
    QString m_unit_text;
    double m_shown_physical = 0;
    tCommObject m_obj;
    bool m_have_obj = false;
    bool m_input_ready = false;
};

// Opens the window and registers it as "bitanzeige".
void menu_bitanzeige();

}  // namespace tvx
