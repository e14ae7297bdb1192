/*
 * Shows what the inputs DIN0..DIN6 do now and edits two settings that are bits of shared drive
 * words. The constructor builds the controls and registers the words with the base class; the
 * overrides then work on the record `work`, on m_eval and on m_dev_4386. reset_window settles the
 * device and clears the evaluation, first_read_done makes the first texts, and the cyclic read of
 * ioh_din renews them. compute_texts uses the conditions of the last evaluation, so after a change
 * of the levels m_eval.evaluate has to run before it.
 */
#include "io/digitalin.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "io/lampoverview.h"
#include "ui/formrows.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

constexpr int k_feature_can_inputs = 1;
constexpr int k_feature_course_program = 3;
constexpr std::uint8_t k_opmode_positioning = 4;

// The width follows the button's own font plus 24 pixels, so the button stays narrow beside the
// text column. `name` is taken as Latin-1.
QPushButton* dots_button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    return b;
}

// Does nothing while there is no TGlob or no link, so callers need not test for either.
void reset_task(const char* name)
{
    if (TGlob* g = glob(); g && g->link)
        g->link->reset_task(*g, QLatin1String(name));
}

}  // namespace

TForm_DigiIN::TForm_DigiIN(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_DigiIN"));

    // The labels start as children of the window; the layouts below move them into the group
    // boxes, so hiding a box hides its rows too. "--" stands until compute_texts first writes a
    // text.
    for (int i = 0; i < 7; ++i) {
        lab_din[i] = new QLabel(this);
        lab_din_func[i] = new QLabel(QStringLiteral("--"), this);
        lab_din_func[i]->setObjectName(QStringLiteral("lab_din%1_func").arg(i));
        lab_din_func[i]->setMinimumWidth(220);
    }
    but_din1_func = dots_button(this, "but_din1_func");
    but_din2_func = dots_button(this, "but_din2_func");
    but_din5_func = dots_button(this, "but_din5_func");
    but_din6_func = dots_button(this, "but_din6_func");

    // One box holds the inputs its caption names: DIN0..DIN3, which share their pins with the
    // analog inputs (a group of their own with that switch), DIN4..DIN6, and the node offset
    // the inputs can make.
    gb_din_func = new QGroupBox(this);
    gb_din_func->setObjectName(QStringLiteral("gb_din_func"));
    gb_din03 = new QGroupBox(gb_din_func);
    gb_din03->setObjectName(QStringLiteral("gb_din03"));
    auto* g03 = new QGridLayout(gb_din03);
    // Indexed by input number, so both row loops can use it. A null entry (DIN0, DIN3, DIN4)
    // leaves the button column of that row empty.
    QPushButton* row_button[7] = {nullptr, but_din1_func, but_din2_func, nullptr, nullptr, but_din5_func,
                                  but_din6_func};
    for (int i = 0; i < 4; ++i) {
        g03->addWidget(lab_din[i], i, 0);
        g03->addWidget(lab_din_func[i], i, 1);
        if (row_button[i])
            g03->addWidget(row_button[i], i, 2);
    }
    ucb_ain_as_din = new TUpdateCheckbox(gb_din03);
    ucb_ain_as_din->setObjectName(QStringLiteral("ucb_ain_as_din"));
    g03->addWidget(ucb_ain_as_din, 4, 0, 1, 3);
    g03->setColumnStretch(1, 1);

    auto* rows = new QGridLayout;
    // i - 4 puts DIN4..DIN6 into rows 0..2 of this second grid.
    for (int i = 4; i < 7; ++i) {
        rows->addWidget(lab_din[i], i - 4, 0);
        rows->addWidget(lab_din_func[i], i - 4, 1);
        if (row_button[i])
            rows->addWidget(row_button[i], i - 4, 2);
    }
    rows->setColumnStretch(1, 1);
    // The same room for the labels and buttons as in the group above.
    rows->setContentsMargins(g03->contentsMargins().left() + 1, 0, g03->contentsMargins().right() + 1, 0);

    cb_offset_can = new TUpdateCheckbox(gb_din_func);
    cb_offset_can->setObjectName(QStringLiteral("cb_offset_can"));
    but_offset_can = dots_button(gb_din_func, "but_offset_can");
    auto* offset = new QHBoxLayout;
    offset->setContentsMargins(g03->contentsMargins().left() + 1, 0, g03->contentsMargins().right() + 1, 0);
    offset->addWidget(cb_offset_can, 1);
    offset->addWidget(but_offset_can);

    auto* inputs = new QVBoxLayout(gb_din_func);
    inputs->addWidget(gb_din03);
    inputs->addLayout(rows);
    inputs->addLayout(offset);

    but_uebersicht = new QToolButton(this);
    but_uebersicht->setObjectName(QStringLiteral("but_uebersicht"));
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    QHBoxLayout* buttons = make_button_row(OKBtn, CancelBtn, nullptr);
    buttons->insertWidget(0, but_uebersicht);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_din_func);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(but_din1_func, &QPushButton::clicked, this, [] { open_task(QStringLiteral("sollvor"), 3, 2); });
    connect(but_din5_func, &QPushButton::clicked, this, [] { open_task(QStringLiteral("sollvor"), 3, 2); });
    connect(but_din2_func, &QPushButton::clicked, this, [] { open_task(QStringLiteral("autobremse")); });
    connect(but_din6_func, &QPushButton::clicked, this, [] { open_task(QStringLiteral("Securitydlg"), 0); });
    connect(but_offset_can, &QPushButton::clicked, this, [] { open_task(QStringLiteral("canopen")); });
    connect(but_uebersicht, &QToolButton::clicked, this, [] { open_task(QStringLiteral("digitalIN_anzeige"), 0); });

    // A value's place in this list is its index in `work`, so the order of din_values has to match
    // the v_ constants.
    std::vector<TSetupValue> values = din_values();
    // Other windows keep the other bits of these two words.
    values[v_pins].shared_mask = 0x0Fu;
    // 0x02 is bit 1, the bit that take_inputs sets and show_values tests for the node offset; the
    // three have to stay in step.
    values[v_can_options].shared_mask = 0x02u;
    for (const TSetupValue& v : values)
        add_value(v);
    // Has to be added right after the din_values words, because v_dout_func equals dv_count. No
    // control is bound to it: words() passes it on for the function texts.
    TSetupValue dout;
    dout.object = QStringLiteral("ioh_dout2_1_func");
    add_value(dout);
    bind_input(v_pins, ucb_ain_as_din);
    bind_input(v_can_options, cb_offset_can);
    // What the user changed is written and read back before OK closes the window.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close,
               TSetupRule::cyclic});

    add_caption(this, tx::digital_inputs_1459, cap_no_amp);
    // In DIN order, since the loop pairs entry i with lab_din[i].
    const int din_texts[7] = {tx::din0_773, tx::din1_774, tx::din2_775, tx::din3_776,
                              tx::din4_2025, tx::din5_2026, tx::din6_2027};
    for (int i = 0; i < 7; ++i)
        add_caption(lab_din[i], din_texts[i]);
    add_caption(ucb_ain_as_din, tx::ain_s_used_as_777);
    add_caption(cb_offset_can, tx::offset_node_numbers_2022);
    add_caption(but_uebersicht, tx::functional_overview_1463);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
}

TDinWords TForm_DigiIN::words() const { return din_words(work, work[v_dout_func].set); }

QStringList TForm_DigiIN::function_texts() const
{
    QStringList texts;
    for (QLabel* l : lab_din_func)
        texts << l->text();
    return texts;
}

void TForm_DigiIN::compute_texts()
{
    const QStringList texts = din_function_texts(words(), m_eval.conditions());
    // Inputs 7..9 are not shown here.
    for (int i = 0; i < 7; ++i)
        lab_din_func[i]->setText(texts[i]);
}

// Depends on the language, the device and its features, hence the calls from strings, reset_window
// and show_values. Without a TGlob the caption for inputs 0 to 3 is used.
void TForm_DigiIN::set_group_caption()
{
    TGlob* g = glob();
    // The device with DIN4 alone: no range of inputs to name.
    if (m_dev_4386) {
        gb_din_func->setTitle(QString());
        return;
    }
    gb_din_func->setTitle(get_text(g && g->has_feature(k_feature_can_inputs) ? tx::digital_inputs_0_5_2023
                                                                              : tx::digital_inputs_0_3_2045));
}

void TForm_DigiIN::strings()
{
    set_group_caption();
    // In other states the labels and boxes keep what they show. The texts come first because
    // show_values compares the text of DIN0 with the current translation of "inactive".
    if (get_state() == prog_update) {
        compute_texts();
        show_values();
    }
}

void TForm_DigiIN::enable_controls(bool on)
{
    OKBtn->setEnabled(on);
    CancelBtn->setEnabled(on);
    but_uebersicht->setEnabled(on);
}

// Sets visibility in both directions, so a window reset for another device gets its rows back.
// Without a TGlob or device support, m_dev_4386 is false and the full set of rows is shown.
void TForm_DigiIN::reset_window()
{
    TGlob* g = glob();
    m_dev_4386 = g && g->device_support &&
                 g->device_support->get_device_type() == TDevice_support::device_1122;
    // This device has neither the analog pins as inputs nor the node offset, and only DIN4
    // of the inputs 4..6.
    gb_din03->setVisible(!m_dev_4386);
    cb_offset_can->setVisible(!m_dev_4386);
    but_offset_can->setVisible(!m_dev_4386);
    // DIN0..DIN3 are hidden with their box gb_din03, which leaves DIN5 and DIN6 to be switched one
    // by one; DIN4 stays visible.
    for (int i = 5; i < 7; ++i) {
        lab_din[i]->setVisible(!m_dev_4386);
        lab_din_func[i]->setVisible(!m_dev_4386);
    }
    // Needs m_dev_4386 as set above, since that decides whether the box has a title.
    set_group_caption();
    enable_controls(false);
    m_eval.clear();
}

void TForm_DigiIN::first_read_done()
{
    enable_controls(true);
    // The result of evaluate can be ignored here, as the texts are made in either case.
    m_eval.evaluate(words());
    compute_texts();
}

void TForm_DigiIN::take_inputs()
{
    std::uint32_t& pins = work[v_pins].set;
    // One box stands for four pins, so the low four bits are set or cleared together and the rest
    // of the word is kept: 0x30 becomes 0x3F when checked, and 0x3F becomes 0x30 when cleared.
    pins = (pins & ~0x0Fu) | (ucb_ain_as_din->isChecked() ? 0x0Fu : 0u);
    set_bit(work[v_can_options].set, 1, cb_offset_can->isChecked());
}

// Sets both boxes from the working record and works out which setup buttons are visible. The flags
// start true and the tests below can only clear them, so one reason is enough to hide a button.
// Example: pins 0x0F, no node offset, another mode than positioning and the CAN inputs feature
// leave all four visible; with pins 0x00 just DIN5 and DIN6 keep theirs.
void TForm_DigiIN::show_values()
{
    TGlob* g = glob();
    const bool can_inputs = g && g->has_feature(k_feature_can_inputs);
    const bool positioning = g && g->get_opmode() == k_opmode_positioning;
    const std::uint32_t pins = work[v_pins].set;
    const bool offset = test_bit(work[v_can_options].set, 1);
    // DIN1, DIN2, DIN5, DIN6
    bool shown[4] = {true, true, true, true};
    auto hide_all = [&shown] { shown[0] = shown[1] = shown[2] = shown[3] = false; };

    show_input(v_can_options, [&] { cb_offset_can->setChecked(offset); });
    // With the inputs added to the node number, no button to another input function is offered.
    if (offset)
        hide_all();
    if (positioning)
        hide_all();
    show_input(v_pins, [&] { ucb_ain_as_din->setChecked((pins & 0x0Fu) != 0); });
    if ((pins & 0x0Fu) != 0) {
        set_group_caption();
    } else {
        shown[0] = shown[1] = false;
    }
    // The flags of DIN1 and DIN2 have changed together so far, so testing the first covers both;
    // the same holds for DIN5 and DIN6 below. The test that clears DIN2 alone therefore comes
    // later.
    if (shown[0] && !can_inputs)
        shown[0] = shown[1] = false;
    if (shown[2] && !can_inputs)
        shown[2] = shown[3] = false;
    if (g && g->has_feature(k_feature_course_program) && test_bit(g->stat_conf2, 6) && positioning &&
        lab_din_func[0]->text() != get_text(tx::inactive_190))
        hide_all();
    // On this platform bit 7 of emu_ctrl takes the button from DIN2 alone; DIN1 keeps its own.
    if (g && g->device_support && g->device_support->get_platform() == TDevice_support::platform_kvl2 &&
        test_bit(work[v_emu_ctrl].set, 7))
        shown[1] = false;
    // The rows this device lacks keep no button.
    if (m_dev_4386)
        hide_all();
    but_din1_func->setVisible(shown[0]);
    but_din2_func->setVisible(shown[1]);
    but_din5_func->setVisible(shown[2]);
    but_din6_func->setVisible(shown[3]);
}

void TForm_DigiIN::add_after_write(int value, TDriveSequence& seq)
{
    // The pins word decides whether DIN0..DIN3 are inputs, so the texts are made anew as a step of
    // the sequence, behind the write. A write of the node offset adds no step here.
    if (value == v_pins)
        seq.local([this] { compute_texts(); });
}

void TForm_DigiIN::reread_finished(int value)
{
    (void)value;
    // Both words change what the inputs overview, the CANopen window and the setpoint
    // selection show.
    if (TGlob* g = glob())
        g->reset_din_display();
    reset_task("canopen");
    reset_task("soll");
}

void TForm_DigiIN::add_after_restore(TDriveSequence& seq)
{
    // Queued as a step, so the displays are reset in the sequence's turn and not while it is still
    // being built. TGlob is fetched when the step runs.
    seq.local([] {
        if (TGlob* g = glob())
            g->reset_din_display();
    });
}

bool TForm_DigiIN::add_cyclic_steps(TDriveSequence& seq)
{
    // The new level goes into `work` first, because words() builds its result from there for the
    // evaluation below.
    seq.read(QStringLiteral("ioh_din"), ReadKind::value, false, [this](std::uint32_t raw) {
        work[v_din].set = raw;
        // Stands before evaluate so that the new level of DIN3 is compared with the one from the
        // last evaluation.
        if (test_bit(raw, 3) != m_eval.din3())
            show_values();
        // Labels are rewritten only when evaluate returns true, not on every poll.
        if (m_eval.evaluate(words()))
            compute_texts();
    });
    return true;
}

// Returns false when the window could not be opened. Placing it beside the overview needs the task
// list and is skipped without one.
bool menu_digitalIN()
{
    if (!open_task_window<TForm_DigiIN>(QStringLiteral("digitalIN")))
        return false;
    // Opened after its overview, the window stands beside it, as the overview does beside it.
    if (TGlob* g = glob(); g && g->tasklist)
        place_beside_opener(g->tasklist->find(QStringLiteral("digitalIN")), g->tasklist->find(QStringLiteral("digitalIN_anzeige")));
    return true;
}

}  // namespace tvx
