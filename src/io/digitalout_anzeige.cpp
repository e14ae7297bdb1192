/*
 * Fills the four rows of the lamp window along two paths. The configured functions come from one
 * word in the working record, which show_values splits into the labels of rows 1 and 2, while a
 * cyclic read of the levels drives the lamps. Rows 0 and 3 have fixed captions set once in the
 * constructor.
 */
#include "io/digitalout_anzeige.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "ui/indicators.h"

#include <QGroupBox>
#include <QLabel>

namespace tvx {

namespace {

// Index of the word in the working record; it must match the order of the add_value calls in the
// constructor.
constexpr int k_value_func = 0;

}  // namespace

TForm_InfoDOUT::TForm_InfoDOUT(QWidget* parent) : TLampOverview(4, QStringLiteral("DOUT"), parent)
{
    setObjectName(QStringLiteral("TForm_InfoDOUT"));
    TSetupValue func;
    func.object = QStringLiteral("ioh_dout2_1_func");
    add_value(func);
    add_caption(gb_rows, tx::standard_outputs_1765);
    add_caption(function_label(0), tx::controller_ready_for_operation_229);
    add_caption(function_label(3), tx::holding_brake_unlock_2010);
}

// Codes with no case, such as 11, give an empty text, so the row then shows a lamp and a name
// only.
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
    // The function labels are not captions, so a change of language has to write them again from
    // the word already read.
    if (get_state() == prog_update)
        show_values();
}

void TForm_InfoDOUT::show_values()
{
    // The high byte belongs to DOUT1 and the low byte to DOUT2: 0x0106 gives code 1 for row 1 and
    // code 6 for row 2.
    const std::uint32_t word = work[k_value_func].set;
    function_label(1)->setText(function_text((word & 0xFF00u) >> 8));
    function_label(2)->setText(function_text(word & 0x00FFu));
}

void TForm_InfoDOUT::reset_window()
{
    TGlob* g = glob();
    // Without a program object or device support the result is false and all rows stay visible.
    const bool dev_4386 =
        g && g->device_support && g->device_support->get_device_type() == TDevice_support::device_1122;
    // This device has only DOUT0.
    for (int i = 1; i < rows(); ++i)
        show_row(i, !dev_4386);
}

bool TForm_InfoDOUT::add_cyclic_steps(TDriveSequence& seq)
{
    // Bit n of the word is the level of DOUTn: 0x5 lights lamps 0 and 2.
    seq.read(QStringLiteral("ioh_dout_data"), ReadKind::value, false, [this](std::uint32_t levels) {
        for (int n = 0; n < rows(); ++n)
            set_led_value(led(n), test_bit(levels, static_cast<std::uint16_t>(n)));
    });
    seq.if_unread([this](const QString& why) { show_leds_unread(why); });
    return true;
}

bool menu_digitalOUT_anzeige()
{
    return open_overview<TForm_InfoDOUT>(QStringLiteral("DigitalOUT_anzeige"));
}

}  // namespace tvx
