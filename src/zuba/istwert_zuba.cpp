/*
 * Builds a window of live drive values in fixed panels and fills it through one command sequence,
 * m_seq, which ser_Update hands on for stepping together with the two functions that build it. The
 * first read settles whether the drive is online, copies two driving profiles into the
 * program-wide array and switches the window to its update state; the cycle then polls the values
 * and repeats. Most reads leave a raw number in a member, and a later local step scales and shows
 * it. Those steps use the formats and unit texts that set_strings caches, so it runs at the end of
 * the first read.
 */
#include "zuba/istwert_zuba.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "ui/readthenwatch.h"
#include "ui/actualvalues.h"
#include "ui/taskwindow.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace tvx {

namespace {

constexpr int k_client_width = 294;
constexpr int k_panel_width = 280;
constexpr int k_row = 20;
constexpr int k_value_left = 160;
constexpr int k_value_width = 112;
constexpr int k_gap = 4;
constexpr std::uint32_t k_set_a = 62, k_set_b = 63;
// Entries of a profile in the program-wide copy.
enum : int { e_target, e_speed, e_acc, e_dec, e_delay, e_jerkfree, e_count };

// Callers divide raw values by this result, so the fallback of 1.0 leaves the numbers unscaled
// when there is no units object.
double factor(int kind)
{
    const TGlob* g = glob();
    return g && g->phys_units_neu ? g->phys_units_neu->get_factor(kind) : 1.0;
}

}  // namespace

// The children are created first because the closing win_reset dereferences the value labels and
// both gauges. Captions stay empty until set_strings runs, and the panels get their places from
// arrange_panels.
TIstwert_zuba::TIstwert_zuba(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TIstwert_zuba"));
    pan_speed = add_panel("pan_speed", 2);
    lab1_speed_act = add_row(pan_speed, "lab_speed_act", tx::actual_speed_708, "lab1_speed_act", 0);
    lab1_speed_ref = add_row(pan_speed, "lab_speed_ref", tx::setpoint_speed_709, "lab1_speed_ref", 1);
    pan_curr = add_panel("pan_curr", 1);
    lab1_curr_A = add_row(pan_curr, "lab_curr", tx::motor_current_rms_309, "lab1_curr_A", 0);
    pan_pos = add_panel("pan_pos", 3);
    lab1_pos = add_row(pan_pos, "lab_pos", tx::position_366, "lab1_pos", 0);
    lab1_time_a_b = add_row(pan_pos, "lab_time_a_b", tx::move_time_pos_pos_324, "lab1_time_a_b", 1);
    lab1_time_b_a = add_row(pan_pos, "lab_time_b_a", tx::move_time_pos_b_325, "lab1_time_b_a", 2);
    pan_iit = add_panel("pan_iit", 2);
    // An empty value name makes add_row create the caption alone; the gauges below take the value
    // column of these two rows.
    add_row(pan_iit, "lab_iit_mot", tx::i2t_motor_1273, "", 0);
    add_row(pan_iit, "lab_iit_ser", tx::i2t_servo_1274, "", 1);
    gau_iit_mot = new QProgressBar(pan_iit);
    gau_iit_ser = new QProgressBar(pan_iit);
    int row = 0;
    for (QProgressBar* gauge : {gau_iit_mot, gau_iit_ser}) {
        gauge->setObjectName(row == 0 ? QStringLiteral("gau_iit_mot") : QStringLiteral("gau_iit_ser"));
        // The name above must be chosen before row++ advances the counter. The gauges land at y =
        // 3 and y = 23, level with their captions from add_row.
        gauge->setGeometry(k_value_left, 3 + row++ * k_row, k_value_width, k_row - 2);
        gauge->setRange(0, 100);
        gauge->setFormat(QStringLiteral("%p %"));
    }
    pan_ZK_volt = add_panel("pan_ZK_volt", 1);
    lab1_ZK_volt = add_row(pan_ZK_volt, "lab_ZK_volt", tx::dc_bus_voltage_1131, "lab1_ZK_volt", 0);
    win_reset();
}

// Only the size is set here: 3 pixels stay free above and below the rows, so two rows give 2 * 20
// + 6 = 46.
QFrame* TIstwert_zuba::add_panel(const char* name, int rows)
{
    auto* p = new QFrame(this);
    p->setObjectName(QLatin1String(name));
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Raised);
    p->resize(k_panel_width, rows * k_row + 6);
    return p;
}

// Creates the caption and, if value_name is not empty, the sunken value field beside it; otherwise
// returns nullptr. The text number is only recorded in m_captions, so that set_strings can apply
// it again after a language change. Row 1 starts at y = 3 + 20 = 23.
QLabel* TIstwert_zuba::add_row(QFrame* panel, const char* caption_name, int text, const char* value_name, int row)
{
    auto* caption = new QLabel(panel);
    caption->setObjectName(QLatin1String(caption_name));
    caption->setGeometry(6, 3 + row * k_row, k_value_left - 8, k_row - 2);
    m_captions.push_back({caption, text});
    if (!*value_name)
        return nullptr;
    auto* value = new QLabel(panel);
    value->setObjectName(QLatin1String(value_name));
    value->setGeometry(k_value_left, 3 + row * k_row, k_value_width, k_row - 2);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFrameShape(QFrame::Panel);
    value->setFrameShadow(QFrame::Sunken);
    return value;
}

// Also runs from the constructor, hence the check for the global object and its processor. The
// sequence is cleared before the fields, so no queued step is left to fill them again.
void TIstwert_zuba::win_reset()
{
    if (TGlob* g = glob(); g && g->commproc)
        m_seq.clear(g->commproc, handle());
    for (QLabel* l : {lab1_speed_act, lab1_speed_ref, lab1_curr_A, lab1_pos, lab1_time_a_b, lab1_time_b_a, lab1_ZK_volt})
        l->clear();
    gau_iit_mot->setValue(0);
    gau_iit_ser->setValue(0);
}

// Besides the captions this refreshes the cached formats and units that the cycle's steps read.
// The travel times are redrawn because their text contains the translated unit for seconds. The
// global object must exist, since show_travel_times dereferences it unchecked.
void TIstwert_zuba::set_strings()
{
    setWindowTitle(m_available ? caption_text(tx::actual_values_551, cap_no_amp)
                               : get_text(tx::actual_values_not_available_387));
    apply_captions(m_captions);
    const TValueFormats f = TValueFormats::from_units();
    m_speed_format = f.speed;
    m_pos_format = f.pos;
    m_speed_unit = f.speed_unit;
    m_pos_unit = f.pos_unit;
    show_travel_times();
}

void TIstwert_zuba::arrange_panels(bool available)
{
    // (294 - 280) / 2 = 7 pixels, used both as side margin and as the space between panels. With
    // all five panels the height comes to 252.
    const int g = (k_client_width - k_panel_width) / 2;
    QFrame* const panels[] = {pan_speed, pan_curr, pan_pos, pan_iit, pan_ZK_volt};
    if (!available) {
        for (QFrame* p : panels)
            p->hide();
        // With a height of 0 only the title remains, and set_strings puts the "not available" text
        // there.
        setFixedSize(k_client_width, 0);
        return;
    }
    int top = g;
    for (QFrame* p : panels) {
        p->show();
        p->move(g, top);
        top += p->height() + g;
    }
    setFixedSize(k_client_width, top);
}

// Runs on each pass of the cycle, so a changed operating mode shows without reopening the window.
// The two upper panels keep their places from arrange_panels; only what lies below is moved.
// Outside positioning the load panel goes to 60 + 26 + 4 = 90, the voltage panel to 90 + 46 + 4 =
// 140, and the window becomes 170 high.
void TIstwert_zuba::relayout()
{
    // Outside positioning the position panel goes and the panels below move up.
    const bool positioning = glob()->get_opmode() == TGlob::opmode_position;
    pan_pos->setVisible(positioning);
    const QFrame* above = positioning ? pan_pos : pan_curr;
    pan_iit->move(pan_iit->x(), above->y() + above->height() + k_gap);
    pan_ZK_volt->move(pan_ZK_volt->x(), pan_iit->y() + pan_iit->height() + k_gap);
    setFixedSize(k_client_width, pan_ZK_volt->y() + pan_ZK_volt->height() + k_gap);
}

// Works only on the program-wide copy and reads nothing from the drive. Profile 0 is A and profile
// 1 is B, each with e_count entries, so B's speed sits at 1 * 6 + 1 = 7.
void TIstwert_zuba::show_travel_times()
{
    const TGlob& g = *glob();
    const auto& p = g.zuba_profiles;
    auto entry = [&p](int profile, int e) { return static_cast<long double>(p[static_cast<std::size_t>(profile * e_count + e)]); };
    // Delay and jerk-free time are read as unsigned but stored in signed entries; the cast back
    // keeps values above 2147483647 from turning negative.
    auto uentry = [&p](int profile, int e) {
        return static_cast<long double>(static_cast<std::uint32_t>(p[static_cast<std::size_t>(profile * e_count + e)]));
    };
    // The subtraction is done in long double, so targets at opposite ends of the 32-bit range
    // cannot overflow.
    const long double distance = std::fabs(entry(0, e_target) - entry(1, e_target));
    // A to B runs with B's profile, B to A with A's; both with A's jerk-free time.
    auto show = [&](QLabel* label, int profile) {
        long double t = 0;
        // When calc_pos_time returns false, t is not used and the label shows question marks
        // instead of a time.
        if (g.calc_pos_time(t, distance, entry(profile, e_speed), entry(profile, e_acc), entry(profile, e_dec),
                            uentry(profile, e_delay) / 1000, uentry(0, e_jerkfree) / 1000))
            label->setText(Format("%.2f", static_cast<double>(t / factor(u_time))) + QLatin1Char(' ') +
                           get_text(tx::sec_972));
        else
            label->setText(QStringLiteral("??"));
    };
    show(lab1_time_a_b, 1);
    show(lab1_time_b_a, 0);
}

// Without a units object the raw number itself is shown.
void TIstwert_zuba::show_speed(QLabel* label, std::int32_t raw) const
{
    const double v = glob()->phys_units_neu ? glob()->phys_units_neu->calc_to_display(quantity_n, raw) : raw;
    show_number(label, Format(m_speed_format, v), v, QLatin1Char(' ') + m_speed_unit);
}

// Only queues the steps; the lambdas run later, as the sequence is stepped. That is why loop
// values are captured by copy, while members such as m_pointer are read through this at the time
// of the step.
void TIstwert_zuba::build_first_read()
{
    m_seq.local([this] {
        m_available = glob()->param_mode == TGlob::param_online;
        arrange_panels(m_available);
        if (!m_available) {
            QApplication::restoreOverrideCursor();
            set_strings();
        }
    });
    // Offline nothing is read until the window is reset.
    m_seq.wait_until([this] { return m_available; });
    const QString ptr = QStringLiteral("posi_bus0_pointer");
    // From the first pointer read to the pointer put back no other window's access comes in
    // between: nobody reads or writes sets 62 and 63 by mistake, and nobody finds the pointer
    // moved.
    m_seq.hold().read(ptr, ReadKind::value, false, store_in(m_pointer));
    for (const std::uint32_t set : {k_set_a, k_set_b}) {
        const int profile = set == k_set_a ? 0 : 1;
        m_seq.write(ptr, false, [set] { return set; });
        // The order must match the enum of profile entries, because e counts along with this list.
        // The flag tells whether the drive's value is read as signed.
        const std::pair<const char*, bool> fields[] = {
            {"posi_bus0_x_end_h", true}, {"posi_bus0_v_max", true},         {"posi_bus0_a_acc", true},
            {"posi_bus0_a_dec", true},   {"posi_bus0_start_delay", false}, {"posi_bus0_a_acc_jerkfree", false}};
        int e = 0;
        for (const auto& [name, is_signed] : fields) {
            // For set 63 and posi_bus0_v_max this gives 1 * 6 + 1 = 7, the same index
            // show_travel_times uses.
            const std::size_t at = static_cast<std::size_t>(profile * e_count + e++);
            m_seq.read(QLatin1String(name), ReadKind::value, is_signed,
                       [at](std::uint32_t raw) { glob()->zuba_profiles[at] = static_cast<std::int32_t>(raw); });
        }
        m_seq.read(QStringLiteral("posi_bus0_ctrl"), ReadKind::value, false, [](std::uint32_t) {});
    }
    // The hold is released only after the pointer is back. The local step then clears the load
    // latches and loads formats and units before the state changes to updating.
    m_seq.write(ptr, false, [this] { return m_pointer; }).release().local([this] {
        m_iit_latch = {};
        set_strings();
        show_travel_times();
        set_state(prog_update, what_ctr);
    });
}

// Built once and run again and again.
void TIstwert_zuba::build_cycle()
{
    // A value whose read brought none shows none (TLiveReads).
    TLiveReads& r = m_live;
    const QString n_act = QStringLiteral("ssel_n_act_disp"), n_ref = QStringLiteral("ssel_n_ref"),
                  curr = QStringLiteral("currc_i_q_act"), pos = QStringLiteral("psel_x_act"),
                  iit_mot = QStringLiteral("currc_iit_mot_level"), iit_pwr = QStringLiteral("currc_iit_pwr_level"),
                  uzk = QStringLiteral("ioh_uzk_volt");
    // The lambdas copy the object names because they outlive this function's local variables. Each
    // display step goes through m_live.show with the names of the reads it depends on.
    r.read(m_seq, n_act, true, m_n_act, {lab1_speed_act})
        .local([this, n_act] { m_live.show(lab1_speed_act, {n_act}, [this] { show_speed(lab1_speed_act, m_n_act); }); });
    r.read(m_seq, n_ref, true, m_n_ref, {lab1_speed_ref})
        .local([this, n_ref] { m_live.show(lab1_speed_ref, {n_ref}, [this] { show_speed(lab1_speed_ref, m_n_ref); }); });
    r.read(m_seq, curr, true, m_curr, {lab1_curr_A}).local([this, curr] {
        m_live.show(lab1_curr_A, {curr}, [this] {
            // The scaled current is divided by the square root of 2 to give the RMS value: 14.14 A
            // is shown as 10.00 A.
            const double a = m_curr / factor(u_curr) / std::sqrt(2.0);
            show_number(lab1_curr_A, Format("%6.2f A ", a), a, QStringLiteral(" A "));
        });
        // Stands outside m_live.show, so new travel times do not depend on a current being shown.
        // The flag is taken back before the redraw, which makes one change cause one
        // recalculation.
        if (glob()->zuba_profiles_changed) {
            glob()->zuba_profiles_changed = false;
            show_travel_times();
        }
    });
    r.read(m_seq, pos, true, m_pos, {lab1_pos}).local([this, pos] {
        m_live.show(lab1_pos, {pos}, [this] {
            const double x = glob()->phys_units_neu ? glob()->phys_units_neu->calc_to_display(quantity_x, m_pos) : m_pos;
            show_number(lab1_pos, Format(m_pos_format, x), x, QLatin1Char(' ') + m_pos_unit);
        });
    });
    r.read(m_seq, iit_mot, false, store_in(m_iit_mot), {gau_iit_mot});
    // Both gauges are drawn after the second read, each with its own latch: slot 0 for the motor,
    // slot 1 for the servo.
    r.read(m_seq, iit_pwr, false, store_in(m_iit_pwr), {gau_iit_ser}).local([this, iit_mot, iit_pwr] {
        relayout();
        m_live.show(gau_iit_mot, {iit_mot}, [this] { show_iit(gau_iit_mot, m_iit_latch[0], m_iit_mot); });
        m_live.show(gau_iit_ser, {iit_pwr}, [this] { show_iit(gau_iit_ser, m_iit_latch[1], m_iit_pwr); });
    });
    r.read(m_seq, uzk, true, m_uzk, {lab1_ZK_volt}).local([this, uzk] {
        m_live.show(lab1_ZK_volt, {uzk}, [this] {
            const double u = m_uzk / factor(u_volt);
            show_number(lab1_ZK_volt, Format("%6.0f V", u), u, QStringLiteral(" V"));
        });
    });
    // The condition is constantly true, so the cycle starts over from its first step until the
    // sequence is cleared, as win_reset does.
    m_seq.again_from(0, [] { return true; });
}

// Without a global object or processor nothing is stepped. Both builders are handed over as
// callbacks, so they must not assume they run on every call.
std::uint8_t TIstwert_zuba::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    step_read_then_watch(*this, *g->commproc, m_seq, [this] { build_first_read(); }, [this] { build_cycle(); });
    return 0;
}

void menu_istanzeige_zuba(bool open)
{
    switch_task_window<TIstwert_zuba>(QStringLiteral("istanzeige_zuba"), open);
}

}  // namespace tvx
