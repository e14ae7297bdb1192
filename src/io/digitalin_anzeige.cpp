#include "io/digitalin_anzeige.h"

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

TForm_InfoDIN::TForm_InfoDIN(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_InfoDIN"));

    gb_inputs = new QGroupBox(this);
    auto* grid = new QGridLayout(gb_inputs);
    for (int i = 0; i < 10; ++i) {
        led_din[i] = make_kit_led(gb_inputs);
        led_din[i]->setObjectName(QStringLiteral("led_din%1").arg(i));
        lab_din[i] = new QLabel(QStringLiteral("DIN%1").arg(i), gb_inputs);
        lab_din_func[i] = new QLabel(QStringLiteral("--"), gb_inputs);
        lab_din_func[i]->setObjectName(QStringLiteral("lab_din%1_func").arg(i));
        lab_din_func[i]->setMinimumWidth(220);
        grid->addWidget(led_din[i], i, 0);
        grid->addWidget(lab_din[i], i, 1);
        grid->addWidget(lab_din_func[i], i, 2);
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
    layout->addWidget(gb_inputs);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });

    for (const char* o : {"ioh_pins_used", "can_options", "emu_ctrl", "can_comm_active", "ioh_din", "stat_conf2_1"}) {
        TSetupValue v;
        v.object = QLatin1String(o);
        if (v.object == QLatin1String("can_comm_active")) {
            v.read_set = false;
            v.intern_online = true;
        }
        add_value(v);
    }
    set_rules({TSetupRule::ok, TSetupRule::cyclic});
    add_caption(OKBtn, tx::ok_1169);
    add_caption(HelpBtn, tx::help_149);
}

std::uint8_t TForm_InfoDIN::ser_Update()
{
    // Live levels need the drive on the serial line: on a file or without a drive the window
    // closes at once.
    TGlob* g = glob();
    if (get_state() == prog_read_basic && !busy() && g && g->com_mode() != cm_serial)
        return 1;
    return TSetupForm::ser_Update();
}

TDinWords TForm_InfoDIN::words() const
{
    TDinWords w;
    w.stat_conf2_1 = work[v_conf2].set;
    w.can_comm_active = work[v_can_active].set;
    w.ioh_din = work[v_din].set;
    w.ioh_pins_used = work[v_pins].set;
    w.can_options = work[v_can_options].set;
    w.emu_ctrl = work[v_emu_ctrl].set;
    w.ioh_dout2_1_func = m_dout_func;
    return w;
}

void TForm_InfoDIN::strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::digital_inputs_1459)) + QStringLiteral(" - ") +
                   get_text(tx::functional_overview_1463));
    gb_inputs->setTitle(QString());
    if (get_state() == prog_update) {
        compute_texts();
    } else {
        lab_din_func[6]->setText(get_text(tx::positioning_287) + QStringLiteral(": ") + get_text(tx::start_1465));
        lab_din_func[7]->setText(get_text(tx::din7_limit_switch_0_100));
        lab_din_func[8]->setText(get_text(tx::din8_limit_switch_1_101));
    }
}

void TForm_InfoDIN::reset_window()
{
    TGlob* g = glob();
    const bool dev_4386 =
        g && g->device_support && g->device_support->get_device_type() == TDevice_support::device_1122;
    // This device has only DIN4 and DIN9.
    for (int i = 0; i < 10; ++i) {
        const bool shown = !dev_4386 || i == 4 || i == 9;
        led_din[i]->setVisible(shown);
        lab_din[i]->setVisible(shown);
        lab_din_func[i]->setVisible(shown);
    }
    m_eval.clear();
    m_dout_func = 0;
}

void TForm_InfoDIN::first_read_done()
{
    // The output functions come with the first cyclic pass.
    m_eval.evaluate(words());
    compute_texts();
}

void TForm_InfoDIN::compute_texts()
{
    const QStringList texts = din_function_texts(words(), m_eval.conditions());
    for (int i = 0; i < 10; ++i)
        lab_din_func[i]->setText(texts[i]);
}

void TForm_InfoDIN::set_leds()
{
    const std::uint32_t pins = work[v_pins].set;
    for (int n = 0; n < 10; ++n) {
        // DIN0..DIN3 are inputs only while the analog pins serve as such.
        const bool on = test_bit(m_din_shown, static_cast<std::uint16_t>(n)) &&
                        (n > 3 || test_bit(pins, static_cast<std::uint16_t>(n)));
        set_led_value(led_din[n], on);
    }
}

void TForm_InfoDIN::add_cyclic_steps(TDriveSequence& seq)
{
    seq.read(QStringLiteral("ioh_din"), ReadKind::value, false, [this](std::uint32_t raw) {
        work[v_din].set = raw;
        m_din_shown = raw;
    });
    TGlob* g = glob();
    if (g && g->device_support && g->device_support->get_platform() == TDevice_support::platform_kvl2) {
        seq.read(QStringLiteral("emu_ctrl"), ReadKind::value, false, [this](std::uint32_t emu) {
            // Pins that the encoder emulation or nothing uses show no level.
            if (test_bit(emu, 7))
                m_din_shown &= ~0x0Cu;
            const QString inactive = get_text(tx::inactive_190);
            if (lab_din_func[4]->text() == inactive)
                m_din_shown &= ~0x10u;
            if (lab_din_func[5]->text() == inactive)
                m_din_shown &= ~0x20u;
        });
    }
    seq.read(QStringLiteral("ioh_dout2_1_func"), ReadKind::value, false, [this](std::uint32_t raw) {
        m_dout_func = raw;
        if (m_eval.evaluate(words()))
            compute_texts();
        set_leds();
    });
}

bool menu_digitalIN_anzeige(int unused)
{
    (void)unused;
    // A second request leaves the open window as it is.
    TGlob* g = glob();
    if (!g || !g->tasklist || g->tasklist->task_exists(QStringLiteral("digitalIN_anzeige")))
        return false;
    return open_task_window<TForm_InfoDIN>(QStringLiteral("digitalIN_anzeige"));
}

}  // namespace tvx
