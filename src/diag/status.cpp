/*
 * Builds the window of status lamps on top of TLampWindow. The constructor adds one row per lamp,
 * giving each a source word and a number, and the order of these calls fixes the index each row
 * has in m_rows. Both the constructor and compact_layout rely on those indexes. When feature 0 is
 * absent the layout is closed up once at construction; lamps_shown later shows or hides the
 * quick-stop row as the operating mode changes.
 */
#include "diag/status.h"

#include "comm/commproc.h"
#include "core/glob.h"
#include "ui/indicators.h"
#include "ui/taskwindow.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("status");
// Rows 0 to 11 are the visible ones; the four rows added after them lie beyond this count.
constexpr int k_visible_rows = 12;

}  // namespace

TStatusDlg::TStatusDlg(QWidget* parent) : TLampWindow(parent, k_visible_rows)
{
    setObjectName(QStringLiteral("TStatusDlg"));
    using S = Source;
    led_ber = add_row("led_ber", "lab_ber", tx::ready_for_operation_260, S::stat_sum, 15, true);
    led_ref = add_row("led_ref", "lab_ref", tx::homing_valid_271, S::stat_sum, 20, true);
    led_end = add_row("led_end", "lab_end", tx::output_stage_active_262, S::stat_sum, 14, true);
    led_posend = add_row("led_posend", "lab_posend", tx::target_reached_264, S::stat_sum, 5, true);
    LED_QUICKSTOP = add_row("LED_QUICKSTOP", "lab_quickstop", tx::quick_stop_523, S::quick_stop, 6, false);
    led_iit_motor = add_row("led_iit_motor", "lab_iit_motor", tx::i2t_motor_servo_441, S::stat_sum, 11, false);
    led_uzk_min = add_row("led_uzk_min", "lab_uzk_min", tx::undervoltage_in_dc_bus_226, S::error_word, 14, false);
    led_end0 = add_row("led_end0", "lab_end0", tx::din7_limit_switch_0_100, S::stat_sum, 2, false);
    led_end1 = add_row("led_end1", "lab_end1", tx::din8_limit_switch_1_101, S::stat_sum, 3, false);
    led_schlepp = add_row("led_schlepp", "lab_schlepp", tx::following_error_291, S::error_word, 28, false);
    led_ref_aktiv = add_row("led_ref_aktiv", "lab_ref_aktiv", tx::homing_run_active_225, S::stat_sum, 0, true);
    led_mmc_init = add_row("led_mmc_init", "lab_mmc_init", tx::mmc_initialised_2182, S::stat_sum, 22, true);
    led_n_meld = add_row("led_n_meld", "lab_n_meld", tx::declared_speed_achieved_290, S::never, 0, true);
    led_mom_meld = add_row("led_mom_meld", "lab_mom_meld", tx::declared_torque_achieved_292, S::never, 0, true);
    led_iit_brems = add_row("led_iit_brems", "lab_iit_brems", tx::i2t_break_chopper_1748, S::never, 0, false);
    // Passed 0 as its text number, so the label gets a fixed text below. It has to be fetched
    // through m_rows.back() before another row is added.
    led_iit_pfc = add_row("led_iit_pfc", "lab_iit_pfc", 0, S::never, 0, false);
    m_lab_pfc = m_rows.back().label;
    m_lab_pfc->setText(QStringLiteral("I²t: PFC"));
    // Rows 4 and 11 are the quick stop and the memory card. A row inserted earlier shifts these
    // indexes and the ranges in compact_layout.
    lab_quickstop = m_rows[4].label;
    lab_mmc_init = m_rows[11].label;
    m_captions.push_back({this, tx::status_259});
    add_buttons();

    // FormCreate
    const TGlob* g = glob();
    if (!(g && g->has_feature(0)))
        compact_layout();
    win_reset();
}

void TStatusDlg::compact_layout()
{
    // Without the quick-stop input and the memory card the two rows go and the rows below the
    // quick stop move up one pitch.
    const int d = lab_quickstop->y() - m_rows[3].label->y();
    const int ref_top = m_rows[1].label->y();
    for (QWidget* w : {static_cast<QWidget*>(LED_QUICKSTOP), static_cast<QWidget*>(lab_quickstop),
                       static_cast<QWidget*>(led_mmc_init), static_cast<QWidget*>(lab_mmc_init)}) {
        w->hide();
        w->move(w->x(), ref_top);
    }
    // Rows 5 to 10 lie between the two hidden ones. With a pitch of 24, a lamp at 130 goes to 106.
    for (std::size_t i = 5; i <= 10; ++i) {
        m_rows[i].led->move(m_rows[i].led->x(), m_rows[i].led->y() - d);
        m_rows[i].label->move(m_rows[i].label->x(), m_rows[i].label->y() - d);
    }
    // From here on each size depends on the one before: the panel ends half a lamp below the last
    // visible row, the buttons follow the panel, and the window height follows the lower button.
    pan_led->resize(pan_led->width(), led_ref_aktiv->y() + led_ref_aktiv->height() * 3 / 2);
    but_dig_inputs->move(but_dig_inputs->x(), pan_led->y() + pan_led->height() + led_ber->height() / 2);
    but_dig_outputs->move(but_dig_outputs->x(), but_dig_inputs->y() + but_dig_inputs->height() * 4 / 3);
    setFixedSize(width(), but_dig_outputs->y() + but_dig_outputs->height() * 4 / 3);
}

void TStatusDlg::reset_lamps() { lamps_off({led_ref, LED_QUICKSTOP}); }

bool TStatusDlg::is_available() const { return glob()->commproc->get_com_mode() == cm_serial; }

void TStatusDlg::lamps_shown()
{
    const TGlob& g = *glob();
    const bool quick_stop_row = g.has_feature(0) && g.get_opmode() != TGlob::opmode_position;
    // isVisibleTo asks for the row's own state relative to the panel, so the comparison also holds
    // while the window itself is hidden. The widgets are touched only when the state changes.
    if (quick_stop_row != LED_QUICKSTOP->isVisibleTo(pan_led)) {
        LED_QUICKSTOP->setVisible(quick_stop_row);
        lab_quickstop->setVisible(quick_stop_row);
    }
}

void menu_status(bool open) { switch_task_window<TStatusDlg>(k_task, open); }

}  // namespace tvx
