#include "diag/status.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/statusregister.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("status");
constexpr int k_pitch = 22;
constexpr int k_label_left = 30;
constexpr int k_panel_width = 250;
constexpr int k_visible_rows = 12;

bool bit_set(std::uint32_t word, int bit) { return (word >> bit) & 1u; }

}  // namespace

TStatusDlg::TStatusDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TStatusDlg"));
    pan_led = new QFrame(this);
    pan_led->setObjectName(QStringLiteral("pan_led"));
    pan_led->setFrameShape(QFrame::Panel);
    pan_led->setFrameShadow(QFrame::Sunken);
    pan_led->setGeometry(8, 8, k_panel_width, 6 + k_visible_rows * k_pitch + 4);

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
    led_iit_pfc = add_row("led_iit_pfc", "lab_iit_pfc", 0, S::never, 0, false);
    m_lab_pfc = m_rows.back().label;
    m_lab_pfc->setText(QStringLiteral("I²t: PFC"));
    lab_quickstop = m_rows[4].label;
    lab_mmc_init = m_rows[11].label;

    const int button_top = pan_led->y() + pan_led->height() + 8;
    but_dig_inputs = new QPushButton(this);
    but_dig_inputs->setObjectName(QStringLiteral("but_dig_inputs"));
    but_dig_inputs->setGeometry(8, button_top, k_panel_width, 25);
    but_dig_outputs = new QPushButton(this);
    but_dig_outputs->setObjectName(QStringLiteral("but_dig_outputs"));
    but_dig_outputs->setGeometry(8, button_top + 25 * 4 / 3, k_panel_width, 25);
    connect(but_dig_inputs, &QPushButton::clicked, this, &TStatusDlg::but_dig_inputsClick);
    connect(but_dig_outputs, &QPushButton::clicked, this, &TStatusDlg::but_dig_outputsClick);
    m_captions.push_back({this, tx::status_259});
    m_captions.push_back({but_dig_inputs, tx::digital_inputs_1459, cap_no_amp | cap_dots});
    m_captions.push_back({but_dig_outputs, tx::digital_outputs_167, cap_no_amp | cap_dots});
    setFixedSize(k_panel_width + 16, but_dig_outputs->y() + 25 * 4 / 3);

    // FormCreate
    const TGlob* g = glob();
    if (!(g && g->has_feature(0)))
        compact_layout();
    win_reset();
}

tLED_QZR* TStatusDlg::add_row(const char* led_name, const char* label_name, int text, Source source, int bit,
                              bool lime)
{
    tLED_QZR* led = make_kit_led(pan_led);
    led->setObjectName(QLatin1String(led_name));
    if (lime)
        led->set_ColorActive(QColor(0, 255, 0));
    led->setGeometry(6, m_next_top, 17, 17);
    auto* label = new QLabel(pan_led);
    label->setObjectName(QLatin1String(label_name));
    label->setGeometry(k_label_left, m_next_top, k_panel_width - k_label_left - 4, 17);
    if (text)
        m_captions.push_back({label, text});
    m_rows.push_back({led, label, source, bit});
    m_next_top += k_pitch;
    return led;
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
    for (std::size_t i = 5; i <= 10; ++i) {
        m_rows[i].led->move(m_rows[i].led->x(), m_rows[i].led->y() - d);
        m_rows[i].label->move(m_rows[i].label->x(), m_rows[i].label->y() - d);
    }
    pan_led->resize(pan_led->width(), led_ref_aktiv->y() + led_ref_aktiv->height() * 3 / 2);
    but_dig_inputs->move(but_dig_inputs->x(), pan_led->y() + pan_led->height() + led_ber->height() / 2);
    but_dig_outputs->move(but_dig_outputs->x(), but_dig_inputs->y() + but_dig_inputs->height() * 4 / 3);
    setFixedSize(width(), but_dig_outputs->y() + but_dig_outputs->height() * 4 / 3);
}

void TStatusDlg::win_reset()
{
    for (const Row& r : m_rows)
        if (r.led != led_ref && r.led != LED_QUICKSTOP)
            set_led_value(r.led, false);
    but_dig_inputs->setEnabled(false);
    but_dig_outputs->setEnabled(false);
}

void TStatusDlg::set_strings() { apply_captions(m_captions); }

void TStatusDlg::but_dig_inputsClick() { open_task(QStringLiteral("digitalIN_anzeige"), 0); }

void TStatusDlg::but_dig_outputsClick() { open_task(QStringLiteral("DigitalOUT_anzeige")); }

std::uint8_t TStatusDlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (state == prog_read_basic)
        read_basic_step();
    else
        update_step();
    return 0;
}

void TStatusDlg::read_basic_step()
{
    TGlob& g = *glob();
    switch (what_ctr) {
    case 0:
        m_available = g.commproc->get_com_mode() == 0;
        if (!m_available) {
            // Nothing to watch: idle until the task list resets the window.
            QApplication::restoreOverrideCursor();
            what_ctr = 100;
            return;
        }
        but_dig_inputs->setEnabled(true);
        but_dig_outputs->setEnabled(true);
        set_strings();
        set_state(prog_update, what_ctr);
        what_ctr = 0;
        return;
    case 100:
        return;
    default:
        badstate();
        return;
    }
}

void TStatusDlg::update_step()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    std::uint32_t v = 0;
    switch (what_ctr) {
    case 0:
        p.read_c_obj(handle(), what_ctr, QStringLiteral("errh_err_field_0"));
        return;
    case 1:
        if (p.read_c_obj_lw_ok(what_ctr, v))
            m_error_word = v;
        return;
    case 2:
        p.read_c_obj(handle(), what_ctr, QStringLiteral("rs232_stat_sum"));
        return;
    case 3:
        if (p.read_c_obj_lw_ok(what_ctr, v)) {
            m_stat_sum = v;
            if (g.statusregister)
                g.statusregister->set_stat_sum(v);
        }
        return;
    case 4:
        p.read_c_obj(handle(), what_ctr, QStringLiteral("ioh_din"));
        return;
    case 5:
        if (!p.read_c_obj_lw_ok(what_ctr, v))
            return;
        if (g.statusregister)
            g.statusregister->set_ioh_din(v);
        show_lamps();
        g.servo_error = bit_set(m_stat_sum, TStatusregister::bit_error);
        g.servo_warning = bit_set(m_stat_sum, TStatusregister::bit_warning);
        {
            const bool quick_stop_row = g.has_feature(0) &&
                                        g.get_opmode() != TGlob::opmode_position;
            if (quick_stop_row != LED_QUICKSTOP->isVisibleTo(pan_led)) {
                LED_QUICKSTOP->setVisible(quick_stop_row);
                lab_quickstop->setVisible(quick_stop_row);
            }
        }
        what_ctr = 0;
        return;
    default:
        badstate();
        return;
    }
}

void TStatusDlg::show_lamps()
{
    const TGlob& g = *glob();
    for (const Row& r : m_rows) {
        switch (r.source) {
        case Source::stat_sum: set_led_value(r.led, bit_set(m_stat_sum, r.bit)); break;
        case Source::error_word: set_led_value(r.led, bit_set(m_error_word, r.bit)); break;
        case Source::quick_stop:
            set_led_value(r.led, g.statusregister && g.statusregister->quick_stop_active());
            break;
        case Source::never: break;
        }
    }
}

void menu_status(bool open) { switch_task_window<TStatusDlg>(k_task, open); }

}  // namespace tvx
