#include "io/digitalout_anzeige.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "ui/indicators.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

constexpr int k_value_func = 0;

}  // namespace

TForm_InfoDOUT::TForm_InfoDOUT(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_InfoDOUT"));

    gb_outputs = new QGroupBox(this);
    auto* grid = new QGridLayout(gb_outputs);
    for (int i = 0; i < 4; ++i) {
        led_dout[i] = make_kit_led(gb_outputs);
        led_dout[i]->setObjectName(QStringLiteral("led_dout%1").arg(i));
        lab_dout[i] = new QLabel(QStringLiteral("DOUT%1").arg(i), gb_outputs);
        lab_dout_func[i] = new QLabel(gb_outputs);
        lab_dout_func[i]->setObjectName(QStringLiteral("lab_dout%1_func").arg(i));
        lab_dout_func[i]->setMinimumWidth(220);
        grid->addWidget(led_dout[i], i, 0);
        grid->addWidget(lab_dout[i], i, 1);
        grid->addWidget(lab_dout_func[i], i, 2);
    }
    grid->setColumnStretch(2, 1);

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(HelpBtn);
    OKBtn->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_outputs);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });

    TSetupValue func;
    func.object = QStringLiteral("ioh_dout2_1_func");
    add_value(func);
    set_rules({TSetupRule::ok, TSetupRule::cyclic});
    add_caption(gb_outputs, tx::standard_outputs_1765);
    add_caption(lab_dout_func[0], tx::controller_ready_for_operation_229);
    add_caption(lab_dout_func[3], tx::holding_brake_unlock_2010);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(HelpBtn, tx::help_149);
}

std::uint8_t TForm_InfoDOUT::ser_Update()
{
    TGlob* g = glob();
    if (get_state() == prog_read_basic && !busy() && g && g->com_mode() != cm_serial)
        return 1;
    return TSetupForm::ser_Update();
}

QString TForm_InfoDOUT::function_text(std::uint32_t code)
{
    switch (code) {
    case 0: return get_text(tx::off_114);
    case 1: return get_text(tx::output_stage_active_262);
    case 2: return get_text(tx::i2t_message_2011);
    case 3: return get_text(tx::warning_2007);
    case 4: return get_text(tx::following_error_291);
    case 5: return get_text(tx::remaining_distance_message_2008);
    case 6: return get_text(tx::target_reached_264);
    case 7: return get_text(tx::homing_mode_complete_2009);
    case 8: return remove_char(QLatin1Char('&'), get_text(tx::course_program_1461));
    case 9: return get_text(tx::declared_speed_achieved_290);
    case 10: return get_text(tx::collective_error_2012);
    case 12: return get_text(tx::on_113);
    default: return {};
    }
}

void TForm_InfoDOUT::strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::digital_outputs_167)) + QStringLiteral(" - ") +
                   get_text(tx::functional_overview_1463));
    if (get_state() == prog_update)
        show_values();
}

void TForm_InfoDOUT::show_values()
{
    const std::uint32_t word = work[k_value_func].set;
    lab_dout_func[1]->setText(function_text((word & 0xFF00u) >> 8));
    lab_dout_func[2]->setText(function_text(word & 0x00FFu));
}

void TForm_InfoDOUT::reset_window()
{
    TGlob* g = glob();
    const bool dev_4386 =
        g && g->device_support && g->device_support->get_device_type() == TDevice_support::device_1122;
    // This device has only DOUT0.
    for (int i = 1; i < 4; ++i) {
        led_dout[i]->setVisible(!dev_4386);
        lab_dout[i]->setVisible(!dev_4386);
        lab_dout_func[i]->setVisible(!dev_4386);
    }
}

void TForm_InfoDOUT::add_cyclic_steps(TDriveSequence& seq)
{
    seq.read(QStringLiteral("ioh_dout_data"), ReadKind::value, false, [this](std::uint32_t levels) {
        for (int n = 0; n < 4; ++n)
            set_led_value(led_dout[n], test_bit(levels, static_cast<std::uint16_t>(n)));
    });
}

bool menu_digitalOUT_anzeige()
{
    // A second request leaves the open window as it is.
    TGlob* g = glob();
    if (!g || !g->tasklist || g->tasklist->task_exists(QStringLiteral("DigitalOUT_anzeige")))
        return false;
    return open_task_window<TForm_InfoDOUT>(QStringLiteral("DigitalOUT_anzeige"));
}

}  // namespace tvx
