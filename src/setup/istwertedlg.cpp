/*
 * Lets the user pick the encoder input that commutates the motor, and shows the inputs used for
 * actual position and speed, inside a drawn control loop. The constructor builds the picture and
 * registers four drive values; the lists stay empty until the first read is done. calc_values then
 * translates between the working record and the lists in both directions. A new commutation choice
 * runs through add_write_steps, which reads the enable word afresh, lets ask_enable adjust it, and
 * writes that word before the selection itself. The record `work` is shared by all these steps,
 * and m_go_on carries the user's answer from one sequence step to the next.
 */
#include "setup/istwertedlg.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/blockpicture.h"
#include "setup/setuprows.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <cstring>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx {

// While the list is dropped down the user is still choosing: no write yet.
class TDropDownList : public TUpdateCombobox {
public:
    using TUpdateCombobox::TUpdateCombobox;
    // While the popup is open the base class is not even asked, so a change it holds is reported
    // by the first call after closing.
    bool changed() override { return !m_dropped && TUpdateCombobox::changed(); }
    void showPopup() override
    {
        // Set before the base class opens the popup, so a changed() call made during the opening
        // already answers false.
        m_dropped = true;
        TUpdateCombobox::showPopup();
    }
    void hidePopup() override
    {
        // The base class closes the popup first and the flag falls afterwards; a changed() call
        // made from within the closing still answers false.
        TUpdateCombobox::hidePopup();
        m_dropped = false;
    }

private:
    bool m_dropped = false;
};

namespace {

// These texts are list items and lookup keys at once: input_bit and calc_values compare the
// current list text with them, so they must not be translated or changed in one place only.
const QString k_x2a = QStringLiteral("X2A");
const QString k_x2b = QStringLiteral("X2B");
const QString k_x10 = QStringLiteral("X10");

// Input bits of the commutation selection and the enable word.
std::uint32_t input_bit(const QString& text)
{
    // Each input has its own bit, so the same number serves as selection code and as mask in the
    // enable word: X2A and X10 switched on together give 1 + 4 = 5.
    if (text == k_x2a)
        return 1;
    if (text == k_x2b)
        return 2;
    if (text == k_x10)
        return 4;
    // No bit means the text names no known input; calc_values(0) then keeps the commutation value
    // it already has.
    return 0;
}

QToolButton* block(QWidget* parent, const char* name, const QRect& r)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    return b;
}

QLabel* block_label(QWidget* parent, const QRect& r)
{
    auto* l = new QLabel(parent);
    l->setGeometry(r);
    // Beside the signal line that leaves the block downwards.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}

// The list and the button arrive without a parent. setParent hands them to the group box, which
// from then on deletes them along with itself.
QGroupBox* source_group(QWidget* parent, const char* name, const QRect& r, TUpdateCombobox* list, QPushButton* button)
{
    auto* gb = new QGroupBox(parent);
    gb->setObjectName(QString::fromLatin1(name));
    gb->setGeometry(r);
    list->setParent(gb);
    button->setParent(gb);
    auto* v = new QVBoxLayout(gb);
    v->addWidget(list);
    v->addWidget(button);
    return gb;
}

}  // namespace

TForm_Istwerte::TForm_Istwerte(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_Istwerte"));

    auto* picture = new TBlockPicture(this);
    Image1 = picture;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(580, 290);

    but_sollwerte = block(Image1, "but_sollwerte", {10, 10, 560, 28});
    // An invisible one-pixel widget that only marks a place: the drawing code takes the centre of
    // the summing point from its position, (60, 80).
    p_sum_regler = new QWidget(Image1);
    p_sum_regler->setGeometry(60, 80, 1, 1);
    p_sum_regler->setVisible(false);
    but_regler = block(Image1, "but_regler", {166, 60, 100, 40});
    lab_regler = block_label(Image1, {219, 102, 120, 34});
    but_pwm = block(Image1, "but_pwm", {335, 60, 80, 40});
    lab_pwm = block_label(Image1, {364, 102, 100, 34});
    but_motor = block(Image1, "but_motor", {440, 50, 64, 60});
    but_winkelgeb = block(Image1, "but_winkelgeb", {506, 50, 64, 60});
    lab_motor = block_label(Image1, {440, 112, 130, 34});
    lab_motor->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // The lists and their buttons must exist before the source_group calls below, which
    // dereference them to set their parent.
    ucb_ist_lage = new TDropDownList;
    ucb_ist_lage->setObjectName(QStringLiteral("ucb_ist_lage"));
    ucb_ist_dreh = new TDropDownList;
    ucb_ist_dreh->setObjectName(QStringLiteral("ucb_ist_dreh"));
    ucb_kommutier = new TDropDownList;
    ucb_kommutier->setObjectName(QStringLiteral("ucb_kommutier"));
    but_ist_lage = new QPushButton;
    but_ist_dreh = new QPushButton;
    but_kommutier = new QPushButton;
    but_kommutier->setObjectName(QStringLiteral("but_kommutier"));
    gb_ist_lage = source_group(Image1, "gb_ist_lage", {10, 170, 130, 100}, ucb_ist_lage, but_ist_lage);
    gb_ist_dreh = source_group(Image1, "gb_ist_dreh", {145, 170, 140, 100}, ucb_ist_dreh, but_ist_dreh);
    gb_kommutier = source_group(Image1, "gb_kommutier", {290, 170, 170, 100}, ucb_kommutier, but_kommutier);

    // The lines are worked out from the widgets' geometry at each drawing, so moving a block moves
    // its signals too. With the geometry set above, the setpoint signal runs down at x = 60 from
    // 10 + 28 - 2 = 36 to 80 - 6 = 74, just above the summing point.
    picture->draw = [this](QPainter& p) {
        const QPointF s = p_sum_regler->pos();
        // The setpoint line from above and the speed line from below meet the controller block at
        // the same x, 166 + 49 = 215; lab_regler starts at 219 and so clears the line.
        const double rx = but_regler->x() + 49;
        const QRect sw = but_sollwerte->geometry();
        const QRect rg = but_regler->geometry();
        const QRect pwm = but_pwm->geometry();
        const QRect mot = but_motor->geometry();
        draw_sum_point(p, s);
        draw_signal(p, {s.x(), sw.y() + sw.height() - 2.0}, {s.x(), s.y() - 6}, true);
        draw_signal(p, {s.x(), gb_ist_lage->y() + 2.0}, {s.x(), s.y() + 6}, true);
        draw_signal(p, {s.x() + 6, s.y()}, {rg.x() + 2.0, rg.y() + rg.height() / 2.0 - 1}, false);
        draw_signal(p, {rx, sw.y() + sw.height() - 2.0}, {rx, double(rg.y())}, true);
        draw_signal(p, {rx, double(gb_ist_dreh->y())}, {rx, rg.y() + rg.height() - 2.0}, true);
        // Drawn from the controller straight through to the motor. The PWM button lies between
        // them and, as a child widget, is painted over the picture, so the line seems to enter and
        // leave it.
        draw_signal(p, {rg.x() + rg.width() - 2.0, s.y()}, {mot.x() + 2.0, mot.y() + mot.height() / 2.0 - 1}, false);
        const double pwm_x = pwm.x() + pwm.width() / 2.0;
        draw_signal(p, {pwm_x, double(gb_kommutier->y())}, {pwm_x, pwm.y() + pwm.height() - 2.0}, true);
    };

    gb_reset = new QGroupBox(this);
    gb_reset->setObjectName(QStringLiteral("gb_reset"));
    lab_reset = new QLabel(gb_reset);
    lab_reset->setWordWrap(true);
    but_reset = new QPushButton(gb_reset);
    but_reset->setObjectName(QStringLiteral("but_reset"));
    auto* r = new QVBoxLayout(gb_reset);
    r->addWidget(lab_reset);
    r->addWidget(but_reset, 0, Qt::AlignLeft);
    // Hidden until a commutation change is written on a serial connection; add_write_steps shows
    // it and reset_window hides it again.
    gb_reset->setVisible(false);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(gb_reset);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));

    // OK closes (the change is in the drive already, and no setup step is confirmed here),
    // unless a value was refused or never read: then it stays and names it.
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });
    connect(but_reset, &QPushButton::clicked, this, [this] { but_resetClick(); });
    // The lambda copies the pointer b, because the loop variable no longer exists when a click
    // arrives.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{but_sollwerte, but_regler, but_pwm, but_motor,
                                                                      but_winkelgeb, but_kommutier, but_ist_lage,
                                                                      but_ist_dreh})
        connect(b, &QAbstractButton::clicked, this, [this, b] { sub_Click(b); });

    // add_value gets no index, so these four calls must keep the order of the enum in the class:
    // v_comm 0, v_speed 1, v_pos 2, v_enable 3. Swapping two of them would mix up the entries of
    // `work`.
    TSetupValue comm;
    comm.object = QStringLiteral("eeval_enc_comm_sel");
    add_value(comm);
    TSetupValue speed;
    speed.object = QStringLiteral("ssel_n_act_mux_1");
    add_value(speed);
    TSetupValue pos;
    pos.object = QStringLiteral("ssel_x_act_mux_1");
    add_value(pos);
    // The enable word is registered without an input of its own; ask_enable changes it on behalf
    // of the commutation list.
    TSetupValue enable;
    enable.object = QStringLiteral("eeval_enc_enable");
    add_value(enable);
    bind_input(v_comm, ucb_kommutier);
    // The two sources are shown only, but go back to the opening values on Cancel.
    bind_input(v_speed, ucb_ist_dreh);
    bind_input(v_pos, ucb_ist_lage);
    set_rules({TSetupRule::restoring, TSetupRule::save_reset, TSetupRule::inputs, TSetupRule::rereads,
               TSetupRule::ok, TSetupRule::close});
    set_help_topic(41);

    add_caption(this, tx::actual_value_selector_1705);
    add_caption(gb_ist_lage, tx::actual_position_value_706);
    add_caption(gb_ist_dreh, tx::actual_speed_value_707);
    add_caption(gb_kommutier, tx::commutating_generator_1726);
    add_caption(but_ist_lage, tx::settings_18);
    add_caption(but_ist_dreh, tx::settings_18);
    add_caption(but_kommutier, tx::settings_18);
    add_caption(but_sollwerte, tx::setpoint_selector_1704);
    add_caption(lab_regler, tx::controller_cascade_1700, cap_no_amp);
    add_caption(lab_pwm, tx::pwm_1719);
    // Symbols instead of words: they are set once here and not registered as captions, since they
    // need no translation.
    but_motor->setText(QStringLiteral("M\n3~"));
    but_winkelgeb->setText(QStringLiteral("\u03C6"));
    add_caption(lab_motor, tx::motor_and_angle_encoder_1725);
    add_caption(lab_reset, tx::these_settings_become_only_1922);
    add_caption(but_reset, tx::save_reset_1925);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);

    ucb_ist_lage->clear();
    ucb_ist_dreh->clear();
    ucb_kommutier->clear();
    // Nothing can be opened from the picture before the first read; first_read_done switches the
    // blocks on.
    set_blocks_enabled(false);
}

// Covers the eight buttons only. The three lists are not touched, so whoever needs them locked
// must do it separately, as first_read_done does.
void TForm_Istwerte::set_blocks_enabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{but_sollwerte, but_regler, but_pwm, but_motor, but_winkelgeb,
                                                      but_kommutier, but_ist_lage, but_ist_dreh})
        w->setEnabled(on);
}

// Rebuilds the items without losing what the user sees: selection and change mark are saved, the
// list is refilled, and both are put back. It can therefore run again on a language change while
// an input is still pending.
void TForm_Istwerte::fill_lists()
{
    for (TUpdateCombobox* list : {ucb_ist_lage, ucb_ist_dreh, ucb_kommutier}) {
        const int index = list->currentIndex();
        // Calls the base version explicitly. The override answers false while the popup is open,
        // and a pending change would be lost when the mark is put back below.
        const bool changed = list->TUpdateCombobox::changed();
        // clear, addItems and setCurrentIndex would otherwise signal index changes nobody made.
        const QSignalBlocker quiet(list);
        list->clear();
        // The order fixes the indexes calc_values(1) uses: 0 for X2A, 1 for X2B.
        list->addItems({k_x2a, k_x2b});
        // Also needed for index -1: Qt selects the first item when an empty combo box is filled,
        // which would show X2A where nothing was selected.
        list->setCurrentIndex(index);
        list->set_changed(changed);
    }
}

// Two codings meet here. Position and speed count the inputs 0, 1, 2, while the commutation
// selection uses the bits 1, 2, 4. X2B is thus stored as 1 for position or speed but as 2 for
// commutation.
void TForm_Istwerte::calc_values(int direction)
{
    if (direction == 0) {
        // A text that matches no input leaves the value as it is. A drive set to X10 keeps its
        // code 2 this way, although its list shows no item.
        const auto source = [](const QString& text, std::uint32_t& value) {
            if (text == k_x2a)
                value = 0;
            else if (text == k_x2b)
                value = 1;
            else if (text == k_x10)
                value = 2;
        };
        source(ucb_ist_lage->currentText(), work[v_pos].set);
        source(ucb_ist_dreh->currentText(), work[v_speed].set);
        if (const std::uint32_t bit = input_bit(ucb_kommutier->currentText()))
            work[v_comm].set = bit;
        return;
    }
    // X10 is not in the lists: the list shows no item, without a message.
    // A value the drive did not give is no code to complain about: its list shows it unread.
    const auto source_index = [this](std::uint32_t code, const char* what) {
        if (code <= 2)
            return code == 2 ? -1 : static_cast<int>(code);
        // The text `what` also decides which value is meant: "Lage" stands for the position,
        // anything else for the speed. Changing the word in the call below without this comparison
        // would test the wrong value.
        if (value_unread(std::strcmp(what, "Lage") == 0 ? v_pos : v_speed))
            return -1;
        error_msg(QStringLiteral("TForm_istwerte.calc_values - Read ERROR %1").arg(QString::fromLatin1(what)));
        return -1;
    };
    const int pos = source_index(work[v_pos].set, "Lage");
    const int speed = source_index(work[v_speed].set, "Drehzahl");
    int comm = -1;
    // Turns the bit back into a list index: 1 gives 0, 2 gives 1, and 4 leaves -1, so no item is
    // selected. Any other code is reported, unless the value was never read.
    switch (work[v_comm].set) {
    case 1: comm = 0; break;
    case 2: comm = 1; break;
    case 4: break;
    default:
        if (!value_unread(v_comm))
            error_msg(QStringLiteral("TForm_istwerte.calc_values - Read ERROR Kommugeber"));
        break;
    }
    show_input(v_pos, [this, pos] { ucb_ist_lage->setCurrentIndex(pos); });
    show_input(v_speed, [this, speed] { ucb_ist_dreh->setCurrentIndex(speed); });
    show_input(v_comm, [this, comm] { ucb_kommutier->setCurrentIndex(comm); });
}

void TForm_Istwerte::first_read_done()
{
    set_blocks_enabled(true);
    // Must follow set_blocks_enabled(true), which has just switched the two source buttons on.
    // Position and speed are displayed only, so their lists and buttons are locked again.
    ucb_ist_dreh->setEnabled(false);
    ucb_ist_lage->setEnabled(false);
    but_ist_lage->setEnabled(false);
    but_ist_dreh->setEnabled(false);
    fill_lists();
    Image1->update();
}

// Before the first read the lists are meant to be empty, so a language change in that phase does
// not fill them.
void TForm_Istwerte::strings()
{
    if (get_state() == prog_update)
        fill_lists();
}

void TForm_Istwerte::reset_window()
{
    set_blocks_enabled(false);
    gb_reset->setVisible(false);
}

// Works directly on the enable word in the record. Example: the word is 1 (X2A on) and X2B is
// chosen, so m is 2. Yes to the first question makes the word 3; the others are 7 & ~2 = 5, and 3
// & 5 is not zero, so the second question follows. Yes leaves 2, No leaves 3.
bool TForm_Istwerte::ask_enable()
{
    std::uint32_t& word = work[v_enable].set;
    const QString text = ucb_kommutier->currentText();
    const std::uint32_t m = input_bit(text);
    if ((word & m) != m) {
        // Anything but Yes returns before the word is changed, so the record still holds what the
        // drive reported.
        if (msg_dlg(Format(get_text(tx::encoder_input_switched_off_2184), text), mt_warning, mb_yes | mb_no) != mr_yes)
            return false;
        word |= m;
    }
    // Only the three input bits are considered; higher bits of the word pass through unchanged.
    // The answer to this second question does not stop the change, it only decides whether the
    // other inputs stay on.
    const std::uint32_t others = 7u & ~m;
    if ((word & others) != 0 &&
        msg_dlg(get_text(tx::other_encoder_inputs_switched_2185), mt_warning, mb_yes | mb_no) == mr_yes)
        word &= ~others;
    return true;
}

// Only queues steps; the lambdas run later, one after the other. Values are therefore fetched
// inside them and not when the sequence is built. Every value except the commutation selection
// takes the base class's way.
void TForm_Istwerte::add_write_steps(int value, TDriveSequence& seq)
{
    if (value != v_comm) {
        TSetupForm::add_write_steps(value, seq);
        return;
    }
    // The selected input must be switched on in the drive before it commutates the motor.
    seq.read(QStringLiteral("eeval_enc_enable"), ReadKind::value, false,
             [this](std::uint32_t raw) { work[v_enable].set = raw; });
    // Answered No: nothing is written, and the read-back shows the drive's selection again.
    seq.local([this] { m_go_on = ask_enable(); });
    // Ends the sequence here when m_go_on is false, so neither the enable word nor the selection
    // is written.
    seq.decide([this] { return m_go_on; });
    seq.write(QStringLiteral("eeval_enc_enable"), false, [this] { return work[v_enable].set; });
    seq.local([this] {
        if (proc().get_com_mode() == cm_serial)
            gb_reset->setVisible(true);
        // ask_enable went by the text in the list, so the record is filled from the lists once
        // more right before the selection is written.
        calc_values(0);
    });
    seq.write(QStringLiteral("eeval_enc_comm_sel"), false, [this] { return work[v_comm].set; });
    seq.local([] {
        // An open angle encoder window shows the inputs: it reads everything anew.
        if (TGlob* g = glob(); g && g->link)
            g->link->reset_task(*g, QStringLiteral("winkldlg"));
    });
}

void TForm_Istwerte::open_winkldlg(std::uint32_t code)
{
    int mode = 0;
    if (code == 1)
        mode = 1;
    else if (code == 2 || code == 4)
        mode = 2;
    open_block(QStringLiteral("winkldlg"), mode);
}

// All block buttons arrive here and are told apart by their pointer. Most open a fixed window; the
// commutation button passes the code from the working record, so 1 (X2A) opens the encoder window
// in mode 1 and 2 (X2B) in mode 2.
void TForm_Istwerte::sub_Click(QObject* sender)
{
    if (sender == but_sollwerte)
        open_block(QStringLiteral("soll"), 1);
    else if (sender == but_regler)
        open_block(QStringLiteral("reglerkaskade"));
    else if (sender == but_motor)
        open_block(QStringLiteral("modat"), 0);
    else if (sender == but_winkelgeb)
        open_block(QStringLiteral("winkldlg"), 0);
    else if (sender == but_kommutier)
        open_winkldlg(work[v_comm].set);
    else if (sender == but_ist_lage)
        open_winkldlg(work[v_pos].set);
    else if (sender == but_ist_dreh)
        open_winkldlg(work[v_speed].set);
    // The PWM block opens nothing.
}

bool menu_istselekt()
{
    return open_task_window<TForm_Istwerte>(QStringLiteral("istselekt"));
}

}  // namespace tvx
