#include "setup/stromreglerdlg.h"

#include "core/formatter.h"
#include "core/glob.h"
#include "setup/setuprows.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

const QString k_gain_q = QStringLiteral("currc_ctrl_gain_q");
const QString k_time_q = QStringLiteral("currc_ctrl_time_q");
constexpr int k_kind_gain = 0;
constexpr int k_kind_time = 14;

double factor(int kind) { return glob()->phys_units_neu->get_factor(kind); }

}  // namespace

TStromreglerdlg::TStromreglerdlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TStromreglerdlg"));

    gb_stromreg = new QGroupBox(this);
    gb_stromreg->setObjectName(QStringLiteral("gb_stromreg"));
    lab_verstaerkung = new QLabel(gb_stromreg);
    in_verstaerkung = new TInbox(gb_stromreg);
    in_verstaerkung->setObjectName(QStringLiteral("in_verstaerkung"));
    lab_ist_verstaerkung = new QLabel;
    lab_ist_verstaerkung->setObjectName(QStringLiteral("lab_ist_verstaerkung"));
    pan_green_verstaerkung = make_internal_panel(lab_ist_verstaerkung, gb_stromreg);
    pan_green_verstaerkung->setObjectName(QStringLiteral("pan_green_verstaerkung"));
    lab_zeitkonstante = new QLabel(gb_stromreg);
    in_zeitkonstante = new TInbox(gb_stromreg);
    in_zeitkonstante->setObjectName(QStringLiteral("in_zeitkonstante"));
    Lab_ist_zeitkonstante = new TLabelLimit;
    Lab_ist_zeitkonstante->setObjectName(QStringLiteral("Lab_ist_zeitkonstante"));
    Lab_ist_zeitkonstante->set_FormatString(QStringLiteral(" %.2f ms"));
    pan_green_zeitkonstante = make_internal_panel(Lab_ist_zeitkonstante, gb_stromreg);
    pan_green_zeitkonstante->setObjectName(QStringLiteral("pan_green_zeitkonstante"));
    Lab_Warnung = new QLabel(gb_stromreg);
    Lab_Warnung->setObjectName(QStringLiteral("Lab_Warnung"));
    Lab_Warnung->setWordWrap(true);
    Lab_Warnung->setVisible(false);

    auto* grid = new QGridLayout(gb_stromreg);
    add_value_row(grid, 0, lab_verstaerkung, in_verstaerkung, pan_green_verstaerkung);
    add_value_row(grid, 1, lab_zeitkonstante, in_zeitkonstante, pan_green_zeitkonstante);
    grid->addWidget(Lab_Warnung, 2, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 130);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_stromreg);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    TSetupValue gain;
    gain.object = k_gain_q;
    gain.read_intern = true;
    gain.also_written = {QStringLiteral("currc_ctrl_gain_d")};
    add_value(gain);
    TSetupValue time;
    time.object = k_time_q;
    time.read_intern = true;
    time.also_written = {QStringLiteral("currc_ctrl_time_d")};
    add_value(time);
    bind_input(v_gain, in_verstaerkung);
    bind_input(v_time, in_zeitkonstante);
    set_reread(v_gain, {{v_gain, ReadKind::intern}, {v_time, ReadKind::intern}});
    set_reread(v_time, {{v_time, ReadKind::intern}, {v_time, ReadKind::value}});
    set_first_read_limits({k_time_q, k_gain_q});
    set_commissioning_bits(0x100);
    set_help_topic(2);
    add_internal_panel(pan_green_verstaerkung);
    add_internal_panel(pan_green_zeitkonstante);

    add_caption(this, tx::current_controller_442);
    add_caption(lab_verstaerkung, tx::gain_171);
    add_caption(lab_zeitkonstante, tx::time_constant_172);
    add_caption(Lab_Warnung, tx::actual_time_constant_can_1901);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TStromreglerdlg::set_units()
{
    in_verstaerkung->set_prop_factor(factor(k_kind_gain));
    in_verstaerkung->set_Decimals(2);
    in_zeitkonstante->set_prop_factor(factor(k_kind_time));
    in_zeitkonstante->set_Decimals(2);
    in_zeitkonstante->set_PostString(QStringLiteral(" ms"));
}

void TStromreglerdlg::set_ranges()
{
    TGlob& g = *glob();
    std::uint32_t lo = 0, hi = 0;
    g.get_borderlimits_lw(k_gain_q, lo, hi);
    in_verstaerkung->set_int_limits(lo, hi);
    in_verstaerkung->autoscale_fine(1000, 10);
    g.get_borderlimits_lw(k_time_q, lo, hi);
    in_zeitkonstante->set_int_limits(lo, hi);
    in_zeitkonstante->autoscale_fine(1000, 10);
    Lab_ist_zeitkonstante->set_MinValue(static_cast<double>(in_zeitkonstante->get_min()));
    Lab_ist_zeitkonstante->set_MaxValue(static_cast<double>(in_zeitkonstante->get_max()));
}

void TStromreglerdlg::take_inputs()
{
    work[v_gain].set = static_cast<std::uint32_t>(in_verstaerkung->i64_value());
    work[v_time].set = static_cast<std::uint32_t>(in_zeitkonstante->i64_value());
}

void TStromreglerdlg::show_values()
{
    show_time_constant({lab_zeitkonstante, in_zeitkonstante, pan_green_zeitkonstante, Lab_ist_zeitkonstante, Lab_Warnung},
                       known_intern(v_time), work[v_time].set, glob()->show_expert_items());
    show_input(v_gain, [this] { in_verstaerkung->set_i64_value(work[v_gain].set); });
    show_intern(v_gain, lab_ist_verstaerkung,
                [this] { lab_ist_verstaerkung->setText(Format(" %-.2f ", work[v_gain].intern / factor(k_kind_gain))); });
    show_input(v_time, [this] { in_zeitkonstante->set_i64_value(work[v_time].set); });
    show_intern(v_time, Lab_ist_zeitkonstante,
                [this] { Lab_ist_zeitkonstante->set_Value(work[v_time].intern / factor(k_kind_time)); });
}

void TStromreglerdlg::add_after_write(int value, TDriveSequence& seq)
{
    // The drive's limits of the time constant depend on the gain.
    if (value == v_gain)
        seq.read_limits(k_time_q);
}

void TStromreglerdlg::reread_done(int value)
{
    if (value == v_gain) {
        // The time range follows the new limits; the time field shows the drive's value in it.
        set_ranges();
        clear_mark(v_time);
    }
    show_values();
}

bool menu_stromreg(int mode)
{
    (void)mode;
    return open_task_window<TStromreglerdlg>(QStringLiteral("stromreg"));
}

}  // namespace tvx
