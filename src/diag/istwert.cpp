/*
 * Shows the drive's measured values in a column of panels and refreshes them in an endless loop.
 * The constructor builds the controls once; from then on ser_Update drives one command sequence,
 * which first checks the line and reads the motor temperature limit, then cycles over the visible
 * panels. A read stores a raw integer in a member, and a local step queued behind it scales the
 * number and writes the label or gauge. The cycle is built from panel visibility and the operating
 * mode, so the first read has to settle both beforehand.
 */
#include "diag/istwert.h"

#include "ui/readthenwatch.h"
#include "ui/setupform.h"
#include "ui/actualvalues.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "ui/indicators.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("istanzeige");
// Pixel layout shared by the helpers below: the value column starts at 170 and is 120 wide, so it
// ends at 290 and leaves a margin of 10 inside the 300 wide panel.
constexpr int k_panel_width = 300;
constexpr int k_row = 20;
constexpr int k_value_left = 170;
constexpr int k_value_width = 120;

// The menu item (index of TGlob::actual_value_menu) behind each panel.
constexpr int k_panel_menu[TIstwert::p_count] = {
    TGlob::ai_speed, TGlob::ai_mom,  TGlob::ai_curr, TGlob::ai_p_q_act, TGlob::ai_rpos,
    TGlob::ai_temp,  TGlob::ai_pos,  TGlob::ai_iit,  TGlob::ai_zwikreis,
};

// Bits count from 0, so bit 3 of 0x8 is set. The bit number must stay within 0..31, as a larger
// shift of a 32-bit word is undefined.
bool bit_set(std::uint32_t word, int bit) { return (word >> bit) & 1u; }

// Divisor that turns a raw drive value into its physical unit. Without a units object it is 1.0,
// so callers can divide without a check and the raw number appears.
double factor(int kind)
{
    const TGlob* g = glob();
    return g && g->phys_units_neu ? g->phys_units_neu->get_factor(kind) : 1.0;
}

}  // namespace

// The labels and gauges must all exist before the closing win_reset, which dereferences them.
// Captions stay empty here; set_strings fills them later from the table that add_caption builds.
TIstwert::TIstwert(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TIstwert"));
    const unsigned t = cap_text;

    // Heights are rows times 20 plus 6: four rows give 86. The rows start at 3, 23, 43 and 63 and
    // are 18 high, so the last one ends at 81.
    QFrame* p = panels[p_speed] = add_panel(4 * k_row + 6);
    p->setObjectName(QStringLiteral("pan_speed"));
    add_caption(p, "lab_speed", tx::speed_568, t, 0, true);
    add_caption(p, "lab_speed_act", tx::actual_value_361, t, 1);
    add_caption(p, "lab_speed_ixr", tx::act_val_motor_emk_1940, t, 2);
    // This caption is kept in a member because set_setpoint_visibility shows or hides it together
    // with its value.
    lab_speed_ref = add_caption(p, "lab_speed_ref", tx::setpoint_360, t, 3);
    lab1_speed_act = add_value(p, "lab1_speed_act", 1);
    lab1_speed_ixr = add_value(p, "lab1_speed_ixr", 2);
    lab1_speed_ref = add_value(p, "lab1_speed_ref", 3);

    p = panels[p_mom] = add_panel(3 * k_row + 6);
    p->setObjectName(QStringLiteral("pan_mom"));
    add_caption(p, "lab_mom", tx::torque_70, cap_no_amp, 0, true);
    add_caption(p, "lab_mom_act", tx::actual_value_361, t, 1);
    lab_mom_ref = add_caption(p, "lab_mom_ref", tx::setpoint_360, t, 2);
    lab1_mom_act = add_value(p, "lab1_mom_act", 1);
    lab1_mom_ref = add_value(p, "lab1_mom_ref", 2);

    p = panels[p_curr] = add_panel(k_row + 6);
    p->setObjectName(QStringLiteral("pan_curr"));
    add_caption(p, "lab_curr", tx::motor_current_rms_309, t, 0);
    lab1_curr_A = add_value(p, "lab1_curr_A", 0);

    // No drive object feeds the effective power: a small empty box keeps its place.
    p = panels[p_p_q_act] = add_panel(13);
    p->setObjectName(QStringLiteral("pan_p_q_act"));
    // Overrides the 300 set by add_panel. The panel keeps its slot in the array because
    // k_panel_menu is indexed by the same panel numbers.
    p->setFixedWidth(13);
    add_caption(p, "lab_p_q_act", tx::effective_power_1636, cap_no_amp | cap_colon, 0)->hide();
    lab1_p_q_act = add_value(p, "lab1_p_q_act", 0);
    lab1_p_q_act->hide();

    p = panels[p_rpos] = add_panel(k_row + 6);
    p->setObjectName(QStringLiteral("pan_rpos"));
    add_caption(p, "lab_rpos", tx::rotor_position_363, t, 0);
    lab1_rpos = add_value(p, "lab1_rpos", 0);

    p = panels[p_temp] = add_panel(3 * k_row + 6);
    p->setObjectName(QStringLiteral("pan_temp"));
    add_caption(p, "lab_temp", tx::temperatures_549, t, 0, true);
    add_caption(p, "lab_temp_motor", tx::temp_motor_365, t, 1);
    add_caption(p, "lab_temp_endst", tx::temp_in_power_unit_364, t, 2);
    // Row 3 would start at 63 in a panel 66 high. A child hidden explicitly stays hidden when Qt
    // shows its parent, so making the panel visible does not bring it back.
    add_caption(p, "lab_temp_kond", tx::temp_capacitor_1390, t, 3)->hide();
    lab1_temp_motor = add_value(p, "lab1_temp_motor", 1);
    lab1_temp_endst = add_value(p, "lab1_temp_endst", 2);
    lab1_temp_kond = add_value(p, "lab1_temp_kond", 3);
    lab1_temp_kond->hide();
    led_mot_temp = new tLED_QZR(p);
    led_mot_temp->setObjectName(QStringLiteral("led_mot_temp"));
    led_mot_temp->set_ColorInActive(QColor(0, 255, 0));
    // Right-aligned in the value column: 170 + 120 - 17 = 273. The lamp lies over the motor
    // temperature label of the same row, so add_temperatures has to hide one when it shows the
    // other.
    led_mot_temp->setGeometry(k_value_left + k_value_width - 17, 6 + k_row, 17, 17);
    led_mot_temp->hide();

    p = panels[p_pos] = add_panel(k_row + 6);
    p->setObjectName(QStringLiteral("pan_pos"));
    add_caption(p, "lab_pos", tx::position_366, t, 0);
    add_caption(p, "lab_posno", tx::position_set_1669, t, 1)->hide();
    lab1_pos = add_value(p, "lab1_pos", 0);
    lab1_posno = add_value(p, "lab1_posno", 1);
    lab1_posno->hide();

    p = panels[p_iit] = add_panel(2 * k_row + 6);
    p->setObjectName(QStringLiteral("pan_iit"));
    add_caption(p, "lab_iit_mot", tx::i2t_motor_1273, t, 0);
    add_caption(p, "lab_iit_ser", tx::i2t_servo_1274, t, 1);
    add_caption(p, "lab_iit_PFC", tx::i2t_pfc_1775, t, 2)->hide();
    add_caption(p, "lab_iit_brems", tx::i2t_brake_chopper_1774, t, 3)->hide();
    gau_iit_mot = add_gauge(p, "gau_iit_mot", 0);
    gau_iit_ser = add_gauge(p, "gau_iit_ser", 1);
    gau_iit_pfc = add_gauge(p, "gau_iit_pfc", 2);
    gau_iit_brems = add_gauge(p, "gau_iit_brems", 3);
    // The panel is two rows high, so the gauges in rows 2 and 3 lie below its edge and are kept
    // hidden like their captions.
    gau_iit_pfc->hide();
    gau_iit_brems->hide();

    p = panels[p_zwikreis] = add_panel(k_row + 6);
    p->setObjectName(QStringLiteral("pan_zwikreis"));
    add_caption(p, "lab_zwikreis", tx::dc_bus_voltage_1131, t, 0);
    lab1_zwikreis = add_value(p, "lab1_zwikreis", 0);

    // FormCreate
    win_reset();
}

QFrame* TIstwert::add_panel(int height)
{
    auto* panel = new TActPanel(this);
    panel->setFixedSize(k_panel_width, height);
    return panel;
}

// The text argument is a text number, not a string: it is stored with its flags so that
// set_strings can apply it again at any time. A full caption is bold and 288 wide; a normal one is
// 162 wide and ends at 168, just before the value column.
QLabel* TIstwert::add_caption(QFrame* panel, const char* name, int text, unsigned flags, int row, bool full)
{
    auto* label = new QLabel(panel);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(6, 3 + row * k_row, full ? k_panel_width - 12 : k_value_left - 8, k_row - 2);
    if (full) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    m_captions.push_back({label, text, flags});
    return label;
}

QLabel* TIstwert::add_value(QFrame* panel, const char* name, int row)
{
    auto* label = new QLabel(panel);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(k_value_left, 3 + row * k_row, k_value_width, k_row - 2);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A child label does not paint its own background by default; without this the colours given
    // to set_colour would not show.
    label->setAutoFillBackground(true);
    set_colour(label, Qt::white);
    return label;
}

QProgressBar* TIstwert::add_gauge(QFrame* panel, const char* name, int row)
{
    auto* gauge = new QProgressBar(panel);
    gauge->setObjectName(QLatin1String(name));
    gauge->setGeometry(k_value_left, 3 + row * k_row, k_value_width, k_row - 2);
    gauge->setRange(0, 100);
    gauge->setFormat(QStringLiteral("%p %"));
    return gauge;
}

// The comparison keeps a refresh with an unchanged colour from setting the palette again, since
// this runs in every pass of the cycle.
void TIstwert::set_colour(QLabel* label, const QColor& background)
{
    QPalette pal = label->palette();
    if (pal.color(QPalette::Window) == background)
        return;
    pal.setColor(QPalette::Window, background);
    label->setPalette(pal);
}

// Drops the running sequence first, then blanks the display. The raw members keep their last
// values; the I²t latches are cleared later, in the first read. It also runs from the constructor,
// where there may be no communication object yet.
void TIstwert::win_reset()
{
    if (TGlob* g = glob(); g && g->commproc)
        m_seq.clear(g->commproc, handle());
    for (QLabel* l : {lab1_speed_act, lab1_speed_ref, lab1_mom_act, lab1_mom_ref, lab1_curr_A, lab1_p_q_act, lab1_rpos,
                      lab1_temp_motor, lab1_temp_endst, lab1_temp_kond, lab1_pos, lab1_posno, lab1_zwikreis,
                      lab1_speed_ixr})
        l->clear();
    for (QProgressBar* b : {gau_iit_mot, gau_iit_ser, gau_iit_pfc, gau_iit_brems})
        b->setValue(0);
}

// The title depends on m_available, so this has to run again once the line check has decided it.
// The display steps read the unit and format members when they run, so a change here needs no new
// cycle. Without a units object these members keep their former contents.
void TIstwert::set_strings()
{
    setWindowTitle(m_available ? caption_text(tx::actual_values_551, cap_no_amp)
                               : get_text(tx::actual_values_not_available_387));
    apply_captions(m_captions);
    const TGlob* g = glob();
    if (g && g->phys_units_neu) {
        const TValueFormats f = TValueFormats::from_units();
        m_speed_unit = f.speed_unit;
        m_pos_unit = f.pos_unit;
        m_speed_format = f.speed;
        m_pos_format = f.pos;
    }
}

// Stacks the chosen panels without holes and fits the window to them. With speed (86 high) and
// current (26 high) shown, speed sits at y 2, current at 2 + 86 + 4 = 92, and the window becomes
// 92 + 26 + 4 + 4 = 126 high.
void TIstwert::arrange_panels(bool available)
{
    // With panels 300 wide this gives 318, so m is 18, the left margin 9, the gap 4 (integer
    // division) and the first y 2.
    const int width = static_cast<int>(std::nearbyint(1.06 * panels[p_speed]->width()));
    const int m = width - panels[p_speed]->width();
    const int left = m / 2;
    const int gap = m / 4;
    int y = gap / 2;
    // With no panel left the client area has height zero, and the message is carried by the window
    // title.
    if (!available) {
        for (QFrame* p : panels)
            p->hide();
        setFixedSize(width, 0);
        return;
    }
    const TGlob* g = glob();
    for (int i = 0; i < p_count; ++i) {
        // A missing global object counts as nothing chosen, and a panel switched off takes up no
        // height.
        const bool on = g && g->actual_value_menu[static_cast<std::size_t>(k_panel_menu[i])];
        panels[static_cast<std::size_t>(i)]->setVisible(on);
        if (on) {
            panels[static_cast<std::size_t>(i)]->move(left, y);
            y += panels[static_cast<std::size_t>(i)]->height() + gap;
        }
    }
    setFixedSize(width, y + gap);
}

// The two setpoints exclude each other: the speed setpoint is shown except in torque mode, where
// the torque setpoint takes its place. build_cycle tests the same flag, so a visible setpoint is
// also the one being read.
void TIstwert::set_setpoint_visibility()
{
    lab_speed_ref->setVisible(m_speed_ref_shown);
    lab1_speed_ref->setVisible(m_speed_ref_shown);
    lab_mom_ref->setVisible(!m_speed_ref_shown);
    lab1_mom_ref->setVisible(!m_speed_ref_shown);
}

// isVisibleTo asks whether the panel would be visible if the window were. isVisible would be false
// for every panel while the window itself is hidden, and the cycle would then be built without
// them.
bool TIstwert::shown(Panel panel) const { return panels[static_cast<std::size_t>(panel)]->isVisibleTo(this); }

// Without a communication object nothing is started. The two builders queue steps and return; the
// drive's answers are handled in steps that run later.
std::uint8_t TIstwert::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    step_read_then_watch(*this, *g->commproc, m_seq, [this] { build_first_read(); }, [this] { build_cycle(); });
    return 0;
}

void TIstwert::build_first_read()
{
    // m_available has to be set before arrange_panels and set_strings use it. Without a line the
    // sequence stops at the wait below, so the title is set and the override cursor restored here
    // and not left to the last step.
    m_seq.local([this] {
        m_available = glob()->commproc->get_com_mode() == 0;
        arrange_panels(m_available);
        if (!m_available) {
            QApplication::restoreOverrideCursor();
            set_strings();
        }
    });
    // Without a serial line nothing is read until the window is reset.
    m_seq.wait_until([this] { return m_available; }).next_tick();
    // The operating mode is looked at once, here. It must be known before build_cycle, which picks
    // the setpoint to read from m_speed_ref_shown, and set_state therefore comes last.
    m_seq.read(QStringLiteral("ioh_mot_temp_max"), ReadKind::value, true, store_in(m_temp_max)).local([this] {
        m_speed_ref_shown = glob()->get_opmode() != TGlob::opmode_torque;
        set_setpoint_visibility();
        m_iit_latch = {};
        set_strings();
        set_state(prog_update, what_ctr);
    });
}

// Queues a read with no label attached and returns the sequence, so that the caller can chain a
// condition to it.
TDriveSequence& TIstwert::read_value(const char* name, bool is_signed, std::int32_t& into)
{
    return m_live.read(m_seq, QLatin1String(name), is_signed, into);
}

// Queues two steps, the read and its display. Both run after this function has returned, so the
// name, label and callback are captured by value, and `into` must refer to something that outlives
// the sequence, such as a member.
TDriveSequence& TIstwert::read_shown(const char* name, bool is_signed, std::int32_t& into, QLabel* label,
                                     std::function<void()> show)
{
    const QString object = QLatin1String(name);
    m_live.read(m_seq, object, is_signed, into, {label});
    return m_seq.local([this, object, label, show = std::move(show)] { m_live.show(label, {object}, show); });
}

// The number is set by a queued step, not while building; otherwise what_ctr would already hold
// the last group before the first read ran.
TDriveSequence& TIstwert::group(Group group)
{
    return m_seq.local([this, group] { what_ctr = group; });
}

// The panels shown and the setpoint they show stay as they are until the window is reset: the
// cycle is built once, for them, and runs again and again.
void TIstwert::build_cycle()
{
    // Marks the first step of the cycle, to which the jump at the end of this function returns.
    const int start = m_seq.here();
    if (shown(p_speed)) {
        group(g_speed);
        // The callback reads m_n_act when it runs, after the read in front of it, and not the
        // value it had at build time.
        read_shown("ssel_n_act_disp", true, m_n_act, lab1_speed_act, [this] { show_speed(lab1_speed_act, m_n_act); });
        read_shown("ssel_n_act_ixr", true, m_n_ixr, lab1_speed_ixr, [this] { show_speed(lab1_speed_ixr, m_n_ixr); });
        if (m_speed_ref_shown)
            read_shown("ssel_n_ref", true, m_n_ref, lab1_speed_ref, [this] { show_speed(lab1_speed_ref, m_n_ref); });
    }
    if (shown(p_mom)) {
        group(g_mom);
        read_shown("currc_i_q_act", true, m_iq_act, lab1_mom_act, [this] { show_torque(lab1_mom_act, m_iq_act); });
        if (!m_speed_ref_shown)
            read_shown("currc_i_q_ref", true, m_iq_ref, lab1_mom_ref, [this] { show_torque(lab1_mom_ref, m_iq_ref); });
    }
    if (shown(p_curr)) {
        // Always in A.
        group(g_curr);
        // The same drive object as in the torque panel, but with a read and a member of its own,
        // so either panel works without the other. Dividing by the root of 2 turns the peak value
        // into rms: a scaled 14.14 shows as 10.00 A.
        read_shown("currc_i_q_act", true, m_curr, lab1_curr_A, [this] {
            const double a = m_curr / factor(u_curr) / std::sqrt(2.0);
            show_number(lab1_curr_A, Format("%6.2f A ", a), a, QStringLiteral(" A "));
        });
    }
    if (shown(p_rpos)) {
        group(g_rpos);
        read_shown("eeval_enc_phi", true, m_phi, lab1_rpos, [this] {
            const double phi = m_phi / factor(u_rotor_win);
            show_number(lab1_rpos, Format(QStringLiteral("%6.2f ° "), phi), phi, QStringLiteral(" ° "));
        });
    }
    group(g_error);
    // Comes before the temperatures because the power stage's colour depends on bit 3 of this
    // word, and the digital sensor's own read further down is conditional.
    m_live.read(m_seq, QStringLiteral("errh_err_field_0"), false, store_in(m_error_word));
    if (shown(p_temp))
        add_temperatures();
    if (shown(p_pos)) {
        group(g_pos);
        // Without a units object the raw position is shown unconverted.
        read_shown("psel_x_act", true, m_pos, lab1_pos, [this] {
            const TPhys_Units_Neu* u = glob()->phys_units_neu.get();
            const double x = u ? u->calc_to_display(quantity_x, m_pos) : m_pos;
            show_number(lab1_pos, Format(m_pos_format, x), x, QLatin1Char(' ') + m_pos_unit);
        });
    }
    if (shown(p_iit)) {
        group(g_iit);
        // Held as strings because the read and its display step must use the same name, and the
        // display step keeps a copy for later.
        const QString mot = QStringLiteral("currc_iit_mot_level"), pwr = QStringLiteral("currc_iit_pwr_level");
        // Motor and servo each have a latch of their own, 0 and 1, which show_iit receives along
        // with the new level so that one gauge cannot affect the other's state.
        m_live.read(m_seq, mot, false, store_in(m_iit_mot), {gau_iit_mot}).local([this, mot] {
            m_live.show(gau_iit_mot, {mot}, [this] { show_iit(gau_iit_mot, m_iit_latch[0], m_iit_mot); });
        });
        m_live.read(m_seq, pwr, false, store_in(m_iit_pwr), {gau_iit_ser}).local([this, pwr] {
            m_live.show(gau_iit_ser, {pwr}, [this] { show_iit(gau_iit_ser, m_iit_latch[1], m_iit_pwr); });
        });
    }
    if (shown(p_zwikreis)) {
        group(g_zwikreis);
        read_shown("ioh_uzk_volt", true, m_uzk, lab1_zwikreis, [this] {
            const double u = m_uzk / factor(u_volt);
            show_number(lab1_zwikreis, Format("%6.0f V", u), u, QStringLiteral(" V"));
        });
    }
    // The error word is read in every pass, so each round waits for the drive.
    m_seq.again_from(start, [] { return true; });
}

// The motor temperature by the sensor the drive's I/O control word names: an analog sensor's
// value against its maximum, a digital sensor's overtemperature error (bit 2 of the error
// word) on a lamp, or "--" for none; then the power stage's temperature, red with its error
// (bit 3).
void TIstwert::add_temperatures()
{
    // Exactly one of the two bits must be set: 0x40 means analog, 0x80 digital, while 0x00 and
    // 0xC0 count as no sensor. These are functions because m_io_control is not known until its
    // read has run; the conditions are tested then, so a changed setting takes effect without a
    // new cycle.
    const auto analog = [this] { return bit_set(m_io_control, 6) && !bit_set(m_io_control, 7); };
    const auto digital = [this] { return bit_set(m_io_control, 7) && !bit_set(m_io_control, 6); };
    group(g_temp);
    // Must stay ahead of the conditional steps below, which choose their branch by this word.
    m_live.read(m_seq, QStringLiteral("ioh_control"), false, store_in(m_io_control));
    m_seq.local([this] {
        lab1_temp_motor->setText(QStringLiteral("--"));
        set_colour(lab1_temp_motor, palette().color(QPalette::Button));
        led_mot_temp->hide();
        lab1_temp_motor->show();
    }).only_if([analog, digital] { return !analog() && !digital(); });
    read_value("ioh_mot_temp", true, m_temp_motor).only_if(analog);
    // The limit is read again in every pass with an analog sensor, so a limit changed meanwhile is
    // followed and does not stay at the value of the first read.
    read_value("ioh_mot_temp_max", true, m_temp_max).only_if(analog);
    // Undoes what the other two branches may have left behind, a hidden or disabled label and a
    // visible lamp, before the number is written.
    m_seq.local([this] {
        lab1_temp_motor->show();
        lab1_temp_motor->setEnabled(true);
        led_mot_temp->hide();
        // Both objects are named because the colour needs the limit as well as the temperature.
        // Raw values are compared before scaling, and a temperature equal to the limit stays
        // white.
        m_live.show(lab1_temp_motor, {QStringLiteral("ioh_mot_temp"), QStringLiteral("ioh_mot_temp_max")}, [this] {
            set_colour(lab1_temp_motor, m_temp_motor > m_temp_max ? QColor(Qt::red) : QColor(Qt::white));
            show_number(lab1_temp_motor, Format(QStringLiteral("%6.0f °C "), m_temp_motor / factor(u_temp)),
                        m_temp_motor / factor(u_temp), QStringLiteral(" °C "));
        });
    }).only_if(analog);
    // Refreshes the same m_error_word as the read at the start of the round, so the power stage's
    // colour below also uses this newer word.
    m_live.read(m_seq, QStringLiteral("errh_err_field_0"), false, store_in(m_error_word), {led_mot_temp}).only_if(digital);
    m_seq.local([this] {
        led_mot_temp->show();
        lab1_temp_motor->hide();
        lab1_temp_motor->setEnabled(false);
        // If the read brought no value, the lamp shows an unknown state with the reason, not the
        // bit left over from an earlier pass.
        if (const QString why = m_live.unread(QStringLiteral("errh_err_field_0")); !why.isEmpty())
            set_led_unknown(led_mot_temp, why);
        else
            set_led_value(led_mot_temp, bit_set(m_error_word, 2));
    }).only_if(digital);
    // Runs whatever the motor sensor is. The display names the error word too, since its red
    // background depends on bit 3: 0x8 gives red, 0x4 leaves it white.
    m_live.read(m_seq, QStringLiteral("ioh_power_stage_temp"), true, m_temp_stage, {lab1_temp_endst}).local([this] {
        m_live.show(lab1_temp_endst, {QStringLiteral("ioh_power_stage_temp"), QStringLiteral("errh_err_field_0")}, [this] {
            set_colour(lab1_temp_endst, bit_set(m_error_word, 3) ? QColor(Qt::red) : QColor(Qt::white));
            show_number(lab1_temp_endst, Format(QStringLiteral("%6.0f °C "), m_temp_stage / factor(u_temp)),
                        m_temp_stage / factor(u_temp), QStringLiteral(" °C "));
        });
    });
}

// Falls back to the raw number when there is no units object. show_number gets the formatted text,
// the bare number and the unit with a leading space.
void TIstwert::show_speed(QLabel* label, std::int32_t raw) const
{
    const double v = glob()->phys_units_neu ? glob()->phys_units_neu->calc_to_display(quantity_n, raw) : raw;
    show_number(label, Format(m_speed_format, v), v, QLatin1Char(' ') + m_speed_unit);
}

// Scales the raw current to amperes, converts it to torque if the units ask for Nm, and divides by
// the root of 2 last. In amperes a scaled -7.07 shows as -5.00 A; the sign is kept.
void TIstwert::show_torque(QLabel* label, std::int32_t raw) const
{
    const TPhys_Units_Neu* u = glob()->phys_units_neu.get();
    double a = raw / factor(u_curr);
    QString unit = QStringLiteral("A");
    if (u && u->get_drehmoment_nm()) {
        a = u->current_to_torque(a);
        unit = QStringLiteral("Nm");
    }
    const double t = a / std::sqrt(2.0);
    show_number(label, Format("%6.2f %s ", t, unit), t, QLatin1Char(' ') + unit + QLatin1Char(' '));
}

// Opening and closing go through the same task name, so the window found for closing is the one
// registered on opening.
void menu_istanzeige(bool open) { switch_task_window<TIstwert>(k_task, open); }

}  // namespace tvx
