/*
 * Builds a panel of lamps from rows and keeps the lamps in step with drive words by running a
 * sequence of reads that repeats. Rows go in with add_row, and add_buttons then places the buttons
 * from the panel's height. Each call of ser_Update advances the sequence, which build_watch fills
 * when it is empty. Words read land in members or in the shared status register, and show_lamps
 * turns them into lamp states. win_reset empties the sequence, so the next tick decides again
 * whether the window is available.
 */
#include "ui/lampwindow.h"

#include "core/gettext.h"

#include "comm/answerstate.h"
#include "comm/commproc.h"
#include "core/glob.h"
#include "core/statusregister.h"
#include "ui/indicators.h"
#include "ui/openers.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tvx {

namespace {

constexpr int k_label_left = 30;

// `bit` must lie in 0..31, as a larger shift of a 32-bit word is undefined. For word 0x14, bit 2
// gives 5 & 1, so true, and bit 3 gives 2 & 1, so false.
bool bit_set(std::uint32_t word, int bit) { return (word >> bit) & 1u; }

}  // namespace

TLampWindow::TLampWindow(QWidget* parent, int visible_rows) : tUpdateForm(parent)
{
    pan_led = new QFrame(this);
    pan_led->setObjectName(QStringLiteral("pan_led"));
    pan_led->setFrameShape(QFrame::Panel);
    pan_led->setFrameShadow(QFrame::Sunken);
    // The 6 matches the start value of m_next_top, and 4 pixels remain below the last row's pitch:
    // 8 rows give 6 + 176 + 4 = 186.
    pan_led->setGeometry(8, 8, k_panel_width, 6 + visible_rows * k_pitch + 4);
}

// Appends a row at m_next_top, so the order of calls is the order on screen: tops 6, 28, 50 and so
// on. The panel does not grow with the rows; its height comes from the constructor's
// `visible_rows`.
tLED_QZR* TLampWindow::add_row(const char* led_name, const char* label_name, int text, Source source, int bit,
                               bool lime)
{
    tLED_QZR* led = make_kit_led(pan_led);
    led->setObjectName(QLatin1String(led_name));
    if (lime)
        led->set_ColorActive(QColor(0, 255, 0));
    led->setGeometry(6, m_next_top, 17, 17);
    auto* label = new QLabel(pan_led);
    label->setObjectName(QLatin1String(label_name));
    label->setGeometry(k_label_left, m_next_top, k_panel_width - k_label_left - 4, 17);
    // Text 0 means no caption entry, so set_strings leaves this label alone.
    if (text)
        m_captions.push_back({label, text});
    // show_lamps uses `bit` only for the stat_sum and error_word sources; for the others its value
    // has no effect.
    m_rows.push_back({led, label, source, bit});
    m_next_top += k_pitch;
    return led;
}

// Needs the panel's final height, because the buttons and the fixed window size are worked out
// from it once and do not follow a later change.
void TLampWindow::add_buttons()
{
    const int button_top = pan_led->y() + pan_led->height() + 8;
    but_dig_inputs = new QPushButton(this);
    but_dig_inputs->setObjectName(QStringLiteral("but_dig_inputs"));
    but_dig_inputs->setGeometry(8, button_top, k_panel_width, 25);
    but_dig_outputs = new QPushButton(this);
    but_dig_outputs->setObjectName(QStringLiteral("but_dig_outputs"));
    // Integer arithmetic from the left: 25 * 4 / 3 is 33, which leaves 8 pixels between the
    // buttons. With a panel 186 high, the buttons sit at 202 and 235 and the window is 268 high.
    but_dig_outputs->setGeometry(8, button_top + 25 * 4 / 3, k_panel_width, 25);
    connect(but_dig_inputs, &QPushButton::clicked, this, &TLampWindow::but_dig_inputsClick);
    connect(but_dig_outputs, &QPushButton::clicked, this, &TLampWindow::but_dig_outputsClick);
    m_captions.push_back({but_dig_inputs, tx::digital_inputs_1459, cap_no_amp | cap_dots});
    m_captions.push_back({but_dig_outputs, tx::digital_outputs_167, cap_no_amp | cap_dots});
    setFixedSize(k_panel_width + 16, but_dig_outputs->y() + 25 * 4 / 3);
}

// Lamps in `keep` are matched by address and stay as they are. The buttons stay disabled until the
// set-up step of build_watch enables them again.
void TLampWindow::lamps_off(std::initializer_list<const tLED_QZR*> keep)
{
    for (const Row& r : m_rows)
        if (std::find(keep.begin(), keep.end(), r.led) == keep.end())
            set_led_value(r.led, false);
    but_dig_inputs->setEnabled(false);
    but_dig_outputs->setEnabled(false);
}

void TLampWindow::but_dig_inputsClick() { open_task(QStringLiteral("digitalIN_anzeige"), 0); }

void TLampWindow::but_dig_outputsClick() { open_task(QStringLiteral("DigitalOUT_anzeige")); }

void TLampWindow::win_reset()
{
    TGlob* g = glob();
    m_watch.clear(g ? g->commproc : nullptr, handle());
    reset_lamps();
}

std::uint8_t TLampWindow::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    // An empty sequence marks a fresh or reset window, so the steps are queued once and not on
    // every tick.
    if (m_watch.empty())
        build_watch();
    m_watch.step(*g->commproc, handle());
    // The status word any read brought (a stop's proof, another window's poll) or made unknown
    // shows at once, also while the window's own reads wait behind a stop.
    if (m_available && get_state() == prog_update)
        if (const TStatusregister* r = g->statusregister.get();
            r && (r->stat_sum_known() != m_register_known || r->get_stat_sum() != m_register_word))
            show_lamps();
    return 0;
}

// Only queues steps; they run later, as ser_Update steps the sequence. ser_Update has checked
// glob() by then, which the callbacks and show_lamps rely on when they use it without a test.
void TLampWindow::build_watch()
{
    m_watch.decide([this] {
        m_available = is_available();
        // Nothing to watch: idle until the task list resets the window.
        if (!m_available)
            QApplication::restoreOverrideCursor();
        return m_available;
    });
    m_watch.local([this] {
        but_dig_inputs->setEnabled(true);
        but_dig_outputs->setEnabled(true);
        set_strings();
        set_state(prog_update, what_ctr);
    });
    // Marks the start of the round after the availability decision and the set-up, so repeating
    // from here runs only the reads and the lamp pass.
    const int round = m_watch.here();
    m_watch.read(QStringLiteral("errh_err_field_0"), ReadKind::value, false, [this](std::uint32_t v) {
        m_error_word = v;
        m_error_unread.clear();
    });
    // m_error_word keeps its old value here; the reason in m_error_unread is what stops show_lamps
    // from using it.
    m_watch.if_unread([this](const QString& why) {
        m_error_unread = why;
        show_lamps();
    });
    m_watch.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, [this](std::uint32_t v) {
        m_stat_sum = v;
        m_stat_unread.clear();
        if (TStatusregister* r = glob()->statusregister.get())
            r->set_stat_sum(v);
    });
    m_watch.if_unread([this](const QString& why) {
        // Shown at once: the answer may have been withdrawn after the lamps showed it.
        m_stat_unread = why;
        show_lamps();
    });
    // The window keeps no copy of this word. Only the register holds it, so without a register the
    // quick-stop lamp shows as unknown.
    m_watch.read(QStringLiteral("ioh_din"), ReadKind::value, false, [this](std::uint32_t v) {
        m_din_unread.clear();
        if (TStatusregister* r = glob()->statusregister.get())
            r->set_ioh_din(v);
    });
    // Only the reason is kept here; the step queued next passes over the lamps.
    m_watch.if_unread([this](const QString& why) { m_din_unread = why; });
    // lamps_shown runs only at this end of a round, not after the earlier refreshes from
    // ser_Update or from an unread word.
    m_watch.local([this] {
        show_lamps();
        lamps_shown();
    });
    m_watch.again_from(round, [] { return true; });
}

void TLampWindow::show_lamps()
{
    TGlob& g = *glob();
    // A lamp whose word the drive did not give (or gave in an answer in doubt) says nothing:
    // the unknown lamp, the reason as its tip.
    const auto show = [](tLED_QZR* led, const QString& unread, bool on) {
        if (unread.isEmpty())
            set_led_value(led, on);
        else
            set_led_unknown(led, own_text(own::value_not_read).arg(unread));
    };
    // The status word is the register's, which the processor keeps from every read of it;
    // without a register, the window's own read.
    QString stat_unread = m_stat_unread;
    std::uint32_t stat_sum = m_stat_sum;
    // Recording what the register held now is what lets ser_Update notice a later change and
    // redraw once for it.
    if (const TStatusregister* reg = g.statusregister.get()) {
        m_register_known = reg->stat_sum_known();
        m_register_word = reg->get_stat_sum();
        stat_sum = m_register_word;
        // A reason from the window's own failed read wins over the general withdrawn text. A known
        // register word clears that reason, since some other read has brought the value.
        if (!m_register_known && stat_unread.isEmpty())
            stat_unread = answer_withdrawn_text();
        else if (m_register_known)
            stat_unread.clear();
    }
    for (const Row& r : m_rows) {
        switch (r.source) {
        case Source::stat_sum: show(r.led, stat_unread, bit_set(stat_sum, r.bit)); break;
        case Source::error_word: show(r.led, m_error_unread, bit_set(m_error_word, r.bit)); break;
        case Source::quick_stop: {
            const TStatusregister* reg = g.statusregister.get();
            // A known input word gives an empty reason, so the lamp shows quick_stop_active.
            // Otherwise the read's own reason is shown, or the withdrawn text if there is none.
            show(r.led, reg && reg->ioh_din_known() ? QString() : m_din_unread.isEmpty() ? answer_withdrawn_text() : m_din_unread,
                 reg && reg->quick_stop_active());
            break;
        }
        // This pass leaves such a lamp exactly as it was.
        case Source::never: break;
        }
    }
    // The program's error state follows the status word the drive gave; without one it is
    // unknown, not kept as it was.
    g.set_servo_flags(stat_unread.isEmpty(), stat_sum);
}

}  // namespace tvx
