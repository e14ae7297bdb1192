/*
 * Edits one line of the drive's course program: the line's word is read from the drive, taken
 * apart into boxes, lists and radio groups, and packed and written again as soon as one of them
 * changes. ser_Update drives this: in prog_read_basic it steps the read, which ends in
 * prog_update; there a changed control makes collect rebuild m_prog and start_write queue the
 * word. Reads and writes set the line pointer first and hold the processor around the pair, so
 * that pointer and word stay together. Reading, writing and the check on exit share m_seq, so
 * ser_Update starts one of them only when m_seq is empty. A refused write or a fault on the line
 * leads back to prog_read_basic, and the window then shows what the drive holds.
 */
#include "positioning/weg_edit.h"

#include <utility>

#include "positioning/courseline.h"
#include "positioning/wegprogramm.h"
#include "comm/answerstate.h"
#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "ui/captions.h"
#include "ui/taskwindow.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/windowkeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tvx {

namespace {

// The task key the editor opens under; k_table is the key by which leaving() finds the table in
// the task list.
const QString k_task = QStringLiteral("weg_edit");
const QString k_table = QStringLiteral("wegprogramm");
// The pointer selects a line, and k_line then reads or writes the word of the line selected. A
// word sent without an accepted pointer would belong to another line.
const QString k_pointer = QStringLiteral("ftd_pointer_course_prog");
const QString k_line = QStringLiteral("ftd_line_course_prog");
// Position sets a position branch can name.
constexpr int k_highest_set = 63;

const OwnText k_line_not_read{"Zeile %1 konnte nicht aus dem Antrieb gelesen werden.",
                              "Line %1 could not be read from the drive.",
                              "La ligne %1 n'a pas pu être lue dans l'entraînement."};
// Stands in for the drive's refusal text when a read-back differs from the word sent; it is shown
// as the reason below k_line_not_written.
const OwnText k_not_held_after_fault{
    "Nach Störungen auf der Leitung zeigt das Zurücklesen, dass der Antrieb sie nicht hält.",
    "After faults on the line, the read-back shows that the drive does not hold it.",
    "Après des perturbations sur la ligne, la relecture montre que l'entraînement ne la garde pas."};

const OwnText k_line_not_written{"Zeile %1 wurde nicht geschrieben; angezeigt ist, was der Antrieb hält.",
                                 "Line %1 was not written; shown is what the drive holds.",
                                 "La ligne %1 n'a pas été écrite ; l'affichage montre ce que contient l'entraînement."};

// Items of urg_command.
enum : int { item_position = 0, item_jump = 1, item_level = 2, item_end = 3 };

// Returns the widget so that creating and naming fit in one expression. The style sheets below
// select by these object names, so renaming gb_mode_unknown or lab_message here alone would lose
// their colours.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Sets the items of a radio group only when they changed: rebuilding the buttons would drop
// the focus of the one the user is on.
void set_items(TUpdateRadioGroup* g, const QStringList& items)
{
    if (g->Items() != items)
        g->set_Items(items);
}

}  // namespace

// Builds the controls with mostly empty texts, which set_strings and show_fields fill in. The
// radio groups get their full number of empty items at once, because show_fields selects an item
// of urg_level_options before set_mode_texts gives it its texts.
TWegEditDlg::TWegEditDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TWegEditDlg"));
    auto* top = new QVBoxLayout(this);

    auto* upper = new QHBoxLayout;
    urg_command = named(new TUpdateRadioGroup(this), "urg_command");
    urg_command->set_Items({QString(), QString(), QString(), QString()});
    upper->addWidget(urg_command, 1);
    gr_options = named(new QGroupBox(this), "gr_options");
    auto* ol = new QGridLayout(gr_options);
    ucb_next1 = named(new TUpdateCheckbox(gr_options), "ucb_next1");
    ucb_next2 = named(new TUpdateCheckbox(gr_options), "ucb_next2");
    ucb_stop = named(new TUpdateCheckbox(gr_options), "ucb_stop");
    lab_dout1 = named(new QLabel(QStringLiteral("DOUT1"), gr_options), "lab_dout1");
    ucb_dout1 = named(new TUpdateCombobox(gr_options), "ucb_dout1");
    lab_dout2 = named(new QLabel(QStringLiteral("DOUT2"), gr_options), "lab_dout2");
    ucb_dout2 = named(new TUpdateCombobox(gr_options), "ucb_dout2");
    ol->addWidget(ucb_next1, 0, 0, 1, 2);
    ol->addWidget(ucb_next2, 1, 0, 1, 2);
    ol->addWidget(ucb_stop, 2, 0, 1, 2);
    ol->addWidget(lab_dout1, 3, 0);
    ol->addWidget(ucb_dout1, 3, 1);
    ol->addWidget(lab_dout2, 4, 0);
    ol->addWidget(ucb_dout2, 4, 1);
    ol->setColumnStretch(1, 1);
    upper->addWidget(gr_options, 1);
    top->addLayout(upper);

    auto* nexts = new QHBoxLayout;
    // Builds the group of one branch. The label, the target list and the mode group are handed
    // back through the reference parameters, the group box as the result, so both branches have
    // the same layout.
    auto make_next = [this, nexts](const char* group, const char* label, const char* list, const char* modes,
                                   QLabel*& lab, TUpdateCombobox*& box, TUpdateRadioGroup*& rg) {
        auto* gr = named(new QGroupBox(this), group);
        auto* l = new QGridLayout(gr);
        lab = named(new QLabel(gr), label);
        box = named(new TUpdateCombobox(gr), list);
        box->setMaxVisibleItems(16);
        rg = named(new TUpdateRadioGroup(gr), modes);
        rg->set_Items({QString(), QString(), QString()});
        l->addWidget(lab, 0, 0);
        l->addWidget(box, 0, 1);
        l->addWidget(rg, 1, 0, 1, 2);
        l->setRowStretch(2, 1);
        l->setColumnStretch(1, 1);
        nexts->addWidget(gr, 1);
        return gr;
    };
    gr_next1 = make_next("gr_next1", "lab_next1_follow", "ucb_next1_follow", "urg_next1", lab_next1_follow,
                         ucb_next1_follow, urg_next1);
    gr_next2 = make_next("gr_next2", "lab_next2_follow", "ucb_next2_follow", "urg_next2", lab_next2_follow,
                         ucb_next2_follow, urg_next2);
    top->addLayout(nexts);

    urg_level_options = named(new TUpdateRadioGroup(this), "urg_level_options");
    urg_level_options->set_Items({QString(), QString()});
    top->addWidget(urg_level_options);

    gb_mode_unknown = named(new QGroupBox(this), "gb_mode_unknown");
    // The selector names this one box, so the yellow does not spread to the label and the button
    // inside it.
    gb_mode_unknown->setStyleSheet(QStringLiteral("QGroupBox#gb_mode_unknown { background-color: #ffff80; }"));
    auto* ul = new QHBoxLayout(gb_mode_unknown);
    lab_mode_unknown = named(new QLabel(gb_mode_unknown), "lab_mode_unknown");
    but_reset = named(new QPushButton(QStringLiteral("RESET"), gb_mode_unknown), "but_reset");
    ul->addWidget(lab_mode_unknown, 1);
    ul->addWidget(but_reset);
    top->addWidget(gb_mode_unknown);
    lab_message = named(new QLabel(this), "lab_message");
    lab_message->setStyleSheet(QStringLiteral("QLabel#lab_message { color: red; }"));
    lab_message->setWordWrap(true);
    lab_message->hide();
    top->addWidget(lab_message);
    top->addStretch(1);

    auto* bottom = new QHBoxLayout;
    lab_debug = named(new QLabel(this), "lab_debug");
    HelpBtn = named(new QPushButton(this), "HelpBtn");
    HelpBtn->setVisible(false);
    but_cancel = named(new QPushButton(this), "but_cancel");
    bottom->addWidget(lab_debug);
    bottom->addStretch(1);
    bottom->addWidget(HelpBtn);
    bottom->addWidget(but_cancel);
    top->addLayout(bottom);

    // The order counts: first_changed returns the first marked input. With urg_command in front,
    // ser_Update notices a changed command even when other inputs are marked too.
    m_inputs = {urg_command,      ucb_next1,        ucb_next2, ucb_stop,  ucb_dout1,        ucb_dout2,
                ucb_next1_follow, ucb_next2_follow, urg_next1, urg_next2, urg_level_options};

    // A level test queries exactly one input: a click that makes both boxes alike turns the
    // other one over.
    auto one_input = [this](TUpdateCheckbox* clicked, TUpdateCheckbox* other) {
        // With next1 on and next2 off, ticking next2 turns next1 off, and unticking next1 turns
        // next2 on. For other commands both boxes may be alike.
        if (!m_showing && urg_command->ItemIndex() == item_level && clicked->isChecked() == other->isChecked())
            other->setChecked(!clicked->isChecked());
    };
    connect(ucb_next1, &QCheckBox::clicked, this, [this, one_input] { one_input(ucb_next1, ucb_next2); });
    connect(ucb_next2, &QCheckBox::clicked, this, [this, one_input] { one_input(ucb_next2, ucb_next1); });
    connect(but_reset, &QPushButton::clicked, this, [this] { but_resetClick(); });
    // Only notes the wish. ser_Update answers it when no sequence runs and first_changed finds
    // nothing, so a change just made is written before the window leaves.
    connect(but_cancel, &QPushButton::clicked, this, [this] { m_exit_request = true; });
    win_reset();
}

// The queued steps capture this, so they must be dropped before the window is gone. The release
// ends a hold that a sequence cut short would leave behind.
TWegEditDlg::~TWegEditDlg()
{
    if (TGlob* g = glob(); g && g->commproc) {
        m_seq.clear(g->commproc, handle());
        g->commproc->release(handle());
    }
}

// Needs an existing glob() and commproc: unlike the destructor and win_reset, it does not test
// them for null.
TCommProc& TWegEditDlg::proc() const { return *glob()->commproc; }

// Sends nothing itself. The mark makes the next free pass of ser_Update treat this as a chosen
// position command, so collect and start_write replace the unknown word.
void TWegEditDlg::but_resetClick()
{
    urg_command->set_ItemIndex(item_position);
    urg_command->set_is_changed(true);
}

// Locked while a word is read back, so that the user does not change a control which the read is
// about to overwrite. but_cancel is left out and stays usable.
void TWegEditDlg::enable_edit(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{urg_command, gr_next1, gr_next2, gr_options, urg_next1,
                                                      urg_next2, ucb_next1_follow, ucb_next2_follow, ucb_next1,
                                                      ucb_next2, ucb_stop, ucb_dout1, ucb_dout2, but_reset})
        w->setEnabled(on);
}

void TWegEditDlg::win_reset()
{
    TGlob* g = glob();
    if (g && g->commproc) {
        // A reset ends whatever ran, and with it the hold of the processor.
        m_seq.clear(g->commproc, handle());
        g->commproc->release(handle());
    }
    m_line = g && g->wayprog_couple ? g->wayprog_couple->get_edit_line() : 0;
    // After a write, a reset on the same line keeps the opening word; otherwise the next read
    // would take the window's own word as the opening one, and the check on exit would compare
    // against that. Another line, or no write so far, starts afresh.
    if (m_line != m_opening_line || !m_wrote) {
        m_opening_known = false;
        m_wrote = false;
    }
    m_exit_checked = false;
    m_line_read = false;
    m_write_refused.clear();
    lab_message->hide();
    enable_edit(false);
    lab_debug->setVisible(g && g->expert_mode);
    std::uint32_t lower = 0, upper = 0;
    // When the pointer's limits are not known the highest line is 0, and lists of lines then hold
    // the single entry 0.
    m_highest = g && g->get_borderlimits_lw(k_pointer, lower, upper) ? static_cast<std::int32_t>(upper) : 0;
}

// The wording follows m_prog.kind, so this has to run again after the kind changes. The order of
// the items is the same in both wordings: item 0 is mode 1, item 1 is mode 2, item 2 is mode 3.
void TWegEditDlg::set_mode_texts()
{
    const bool position = m_prog.kind == TWayProg::kind_position;
    const QStringList modes{get_text(tx::ignore_if_target_not_732),
                            get_text(position ? tx::go_position_immediately_733 : tx::go_line_immediately_744),
                            get_text(position ? tx::complete_position_then_target_734 : tx::complete_position_then_line_745)};
    set_items(urg_next1, modes);
    set_items(urg_next2, modes);
    set_items(urg_level_options, {get_text(tx::complete_position_then_evaluate_746), get_text(tx::evaluate_immediately_747)});
}

void TWegEditDlg::set_strings()
{
    apply_captions({
        {urg_command, tx::type_of_command_590},
        {gr_options, tx::options_589},
        {but_cancel, tx::exit_125},
        {HelpBtn, tx::help_149},
        {ucb_next1, tx::evaluate_next1_1511},
        {ucb_next2, tx::evaluate_next2_1512},
        {ucb_stop, tx::evaluate_stop_signal_1513},
    });
    setWindowTitle(get_text(tx::course_program_line_1734) + QString::number(m_line));
    set_items(urg_command, {get_text(tx::position_branch_1503), get_text(tx::branch_line_1504), get_text(tx::level_test_1505),
                            get_text(tx::end_of_program_1506)});
    const QStringList douts{way_dout_text(0, false), way_dout_text(1, false), way_dout_text(2, false), way_dout_text(3, false)};
    // clear() loses the selection, and refilling may touch the mark. Both are put back, so new
    // texts do not count as a change by the user and a waiting change is not lost.
    for (TUpdateCombobox* box : {ucb_dout1, ucb_dout2}) {
        const int index = box->currentIndex();
        const bool was_changed = box->is_changed();
        box->clear();
        box->addItems(douts);
        box->setCurrentIndex(index);
        box->set_is_changed(was_changed);
    }
    // Outside prog_update there is no result to show yet. After a read, the fields or the failure
    // message are made again here, so their texts are renewed with the captions.
    if (state == prog_update) {
        if (m_line_read)
            show_fields();
        else
            show_message(own_text(k_line_not_read).arg(m_line), m_read_failure);
    }
    set_mode_texts();
}

void TWegEditDlg::show_message(const QString& text, const QString& reason)
{
    lab_message->setText(text + QStringLiteral("\n") + reason);
    lab_message->setToolTip(reason);
    lab_message->show();
}

// Used when the read brought no word. The set_strings call that follows sees m_line_read false and
// adds the message with the reason.
void TWegEditDlg::show_unread()
{
    // Nothing of another line's word may stand under this line's caption.
    m_prog = TWayProg();
    m_line_read = false;
    for (QWidget* w : std::initializer_list<QWidget*>{urg_command, gr_options, gr_next1, gr_next2, urg_level_options,
                                                      gb_mode_unknown})
        w->setVisible(false);
    enable_edit(false);
    lab_debug->clear();
}

// An entry's index is its number, which collect relies on when it takes currentIndex as the
// target. The list is refilled only when its length differs; a target beyond the end shows the
// last entry, so with highest 20 a target of 45 selects 20.
void TWegEditDlg::set_targets(TUpdateCombobox* list, int highest, std::uint32_t target)
{
    if (list->count() != highest + 1) {
        list->clear();
        for (int n = 0; n <= highest; ++n)
            list->addItem(QString::number(n));
    }
    list->setCurrentIndex(static_cast<int>(std::min<std::uint32_t>(target, static_cast<std::uint32_t>(highest))));
}

// Draws m_prog into the controls and shows only those its kind uses. The fields of m_prog must be
// unpacked before; the read does this itself, and collect does it before its call here.
void TWegEditDlg::show_fields()
{
    // What the window sets here is no change of the user's: marks stay as they were.
    std::vector<bool> marks;
    for (TDriveInput* in : m_inputs)
        marks.push_back(in->changed());
    m_showing = true;

    TWayProg& p = m_prog;
    ucb_stop->setChecked(p.stop_accepted);
    ucb_next1->setChecked(p.next1_mode != 0);
    ucb_next2->setChecked(p.next2_mode != 0);
    if (p.next1_mode == 0 && p.next2_mode == 0)
        urg_next1->set_ItemIndex(0);

    const bool level = p.is_level_query();
    const bool any_next = ucb_next1->isChecked() || ucb_next2->isChecked();
    // A level test has one evaluation option for both outcomes, so this group takes the place of
    // the two mode groups.
    urg_level_options->setVisible(level);
    urg_next2->setVisible(!level);
    urg_next1->setVisible(!level && any_next);
    // Item 0 stands for a set level_flag, item 1 for a cleared one; collect reads it the same way
    // round.
    urg_level_options->set_ItemIndex(p.level_flag ? 0 : 1);

    const bool unknown = p.kind == TWayProg::kind_unknown;
    gb_mode_unknown->setVisible(unknown);
    urg_command->setVisible(!unknown);
    gr_options->setVisible(!unknown);
    // An end of program has neither branches nor outputs, so ucb_stop is the one option left in
    // the group.
    for (QWidget* w : std::initializer_list<QWidget*>{ucb_next1, ucb_next2, lab_dout1, ucb_dout1, lab_dout2, ucb_dout2})
        w->setVisible(!unknown && p.kind != TWayProg::kind_end);
    ucb_stop->setVisible(!unknown);

    // Targets are six bits: a jump or level target list ends at the highest line or at 63.
    const int line_limit = std::clamp(m_highest, 0, static_cast<int>(TWayProg::target_mask));
    const QString n1 = QStringLiteral(" 1"), n2 = QStringLiteral(" 2");
    switch (p.kind) {
    case TWayProg::kind_unknown:
        lab_mode_unknown->setText(get_text(tx::unknown_command_1500));
        gr_next1->setVisible(false);
        gr_next2->setVisible(false);
        break;
    case TWayProg::kind_position:
    case TWayProg::kind_jump: {
        const bool pos = p.kind == TWayProg::kind_position;
        urg_command->set_ItemIndex(pos ? item_position : item_jump);
        const int label = pos ? tx::following_position_1501 : tx::next_line_1502;
        lab_next1_follow->setText(get_text(label) + n1);
        lab_next2_follow->setText(get_text(label) + n2);
        gr_next1->setTitle(get_text(tx::next1_2039));
        gr_next2->setTitle(get_text(tx::next2_2040));
        const bool e1 = ucb_next1->isChecked(), e2 = ucb_next2->isChecked();
        // With both boxes off the first group stays, though its mode group is hidden as any_next
        // is false. With only next2 on, the second group stands alone.
        gr_next1->setVisible(e1 || !e2);
        gr_next2->setVisible(e2);
        break;
    }
    case TWayProg::kind_level_next1:
    case TWayProg::kind_level_next2: {
        const bool one = p.kind == TWayProg::kind_level_next1;
        urg_command->set_ItemIndex(item_level);
        lab_next1_follow->setText(get_text(tx::next_line_1502) + n1);
        lab_next2_follow->setText(get_text(tx::next_line_1502) + n2);
        gr_next1->setTitle(get_text(one ? tx::next1_high_1507 : tx::next2_high_1509));
        gr_next2->setTitle(get_text(one ? tx::next1_low_1508 : tx::next2_low_1510));
        // For a level test the kind tells which input is queried. This overrides the ticks set
        // above from the mode fields.
        ucb_next1->setChecked(one);
        ucb_next2->setChecked(!one);
        gr_next1->setVisible(true);
        gr_next2->setVisible(true);
        break;
    }
    case TWayProg::kind_end:
        urg_command->set_ItemIndex(item_end);
        gr_next1->setVisible(false);
        gr_next2->setVisible(false);
        urg_level_options->setVisible(false);
        break;
    default:
        break;
    }
    set_mode_texts();

    if (!unknown) {
        // The groups' own visibility counts, not whether the window shows them now.
        if (!urg_next1->isHidden()) {
            // Modes 1 to 3 are items 0 to 2, so mode 3 selects item 2. Mode 0 means the branch is
            // off and has no item, so the selection is left alone.
            if (p.next1_mode != 0)
                urg_next1->set_ItemIndex(p.next1_mode - 1);
            if (p.next2_mode != 0)
                urg_next2->set_ItemIndex(p.next2_mode - 1);
        }
        if (!gr_options->isHidden()) {
            ucb_dout1->setCurrentIndex(p.dout1_mode);
            ucb_dout2->setCurrentIndex(p.dout2_mode);
        }
        // Jumps and level tests name lines, a position branch names position sets. With a highest
        // line of 20 a jump offers 0 to 20, while a position branch offers 0 to 63.
        const bool lines = p.kind == TWayProg::kind_jump || level;
        const int highest = lines ? line_limit : k_highest_set;
        if (lines) {
            p.next1_target = std::min<std::uint32_t>(p.next1_target, static_cast<std::uint32_t>(highest));
            p.next2_target = std::min<std::uint32_t>(p.next2_target, static_cast<std::uint32_t>(highest));
        }
        set_targets(ucb_next1_follow, highest, p.next1_target);
        set_targets(ucb_next2_follow, highest, p.next2_target);
    }

    m_showing = false;
    for (std::size_t i = 0; i < m_inputs.size(); ++i)
        if (!marks[i])
            m_inputs[i]->clear_changed();
}

// The way back from show_fields: m_prog is filled from the controls as they stand, hidden ones
// included, then packed into the word that start_write sends.
void TWegEditDlg::collect()
{
    TWayProg& p = m_prog;
    p.stop_accepted = ucb_stop->isChecked();
    switch (urg_command->ItemIndex()) {
    case item_position:
        p.kind = TWayProg::kind_position;
        break;
    case item_jump:
        p.kind = TWayProg::kind_jump;
        break;
    case item_level:
        // one_input acts only on clicks while the level test is already chosen. Coming from a
        // position branch with both boxes on, next1 wins here: next2 goes off and the kind becomes
        // kind_level_next1.
        if (ucb_next1->isChecked() == ucb_next2->isChecked()) {
            ucb_next1->setChecked(true);
            ucb_next2->setChecked(false);
        }
        p.kind = ucb_next1->isChecked() ? TWayProg::kind_level_next1 : TWayProg::kind_level_next2;
        // Only item 1 clears the flag; a group without a selection counts as item 0.
        p.level_flag = urg_level_options->ItemIndex() != 1;
        break;
    case item_end:
        p.kind = TWayProg::kind_end;
        break;
    default:
        p.kind = TWayProg::kind_unknown;
        break;
    }
    // Items 0, 2 and 3 keep their number and everything else becomes 1. A list without a selection
    // has index -1, which a bare cast would turn into 255.
    auto dout = [](int index) { return static_cast<std::uint8_t>(index == 0 || index == 2 || index == 3 ? index : 1); };
    p.dout1_mode = dout(ucb_dout1->currentIndex());
    p.dout2_mode = dout(ucb_dout2->currentIndex());
    // The reverse of show_fields: an unticked box gives 0, items 1 and 2 give 2 and 3, and item 0
    // or no selection gives 1.
    auto mode = [](TUpdateCheckbox* box, TUpdateRadioGroup* rg) -> std::uint8_t {
        if (!box->isChecked())
            return 0;
        return rg->ItemIndex() == 1 ? 2 : rg->ItemIndex() == 2 ? 3 : 1;
    };
    p.next1_mode = mode(ucb_next1, urg_next1);
    p.next2_mode = mode(ucb_next2, urg_next2);
    // A filled list without a selection gets entry 0, so that display and word agree. For an empty
    // list the std::max below turns -1 into target 0.
    for (TUpdateCombobox* list : {ucb_next1_follow, ucb_next2_follow})
        if (list->currentIndex() < 0 && list->count() > 0)
            list->setCurrentIndex(0);
    p.next1_target = static_cast<std::uint32_t>(std::max(0, ucb_next1_follow->currentIndex()));
    p.next2_target = static_cast<std::uint32_t>(std::max(0, ucb_next2_follow->currentIndex()));
    // The word is made from the fields and the fields are taken from the word again, so the
    // display starts from what the word can hold rather than from the raw control states.
    p.pack_command();
    p.unpack_command();
    show_fields();
}

namespace {

// A list whose drop-down is open is still being chosen from.
bool being_chosen(TDriveInput* in)
{
    // Inputs that are no combo box fail the cast and do not count as being chosen.
    auto* box = dynamic_cast<TUpdateCombobox*>(in);
    return box && box->view()->isVisible();
}

}  // namespace

// A list still open is passed over but keeps its mark, so its change is picked up in a pass after
// the drop-down has closed.
TDriveInput* TWegEditDlg::first_changed()
{
    for (TDriveInput* in : m_inputs)
        if (!being_chosen(in) && in->changed())
            return in;
    return nullptr;
}

// Only queues the steps; ser_Update runs them. The line number is copied into its step, while the
// word is fetched from m_prog when its own step runs.
void TWegEditDlg::start_write()
{
    const std::uint32_t line = static_cast<std::uint32_t>(m_line);
    TCommProc& p = proc();
    m_write_refused.clear();
    // The count before the first transfer. A different count afterwards means that the answers may
    // be out of step and cannot prove the write.
    m_write_faults = p.line_fault_count();
    m_watch_faults = false;
    // A refused line number would send the word into whichever line the pointer still selects.
    hold_processor(m_seq, p, handle())
        .write(k_pointer, false, [line] { return line; })
        .local([this, &p] {
            // Judged before the word's turn, because the only_if of that step tests m_pointer_ok:
            // a refused pointer keeps the word from being sent.
            m_pointer_ok = answer_taken(p);
            if (!m_pointer_ok)
                m_write_refused = answer_refusal_text(p);
        })
        .write(k_line, false, [this] { return m_prog.word; })
        .only_if([this] { return m_pointer_ok; })
        .local([this, &p] {
            // Sent at all, the word may be in the drive (a refusal may be another answer's).
            m_wrote = m_wrote || m_pointer_ok;
            // Asked only if the word was sent; otherwise this would overwrite the reason noted for
            // the refused pointer.
            if (m_pointer_ok && !answer_taken(p))
                m_write_refused = answer_refusal_text(p);
        });
    // The hold ends before the result is judged. Where a read-back is needed, the read sequence
    // takes its own hold.
    release_processor(m_seq, p, handle())
        .local([this, &p] {
            if (!m_write_refused.isEmpty()) {
                // The drive keeps its own word: read it again and show it with the refusal.
                enable_edit(false);
                // m_write_refused is kept across the read, whose last step shows it next to the
                // word the drive really holds.
                set_state(prog_read_basic, what_ctr);
                return;
            }
            if (p.line_fault_count() != m_write_faults) {
                // Taken as far as the answers tell, over a line out of step: what the drive holds
                // is read back, and the table shows that.
                m_verify = true;
                // Kept for the comparison, because the read puts the drive's word into
                // m_prog.word.
                m_verify_word = m_prog.word;
                enable_edit(false);
                set_state(prog_read_basic, what_ctr);
                return;
            }
            lab_message->hide();  // an earlier refusal is over once a word went in
            // From now on idle passes compare the fault count with m_write_faults, until a fault
            // starts one read-back or the next write begins a new count.
            m_watch_faults = true;
            m_verify_word = m_prog.word;
            lab_debug->setText(Format("command = 0x%x", m_prog.word));
            // The table gets a word only after an accepted write or from a read-back, so a refused
            // word does not appear there.
            if (TGlob* g = glob(); g && g->wayprog_couple)
                g->wayprog_couple->put_line(m_line, static_cast<std::int32_t>(m_prog.word));
        });
}

// One pass of the window's cycle, with at most one step of m_seq so that it does not wait for the
// drive. The result is 1 only by way of exit_now; 0 means the window goes on.
std::uint8_t TWegEditDlg::ser_Update()
{
    TCommProc& p = proc();
    if (state == prog_read_basic) {
        // The read is queued once; later passes in this state only step it.
        if (m_seq.empty()) {
            const std::uint32_t line = static_cast<std::uint32_t>(m_line);
            // Stays false unless the read's callback delivers a word, so a refused pointer and a
            // failed read end the same way.
            m_line_read = false;
            // The word counts only when it came from the drive, and from this line: after a
            // refused line number the read would bring another line's word.
            hold_processor(m_seq, p, handle())
                .write(k_pointer, false, [line] { return line; })
                .local([this, &p] { m_pointer_ok = answer_taken(p); })
                .read(k_line, ReadKind::value, false,
                      [this](std::uint32_t w) {
                          m_prog.word = w;
                          m_line_read = true;
                      })
                .only_if([this] { return m_pointer_ok; })
                .local([this, &p] { m_read_failure = m_line_read ? QString() : answer_refusal_text(p); });
            release_processor(m_seq, p, handle())
                .local([this] {
                    // Must come before set_strings, which shows the fields or the failure only in
                    // prog_update.
                    set_state(prog_update, what_ctr);
                    // Marks from before the read would make the next pass write the line again
                    // without a new change by the user.
                    clear_changes(m_inputs);
                    // Taken and cleared in one go, so that a later ordinary read does not compare
                    // with an old word.
                    const bool verify = std::exchange(m_verify, false);
                    if (!m_line_read) {
                        show_unread();
                        set_strings();
                        focus_first();
                        return;
                    }
                    if (verify) {
                        // An equal word means that the write went in despite the fault, and no
                        // message appears. The table gets the word read in either case.
                        if (m_prog.word != m_verify_word)
                            m_write_refused = own_text(k_not_held_after_fault);
                        if (TGlob* g = glob(); g && g->wayprog_couple)
                            g->wayprog_couple->put_line(m_line, static_cast<std::int32_t>(m_prog.word));
                    }
                    // Only the first read that succeeds sets the opening word; reading back after
                    // a refused or doubtful write leaves it alone.
                    if (!m_opening_known) {
                        m_opening_word = m_prog.word;
                        m_opening_line = m_line;
                        m_opening_known = true;
                    }
                    lab_debug->setText(Format("command = 0x%x", m_prog.word));
                    // Has to come before set_strings, which draws the unpacked fields through
                    // show_fields.
                    m_prog.unpack_command();
                    set_strings();
                    enable_edit(true);
                    if (m_write_refused.isEmpty())
                        lab_message->hide();
                    else
                        show_message(own_text(k_line_not_written).arg(m_line), m_write_refused);
                    // The reason is used up once shown, so the next read does not show it again.
                    m_write_refused.clear();
                    focus_first();
                });
        }
        // Also covers a sequence that ended early: its last step has not changed the state then,
        // so the next pass queues the read anew.
        if (m_seq.step(p, handle()) != TDriveSequence::Status::running)
            m_seq.clear(&p, handle());
        return 0;
    }
    // While a write or the check on exit runs, changes are not looked at. Their marks remain and
    // are found once the sequence has ended.
    if (!m_seq.empty()) {
        if (m_seq.step(p, handle()) != TDriveSequence::Status::running)
            m_seq.clear(&p, handle());
        return 0;
    }
    // An unread line offers nothing to change, and no word is made for it.
    if (!m_line_read)
        return m_exit_request ? exit_now() : 0;
    // Tested before looking for changes, so that no new word is written while it is in doubt what
    // the line holds.
    if (m_watch_faults && p.line_fault_count() != m_write_faults) {
        // A fault on the line after the line's "OK!": the refusal may have come late. What the
        // drive holds is read back and shown.
        m_watch_faults = false;
        m_verify = true;
        enable_edit(false);
        set_state(prog_read_basic, what_ctr);
        return 0;
    }
    if (TDriveInput* in = first_changed()) {
        collect();
        // The word holds every control as it stands now, so one write serves every change made
        // so far, also the boxes that the window turned over itself (a level test queries one
        // input): writing the same word again for them would serve nothing.
        for (TDriveInput* each : m_inputs)
            if (!being_chosen(each))
                each->clear_changed();
        if (in == urg_command)
            set_mode_texts();
        start_write();
        if (m_seq.step(p, handle()) != TDriveSequence::Status::running)
            m_seq.clear(&p, handle());
        return 0;
    }
    return m_exit_request ? exit_now() : 0;
}

// May be passed twice: the first time it queues the check and returns 0, and once that has run
// m_exit_checked lets it return 1. Without a write, an opening word or the serial connection there
// is nothing to compare, and it returns 1 at once.
std::uint8_t TWegEditDlg::exit_now()
{
    TCommProc& p = proc();
    if (m_exit_checked || !m_wrote || !m_opening_known || p.get_com_mode() != cm_serial)
        return 1;
    m_exit_checked = true;
    // The word is read back against the one found at the opening, never written by the check.
    static const OwnText kept{
        "nicht zurückgesetzt: der Zeileneditor schreibt jede Änderung sofort und setzt sie beim Verlassen nicht zurück",
        "not restored: the line editor writes each change at once and does not put it back on Exit",
        "non restauré : l'éditeur de ligne écrit chaque modification aussitôt et ne la remet pas en quittant"};
    // Describes the expected state to the check: the pointer set to the opening line, and under it
    // the word found at the opening.
    TWriteLedger::Entry e;
    e.object = k_line;
    e.value = m_opening_word;
    e.selector = k_pointer;
    e.index = m_opening_line;
    e.taken = true;
    e.puts_back = true;
    e.read_only = true;
    e.not_held = own_text(kept);
    // The entry is copied into the callback because the check can run after this method has
    // returned.
    m_exit_check.also_check([e] { return std::vector<TWriteLedger::Entry>{e}; });
    hold_processor(m_seq, p, handle());
    // Only a line left other than it was is told: the user did not ask for anything back.
    m_exit_check.add_check_and_say(m_seq, p, {}, false);
    release_processor(m_seq, p, handle());
    if (m_seq.step(p, handle()) != TDriveSequence::Status::running)
        m_seq.clear(&p, handle());
    return 0;
}

void TWegEditDlg::focus_first()
{
    // Where the user is inside the editor already (after a refused write) the focus stays.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f) && f->isEnabled() && f->isVisible())
        return;
    // RESET is the choice for an unknown command, where urg_command is hidden; the exit button
    // remains for a line that could not be read.
    focus_first_input(this, {urg_command, but_reset, but_cancel});
}

void TWegEditDlg::leaving()
{
    // Closed while the user worked in it: the table it was opened from takes the keys again
    // (else the focus would fall to the main window, whose menu bar then takes the letters).
    QWidget* f = QApplication::focusWidget();
    // If the focus is neither in the editor nor on its parent, the user is working elsewhere and
    // the table must not pull the keys away.
    if (!f || !(f == parentWidget() || isAncestorOf(f)))
        return;
    TGlob* g = glob();
    // The table may be closed already; then the result is null and the focus is left alone.
    if (auto* table = g && g->tasklist ? qobject_cast<TForm_wegprogDlg*>(g->tasklist->find(k_table)) : nullptr)
        table->take_focus();
}

void menu_weg_edit() { open_task_window<TWegEditDlg>(k_task); }

}  // namespace tvx
