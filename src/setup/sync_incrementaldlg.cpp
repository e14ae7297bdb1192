#include "setup/sync_incrementaldlg.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/statusregister.h"
#include "core/uutil.h"
#include "ui/listcombobox.h"
#include "setup/setuprows.h"
#include "ui/inbox.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tvx {

namespace {

const QString k_ctrl = QStringLiteral("emu_ctrl");
const QString k_lines = QStringLiteral("emu_enc_line_cnt");
const QString k_offset = QStringLiteral("emu_enc_offset");
const QString k_num = QStringLiteral("enc_sync_num");
const QString k_div = QStringLiteral("enc_sync_div");
const QString k_pins = QStringLiteral("ioh_pins_used");
constexpr int k_feature_sync = 2;
constexpr int k_marker_bit = 1;

bool power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

TForm_sync_incremental::TForm_sync_incremental(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_sync_incremental"));

    urg_activate = new TUpdateRadioGroup(this);
    urg_activate->setObjectName(QStringLiteral("urg_activate"));
    urg_activate->set_Items({QString(), QString()});
    gb_emu_aktiv = new QGroupBox(this);
    gb_emu_aktiv->setObjectName(QStringLiteral("gb_emu_aktiv"));
    ucb_emu_aktiv = new TUpdateCheckbox(gb_emu_aktiv);
    ucb_emu_aktiv->setObjectName(QStringLiteral("ucb_emu_aktiv"));
    (new QVBoxLayout(gb_emu_aktiv))->addWidget(ucb_emu_aktiv);

    gb_encoder = new QGroupBox(this);
    gb_encoder->setObjectName(QStringLiteral("gb_encoder"));
    lab_striche = new QLabel(gb_encoder);
    ucob_Striche = new TClosedListCombobox(gb_encoder);
    ucob_Striche->setObjectName(QStringLiteral("ucob_Striche"));
    ucob_Striche->setMinimumWidth(110);
    pan_lastlimit = new QWidget(gb_encoder);
    pan_lastlimit->setObjectName(QStringLiteral("pan_lastlimit"));
    lab_lastlimit = new QLabel(pan_lastlimit);
    lab1_increments = new QLabel(pan_lastlimit);
    lab1_increments->setObjectName(QStringLiteral("lab1_increments"));
    auto* lastlimit = new QHBoxLayout(pan_lastlimit);
    lastlimit->setContentsMargins(0, 0, 0, 0);
    lastlimit->addWidget(lab_lastlimit);
    lastlimit->addWidget(lab1_increments);
    lastlimit->addStretch(1);
    lab_increments = new QLabel(gb_encoder);
    in_increments = new TInbox(gb_encoder);
    in_increments->setObjectName(QStringLiteral("in_increments"));
    in_increments->set_Scrollbar_visible(false);
    ucb_AB_dout1_2 = new TUpdateCheckbox(gb_encoder);
    ucb_AB_dout1_2->setObjectName(QStringLiteral("ucb_AB_dout1_2"));
    lab_offset = new QLabel(gb_encoder);
    in_offset = new TInbox(gb_encoder);
    in_offset->setObjectName(QStringLiteral("in_offset"));
    ucb_abspur = new TUpdateCheckbox(gb_encoder);
    ucb_abspur->setObjectName(QStringLiteral("ucb_abspur"));
    ucb_null = new TUpdateCheckbox(gb_encoder);
    ucb_null->setObjectName(QStringLiteral("ucb_null"));
    ucb_drehricht = new TUpdateCheckbox(gb_encoder);
    ucb_drehricht->setObjectName(QStringLiteral("ucb_drehricht"));

    gb_signalform = new QGroupBox(gb_encoder);
    gb_signalform->setObjectName(QStringLiteral("gb_signalform"));
    urb_a_b = new TUpdateRadioButton(gb_signalform);
    urb_a_b->setObjectName(QStringLiteral("urb_a_b"));
    urb_clk_dir = new TUpdateRadioButton(gb_signalform);
    urb_clk_dir->setObjectName(QStringLiteral("urb_clk_dir"));
    auto* signal = new QHBoxLayout(gb_signalform);
    signal->addWidget(urb_a_b);
    signal->addWidget(urb_clk_dir);
    signal->addStretch(1);

    gb_gear_factor = new QGroupBox(gb_encoder);
    gb_gear_factor->setObjectName(QStringLiteral("gb_gear_factor"));
    lab_gear_counter = new QLabel(gb_gear_factor);
    in_gear_counter = new TInbox(gb_gear_factor);
    in_gear_counter->setObjectName(QStringLiteral("in_gear_counter"));
    lab_gear_denominator = new QLabel(gb_gear_factor);
    in_gear_denominator = new TInbox(gb_gear_factor);
    in_gear_denominator->setObjectName(QStringLiteral("in_gear_denominator"));
    for (TInbox* in : {in_gear_counter, in_gear_denominator}) {
        in->set_Scrollbar_visible(false);
        in->set_Decimals(0);
    }
    auto* gear = new QGridLayout(gb_gear_factor);
    gear->addWidget(lab_gear_counter, 0, 0);
    gear->addWidget(in_gear_counter, 0, 1);
    gear->addWidget(lab_gear_denominator, 1, 0);
    gear->addWidget(in_gear_denominator, 1, 1);
    gear->setColumnStretch(1, 1);

    auto* values = new QGridLayout;
    values->addWidget(lab_striche, 0, 0);
    values->addWidget(ucob_Striche, 0, 1);
    values->addWidget(pan_lastlimit, 1, 0, 1, 2);
    values->addWidget(lab_increments, 2, 0);
    values->addWidget(in_increments, 2, 1);
    values->addWidget(lab_offset, 3, 0);
    values->addWidget(in_offset, 3, 1);
    values->setColumnStretch(1, 1);
    auto* encoder = new QVBoxLayout(gb_encoder);
    encoder->addLayout(values);
    encoder->addWidget(ucb_AB_dout1_2);
    encoder->addWidget(ucb_abspur);
    encoder->addWidget(ucb_null);
    encoder->addWidget(ucb_drehricht);
    encoder->addWidget(gb_signalform);
    encoder->addWidget(gb_gear_factor);
    encoder->addSpacing(8);
    // Room the window keeps from a larger layout goes below the controls, not between them.
    encoder->addStretch(1);

    gb_warning = new QGroupBox(this);
    gb_warning->setObjectName(QStringLiteral("gb_warning"));
    lab_warning = new QLabel(gb_warning);
    lab_warning->setWordWrap(true);
    lab_warning->setAutoFillBackground(true);
    QPalette yellow = lab_warning->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    lab_warning->setPalette(yellow);
    btn_save_reset = new QPushButton(gb_warning);
    btn_save_reset->setObjectName(QStringLiteral("btn_save_reset"));
    auto* warning = new QVBoxLayout(gb_warning);
    warning->addWidget(lab_warning);
    warning->addWidget(btn_save_reset, 0, Qt::AlignLeft);
    gb_warning->setVisible(false);

    okbtn = new QPushButton(this);
    okbtn->setObjectName(QStringLiteral("okbtn"));
    cancelbtn = new QPushButton(this);
    cancelbtn->setObjectName(QStringLiteral("cancelbtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_emu_aktiv);
    layout->addWidget(urg_activate);
    layout->addWidget(gb_encoder);
    layout->addWidget(gb_warning);
    layout->addStretch(1);
    layout->addLayout(make_button_row(okbtn, cancelbtn, HelpBtn));

    connect(okbtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cancelbtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(btn_save_reset, &QPushButton::clicked, this, [this] { btn_save_resetClick(); });

    const auto value = [this](const QString& object, bool is_signed, bool read, std::uint32_t mask, bool reset) {
        TSetupValue v;
        v.object = object;
        v.is_signed = is_signed;
        v.read_set = read;
        // Other windows use the other bits of the control and pin-use words.
        v.shared_mask = mask;
        v.needs_reset = reset;
        add_value(v);
    };
    value(k_ctrl, false, true, k_ctrl_bits, true);
    value(k_lines, false, true, 0, false);
    value(k_offset, true, true, 0, false);
    value(k_num, false, true, 0, false);
    value(k_div, false, true, 0, false);
    value(k_pins, false, true, k_ab_dout, false);
    value(k_lines, false, false, 0, false);
    value(k_ctrl, false, false, k_ctrl_bits, true);
    for (int i = v_abspur; i <= v_signal; ++i)
        value(k_ctrl, false, false, k_ctrl_bits, false);
    bind_input(v_ctrl, urg_activate);
    bind_input(v_lines, ucob_Striche);
    bind_input(v_offset, in_offset);
    bind_input(v_num, in_gear_counter);
    bind_input(v_div, in_gear_denominator);
    bind_input(v_pins, ucb_AB_dout1_2);
    bind_input(v_increments, in_increments);
    bind_input(v_emu_aktiv, ucb_emu_aktiv);
    bind_input(v_abspur, ucb_abspur);
    bind_input(v_null, ucb_null);
    bind_input(v_drehricht, ucb_drehricht);
    // The two signal-form buttons switch together; the CLK/DIR button stands for both.
    bind_input(v_signal, urb_clk_dir);
    set_dispatch_order({v_lines, v_increments, v_offset, v_ctrl, v_emu_aktiv, v_abspur, v_null, v_drehricht, v_signal,
                        v_pins, v_num, v_div});
    set_restore_order({v_lines, v_offset, v_ctrl, v_num, v_div, v_pins});
    set_rules({TSetupRule::close, TSetupRule::restoring, TSetupRule::ok, TSetupRule::inputs, TSetupRule::rereads,
               TSetupRule::save_reset});
    set_marker_bit(k_marker_bit);
    set_marker_read_after_first_read();
    // A drive that has to reinitialise its power stage takes longer to come back.
    set_restart_delay(std::function<std::uint32_t()>([] {
        TGlob* g = glob();
        return g && g->statusregister && g->statusregister->long_reset_needed() ? 17000u : 5000u;
    }));

    add_caption(ucb_emu_aktiv, tx::activate_incremental_encoder_498);
    add_caption(gb_encoder, tx::incremental_encoder_496);
    add_caption(lab_striche, tx::number_of_increments_1592);
    add_caption(lab_lastlimit, tx::number_of_increments_per_579, cap_colon);
    // The increments input stands in for the increments per revolution shown in the other layouts.
    add_caption(lab_increments, tx::number_of_increments_per_579);
    add_caption(ucb_AB_dout1_2, tx::b_at_dout1_2_633);
    add_caption(lab_offset, tx::offset_angle_1799);
    add_caption(ucb_abspur, tx::disable_tracks_and_b_1798);
    add_caption(ucb_null, tx::suppress_zero_pulse_657);
    add_caption(ucb_drehricht, tx::reversal_of_rotation_direction_1469);
    add_caption(gb_signalform, tx::signal_form_630);
    add_caption(urb_a_b, tx::b_631);
    add_caption(urb_clk_dir, tx::clk_dir_632);
    add_caption(gb_gear_factor, tx::gear_factor_synchronization_2034);
    add_caption(lab_gear_counter, tx::gear_factor_numerator_2035);
    add_caption(lab_gear_denominator, tx::gear_factor_denominator_2036);
    add_caption(lab_warning, tx::these_settings_become_only_1922);
    add_caption(btn_save_reset, tx::save_reset_1925);
    add_caption(okbtn, tx::ok_1169);
    add_caption(cancelbtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);

    reset_window();
}

std::uint8_t TForm_sync_incremental::platform() const
{
    TGlob* g = glob();
    if (g && g->device_support)
        return g->device_support->get_platform();
    return TDevice_support::platform_quembar;
}

bool TForm_sync_incremental::sync_on() const
{
    TGlob* g = glob();
    return g && g->sync_active;
}

std::uint32_t TForm_sync_incremental::line_limit_upper() const
{
    std::uint32_t lo = 0, hi = 0;
    glob()->get_borderlimits_lw(k_lines, lo, hi);
    return hi;
}

bool TForm_sync_incremental::is_choice(std::uint32_t lines) const
{
    return std::find(m_choices.begin(), m_choices.end(), lines) != m_choices.end();
}

std::uint32_t TForm_sync_incremental::lines_from_increments() const
{
    const long double increments = std::nearbyint(in_increments->Value());
    if (increments <= 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<long double>(std::ceil(increments / 4), 0xFFFFFFFFu));
}

void TForm_sync_incremental::strings()
{
    const int item = urg_activate->ItemIndex();
    urg_activate->set_Items({get_text(tx::incremental_encoder_emulation_2030),
                             get_text(sync_on() ? tx::synchronization_x10_input_2031 : tx::x10_input_2032)});
    urg_activate->set_ItemIndex(item);
    setWindowTitle(drive_has_feature(k_feature_sync)
                       ? get_text(tx::encoder_emulation_2029)
                       : remove_char(QLatin1Char('&'), get_text(tx::incremental_encoder_emulation_1187)));
    in_offset->set_Decimals(1);
    in_offset->set_PostString(QStringLiteral(" °"));
    in_increments->set_Decimals(0);
    in_increments->set_PostString(QString());
}

void TForm_sync_incremental::reset_window()
{
    m_choices.clear();
    ucob_Striche->blockSignals(true);
    ucob_Striche->clear();
    ucob_Striche->blockSignals(false);
    m_cancel_pressed = false;
    ok_request = false;
    save_reset_request = false;
    urb_a_b->setEnabled(false);
    gb_warning->setVisible(false);

    // The controls of the edition: platforms 1 and 3 have no signal form, no increments input
    // and no A/B on the outputs; platform 1 only switches the emulation on and off.
    const bool p4 = platform() == TDevice_support::platform_wzn325;
    const bool p1 = platform() == TDevice_support::platform_kvl2;
    const bool sync = drive_has_feature(k_feature_sync);
    // Until the drive tells the mode, platform 4 shows the emulation's controls: the window
    // starts at the size of one layout, not of all of them at once.
    ucb_AB_dout1_2->setVisible(p4);
    lab_increments->setVisible(false);
    in_increments->setVisible(false);
    gb_signalform->setVisible(false);
    urg_activate->setVisible(sync);
    gb_gear_factor->setVisible(sync);
    gb_emu_aktiv->setVisible(p1 && !sync);
}

void TForm_sync_incremental::set_units()
{
    in_offset->set_prop_factor(glob()->phys_units_neu->get_factor(u_rotor_win));
    in_offset->set_Decimals(1);
    in_offset->set_PostString(QStringLiteral(" °"));
    // Four increments per line.
    in_increments->set_prop_factor(0.25L);
    in_increments->set_Decimals(0);
    for (TInbox* in : {in_gear_counter, in_gear_denominator})
        in->set_prop_factor(glob()->phys_units_neu->get_factor(u_none));
}

void TForm_sync_incremental::set_ranges()
{
    TGlob& g = *glob();
    std::uint32_t lo = 0, hi = 0;
    m_choices.clear();
    if (g.get_borderlimits_lw(k_lines, lo, hi)) {
        // Powers of two from the lower limit up (counted wide, so the doubling cannot wrap).
        for (std::uint64_t n = lo; lo != 0 && n <= hi; n *= 2)
            m_choices.push_back(static_cast<std::uint32_t>(n));
        in_increments->set_int_limits(lo, hi);
    }
    in_increments->set_changes_protected(10, 100);
    QStringList items;
    for (std::uint32_t n : m_choices)
        items << QString::number(n);
    ucob_Striche->blockSignals(true);
    ucob_Striche->clear();
    ucob_Striche->addItems(items);
    ucob_Striche->blockSignals(false);

    std::int32_t ilo = 0, ihi = 0;
    if (g.get_borderlimits_int(k_offset, ilo, ihi))
        in_offset->set_int_limits(ilo, ihi);
    in_offset->autoscale_fine(1000, 10);
    const std::pair<TInbox*, const QString*> gears[2] = {{in_gear_counter, &k_num}, {in_gear_denominator, &k_div}};
    for (const auto& [in, object] : gears) {
        if (g.get_borderlimits_lw(*object, lo, hi))
            in->set_int_limits(lo, hi);
        in->autoscale_fine(1, 10);
    }
}

void TForm_sync_incremental::first_read_done()
{
    urb_a_b->setEnabled(true);
    m_write_max = false;
    m_replaced = false;
    // A line count the emulation cannot put out is replaced by the largest one at once (with
    // the increments input the drive takes any count).
    const std::uint32_t ctrl = work[v_ctrl].set;
    const bool increments_shown = platform() == TDevice_support::platform_wzn325 && !(ctrl & k_emulation) &&
                                  (ctrl & k_clk_dir);
    const std::uint32_t upper = line_limit_upper();
    // A count (or a control word) the drive did not give says nothing about the drive.
    const bool known = !value_unread(v_lines) && !value_unread(v_ctrl);
    if (known && !increments_shown && !power_of_two(work[v_lines].set) && power_of_two(upper)) {
        work[v_lines].set = upper;
        m_replaced = true;
        // Cancel brings the drive's own count back.
        written = true;
        error_msg(QStringLiteral("sync_incremental: error - the line count value is invalid. The maximum value is "
                                 "being written."));
    }
}

void TForm_sync_incremental::add_after_first_read(TDriveSequence& seq)
{
    // Nothing goes to the drive on opening unless its line count had to be replaced.
    seq.write(k_lines, false, [this] { return work[v_lines].set; });
    seq.only_if([this] { return m_replaced; });
    // The marker comes after the line count, and the Save & Reset note follows it.
    add_marker_read(seq);
    seq.local([this] { show_warning(); });
}

void TForm_sync_incremental::show_line_count(std::uint32_t lines)
{
    const auto it = std::find(m_choices.begin(), m_choices.end(), lines);
    ucob_Striche->setCurrentIndex(it == m_choices.end() ? -1 : static_cast<int>(it - m_choices.begin()));
    if (ucob_Striche->isEditable())
        ucob_Striche->setEditText(QString::number(lines));
}

void TForm_sync_incremental::apply_layout(bool emulation, bool clk_dir)
{
    const bool increments = !emulation && clk_dir;
    ucb_AB_dout1_2->setVisible(emulation);
    ucb_null->setVisible(!increments);
    pan_lastlimit->setVisible(!increments);
    lab_increments->setVisible(increments);
    in_increments->setVisible(increments);
    gb_signalform->setVisible(!emulation);
    if (ucob_Striche->isEditable() != increments) {
        const bool changed = ucob_Striche->changed();
        ucob_Striche->setEditable(increments);
        ucob_Striche->set_changed(changed);
    }
    ucob_Striche->setEnabled(!increments);
    fit_window();
}

void TForm_sync_incremental::calc_values(int direction)
{
    const bool sync = sync_on();
    const std::uint8_t p = platform();
    if (direction == 0) {
        std::uint32_t lines = work[v_lines].set;
        const int index = ucob_Striche->currentIndex();
        if (!ucob_Striche->isEditable() && index >= 0 && index < static_cast<int>(m_choices.size()))
            lines = m_choices[static_cast<std::size_t>(index)];
        if (!in_increments->isHidden())
            lines = lines_from_increments();
        work[v_lines].set = lines;
        work[v_increments].set = lines;
        work[v_offset].set = static_cast<std::uint32_t>(static_cast<std::int32_t>(in_offset->i64_value()));
        std::uint32_t ctrl = work[v_ctrl].set;
        set_bit(ctrl, 0, !ucb_abspur->isChecked());
        if (!sync) {
            set_bit(ctrl, 1, !ucb_null->isChecked());
            set_bit(ctrl, 2, ucb_drehricht->isChecked());
        } else {
            if (urg_activate->ItemIndex() == 0) {
                error_msg(get_text(tx::simultaneous_operation_of_2037));
                urg_activate->set_ItemIndex(1);
            }
            set_bit(ctrl, 5, !ucb_null->isChecked());
            set_bit(ctrl, 6, ucb_drehricht->isChecked());
        }
        set_bit(ctrl, 7, urg_activate->ItemIndex() == 0);
        work[v_num].set = static_cast<std::uint32_t>(in_gear_counter->i64_value());
        work[v_div].set = static_cast<std::uint32_t>(in_gear_denominator->i64_value());
        if (p == TDevice_support::platform_kvl2)
            set_bit(ctrl, 7, ucb_emu_aktiv->isChecked());
        if (p == TDevice_support::platform_wzn325) {
            set_bit(ctrl, 8, urb_clk_dir->isChecked());
            set_bit(work[v_pins].set, 4, ucb_AB_dout1_2->isChecked());
        }
        for (int v : {v_ctrl, v_emu_aktiv, v_abspur, v_null, v_drehricht, v_signal})
            work[static_cast<std::size_t>(v)].set = ctrl;
        return;
    }

    const std::uint32_t ctrl = work[v_ctrl].set;
    const std::uint32_t lines = work[v_lines].set;
    show_input(v_ctrl, [this, ctrl] { urg_activate->set_ItemIndex((ctrl & k_emulation) ? 0 : 1); });
    if (p == TDevice_support::platform_wzn325) {
        if (!urb_clk_dir->changed()) {
            ((ctrl & k_clk_dir) ? urb_clk_dir : urb_a_b)->setChecked(true);
            urb_clk_dir->clear_changed();
            urb_a_b->clear_changed();
        }
        apply_layout(urg_activate->ItemIndex() == 0, urb_clk_dir->isChecked());
    }
    show_input(v_lines, [this, lines] { show_line_count(lines); });
    if (value_unread(v_lines)) {
        // No count of the drive's: no number beside it either, the line count's tip says why.
        lab1_increments->clear();
        lab1_increments->setToolTip(ucob_Striche->toolTip());
    } else {
        lab1_increments->setText(QString::number(static_cast<std::uint64_t>(lines) * 4));
        lab1_increments->setToolTip(QString());
    }
    show_input(v_offset, [this] { in_offset->set_i64_value(static_cast<std::int32_t>(work[v_offset].set)); });
    show_input(v_abspur, [this, ctrl] { ucb_abspur->setChecked(!(ctrl & k_tracks)); });
    show_input(v_null, [this, ctrl, sync] { ucb_null->setChecked(!(ctrl & (sync ? k_sync_zero : k_emu_zero))); });
    show_input(v_drehricht,
               [this, ctrl, sync] { ucb_drehricht->setChecked((ctrl & (sync ? k_sync_reverse : k_emu_reverse)) != 0); });
    gb_gear_factor->setEnabled(sync);
    in_gear_counter->setEnabled(sync);
    in_gear_denominator->setEnabled(sync);
    if (p == TDevice_support::platform_wzn325) {
        show_input(v_pins, [this] { ucb_AB_dout1_2->setChecked((work[v_pins].set & k_ab_dout) != 0); });
        show_input(v_increments, [this, lines] {
            in_increments->set_i64_value(lines);
            // A number that no choice holds stands in the box as text.
            if (ucob_Striche->isEditable() && !ucob_Striche->changed()) {
                show_line_count(lines_from_increments());
                ucob_Striche->clear_changed();
            }
        });
    }
    if (!drive_has_feature(k_feature_sync)) {
        const bool emulation = urg_activate->ItemIndex() == 0;
        for (QWidget* w : std::initializer_list<QWidget*>{ucob_Striche, ucb_null, ucb_drehricht, in_offset})
            w->setEnabled(emulation);
    }
    if (p == TDevice_support::platform_kvl2) {
        show_input(v_emu_aktiv, [this, ctrl] { ucb_emu_aktiv->setChecked((ctrl & k_emulation) != 0); });
        gb_encoder->setEnabled((ctrl & k_emulation) != 0);
    }
    show_input(v_num, [this] { in_gear_counter->set_i64_value(work[v_num].set); });
    show_input(v_div, [this] { in_gear_denominator->set_i64_value(work[v_div].set); });
    show_warning();
}

void TForm_sync_incremental::show_warning()
{
    bool visible = false;
    if (marker_supported())
        visible = marker_set();
    else
        visible = ((work[v_ctrl].set ^ saved[v_ctrl].set) & k_emulation) && proc().get_com_mode() == cm_serial;
    if (gb_warning->isHidden() == visible) {
        gb_warning->setVisible(visible);
        fit_window();
    }
}

void TForm_sync_incremental::CancelBtnClick()
{
    if (m_cancel_pressed)
        return;
    m_cancel_pressed = true;
    TSetupForm::CancelBtnClick();
}

void TForm_sync_incremental::on_write(int value)
{
    const auto pending_only = [this](int v) {
        for (int i : {v_lines, v_increments, v_ctrl, v_emu_aktiv, v_abspur, v_null, v_drehricht, v_signal})
            reread_pending[static_cast<std::size_t>(i)] = false;
        reread_pending[static_cast<std::size_t>(v)] = true;
    };
    switch (value) {
    case v_lines:
    case v_increments:
        ucob_Striche->clear_changed();
        in_increments->clear_changed();
        pending_only(v_lines);
        break;
    case v_ctrl:
    case v_emu_aktiv:
    case v_abspur:
    case v_null:
    case v_drehricht:
    case v_signal: {
        // A new mode or signal form: the focus leaves the controls, so a half-typed entry counts.
        if (value == v_ctrl || value == v_signal || urg_activate->changed() || urb_clk_dir->changed() ||
            urb_a_b->changed())
            okbtn->setFocus();
        for (TDriveInput* in : std::initializer_list<TDriveInput*>{ucb_emu_aktiv, ucb_abspur, ucb_null, ucb_drehricht,
                                                                   urg_activate, urb_clk_dir, urb_a_b})
            in->clear_changed();
        pending_only(v_ctrl);
        break;
    }
    default: break;
    }
}

bool TForm_sync_incremental::check_line_count()
{
    m_write_max = false;
    if (platform() != TDevice_support::platform_wzn325 || is_choice(lines_from_increments()))
        return true;
    if (msg_dlg(get_text(tx::line_count_value_invalid_634), mt_warning, mb_yes | mb_no) != mr_yes)
        return false;
    m_write_max = true;
    work[v_lines].set = line_limit_upper();
    work[v_increments].set = work[v_lines].set;
    return true;
}

void TForm_sync_incremental::add_write_steps(int value, TDriveSequence& seq)
{
    switch (value) {
    case v_lines:
    case v_increments:
        seq.write(k_lines, false, [this] { return work[v_lines].set; });
        return;
    case v_ctrl:
    case v_emu_aktiv:
    case v_abspur:
    case v_null:
    case v_drehricht:
    case v_signal:
        // No: nothing is written, and the read-back shows the drive's values again.
        seq.decide([this] { return check_line_count(); });
        seq.write(k_lines, false, [this] { return work[v_lines].set; });
        seq.only_if([this] { return m_write_max; });
        add_value_write(v_ctrl, seq);
        return;
    default: add_value_write(value, seq); return;
    }
}

void TForm_sync_incremental::reread_done(int value)
{
    switch (value) {
    case v_ctrl:
        if (!ucb_abspur->changed() && !ucb_null->changed() && !ucb_drehricht->changed())
            show_values();
        glob()->reset_io_dialogs();
        break;
    case v_pins:
        show_values();
        glob()->reset_io_dialogs();
        break;
    default: show_values(); break;
    }
}

bool menu_sync_incremental()
{
    return open_task_window<TForm_sync_incremental>(QStringLiteral("sync_incremental"));
}

}  // namespace tvx
