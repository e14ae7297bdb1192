#pragma once
// The target-run panel: starts position sets by number (one button per user set, a number
// input and GO) and starts homing. It reads nothing; the command word carries the set number,
// so no set is selected through posi_bus0_pointer.
#include "ui/updateform.h"

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class TInput32i;

class TZielFahrDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TZielFahrDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    QGroupBox* gb_zielfahr;
    QLabel* lab_zielpos;
    TInput32i* in_zielpos;
    QPushButton* but_go;
    std::array<QGroupBox*, 4> Gb_group{};
    std::array<QPushButton*, 64> but_set{};  // but_0 .. but_15, But_16 .. But_63
    QPushButton* but_reffahrt;
    QPushButton* but_ok;
    QPushButton* but_help;

    bool requests_pending() const { return m_start_request || m_homing_request; }

private:
    void enable_controls(bool on);
    bool serial_or_message() const;

    bool m_start_request = false;
    bool m_homing_request = false;
    std::int32_t m_set = 0;  // kept across resets
};

// Opens the panel (serial connection only) or brings it to the front.
void menu_zielfahr();

}  // namespace tvx
