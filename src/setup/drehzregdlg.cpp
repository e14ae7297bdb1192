/*
 * Shows and edits three speed-controller values of the drive: the gain, the time constant and the
 * filter of the actual speed. The constructor registers the values and ties each to its input
 * field. show_values turns the raw numbers in work into display units and keeps the controller
 * kind in m_pi; take_inputs goes the other way and lets m_pi decide how an entered time constant
 * is treated. A written gain makes add_after_write fetch new limits for the time constant and run
 * set_ranges again, so the fields follow the drive.
 */
#include "setup/drehzregdlg.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "setup/setuprows.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tvx {

namespace {

const QString k_gain = QStringLiteral("spdc_ctrl_gain");
const QString k_time = QStringLiteral("spdc_ctrl_time");
const QString k_filter = QStringLiteral("ssel_time_c_n_act_filter");
constexpr int k_kind_gain = 0;
constexpr int k_kind_time = 14;

// Raw drive units per display unit: raw numbers are divided by it for display, and entries are
// multiplied by it before they go to the record.
double factor(int kind) { return glob()->phys_units_neu->get_factor(kind); }

void limits(const QString& object, std::uint32_t& lo, std::uint32_t& hi) { glob()->get_borderlimits_lw(object, lo, hi); }

// A time in milliseconds as the drive counts it (0.1 microseconds), rounded.
std::uint32_t drive_time(double ms) { return round_to_uint(ms * factor(k_kind_time)); }

// Milliseconds limits of a time object with `decimals` decimals, inside the drive's limits.
void set_time_range(Tscrollnumber* field, const QString& object, int decimals)
{
    std::uint32_t lo = 0, hi = 0;
    limits(object, lo, hi);
    field->set_silent(true);
    // Both limits are rounded inwards so that a limit shown with few decimals still converts to a
    // raw number inside the drive's range. With 10000 raw units per millisecond and two decimals,
    // a lower limit of 1234 is 0.1234 ms and becomes 0.13 ms; an upper limit of 56789 is 5.6789 ms
    // and becomes 5.67 ms.
    field->set_MinValue(round_decimals_up(lo / factor(k_kind_time), decimals));
    field->set_MaxValue(round_decimals_down(hi / factor(k_kind_time), decimals));
    field->set_silent(false);
}

}  // namespace

TDrehzRegDlg::TDrehzRegDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TDrehzRegDlg"));

    gb_drehzahl = new QGroupBox(this);
    gb_drehzahl->setObjectName(QStringLiteral("gb_drehzahl"));
    lab_verstaerkung = new QLabel(gb_drehzahl);
    in_drehver = new TInbox(gb_drehzahl);
    in_drehver->setObjectName(QStringLiteral("in_drehver"));
    Lab_ist_drehver = new QLabel;
    Lab_ist_drehver->setObjectName(QStringLiteral("Lab_ist_drehver"));
    pan_green_verstaerkung = make_internal_panel(Lab_ist_drehver, gb_drehzahl);
    pan_green_verstaerkung->setObjectName(QStringLiteral("pan_green_verstaerkung"));

    lab_zeitconst = new QLabel(gb_drehzahl);
    in_drehzeit = new Tscrollnumber(gb_drehzahl);
    in_drehzeit->setObjectName(QStringLiteral("in_drehzeit"));
    in_drehzeit->set_Fraktal(2);
    in_drehzeit->set_PostString(QStringLiteral(" ms"));
    Lab_ist_drehzeitkonstante = new TLabelLimit;
    Lab_ist_drehzeitkonstante->setObjectName(QStringLiteral("Lab_ist_drehzeitkonstante"));
    Lab_ist_drehzeitkonstante->set_FormatString(QStringLiteral(" %.2f ms"));
    pan_green_zeitkonstante = make_internal_panel(Lab_ist_drehzeitkonstante, gb_drehzahl);
    pan_green_zeitkonstante->setObjectName(QStringLiteral("pan_green_zeitkonstante"));

    lab_filter = new QLabel(gb_drehzahl);
    in_drehfilter = new Tscrollnumber(gb_drehzahl);
    in_drehfilter->setObjectName(QStringLiteral("in_drehfilter"));
    in_drehfilter->set_Fraktal(1);
    in_drehfilter->set_PostString(QStringLiteral(" ms"));
    Lab_ist_drehfilter = new QLabel;
    Lab_ist_drehfilter->setObjectName(QStringLiteral("Lab_ist_drehfilter"));
    pan_filter = make_internal_panel(Lab_ist_drehfilter, gb_drehzahl);
    pan_filter->setObjectName(QStringLiteral("pan_filter"));

    Lab_Warnung = new QLabel(gb_drehzahl);
    Lab_Warnung->setObjectName(QStringLiteral("Lab_Warnung"));
    Lab_Warnung->setWordWrap(true);
    Lab_Warnung->setAutoFillBackground(true);
    QPalette yellow = Lab_Warnung->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    Lab_Warnung->setPalette(yellow);
    Lab_Warnung->setVisible(false);

    auto* grid = new QGridLayout(gb_drehzahl);
    add_value_row(grid, 0, lab_verstaerkung, in_drehver, pan_green_verstaerkung);
    add_value_row(grid, 1, lab_zeitconst, in_drehzeit, pan_green_zeitkonstante);
    add_value_row(grid, 2, lab_filter, in_drehfilter, pan_filter);
    grid->addWidget(Lab_Warnung, 3, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 130);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_drehzahl);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // The order must match the enum v_gain, v_time, v_filter, because the calls below and work[]
    // address a value by its position in this list.
    for (const QString& object : {k_gain, k_time, k_filter}) {
        TSetupValue v;
        v.object = object;
        v.read_intern = true;
        add_value(v);
    }
    bind_input(v_gain, in_drehver);
    bind_input(v_time, in_drehzeit);
    bind_input(v_filter, in_drehfilter);
    // Writing the gain also rereads the internal time constant, since the drive's limits for it
    // move with the gain.
    set_reread(v_gain, {{v_gain, ReadKind::intern}, {v_time, ReadKind::intern}});
    set_reread(v_time, {{v_time, ReadKind::intern}, {v_time, ReadKind::value}});
    set_reread(v_filter, {{v_filter, ReadKind::intern}});
    set_first_read_limits({k_time, k_gain});
    set_commissioning_bits(0x800);
    set_help_topic(32);
    add_internal_panel(pan_green_verstaerkung);
    add_internal_panel(pan_green_zeitkonstante);
    add_internal_panel(pan_filter);

    add_caption(this, tx::speed_controller_213);
    add_caption(lab_verstaerkung, tx::gain_171);
    add_caption(lab_zeitconst, tx::time_constant_172);
    add_caption(lab_filter, tx::actual_speed_filter_338, cap_colon);
    add_caption(Lab_Warnung, tx::actual_time_constant_can_1901);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TDrehzRegDlg::set_units()
{
    // The gain field holds raw integers and scales them with this factor, which is why show_values
    // and take_inputs exchange its raw value without converting.
    in_drehver->set_prop_factor(factor(k_kind_gain));
    in_drehver->set_Decimals(2);
}

void TDrehzRegDlg::set_ranges()
{
    std::uint32_t lo = 0, hi = 0;
    limits(k_gain, lo, hi);
    in_drehver->set_int_limits(lo, hi);
    in_drehver->autoscale_fine(1000, 10);
    set_time_range(in_drehzeit, k_time, 2);
    in_drehzeit->autoscale_fine(10);
    // The label takes over the field's rounded limits, so this has to follow set_time_range.
    Lab_ist_drehzeitkonstante->set_MinValue(in_drehzeit->MinValue());
    Lab_ist_drehzeitkonstante->set_MaxValue(in_drehzeit->MaxValue());
    set_time_range(in_drehfilter, k_filter, 1);
    in_drehfilter->autoscale_fine(1);
}

void TDrehzRegDlg::show_values()
{
    // The kind found here stays in m_pi until the next call, and take_inputs works with that
    // stored kind rather than deriving it anew.
    m_pi = show_time_constant({lab_zeitconst, in_drehzeit, pan_green_zeitkonstante, Lab_ist_drehzeitkonstante,
                               Lab_Warnung},
                              known_intern(v_time), work[v_time].set, glob()->show_expert_items());
    const double ft = factor(k_kind_time);
    show_input(v_gain, [this] { in_drehver->set_i64_value(work[v_gain].set); });
    show_input(v_time, [this, ft] {
        in_drehzeit->set_silent(true);
        in_drehzeit->set_Value(work[v_time].set / ft);
        in_drehzeit->set_silent(false);
    });
    show_input(v_filter, [this, ft] { in_drehfilter->set_Value(work[v_filter].set / ft); });
    // Unlike the input field, this plain label knows no factor, so the raw gain is divided here.
    show_intern(v_gain, Lab_ist_drehver,
                [this] { Lab_ist_drehver->setText(Format(" %-.2f ", work[v_gain].intern / factor(k_kind_gain))); });
    show_intern(v_time, Lab_ist_drehzeitkonstante, [this, ft] { Lab_ist_drehzeitkonstante->set_Value(work[v_time].intern / ft); });
    show_intern(v_filter, Lab_ist_drehfilter,
                [this, ft] { Lab_ist_drehfilter->setText(Format(" %-.1f ms", work[v_filter].intern / ft)); });
}

void TDrehzRegDlg::take_inputs()
{
    std::uint32_t lo = 0, hi = 0;
    limits(k_gain, lo, hi);
    // Only the upper limit is applied to the gain; lo is filled along with it and is first needed
    // after the next call, for the time constant.
    work[v_gain].set = std::min(static_cast<std::uint32_t>(in_drehver->i64_value()), hi);

    limits(k_time, lo, hi);
    const std::uint32_t b = drive_time(in_drehzeit->Value());
    // For a PI controller the entry is just capped: 12.5 ms at 10000 raw units per millisecond is
    // 125000, and with hi at 100000 it is stored as 100000. Otherwise the entry must lie within lo
    // to hi and the internal time constant must still be 0. If that internal value has become
    // non-zero since m_pi was stored, neither branch runs and the set value stays.
    if (m_pi)
        work[v_time].set = std::min(b, hi);
    else if (work[v_time].intern == 0 && b >= lo && b <= hi)
        work[v_time].set = b;
    // A P controller keeps its time constant when the entry lies outside the drive's limits.

    const double filter = std::clamp(in_drehfilter->Value(), in_drehfilter->MinValue(), in_drehfilter->MaxValue());
    // The field's limits were already rounded inwards, so a clamped entry stays within the drive's
    // raw limits after conversion. set_ranges must have run before, as std::clamp needs a lower
    // bound that is not above the upper one.
    work[v_filter].set = drive_time(filter);
}

void TDrehzRegDlg::add_after_write(int value, TDriveSequence& seq)
{
    if (value != v_gain)
        return;
    // The drive's limits of the time constant depend on the gain: new limits, and an entry in
    // the time field made against the old ones is dropped.
    seq.read_limits(k_time);
    // This runs as a later step of the sequence, once the limits have been read. Calling
    // set_ranges directly in this method would still work with the old ones.
    seq.local([this] {
        set_ranges();
        clear_mark(v_time);
    });
}

bool menu_drehdlg(int mode)
{
    (void)mode;
    return open_task_window<TDrehzRegDlg>(QStringLiteral("drehdlg"));
}

}  // namespace tvx
