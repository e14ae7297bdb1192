#pragma once
// The error reactions dialog: for each of the drive's 64 errors one of four reactions
// (immediate stop, controlled stop, show warning, do not show warning), kept by the drive as
// one bit per error in errh_warn_field_0/1 (set: an error) and errh_prio_field_0/1. Sixteen
// errors per page; a changed half (errors 1-32 or 33-64) is written at once and read back;
// Cancel writes the words read at opening back.
#include "ui/captions.h"
#include "ui/updateform.h"

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tvx {

class TUpdateRadioButton;

class TForm_Fehlerprio : public tUpdateForm {
    Q_OBJECT
public:
    static constexpr int k_errors = 64;
    // The four words, in the order the dialog reads and restores them.
    enum Word { prio0, prio1, warn0, warn1 };

    explicit TForm_Fehlerprio(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    // 1: words to the rows; 0: rows to the words.
    void sync_words(int direction);
    bool low_changed() const;

    void OKBtnClick() { m_ok = true; }
    void CancelBtnClick();

    // Reaction 1..4 of error n (1..64) by the words; the buttons of its row.
    static int reaction_of(bool warn, bool prio);
    TUpdateRadioButton* button(int error, int reaction) const;
    QWidget* colour_panel(int error) const { return m_colour[static_cast<std::size_t>(error - 1)]; }
    QLabel* text_label(int error) const { return m_text[static_cast<std::size_t>(error - 1)]; }
    std::uint32_t word(Word w) const { return m_words[w]; }

    QTabWidget* pc_err_prio = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void read_basic_step();
    void update_step();
    bool half_changed(int half) const;
    void clear_marks(int half);
    void enable_half(int half, bool on);
    void show_reaction(int error);
    void take_reaction(int error);
    QString error_text(int error) const;

    std::array<std::array<TUpdateRadioButton*, 4>, k_errors> m_buttons{};
    std::array<QWidget*, k_errors> m_colour{};
    std::array<QLabel*, k_errors> m_number{};
    std::array<QLabel*, k_errors> m_text{};
    std::array<QLabel*, 16> m_column_labels{};
    std::array<std::uint32_t, 4> m_words{};
    std::array<std::uint32_t, 4> m_copy{};
    std::array<bool, 2> m_readback{};
    std::array<bool, 2> m_readback_copy{};
    int m_half = 0;      // the half being written or read back
    int m_restore = 0;   // the word being restored
    bool m_ok = false;
    TCaptionTable m_captions;
};

// Opens the dialog and registers it as "fehlerprio" (an open one comes to the front).
void menu_fehlerprio();

}  // namespace tvx
