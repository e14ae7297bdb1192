#include "setup/p_units_dlg.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "setup/unitobjects.h"
#include "setup/unitsets.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QSignalBlocker>
#include <QAbstractItemView>
#include <utility>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QEvent>
#include <QPushButton>

#include <array>
#include <cmath>

namespace tvx {

namespace {

const QString k_grundkonfig = QStringLiteral("grundkonfig");
const QString k_conf = QStringLiteral("rs232_para_conf");

// The numerators and divisors in the order the window looks at them.
constexpr struct {
    int quantity;
    bool numerator;
} k_factors[] = {{quantity_x, true}, {quantity_x, false}, {quantity_n, true},
                 {quantity_n, false}, {quantity_a, true}, {quantity_a, false}};

constexpr std::uint16_t k_conf_translational = 0;
constexpr std::uint16_t k_conf_gear = 3;
constexpr std::uint32_t k_commiss_units = 1u << 10;

QLatin1String factor_object(int quantity, int item)
{
    return QLatin1String(k_factor_objects[static_cast<std::size_t>(quantity)][static_cast<std::size_t>(item)]);
}

TPhys_Units_Neu& units_service() { return *glob()->phys_units_neu; }

void reset_grundkonfig()
{
    if (TGlob* g = glob(); g->tasklist)
        g->tasklist->reset_task(k_grundkonfig);
}

}  // namespace

// ---------------------------------------------------------------- creation

Tp_units_Dlg::Tp_units_Dlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("p_units_Dlg"));
    create_form(this);
    for (const TCaption& c : form_captions(this))
        add_caption(c.control, c.text, c.flags);
    // Closing comes first; a Cancel after writes restores before anything else is sent; the
    // window's own jobs go out before OK confirms the units.
    set_rules({TSetupRule::close, TSetupRule::restoring, TSetupRule::own, TSetupRule::ok});

    // The feed and the gear react to Enter (key release) and to leaving the field; the time
    // bases have no events of their own, the idle step watches them.
    for (TInput32* f : {in_vorschub, in_zaehl, in_nenn})
        f->installEventFilter(this);
    connect(in_vorschub, &TInput32Base::exited, this, &Tp_units_Dlg::in_vorChange, Qt::QueuedConnection);
    connect(in_zaehl, &TInput32Base::exited, this, &Tp_units_Dlg::in_gear_Change, Qt::QueuedConnection);
    connect(in_nenn, &TInput32Base::exited, this, &Tp_units_Dlg::in_gear_Change, Qt::QueuedConnection);
    connect(OKBtn, &QPushButton::clicked, this, &Tp_units_Dlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &Tp_units_Dlg::CancelBtnClick);
    connect(but_std, &QPushButton::clicked, this, &Tp_units_Dlg::but_stdClick);
    connect(but_usr, &QPushButton::clicked, this, &Tp_units_Dlg::but_usrClick);
    connect(but_direct, &QPushButton::clicked, this, &Tp_units_Dlg::but_directClick);
    connect(but_anwend, &QPushButton::clicked, this, &Tp_units_Dlg::but_anwendClick);
    connect(but_dreh_nm, &QPushButton::clicked, this, &Tp_units_Dlg::but_dreh_nmClick);
    connect(ucb_dreh_nm, &QCheckBox::clicked, this, &Tp_units_Dlg::ucb_dreh_nmClick);
    connect(ucb_getriebe, &QCheckBox::toggled, this, [this] { ucb_getriebeClick(true); });
    connect(cb_hex_x, &QCheckBox::clicked, this, [this] { cb_hex_Click(true); });
    connect(rg_time1, &TUpdateRadioGroup::itemClicked, this, &Tp_units_Dlg::rg_time1Click);
    connect(rg_time2, &TUpdateRadioGroup::itemClicked, this, &Tp_units_Dlg::rg_time1Click);
    connect(ucb_units, &QComboBox::activated, this, &Tp_units_Dlg::ucb_unitsChange);

    // What the program shows now is what Cancel brings back.
    TGlob* g = glob();
    const bool nm = g && g->phys_units_neu && g->phys_units_neu->get_drehmoment_nm();
    ucb_dreh_nm->setChecked(nm);
    saved_drehmoment_nm = nm;
    if (g && g->phys_units_neu)
        for (int q = quantity_x; q <= quantity_a; ++q)
            saved_of(q) = g->phys_units_neu->get_unit_rec(q);
    const bool hex = g && g->phys_units && g->phys_units->hexformat;
    cb_hex_x->setChecked(hex);
    saved_hexformat = hex;
    cb_hex_Click(false);
}

// Nothing is asked as the window is destroyed: its question came before it closed.
Tp_units_Dlg::~Tp_units_Dlg() = default;

void Tp_units_Dlg::offer_input_limits()
{
    // Changed units make the input limits worth a look. Asked while the window is still
    // whole and shown, before the task list lets it go.
    TGlob* g = glob();
    if (m_limits_offered || !m_registered || !g || !g->tasklist)
        return;
    m_limits_offered = true;
    if (g->commiss_step == 6) {
        error_msg(get_text(tx::adapt_input_limits_1383));
        open_task(QStringLiteral("limits"));
    } else if (written) {
        if (msg_dlg(get_text(tx::adapt_input_limits_1348), mt_confirmation, mb_yes | mb_no, 0) == mr_yes)
            open_task(QStringLiteral("limits"));
    }
}

bool Tp_units_Dlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        if (watched == in_vorschub)
            in_vorChange();
        else if (watched == in_zaehl || watched == in_nenn)
            in_gear_Change();
    }
    return TSetupForm::eventFilter(watched, event);
}

void Tp_units_Dlg::set_variant(int v)
{
    variant = v > 0;
    gb_torque_const->setVisible(!variant);
    but_anwend->setVisible(!variant);
}

void Tp_units_Dlg::strings() { form_strings(); }

void Tp_units_Dlg::reset_window()
{
    apply_pending = false;
    enable_mode_controls(false);
    rg_time1->setVisible(false);
    rg_time2->setVisible(false);
    ok_pressed = false;
    ok_request = false;
    m_ok_gear_checked = false;
    // A reset in the middle of the OK or cancel sequence drops it; the user must be able to
    // end the window again.
    OKBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    for (int q = quantity_x; q <= quantity_a; ++q)
        direct_box(q)->setCurrentIndex(direct_box(q)->count() - 1);
    m_state_display->show(4);
}

// ---------------------------------------------------------------- the dialogue with the drive

std::uint8_t Tp_units_Dlg::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->phys_units_neu)
        return 0;
    const std::uint8_t r = TSetupForm::ser_Update();
    // The task list lets the window go after this step: on its 1, or on a close request
    // without a connection.
    if (r == 1 || (close_request && g->commproc && g->commproc->get_com_mode() == cm_no_connection))
        offer_input_limits();
    return r;
}

TDriveSequence Tp_units_Dlg::conf_write(std::uint32_t mask)
{
    // Other windows own the other bits of the word. A failed fresh read writes nothing; the
    // dialog goes on with the word the drive keeps.
    // A word the first read did not bring is not written at all: its bits here come from no
    // value of the drive. (A caller's own guard on the appended write replaces this one, so it
    // asks the same.)
    TDriveSequence seq;
    seq.shared_word(k_conf, mask, [this] { return para_conf; },
                    [this](std::uint32_t word) {
                        para_conf = word;
                        m_conf_in_drive = word;
                    })
        .skip_if_unread()
        .only_if([this] { return !m_conf_unread; });
    return seq;
}

void Tp_units_Dlg::add_first_reads(TDriveSequence& seq)
{
    seq.local([this] { m_conf_unread = false; });
    seq.read(k_conf, ReadKind::value, false, [this](std::uint32_t word) {
        para_conf = word;
        m_conf_in_drive = word;
    });
    seq.if_unread([this](const QString& reason) {
        m_conf_unread = true;
        m_conf_unread_reason = own_text(own::value_not_read).arg(reason);
    });
    // The units as the drive holds them now are what Cancel brings back, and what the program
    // scales with from here on.
    seq.local([this] { m_units_unread = false; });
    add_unit_reads(
        seq, units_service(),
        [this](int q, const rec_phys_units& setting) {
            saved_of(q) = setting;
            units_service().set_unit_rec(q, setting);
        },
        [this](const QString& reason) {
            m_units_unread = true;
            m_units_unread_reason = own_text(own::value_not_read).arg(reason);
        });
    // A unit set that does not fit the application gives way to the application's standard set,
    // in the drive as well.
    seq.local([this] {
        TPhys_Units_Neu& svc = units_service();
        translational = test_bit(para_conf, k_conf_translational);
        const std::uint8_t set = svc.get_pset();
        m_replace_units = !m_units_unread && set != k_set_direct && svc.pset_consistent(set) &&
                          TPhys_Units_Neu::is_translational_set(set) != translational;
        if (!m_replace_units)
            return;
        if (translational)
            svc.set_translational_std(true);
        else
            svc.set_rotational_std(true);
        error_msg(get_text(tx::inconsistent_display_units_trans_1408));
    });
    TDriveSequence standard_units;
    add_unit_writes(standard_units, [this](int q) { return work_of(q) = units_service().get_unit_rec(q); });
    seq.append(standard_units).only_if([this] { return m_replace_units; });
    // The gear bit follows the units the drive holds.
    seq.local([this] {
        const bool gear = units_service().has_gear(units_service().get_pset());
        m_write_gear_bit = !m_conf_unread && test_bit(para_conf, k_conf_gear) != gear;
        set_bit(para_conf, k_conf_gear, gear);
    });
    TDriveSequence gear_bit = conf_write(1u << k_conf_gear);
    gear_bit.local(reset_grundkonfig);
    seq.append(gear_bit).only_if([this] { return m_write_gear_bit; });
}

void Tp_units_Dlg::first_read_done()
{
    if (variant)
        error_msg(get_text(tx::if_no_experienced_user_1090));
    TPhys_Units_Neu& svc = units_service();
    std::uint8_t set = svc.get_pset();
    if (!svc.pset_consistent(set))
        set = k_set_direct;
    set_surface(set);
    calc_surface(1, set);
    transfer_factors(1);
    for (const auto& f : k_factors)
        reread_flag(f.quantity, f.numerator) = false;
    // Everything shown is what the drive holds now.
    clear_changes(m_form_inputs);
    units_held();
    // The gear box shows a bit of the configuration word: without the word it shows nothing.
    if (m_conf_unread)
        ucb_getriebe->show_unread(m_conf_unread_reason);
    // The factors show the units only as the drive gave them.
    if (m_units_unread) {
        enable_mode_controls(false);
        for (const auto& f : k_factors)
            factor_field(f.quantity, f.numerator)->show_unread(m_units_unread_reason);
    }
    for (int q = quantity_x; q <= quantity_a; ++q) {
        decimal_field(q)->set_SmallChange(1);
        decimal_field(q)->set_LargeChange(2);
    }
    lab_units->setVisible(true);
}

bool Tp_units_Dlg::add_own_action(TDriveSequence& seq)
{
    // Units the drive did not give are neither changed nor written: the controls stay locked
    // (OK names the values not read).
    if (m_units_unread) {
        clear_changes(m_form_inputs);
        apply_pending = false;
        return false;
    }
    m_undoing = false;
    // OK sends everything the user changed first, so no window scales with a factor the drive
    // never got.
    if (!m_units_undo.isEmpty()) {
        m_undoing = true;
        // A refused part of a unit change: what the drive took of it goes back.
        const QStringList undo = std::exchange(m_units_undo, {});
        seq.local([this] {
            for (int q = quantity_x; q <= quantity_a; ++q) {
                work_of(q) = m_units_before[static_cast<std::size_t>(q)];
                units_service().set_unit_rec(q, work_of(q));
            }
        });
        for (int q = quantity_x; q <= quantity_a; ++q)
            for (int item = fi_var_i; item <= fi_decimals; ++item)
                if (undo.contains(factor_object(q, item), Qt::CaseInsensitive))
                    seq.write(factor_object(q, item), true, [this, q, item] {
                        return static_cast<std::uint32_t>(factor_value(work_of(q), item));
                    });
        seq.local([this] {
            for (const auto& f : k_factors)
                reread_flag(f.quantity, f.numerator) = true;
            units_changed();
            show_units_held();
        });
        return true;
    }
    if (ok_pressed && !m_ok_gear_checked) {
        m_ok_gear_checked = true;
        drop_unit_gear();
    }
    if (ucb_getriebe->changed()) {
        add_gear_write(seq);
        return true;
    }
    for (const auto& f : k_factors)
        if (factor_field(f.quantity, f.numerator)->changed()) {
            add_factor_write(seq, f.quantity, f.numerator);
            return true;
        }
    for (TInput32* f : {in_speed, in_accel})
        if (f->changed()) {
            in_timeChange();
            f->clear_changed();
        }
    for (const auto& f : k_factors)
        if (reread_flag(f.quantity, f.numerator)) {
            add_factor_reread(seq, f.quantity, f.numerator);
            return true;
        }
    if (apply_pending) {
        add_new_units(seq);
        return true;
    }
    for (int q = quantity_x; q <= quantity_a; ++q) {
        TUpdateCombobox* box = direct_box(q);
        if (box->changed() && !box->view()->isVisible()) {
            const t_unit_record rec = units_service().units().get_urec_by_name(box->currentText());
            box->clear_changed();
            add_setting_write(seq, q, {fi_var_i, fi_conv_i}, [rec](rec_phys_units& w) {
                w.unit.dim_index = rec.dim_index;
                w.unit.notation_index = rec.notation_index;
            });
            return true;
        }
    }
    for (int q = quantity_x; q <= quantity_a; ++q) {
        Tscrollnumber* field = decimal_field(q);
        if (field->changed()) {
            const int decimals = field->drive_value().to_int();
            field->clear_changed();
            add_setting_write(seq, q, {fi_decimals}, [decimals](rec_phys_units& w) { w.decimals = decimals; });
            return true;
        }
    }
    if (!ok_pressed && !m_units_unread) {
        m_state_display->show(3);
        lab_units->setVisible(true);
        enable_mode_controls(true);
    }
    return false;
}

QString Tp_units_Dlg::own_write_caption(const QString& object) const
{
    const QString group = own_object_caption(object);
    return group.isEmpty() ? TSetupForm::own_write_caption(object) : group;
}

QString Tp_units_Dlg::own_object_caption(const QString& object) const
{
    // A unit object by the factor group of its quantity.
    const QGroupBox* groups[] = {gb_fac_x, gb_fac_n, gb_fac_a};
    for (int q = quantity_x; q <= quantity_a; ++q)
        for (const char* o : k_factor_objects[static_cast<std::size_t>(q)])
            if (object.compare(QLatin1String(o), Qt::CaseInsensitive) == 0 && groups[q])
                return groups[q]->title().remove(QLatin1Char('&')).trimmed();
    return {};
}

void Tp_units_Dlg::ok_not_confirmed()
{
    // OK locked the buttons: the window stays, and the user chooses again.
    ok_pressed = false;
    m_ok_gear_checked = false;
    OKBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
}

void Tp_units_Dlg::add_gear_write(TDriveSequence& seq)
{
    ucb_getriebe->clear_changed();
    seq.append(conf_write(1u << k_conf_gear));
    seq.local(reset_grundkonfig);
}

void Tp_units_Dlg::add_factor_write(TDriveSequence& seq, int q, bool numerator)
{
    seq.local([this, q, numerator] {
        written = true;
        m_units_prior = m_units_before;
        factor_field(q, numerator)->clear_changed();
        reread_flag(q, numerator) = true;
        transfer_factors(0);
    });
    seq.write(factor_object(q, numerator ? fi_numerator : fi_divisor), true, [this, q, numerator] {
        return static_cast<std::uint32_t>(numerator ? work_of(q).numerator : work_of(q).divisor);
    });
}

void Tp_units_Dlg::add_factor_reread(TDriveSequence& seq, int q, bool numerator)
{
    seq.local([this] {
        lab_units->setVisible(false);
        m_state_display->show(2);
    });
    seq.read(factor_object(q, numerator ? fi_numerator : fi_divisor), ReadKind::value, true,
             [this, q, numerator](std::uint32_t raw) {
                 rec_phys_units& w = work_of(q);
                 (numerator ? w.numerator : w.divisor) = static_cast<std::int32_t>(raw);
                 units_service().set_unit_rec(q, w);
             });
    seq.local([this, q, numerator] {
        transfer_factors(1);
        reread_flag(q, numerator) = false;
    });
}

void Tp_units_Dlg::add_new_units(TDriveSequence& seq)
{
    // The factors computed from the controls, all fifteen objects, then every numerator and
    // divisor read back.
    seq.local([this] {
        written = true;
        lab_units->setVisible(false);
        m_state_display->show(1);
        apply_pending = false;
        m_units_change_running = true;
        m_units_prior = m_units_before;
    });
    add_unit_writes(seq, [this](int q) { return work_of(q) = units_service().get_unit_rec(q); });
    seq.local([this] {
        m_units_change_running = false;
        for (const auto& f : k_factors)
            reread_flag(f.quantity, f.numerator) = true;
        units_held();
        units_changed();
    });
}

// After a refused change went back: the choice, the gear and the factors show the units the
// drive holds again, and the gear bit follows them, with nothing left to write.
void Tp_units_Dlg::show_units_held()
{
    TPhys_Units_Neu& svc = units_service();
    std::uint8_t set = svc.get_pset();
    if (!svc.pset_consistent(set))
        set = k_set_direct;
    {
        const QSignalBlocker quiet(ucb_getriebe);
        set_surface(set);
        calc_surface(1, set);
    }
    transfer_factors(1);
    set_bit(para_conf, k_conf_gear, svc.has_gear(set));
    ucb_getriebe->set_is_changed(false);
    apply_pending = false;
}

// The drive took every object of the units: a later refused change goes back to these.
void Tp_units_Dlg::units_held()
{
    ucb_units->show_taken();
    for (int q = quantity_x; q <= quantity_a; ++q)
        m_units_before[static_cast<std::size_t>(q)] = work_of(q);
}

void Tp_units_Dlg::own_change_refused(const QStringList& taken)
{
    m_units_undo.clear();
    if (std::exchange(m_undoing, false)) {
        // What the drive would not take back stays named by the unit choice and OK.
        ucb_units->show_refused(own_text(own::value_refused).arg(own_object_caption(taken.value(0))));
        return;
    }
    for (const QString& o : taken)
        for (const auto& objects : k_factor_objects)
            for (const char* name : objects)
                if (o.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    m_units_undo << o;
    const bool whole_units = std::exchange(m_units_change_running, false);
    // What went out goes back to the units before the change (units_held() may have taken the
    // change as held already, when its answers were in doubt).
    if (whole_units || !m_units_undo.isEmpty())
        m_units_before = m_units_prior;
    // The unit choice shows that the drive did not take the units, so the menu's save names
    // them, until units are taken.
    if (whole_units || !m_units_undo.isEmpty()) {
        QStringList groups;
        for (const QString& o : taken)
            if (const QString g = own_object_caption(o); !g.isEmpty() && !groups.contains(g))
                groups << g;
        ucb_units->show_refused(own_text(own::value_refused).arg(groups.join(QStringLiteral(", "))));
    }
    if (!whole_units || !m_units_undo.isEmpty())
        return;
    // New units the drive refused at their first write: the drive holds the units before them,
    // and so do the program's units and the window (read back once more to be sure).
    for (int q = quantity_x; q <= quantity_a; ++q) {
        work_of(q) = m_units_before[static_cast<std::size_t>(q)];
        units_service().set_unit_rec(q, work_of(q));
    }
    for (const auto& f : k_factors)
        reread_flag(f.quantity, f.numerator) = true;
    units_changed();
    show_units_held();
}

void Tp_units_Dlg::add_setting_write(TDriveSequence& seq, int q, std::initializer_list<int> items,
                                     std::function<void(rec_phys_units&)> take)
{
    seq.local([this, q, take] {
        written = true;
        m_units_prior = m_units_before;
        take(work_of(q));
        units_service().set_unit_rec(q, work_of(q));
    });
    for (int item : items)
        seq.write(factor_object(q, item), true,
                  [this, q, item] { return static_cast<std::uint32_t>(factor_value(work_of(q), item)); });
    seq.local([this] {
        units_held();
        units_changed();
    });
}

void Tp_units_Dlg::add_ok_steps(TDriveSequence& seq)
{
    // A gear bit that the drive does not hold yet, then the confirmation of the units.
    seq.append(conf_write(1u << k_conf_gear)).only_if([this] {
        return !m_conf_unread && test_bit(para_conf, k_conf_gear) != test_bit(m_conf_in_drive, k_conf_gear);
    });
    add_commissioning_bits(seq, k_commiss_units, true, [](std::uint32_t word) { glob()->commiss_state = word; });
    seq.skip_if_unread();
    seq.local([] {
        if (glob()->commiss_step == 5)
            glob()->commiss_step = 6;
    });
}

void Tp_units_Dlg::add_before_restore(TDriveSequence& seq)
{
    // The settings the drive held at the opening go back to the service and the drive (the
    // engine reads them back); the application and gear bits follow them. Units not read at the
    // opening were never written.
    seq.local([this] {
        for (int q = quantity_x; q <= quantity_a; ++q) {
            work_of(q) = saved_of(q);
            units_service().set_unit_rec(q, saved_of(q));
        }
    });
    TDriveSequence units;
    add_unit_writes(units, [this](int q) { return work_of(q); });
    seq.append(units).only_if([this] { return !m_units_unread; });
    seq.local([this] {
        const std::uint8_t set = units_service().get_pset();
        set_bit(para_conf, k_conf_translational, TPhys_Units_Neu::is_translational_set(set));
        set_bit(para_conf, k_conf_gear, units_service().has_gear(set));
    });
    seq.append(conf_write((1u << k_conf_translational) | (1u << k_conf_gear)));
    seq.local([this] {
        TGlob& g = *glob();
        if (g.commiss_step == 5)
            g.commiss_step = 7;
        units_service().set_drehmoment_nm(saved_drehmoment_nm);
        if (g.phys_units)
            g.phys_units->hexformat = saved_hexformat;
        cb_hex_x->setChecked(saved_hexformat);
        cb_hex_Click(false);
        g.reset_setpoint_dialogs();
    });
}

void Tp_units_Dlg::add_close_steps(TDriveSequence& seq)
{
    // After a restore the program scales with what the drive holds, taken back or not.
    TDriveSequence reread;
    add_unit_reads(reread, units_service(),
                   [](int q, const rec_phys_units& setting) { units_service().set_unit_rec(q, setting); }, {});
    seq.append(reread).only_if([this] { return restoring && !m_units_unread; });
    seq.local([this] { units_changed(); });
}

// ---------------------------------------------------------------- local operations

// Every window that shows values in display units reads them again.
void Tp_units_Dlg::units_changed()
{
    units_service().update_unit_texts();
    glob()->reset_unit_dialogs();
    reset_grundkonfig();
}

void Tp_units_Dlg::transfer_factors(int direction)
{
    TPhys_Units_Neu& svc = units_service();
    for (int q = quantity_x; q <= quantity_a; ++q) {
        rec_phys_units& w = work_of(q);
        if (direction == 1) {
            w = svc.get_unit_rec(q);
            factor_field(q, true)->show_in_step(w.numerator);
            factor_field(q, false)->show_in_step(w.divisor);
            direct_box(q)->show_in_step(svc.units().get_urec_by_dim(w.unit.dim_index, w.unit.notation_index, q).name);
            decimal_field(q)->show_drive_value(w.decimals);
            continue;
        }
        w.numerator = factor_field(q, true)->drive_value().to_int();
        w.divisor = factor_field(q, false)->drive_value().to_int();
        if (w.numerator == 0)
            zero_value_msg(factor_field(q, true), w.numerator);
        if (w.divisor == 0)
            zero_value_msg(factor_field(q, false), w.divisor);
    }
    if (direction == 1)
        clear_changes({in_zaehl, in_nenn});
}

void Tp_units_Dlg::zero_value_msg(TInbox* field, std::int32_t& working_value)
{
    numedit::set_text_colour(field, QColor(0x00, 0x80, 0x00));
    msg_dlg_pos(get_text(tx::value_has_be_unequal_1399), mt_information, mb_ok, 0, 300, 100);
    working_value = 1;
    field->set_Value(1);
    // Still to be sent: the drive gets the 1 on a later step.
    field->set_changed(true);
    numedit::set_text_colour(field, QColor(0x80, 0x00, 0x00));
}

bool Tp_units_Dlg::drop_unit_gear()
{
    if (!ucb_getriebe->isChecked() || in_zaehl->Value() != in_nenn->Value())
        return false;
    ucb_getriebe->setChecked(false);
    transfer_factors(0);
    return true;
}

// ---------------------------------------------------------------- the controls and the units service

void Tp_units_Dlg::calc_surface(int direction, std::uint8_t set)
{
    TPhys_Units_Neu& svc = units_service();
    for (int q = quantity_x; q <= quantity_a; ++q) {
        rec_phys_units& w = work_of(q);
        w = svc.get_unit_rec(q);
        if (w.numerator == 0)
            w.numerator = 1;
        if (w.divisor == 0)
            w.divisor = 1;
    }
    if (direction == 1) {
        if (is_rotational_set(set)) {
            ucb_getriebe->setChecked(svc.has_gear(set));
            double z = 1;
            double o = 1;
            if (ucb_getriebe->isChecked())
                svc.get_gearfactors(set, z, o);
            in_zaehl->set_Value(z);
            in_nenn->set_Value(o);
            clear_changes({in_zaehl, in_nenn});
        } else if (is_linear_set(set) || set == k_set_user) {
            const double per_rev = svc.remove_gear_ratio(static_cast<double>(work_x.numerator) / work_x.divisor);
            set_feed_value(1.0 / per_rev);
            if (set == k_set_user) {
                in_speed->set_Value(60.0 * per_rev / (static_cast<double>(work_n.numerator) / work_n.divisor));
                in_accel->set_Value(60.0 * per_rev / (static_cast<double>(work_a.numerator) / work_a.divisor));
                clear_changes({in_vorschub, in_speed, in_accel});
            }
        }
        return;
    }
    if (set == 0)
        error_msg(QStringLiteral("Tp_units_Dlg.calc_surface: this case not supported!"));
    make_unit_set(svc, set,
                  {in_zaehl->Value(), in_nenn->Value(), in_vorschub->Value(), in_speed->Value(), in_accel->Value()},
                  {&work_x, &work_n, &work_a});
    for (int q = quantity_x; q <= quantity_a; ++q) {
        work_of(q).decimals = decimal_field(q)->drive_value().to_int();
        svc.set_unit_rec(q, work_of(q));
    }
    if (shown(gb_getriebe, tab_units))
        set_bit(para_conf, k_conf_gear, ucb_getriebe->isChecked());
}

void Tp_units_Dlg::apply_surface()
{
    if (shown_set == k_set_direct)
        return;
    enable_mode_controls(false);
    if (get_state() == prog_read_basic)
        return;
    calc_surface(0, shown_set);
    apply_pending = true;
    show_unit_summary(shown_set);
}

void Tp_units_Dlg::restore_service()
{
    TGlob& g = *glob();
    TPhys_Units_Neu& svc = units_service();
    for (int q = quantity_x; q <= quantity_a; ++q)
        svc.set_unit_rec(q, saved_of(q));
    const bool torque_changed = svc.get_drehmoment_nm() != saved_drehmoment_nm;
    svc.set_drehmoment_nm(saved_drehmoment_nm);
    if (g.phys_units)
        g.phys_units->hexformat = saved_hexformat;
    cb_hex_x->setChecked(saved_hexformat);
    cb_hex_Click(false);
    if (torque_changed)
        g.reset_setpoint_dialogs();
}

// ---------------------------------------------------------------- event handlers

void Tp_units_Dlg::choose_mode(std::uint8_t set)
{
    in_speed->set_Value(1);
    in_accel->set_Value(1);
    set_feed_value(1);
    in_zaehl->set_Value(1);
    in_nenn->set_Value(1);
    set_surface(set);
    apply_surface();
}

void Tp_units_Dlg::but_directClick()
{
    error_msg(get_text(tx::warning_direct_input_of_1237));
    set_surface(k_set_direct);
    apply_surface();
    pages->setCurrentWidget(tab_direct);
}

void Tp_units_Dlg::ucb_unitsChange()
{
    shown_set = get_surface_set();
    apply_surface();
}

void Tp_units_Dlg::rg_time1Click()
{
    // Revolutions per second with (r/min)/s is no unit set: r/s goes with r/s².
    if (rg_time1->ItemIndex() == 1 && rg_time2->ItemIndex() == 0)
        rg_time2->set_ItemIndex(1);
    ucb_unitsChange();
}

void Tp_units_Dlg::in_vorChange()
{
    if (get_state() != prog_update || !shown(in_vorschub, tab_units) || !in_vorschub->changed())
        return;
    set_feed_value(std::clamp(in_vorschub->Value() <= 0 ? 1.0 : in_vorschub->Value(), 0.000001, 1000000.0));
    shown_set = get_surface_set();
    in_vorschub->clear_changed();
    apply_surface();
}

void Tp_units_Dlg::in_timeChange()
{
    if (get_state() != prog_update || !shown(gb_timebase, tab_units))
        return;
    for (TInput32* f : {in_speed, in_accel}) {
        if (!f->changed())
            continue;
        f->set_Value(std::clamp(std::fabs(f->Value()), 0.000001, 10000000.0));
        shown_set = get_surface_set();
        f->clear_changed();
        apply_surface();
    }
}

void Tp_units_Dlg::in_gear_Change()
{
    if (get_state() != prog_update || !shown(in_zaehl, tab_units) || !shown(in_nenn, tab_units))
        return;
    if (!any_changed({in_zaehl, in_nenn}))
        return;
    if (std::fabs(in_zaehl->Value()) < 0.9)
        in_zaehl->set_Value(1);
    if (in_nenn->Value() < 0)
        in_nenn->set_Value(-in_nenn->Value());
    clear_changes({in_zaehl, in_nenn});
    apply_surface();
}

void Tp_units_Dlg::ucb_getriebeClick(bool from_box)
{
    show_gear_fields();
    if (from_box && !ucb_getriebe->isChecked()) {
        in_zaehl->set_Value(1);
        in_nenn->set_Value(1);
        apply_surface();
    }
}

void Tp_units_Dlg::but_anwendClick() { open_task(k_grundkonfig); }

void Tp_units_Dlg::but_dreh_nmClick() { open_task(QStringLiteral("modat"), 0); }

void Tp_units_Dlg::ucb_dreh_nmClick()
{
    written = true;
    units_service().set_drehmoment_nm(ucb_dreh_nm->isChecked());
    glob()->reset_setpoint_dialogs();
}

void Tp_units_Dlg::cb_hex_Click(bool from_box)
{
    TGlob* g = glob();
    TPhys_Units* settings = g ? g->phys_units.get() : nullptr;
    if (from_box) {
        if (settings)
            settings->hexformat = cb_hex_x->isChecked();
        written = true;
    }
    const bool hex = settings ? settings->hexformat : cb_hex_x->isChecked();
    for (int q = quantity_x; q <= quantity_a; ++q)
        for (bool numerator : {true, false})
            factor_field(q, numerator)->set_Viewing(hex ? tInboxView::view_shex_32 : tInboxView::view_dec);
    if (from_box && settings)
        settings->save();
}

void Tp_units_Dlg::OKBtnClick()
{
    if (any_changed({in_zaehl, in_nenn, in_vorschub}))
        apply_surface();
    // Cancel (and Escape) stays usable while OK checks and writes: OK ends in a bounded number
    // of steps, and Cancel takes the window back whatever OK still has to do.
    OKBtn->setEnabled(false);
    ok_pressed = true;
    // The engine's OK runs once the window's own action has nothing more to send.
    ok_request = true;
}

void Tp_units_Dlg::CancelBtnClick()
{
    TGlob& g = *glob();
    if (restoring || close_request)
        return;  // on its way already
    OKBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    // An OK still waiting is given up with the changes.
    ok_request = false;
    ok_pressed = false;
    if (g.commiss_step == 5)
        g.commiss_step = 7;
    if (written && g.commproc && g.commproc->online_or_file()) {
        // Said by the engine once the drive was found holding the old values again.
        translational = false;
        para_conf = 0;
        for (const auto& f : k_factors)
            reread_flag(f.quantity, f.numerator) = false;
        transfer_factors(1);
        restoring = true;
    } else {
        // Without a drive nothing can be written back; the program at least must not go on
        // scaling with units chosen in a cancelled dialog.
        if (g.commproc && !g.commproc->online_or_file())
            restore_service();
        close_request = true;
    }
}

// ---------------------------------------------------------------- helpers

rec_phys_units& Tp_units_Dlg::work_of(int quantity)
{
    return quantity == quantity_x ? work_x : quantity == quantity_n ? work_n : work_a;
}

rec_phys_units& Tp_units_Dlg::saved_of(int quantity)
{
    return quantity == quantity_x ? saved_x : quantity == quantity_n ? saved_n : saved_a;
}

bool& Tp_units_Dlg::reread_flag(int quantity, bool numerator)
{
    if (quantity == quantity_x)
        return numerator ? reread_x_num : reread_x_den;
    if (quantity == quantity_n)
        return numerator ? reread_n_num : reread_n_den;
    return numerator ? reread_a_num : reread_a_den;
}

// ---------------------------------------------------------------- opener

bool menu_p_units(int variant)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    auto* dlg = new Tp_units_Dlg;
    dlg->set_variant(variant);
    if (!g->tasklist->melden(dlg, true, QStringLiteral("p_units")))
        return false;
    dlg->set_registered(true);
    for (TInbox* f : {dlg->il_zaehl_x, dlg->il_nenn_x, dlg->il_zaehl_n, dlg->il_nenn_n, dlg->il_zaehl_a, dlg->il_nenn_a})
        f->set_Scrollbar_visible(false);
    return true;
}

}  // namespace tvx
