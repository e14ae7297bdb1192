#pragma once
// The error reactions dialog: for each of the drive's 64 errors one of four reactions
// (immediate stop, controlled stop, show warning, do not show warning), kept by the drive as
// one bit per error in errh_warn_field_0/1 (set: an error) and errh_prio_field_0/1. Sixteen
// errors per page; a changed half (errors 1-32 or 33-64) is written at once and read back;
// Cancel writes the words read at opening back. Built on the setup-window engine: each of the
// four words is a value whose input is the set of radio buttons of its half.
#include "ui/setupform.h"

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tvx {

class TUpdateRadioButton;
class TReactionWord;

class TForm_Fehlerprio : public TSetupForm {
    Q_OBJECT
public:
    static constexpr int k_errors = 64;
    // The four words, in the order the dialog reads and restores them (also the engine's
    // value numbers).
    enum Word { prio0, prio1, warn0, warn1 };

    explicit TForm_Fehlerprio(QWidget* parent = nullptr);
    ~TForm_Fehlerprio() override;

    // The words the rows of a half (0: errors 1-32, 1: 33-64) stand for now.
    std::uint32_t rows_word(Word w) const;

    // Reaction 1..4 of error n (1..64) by the words; the buttons of its row.
    static int reaction_of(bool warn, bool prio);
    TUpdateRadioButton* button(int error, int reaction) const;
    QWidget* colour_panel(int error) const { return m_colour[static_cast<std::size_t>(error - 1)]; }
    QLabel* text_label(int error) const { return m_text[static_cast<std::size_t>(error - 1)]; }
    std::uint32_t word(Word w) const { return work[static_cast<std::size_t>(w)].set; }

    QTabWidget* pc_err_prio = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void take_inputs() override;
    void show_values() override;
    void first_read_done() override;
    void reset_window() override;
    void strings() override;
    void reread_done(int value) override;

private:
    void cancel();
    bool half_changed(int half) const;
    void show_half(int half);
    void show_reaction(int error);
    QString error_text(int error) const;

    std::array<std::array<TUpdateRadioButton*, 4>, k_errors> m_buttons{};
    std::array<QWidget*, k_errors> m_colour{};
    std::array<QLabel*, k_errors> m_number{};
    std::array<QLabel*, k_errors> m_text{};
    std::array<QLabel*, 16> m_column_labels{};
    std::array<TReactionWord*, 4> m_word_inputs{};
    // Cancel after a write: the DC-bus window reads the restored words when this one closes.
    bool m_reset_dc_bus_on_close = false;
};

// Opens the dialog and registers it as "fehlerprio" (an open one comes to the front).
void menu_fehlerprio();

}  // namespace tvx
