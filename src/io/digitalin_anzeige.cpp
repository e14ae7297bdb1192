/*
 * Shows the levels of ten digital inputs as lamps, each with the text of its present function.
 * Each cyclic pass reads the inputs, on one platform then emu_ctrl, and last the output functions;
 * this last step evaluates the words and sets the lamps, so the order of the reads matters. The
 * reasons for failed reads are kept in m_din_unread and m_dout_unread, from which compute_texts
 * and set_leds decide what to mark as unread.
 */
#include "io/digitalin_anzeige.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "ui/indicators.h"

#include <QGroupBox>
#include <QLabel>

namespace tvx {

TForm_InfoDIN::TForm_InfoDIN(QWidget* parent) : TLampOverview(10, QStringLiteral("DIN"), parent)
{
    setObjectName(QStringLiteral("TForm_InfoDIN"));
    // Placeholder until strings or compute_texts writes a text.
    for (int i = 0; i < rows(); ++i)
        function_label(i)->setText(QStringLiteral("--"));
    for (const TSetupValue& v : din_values())
        add_value(v);
}

void TForm_InfoDIN::strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::digital_inputs_1459)) + QStringLiteral(" - ") +
                   get_text(tx::functional_overview_1463));
    gb_rows->setTitle(QString());
    if (get_state() == prog_update) {
        compute_texts();
    } else {
        // Until texts can be computed, DIN6..DIN8 show these fixed functions and the other rows
        // keep what they have.
        function_label(6)->setText(get_text(tx::positioning_287) + QStringLiteral(": ") + get_text(tx::start_1465));
        function_label(7)->setText(get_text(tx::din7_limit_switch_0_100));
        function_label(8)->setText(get_text(tx::din8_limit_switch_1_101));
    }
}

void TForm_InfoDIN::reset_window()
{
    TGlob* g = glob();
    const bool dev_4386 =
        g && g->device_support && g->device_support->get_device_type() == TDevice_support::device_1122;
    // This device has only DIN4 and DIN9.
    for (int i = 0; i < rows(); ++i)
        show_row(i, !dev_4386 || i == 4 || i == 9);
    // Drops the results of the previous drive, so that old conditions and output functions do not
    // enter the first texts.
    m_eval.clear();
    m_dout_func = 0;
    m_dout_unread.clear();
}

void TForm_InfoDIN::first_read_done()
{
    // The output functions come with the first cyclic pass.
    m_eval.evaluate(words());
    compute_texts();
}

void TForm_InfoDIN::compute_texts()
{
    // A text that follows a polled word the drive did not give shows that it could not be read.
    const QStringList texts = din_function_texts(words(), m_eval.conditions());
    const std::vector<bool> unknown = din_texts_unknown(words(), !m_din_unread.isEmpty(), !m_dout_unread.isEmpty());
    // If both reads failed, the reason for the output functions is the one shown.
    const QString why = own_text(own::value_not_read).arg(m_dout_unread.isEmpty() ? m_din_unread : m_dout_unread);
    // Built anew on each call; while it is true, the cyclic pass calls compute_texts even if
    // evaluate returns false, which clears the marks after a good read.
    m_texts_unknown = false;
    for (int i = 0; i < rows(); ++i) {
        QLabel* label = function_label(i);
        if (unknown[static_cast<std::size_t>(i)]) {
            show_value_unknown(label, why);
            m_texts_unknown = true;
            continue;
        }
        label->setText(texts[i]);
        show_value_known(label);
    }
}

void TForm_InfoDIN::set_leds()
{
    if (!m_din_unread.isEmpty()) {
        show_leds_unread(m_din_unread);
        return;
    }
    const std::uint32_t pins = work[dv_pins].set;
    for (int n = 0; n < rows(); ++n) {
        // DIN0..DIN3 are inputs only while the analog pins serve as such.
        const auto bit = static_cast<std::uint16_t>(n);
        // Example: m_din_shown 0x13 with pins 0x01 lights lamps 0 and 4; lamp 1 stays dark because
        // bit 1 of the pins word is clear.
        set_led_value(led(n), test_bit(m_din_shown, bit) && (n > 3 || test_bit(pins, bit)));
    }
}

bool TForm_InfoDIN::add_cyclic_steps(TDriveSequence& seq)
{
    seq.read(QStringLiteral("ioh_din"), ReadKind::value, false, [this](std::uint32_t raw) {
        work[dv_din].set = raw;
        // Set afresh from the raw word on each pass, since the emu_ctrl step clears bits in it;
        // work[dv_din] keeps the unmasked levels for the evaluation.
        m_din_shown = raw;
        m_din_unread.clear();
    });
    seq.if_unread([this](const QString& why) {
        m_din_unread = why;
        show_leds_unread(why);
        compute_texts();
    });
    TGlob* g = glob();
    if (g && g->device_support && g->device_support->get_platform() == TDevice_support::platform_kvl2) {
        // Runs between the other two reads, so the mask is applied before set_leds. Example: 0x3F
        // with bit 7 of emu_ctrl set loses DIN2 and DIN3 and becomes 0x33; if DIN4 is labelled
        // inactive, 0x23 remains.
        seq.read(QStringLiteral("emu_ctrl"), ReadKind::value, false, [this](std::uint32_t emu) {
            // Pins that the encoder emulation or nothing uses show no level.
            if (test_bit(emu, 7))
                m_din_shown &= ~0x0Cu;
            const QString inactive = get_text(tx::inactive_190);
            if (function_label(4)->text() == inactive)
                m_din_shown &= ~0x10u;
            if (function_label(5)->text() == inactive)
                m_din_shown &= ~0x20u;
        });
    }
    seq.read(QStringLiteral("ioh_dout2_1_func"), ReadKind::value, false, [this](std::uint32_t raw) {
        m_dout_func = raw;
        m_dout_unread.clear();
        // evaluate stands first in the condition so that it runs on each pass, also while texts
        // are marked unknown.
        if (m_eval.evaluate(words()) || m_texts_unknown)
            compute_texts();
        set_leds();
    });
    seq.if_unread([this](const QString& why) {
        m_dout_unread = why;
        compute_texts();
    });
    return true;
}

bool menu_digitalIN_anzeige(int unused)
{
    (void)unused;
    return open_overview<TForm_InfoDIN>(QStringLiteral("digitalIN_anzeige"));
}

}  // namespace tvx
