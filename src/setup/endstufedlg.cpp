/*
 * Lets the user choose between two clock frequencies held in one bit of a drive word, and warns
 * while the change still needs a save and restart. calc_values maps that bit to the radio group
 * and back, and also refreshes the frequency text and the warning. After a write, on_write
 * remembers the change and may offer the reset button, whose click asks the base form for the save
 * and reset.
 */
#include "setup/endstufedlg.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "setup/setuprows.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

constexpr int k_feature_output_stage = 4;

}  // namespace

TendstufeDlg::TendstufeDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TendstufeDlg"));

    urg_takt = new TUpdateRadioGroup(this);
    urg_takt->setObjectName(QStringLiteral("urg_takt"));
    urg_takt->set_Columns(2);
    // The order is fixed by calc_values, which takes index 1 as 20 kHz and any other index as 10
    // kHz.
    urg_takt->set_Items({QStringLiteral("10 kHz"), QStringLiteral("20 kHz")});

    gb_warning = new QGroupBox(this);
    gb_warning->setObjectName(QStringLiteral("gb_warning"));
    gb_warning->setAutoFillBackground(true);
    QPalette yellow = gb_warning->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    gb_warning->setPalette(yellow);
    lab_reset = new QLabel(gb_warning);
    lab_reset->setWordWrap(true);
    but_reset = new QPushButton(gb_warning);
    but_reset->setObjectName(QStringLiteral("but_reset"));
    // The button stays hidden until on_write shows it, even if the warning box around it is
    // already visible.
    but_reset->setVisible(false);
    auto* warning = new QVBoxLayout(gb_warning);
    warning->addWidget(lab_reset);
    warning->addWidget(but_reset, 0, Qt::AlignLeft);
    gb_warning->setVisible(false);

    // Created by the form but never shown.
    gb_sin_komm = new QGroupBox(this);
    ucb_sin_komm = new TUpdateCheckbox(gb_sin_komm);
    gb_sin_komm->setVisible(false);
    gb_info = new QGroupBox(this);
    lab_info_takt = new QLabel(gb_info);
    gb_info->setVisible(false);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(urg_takt);
    layout->addWidget(gb_warning);
    layout->addWidget(gb_sin_komm);
    layout->addWidget(gb_info);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });
    connect(but_reset, &QPushButton::clicked, this, [this] { but_resetClick(); });

    TSetupValue ctrl;
    ctrl.object = QStringLiteral("currc_ctrl");
    // The other bits of the control word belong to other settings.
    ctrl.shared_mask = k_bit_20khz;
    ctrl.needs_reset = true;
    add_value(ctrl);
    bind_input(v_ctrl, urg_takt);
    set_marker_bit(k_marker_bit);
    set_help_topic(26);
    set_rules({TSetupRule::restoring, TSetupRule::close, TSetupRule::ok, TSetupRule::save_reset, TSetupRule::inputs,
               TSetupRule::rereads});

    add_caption(this, tx::power_stage_1293, cap_no_amp);
    add_caption(ucb_sin_komm, tx::enhanced_sine_commutation_1361);
    add_caption(urg_takt, tx::clock_frequency_1294);
    add_caption(but_reset, tx::save_reset_1925);
    add_caption(lab_reset, tx::these_settings_become_only_1922);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TendstufeDlg::strings()
{
    lab_info_takt->clear();
    m_info_format = get_text(tx::for_controller_type_clock_607);
    // The format is stored in every state, but the text is filled in only in prog_update; before
    // that, calc_values does it through show_info.
    if (get_state() == prog_update)
        show_info();
}

void TendstufeDlg::show_info() { lab_info_takt->setText(Format(m_info_format, m_frequency)); }

void TendstufeDlg::calc_values(int direction)
{
    std::uint32_t& word = work[v_ctrl].set;
    if (direction == 0) {
        // Only bit 8 is touched, so the rest of the word goes back as it was read: 0x0043 becomes
        // 0x0143 for 20 kHz, and 0x0143 becomes 0x0043 for 10 kHz.
        if (urg_takt->ItemIndex() == 1)
            word |= k_bit_20khz;
        else
            word &= ~k_bit_20khz;
        return;
    }
    const bool fast = (word & k_bit_20khz) != 0;
    show_input(v_ctrl, [this, fast] { urg_takt->set_ItemIndex(fast ? 1 : 0); });
    // Set outside the show_input step, so the frequency follows the word in the record and not the
    // radio group.
    m_frequency = fast ? 20 : 10;
    show_info();
    // Where the marker is supported it decides alone, so the warning can show without a change
    // made in this window. Otherwise only a write made through this window object is known.
    gb_warning->setVisible(marker_supported() ? marker_set() : m_changed_here);
    ucb_sin_komm->set_is_changed(false);
}

void TendstufeDlg::first_read_done()
{
    ucb_sin_komm->setEnabled(true);
    TGlob* g = glob();
    // The choice is open only on a drive with the output-stage feature; without a global object it
    // stays locked.
    urg_takt->setEnabled(g && g->has_feature(k_feature_output_stage));
}

// Locked until first_read_done enables the box again.
void TendstufeDlg::reset_window() { ucb_sin_komm->setEnabled(false); }

void TendstufeDlg::on_write(int value)
{
    (void)value;
    // Set before the mode check, because calc_values needs it for the warning off the serial line
    // too.
    m_changed_here = true;
    // The command needs the drive on the line: a parameter file has nothing to save or restart.
    if (proc().get_com_mode() == cm_serial)
        but_reset->setVisible(true);
}

bool menu_endstu()
{
    return open_task_window<TendstufeDlg>(QStringLiteral("endstu"));
}

}  // namespace tvx
