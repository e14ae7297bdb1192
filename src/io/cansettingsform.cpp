/*
 * Builds the window that the CAN protocols share and moves its values between the drive and the
 * inputs. The constructor registers the values, binds three of them to inputs and leaves the
 * listed controls disabled except Cancel; a derived window then adds its own rows, values and
 * captions. calc_values works both ways, from the inputs into the work words and back, and on the
 * way back it locks the window while its own protocol runs. A change of the protocol is written
 * through its own sequence, which may ask first and afterwards has the CAN values read again.
 */
#include "io/cansettingsform.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "ui/formrows.h"
#include "ui/updatecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// The effective node number's row stays below every row a window adds.
constexpr int k_effective_row = 10;

}  // namespace

TCanSettingsForm::TCanSettingsForm(const TProtocol& protocol, QWidget* parent)
    : TSetupForm(parent), m_protocol(protocol)
{
    gb_active = new QGroupBox(this);
    gb_active->setObjectName(QStringLiteral("gb_active"));
    ucb_active = new TUpdateCheckbox(gb_active);
    ucb_active->setObjectName(QStringLiteral("ucb_active"));
    auto* active_box = new QVBoxLayout(gb_active);
    active_box->addWidget(ucb_active);

    rg_Baudrate = new TUpdateRadioGroup(this);
    rg_Baudrate->setObjectName(QStringLiteral("rg_Baudrate"));
    rg_Baudrate->set_Items(protocol.items);
    // Nine rates go into two columns, three stay in one.
    rg_Baudrate->set_Columns(protocol.items.size() > 4 ? 2 : 1);

    gr_node = new QGroupBox(this);
    gr_node->setObjectName(QStringLiteral("gr_node"));
    lab_node_id_base = new QLabel(gr_node);
    se_node_id_base = new TUpdateSpinEdit(gr_node);
    se_node_id_base->setObjectName(QStringLiteral("se_node_id_base"));
    // The number goes to the drive when the user confirms it (Enter, or leaving the box), not
    // digit by digit.
    se_node_id_base->setKeyboardTracking(false);
    Lab_offset = new QLabel(gr_node);
    lab_can_node_id_offset = new QLabel(gr_node);
    lab_can_node_id_offset->setObjectName(QStringLiteral("lab_can_node_id_offset"));
    lab_node_eff = new QLabel(gr_node);
    Lab_node_eff_ist = new QLabel(gr_node);
    Lab_node_eff_ist->setObjectName(QStringLiteral("Lab_node_eff_ist"));
    m_node_grid = new QGridLayout(gr_node);
    m_node_grid->addWidget(lab_node_id_base, 0, 0);
    m_node_grid->addWidget(se_node_id_base, 0, 1);
    m_node_grid->addWidget(Lab_offset, 1, 0);
    m_node_grid->addWidget(lab_can_node_id_offset, 1, 1);
    m_node_grid->addWidget(lab_node_eff, k_effective_row, 0);
    m_node_grid->addWidget(Lab_node_eff_ist, k_effective_row, 1);
    m_node_grid->setColumnStretch(1, 1);
    // The next free row: 0 and 1 are taken above. Rows 2 to 9 are left for a window's own, so a
    // ninth added row would land on the effective node number's row.
    m_node_rows = 2;

    // The options group of the form stays hidden; a window shows its own option boxes in the
    // node-number group.
    gr_opt = new QGroupBox(this);
    ucb_checkdouble = new TUpdateCheckbox(gr_opt);
    ucb_checkdouble->setObjectName(QStringLiteral("ucb_checkdouble"));
    ucb_add_ain1 = new TUpdateCheckbox(gr_opt);
    ucb_add_ain1->setObjectName(QStringLiteral("ucb_add_ain1"));
    auto* opt = new QVBoxLayout(gr_opt);
    opt->addWidget(ucb_checkdouble);
    opt->addWidget(ucb_add_ain1);
    gr_opt->setVisible(false);

    Lab_Warnung = new QLabel(this);
    Lab_Warnung->setObjectName(QStringLiteral("Lab_Warnung"));
    Lab_Warnung->setWordWrap(true);
    QPalette red = Lab_Warnung->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    Lab_Warnung->setPalette(red);
    Lab_Warnung->setVisible(false);

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(this);

    auto* middle = new QHBoxLayout;
    middle->addWidget(rg_Baudrate, 0, Qt::AlignTop);
    middle->addWidget(gr_node, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_active);
    layout->addLayout(middle);
    layout->addWidget(gr_opt);
    layout->addWidget(Lab_Warnung);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // enable_all reaches just the widgets in this list. The group boxes belong in it too, as Qt
    // keeps the children of a disabled group disabled whatever their own state.
    m_enable_list = {ucb_checkdouble, se_node_id_base, lab_node_id_base, lab_node_eff, Lab_node_eff_ist, ucb_active,
                     Lab_Warnung, ucb_add_ain1, lab_can_node_id_offset, Lab_offset, OKBtn, CancelBtn, HelpBtn,
                     rg_Baudrate, gr_opt, gr_node, gb_active};

    // The four parameters come as the drive works with them (internal value) over the line, and
    // as stored on a parameter file.
    const auto value = [](const char* object, bool intern_online) {
        TSetupValue v;
        v.object = QString::fromLatin1(object);
        v.intern_online = intern_online;
        return v;
    };
    // The protocol's box compares with what the drive gave last, also after its own write.
    TSetupValue active = value("can_comm_active", true);
    active.was_read = [this](std::uint32_t raw) { m_active_read = raw; };
    active.written = [this](std::uint32_t raw) { m_active_read = raw; };
    // The order of the add_value calls gives each value its index in values() and work, so it has
    // to agree with the v_ constants.
    add_value(active);
    for (const char* object : {"can_baudrate", "can_node_id_base"})
        add_value(value(object, true));
    for (const char* object : {"can_node_id_offset", "can_node_id"})
        add_value(value(object, false));
    // The option boxes make up one word: Cancel puts it back as a whole.
    TSetupValue options = value("can_options", true);
    options.restore_unbound = true;
    add_value(options);
    for (const char* object : {"rs232_stat_sum", "commh_ctrlenab_log"})
        add_value(value(object, false));
    // The options word gets no input here; a window that shows option boxes binds them itself.
    bind_input(v_active, ucb_active);
    bind_input(v_baud, rg_Baudrate);
    bind_input(v_base, se_node_id_base);
    // OK waits until every change is written and read back.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close});

    add_caption(rg_Baudrate, tx::baud_rate_558);
    add_caption(gr_node, tx::node_number_553);
    add_caption(lab_node_id_base, tx::basic_node_number_1928, protocol.base_caption);
    add_caption(ucb_active, protocol.active_text);
    add_caption(lab_node_eff, tx::effective_node_number_608);
    add_caption(gr_opt, tx::options_148, cap_no_amp);
    add_caption(ucb_checkdouble, tx::check_for_duplicate_node_489);
    add_caption(ucb_add_ain1, tx::add_ain1_node_number_522);
    add_caption(Lab_Warnung, tx::can_must_be_inactive_1931);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);

    // Nothing can be entered before there are values to show: calc_values enables the controls
    // through lock when it fills them.
    enable_all(false);
    CancelBtn->setEnabled(true);
}

// While the state is still prog_read_basic, a close request is answered here with 1 and the base
// update is not run, so closing does not depend on that reading getting any further.
std::uint8_t TCanSettingsForm::ser_Update()
{
    if (close_request && get_state() == prog_read_basic)
        return 1;
    return TSetupForm::ser_Update();
}

// Puts one widget across both columns, or two side by side when b is given. Each call takes one
// row, so rows appear in the order of the calls.
void TCanSettingsForm::add_node_row(QWidget* a, QWidget* b)
{
    if (b) {
        m_node_grid->addWidget(a, m_node_rows, 0);
        m_node_grid->addWidget(b, m_node_rows, 1);
    } else {
        m_node_grid->addWidget(a, m_node_rows, 0, 1, 2);
    }
    ++m_node_rows;
}

void TCanSettingsForm::enable_all(bool on)
{
    for (QWidget* w : m_enable_list)
        w->setEnabled(on);
}

// While the protocol runs, just its box, OK, Cancel and the warning stay usable, because the other
// settings can be changed only with it off. Everything is disabled first and the exceptions are
// enabled after that; the other order would undo them.
void TCanSettingsForm::lock(bool on)
{
    m_locked = on;
    if (on) {
        enable_all(false);
        Lab_Warnung->setEnabled(true);
        // The group has to be enabled along with the box, or the box inside it would stay disabled
        // and the protocol could not be switched off.
        for (QWidget* w : {static_cast<QWidget*>(gb_active), static_cast<QWidget*>(ucb_active),
                           static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(OKBtn)})
            w->setEnabled(true);
    } else {
        enable_all(true);
    }
    Lab_Warnung->setVisible(on);
}

// Direction 0 takes the inputs into the work words; any other value shows the work words in the
// window.
void TCanSettingsForm::calc_values(int direction)
{
    if (direction == 0) {
        // Example for protocol code 1: the drive reports 2 and the box is ticked. Untouched, it
        // leaves 2 in place; once the user has changed it and it ends up ticked, 1 is set. An
        // unticked box always gives 0.
        std::uint32_t& active = work[v_active].set;
        // A ticked box keeps the protocol the drive runs (the CANopen box is ticked for either).
        if (!ucb_active->isChecked())
            active = 0;
        else if (active == 0 || ucb_active->changed())
            active = m_protocol.code;
        // An index outside the rates leaves the work word as it was.
        const int index = rg_Baudrate->ItemIndex();
        if (index >= 0 && index < static_cast<int>(m_protocol.rates.size()))
            work[v_baud].set = m_protocol.rates[static_cast<std::size_t>(index)];
        else if (!value_unread(v_baud))  // an unread rate shows no item, and stays unwritten
            error_msg(m_protocol.calc_error);
        work[v_base].set = static_cast<std::uint32_t>(se_node_id_base->Value_Checked());
        // The current word goes in and comes back changed, so that option bits without a box here
        // can be kept.
        work[v_options].set = take_options(work[v_options].set);
        return;
    }
    const std::uint32_t active = work[v_active].set;
    show_input(v_active, [this, active] { ucb_active->setChecked(active != 0); });
    // The lock compares with the window's own code, while the box above is ticked for any code but
    // 0. With the other protocol running the box is therefore ticked and the window stays
    // unlocked.
    lock(active == m_protocol.code);
    // Stands when no rate matches. With rates 125, 250 and 500, a value of 500 gives item 2, and
    // 100 keeps the unknown-rate item.
    int item = m_protocol.unknown_rate_item;
    for (std::size_t i = 0; i < m_protocol.rates.size(); ++i)
        if (m_protocol.rates[i] == work[v_baud].set)
            item = static_cast<int>(i);
    show_input(v_baud, [this, item] { rg_Baudrate->set_ItemIndex(item); });
    show_input(v_base, [this] { se_node_id_base->set_Value(static_cast<int>(work[v_base].set)); });
    // Shown as a signed number: 0xFFFFFFFF appears as -1.
    lab_can_node_id_offset->setText(Format(QStringLiteral(" %d"), static_cast<std::int32_t>(work[v_offset].set)));
    Lab_node_eff_ist->setText(Format(QStringLiteral(" %d"), static_cast<std::int32_t>(work[v_node].set)));
    show_options(work[v_options].set);
    Lab_offset->setText(offset_source());
}

// Without limits for the base node number the box keeps the range it has.
void TCanSettingsForm::set_ranges()
{
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    if (glob()->get_borderlimits_lw(values()[v_base].object, lo, hi)) {
        se_node_id_base->set_MinValue(static_cast<int>(lo));
        se_node_id_base->set_MaxValue(static_cast<int>(hi));
    }
}

void TCanSettingsForm::first_read_done() { m_known = true; }

// This text is put together from the values and is not a registered caption, so it has to be built
// again here.
void TCanSettingsForm::strings() { Lab_offset->setText(offset_source()); }

void TCanSettingsForm::reset_window()
{
    // The offset and the node number the drive works out mean nothing on a parameter file.
    const bool serial = proc().get_com_mode() == cm_serial;
    for (QWidget* w : {lab_can_node_id_offset, lab_node_eff, Lab_node_eff_ist})
        w->setVisible(serial);
    // Cleared before the offset text is built below, so that text does not describe values from
    // before the reset.
    m_known = false;
    enable_all(false);
    // Cancel closes the window also while it waits for a drive.
    CancelBtn->setEnabled(true);
    Lab_offset->setText(offset_source());
}

// Asks the user only if this window's protocol goes from on to off while the output stage is on
// and enabled through CAN; in other cases the answer is yes at once. The status and enable words
// are taken from work, so a caller has to read them from the drive first.
bool TCanSettingsForm::may_switch_off(std::uint32_t active_now, std::uint32_t active_before) const
{
    // With code 1, a change from 1 to 0 goes on to the checks below; 1 to 2, or 2 to 0, passes
    // without a question.
    if (active_now != 0 || active_before != m_protocol.code)
        return true;
    if (!test_bit(work[v_stat].set, k_stat_output_stage) || work[v_enab_log].set != k_enable_by_can)
        return true;
    return msg_dlg(get_text(tx::if_deactivate_canopen_1934), mt_warning, mb_yes | mb_no) == mr_yes;
}

// Values other than the protocol take the base class's steps. For the protocol the steps are: read
// the status and enable words, decide, write, mark the CAN values for reading, then the window's
// own steps.
void TCanSettingsForm::add_write_steps(int value, TDriveSequence& seq)
{
    if (value != v_active) {
        TSetupForm::add_write_steps(value, seq);
        return;
    }
    const auto into = [this](int v) { return [this, v](std::uint32_t raw) { work[static_cast<std::size_t>(v)].set = raw; }; };
    // Read anew right before the decision, as the output stage may have been switched since the
    // window opened.
    seq.read(values()[v_stat].object, ReadKind::value, false, into(v_stat));
    seq.read(values()[v_enab_log].object, ReadKind::value, false, into(v_enab_log));
    seq.local([this] {
        // The work word already holds the wanted state, so the state before the change comes from
        // m_active_read, which follows the drive's reads and completed writes.
        m_go_on = may_switch_off(work[v_active].set, m_active_read);
        // No: nothing is written, and the read-back shows the box as the drive has it.
        if (!m_go_on)
            write_declined();
    });
    // A refusal ends the sequence here, so the steps a window adds through add_after_active are
    // not run either.
    seq.decide([this] { return m_go_on; });
    add_value_write(v_active, seq);
    seq.local([this] {
        // The protocol changes what the drive makes of every CAN value.
        for (int v : {v_active, v_base, v_baud, v_offset, v_node})
            reread_pending[static_cast<std::size_t>(v)] = true;
    });
    add_after_active(seq);
}

// Marks the two derived values for reading after a write of the base, as they would otherwise
// still show the numbers for the old base.
void TCanSettingsForm::on_write(int value)
{
    // The offset and the effective node number follow the base.
    if (value == v_base) {
        reread_pending[v_offset] = true;
        reread_pending[v_node] = true;
    }
}

}  // namespace tvx
