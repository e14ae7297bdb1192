/*
 * Runs the window for the angle encoder: its kind, offsets, phase sequences, commutation and the
 * feedback of the torque controller. The constructor registers the drive values, their inputs and
 * the orders of reading and restoring with TSetupForm, whose ser_Update is extended here.
 * calc_values(0) packs the inputs into the work entries; calc_values(1) unpacks them and picks the
 * layout by the encoder kind. Several inputs are bits of one drive word, so sync_copies keeps
 * their entries equal. Writing a kind also sends a marker where the drive supports one, and an
 * offset identification reports back through reread_encoder in TGlob.
 */
#include "setup/winkelgeberdlg.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/statusregister.h"
#include "core/uutil.h"
#include "setup/motiddlg.h"
#include "setup/setuprows.h"
#include "ui/inbox.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace tvx {

namespace {

const QString k_offset = QStringLiteral("eeval_enc_phi_offs");
// Encoder kind, both phase sequences and the zero pulse are bits of this one word, so four entries
// of the record name it.
const QString k_config = QStringLiteral("enc_config");
const QString k_lines_x2b = QStringLiteral("eeval_x2b_line_cnt");
const QString k_status = QStringLiteral("enc_encoder_status");
const QString k_increments = QStringLiteral("enc_hiperface_line_cnt");
const QString k_feedback = QStringLiteral("ssel_ctrl_stat");
const QString k_currc = QStringLiteral("currc_ctrl");
const QString k_poles = QStringLiteral("eeval_enc_polp_num");
const QString k_commiss = QStringLiteral("srvc_commiss_state");
const QString k_offset_x2b = QStringLiteral("eeval_enc_phi_offs_2");
const QString k_marker = QStringLiteral("rs232_para_sw_mem");

constexpr int k_kind_angle = 18;
constexpr int k_feature_incremental_hall = 5;
constexpr int k_feature_hall_six_step = 6;
constexpr int k_feature_feedback = 8;
constexpr int k_feature_gain_detect = 10;
constexpr int k_feature_gain_button = 11;
constexpr std::uint32_t k_device_no_sincos = 4386;
constexpr std::uint32_t k_device_fixed_commutation = 4373;
constexpr std::uint32_t k_long_reset_ms = 17000;
constexpr std::uint32_t k_reset_ms = 5000;

// Drive units per degree: calc_values multiplies by it when reading the offset box and divides
// when showing it. With a factor of 10, 12.5° would be stored as 125. glob() and its
// phys_units_neu have to exist before this is called, whereas platform() and device_type() return
// 0 without device support.
double angle_factor() { return glob()->phys_units_neu->get_factor(k_kind_angle); }

std::uint8_t platform()
{
    TGlob* g = glob();
    return g && g->device_support ? g->device_support->get_platform() : 0;
}

// The 0 given without device support equals none of the device types compared in this window, so
// their restrictions do not apply then.
std::uint32_t device_type()
{
    TGlob* g = glob();
    return g && g->device_support ? g->device_support->get_device_type() : 0;
}

QGroupBox* group(QWidget* parent, const char* name)
{
    auto* gb = new QGroupBox(parent);
    gb->setObjectName(QString::fromLatin1(name));
    return gb;
}

QLabel* value_label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(60);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- feedback choice

TFeedbackChoice::TFeedbackChoice(QWidget* parent) : QWidget(parent)
{
    caption = new QLabel(this);
    encoder = new TUpdateRadioButton(this);
    motor_emf = new TUpdateRadioButton(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption, 1);
    row->addWidget(encoder);
    row->addWidget(motor_emf);
}

// Changing the choice flips both buttons, so a mark on either counts, and set_changed has to clear
// both or changed() would stay true.
bool TFeedbackChoice::changed() { return encoder->changed() || motor_emf->changed(); }

void TFeedbackChoice::set_changed(bool changed)
{
    encoder->set_changed(changed);
    motor_emf->set_changed(changed);
}

TInputValue TFeedbackChoice::drive_value() { return emf() ? 1 : 0; }

void TFeedbackChoice::show_drive_value(const TInputValue& value) { set_emf(value.to_int64() != 0); }

bool TFeedbackChoice::emf() const { return motor_emf->isChecked(); }

void TFeedbackChoice::set_emf(bool on)
{
    motor_emf->setChecked(on);
    encoder->setChecked(!on);
}

// ---------------------------------------------------------------- the window

TWinkelgeberDlg::TWinkelgeberDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TWinkelgeberDlg"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    urg_geber = new TUpdateRadioGroup(Panel1);
    urg_geber->setObjectName(QStringLiteral("urg_geber"));

    gb_komm = group(Panel1, "gb_komm");
    lab_offset = new QLabel(gb_komm);
    in_res_offset = new Tscrollnumber(gb_komm);
    in_res_offset->setObjectName(QStringLiteral("in_res_offset"));
    urg_phase = new TUpdateRadioGroup(gb_komm);
    urg_phase->setObjectName(QStringLiteral("urg_phase"));
    urg_phase->set_Columns(2);
    // Blank texts reserve the two positions, so that index 0 and 1 exist before strings() fills in
    // the words of the current language.
    urg_phase->set_Items({QString(), QString()});
    urg_kommu = new TUpdateRadioGroup(gb_komm);
    urg_kommu->setObjectName(QStringLiteral("urg_kommu"));
    urg_kommu->set_Items({QString(), QString()});
    but_auto_best = new QPushButton(gb_komm);
    but_auto_best->setObjectName(QStringLiteral("but_auto_best"));
    but_auto_gain = new QPushButton(gb_komm);
    but_auto_gain->setObjectName(QStringLiteral("but_auto_gain"));
    auto* komm = new QVBoxLayout(gb_komm);
    komm->addWidget(lab_offset);
    komm->addWidget(in_res_offset);
    // The caption above the offset names it (in messages about its value, too).
    lab_offset->setBuddy(in_res_offset);
    komm->addWidget(urg_phase);
    komm->addWidget(urg_kommu);
    komm->addWidget(but_auto_best);
    komm->addWidget(but_auto_gain);
    komm->addStretch(1);

    gb_sincos = group(Panel1, "gb_sincos");
    lbl_turn = new QLabel(gb_sincos);
    lbl_single_multiturn = value_label(gb_sincos, "lbl_single_multiturn");
    lab_inc_caption = new QLabel(gb_sincos);
    lab_inc_pro_u = value_label(gb_sincos, "lab_inc_pro_u");
    lab_lines_caption = new QLabel(gb_sincos);
    lab_strichzahl = value_label(gb_sincos, "lab_strichzahl");
    auto* sincos = new QGridLayout(gb_sincos);
    sincos->addWidget(lbl_turn, 0, 0);
    sincos->addWidget(lbl_single_multiturn, 0, 1);
    sincos->addWidget(lab_inc_caption, 1, 0);
    sincos->addWidget(lab_inc_pro_u, 1, 1);
    sincos->addWidget(lab_lines_caption, 2, 0);
    sincos->addWidget(lab_strichzahl, 2, 1);
    sincos->setRowStretch(3, 1);

    gb_strichzahl_x2b = group(Panel1, "gb_strichzahl_x2b");
    lab_strichz_x2b = new QLabel(gb_strichzahl_x2b);
    in_strichz_x2b = new TInbox(gb_strichzahl_x2b);
    in_strichz_x2b->setObjectName(QStringLiteral("in_strichz_x2b"));
    lab_inc_x2b_caption = new QLabel(gb_strichzahl_x2b);
    lab1_inc_pro_u_x2b = value_label(gb_strichzahl_x2b, "lab1_inc_pro_u_x2b");
    auto* lines = new QGridLayout(gb_strichzahl_x2b);
    lines->addWidget(lab_strichz_x2b, 0, 0);
    lines->addWidget(in_strichz_x2b, 0, 1);
    lines->addWidget(lab_inc_x2b_caption, 1, 0);
    lines->addWidget(lab1_inc_pro_u_x2b, 1, 1);
    lines->setRowStretch(2, 1);

    gb_geber_x2b = group(Panel1, "gb_geber_x2b");
    lab_offset_x2b = new QLabel(gb_geber_x2b);
    in_offset_x2b = new TInbox(gb_geber_x2b);
    in_offset_x2b->setObjectName(QStringLiteral("in_offset_x2b"));
    urg_phase_x2b = new TUpdateRadioGroup(gb_geber_x2b);
    urg_phase_x2b->setObjectName(QStringLiteral("urg_phase_x2b"));
    urg_phase_x2b->set_Columns(2);
    urg_phase_x2b->set_Items({QString(), QString()});
    ucb_zero_pulse = new TUpdateCheckbox(gb_geber_x2b);
    ucb_zero_pulse->setObjectName(QStringLiteral("ucb_zero_pulse"));
    but_auto_best2 = new QPushButton(gb_geber_x2b);
    but_auto_best2->setObjectName(QStringLiteral("but_auto_best2"));
    auto* x2b = new QVBoxLayout(gb_geber_x2b);
    x2b->addWidget(lab_offset_x2b);
    x2b->addWidget(in_offset_x2b);
    lab_offset_x2b->setBuddy(in_offset_x2b);
    x2b->addWidget(urg_phase_x2b);
    x2b->addWidget(ucb_zero_pulse);
    x2b->addWidget(but_auto_best2);
    x2b->addStretch(1);

    // Created by the form but never shown: the pole count is the motor data window's.
    gb_poles = group(Panel1, "gb_poles");
    lab_poles = new QLabel(gb_poles);
    use_poles = new TUpdateSpinEdit(gb_poles);
    use_poles->setObjectName(QStringLiteral("use_poles"));
    lab_pairs = new QLabel(gb_poles);
    auto* poles = new QHBoxLayout(gb_poles);
    poles->addWidget(lab_poles);
    poles->addWidget(use_poles);
    poles->addWidget(lab_pairs);
    gb_poles->setVisible(false);

    gb_dreh_regler = group(Panel1, "gb_dreh_regler");
    p_feedback = new TFeedbackChoice(gb_dreh_regler);
    p_feedback->setObjectName(QStringLiteral("p_feedback"));
    p_feedback->encoder->setObjectName(QStringLiteral("urb_p_encoder"));
    p_feedback->motor_emf->setObjectName(QStringLiteral("urb_p_emk"));
    i_feedback = new TFeedbackChoice(gb_dreh_regler);
    i_feedback->setObjectName(QStringLiteral("i_feedback"));
    i_feedback->encoder->setObjectName(QStringLiteral("urb_i_encoder"));
    i_feedback->motor_emf->setObjectName(QStringLiteral("urb_i_emk"));
    auto* feedback = new QVBoxLayout(gb_dreh_regler);
    feedback->addWidget(p_feedback);
    feedback->addWidget(i_feedback);

    gb_warning = group(Panel1, "gb_warning");
    // A child widget fills its area with its palette's window colour only with this set; without
    // it the yellow below would not show.
    gb_warning->setAutoFillBackground(true);
    QPalette yellow = gb_warning->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    gb_warning->setPalette(yellow);
    lab_warning = new QLabel(gb_warning);
    lab_warning->setWordWrap(true);
    btn_save_reset = new QPushButton(gb_warning);
    btn_save_reset->setObjectName(QStringLiteral("btn_save_reset"));
    auto* warning = new QVBoxLayout(gb_warning);
    warning->addWidget(lab_warning);
    warning->addWidget(btn_save_reset, 0, Qt::AlignLeft);
    gb_warning->setVisible(false);

    pan_buttons = new QWidget(Panel1);
    OKBtn = new QPushButton(pan_buttons);
    CancelBtn = new QPushButton(pan_buttons);
    HelpBtn = new QPushButton(pan_buttons);
    auto* button_row = make_button_row(OKBtn, CancelBtn, HelpBtn);
    button_row->setContentsMargins(0, 0, 0, 0);
    pan_buttons->setLayout(button_row);

    // The kind list, then the groups of the kind side by side; the feedback, the Save & Reset
    // note and the buttons below them. Hidden groups take no room.
    auto* groups = new QHBoxLayout;
    groups->addWidget(gb_komm, 1);
    groups->addWidget(gb_sincos, 1);
    groups->addWidget(gb_strichzahl_x2b, 1);
    groups->addWidget(gb_geber_x2b, 1);
    auto* panel = new QVBoxLayout(Panel1);
    panel->addWidget(urg_geber);
    panel->addLayout(groups);
    panel->addWidget(gb_poles);
    panel->addWidget(gb_dreh_regler);
    panel->addWidget(gb_warning);
    panel->addStretch(1);
    panel->addWidget(pan_buttons);
    auto* layout = new QVBoxLayout(this);
    // The panel has margins of its own: a second set would take the room the window needs on
    // a 1024 x 768 screen.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });
    connect(btn_save_reset, &QPushButton::clicked, this, [this] { btn_save_resetClick(); });
    connect(but_auto_best, &QPushButton::clicked, this, [this] { but_auto_bestClick(); });
    // Both buttons start the same identification. The second one stands in for the first in layout
    // 2, where gb_komm, the first one's parent, is hidden.
    connect(but_auto_best2, &QPushButton::clicked, this, [this] { but_auto_bestClick(); });
    connect(but_auto_gain, &QPushButton::clicked, this, [this] { but_auto_gainClick(); });
    connect(use_poles, qOverload<int>(&QSpinBox::valueChanged), this, [this] { show_pairs(); });

    // The record; the order of the inputs is the order in which changes are written.
    const auto value = [this](const QString& object, bool is_signed, std::uint32_t mask, bool read) {
        // read is false for an entry that repeats a word already listed; first_read_done fills it
        // from the one that was read. A mask goes with the words of which this window sets only
        // some bits.
        TSetupValue v;
        v.object = object;
        v.is_signed = is_signed;
        v.shared_mask = mask;
        v.read_set = read;
        // A configuration the drive has limited meanwhile (another encoder kind fitted) is
        // still restored as far as the drive takes it.
        v.restore_accepts_limited = object == k_config;
        return add_value(v);
    };
    // The results are not used, so the place of each call has to agree with the v_ constant that
    // stands for it in bind_input and work. inputs_changed relies on the run from v_offset to
    // v_kommu. A new value has to go in at the same place in both.
    value(k_offset, true, 0, true);
    value(k_config, false, k_config_bits, true);
    value(k_config, false, k_config_bits, false);
    value(k_feedback, false, k_feedback_bits, true);
    value(k_feedback, false, k_feedback_bits, false);
    value(k_lines_x2b, false, 0, true);
    value(k_offset_x2b, true, 0, true);
    value(k_config, false, k_config_bits, false);
    value(k_config, false, k_config_bits, false);
    value(k_currc, false, k_block_commutation, true);
    value(k_status, false, 0, true);
    value(k_increments, false, 0, true);
    value(k_poles, false, 0, true);
    value(k_commiss, false, 0, true);
    bind_input(v_offset, in_res_offset);
    bind_display(v_status, lbl_single_multiturn);
    bind_display(v_increments, lab_inc_pro_u);
    bind_input(v_phase, urg_phase);
    bind_input(v_kind, urg_geber);
    bind_input(v_p_feedback, p_feedback);
    bind_input(v_i_feedback, i_feedback);
    bind_input(v_lines_x2b, in_strichz_x2b);
    bind_input(v_offset_x2b, in_offset_x2b);
    bind_input(v_phase_x2b, urg_phase_x2b);
    bind_input(v_zero_pulse, ucb_zero_pulse);
    bind_input(v_kommu, urg_kommu);
    // Never changed here, but written back by the restore: an offset identification finds it.
    bind_input(v_poles, use_poles);
    // A new kind changes what the drive reports about its encoder.
    set_reread(v_phase, {{v_phase, ReadKind::value}, {v_increments, ReadKind::value}});
    set_reread(v_kind, {{v_phase, ReadKind::value}, {v_increments, ReadKind::value}});
    set_reread(v_phase_x2b, {{v_phase, ReadKind::value}});
    set_reread(v_zero_pulse, {{v_phase, ReadKind::value}});
    set_reread(v_i_feedback, {{v_p_feedback, ReadKind::value}});
    set_first_read_order({v_offset, v_phase, v_kind, v_lines_x2b, v_status, v_increments, v_p_feedback, v_i_feedback,
                          v_kommu, v_poles, v_commiss, v_offset_x2b, v_phase_x2b, v_zero_pulse});
    // Each shared word is named once, through v_phase and v_p_feedback, because their values cover
    // the copies as well.
    set_restore_order({v_offset, v_phase, v_poles, v_p_feedback, v_kommu, v_lines_x2b, v_offset_x2b});
    keep_first_opening();
    set_rules({TSetupRule::restoring, TSetupRule::save_reset, TSetupRule::ok, TSetupRule::inputs,
               TSetupRule::rereads, TSetupRule::close});
    set_commissioning_bits(k_commiss_bits);
    set_marker_bit(k_marker_bit);
    set_help_topic(15);
    // A drive that checks its memory card at the start needs longer (asked after the Save &
    // Reset has read the status word).
    set_restart_delay(std::function<std::uint32_t()>([] {
        TGlob* g = glob();
        return g && g->statusregister && g->statusregister->long_reset_needed() ? k_long_reset_ms : k_reset_ms;
    }));

    add_caption(this, tx::angle_encoder_adjustments_80, cap_no_amp);
    add_caption(but_auto_best, tx::automatic_offset_detection_2014);
    add_caption(but_auto_best2, tx::auto_detect_1275);
    add_caption(but_auto_gain, tx::automatic_encoder_optimization_85);
    add_caption(urg_phase, tx::phase_sequence_1325);
    add_caption(urg_phase_x2b, tx::phase_sequence_1325);
    add_caption(urg_geber, tx::angle_encoder_1444);
    add_caption(gb_geber_x2b, tx::second_track_hall_encoder_1994);
    add_caption(ucb_zero_pulse, tx::zero_pulse_26);
    add_caption(lab_poles, tx::number_of_poles_409);
    add_caption(lab_offset, tx::offset_of_angle_encoder_168);
    add_caption(lab_offset_x2b, tx::offset_438);
    add_caption(lab_strichz_x2b, tx::number_of_increments_1592);
    add_caption(lab_inc_x2b_caption, tx::number_of_increments_per_579);
    add_caption(gb_sincos, tx::sincos_settings_1998);
    add_caption(lbl_turn, tx::sincos_configuration_1999);
    add_caption(lab_inc_caption, tx::number_of_increments_per_579);
    add_caption(lab_lines_caption, tx::number_of_increments_1592);
    add_caption(urg_kommu, tx::commutation_656);
    add_caption(gb_dreh_regler, tx::torque_controller_recirculation_412);
    add_caption(p_feedback->caption, tx::p_component_controller_via_582);
    add_caption(i_feedback->caption, tx::i_component_controller_via_583);
    add_caption(p_feedback->encoder, tx::encoder_584);
    add_caption(i_feedback->encoder, tx::encoder_584);
    add_caption(p_feedback->motor_emf, tx::motor_emk_585);
    add_caption(i_feedback->motor_emf, tx::motor_emk_585);
    add_caption(lab_warning, tx::these_settings_become_only_1922);
    add_caption(btn_save_reset, tx::save_reset_1925);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);

    // FormCreate
    in_strichz_x2b->set_Scrollbar_visible(false);
    if (!drive_has_feature(k_feature_feedback))
        gb_dreh_regler->setVisible(false);
    // The kind stays locked until first_read_done, since a pick before that would be combined with
    // a configuration word not yet read.
    urg_geber->setEnabled(false);
    setmode(0);
    adjustWindow(0);
}

// Brings the buttons to their starting state; a mode outside 0 to 2 is reported and changes
// nothing. As set_controls_enabled calls this too, the layout's own choice of buttons is lost
// until adjustWindow runs again, which is also why the constructor calls adjustWindow second.
void TWinkelgeberDlg::setmode(int mode)
{
    if (mode < 0 || mode > 2) {
        error_msg(QStringLiteral("TWinkelgeberDlg.setmode CASE ERROR"));
        return;
    }
    m_mode = mode;
    gb_poles->setVisible(false);
    but_auto_best->setVisible(true);
    but_auto_gain->setVisible(drive_has_feature(k_feature_gain_button));
    but_auto_best2->setVisible(false);
}

// The result is a win_type for adjustWindow. calc_values takes -1 as an unknown code and leaves
// the layout and the picked kind as they are. A new kind needs a case here and in kind_text, and a
// place in fill_kind_list.
int TWinkelgeberDlg::layout_of(std::uint32_t code)
{
    switch (code) {
    case k_resolver: return 0;
    case k_sincos: return 1;
    case k_hall_six_step: return 2;
    case k_incremental_hall: return 3;
    case k_analog_hall: return 4;
    default: return -1;
    }
}

QString TWinkelgeberDlg::kind_text(std::uint32_t code) const
{
    switch (code) {
    case k_resolver: return get_text(tx::resolver_2003);
    case k_sincos: return get_text(tx::sincos_2004);
    case k_hall_six_step: return get_text(tx::hall_encoder_six_step_1996);
    case k_incremental_hall: return get_text(tx::incremental_encoder_with_hall_1995);
    case k_analog_hall: return get_text(tx::analogue_hall_encoders_1993);
    default: return QString();
    }
}

// Builds the list of kinds that the connected drive offers. m_kind_codes and the items are filled
// in the same order, since selected_kind turns an item index into a code. One index can mean
// different kinds: item 1 is the analogue Hall encoder on the two Hall platforms and SinCos on the
// others.
void TWinkelgeberDlg::fill_kind_list()
{
    const std::uint8_t p = platform();
    const bool hall_platform = p == TDevice_support::platform_kvl2 || p == TDevice_support::platform_wzn325;
    m_kind_codes = {k_resolver};
    if (hall_platform)
        m_kind_codes.push_back(k_analog_hall);
    if ((p == TDevice_support::platform_kvl2 && device_type() != k_device_no_sincos) || !hall_platform)
        m_kind_codes.push_back(k_sincos);
    if (hall_platform && drive_has_feature(k_feature_hall_six_step))
        m_kind_codes.push_back(k_hall_six_step);
    if (hall_platform && drive_has_feature(k_feature_incremental_hall))
        m_kind_codes.push_back(k_incremental_hall);

    // Index and changed mark are saved across the exchange of the items, so that a change of
    // language neither loses the pick nor looks like an input. An index past the end of a shorter
    // list becomes -1.
    const int index = urg_geber->ItemIndex();
    const bool changed = urg_geber->changed();
    QStringList items;
    for (std::uint32_t code : m_kind_codes)
        items << kind_text(code);
    urg_geber->set_Items(items);
    urg_geber->set_ItemIndex(index < static_cast<int>(items.size()) ? index : -1);
    urg_geber->set_changed(changed);
}

// Gives -1 with no item picked, and calc_values and on_write then leave the kind alone. The signed
// 64-bit type holds -1 beside the full range of 32-bit codes.
std::int64_t TWinkelgeberDlg::selected_kind() const
{
    const int i = urg_geber->ItemIndex();
    if (i < 0 || i >= static_cast<int>(m_kind_codes.size()))
        return -1;
    return m_kind_codes[static_cast<std::size_t>(i)];
}

void TWinkelgeberDlg::strings()
{
    urg_phase->set_Items({get_text(tx::right_1327), get_text(tx::left_1326)});
    urg_phase_x2b->set_Items({get_text(tx::right_1327), get_text(tx::left_1326)});
    urg_kommu->set_Items({get_text(tx::block_commutation_664), get_text(tx::sine_commutation_658)});
    gb_poles->setTitle(QString());
    lbl_single_multiturn->clear();
    fill_kind_list();
    // Outside prog_update only the fixed texts are renewed. In it the value texts, such as the
    // label cleared above, have to be written again in the new language.
    if (get_state() == prog_update) {
        show_pairs();
        calc_values(1);
    }
}

// The box counts poles and the drive counts pairs: 8 in the box shows 4 pairs here.
void TWinkelgeberDlg::show_pairs() { lab_pairs->setText(Format(get_text(tx::pairs_1142), use_poles->Value() / 2)); }

// Shows the groups for one encoder kind, with win_type as layout_of gives it. Types 0, 1 and 4
// show gb_komm, to which type 1 adds the SinCos data. Type 2 shows the second-track group in its
// place, and type 3 shows gb_komm, the line count and the second track together. For type 1
// work[v_increments] must be current, as the warning may be decided from it.
void TWinkelgeberDlg::adjustWindow(int win_type)
{
    if (win_type < 0 || win_type > 4) {
        error_msg(QStringLiteral("TWinkelgeberDlg.adjustWindow: case error 1: invalid parameter win_type"));
        return;
    }
    m_win_type = win_type;
    bool warning = false;
    if (win_type == 1) {
        if (marker_supported()) {
            warning = marker_set();
        } else {
            // Drives without the marker are judged by the increments: 512, 2048 and 4096 give no
            // warning, while another count, 1024 or 0 for instance, brings it up.
            const std::uint32_t inc = work[v_increments].set;
            warning = inc != 512 && inc != 2048 && inc != 4096;
        }
    }
    gb_komm->setVisible(win_type != 2);
    gb_sincos->setVisible(win_type == 1);
    gb_strichzahl_x2b->setVisible(win_type == 3);
    gb_geber_x2b->setVisible(win_type == 2 || win_type == 3);
    but_auto_best2->setVisible(win_type == 2);
    but_auto_gain->setVisible(win_type == 4 && drive_has_feature(k_feature_gain_button));
    gb_warning->setVisible(warning);
    Panel1->setVisible(true);
    fit_window();
}

// Called with false from reset_window and with true from first_read_done. It hides the warning and
// ends with setmode, so a calc_values(1) has to follow to bring back what the layout needs.
void TWinkelgeberDlg::set_controls_enabled(bool on)
{
    TGlob* g = glob();
    but_auto_best->setEnabled(on && g && g->motid_w_supported);
    but_auto_best2->setEnabled(on && g && g->motid_w_supported);
    but_auto_gain->setEnabled(on && drive_has_feature(k_feature_gain_detect));
    urg_kommu->setEnabled(on && device_type() != k_device_fixed_commutation);
    urg_kommu->setVisible(device_type() != k_device_fixed_commutation && device_type() != k_device_no_sincos);
    gb_warning->setVisible(false);
    setmode(m_mode);
}

void TWinkelgeberDlg::reset_window() { set_controls_enabled(false); }

void TWinkelgeberDlg::set_units()
{
    in_res_offset->set_Fraktal(1);
    in_res_offset->set_PostString(QStringLiteral(" °"));
    // This box gets the factor and converts by itself, so calc_values moves plain drive units in
    // and out of it. in_res_offset gets no factor and holds degrees, which calc_values converts.
    in_offset_x2b->set_prop_factor(angle_factor());
    in_offset_x2b->set_Decimals(1);
    in_offset_x2b->set_PostString(QStringLiteral(" °"));
    in_strichz_x2b->set_prop_factor(1);
    in_strichz_x2b->set_Decimals(0);
    in_strichz_x2b->set_PostString(QString());
}

void TWinkelgeberDlg::set_ranges()
{
    TGlob* g = glob();
    std::uint32_t lo = 0, hi = 0;
    // The drive's upper limit serves for both signs. Rounding up to one decimal keeps the largest
    // drive value within the box's range: a limit of 179.96° becomes 180.0°. If the drive's limits
    // are not available, the earlier m_offset_limit stays.
    if (g->get_borderlimits_lw(k_offset, lo, hi))
        m_offset_limit = round_decimals_up(hi / angle_factor(), 1);
    in_res_offset->set_silent(true);
    in_res_offset->set_MinValue(-m_offset_limit);
    in_res_offset->set_MaxValue(m_offset_limit);
    in_res_offset->autoscale();
    in_res_offset->set_silent(false);
    if (g->get_borderlimits_lw(k_offset_x2b, lo, hi)) {
        // The cast comes before the minus: negating the unsigned hi directly would wrap, with 5
        // turning into 4294967291.
        in_offset_x2b->set_int_limits(-static_cast<std::int64_t>(hi), hi);
        in_offset_x2b->autoscale_fine(1000, 10);
    }
    if (g->get_borderlimits_lw(k_lines_x2b, lo, hi))
        in_strichz_x2b->set_int_limits(lo, hi);
    if (g->get_borderlimits_lw(k_poles, lo, hi)) {
        // The limits are in pairs and the box is in poles, hence the doubling. The cap at 1000
        // comes first so that a huge limit still fits an int: 1 and 64 give 2 to 128, and
        // 4294967295 gives 2000.
        use_poles->set_MinValue(static_cast<int>(std::min<std::uint32_t>(lo, 1000) * 2));
        use_poles->set_MaxValue(static_cast<int>(std::min<std::uint32_t>(hi, 1000) * 2));
    }
}

// Completes the record after the first read. v_phase and v_p_feedback hold the shared words then,
// so their copies are filled before the controls are enabled and an input can build on them.
void TWinkelgeberDlg::first_read_done()
{
    TGlob* g = glob();
    g->commiss_state = work[v_commiss].set;
    sync_copies(v_phase);
    sync_copies(v_p_feedback);
    // The restore point is the drive as the window found it when it opened (keep_first_opening):
    // a reset or a Save & Reset reads anew but keeps it, and a change made before still counts.
    for (int v : {v_kind, v_phase_x2b, v_zero_pulse})
        copy_opening(v, v_phase);
    copy_opening(v_i_feedback, v_p_feedback);
    written = m_written_here;
    set_controls_enabled(true);
    urg_geber->setEnabled(true);
}

// All entries of one drive word must stay equal. Had v_kind kept an old word while v_phase got a
// new phase bit, writing the kind next would send the old bit back. from may be any entry of its
// group, but it has to be the newest, as the others are overwritten.
void TWinkelgeberDlg::sync_copies(int from)
{
    if (from == v_p_feedback || from == v_i_feedback) {
        work[v_i_feedback] = work[v_p_feedback] = work[static_cast<std::size_t>(from)];
        return;
    }
    const Entry e = work[static_cast<std::size_t>(from)];
    for (int v : {v_phase, v_kind, v_phase_x2b, v_zero_pulse})
        work[static_cast<std::size_t>(v)] = e;
}

bool TWinkelgeberDlg::inputs_changed()
{
    // The loop runs on the numbering of the entries, and v_poles lies beyond v_kommu, which is why
    // ser_Update asks for it apart.
    for (int v = v_offset; v <= v_kommu; ++v)
        if (is_changed(v))
            return true;
    return false;
}

// Direction 0 takes the inputs into work; any other value shows work in the inputs. The two halves
// must use the same bits and item order, or an untouched input would change the drive's word.
void TWinkelgeberDlg::calc_values(int direction)
{
    const double f = angle_factor();
    if (direction == 0) {
        work[v_lines_x2b].set = static_cast<std::uint32_t>(in_strichz_x2b->i64_value());
        // A negative offset is stored as its 32-bit two's complement, -10 as 4294967286, and the
        // display half casts it back to a signed value.
        work[v_offset_x2b].set = static_cast<std::uint32_t>(static_cast<std::int32_t>(in_offset_x2b->i64_value()));
        work[v_offset].set = static_cast<std::uint32_t>(round_to_int(in_res_offset->Value() * f));

        // Bits 0, 1 and 12 are cleared and the rest of the word is kept. Bit 0 returns if the
        // first item, right, is picked, and bit 1 is set in every case further down. With the
        // second item, 0x1003 thus becomes 0 here.
        std::uint32_t word = work[v_phase].set & ~0x1003u;
        if (urg_phase->ItemIndex() == 0)
            word |= 0x1;
        set_bit(word, 2, urg_phase_x2b->ItemIndex() == 0);
        set_bit(word, 4, ucb_zero_pulse->isChecked());
        // The kind by its code, whatever the language of the list.
        const std::int64_t kind = selected_kind();
        // Without a picked kind the kind bits keep the drive's value, which also covers a kind
        // that the list does not offer. Otherwise the old bits are cleared first, since an OR
        // alone would mix two codes.
        if (kind >= 0) {
            word = (word & ~k_kind_mask) | static_cast<std::uint32_t>(kind);
            // The marker is only noted here, set for SinCos and cleared for other kinds;
            // add_after_write adds the step that sends it.
            if (TGlob* g = glob(); g && g->save_reset_control)
                g->save_reset_control->set_flag(k_marker_bit, kind == k_sincos);
        }
        word |= 0x2;
        work[v_phase].set = word;
        sync_copies(v_phase);

        std::uint32_t feedback = work[v_p_feedback].set;
        set_bit(feedback, 8, p_feedback->emf());
        set_bit(feedback, 9, i_feedback->emf());
        work[v_p_feedback].set = feedback;
        sync_copies(v_p_feedback);

        set_bit(work[v_kommu].set, 3, urg_kommu->ItemIndex() == 0);

        std::uint32_t lo = 1, hi = 64;
        glob()->get_borderlimits_lw(k_poles, lo, hi);
        // The pole count is limited to twice the pair range, then halved. With 1 to 64 pairs, 200
        // poles become 128 and are stored as 64, and 7 poles are stored as 3.
        const std::int64_t poles = std::clamp<std::int64_t>(std::llabs(use_poles->Value()), std::int64_t(lo) * 2,
                                                            std::int64_t(hi) * 2);
        work[v_poles].set = static_cast<std::uint32_t>(poles / 2);
        return;
    }

    const std::uint32_t word = work[v_phase].set;
    const double shown = std::clamp(static_cast<std::int32_t>(work[v_offset].set) / f, in_res_offset->MinValue(),
                                    in_res_offset->MaxValue());
    show_input(v_offset, [this, shown] { in_res_offset->set_Value(shown); });
    show_input(v_phase, [this, word] { urg_phase->set_ItemIndex((word & 0x1) ? 0 : 1); });
    show_input(v_phase_x2b, [this, word] { urg_phase_x2b->set_ItemIndex((word & 0x4) ? 0 : 1); });
    show_input(v_zero_pulse, [this, word] { ucb_zero_pulse->setChecked((word & 0x10) != 0); });

    // SinCos data first: the Save & Reset note of the layout depends on it.
    const std::uint32_t increments = work[v_increments].set;
    lab_inc_pro_u->setText(QString::number(increments));
    // Four increments make one line: 2048 increments show as 512 lines. The second track goes the
    // other way further down, from lines to increments.
    lab_strichzahl->setText(QString::number(increments / 4));
    lbl_single_multiturn->setText(get_text((work[v_status].set & 0x2) ? tx::multiturn_2006 : tx::singleturn_2005));

    const std::uint32_t kind = word & k_kind_mask;
    const int layout = layout_of(kind);
    if (layout >= 0) {
        show_input(v_kind, [this, kind] {
            // A known kind may still be absent from this drive's list; then no item is picked and
            // m_last_kind becomes -1. m_last_kind is set here because on_write compares the next
            // pick with the kind last shown.
            const auto it = std::find(m_kind_codes.begin(), m_kind_codes.end(), kind);
            urg_geber->set_ItemIndex(it == m_kind_codes.end() ? -1 : static_cast<int>(it - m_kind_codes.begin()));
            m_last_kind = selected_kind();
        });
        adjustWindow(layout);
    }

    show_input(v_poles, [this] { use_poles->set_Value(static_cast<int>(work[v_poles].set * 2)); });
    show_pairs();
    const std::uint32_t feedback = work[v_p_feedback].set;
    show_input(v_p_feedback, [this, feedback] { p_feedback->set_emf((feedback & 0x100) != 0); });
    show_input(v_i_feedback, [this, feedback] { i_feedback->set_emf((feedback & 0x200) != 0); });
    const std::uint32_t currc = work[v_kommu].set;
    show_input(v_kommu, [this, currc] { urg_kommu->set_ItemIndex((currc & k_block_commutation) ? 0 : 1); });
    const std::uint32_t lines = work[v_lines_x2b].set;
    show_input(v_lines_x2b, [this, lines] { in_strichz_x2b->set_i64_value(lines); });
    // Widened before the multiplication: 1073741824 lines times 4 would wrap to 0 in 32 bits.
    lab1_inc_pro_u_x2b->setText(QString::number(static_cast<std::uint64_t>(lines) * 4));
    const auto offset2 = static_cast<std::int32_t>(work[v_offset_x2b].set);
    show_input(v_offset_x2b, [this, offset2] { in_offset_x2b->set_i64_value(offset2); });
}

// Notes that this window has written something and, for the kind, checks the step from the
// previous one. m_last_kind must be updated after the comparison, or the old kind would be gone
// before it is looked at.
void TWinkelgeberDlg::on_write(int value)
{
    m_written_here = true;
    if (value != v_kind)
        return;
    const std::int64_t kind = selected_kind();
    if (kind < 0)
        return;
    // Resolver excitation on the lines of analogue Hall sensors can destroy them.
    if (m_last_kind == k_analog_hall && kind == k_resolver)
        error_msg(get_text(tx::connected_encoder_with_analogue_1941));
    m_last_kind = kind;
}

// Appends the marker step to the write of a kind. The word comes from save_reset_control, where
// calc_values(0) left the flag, and the mask names the one bit that belongs to this window.
// only_if ties the step to drives with the marker; for the others adjustWindow goes by the
// increments instead.
void TWinkelgeberDlg::add_after_write(int value, TDriveSequence& seq)
{
    if (value != v_kind)
        return;
    // The marker word carries the bits of other windows too.
    seq.shared_word(
        k_marker, 1u << k_marker_bit,
        [] {
            TGlob* g = glob();
            return g && g->save_reset_control ? g->save_reset_control->get_word() : 0u;
        },
        [](std::uint32_t word) {
            if (TGlob* g = glob(); g && g->save_reset_control)
                g->save_reset_control->set_word(word);
        });
    seq.only_if([] { return marker_supported(); });
}

void TWinkelgeberDlg::reread_done(int value)
{
    (void)value;
    // With a changed input in the window nothing is shown, so that the drive's values do not
    // replace what the user is entering.
    if (!inputs_changed())
        calc_values(1);
}

// Only a flag is set in the sequence. ser_Update acts on it when the base class returns 1, so the
// windows are not reset in the midst of the restore.
void TWinkelgeberDlg::add_after_restore(TDriveSequence& seq)
{
    // The other windows that show these values read them again once this one has closed
    // (the list of those windows holds this one too).
    seq.local([this] { m_reset_units = true; });
}

std::uint8_t TWinkelgeberDlg::ser_Update()
{
    TGlob* g = glob();
    if (g && get_state() == prog_update && what_ctr == 0) {
        // The identification is taken up only while the window is idle: no save, restore or OK
        // under way, no changed input and no reread waiting. Until then reread_encoder stays set
        // and is tested again at the next call, so the result is not lost.
        if (!save_reset_request && g->reread_encoder && !restoring && !ok_request && !is_changed(v_poles) && !inputs_changed() &&
                   std::none_of(reread_pending.begin(), reread_pending.end(), [](bool b) { return b; })) {
            // The identification found a new offset (and perhaps kind): read what it stored. It
            // counts as a change, so Cancel restores the values found at the opening.
            g->reread_encoder = false;
            written = true;
            m_written_here = true;
            for (int v : {v_offset, v_phase, v_offset_x2b, v_lines_x2b})
                reread_pending[static_cast<std::size_t>(v)] = true;
        }
    }
    const std::uint8_t r = TSetupForm::ser_Update();
    if (r == 1 && m_reset_units && g) {
        m_reset_units = false;
        g->reset_unit_dialogs();
    }
    return r;
}

// The result does not come back through this call: ser_Update finds it later through
// reread_encoder.
void TWinkelgeberDlg::but_auto_bestClick() { menu_motid(2); }

void TWinkelgeberDlg::but_auto_gainClick() { menu_motid(3); }

// The constructor starts the window in mode 0, so the caller's mode is set through the callback;
// setmode reports values other than 0 to 2.
bool menu_winkldlg(int mode)
{
    return open_task_window<TWinkelgeberDlg>(QStringLiteral("winkldlg"),
                                             [&](TWinkelgeberDlg& dlg) { dlg.setmode(mode); });
}

}  // namespace tvx
