/*
 * Builds the operator's lamp window and opens or closes it as a task. Construction makes the lamp
 * rows first, then adds the window caption and the buttons, and ends with a reset. Each row ties a
 * lamp and its label to a numbered place in one of two words, and the window counts as available
 * only while the parameter mode is online.
 */
#include "zuba/status_zuba.h"

#include "core/glob.h"
#include "ui/taskwindow.h"

namespace tvx {

TStatusDlg_ZUBA::TStatusDlg_ZUBA(QWidget* parent) : TLampWindow(parent, 8)
{
    setObjectName(QStringLiteral("TStatusDlg_ZUBA"));
    build_lamp_table();
    m_captions.push_back({this, tx::status_259});
    add_buttons();
    win_reset();
}

void TStatusDlg_ZUBA::build_lamp_table()
{
    // A second call must add nothing, or each lamp would appear twice and the led_ pointers would
    // move to the new rows.
    if (!m_rows.empty())
        return;
    using S = Source;
    // Top to bottom as the operator reads them; the undervoltage lamp shows the error word.
    led_ber = add_row("led_ber", "lab_ber", tx::ready_for_operation_260, S::stat_sum, 15, true);
    led_end = add_row("led_end", "lab_end", tx::motor_active_1179, S::stat_sum, 14, true);
    led_end0 = add_row("led_end0", "lab_end0", tx::din7_limit_switch_0_100, S::stat_sum, 2, false);
    led_end1 = add_row("led_end1", "lab_end1", tx::din8_limit_switch_1_101, S::stat_sum, 3, false);
    led_zwikreis = add_row("led_zwikreis", "lab_zwikreis", tx::undervoltage_in_dc_bus_226, S::error_word, 14, false);
    led_refpos_valid = add_row("led_refpos_valid", "lab_refpos_valid", tx::homing_valid_271, S::stat_sum, 20, true);
    led_sollsperr_0 =
        add_row("led_sollsperr_0", "lab_sollsperr_0", tx::negative_direction_inhibited_272, S::stat_sum, 18, false);
    led_sollsperr_1 =
        add_row("led_sollsperr_1", "lab_sollsperr_1", tx::positive_direction_inhibited_273, S::stat_sum, 19, false);
}

bool TStatusDlg_ZUBA::is_available() const { return glob()->param_mode == TGlob::param_online; }

void menu_status_zuba(bool open) { switch_task_window<TStatusDlg_ZUBA>(QStringLiteral("status_zuba"), open); }

}  // namespace tvx
