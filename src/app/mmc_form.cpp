/*
 * Builds the controls of the memory-card window, switches them between the states the window
 * reports, and converts file names between text and the drive's packed words. create_form has to
 * run first: the member pointers are null until then, and the captions and show functions use them
 * unchecked. The form keeps no state of its own beyond the widgets, so what is visible or enabled
 * at a moment is the result of the last calls made. Typed names pass through check_filename and
 * are packed by str2longword; words from the drive come back as text through longword2str in
 * show_card. Nothing here talks to the drive.
 */
#include "app/mmc_form.h"

#include "core/gettext.h"
#include "core/msgdlg.h"
#include "ui/captions.h"
#include "ui/updatecontrols.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace tvx {

namespace {

// One row of a name group: the current name shown in a sunken panel.
QFrame* panel(QWidget* parent, QWidget* inside, QWidget* more = nullptr)
{
    // Adding a widget to this layout moves it under the panel, whatever parent it was created
    // with. Hiding the panel therefore hides its content too, which show_card relies on for the
    // new name.
    auto* p = new QFrame(parent);
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    auto* lay = new QHBoxLayout(p);
    lay->setContentsMargins(4, 2, 4, 2);
    // The stretch gives all spare width to the name, so a suffix label in `more` stays right
    // behind it.
    lay->addWidget(inside, 1);
    if (more)
        lay->addWidget(more);
    return p;
}

}  // namespace

// ---------------------------------------------------------------- names on the card

std::uint32_t Tmmc_Form::str2longword(const QString& text)
{
    // The 0 returned here differs from the word of an empty text, which is four blanks,
    // 0x20202020.
    if (text.size() > 4) {
        error_msg(QStringLiteral("illegal filename in qzr function :str2longword"));
        return 0;
    }
    const QString s = text.leftJustified(4, QLatin1Char(' '));
    std::uint32_t w = 0;
    // "AB" is padded to "AB" and two blanks and becomes 0x41422020. The mask keeps only the low
    // byte of a character, so anything above 0xFF would be altered silently; names that passed
    // check_filename stay below that.
    for (int i = 0; i < 4; ++i)
        w = (w << 8) | (s[i].unicode() & 0xFFu);
    return w;
}

// Reverse of str2longword: always four characters, top byte first. Padding blanks are not trimmed
// and a zero byte becomes a null character, so 0x41422020 gives "AB" followed by two blanks.
QString Tmmc_Form::longword2str(std::uint32_t word)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += QChar(static_cast<char16_t>((word >> shift) & 0xFFu));
    return s;
}

// A refused name leaves the edit as it was; reporting and replacing it is up to the caller.
bool Tmmc_Form::check_filename(TUpdateEdit& edit)
{
    const QString text = edit.text();
    // The test for an empty text has to come before the look at the first character.
    if (edit.maxLength() < 1 || text.isEmpty() || text[0] == QLatin1Char(' '))
        return false;
    // The drive stores one byte per character: printable ASCII only; after the first, none of
    // the characters a file name on the card cannot hold.
    static const QString forbidden = QStringLiteral("\"*+,./:;<=>?[]\\|");
    // Blanks after the first character are accepted, so a name this function has already padded
    // passes again unchanged.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || (i > 0 && forbidden.contains(c)))
            return false;
    }
    // The text ends up exactly maxLength long: with a limit of 8, "AB" gets six blanks, which
    // fills two words of four characters.
    edit.setText(text.leftJustified(edit.maxLength(), QLatin1Char(' '), true));
    return true;
}

// ---------------------------------------------------------------- the controls

void Tmmc_Form::create_form(QWidget* window)
{
    // Builds the group of one direction and stores each control in the member passed by reference.
    // One builder serves both directions, so they differ only in the name length and the suffix
    // shown behind the edit.
    auto name_group = [window](QGroupBox*& group, QLabel*& status, QGroupBox*& names, QLabel*& lab_akt,
                               QFrame*& pan_akt, QLabel*& akt, QLabel*& lab_neu, QFrame*& pan_neu, TUpdateEdit*& edit,
                               QLabel*& ex, QPushButton*& send, QPushButton*& transfer, int max_length,
                               const char* suffix) {
        group = new QGroupBox(window);
        auto* lay = new QVBoxLayout(group);
        status = new QLabel(group);
        status->setAlignment(Qt::AlignCenter);
        QFont bold = status->font();
        bold.setBold(true);
        status->setFont(bold);
        status->hide();  // until the first status poll says the card is not ready
        lay->addWidget(status);
        names = new QGroupBox(group);
        auto* grid = new QGridLayout(names);
        lab_akt = new QLabel(names);
        akt = new QLabel(names);
        pan_akt = panel(names, akt);
        lab_neu = new QLabel(names);
        edit = new TUpdateEdit(names);
        edit->setMaxLength(max_length);
        // The sunken panel around the edit already draws the border.
        edit->setFrame(false);
        ex = new QLabel(QString::fromLatin1(suffix), names);
        pan_neu = panel(names, edit, ex);
        send = new QPushButton(names);
        grid->addWidget(lab_akt, 0, 0);
        grid->addWidget(pan_akt, 0, 1);
        grid->addWidget(lab_neu, 1, 0);
        grid->addWidget(pan_neu, 1, 1);
        grid->addWidget(send, 2, 1, Qt::AlignRight);
        grid->setColumnStretch(1, 1);
        lay->addWidget(names);
        transfer = new QPushButton(group);
        transfer->setMinimumWidth(180);
        lay->addWidget(transfer, 0, Qt::AlignHCenter);
    };
    // Both names come to 8 characters before the extension: 8 typed for a load, 6 typed plus the
    // two of "##" for a copy to the card.
    name_group(gb_mmc_to_servo, Lab_mmc_to_servo, Gb_filename0, Lab_akt_file0, PanAkt0, Lab_akt_filename0,
               Lab_neu_file0, PanNeu0, Ed_neuerName0, Lab_ex0, but_send_name0, But_mmc_to_servo, 8, ".DCO");
    name_group(Gb_servo_to_mmc, lab_servo_to_mmc, Gb_filename1, Lab_akt_file1, PanAkt1, Lab_akt_filename1,
               Lab_neu_file1, PanNeu1, Ed_neuerName1, Lab_ex1, but_send_name1, But_servo_to_mmc, 6, "##.DCO");

    Gb_Optionen = new QGroupBox(window);
    auto* opt = new QVBoxLayout(Gb_Optionen);
    ucb_autostart = new TUpdateCheckbox(Gb_Optionen);
    rg_Dateiauswahl = new TUpdateRadioGroup(Gb_Optionen);
    opt->addWidget(ucb_autostart);
    opt->addWidget(rg_Dateiauswahl);

    Gb_animate = new QGroupBox(window);
    auto* anim = new QVBoxLayout(Gb_animate);
    Animate1 = new QProgressBar(Gb_animate);
    Animate1->setTextVisible(false);
    anim->addWidget(Animate1);
    // Stays hidden until set_animation shows it for a running copy.
    Gb_animate->hide();

    OKBtn = new QPushButton(window);
    CancelBtn = new QPushButton(window);
    HelpBtn = new QPushButton(window);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);

    auto* lay = new QVBoxLayout(window);
    lay->addWidget(gb_mmc_to_servo);
    lay->addWidget(Gb_servo_to_mmc);
    // The animation takes the options' place while a copy runs.
    lay->addWidget(Gb_Optionen);
    lay->addWidget(Gb_animate);
    lay->addStretch();
    // The button row was created without a parent; this call hands it to the window's layout,
    // which then owns it.
    lay->addLayout(buttons);
    window->setMinimumWidth(420);

    // The names the controls are known by (tests, the end-to-end user steps).
    const std::pair<QWidget*, const char*> names[] = {
        {gb_mmc_to_servo, "gb_mmc_to_servo"}, {Lab_mmc_to_servo, "Lab_mmc_to_servo"}, {Gb_filename0, "Gb_filename0"},
        {Lab_akt_file0, "Lab_akt_file0"}, {PanAkt0, "PanAkt0"}, {Lab_akt_filename0, "Lab_akt_filename0"},
        {Lab_neu_file0, "Lab_neu_file0"}, {PanNeu0, "PanNeu0"}, {Ed_neuerName0, "Ed_neuerName0"}, {Lab_ex0, "Lab_ex0"},
        {but_send_name0, "but_send_name0"}, {But_mmc_to_servo, "But_mmc_to_servo"},
        {Gb_servo_to_mmc, "Gb_servo_to_mmc"}, {lab_servo_to_mmc, "lab_servo_to_mmc"}, {Gb_filename1, "Gb_filename1"},
        {Lab_akt_file1, "Lab_akt_file1"}, {PanAkt1, "PanAkt1"}, {Lab_akt_filename1, "Lab_akt_filename1"},
        {Lab_neu_file1, "Lab_neu_file1"}, {PanNeu1, "PanNeu1"}, {Ed_neuerName1, "Ed_neuerName1"}, {Lab_ex1, "Lab_ex1"},
        {but_send_name1, "but_send_name1"}, {But_servo_to_mmc, "But_servo_to_mmc"}, {Gb_Optionen, "Gb_Optionen"},
        {ucb_autostart, "ucb_autostart"}, {rg_Dateiauswahl, "rg_Dateiauswahl"}, {Gb_animate, "Gb_animate"},
        {Animate1, "Animate1"}, {OKBtn, "OKBtn"}, {CancelBtn, "CancelBtn"}, {HelpBtn, "HelpBtn"}};
    // Runs last because every pointer in the table must already be set.
    for (const auto& [w, name] : names)
        w->setObjectName(QLatin1String(name));
}

// Can be called again to change the language or direction, but it has side effects: typed names
// are lost and both state labels return to the "not initialised" text, replacing what show_waiting
// put there.
void Tmmc_Form::form_strings(QWidget* window, std::uint8_t direction)
{
    apply_captions({
        {gb_mmc_to_servo, tx::mmc_file_servo_2172, cap_no_amp},
        {But_mmc_to_servo, tx::mmc_file_servo_2172, cap_no_amp},
        {Gb_servo_to_mmc, tx::servo_mmc_file_2173, cap_no_amp},
        {But_servo_to_mmc, tx::servo_mmc_file_2173, cap_no_amp},
        {Gb_filename0, tx::file_name_2174},
        {Gb_filename1, tx::file_name_2174},
        {Lab_akt_file0, tx::actual_file_name_2175},
        {Lab_akt_file1, tx::actual_file_name_2175},
        {Lab_neu_file0, tx::new_file_name_2176},
        {Lab_neu_file1, tx::new_file_name_2176},
        {but_send_name0, tx::transfer_file_name_2177},
        {but_send_name1, tx::transfer_file_name_2177},
        {Lab_mmc_to_servo, tx::mmc_not_initialised_2181},
        {lab_servo_to_mmc, tx::mmc_not_initialised_2181},
        {Gb_Optionen, tx::options_589},
        {ucb_autostart, tx::transfer_parameter_file_after_2178},
        {rg_Dateiauswahl, tx::file_selection_193},
        {OKBtn, tx::ok_1169},
        {CancelBtn, tx::cancel_1166},
        {HelpBtn, tx::help_149},
    });
    // The selection is read before the items are replaced and set again afterwards, so new
    // captions do not change the user's choice.
    const int index = rg_Dateiauswahl->ItemIndex();
    rg_Dateiauswahl->set_Items({get_text(tx::file_selection_depending_on_2179), get_text(tx::newest_parameter_set_file_2180)});
    rg_Dateiauswahl->set_ItemIndex(index);
    Lab_ex0->setText(QStringLiteral(".DCO"));
    Lab_ex1->setText(QStringLiteral("##.DCO"));
    Ed_neuerName0->clear();
    Ed_neuerName1->clear();
    window->setWindowTitle(caption_text(direction == card_to_drive ? tx::mmc_file_servo_2172 : tx::servo_mmc_file_2173,
                                        cap_no_amp));
}

// Any direction other than card_to_drive leaves the load group and the options hidden.
void Tmmc_Form::show_direction(std::uint8_t direction)
{
    gb_mmc_to_servo->setVisible(direction == card_to_drive);
    Gb_Optionen->setVisible(direction == card_to_drive);
    Gb_servo_to_mmc->setVisible(direction == drive_to_card);
}

// Qt keeps a child that was disabled by itself disabled when its parent is enabled again, so the
// children are listed along with their groups. Enabling also overrides what show_card_state set on
// single buttons, until its next call. The animation is left out and keeps its look while the rest
// is greyed.
void Tmmc_Form::enable_controls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             gb_mmc_to_servo, Lab_mmc_to_servo, Gb_filename0, Lab_akt_file0, PanAkt0, Lab_akt_filename0, Lab_neu_file0,
             PanNeu0, Ed_neuerName0, Lab_ex0, but_send_name0, But_mmc_to_servo, Gb_servo_to_mmc, lab_servo_to_mmc,
             Gb_filename1, Lab_akt_file1, PanAkt1, Lab_akt_filename1, Lab_neu_file1, PanNeu1, Ed_neuerName1, Lab_ex1,
             but_send_name1, But_servo_to_mmc, Gb_Optionen, ucb_autostart, rg_Dateiauswahl, OKBtn, CancelBtn, HelpBtn})
        w->setEnabled(on);
}

void Tmmc_Form::set_animation(QWidget* window, bool running, std::uint8_t direction)
{
    // A running bar without a range is the animation.
    Animate1->setRange(0, running ? 0 : 1);
    // Visibility is settled before the size is adjusted below, since hidden widgets take no space
    // in the layout.
    Gb_animate->setVisible(running);
    if (running)
        Gb_Optionen->hide();
    else
        Gb_Optionen->setVisible(direction == card_to_drive);
    // The window follows: no empty space where the animation was.
    window->adjustSize();
    // Inside an MDI area the frame has its own size and must shrink or grow too; with another
    // parent or none the cast gives null and only the window is adjusted.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        frame->adjustSize();
}

// Both directions are switched, but only one label appears, because show_direction keeps the other
// group hidden.
void Tmmc_Form::show_waiting()
{
    But_servo_to_mmc->hide();
    But_mmc_to_servo->hide();
    for (QLabel* l : {Lab_mmc_to_servo, lab_servo_to_mmc}) {
        l->setText(get_text(tx::data_transfer_wait_694));
        l->show();
    }
}

// Undoes show_waiting for the given direction only; the other group's button and label stay as
// they are until show_card_state sets them.
void Tmmc_Form::show_copy_ended(std::uint8_t direction)
{
    QPushButton* button = direction == card_to_drive ? But_mmc_to_servo : But_servo_to_mmc;
    QLabel* label = direction == card_to_drive ? Lab_mmc_to_servo : lab_servo_to_mmc;
    button->show();
    label->hide();
    label->setText(get_text(tx::mmc_not_initialised_2181));
    enable_controls(true);
}

// The transfer buttons are visible only for `ready` and the labels only for `not_ready`; with
// `no_serial` and `stage_on` neither is shown.
void Tmmc_Form::show_card_state(CardState card, bool by_date)
{
    QPushButton* transfer[] = {But_mmc_to_servo, But_servo_to_mmc};
    QLabel* status[] = {Lab_mmc_to_servo, lab_servo_to_mmc};
    for (QLabel* l : status) {
        if (card == CardState::not_ready)
            l->setText(get_text(tx::mmc_not_initialised_2181));
        l->setVisible(card == CardState::not_ready);
    }
    for (QPushButton* b : transfer) {
        // Without a serial connection the buttons are merely hidden and keep their enabled state.
        if (card != CardState::no_serial)
            b->setEnabled(card == CardState::ready);
        b->setVisible(card == CardState::ready);
    }
    // In the other states the name edits and send buttons keep their last state.
    if (card != CardState::ready)
        return;
    // While show_card has the panel around the load's edit hidden, this does not bring the edit
    // into view.
    Ed_neuerName0->show();
    Ed_neuerName1->show();
    but_send_name0->setEnabled(!by_date);
    but_send_name1->setEnabled(!by_date);
}

// Bit 0 of `conf` is the load after reset, bit 1 the newest file: 3 ticks the box, selects the
// second item and hides the row for the new name of a load. The copy's name row is not affected.
void Tmmc_Form::show_card(std::uint32_t conf, std::uint32_t name0, std::uint32_t name1)
{
    ucb_autostart->setChecked((conf & 1u) != 0);
    const bool newest = (conf & 2u) != 0;
    rg_Dateiauswahl->set_ItemIndex(newest ? 1 : 0);
    // With the newest file the name does not matter.
    for (QWidget* w : std::initializer_list<QWidget*>{Lab_neu_file0, PanNeu0, but_send_name0})
        w->setVisible(!newest);
    // The two words give 8 characters with their padding, so a short name shows its blanks before
    // the extension. Both directions display the same name.
    const QString name = longword2str(name0) + longword2str(name1) + QStringLiteral(".DCO");
    Lab_akt_filename0->setText(name);
    Lab_akt_filename1->setText(name);
}

}  // namespace tvx
