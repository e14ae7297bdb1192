/*
 * Fits the shared CAN settings form to one protocol by giving it the code, baud rates and texts, a
 * button that opens the digital-inputs task and one more value, the pins word. The base class
 * moves the values between the drive and the inputs. The overrides turn the options and pins words
 * into the text for the offset's source and reset other tasks after a change. Cancel after a write
 * has a path of its own: a sequence finds out whether the protocol runs, may ask the user, and
 * switches it off before the opening values go back.
 */
#include "io/canopendlg.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "ui/openers.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace tvx {

namespace {

constexpr std::uint32_t k_canopen = 1;
// Digital inputs through CAN: six inputs make the offset.
constexpr int k_feature_din_can = 1;

TCanSettingsForm::TProtocol canopen_protocol()
{
    TCanSettingsForm::TProtocol p;
    p.code = k_canopen;
    // Rates and items pair by index: item 2, 500 kBaud, makes calc_values take rates[2] = 500. A
    // rate added to one list needs its text at the same place in the other.
    p.rates = {125, 250, 500};
    p.items = {QStringLiteral("  125 kBaud"), QStringLiteral("  250 kBaud"), QStringLiteral("  500 kBaud")};
    p.unknown_rate_item = 0;
    p.calc_error = QStringLiteral("fatal error TCANopen_Dlg.calc_values");
    p.active_text = tx::canopen_active_62;
    p.base_caption = cap_colon;
    return p;
}

void reset_task(const char* name)
{
    if (TGlob* g = glob(); g && g->link)
        g->link->reset_task(*g, QString::fromLatin1(name));
}

}  // namespace

TCANopenDlg::TCANopenDlg(QWidget* parent) : TCanSettingsForm(canopen_protocol(), parent)
{
    setObjectName(QStringLiteral("TCANopenDlg"));
    but_digi_opt = new QPushButton(QStringLiteral("..."), gr_node);
    but_digi_opt->setObjectName(QStringLiteral("but_digi_opt"));
    but_digi_opt->setMaximumWidth(but_digi_opt->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    node_grid()->addWidget(but_digi_opt, 1, 2);
    connect(but_digi_opt, &QPushButton::clicked, this, [this] { but_digi_optClick(); });
    ucb_add_ain2 = new TUpdateCheckbox(gr_opt);
    gr_opt->layout()->addWidget(ucb_add_ain2);
    add_to_enable_list(ucb_add_ain2);

    // The base constructor has added its v_count values by now, so this one gets index v_pins.
    // Another value added ahead of it would shift that index.
    TSetupValue pins;
    pins.object = QStringLiteral("ioh_pins_used");
    add_value(pins);
    set_dispatch_order({v_active, v_base, v_baud, v_offset, v_node});
    // CANopen last: the drive takes the others only while it is off.
    set_restore_order({v_base, v_baud, v_options, v_active});

    add_caption(this, tx::canopen_486, cap_no_amp);
    add_caption(ucb_add_ain2, tx::empty_671);
}

// The option bit decides whether digital inputs count, the low nibble of the pins word whether
// DIN0..DIN3 are among them, and the feature whether six inputs take part. With the option on,
// pins 0x10 has a low nibble of 0: the text names DIN4 and DIN5 with the feature and says inactive
// without it. Pins 0x01 gives DIN0..DIN5 or DIN0..DIN3.
QString TCANopenDlg::offset_source() const
{
    if (!values_known())
        return QString();
    const bool din = (work[v_options].set & k_opt_din) != 0;
    const bool pins_as_din = (work[v_pins].set & 0xFu) != 0;
    const bool six = drive_has_feature(k_feature_din_can);
    int text = tx::offset_inactive_1932;
    if (din && pins_as_din)
        text = six ? tx::offset_din0_din5_1929 : tx::offset_din0_din3_2046;
    else if (din)
        text = six ? tx::offset_din4_din5_1930 : tx::offset_inactive_1932;
    return get_text(text) + get_text(tx::text_1224);
}

void TCANopenDlg::add_after_active(TDriveSequence& seq)
{
    // The digital-input windows show which inputs CANopen takes.
    seq.local([] {
        reset_task("digitalIN_anzeige");
        reset_task("digitalIN");
    });
}

void TCANopenDlg::reread_done(int value)
{
    TCanSettingsForm::reread_done(value);
    // The setpoint selection offers CAN setpoints by node number.
    if (value == v_base)
        reset_task("soll");
}

void TCANopenDlg::add_before_restore(TDriveSequence& seq)
{
    // On a parameter file the values are written back as they are.
    if (proc().get_com_mode() != cm_serial)
        return;
    // Evaluated while the sequence runs, not while it is built, so it sees the state that the
    // first read brings.
    const auto running = [this] { return m_restore_active == k_canopen; };
    seq.read(values()[v_active].object, ReadKind::intern, false, [this](std::uint32_t raw) { m_restore_active = raw; });
    seq.read(values()[v_stat].object, ReadKind::value, false, [this](std::uint32_t raw) { work[v_stat].set = raw; });
    seq.only_if(running);
    seq.read(values()[v_enab_log].object, ReadKind::value, false,
             [this](std::uint32_t raw) { work[v_enab_log].set = raw; });
    seq.only_if(running);
    seq.local([this] {
        // Set again on each run, so that an earlier refusal does not stop a later restore.
        m_restore_go_on = true;
        if (m_restore_active != k_canopen)
            return;
        // The new state is passed as 0 because the write below switches the protocol off first,
        // whatever the opening value was. The question depends on the status and enable words, so
        // both reads have to come before it.
        if (!may_switch_off(0, m_restore_active)) {
            // CANopen stays on, so the drive keeps every value written.
            error_msg(get_text(tx::old_values_not_restored_1396));
            m_restore_go_on = false;
            restoring = false;
            close_request = true;
        }
    });
    seq.decide([this] { return m_restore_go_on; });
    // The restore order then writes the base, baud rate and options while the protocol is off, and
    // its opening state last.
    seq.write(values()[v_active].object, false, [] { return 0u; });
    seq.only_if(running);
}

void TCANopenDlg::but_digi_optClick() { open_task(QStringLiteral("digitalIN")); }

void menu_canopen() { open_task_window<TCANopenDlg>(QStringLiteral("canopen")); }

}  // namespace tvx
