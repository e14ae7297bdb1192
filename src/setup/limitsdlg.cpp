/*
 * Sets the largest speed and acceleration the program accepts as input and, in the operator mode,
 * the drive's positioning range. ser_Update drives everything: it steps the one sequence m_seq
 * until that ends, and only then lets dispatch choose the next job from the flags set by inputs
 * and buttons. Speed and acceleration limits are applied and saved at once, whereas the range is
 * written, read back and, if its upper limit is refused, partly undone. m_work holds the range
 * being edited, m_drive what the drive last gave or took, and m_saved and m_opening what Cancel
 * returns to.
 */
#include "setup/limitsdlg.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/msgdlg.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "platform/messageservice.h"
#include "setup/setuprows.h"
#include "ui/setupform.h"
#include "ui/formrows.h"
#include "ui/inbox.h"
#include "ui/rowcaption.h"
#include "ui/tasklist.h"
#include "ui/testbedlink.h"
#include "ui/taskwindow.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tvx {

namespace {

// Has no null test of its own. dispatch may use it because ser_Update returns early when there is
// no commproc.
TCommProc& proc_ref() { return *glob()->commproc; }

const QString k_pos_min = QStringLiteral("posi_x_end_min");
const QString k_pos_max = QStringLiteral("posi_x_end_max");

TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

}  // namespace

TLimitsDlg::TLimitsDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TLimitsDlg"));

    gb_mom = new QGroupBox(this);
    lab_i_max_mom = new QLabel(gb_mom);
    // A label and not an input: the maximum torque is shown for information and cannot be changed
    // here.
    lab1_i_max_mom = new QLabel(gb_mom);
    lab1_i_max_mom->setObjectName(QStringLiteral("lab1_i_max_mom"));
    lab1_i_max_mom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lab1_i_max_mom->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lab1_i_max_mom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(gb_mom);
    grid->addWidget(lab_i_max_mom, 0, 0);
    grid->addWidget(lab1_i_max_mom, 0, 1);
    grid->setColumnMinimumWidth(1, 160);

    gb_dreh = new QGroupBox(this);
    lab_n_max_dreh = new QLabel(gb_dreh);
    in_n_max_dreh = named<TInbox>(gb_dreh, "in_n_max_dreh");
    lab_a_max_dreh = new QLabel(gb_dreh);
    in_a_max_dreh = named<TInbox>(gb_dreh, "in_a_max_dreh");
    grid = new QGridLayout(gb_dreh);
    add_value_row(grid, 0, lab_n_max_dreh, in_n_max_dreh, nullptr);
    add_value_row(grid, 1, lab_a_max_dreh, in_a_max_dreh, nullptr);
    grid->setColumnMinimumWidth(1, 160);

    // The operator mode's positioning range; its captions are the same in every language.
    gb_pos = new QGroupBox(QStringLiteral("Benutzerdefinierter Positionierbereich"), this);
    gb_pos->setObjectName(QStringLiteral("gb_pos"));
    lab_pos_min = new QLabel(QStringLiteral("Minimum"), gb_pos);
    in_pos_min = named<TInbox>(gb_pos, "in_pos_min");
    lab_pos_max = new QLabel(QStringLiteral("Maximum"), gb_pos);
    in_pos_max = named<TInbox>(gb_pos, "in_pos_max");
    in_pos_min->set_Description(lab_pos_min->text());
    in_pos_max->set_Description(lab_pos_max->text());
    // They ask the range question every input asks, in the user's language.
    for (TInbox* in : {in_pos_min, in_pos_max})
        in->set_Scrollbar_visible(false);
    grid = new QGridLayout(gb_pos);
    add_value_row(grid, 0, lab_pos_min, in_pos_min, nullptr);
    add_value_row(grid, 1, lab_pos_max, in_pos_max, nullptr);
    grid->setColumnMinimumWidth(1, 160);
    // Outside the operator mode the box is hidden, but its fields exist all the same, so the other
    // methods can use them without null tests.
    gb_pos->setVisible(zuba());

    lab_info = new QLabel(this);
    lab_info->setObjectName(QStringLiteral("lab_info"));
    lab_info->setWordWrap(true);
    // A label does not paint its own background by default; without this the yellow set below
    // would not appear.
    lab_info->setAutoFillBackground(true);
    QPalette yellow = lab_info->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    lab_info->setPalette(yellow);

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_mom);
    layout->addWidget(gb_dreh);
    layout->addWidget(gb_pos);
    layout->addWidget(lab_info);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    m_captions = {{this, tx::input_limits_1167, cap_no_amp},
                  {gb_mom, tx::torque_values_1770},
                  {lab_i_max_mom, tx::maximum_adjustable_torque_value_1779},
                  {gb_dreh, tx::speed_values_1771},
                  {lab_n_max_dreh, tx::maximum_adjustable_velocity_1371},
                  {lab_a_max_dreh, tx::maximum_adjustable_acceleration_1372},
                  {OKBtn, tx::ok_1169},
                  {HelpBtn, tx::help_149},
                  {CancelBtn, tx::cancel_1166}};
    // Comes last in the constructor, because win_reset and set_strings use the fields, labels and
    // captions created above.
    win_reset();
    set_strings();
}

// Answers false while there is no global object, which lets the constructor and the text update
// run without one.
bool TLimitsDlg::zuba() const { return glob() && glob()->zuba_mode; }

void TLimitsDlg::set_strings()
{
    apply_captions(m_captions);
    lab_info->setText(Format(get_text(tx::attention_these_input_limits_1376), glob() ? glob()->prog_title : QString()));
    // Units are set here only once the window is running; before that finish_init does it after
    // the read.
    if (get_state() == prog_update)
        set_units();
    // The window takes the size its contents need before it is first shown.
    if (!isVisible())
        adjustSize();
}

// Drops whatever sequence is under way and locks the two limit fields until finish_init releases
// them. With m_running false, ser_Update can start a new read as soon as the state asks for one.
void TLimitsDlg::win_reset()
{
    if (TGlob* g = glob(); g && g->commproc)
        m_seq.clear(g->commproc, handle());
    m_running = false;
    m_close_after = false;
    in_n_max_dreh->setEnabled(false);
    in_a_max_dreh->setEnabled(false);
}

void TLimitsDlg::set_units()
{
    TPhys_Units_Neu& u = units();
    in_n_max_dreh->set_Decimals(u.get_unit_decimals(quantity_n));
    in_n_max_dreh->set_PostString(QLatin1Char(' ') + u.get_unit_string(quantity_n));
    in_a_max_dreh->set_Decimals(u.get_unit_decimals(quantity_a));
    in_a_max_dreh->set_PostString(QLatin1Char(' ') + u.get_unit_string(quantity_a));
    const QString position = QLatin1Char(' ') + u.get_unit_string(quantity_x);
    for (TInbox* in : {in_pos_min, in_pos_max}) {
        // The positioning fields hold the drive value and show it in the user's unit.
        in->set_prop_factor(u.get_factor(u_pos));
        in->set_Decimals(u.get_unit_decimals(quantity_x));
        in->set_PostString(position);
    }
}

void TLimitsDlg::set_ranges()
{
    TPhys_Units_Neu& u = units();
    in_n_max_dreh->set_limits(u.get_speed_min(), u.get_speed_max());
    in_n_max_dreh->autoscale_fine(700, 10);
    in_a_max_dreh->set_limits(u.get_accel_min(), u.get_accel_max());
    in_a_max_dreh->autoscale_fine(7000, 20);
    std::uint32_t lo = 0, hi = 0;
    glob()->get_borderlimits_lw(QStringLiteral("posi_bus0_a_acc"), lo, hi);
    // The drive's smallest positioning acceleration, in the user's unit. apply_accel_limit
    // compares the new limit with it.
    m_min_pos_accel = lo / u.get_factor(u_accel);
    set_pos_limits();
}

// Separate from set_ranges because dispatch calls it again after each re-read, when the drive's
// limits have been fetched anew.
void TLimitsDlg::set_pos_limits()
{
    if (!zuba())
        return;
    // Signed, since positions can be negative. The pair is used twice, first for the lower and
    // then for the upper field.
    std::int32_t lo = 0, hi = 0;
    glob()->get_borderlimits_int(k_pos_min, lo, hi);
    in_pos_min->set_int_limits(lo, hi);
    glob()->get_borderlimits_int(k_pos_max, lo, hi);
    in_pos_max->set_int_limits(lo, hi);
}

void TLimitsDlg::calc_values_show()
{
    TPhys_Units_Neu& u = units();
    const double i_max = u.get_input_max_i();
    // The limit is held as a current; it is shown as torque in Nm or as current in A, depending on
    // the user's setting.
    if (u.get_drehmoment_nm())
        lab1_i_max_mom->setText(Format("%6.2f %s ", u.current_to_torque(i_max), "Nm"));
    else
        lab1_i_max_mom->setText(Format("%6.2f %s ", i_max, "A"));
    in_n_max_dreh->set_Value(u.get_input_max_n());
    in_a_max_dreh->set_Value(u.get_input_max_a());
    // Keeps the limits from the first display only. Later calls, after a re-read or on Cancel,
    // must not overwrite them, because build_restore goes back to these values.
    if (m_opening_pending) {
        m_opening_pending = false;
        m_opening = {u.get_input_max_n(), u.get_input_max_a(), u.get_input_max_ia(), 0, 0};
    }
    if (zuba()) {
        in_pos_min->set_i64_value(m_work.pos_min);
        in_pos_max->set_i64_value(m_work.pos_max);
    }
    // Showing a value is no input. With the marks left set, dispatch would write the displayed
    // range to the drive again.
    in_pos_min->set_changed(false);
    in_pos_max->set_changed(false);
}

// Reads both fields into m_work as signed 32-bit values; -5 becomes 4294967291 as an unsigned word
// and -5 again. Limits entered the wrong way round are exchanged, so 500 and 100 give the range
// 100 to 500, and the fields show it after the re-read.
void TLimitsDlg::take_positions()
{
    m_work.pos_min = static_cast<std::int32_t>(static_cast<std::uint32_t>(in_pos_min->i64_value()));
    m_work.pos_max = static_cast<std::int32_t>(static_cast<std::uint32_t>(in_pos_max->i64_value()));
    if (m_work.pos_min > m_work.pos_max)
        std::swap(m_work.pos_min, m_work.pos_max);
}

bool TLimitsDlg::any_changed()
{
    return in_n_max_dreh->changed() || in_a_max_dreh->changed() || in_pos_min->changed() || in_pos_max->changed();
}

void TLimitsDlg::apply_speed_limit()
{
    // Makes Cancel restore the earlier values instead of just closing the window.
    written = true;
    in_n_max_dreh->set_changed(false);
    units().set_input_max_n(static_cast<double>(in_n_max_dreh->Value()));
    units().save_input_limits();
    // Other windows that depend on the input limits are reset after the new value is saved, so
    // they pick up the new one.
    glob()->reset_limit_dialogs();
}

void TLimitsDlg::apply_accel_limit()
{
    written = true;
    in_a_max_dreh->set_changed(false);
    const double a = static_cast<double>(in_a_max_dreh->Value());
    // A warning only: the limit is set and saved even when it lies below the drive's smallest
    // positioning acceleration.
    if (a < m_min_pos_accel)
        error_msg(get_text(tx::warning_limitation_for_90));
    units().set_input_max_a(a);
    units().save_input_limits();
    glob()->reset_limit_dialogs();
}

// Queues the reads of both limits, then of their permitted ranges. Index 0 belongs to the minimum
// and 1 to the maximum, here and in m_refusal. A successful read clears the reason stored by an
// earlier failure, so an empty text means the value is known.
void TLimitsDlg::build_pos_reads(TDriveSequence& seq)
{
    // A range the drive did not give is no value: neither shown, written nor restored.
    const auto unread = [this](int i) {
        return [this, i](const QString& reason) { m_pos_unread[i] = own_text(own::value_not_read).arg(reason); };
    };
    seq.read(k_pos_min, ReadKind::value, true, [this](std::uint32_t raw) {
        m_work.pos_min = m_drive.pos_min = static_cast<std::int32_t>(raw);
        m_pos_unread[0].clear();
    });
    // Applies to the read queued just before it, so each read needs its own call directly behind
    // it.
    seq.if_unread(unread(0));
    seq.read(k_pos_max, ReadKind::value, true, [this](std::uint32_t raw) {
        m_work.pos_max = m_drive.pos_max = static_cast<std::int32_t>(raw);
        m_pos_unread[1].clear();
    });
    seq.if_unread(unread(1));
    seq.read_limits(k_pos_min);
    seq.read_limits(k_pos_max);
}

void TLimitsDlg::build_pos_write(TDriveSequence& seq)
{
    // The range is one change: a refused limit stops it, and a lower limit taken before a
    // refused upper one goes back (dispatch). What is written is checked at OK after a line fault.
    seq.stop_after_refusal();
    // Keeps track of these writes, so that dispatch can ask at OK whether one of them is in doubt.
    seq.record_writes(&m_ledger);
    // Runs when the sequence starts, so reasons left from an earlier attempt do not survive a
    // successful one.
    seq.local([this] { m_refusal[0].clear(); m_refusal[1].clear(); });
    seq.write(k_pos_min, true, [this] { return static_cast<std::uint32_t>(m_work.pos_min); });
    seq.if_refused([this](const QString& reason) { m_refusal[0] = reason; });
    // Reached only if the write before it was not refused, since a refusal ends the sequence.
    // m_drive thus follows what the drive has taken, not what was asked for.
    seq.local([this] { m_drive.pos_min = m_work.pos_min; });
    seq.write(k_pos_max, true, [this] { return static_cast<std::uint32_t>(m_work.pos_max); });
    // At this point the new minimum is already in the drive. The flag tells dispatch to put the
    // old one back.
    seq.if_refused([this](const QString& reason) {
        m_refusal[1] = reason;
        m_undo_min = true;
    });
    seq.local([this] { m_drive.pos_max = m_work.pos_max; });
    // The main window recalculates its software position limits from the new range. Only a
    // main window that talks to the drive serves that; Cancel ends the wait as well.
    seq.local([] {
        if (TTestbedLink* link = testbed_link(); link && glob()->com_mode() == cm_serial)
            link->request_recalc_limits();
    });
    // Waits for the recalculation, but gives up when there is no main window link, when the
    // connection is no longer serial, or when Cancel was pressed. Without these exits the sequence
    // could wait forever and the window would not close.
    seq.wait_until([this] {
        TTestbedLink* link = testbed_link();
        return !link || !link->recalc_limits_pending() || glob()->com_mode() != cm_serial || restoring ||
               close_request;
    });
    // Queued behind the wait, so position control and its windows are reset only once the
    // recalculation is done or given up.
    seq.local([] {
        glob()->reset_pos_control();
        glob()->reset_pos_dialogs();
    });
}

// Puts back what Cancel promises: the program's limits from m_opening and the drive's range from
// m_saved. The program's part needs no drive and is always queued.
void TLimitsDlg::build_restore(TDriveSequence& seq)
{
    seq.local([this] {
        TPhys_Units_Neu& u = units();
        u.set_input_max_ia(m_opening.ia);
        u.set_input_max_n(m_opening.n);
        u.set_input_max_a(m_opening.a);
        u.save_input_limits();
    });
    // The drive's range goes back only where there is a drive or a file to take it: without
    // one the window must still close.
    if (zuba() && glob()->commproc && glob()->commproc->online_or_file()) {
        // Recording has to begin before the two writes, as the check at the end works on what was
        // recorded.
        m_restore_check.record(seq);
        // A limit never read has no value to go back to.
        if (m_pos_unread[0].isEmpty())
            seq.write(k_pos_min, true, [this] { return static_cast<std::uint32_t>(m_saved.pos_min); });
        if (m_pos_unread[1].isEmpty())
            seq.write(k_pos_max, true, [this] { return static_cast<std::uint32_t>(m_saved.pos_max); });
    }
    seq.local([] { glob()->reset_limit_dialogs(); });
    if (TCommProc* p = glob()->commproc)
        m_restore_check.add_check_and_say(seq, *p, [this](const TWriteLedger::Entry& e) {
        // Names the limit in the message: an object that is not the minimum is taken as the
        // maximum. If the row has no caption, the value's own name is used.
        const bool min = e.object.compare(k_pos_min, Qt::CaseInsensitive) == 0;
        const QString caption = row_caption(min ? in_pos_min : in_pos_max);
        return QStringList{caption.isEmpty() ? value_name(e.object) : caption};
    });
}

// Last step of the first read. It sets limits and units, shows the values, and releases the
// fields; only now does the window count as running.
void TLimitsDlg::finish_init()
{
    set_ranges();
    set_units();
    calc_values_show();
    // Taken before the user can enter anything, so Cancel has the range found at the opening.
    m_saved = m_work;
    set_state(prog_update, what_ctr);
    in_n_max_dreh->setEnabled(true);
    in_a_max_dreh->setEnabled(true);
    // Filling the fields above may have marked them as changed; cleared here so that dispatch does
    // not take the displayed values for inputs.
    in_n_max_dreh->set_changed(false);
    in_a_max_dreh->set_changed(false);
    in_pos_min->set_changed(false);
    in_pos_max->set_changed(false);
    show_troubles();
}

void TLimitsDlg::show_troubles()
{
    if (!zuba())
        return;
    // The order must match the indexes of m_pos_unread and m_refusal: minimum first, then maximum.
    TInbox* in[2] = {in_pos_min, in_pos_max};
    for (int i = 0; i < 2; ++i) {
        if (m_pos_unread[i].isEmpty()) {
            in[i]->show_read();
        } else {
            in[i]->show_unread(m_pos_unread[i]);
            // There is no known value to edit, and dispatch would discard an entry anyway while
            // one of the limits is unread.
            in[i]->setEnabled(false);
        }
        if (m_refusal[i].isEmpty())
            in[i]->show_taken();
        else
            in[i]->show_refused(own_text(own::value_refused).arg(m_refusal[i]));
    }
}

// Collects the captions of limits that were not read or were refused. Outside the operator mode
// the loop does not run and both lists stay empty. The result of the message call decides whether
// OK is held back.
bool TLimitsDlg::ok_blocked()
{
    QStringList unread, refused;
    TInbox* in[2] = {in_pos_min, in_pos_max};
    for (int i = 0; i < 2 && zuba(); ++i) {
        if (!m_pos_unread[i].isEmpty())
            unread << row_caption(in[i]);
        if (!m_refusal[i].isEmpty())
            refused << row_caption(in[i]);
    }
    return say_step_not_confirmed(unread, refused);
}

void TLimitsDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 anywhere in the window opens its help topic.
    if (event->key() == Qt::Key_F1) {
        show_help_context(static_cast<std::uint32_t>(help_topic()));
        return;
    }
    tUpdateForm::keyPressEvent(event);
}

// Only sets flags; dispatch does the work on a later update. If something was applied, the old
// values are shown at once and the restore follows, otherwise the window simply closes.
void TLimitsDlg::CancelBtnClick()
{
    if (written) {
        // Said once the drive was found holding the old values again (build_restore).
        m_work = m_saved;
        calc_values_show();
        restoring = true;
    } else {
        // A range taken but not yet sent goes with the window.
        in_pos_min->set_changed(false);
        in_pos_max->set_changed(false);
        close_request = true;
    }
}

// Called only while no sequence is running. The order of the tests is the priority: program
// limits, undo of a half-written range, new range, re-read, restore, then OK and closing. A branch
// that queues work sets m_running and returns 0, so the remaining flags wait for the next round.
// Returning 1 ends the window.
std::uint8_t TLimitsDlg::dispatch()
{
    // The program's limits take effect at once.
    if (in_n_max_dreh->changed())
        apply_speed_limit();
    if (in_a_max_dreh->changed())
        apply_accel_limit();
    if (m_undo_min) {
        // The upper limit was refused: the lower one written before it goes back, read back.
        m_undo_min = false;
        // After the undo the range is read again, so the fields show what the drive really holds.
        reread_pending = true;
        m_seq.clear();
        m_undo_check.record(m_seq);
        m_seq.write(k_pos_min, true, [this] { return static_cast<std::uint32_t>(m_undo_value); });
        m_seq.local([this] { m_drive.pos_min = m_undo_value; });
        if (TCommProc* p = glob()->commproc)
            m_undo_check.add_check_and_say(m_seq, *p, [this](const TWriteLedger::Entry&) {
                return QStringList{row_caption(in_pos_min)};
            }, false);
        m_running = true;
        return 0;
    }
    if ((in_pos_min->changed() || in_pos_max->changed()) && zuba() &&
        (!m_pos_unread[0].isEmpty() || !m_pos_unread[1].isEmpty())) {
        // Without both limits as the drive holds them the range is not written.
        in_pos_min->set_changed(false);
        in_pos_max->set_changed(false);
    }
    if (in_pos_min->changed() || in_pos_max->changed()) {
        in_pos_min->set_changed(false);
        in_pos_max->set_changed(false);
        // Outside the operator mode the change marks are dropped and nothing is sent.
        if (!zuba())
            return 0;
        // Saved before the write, because the sequence replaces m_drive.pos_min once the new
        // minimum is taken. Example: the drive holds 0 to 1000 and the user enters 100 to 2000. If
        // 100 is taken and 2000 refused, the undo writes 0 again.
        m_undo_value = m_drive.pos_min;
        reread_pending = true;
        // Set before the outcome is known, so Cancel restores the range even if only part of it
        // reached the drive.
        written = true;
        take_positions();
        m_seq.clear();
        build_pos_write(m_seq);
        m_running = true;
        return 0;
    }
    if (reread_pending) {
        m_seq.clear();
        build_pos_reads(m_seq);
        m_seq.local([this] {
            // A value entered while the re-read was running is kept; the next round of dispatch
            // takes it.
            if (!any_changed())
                calc_values_show();
            reread_pending = false;
            set_pos_limits();
            show_troubles();
        });
        m_running = true;
        return 0;
    }
    if (restoring) {
        m_seq.clear();
        build_restore(m_seq);
        m_running = true;
        // Tells ser_Update to close the window when this sequence ends.
        m_close_after = true;
        return 0;
    }
    if (ok_request && zuba() && m_ledger.in_doubt(proc_ref())) {
        // Answers in doubt since a write: the range read back and written again first.
        m_seq.clear();
        m_ledger.add_check(m_seq, proc_ref(), false);
        m_seq.local([this] {
            for (const TWriteLedger::Finding& f : m_ledger.findings()) {
                // Maps the object name back to the index used by m_refusal: 0 for the minimum, 1
                // for anything else.
                const int i = f.entry.object.compare(k_pos_min, Qt::CaseInsensitive) == 0 ? 0 : 1;
                // A limit the drive holds clears an older refusal; otherwise the reason is stored
                // and ok_blocked names the field.
                m_refusal[i] = f.held ? QString() : f.reason;
            }
            // ok_request stays set, so after the re-read dispatch comes back to OK by itself
            // without a second click.
            reread_pending = true;
        });
        m_running = true;
        return 0;
    }
    if (ok_request && ok_blocked()) {
        // The window stays: what the drive does not hold is named.
        ok_request = false;
        return 0;
    }
    // The conditional covers both flags: 1 if either is set, otherwise 0.
    return ok_request || close_request ? 1 : 0;
}

// Does one small piece of work per call and must be called repeatedly. It starts the first read,
// advances a running sequence by one step, or hands over to dispatch when nothing is running.
std::uint8_t TLimitsDlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (get_state() == prog_read_basic && !m_running) {
        m_seq.clear();
        // Read afresh: what failed last time may come now.
        m_refusal[0].clear();
        m_refusal[1].clear();
        m_undo_min = false;
        m_ledger.clear();
        // Outside the operator mode the window reads nothing from the drive.
        if (zuba())
            build_pos_reads(m_seq);
        // Queued in either mode. Without the operator mode it is the only step, so the window
        // becomes ready with no drive access.
        m_seq.local([this] { finish_init(); });
        m_running = true;
    }
    if (m_running) {
        const TDriveSequence::Status s = m_seq.step(*g->commproc, handle());
        if (s == TDriveSequence::Status::running)
            return 0;
        m_running = false;
        m_seq.clear();
        // A cleared sequence did not finish its work, so the window stays open even if it was
        // meant to close afterwards.
        if (s == TDriveSequence::Status::cleared)
            return 0;
        // Any other end closes the window after a restore, a failed one included, so a lost drive
        // cannot keep it open.
        if (m_close_after)
            return 1;
        return 0;
    }
    return dispatch();
}

bool menu_limits()
{
    return open_task_window<TLimitsDlg>(QStringLiteral("limits"));
}

}  // namespace tvx
