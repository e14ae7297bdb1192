#include "io/can_dravikdlg.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QLabel>

namespace tvx {

namespace {

constexpr std::uint32_t k_dravik = 2;
// The options that take effect at the drive's next start.
constexpr std::uint32_t k_restart_options = TCanSettingsForm::k_opt_din | TCanSettingsForm::k_opt_ain1;

TCanSettingsForm::TProtocol dravik_protocol()
{
    TCanSettingsForm::TProtocol p;
    p.code = k_dravik;
    p.rates = {10, 20, 50, 100, 125, 250, 500, 800, 1000};
    p.items = {QStringLiteral("  10 kBaud"), QStringLiteral("  20 kBaud"), QStringLiteral("  50 kBaud"),
               QStringLiteral(" 100 kBaud"), QStringLiteral(" 125 kBaud"), QStringLiteral(" 250 kBaud"),
               QStringLiteral(" 500 kBaud"), QStringLiteral(" 800 kBaud"), QStringLiteral("1000 kBaud")};
    p.unknown_rate_item = 1;
    p.calc_error = QStringLiteral("fatal error Tcan_dravik_Dlg.calc_values");
    p.active_text = tx::can_communication_active_1943;
    p.base_caption = cap_text;
    return p;
}

}  // namespace

Tcan_dravikDlg::Tcan_dravikDlg(QWidget* parent) : TCanSettingsForm(dravik_protocol(), parent)
{
    setObjectName(QStringLiteral("Tcan_dravikDlg"));
    ucb_add_din = new TUpdateCheckbox(gr_node);
    ucb_add_din->setObjectName(QStringLiteral("ucb_add_din"));
    // The AIN1 box moves from the hidden options group into the node-number group.
    ucb_add_ain1->setParent(gr_node);
    ucb_add_ain1->show();
    add_node_row(ucb_add_din);
    add_node_row(ucb_add_ain1);
    add_to_enable_list(ucb_add_din);

    for (int i = 0; i < 2; ++i) {
        TSetupValue v;
        v.object = values()[v_options].object;
        v.read_set = false;
        add_value(v);
    }
    bind_input(v_options, ucb_checkdouble);
    bind_input(v_opt_din, ucb_add_din);
    bind_input(v_opt_ain1, ucb_add_ain1);
    set_dispatch_order({v_active, v_base, v_baud, v_options, v_opt_din, v_opt_ain1, v_offset, v_node});
    // The protocol last: the drive takes the others only while it is off.
    set_restore_order({v_base, v_baud, v_options, v_active});

    add_caption(this, tx::dravik_can_prototol_1942, cap_no_amp);
    add_caption(ucb_add_din, tx::add_din0_din3_on_490);
}

void Tcan_dravikDlg::show_options(std::uint32_t options)
{
    show_input(v_options, [this, options] { ucb_checkdouble->setChecked((options & k_opt_check_double) != 0); });
    show_input(v_opt_din, [this, options] { ucb_add_din->setChecked((options & k_opt_din) != 0); });
    show_input(v_opt_ain1, [this, options] { ucb_add_ain1->setChecked((options & k_opt_ain1) != 0); });
}

std::uint32_t Tcan_dravikDlg::take_options(std::uint32_t options)
{
    const auto bit = [&options](std::uint32_t b, bool on) { options = on ? options | b : options & ~b; };
    bit(k_opt_check_double, ucb_checkdouble->isChecked());
    bit(k_opt_din, ucb_add_din->isChecked());
    bit(k_opt_ain1, ucb_add_ain1->isChecked());
    return options;
}

QString Tcan_dravikDlg::offset_source() const { return get_text(tx::offset_inactive_1932); }

void Tcan_dravikDlg::add_after_first_read(TDriveSequence& seq)
{
    // Every value is read once more, as the drive may still be settling its CAN values.
    seq.local([this] {
        for (int v : {v_active, v_base, v_baud, v_options, v_offset, v_node})
            reread_pending[static_cast<std::size_t>(v)] = true;
    });
}

void Tcan_dravikDlg::add_after_active(TDriveSequence& seq)
{
    seq.local([this] { reread_pending[v_options] = true; });
}

void Tcan_dravikDlg::add_write_steps(int value, TDriveSequence& seq)
{
    if (value == v_opt_din || value == v_opt_ain1 || value == v_options) {
        add_value_write(v_options, seq);
        return;
    }
    TCanSettingsForm::add_write_steps(value, seq);
}

void Tcan_dravikDlg::on_write(int value)
{
    TCanSettingsForm::on_write(value);
    if (value != v_options && value != v_opt_din && value != v_opt_ain1)
        return;
    // The three boxes are one word: it is written once and read back with what follows from it.
    for (int v : std::initializer_list<int>{v_options, v_opt_din, v_opt_ain1})
        clear_mark(v);
    reread_pending[v_opt_din] = false;
    reread_pending[v_opt_ain1] = false;
    for (int v : std::initializer_list<int>{v_options, v_offset, v_node})
        reread_pending[static_cast<std::size_t>(v)] = true;
}

void Tcan_dravikDlg::add_ok_steps(TDriveSequence& seq)
{
    seq.local([this] {
        m_save_reset = (work[v_options].set & k_restart_options) != (saved[v_options].set & k_restart_options) &&
                       msg_dlg(get_text(tx::parameterisation_of_offset_of_1933), mt_confirmation, mb_yes | mb_no) ==
                           mr_yes;
    });
    // The engine's Save & Reset: the question while the output stage is on, no reset unless the
    // drive confirmed the save; the window closes once the drive has restarted.
    TDriveSequence save_reset;
    add_save_reset(save_reset);
    seq.append(save_reset);
    seq.only_if([this] { return m_save_reset; });
}

void Tcan_dravikDlg::CancelBtnClick()
{
    TGlob* g = glob();
    const bool online = written && g && g->commproc && g->commproc->online_or_file();
    if (online && proc().get_com_mode() == cm_serial && ucb_active->isChecked()) {
        // The protocol runs: the drive refuses the opening values, so what was written stays.
        error_msg(get_text(tx::old_values_not_restored_1396));
        close_request = true;
        return;
    }
    TCanSettingsForm::CancelBtnClick();
}

void menu_can_dravik() { open_task_window<Tcan_dravikDlg>(QStringLiteral("can_dravik")); }

}  // namespace tvx
