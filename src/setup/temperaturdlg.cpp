/*
 * Builds the motor-temperature window and converts between its controls and two drive objects, the
 * I/O control word and the temperature threshold. The constructor registers three values and binds
 * each to an input; the control word is held twice, once for the sensor kind and once for the
 * type. calc_values(1) decodes the record into the controls and calc_values(0) packs them back.
 * The two copies of the word must agree, so first_read_done and reread_done copy the kind's entry
 * to the type's, and calc_values(0) sets both.
 */
#include "setup/temperaturdlg.h"

#include "core/device_support.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/listcombobox.h"
#include "setup/setuprows.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tvx {

namespace {

const QString k_control = QStringLiteral("ioh_control");
const QString k_temp_max = QStringLiteral("ioh_mot_temp_max");
constexpr int k_feature_sensor_types = 7;
constexpr int k_kind_temp = 13;
// Type bits (bit 6 always included) for the list positions 0 to 3.
constexpr std::array<std::uint32_t, 4> k_type_bits{0x60, 0x50, 0x40, 0x70};

bool sensor_types() { return glob()->has_feature(k_feature_sensor_types); }
// Raw drive units per displayed degree: showing divides by it, taking an input multiplies by it.
// With a factor of 10, a raw threshold of 1200 shows as 120.
double factor() { return glob()->phys_units_neu->get_factor(k_kind_temp); }

}  // namespace

TForm_Temperatur::TForm_Temperatur(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_Temperatur"));

    urg_sensor = new TUpdateRadioGroup(this);
    urg_sensor->setObjectName(QStringLiteral("urg_sensor"));
    // The item index doubles as the sensor kind in calc_values: 0 none, 1 analogue, 2 digital.
    // strings() must therefore fill in the texts in that order.
    urg_sensor->set_Items({QString(), QString(), QString()});
    Gr_ana_sen = new QGroupBox(this);
    Gr_ana_sen->setObjectName(QStringLiteral("Gr_ana_sen"));
    Lab_sensortyp = new QLabel(Gr_ana_sen);
    ucb_analog_typ = new TClosedListCombobox(Gr_ana_sen);
    ucb_analog_typ->setObjectName(QStringLiteral("ucb_analog_typ"));
    lab_temp_max = new QLabel(Gr_ana_sen);
    in_temp_max = new Tscrollnumber(Gr_ana_sen);
    in_temp_max->setObjectName(QStringLiteral("in_temp_max"));
    in_temp_max->set_Fraktal(1);
    in_temp_max->set_PostString(QStringLiteral(" °C"));
    auto* grid = new QGridLayout(Gr_ana_sen);
    grid->addWidget(Lab_sensortyp, 0, 0);
    grid->addWidget(ucb_analog_typ, 0, 1);
    grid->addWidget(lab_temp_max, 1, 0);
    grid->addWidget(in_temp_max, 1, 1);
    grid->setColumnMinimumWidth(1, 170);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(urg_sensor);
    layout->addWidget(Gr_ana_sen);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // The values are added in the order of the enum, whose constants index them from here on.
    TSetupValue kind;
    kind.object = k_control;
    // 0x40, 0x80 and 0x70 combine to 0xF0; bit 6 is in both the analogue flag and the type mask.
    kind.shared_mask = k_analog | k_digital | k_type_mask;
    add_value(kind);
    TSetupValue max;
    max.object = k_temp_max;
    max.is_signed = true;
    add_value(max);
    // Read once with the kind; its read-back reads the word into the kind's entry too.
    TSetupValue type;
    type.object = k_control;
    type.read_set = false;
    type.shared_mask = k_type_mask;
    add_value(type);
    bind_input(v_kind, urg_sensor);
    bind_input(v_max, in_temp_max);
    bind_input(v_type, ucb_analog_typ);
    set_reread(v_type, {{v_kind, ReadKind::value}});
    // The kind's bits include the type's: the word goes back once, then the threshold.
    set_restore_order({v_kind, v_max});
    set_first_read_limits({k_temp_max});
    set_commissioning_bits(0x200);

    add_caption(this, tx::temperature_monitoring_1487, cap_no_amp);
    add_caption(urg_sensor, tx::motor_temperature_373);
    add_caption(Gr_ana_sen, tx::analog_motor_temperature_sensor_617);
    add_caption(Lab_sensortyp, tx::type_1378);
    add_caption(lab_temp_max, tx::temperature_threshold_716);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TForm_Temperatur::strings()
{
    urg_sensor->set_Items({get_text(tx::no_motor_temperature_sensor_616), get_text(tx::analog_motor_temperature_sensor_617),
                           get_text(tx::digital_motor_temperature_sensor_618)});
    fill_type_list();
}

// Rebuilds the list without it counting as a choice by the user: signals stay blocked while it is
// cleared and refilled, and the changed flag is put back afterwards.
void TForm_Temperatur::fill_type_list()
{
    // An empty list has index -1, which becomes 0 here.
    const int position = std::max(0, ucb_analog_typ->currentIndex());
    const bool changed = ucb_analog_typ->changed();
    ucb_analog_typ->blockSignals(true);
    ucb_analog_typ->clear();
    // The types are offered only for an analogue sensor; otherwise the list stands at the plain type.
    if (glob() && sensor_types() && urg_sensor->ItemIndex() == 1) {
        ucb_analog_typ->addItems({get_text(tx::kty_81_82_210_2166), get_text(tx::kty_81_82_110_2167),
                                  get_text(tx::kty_83_110_120_2168), get_text(tx::kty_84_130_150_2169)});
        ucb_analog_typ->setCurrentIndex(std::min(position, ucb_analog_typ->count() - 1));
    } else {
        ucb_analog_typ->addItem(get_text(tx::kty_82_2170));
        ucb_analog_typ->setCurrentIndex(0);
    }
    ucb_analog_typ->blockSignals(false);
    ucb_analog_typ->set_changed(changed);
}

void TForm_Temperatur::enable_analog(bool on)
{
    Gr_ana_sen->setEnabled(on);
    ucb_analog_typ->setEnabled(on);
    in_temp_max->setEnabled(on);
    lab_temp_max->setEnabled(on);
    Lab_sensortyp->setEnabled(on);
}

void TForm_Temperatur::reset_window() { Gr_ana_sen->setEnabled(false); }

// The limits are kept in raw units, because calc_values(0) clamps the threshold after converting
// it; only the input field gets them divided by the factor.
void TForm_Temperatur::set_ranges()
{
    std::int32_t lo = 0, hi = 0;
    if (glob()->get_borderlimits_int(k_temp_max, lo, hi)) {
        m_lower = lo;
        m_upper = hi;
    } else {
        m_lower = 0;
        m_upper = 100;
    }
    in_temp_max->set_silent(true);
    in_temp_max->set_MinValue(m_lower / factor());
    in_temp_max->set_MaxValue(m_upper / factor());
    in_temp_max->autoscale();
    in_temp_max->set_silent(false);
}

// The type is not read by itself, so its entry and its opening value are taken from the kind's
// before anything is shown.
void TForm_Temperatur::first_read_done()
{
    work[v_type] = work[v_kind];
    copy_opening(v_type, v_kind);
}

void TForm_Temperatur::reread_done(int value)
{
    // Both entries hold the same word: what the drive answered for one holds for the other.
    if (value == v_type)
        work[v_type] = work[v_kind];
    else if (value == v_kind)
        work[v_type] = work[v_kind];
    show_values();
}

void TForm_Temperatur::calc_values(int mode)
{
    std::uint32_t word = work[v_kind].set;
    if (mode == 0) {
        // The type goes in before the kind is applied, since the kind may clear it again. Without
        // the sensor-types feature the list is not consulted, and an analogue sensor keeps bits 4
        // and 5 as they were.
        if (sensor_types()) {
            const int pos = ucb_analog_typ->currentIndex();
            std::uint32_t bits = 0;
            if (pos >= 0 && pos < static_cast<int>(k_type_bits.size()))
                bits = k_type_bits[static_cast<std::size_t>(pos)];
            else
                error_msg(QStringLiteral("fatal error 3 in TForm_Temperatur.calc_values: invalid ComboBox.ItemIndex"));
            set_bits_masked(word, k_type_mask, bits);
        }
        switch (urg_sensor->ItemIndex()) {
        case 1:
            word = (word & ~k_digital) | k_analog;
            break;
        case 2:
            // Clearing the type mask also clears bit 6, so no type survives beside the digital
            // flag: 0x1060 becomes 0x1080.
            word = (word & ~(k_analog | k_type_mask)) | k_digital;
            break;
        default:
            word &= ~(k_analog | k_digital | k_type_mask);
            break;
        }
        work[v_kind].set = word;
        work[v_type].set = word;
        // Rounding comes before the clamp, so the stored raw value cannot leave the limits, even
        // by a rounding step.
        const std::int32_t raw = std::clamp(round_to_int(in_temp_max->Value() * factor()), m_lower, m_upper);
        work[v_max].set = static_cast<std::uint32_t>(raw);
        return;
    }

    // Bit 6 counts 1 and bit 7 counts 2, giving the radio index directly: 0x50 gives 1, 0x80 gives
    // 2. Both bits together contradict each other; that is reported and shown as no sensor, while
    // the word itself stays unchanged.
    int kind = ((word & k_analog) ? 1 : 0) + ((word & k_digital) ? 2 : 0);
    if (kind == 3) {
        error_msg(QStringLiteral("fatal error 1 in TForm_Temperatur.calc_values"));
        kind = 0;
    }
    show_input(v_kind, [this, kind] { urg_sensor->set_ItemIndex(kind); });
    // Taken from the radio group rather than from the word, so the enabled controls match the kind
    // on display.
    const bool analog = urg_sensor->ItemIndex() == 1;
    enable_analog(analog);
    show_input(v_type, [this, word, analog] {
        fill_type_list();
        if (!analog || !sensor_types())
            return;
        // A masked word of 0x50 selects position 1. With bit 6 set all four combinations of bits 4
        // and 5 are in the table, so the search fails only when that bit is missing.
        const auto* it = std::find(k_type_bits.begin(), k_type_bits.end(), word & k_type_mask);
        if (it == k_type_bits.end())
            error_msg(QStringLiteral("fatal error 2 in TForm_Temperatur.calc_values: unknown analog temperature sensor"));
        else
            ucb_analog_typ->setCurrentIndex(static_cast<int>(it - k_type_bits.begin()));
    });
    const double shown = static_cast<std::int32_t>(work[v_max].set) / factor();
    show_input(v_max, [this, shown] { in_temp_max->set_Value(shown); });
}

bool menu_temperatur(int mode)
{
    (void)mode;
    return open_task_window<TForm_Temperatur>(QStringLiteral("temperatur"));
}

}  // namespace tvx
