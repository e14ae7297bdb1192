/*
 * Builds the two pages for choosing the setpoint sources and keeps them in step with the drive's
 * selector words. Words read from the drive land in work; show_values turns the field of the
 * present mode into list entries, and take_inputs turns the entries back into words for writing.
 * The operating mode in m_mode decides which field is used and which entries the lists offer, so
 * it must be current before either direction runs. The marks in m_active steer the drawn signal
 * lines, while the flags in m_show steer both the cyclic reads and the value panels.
 */
#include "positioning/soll.h"

#include "core/formatter.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/blockpicture.h"
#include "ui/openers.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace tvx {

namespace {

// Indexed by the v_ enumerators of the header, so both must keep the same order.
const char* const k_objects[6] = {"currc_sel_i_switch",     "spdc_sel_n_switch", "spdc_sel_h_n_switch",
                                  "currc_sel_i_lim_switch", "ioh_pins_used",     "ssel_ctrl_stat"};
// Same order as the live_ enumerators, which also index m_show and m_live.
const char* const k_live[3] = {"currc_i_q_ref", "ssel_n_ref", "currc_i_lim_act"};
enum : std::size_t { live_torque = 0, live_speed = 1, live_limit = 2 };

// For selector A the entry position equals the drive's code except for synchronization: code 8
// sits at position 6, after the five common entries and the position controller. select_code and
// take_inputs convert in opposite directions and must stay matched.
constexpr int k_feature_sync = 2;
constexpr std::uint32_t k_code_sync = 8;
constexpr int k_sync_entry = 6;
constexpr int k_serial_code = 3;

// Needs glob() and its unit object to exist, as neither pointer is checked here.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

// The entries every full list starts with: inactive, the two analog inputs, the serial line
// and the CAN bus (codes 0 to 4).
QStringList common_entries()
{
    // The position in this list is also the code written to the drive, so neither the order nor
    // the number of entries may change. Whatever a caller appends gets code 5.
    return {get_text(tx::inactive_190), get_text(tx::analog_input_0_532), get_text(tx::analog_input_1_533),
            QStringLiteral("RS232"), QStringLiteral("CAN")};
}

// An ampersand marks a shortcut key in labels and buttons but would appear as a plain character in
// a list entry.
QString speed_controller_text() { return remove_char(QLatin1Char('&'), get_text(tx::speed_controller_162)); }

// The rectangle of a widget in the coordinates the page's painter uses. mapTo requires page to be
// an ancestor of the widget.
QRectF on_page(const QWidget* w, const QWidget* page)
{
    return QRectF(QPointF(w->mapTo(page, QPoint(0, 0))), QSizeF(w->size()));
}

// A line from `from` into a value panel: straight when the panel lies at that height, else
// along to above (or below) its middle and into its edge.
void line_into_panel(QPainter& p, QPointF from, const QRectF& panel)
{
    // For a panel from height 50 to 100, a start at 75 goes straight to the left edge. A start at
    // 30 runs along to the panel's middle and then down to 50.
    if (from.y() > panel.top() && from.y() < panel.bottom()) {
        draw_signal(p, from, QPointF(panel.left(), from.y()), true);
        return;
    }
    const QPointF corner(panel.center().x(), from.y());
    draw_signal(p, from, corner, false);
    draw_signal(p, corner, QPointF(corner.x(), from.y() < panel.top() ? panel.top() : panel.bottom()), true);
}

// A line that bends once at `bend_x` to reach the height of `to`.
void bent_line(QPainter& p, QPointF from, QPointF to, double bend_x, bool head)
{
    // Heights less than half a pixel apart count as equal, which avoids a tiny step in the line.
    // Otherwise three segments are drawn and just the last one can carry the arrowhead.
    if (std::abs(from.y() - to.y()) < 0.5) {
        draw_signal(p, from, to, head);
        return;
    }
    draw_signal(p, from, QPointF(bend_x, from.y()), false);
    draw_signal(p, QPointF(bend_x, from.y()), QPointF(bend_x, to.y()), false);
    draw_signal(p, QPointF(bend_x, to.y()), to, head);
}

QPointF right_middle(const QRectF& r) { return {r.right(), r.center().y()}; }

// The ramp switch: the output joined to the lower contact (through the ramp) or the upper one.
QIcon switch_icon(bool ramp)
{
    // The contacts lie at heights 8 and 32 of 40, a fifth in from each end. draw_speed_page aims
    // its lines at the same fractions of the button, so a change here must be made there too.
    QPixmap pm(28, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QPointF(4, 8), 2, 2);
    p.drawEllipse(QPointF(4, 32), 2, 2);
    p.drawEllipse(QPointF(24, 20), 2, 2);
    p.drawLine(QPointF(22, 20), QPointF(6, ramp ? 31 : 9));
    return QIcon(pm);
}

// The ramp-window button: a speed ramp.
QIcon ramp_icon()
{
    QPixmap pm(36, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 160), 2));
    const QPointF pts[] = {{2, 19}, {12, 4}, {24, 4}, {34, 19}};
    p.drawPolyline(pts, 4);
    return QIcon(pm);
}

// Builds a sunken white frame with a caption above a bold value and hands both labels back through
// the references. The frame is their parent and deletes them. The value label's object name is the
// frame's name with "_value" added.
QFrame* value_panel(QWidget* parent, QLabel*& caption, QLabel*& value, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    // Without the automatic fill the white window colour set below would not be painted, because a
    // child widget otherwise lets its parent's background show through.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame->setPalette(pal);
    caption = new QLabel(frame);
    value = new QLabel(frame);
    value->setObjectName(QLatin1String(name) + QStringLiteral("_value"));
    value->setMinimumWidth(110);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = value->font();
    f.setBold(true);
    value->setFont(f);
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(6, 4, 6, 4);
    box->addWidget(caption);
    box->addWidget(value);
    frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return frame;
}

}  // namespace

// Creates the widgets first, then registers the drive values, then ties inputs to them. The values
// must be added in the order of the v_ enumerators, because the bindings, the write orders and
// work all use these numbers.
TSoll_Dlg::TSoll_Dlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TSoll_Dlg"));
    PageControl = new QTabWidget(this);
    // Both pages are created without a parent; adding them as tabs further down hands them to the
    // tab widget.
    tab_mom = new TBlockPicture;
    tab_mom->setObjectName(QStringLiteral("tab_mom"));
    tab_dreh = new TBlockPicture;
    tab_dreh->setObjectName(QStringLiteral("tab_dreh"));
    tab_mom->draw = [this](QPainter& p) { draw_torque_page(p); };
    tab_dreh->draw = [this](QPainter& p) { draw_speed_page(p); };

    // Makes one selector: a titled box with a list and its "..." button, returned through the
    // references. Each index change goes to update_dots, which also repaints the pages.
    auto selector = [this](QWidget* page, QGroupBox*& box, TUpdateCombobox*& list, QPushButton*& dots,
                           const char* name) {
        box = new QGroupBox(page);
        box->setObjectName(QStringLiteral("gb_") + QLatin1String(name));
        list = new TUpdateCombobox(box);
        list->setObjectName(QStringLiteral("ucob_") + QLatin1String(name));
        list->setMinimumWidth(170);
        dots = new QPushButton(QStringLiteral("..."), box);
        dots->setObjectName(QStringLiteral("but_") + QLatin1String(name));
        dots->setFixedWidth(32);
        auto* row = new QHBoxLayout(box);
        row->addWidget(list, 1);
        row->addWidget(dots);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(list, &QComboBox::currentIndexChanged, this, [this] { update_dots(); });
    };

    // Torque control
    selector(tab_mom, gb_mom_soll, ucob_mom_soll, but_mom_soll, "mom_soll");
    selector(tab_mom, gb_mom_mom_lim, ucob_mom_mom_lim, but_mom_mom_lim, "mom_mom_lim");
    pan_momsoll = value_panel(tab_mom, lab_momsoll, lab_momsoll_anzeige, "pan_momsoll");
    pan_mommompos = value_panel(tab_mom, lab_mommompos, lab_mommompos_anzeige, "pan_mommompos");
    auto* grid = new QGridLayout(tab_mom);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(24);
    grid->addWidget(gb_mom_soll, 0, 0);
    grid->addWidget(pan_momsoll, 0, 2);
    grid->addWidget(gb_mom_mom_lim, 1, 0);
    grid->addWidget(pan_mommompos, 1, 2);
    // Column 1 stays empty on this page. Its minimum width leaves room for the signal line between
    // selector and value panel.
    grid->setColumnMinimumWidth(1, 120);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    // Speed control
    selector(tab_dreh, gb_dreh_hilf_soll, ucob_dreh_hilf_soll, but_dreh_hilf_soll, "dreh_hilf_soll");
    selector(tab_dreh, gb_dreh_soll, ucob_dreh_soll, but_dreh_soll, "dreh_soll");
    selector(tab_dreh, gb_dreh_mom_lim, ucob_dreh_mom_lim, but_dreh_mom_lim, "dreh_mom_lim");
    usp_dreh_ramp = new TUpdateSpeedButton(tab_dreh);
    usp_dreh_ramp->setObjectName(QStringLiteral("usp_dreh_ramp"));
    usp_dreh_ramp->setCheckable(true);
    usp_dreh_ramp->setIconSize(QSize(28, 40));
    usp_dreh_ramp->setIcon(switch_icon(false));
    usp_dreh_ramp->setAutoRaise(true);
    // toggled also fires when show_values sets the button, so the icon follows the drive's value
    // as well as a click.
    connect(usp_dreh_ramp, &QToolButton::toggled, this, [this](bool down) {
        usp_dreh_ramp->setIcon(switch_icon(down));
        tab_dreh->update();
    });
    // clicked fires just for the user's action and not for setChecked, so showing a value read
    // from the drive does not mark the button as changed.
    connect(usp_dreh_ramp, &QToolButton::clicked, this, [this] { usp_dreh_ramp->set_changed(true); });
    but_drehramp = new QPushButton(tab_dreh);
    but_drehramp->setObjectName(QStringLiteral("but_drehramp"));
    but_drehramp->setIcon(ramp_icon());
    but_drehramp->setIconSize(QSize(36, 22));
    but_drehramp->setFixedSize(52, 32);
    lab_ramp = new QLabel(tab_dreh);
    pan_drehsoll = value_panel(tab_dreh, lab_drehsoll, lab_drehsoll_anzeige, "pan_drehsoll");
    pan_drehmompos = value_panel(tab_dreh, lab_drehmompos, lab_drehmompos_anzeige, "pan_drehmompos");
    grid = new QGridLayout(tab_dreh);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(14);
    // Columns from left to right hold the selectors, the ramp button, the switch, the gap for the
    // summing point and the value panels. The switch and the speed panel span rows 1 and 2, so the
    // direct line from selector A arrives above the line through the ramp.
    grid->addWidget(gb_dreh_hilf_soll, 0, 0);
    grid->addWidget(gb_dreh_soll, 1, 0);
    grid->addWidget(usp_dreh_ramp, 1, 2, 2, 1, Qt::AlignCenter);
    grid->addWidget(pan_drehsoll, 1, 4, 2, 1, Qt::AlignVCenter);
    auto* ramp_box = new QVBoxLayout;
    ramp_box->addWidget(but_drehramp, 0, Qt::AlignHCenter);
    ramp_box->addWidget(lab_ramp, 0, Qt::AlignHCenter);  // below, clear of the lines
    grid->addLayout(ramp_box, 2, 1);
    grid->addWidget(gb_dreh_mom_lim, 3, 0);
    grid->addWidget(pan_drehmompos, 3, 4);
    grid->setColumnMinimumWidth(1, 110);
    grid->setColumnMinimumWidth(2, 40);
    grid->setColumnMinimumWidth(3, 80);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);

    PageControl->addTab(tab_mom, QString());
    PageControl->addTab(tab_dreh, QString());
    // Connected after the tabs are in place, because adding the first tab already emits
    // currentChanged.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { update_dots(); });

    // Sets the three button pointers, which are null until here, so it must come before HelpBtn
    // and the captions use them.
    lay_out_with_buttons(PageControl, OKBtn, CancelBtn, HelpBtn);
    HelpBtn->setEnabled(false);

    connect(but_mom_soll, &QPushButton::clicked, this, [this] { but_mom_sollClick(); });
    connect(but_dreh_soll, &QPushButton::clicked, this, [this] { but_dreh_sollClick(); });
    connect(but_dreh_hilf_soll, &QPushButton::clicked, this, [this] { open_source(ucob_dreh_hilf_soll); });
    connect(but_dreh_mom_lim, &QPushButton::clicked, this, [this] { open_source(ucob_dreh_mom_lim); });
    connect(but_mom_mom_lim, &QPushButton::clicked, this, [this] { open_source(ucob_mom_mom_lim); });
    connect(but_drehramp, &QPushButton::clicked, this, [] { open_task(QStringLiteral("sollrampe"), 0); });

    // Registers all six words, but the pins word gets no input below and appears in neither order
    // list: it is read for set_active_marks and never edited here.
    for (int v = 0; v < 6; ++v) {
        TSetupValue value;
        value.object = QString::fromLatin1(k_objects[v]);
        if (v == v_ctrl_stat) {
            // Only the ramp bit is this window's; the word is read fresh for every write.
            value.shared_mask = 1;
            // Takes over the whole word and not just the ramp bit, so that work follows the other
            // bits too.
            value.written = [this](std::uint32_t word) { work[v_ctrl_stat].set = word; };
        }
        add_value(value);
    }
    // The torque page's limit list is not bound. It mirrors the speed page's list, and
    // write_wanted and prepare_write carry its changes across.
    bind_input(v_sel_i, ucob_mom_soll);
    bind_input(v_sel_n, ucob_dreh_soll);
    bind_input(v_sel_h_n, ucob_dreh_hilf_soll);
    bind_input(v_sel_i_lim, ucob_dreh_mom_lim);
    bind_input(v_ctrl_stat, usp_dreh_ramp);
    set_dispatch_order({v_sel_i, v_ctrl_stat, v_sel_n, v_sel_h_n, v_sel_i_lim});
    set_restore_order({v_ctrl_stat, v_sel_i, v_sel_n, v_sel_h_n, v_sel_i_lim});
    // What was chosen is written and read back before OK closes; the live values are read when
    // nothing else is to do.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close,
               TSetupRule::cyclic});

    add_caption(this, tx::setpoint_selectors_530);
    add_caption(lab_momsoll, tx::torque_setpoint_1445);
    add_caption(lab_mommompos, tx::torque_limitation_1913);
    add_caption(lab_drehmompos, tx::torque_limitation_1913);
    add_caption(lab_drehsoll, tx::speed_setpoint_1439);
    add_caption(lab_ramp, tx::setpoint_ramp_255);
    add_caption(but_drehramp, tx::setpoint_ramp_255, cap_hint);
    add_caption(tab_mom, tx::torque_control_1431);
    add_caption(tab_dreh, tx::speed_control_254);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
    add_caption(OKBtn, tx::ok_1169);
}

// Goes by widget and not by number, since the torque page asked for as 1 is tab 0.
void TSoll_Dlg::select_page(int page) { PageControl->setCurrentWidget(page == 1 ? tab_mom : tab_dreh); }

// Reads the copy in work, not the drive, and depends on m_mode. set_active_marks and show_live
// test for mode 0 before they call it.
std::uint32_t TSoll_Dlg::field(int value) const
{
    return get_nibble(work[static_cast<std::size_t>(value)].set, m_mode);
}

// The torque page's limit list is bound to no value, so the window has to lock it here itself;
// first_read_done frees it again. The "..." buttons come back through update_dots.
void TSoll_Dlg::reset_window()
{
    for (QWidget* w : std::initializer_list<QWidget*>{ucob_mom_mom_lim, but_mom_soll, but_mom_mom_lim, but_dreh_soll,
                                                      but_dreh_hilf_soll, but_dreh_mom_lim, but_drehramp})
        w->setEnabled(false);
}

// With m_show empty, add_cyclic_steps finds nothing to read and takes its branch that calls
// decide_show_flags.
void TSoll_Dlg::add_after_first_read(TDriveSequence& seq)
{
    seq.local([this] {
        update_dots();
        // The first cyclic pass reads nothing and decides what to show anew.
        m_show = {};
    });
}

void TSoll_Dlg::first_read_done()
{
    // Without the global object the mode stays 0, which is treated like any mode outside torque
    // and speed control: the torque setpoint and selector A offer one fixed entry each.
    TGlob* g = glob();
    m_mode = g ? g->get_opmode() : 0;
    // The torque page's list edits the same limit: not without the drive's value.
    ucob_mom_mom_lim->setEnabled(!value_unread(v_sel_i_lim));
    but_drehramp->setEnabled(true);
    // Nothing shown until the first cyclic pass decides anew.
    m_live = {};
}

// A new language changes the texts but not the order of the entries, so the lists are refilled
// with their selected positions kept.
void TSoll_Dlg::strings()
{
    const QString sel = get_text(tx::selector_472);
    gb_mom_soll->setTitle(sel + get_text(tx::torque_setpoint_1445));
    gb_dreh_soll->setTitle(sel + get_text(tx::speed_setpoint_1439));
    gb_dreh_hilf_soll->setTitle(sel + get_text(tx::correcting_setpoint_772));
    gb_mom_mom_lim->setTitle(sel + get_text(tx::torque_limitation_1913));
    gb_dreh_mom_lim->setTitle(sel + get_text(tx::torque_limitation_1913));
    fill_lists(true);
}

void TSoll_Dlg::fill_lists(bool keep_selection)
{
    // The torque setpoint can be chosen in torque control alone, selector A in torque and speed
    // control. Otherwise their lists hold a single entry, the controller that supplies the value.
    // The lists for the correcting setpoint and the limit do not depend on the mode.
    const bool full_torque = m_mode == TGlob::opmode_torque;
    const bool full_a = m_mode == TGlob::opmode_torque || m_mode == TGlob::opmode_speed;
    QStringList torque = full_torque ? common_entries() << speed_controller_text() : QStringList{speed_controller_text()};
    QStringList a{get_text(tx::position_controller_256)};
    if (full_a) {
        a = common_entries() << get_text(tx::position_controller_256);
        if (drive_has_feature(k_feature_sync))
            a << get_text(tx::synchronization_2038);
    }
    const QStringList b = common_entries() << get_text(tx::position_controller_256);
    const QStringList c = common_entries() << get_text(tx::speed_controller_200);
    const std::pair<TUpdateCombobox*, const QStringList*> lists[] = {
        {ucob_mom_soll, &torque}, {ucob_dreh_soll, &a}, {ucob_dreh_hilf_soll, &b}, {ucob_dreh_mom_lim, &c}, {ucob_mom_mom_lim, &c}};
    for (const auto& [list, items] : lists) {
        QStringList now;
        for (int i = 0; i < list->count(); ++i)
            now << list->itemText(i);
        // A list that already has the right texts is left alone and so keeps its selection.
        if (now == *items)
            continue;
        // Clearing loses the selection and refilling would signal index changes to update_dots. So
        // the position and the changed mark are saved, signals are blocked for this pass of the
        // loop, and the mark is put back at the end. A position outside the new list becomes 0.
        const int index = list->currentIndex();
        const bool was_changed = list->changed();
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(*items);
        if (keep_selection)
            list->setCurrentIndex(index >= 0 && index < list->count() ? index : 0);
        list->set_changed(was_changed);
    }
}

// Turns a drive code into a list position. With the synchronization entry present, code 8 selects
// position 6; without it, 8 lies beyond the list and is reported.
void TSoll_Dlg::select_code(TUpdateCombobox* list, std::uint32_t code, bool sync_entry)
{
    int index = static_cast<int>(code);
    if (code == k_code_sync && sync_entry)
        index = k_sync_entry;
    // Codes 9 to 15 fall back to entry 0 without a message. Codes 6 and 7 need their own test when
    // synchronization is listed, since position 6 exists then and code 6 would wrongly select it.
    if (code > k_code_sync) {
        index = 0;
    } else if (index >= list->count() || (sync_entry && (code == 6 || code == 7))) {
        error_msg(get_text(tx::warning_profibus_and_ftd_89));
        error_msg(Format(QStringLiteral("error setting box %s with item index %d"), list->objectName(), index));
        index = 0;
    }
    list->setCurrentIndex(index);
}

void TSoll_Dlg::show_values()
{
    // The lists must be filled before codes are selected, because select_code checks each code
    // against the number of entries.
    fill_lists(false);
    const bool full_torque = m_mode == TGlob::opmode_torque;
    const bool full_a = m_mode == TGlob::opmode_torque || m_mode == TGlob::opmode_speed;
    const bool sync = full_a && drive_has_feature(k_feature_sync);
    // The bound list is set from the code, then the torque page's list copies its position.
    // Clearing the copy's mark keeps write_wanted from taking the update for a user's choice.
    show_input(v_sel_i_lim, [&] {
        select_code(ucob_dreh_mom_lim, field(v_sel_i_lim), false);
        ucob_mom_mom_lim->setCurrentIndex(ucob_dreh_mom_lim->currentIndex());
        ucob_mom_mom_lim->clear_changed();
    });
    show_input(v_sel_h_n, [&] { select_code(ucob_dreh_hilf_soll, field(v_sel_h_n), false); });
    show_input(v_sel_i, [&] {
        if (full_torque)
            select_code(ucob_mom_soll, field(v_sel_i), false);
        else
            ucob_mom_soll->setCurrentIndex(0);
    });
    show_input(v_sel_n, [&] {
        if (full_a)
            select_code(ucob_dreh_soll, field(v_sel_n), sync);
        else
            ucob_dreh_soll->setCurrentIndex(0);
    });
    // Bit 0 set means the ramp is bypassed, while a pressed button means it is in use, hence the
    // inversion here and in take_inputs.
    show_input(v_ctrl_stat, [&] { usp_dreh_ramp->setChecked(!(work[v_ctrl_stat].set & 1u)); });
    set_active_marks();
    m_show = {};
    // Also refreshes m_mode, which show_live uses to look up the limit's code.
    decide_show_flags();
    show_live();
    update_dots();
}

void TSoll_Dlg::set_active_marks()
{
    // When the low four bits are all set, codes 1 and 2, the analog inputs, count as inactive and
    // get no line. With pins 0xF, code 1 gives false and code 3 gives true; with pins 0x7 both
    // give true.
    const bool pins_digital = (work[v_pins].set & 0xFu) == 0xFu;
    for (int v = v_sel_i; v <= v_sel_i_lim; ++v) {
        const std::uint32_t code = m_mode ? field(v) : 0;
        m_active[static_cast<std::size_t>(v)] = code != 0 && !(pins_digital && (code == 1 || code == 2));
    }
    // Outside torque and speed control the speed and position controllers are fixed sources.
    if (m_mode != TGlob::opmode_torque && m_mode != TGlob::opmode_speed) {
        // take_inputs stores 0 in these two fields for such modes, which the loop above marks as
        // inactive, so the marks are set by hand.
        m_active[v_sel_i] = true;
        m_active[v_sel_n] = true;
    }
}

// The reverse of show_values: puts the inputs into the fields of the present mode in work. The
// limit comes from the speed page's list alone, so prepare_write must already have copied over a
// choice made on the torque page.
void TSoll_Dlg::take_inputs()
{
    std::uint32_t& ctrl = work[v_ctrl_stat].set;
    // A pressed button clears bit 0 and a released one sets it, leaving the other bits: 5 becomes
    // 4 when pressed, 4 becomes 5 when released.
    ctrl = usp_dreh_ramp->isChecked() ? ctrl & ~1u : ctrl | 1u;
    set_nibble(work[v_sel_i].set, m_mode == TGlob::opmode_torque ? static_cast<std::uint32_t>(ucob_mom_soll->currentIndex()) : 0u,
               m_mode);
    // An empty list reports position -1, which is raised to 0 before the conversion to unsigned.
    // Position 6 then becomes code 8; the other positions are the codes themselves.
    std::uint32_t a = static_cast<std::uint32_t>(std::max(0, ucob_dreh_soll->currentIndex()));
    if (a == k_sync_entry)
        a = k_code_sync;
    if (m_mode != TGlob::opmode_torque && m_mode != TGlob::opmode_speed)
        a = 0;
    set_nibble(work[v_sel_n].set, a, m_mode);
    set_nibble(work[v_sel_h_n].set, static_cast<std::uint32_t>(std::max(0, ucob_dreh_hilf_soll->currentIndex())), m_mode);
    set_nibble(work[v_sel_i_lim].set, static_cast<std::uint32_t>(std::max(0, ucob_dreh_mom_lim->currentIndex())), m_mode);
}

bool TSoll_Dlg::write_wanted(int value)
{
    // The limit has two lists but just one is bound, so both changed marks have to be asked.
    if (value == v_sel_i_lim)
        return ucob_dreh_mom_lim->changed() || ucob_mom_mom_lim->changed();
    return is_changed(value);
}

void TSoll_Dlg::prepare_write(int value)
{
    // If the user picks CAN, position 4, on the torque page alone, the speed page's list moves to
    // 4 and takes over the changed mark.
    if (value != v_sel_i_lim)
        return;
    // Both lists show the same limit; the speed page's choice wins when both changed.
    if (ucob_dreh_mom_lim->changed())
        ucob_mom_mom_lim->setCurrentIndex(ucob_dreh_mom_lim->currentIndex());
    else if (ucob_mom_mom_lim->changed())
        ucob_dreh_mom_lim->setCurrentIndex(ucob_mom_mom_lim->currentIndex());
    // A mark left on this list would make write_wanted report the limit as waiting even after it
    // was written.
    ucob_mom_mom_lim->clear_changed();
    ucob_dreh_mom_lim->set_changed(true);  // the engine takes the write from this list
}

void TSoll_Dlg::reread_done(int value)
{
    // A word read back shows only when nothing else waits to be written.
    bool pending = false;
    // While a choice still waits, show_values is held back so that it does not refresh the window
    // around unwritten inputs. The control word is shown regardless.
    for (int v : {v_sel_i, v_sel_n, v_sel_h_n, v_sel_i_lim, v_ctrl_stat})
        pending = pending || write_wanted(v);
    if (value == v_ctrl_stat || !pending)
        show_values();
}

void TSoll_Dlg::reread_finished(int value)
{
    // reread_done may have skipped show_values, so the marks are worked out again here and both
    // pictures repainted.
    set_active_marks();
    tab_mom->update();
    tab_dreh->update();
    // The ramp bit changes no source, so the reset follows the selector words alone.
    if (value != v_ctrl_stat)
        if (TGlob* g = glob())
            g->reset_sollvor_analogin();
}

// Restoring writes the selector words as well, so the same reset as in reread_finished is queued
// once behind it.
void TSoll_Dlg::add_after_restore(TDriveSequence& seq)
{
    seq.local([] {
        if (TGlob* g = glob())
            g->reset_sollvor_analogin();
    });
}

// Sets which live values are read and shown. Torque control has no speed setpoint to show; when
// not online, the mode counts as 0 and nothing is shown.
void TSoll_Dlg::decide_show_flags()
{
    TGlob* g = glob();
    if (!g)
        return;
    m_mode = g->get_opmode();
    const bool online = g->param_mode == TGlob::param_online;
    switch (online ? m_mode : 0) {
    case TGlob::opmode_torque: m_show = {true, false, true}; break;
    case TGlob::opmode_speed:
    case TGlob::opmode_position: m_show = {true, true, true}; break;
    default: m_show = {}; break;
    }
}

// Queues reads for the flags decided in the previous pass, then decides them anew. After a change
// from torque to speed control, one more pass reads torque and limit, and the speed joins in the
// next. The result tells whether any step was queued.
bool TSoll_Dlg::add_cyclic_steps(TDriveSequence& seq)
{
    TGlob* g = glob();
    bool any = false;
    if (g && g->param_mode == TGlob::param_online)
        for (std::size_t i = 0; i < 3; ++i)
            if (m_show[i]) {
                // The limit appears on both pages, so its read names two labels where the others
                // have one.
                if (i == live_limit)
                    m_live_reads.read(seq, QString::fromLatin1(k_live[i]), true, m_live[i],
                                      {lab_mommompos_anzeige, lab_drehmompos_anzeige});
                else
                    m_live_reads.read(seq, QString::fromLatin1(k_live[i]), true, m_live[i], {live_label(i)});
                any = true;
            }
    // With nothing to read, the flags are decided at once and not in a queued step; otherwise a
    // window with empty flags would never start reading.
    if (!any) {
        decide_show_flags();
        show_live();
        return false;
    }
    seq.local([this] {
        decide_show_flags();
        show_live();
    });
    return true;
}

// Serves the torque and speed setpoints; the caller handles the limit itself because it has two
// labels.
QLabel* TSoll_Dlg::live_label(std::size_t live) const
{
    return live == live_torque ? lab_momsoll_anzeige : lab_drehsoll_anzeige;
}

void TSoll_Dlg::show_live()
{
    TPhys_Units_Neu& u = units();
    auto torque = [&](std::int32_t raw) {
        // The raw value is divided by the current factor, converted to torque if Nm is chosen, and
        // then divided by the square root of 2. With a factor of 100, raw 1000 gives 10 and shows
        // as 7.071 A.
        double v = raw / u.get_factor(u_curr);
        if (u.get_drehmoment_nm())
            v = u.current_to_torque(v);
        v /= std::numbers::sqrt2;
        return Format(QStringLiteral("%6.3f %s "), v, u.get_drehmoment_nm() ? QStringLiteral("Nm") : QStringLiteral("A"));
    };
    // A value whose last read brought none shows no number (TLiveReads).
    auto show = [this](QFrame* panel, QLabel* label, std::size_t live, const QString& text) {
        // A value that is switched off greys its panel and blanks the label, so no old number
        // stays visible.
        const bool on = m_show[live];
        panel->setEnabled(on);
        label->setEnabled(on);
        if (on) {
            m_live_reads.show(label, {QString::fromLatin1(k_live[live])}, [&] {
                if (label->text() != text)
                    label->setText(text);
            });
        } else if (!label->text().isEmpty()) {
            label->setText(QString());
        }
    };
    show(pan_momsoll, lab_momsoll_anzeige, live_torque, torque(m_live[live_torque]));
    // The number of decimals is built into the format text: with one decimal it reads "%6.1f %s ".
    const QString speed = Format(QStringLiteral("%6.") + QString::number(u.get_unit_decimals(quantity_n)) + QStringLiteral("f %s "),
                                 u.calc_to_display(quantity_n, m_live[live_speed]), u.get_unit_string(quantity_n));
    show(pan_drehsoll, lab_drehsoll_anzeige, live_speed, speed);
    // Code 0 is the inactive entry, so a word is shown in place of a number. The test on m_mode
    // comes first because without a mode there is no field to look up.
    const QString limit = m_mode && field(v_sel_i_lim) == 0 ? get_text(tx::none_245) : torque(m_live[live_limit]);
    show(pan_mommompos, lab_mommompos_anzeige, live_limit, limit);
    show(pan_drehmompos, lab_drehmompos_anzeige, live_limit, limit);
}

void TSoll_Dlg::update_dots()
{
    // In any other state the buttons stay as reset_window left them.
    if (get_state() != prog_update)
        return;
    // Positions 1 to 3, the analog inputs and the serial line, are the ones open_source has a
    // window for. The two must be changed together.
    auto source_entry = [](const TUpdateCombobox* list) {
        const int i = list->currentIndex();
        return i >= 1 && i <= k_serial_code;
    };
    for (auto [list, dots] : {std::pair{ucob_mom_soll, but_mom_soll}, std::pair{ucob_mom_mom_lim, but_mom_mom_lim},
                              std::pair{ucob_dreh_soll, but_dreh_soll}, std::pair{ucob_dreh_hilf_soll, but_dreh_hilf_soll},
                              std::pair{ucob_dreh_mom_lim, but_dreh_mom_lim}})
        dots->setEnabled(source_entry(list));
    tab_mom->update();
    tab_dreh->update();
}

void TSoll_Dlg::open_source(const TUpdateCombobox* list)
{
    // One switch serves all the lists because positions 0 to 4 mean the same source in each full
    // list. A list with a single fixed entry stands at 0 and opens nothing.
    switch (list->currentIndex()) {
    case 1: open_task(QStringLiteral("analogIN"), 0); break;
    case 2: open_task(QStringLiteral("analogIN"), 1); break;
    case k_serial_code: open_task(QStringLiteral("sollvor"), 3, 1); break;
    default: break;
    }
}

void TSoll_Dlg::but_mom_sollClick()
{
    // Outside these modes the list holds just its fixed entry, for which open_source does nothing,
    // so the analog input window is named directly.
    if (m_mode == TGlob::opmode_torque || m_mode == TGlob::opmode_speed)
        open_source(ucob_mom_soll);
    else
        open_task(QStringLiteral("analogIN"), 0);
}

void TSoll_Dlg::but_dreh_sollClick()
{
    if (m_mode == TGlob::opmode_torque || m_mode == TGlob::opmode_speed)
        open_source(ucob_dreh_soll);
    else
        open_task(QStringLiteral("analogIN"), 0);
}

void TSoll_Dlg::draw_torque_page(QPainter& p)
{
    // Box positions are taken afresh at each drawing, so the lines follow the layout when the
    // window is resized.
    if (m_active[v_sel_i])
        line_into_panel(p, right_middle(on_page(gb_mom_soll, tab_mom)), on_page(pan_momsoll, tab_mom));
    if (m_active[v_sel_i_lim])
        line_into_panel(p, right_middle(on_page(gb_mom_mom_lim, tab_mom)), on_page(pan_mommompos, tab_mom));
}

// Draws selector A through the switch to the speed panel, with the correcting setpoint added
// behind the switch. Both ways to the switch are drawn whatever its position; the icon alone shows
// which one is in use.
void TSoll_Dlg::draw_speed_page(QPainter& p)
{
    const QRectF a = on_page(gb_dreh_soll, tab_dreh);
    const QRectF b = on_page(gb_dreh_hilf_soll, tab_dreh);
    const QRectF ramp = on_page(but_drehramp, tab_dreh);
    const QRectF sw = on_page(usp_dreh_ramp, tab_dreh);
    const QRectF panel = on_page(pan_drehsoll, tab_dreh);
    if (m_active[v_sel_n]) {
        // Selector A into the upper contact of the switch, through the ramp into the lower one.
        const QPointF from = right_middle(a);
        // A fifth of the height matches the contacts in switch_icon: on a button 40 high the lines
        // arrive at 8 and 32.
        const double upper = sw.top() + sw.height() / 5.0;
        const double lower = sw.bottom() - sw.height() / 5.0;
        // Both lines into the switch bend at the same place, 12 pixels before it.
        const double bend = sw.left() - 12.0;
        bent_line(p, from, QPointF(sw.left(), upper), bend, true);
        // The way to the ramp leaves the direct line halfway between selector and ramp button:
        // with edges at 200 and 260 it turns down at 230.
        const double branch = (from.x() + ramp.left()) / 2.0;
        draw_signal(p, QPointF(branch, from.y()), QPointF(branch, ramp.center().y()), false);
        draw_signal(p, QPointF(branch, ramp.center().y()), QPointF(ramp.left(), ramp.center().y()), true);
        bent_line(p, right_middle(ramp), QPointF(sw.left(), lower), bend, true);
        const QPointF out = right_middle(sw);
        if (m_active[v_sel_h_n]) {
            // The summing point lies midway between switch and panel. The lines stop or start 6
            // pixels from its centre to leave room for the symbol, and the correcting setpoint,
            // whose box is in the row above, enters from the top.
            const QPointF sum((out.x() + panel.left()) / 2.0, out.y());
            draw_signal(p, out, sum - QPointF(6, 0), true);
            draw_sum_point(p, sum);
            const QPointF b_from = right_middle(b);
            draw_signal(p, b_from, QPointF(sum.x(), b_from.y()), false);
            draw_signal(p, QPointF(sum.x(), b_from.y()), sum - QPointF(0, 6), true);
            line_into_panel(p, sum + QPointF(6, 0), panel);
        } else {
            const QPointF corner(panel.center().x(), out.y());
            if (out.y() > panel.top() && out.y() < panel.bottom()) {
                draw_signal(p, out, QPointF(panel.left(), out.y()), true);
            } else {
                draw_signal(p, out, corner, false);
                draw_signal(p, corner, QPointF(corner.x(), panel.top()), true);
            }
        }
    } else if (m_active[v_sel_h_n]) {
        // With selector A inactive, the correcting setpoint goes to the panel directly, without
        // switch or summing point.
        line_into_panel(p, right_middle(b), panel);
    }
    if (m_active[v_sel_i_lim])
        line_into_panel(p, right_middle(on_page(gb_dreh_mom_lim, tab_dreh)), on_page(pan_drehmompos, tab_dreh));
}

bool menu_soll(int page)
{
    // The callback holds page by reference and is therefore valid only while this call runs.
    return open_task_window<TSoll_Dlg>(QStringLiteral("soll"), [&](TSoll_Dlg& w) { w.select_page(page); });
}

}  // namespace tvx
