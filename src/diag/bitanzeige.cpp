/*
 * Polls the drive's status, control, error and configuration words in a cycle and shows the chosen
 * 16-bit halves as binary or as hex and decimal text, together with one freely chosen
 * communication object that can also be written. ser_Update first runs read_basic_step, which
 * loads the settings, and from then on update_step, which takes one step per call with what_ctr as
 * the step counter. A pass goes through the checked rows, the processor time, a pending typed
 * value and the free object, then starts over. The flags m_number_changed, m_format_changed and
 * m_input_ready tie the input field to the object it was set up for, so a typed value is not sent
 * to another one.
 */
#include "diag/bitanzeige.h"

#include "comm/answerstate.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/indicators.h"
#include "ui/input32.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("bitanzeige");

// Display order: object, half, settings key.
struct RowDef {
    // The first three fields are copied into the form's rows at construction; check and panel
    // become widget object names and caption the text of the check box. With high set the row
    // shows bits 31 to 16 of the object, otherwise bits 15 to 0.
    const char* object;
    bool high;
    const char* key;
    const char* check;
    const char* panel;
    const char* caption;
};
// A position in this table is the row number used everywhere else: in the lists of build_groups,
// in rows and in the step number of the update cycle. Inserting an entry in the middle therefore
// shifts the indices in build_groups. Settings are not affected by the order, as they are found by
// key.
constexpr RowDef k_row_defs[TForm_Bitanzeige::k_rows] = {
    {"rs232_stat_sum", true, "b_stat_posc", "ucb_stat_posc", "pan_stat_posc", "rs232_stat_sum hw"},
    {"rs232_stat_sum", false, "b_stat_psel", "ucb_stat_psel", "pan_stat_psel", "rs232_stat_sum lw"},
    {"errh_err_field_0", true, "b_stat_spdc", "ucb_stat_spdc", "pan_stat_spdc", "errh_err_field_0 hw"},
    {"errh_err_field_0", false, "b_stat_ipo", "ucb_stat_ipo", "pan_stat_ipo", "errh_err_field_0 lw"},
    {"errh_err_field_1", true, "b_stat_ioh", "ucb_stat_ioh", "pan_stat_ioh", "errh_err_field_1 hw"},
    {"errh_err_field_1", false, "b_stat_eeval1", "ucb_stat_eeval1", "pan_stat_eeval1", "errh_err_field_1 lw"},
    {"errh_prio_field_0", true, "b_stat_eeval2", "ucb_stat_eeval2", "pan_stat_eeval2", "errh_prio_field_0 hw"},
    {"errh_prio_field_0", false, "b_stat_currc", "ucb_stat_currc", "pan_stat_currc", "errh_prio_field_0 lw"},
    {"errh_prio_field_1", true, "b_stat_pfc", "ucb_stat_pfc", "pan_stat_pfc", "errh_prio_field_1 hw"},
    {"errh_prio_field_1", false, "b_stat_seqc1", "ucb_stat_seqc1", "pan_stat_seqc1", "errh_prio_field_1 lw"},
    {"errh_warn_field_0", true, "b_stat_seqc2", "ucb_stat_seqc2", "pan_stat_seqc2", "errh_warn_field_0 hw"},
    {"errh_warn_field_0", false, "b_stat_seqc3", "ucb_stat_seqc3", "pan_stat_seqc3", "errh_warn_field_0 lw"},
    {"errh_warn_field_1", true, "b_stat_srvc", "ucb_stat_srvc", "pan_stat_srvc", "errh_warn_field_1 hw"},
    {"errh_warn_field_1", false, "b_stat_errh", "ucb_stat_errh", "pan_stat_errh", "errh_warn_field_1 lw"},
    {"ssel_ctrl_stat", false, "b_stat_conf1", "ucb_stat_conf1", "pan_stat_conf1", "ssel_ctrl_stat"},
    {"enc_config", false, "b_stat_conf2", "ucb_stat_conf2", "pan_stat_conf2", "enc_config"},
    {"emu_ctrl", false, "b_stat_sequences1", "ucb_stat_sequences1", "pan_stat_sequences1", "emu_ctrl"},
    {"rs232_para_conf", false, "b_stat_sequences2", "ucb_stat_sequences2", "pan_stat_sequences2", "rs232_para_conf"},
    {"seqc_opmode", true, "b_stat_sequences3", "ucb_stat_sequences3", "pan_stat_sequences3", "seqc_opmode hw"},
    {"seqc_opmode", false, "b_stat_sequences4", "ucb_stat_sequences4", "pan_stat_sequences4", "seqc_opmode lw"},
    {"osc_status", true, "b_osc_status_hw", "ucb_osc_status_hw", "pan_osc_status_hw", "osc_status hw"},
    {"osc_status", false, "b_osc_status_lw", "ucb_osc_status_lw", "pan_osc_status_lw", "osc_status lw"},
};

// Which rows each group box holds, 0-based.
struct GroupDef {
    // The entries of rows index both k_row_defs and the form's rows. Each row has to appear in
    // exactly one group, because its check box and panel are created there and the rest of the
    // form uses both pointers without a test.
    const char* name;
    int text;
    unsigned flags;
    std::vector<int> rows;
};

// Steps of the update cycle.
enum : std::int32_t {
    // Each request takes a pair of steps: the first number asks, the next one waits for the
    // answer. Row 3 asks in step 106 and waits in 107. With st_cpu at 200 there is room for 50
    // rows before the ranges would collide.
    st_rows = 100,       // + 2 × row
    // Like the other requests below, this step is followed by its waiting step, here 201. The code
    // of this form sets what_ctr just to the asking step; the processor calls that are handed
    // what_ctr move it on to the waiting one.
    st_cpu = 200,
    st_new_value = 300,
    st_free = 400,
    st_read_free = 410,
    st_border_min = 420,
    st_border_max = 422,
    st_show_free = 430,
};

// Filled with QString::arg, so the placeholder is %1, unlike the %s text in show_unknown_object,
// which goes through Format. It receives the text as typed.
const OwnText k_value_refused{"Nicht geschrieben: %1 (die Objektnummer wurde geändert, bevor der Wert gesendet war)",
                              "Not written: %1 (the object number changed before the value was sent)",
                              "Non écrit : %1 (le numéro d'objet a changé avant l'envoi de la valeur)"};

// Finds the place of a settings key in TBitDisplayOptions::row_keys by comparing texts, so the
// display order and the stored order may differ. An unknown key gives -1, which callers must test
// before using it as an index.
int option_index(const char* key)
{
    const auto& keys = TBitDisplayOptions::row_keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (QLatin1String(keys[i]) == QLatin1String(key))
            return static_cast<int>(i);
    return -1;
}

// Creates a sunken label owned by parent. The fixed-pitch font keeps the digits of a binary word
// at the same place from one reading to the next, under the "Bit 15" and "Bit 0" headings; the
// style hint selects a similar font where "Monospace" is not installed.
QLabel* value_panel(QWidget* parent, const QString& name, int width)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(width);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    l->setFont(mono);
    return l;
}

}  // namespace

// Builds the widgets and connections but requests nothing from the drive and sets no translated
// texts. Those wait for read_basic_step, and until then win_reset keeps the rows disabled and
// their panels hidden.
TForm_Bitanzeige::TForm_Bitanzeige(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TForm_Bitanzeige"));
    // Has to run before build_groups: the assignment replaces the whole Row, so done later it
    // would reset the check and panel pointers that build_groups fills in.
    for (int i = 0; i < k_rows; ++i)
        rows[static_cast<std::size_t>(i)] = {k_row_defs[i].object, k_row_defs[i].high, k_row_defs[i].key};

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // build_groups finds this layout again as item 0 of the main layout, so top must be added
    // first. Because the group columns go into it before the right-hand column does, they stand to
    // the left of the buttons.
    main->addLayout(top);
    build_groups(this);

    auto* right = new QVBoxLayout;
    auto* fmt = new QGroupBox(this);
    fmt->setObjectName(QStringLiteral("urg_Zahlendarstellung"));
    auto* fmt_layout = new QVBoxLayout(fmt);
    rb_binary = new QRadioButton(fmt);
    rb_hexdec = new QRadioButton(fmt);
    fmt_layout->addWidget(rb_binary);
    fmt_layout->addWidget(rb_hexdec);
    right->addWidget(fmt);
    but_all_checked = new QPushButton(this);
    but_all_checked->setObjectName(QStringLiteral("but_all_checked"));
    but_all_unchecked = new QPushButton(this);
    but_all_unchecked->setObjectName(QStringLiteral("but_all_unchecked"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    right->addWidget(but_all_checked);
    right->addWidget(but_all_unchecked);
    right->addStretch(1);
    right->addWidget(OKBtn);

    // The processor-time row sits in a container the window keeps hidden; its check is still
    // loaded, saved and set by the all-on and all-off buttons.
    auto* cpu_box = new QWidget(this);
    cpu_box->setObjectName(QStringLiteral("pan_cpu"));
    auto* cpu_layout = new QHBoxLayout(cpu_box);
    ucb_main_cpu_time_remaining = new QCheckBox(cpu_box);
    ucb_main_cpu_time_remaining->setObjectName(QStringLiteral("ucb_main_cpu_time_remaining"));
    Pan_main_cpu_time_remaining = value_panel(cpu_box, QStringLiteral("Pan_main_cpu_time_remaining"), 80);
    cpu_layout->addWidget(ucb_main_cpu_time_remaining);
    cpu_layout->addWidget(Pan_main_cpu_time_remaining);
    cpu_box->hide();
    right->addWidget(cpu_box);

    // The free object
    gb_spy_comm_obj = new QGroupBox(this);
    gb_spy_comm_obj->setObjectName(QStringLiteral("gb_spy_comm_obj"));
    auto* spy = new QGridLayout(gb_spy_comm_obj);
    ucb_spy_comm_obj = new QCheckBox(gb_spy_comm_obj);
    ucb_spy_comm_obj->setObjectName(QStringLiteral("ucb_spy_comm_obj"));
    in_spy_comm_obj = new TInput32(gb_spy_comm_obj);
    in_spy_comm_obj->setObjectName(QStringLiteral("in_spy_comm_obj"));
    in_spy_comm_obj->set_Viewing(tType::Hex);
    in_spy_comm_obj->set_Fraktal(0);
    in_spy_comm_obj->set_PostString(QStringLiteral(" (hex)"));
    Lab_spy_comm_obj = new QLabel(gb_spy_comm_obj);
    Lab_spy_comm_obj->setObjectName(QStringLiteral("Lab_spy_comm_obj"));
    Lab_spy_comm_obj_wert = new QLabel(gb_spy_comm_obj);
    Lab_spy_comm_obj_wert->setObjectName(QStringLiteral("Lab_spy_comm_obj_wert"));
    Pan_spy_comm_obj_real = value_panel(gb_spy_comm_obj, QStringLiteral("Pan_spy_comm_obj_real"), 170);
    Pan_spy_comm_obj_hex = value_panel(gb_spy_comm_obj, QStringLiteral("Pan_spy_comm_obj_hex"), 170);
    Pan_spy_comm_obj_dez = value_panel(gb_spy_comm_obj, QStringLiteral("Pan_spy_comm_obj_dez"), 170);
    but_plus = new QPushButton(QStringLiteral("+"), gb_spy_comm_obj);
    but_plus->setObjectName(QStringLiteral("but_plus"));
    but_plus_minus = new QPushButton(QStringLiteral("±"), gb_spy_comm_obj);
    but_plus_minus->setObjectName(QStringLiteral("but_plus_minus"));
    // The two sign buttons share one grid cell and one is shown at a time. The visible one doubles
    // as the state: "+" means the decimal panel shows the value unsigned, "±" means signed.
    for (QPushButton* b : {but_plus, but_plus_minus}) {
        b->setToolTip(QStringLiteral("Begrenzung"));
        b->setFixedWidth(28);
    }
    lab_eingabe = new QLabel(gb_spy_comm_obj);
    lab_eingabe->setObjectName(QStringLiteral("lab_eingabe"));
    in_new_val = new TInput32(gb_spy_comm_obj);
    in_new_val->setObjectName(QStringLiteral("in_new_val"));
    rg_Zahlenformat = new QGroupBox(gb_spy_comm_obj);
    rg_Zahlenformat->setObjectName(QStringLiteral("rg_Zahlenformat"));
    auto* rg = new QHBoxLayout(rg_Zahlenformat);
    rb_new_hex = new QRadioButton(QStringLiteral("Hex"), rg_Zahlenformat);
    rb_new_dez = new QRadioButton(QStringLiteral("Dez"), rg_Zahlenformat);
    rg->addWidget(rb_new_hex);
    rg->addWidget(rb_new_dez);
    Lab_spy_comm_obj_fehler = new QLabel(gb_spy_comm_obj);
    Lab_spy_comm_obj_fehler->setObjectName(QStringLiteral("Lab_spy_comm_obj_fehler"));
    Lab_spy_comm_obj_fehler->setStyleSheet(QStringLiteral("background: yellow"));
    Lab_spy_comm_obj_fehler->hide();
    lab_new_val_refused = new QLabel(gb_spy_comm_obj);
    lab_new_val_refused->setObjectName(QStringLiteral("lab_new_val_refused"));
    lab_new_val_refused->setStyleSheet(QStringLiteral("QLabel#lab_new_val_refused { color: red; }"));
    lab_new_val_refused->hide();
    spy->addWidget(ucb_spy_comm_obj, 0, 0);
    spy->addWidget(in_spy_comm_obj, 0, 1);
    spy->addWidget(Lab_spy_comm_obj, 0, 2, 1, 2);
    spy->addWidget(Lab_spy_comm_obj_wert, 1, 0);
    spy->addWidget(Pan_spy_comm_obj_real, 1, 1);
    spy->addWidget(Pan_spy_comm_obj_hex, 1, 2);
    spy->addWidget(Pan_spy_comm_obj_dez, 1, 3);
    spy->addWidget(but_plus, 1, 4);
    spy->addWidget(but_plus_minus, 1, 4);
    spy->addWidget(lab_eingabe, 2, 0);
    spy->addWidget(in_new_val, 2, 1);
    spy->addWidget(rg_Zahlenformat, 2, 2);
    spy->addWidget(Lab_spy_comm_obj_fehler, 3, 0, 1, 5);
    spy->addWidget(lab_new_val_refused, 4, 0, 1, 5);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(gb_spy_comm_obj, 1);
    top->addLayout(right);
    main->addLayout(bottom);

    connect(but_all_checked, &QPushButton::clicked, this, [this] { check_all(true); });
    connect(but_all_unchecked, &QPushButton::clicked, this, [this] { check_all(false); });
    connect(OKBtn, &QPushButton::clicked, this, &TForm_Bitanzeige::OKBtnClick);
    connect(but_plus, &QPushButton::clicked, this, &TForm_Bitanzeige::swap_sign_buttons);
    connect(but_plus_minus, &QPushButton::clicked, this, &TForm_Bitanzeige::swap_sign_buttons);
    // Changing the format is just noted here. The input is converted in show_free_object, once a
    // fresh value has been read. Each switch toggles both radio buttons, so the one going off is
    // ignored.
    connect(rb_new_hex, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_format_changed = true;
    });
    connect(rb_new_dez, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_format_changed = true;
    });
    connect(in_spy_comm_obj, &TInput32::committed, this, &TForm_Bitanzeige::number_committed);
    // A value committed while the input is not set up for the current object is refused at once.
    // Otherwise an old refusal message is taken away; the sending itself happens in step
    // st_new_value, which looks at the changed flag.
    connect(in_new_val, &TInput32::committed, this, [this] {
        if (!m_input_ready)
            refuse_input();
        else
            lab_new_val_refused->hide();
    });

    // The captions are stored as pairs of widget and text number and applied in set_strings, so a
    // change of language needs no list of widgets of its own. build_groups has already added the
    // group boxes and column headings to the same list.
    m_captions.push_back({this, tx::bit_condition_code_1915});
    m_captions.push_back({fmt, tx::number_representation_1918});
    m_captions.push_back({rb_binary, tx::binary_1919});
    m_captions.push_back({but_all_checked, tx::enable_all_1345});
    m_captions.push_back({but_all_unchecked, tx::disable_all_1346});
    m_captions.push_back({ucb_main_cpu_time_remaining, tx::cpu_computing_time_reserve_1926});
    m_captions.push_back({gb_spy_comm_obj, tx::freely_selectable_communication_319});
    m_captions.push_back({ucb_spy_comm_obj, tx::object_number_288});
    m_captions.push_back({Lab_spy_comm_obj_wert, tx::value_1927});
    m_captions.push_back({lab_eingabe, tx::direct_input_1148});
    m_captions.push_back({rg_Zahlenformat, tx::number_representation_1918});
    m_captions.push_back({Lab_spy_comm_obj_fehler, tx::communication_object_with_number_1614});

    // FormCreate: the object number's range.
    in_spy_comm_obj->set_MinValue(0);
    std::uint32_t lower = 0;
    std::uint32_t upper = 0xFFFF;
    // Without a TGlob, a processor or an object table, upper keeps its starting value 0xFFFF. The
    // lower limit that is read along with it is not used; the minimum stays 0.
    if (TGlob* g = glob(); g && g->commproc && g->commproc->commblock()) {
        tCommObject o;
        o.name = QStringLiteral("ioh_aout0_ko_nr");
        if (!g->commproc->commblock()->get_by_name(o) || !g->get_borderlimits_lw(o.name, lower, upper) ||
            upper == 0)
            upper = 0xFFFF;  // no limits known: every 16-bit address
    }
    in_spy_comm_obj->set_MaxValue(upper);
    for (Row& r : rows)
        r.panel->clear();
    // Comes last because it touches the widgets created above and in build_groups.
    win_reset();
}

// The check boxes and inputs are child widgets, which Qt deletes in the base class destructor,
// after this body. They can therefore still be read here.
TForm_Bitanzeige::~TForm_Bitanzeige() { store_settings(); }

// Creates the group boxes with their rows and fills in check and panel of each Row. It relies on
// the form's layout already holding the top layout as its first item, since the columns are
// appended there through unchecked casts.
void TForm_Bitanzeige::build_groups(QWidget* host)
{
    const std::vector<GroupDef> groups = {
        {"gb_status", tx::status_words_1916, cap_text, {0, 1, 20, 21}},
        {"gb_control", tx::control_words_1917, cap_text, {18, 19}},
        {"gb_error", tx::error_management_164, cap_no_amp, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"gb_conf", tx::configuration_1096, cap_text, {14, 15, 16, 17}},
    };
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* middle = new QVBoxLayout;
    int n = 0;
    // n counts the groups from 1. It numbers the heading labels, as in lab_bit15_1, and decides
    // the column: groups 1 and 2 go to the left, the others to the middle.
    for (const GroupDef& def : groups) {
        ++n;
        auto* box = new QGroupBox(host);
        box->setObjectName(QLatin1String(def.name));
        m_captions.push_back({box, def.text, def.flags});
        auto* grid = new QGridLayout(box);
        grid->setVerticalSpacing(2);
        // Column headings: "Bit 15" ... "Bit 0" over the digits, or "hex." / "dec.".
        auto* bit15 = new QLabel(QStringLiteral("Bit 15"), box);
        bit15->setObjectName(QStringLiteral("lab_bit15_%1").arg(n));
        auto* bit0 = new QLabel(QStringLiteral("Bit 0"), box);
        bit0->setObjectName(QStringLiteral("lab_bit0_%1").arg(n));
        // Both headings centred in the one row height, so that they stand at one height.
        bit15->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        bit0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* hex = new QLabel(box);
        hex->setObjectName(QStringLiteral("Lab_hex%1").arg(n));
        auto* dez = new QLabel(box);
        dez->setObjectName(QStringLiteral("Lab_dez%1").arg(n));
        hex->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        dez->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_captions.push_back({hex, tx::hex_1920});
        m_captions.push_back({dez, tx::dec_1921});
        // Both pairs of headings sit in the same line and show_headings makes one pair visible.
        // The stretch between them pushes the second label of either pair to the right edge of the
        // panels.
        m_headings_bin.insert(m_headings_bin.end(), {bit15, bit0});
        m_headings_hex.insert(m_headings_hex.end(), {hex, dez});
        auto* heads = new QHBoxLayout;
        heads->addWidget(bit15);
        heads->addWidget(hex);
        heads->addStretch(1);
        heads->addWidget(bit0);
        heads->addWidget(dez);
        grid->addLayout(heads, 0, 1);
        int line = 1;
        for (int r : def.rows) {
            Row& row = rows[static_cast<std::size_t>(r)];
            row.check = new QCheckBox(QLatin1String(k_row_defs[r].caption), box);
            row.check->setObjectName(QLatin1String(k_row_defs[r].check));
            row.panel = value_panel(box, QLatin1String(k_row_defs[r].panel), 190);
            grid->addWidget(row.check, line, 0);
            grid->addWidget(row.panel, line, 1);
            ++line;
        }
        (n == 1 || n == 2 ? left : middle)->addWidget(box);
    }
    // Room to spare goes below the groups of each column, never into a group as an empty band.
    left->addStretch(1);
    middle->addStretch(1);
    columns->addLayout(left);
    columns->addLayout(middle);
    static_cast<QBoxLayout*>(static_cast<QBoxLayout*>(layout())->itemAt(0)->layout())->addLayout(columns);
}

bool TForm_Bitanzeige::binary() const { return rb_binary->isChecked(); }

// isHidden tells whether the button itself was hidden, while isVisible would also be false when
// the window is not on screen. That matters in store_settings, which is called from the
// destructor.
bool TForm_Bitanzeige::plus_shown() const { return !but_plus->isHidden(); }

// Reads the state before changing it, since the first setVisible already alters what plus_shown
// returns. The decimal panel follows when the free object is next shown.
void TForm_Bitanzeige::swap_sign_buttons()
{
    const bool plus = plus_shown();
    but_plus->setVisible(!plus);
    but_plus_minus->setVisible(plus);
}

// Closes the input as well as the rows: m_input_ready goes false, so a value committed before the
// first successful read is refused.
void TForm_Bitanzeige::win_reset()
{
    enable_rows(false);
    m_input_ready = false;
    in_new_val->setEnabled(false);
}

// Runs when the user has entered another object number. m_number_changed stays set until the input
// has been set up anew, so a failed read in between leads to the limits being requested again on
// the next pass.
void TForm_Bitanzeige::number_committed()
{
    in_spy_comm_obj->set_changed(false);
    m_number_changed = true;
    hold_input();
}

// Blocks the input until show_free_object has set it up again. Refusing has to come before
// clearing, because the refusal message quotes the text that is still in the field.
void TForm_Bitanzeige::hold_input()
{
    m_input_ready = false;
    // Taken for the object shown before: written now it would go to the new one, read in the
    // old one's format.
    if (in_new_val->changed())
        refuse_input();
    // The old object's value does not stand there for the new one.
    in_new_val->clear();
    in_new_val->setEnabled(false);
}

// Drops the typed value by clearing its changed flag, which is what st_new_value looks at, and
// tells the user which text was not written. The message stays until a later value is committed
// while the input is ready.
void TForm_Bitanzeige::refuse_input()
{
    in_new_val->set_changed(false);
    lab_new_val_refused->setText(own_text(k_value_refused).arg(in_new_val->text().trimmed()));
    lab_new_val_refused->show();
}

// Counterpart of show_value_unknown: text and known state are set together, so a panel that was
// marked as unread does not keep that mark once it has a value again.
void TForm_Bitanzeige::show_panel(QLabel* panel, const QString& text)
{
    panel->setText(text);
    show_value_known(panel);
}

// The first group of widgets stays visible and is merely disabled, the second is hidden. The
// new-value input is in the second, so making it visible here does not let it take text; its
// enabled state is set by win_reset, hold_input and show_free_object.
void TForm_Bitanzeige::enable_rows(bool on)
{
    for (Row& r : rows) {
        r.check->setEnabled(on);
        r.panel->setVisible(on);
    }
    for (QWidget* w : {static_cast<QWidget*>(rb_binary->parentWidget()), static_cast<QWidget*>(but_all_checked),
                       static_cast<QWidget*>(but_all_unchecked), static_cast<QWidget*>(ucb_main_cpu_time_remaining),
                       static_cast<QWidget*>(ucb_spy_comm_obj)})
        w->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(Pan_main_cpu_time_remaining), static_cast<QWidget*>(Lab_spy_comm_obj_wert),
                       static_cast<QWidget*>(in_spy_comm_obj), static_cast<QWidget*>(in_new_val),
                       static_cast<QWidget*>(lab_eingabe), static_cast<QWidget*>(rg_Zahlenformat),
                       static_cast<QWidget*>(Pan_spy_comm_obj_real), static_cast<QWidget*>(Pan_spy_comm_obj_hex),
                       static_cast<QWidget*>(Pan_spy_comm_obj_dez)})
        w->setVisible(on);
}

// Changes the checks alone. The panels follow when update_step reaches each row and hides or shows
// it.
void TForm_Bitanzeige::check_all(bool on)
{
    for (Row& r : rows)
        r.check->setChecked(on);
    ucb_main_cpu_time_remaining->setChecked(on);
    ucb_spy_comm_obj->setChecked(on);
}

// Copies the stored options into the widgets and does nothing without a TGlob. A row whose key is
// not among the stored ones starts unchecked.
void TForm_Bitanzeige::load_settings()
{
    const TGlob* g = glob();
    if (!g)
        return;
    const TBitDisplayOptions& b = g->bit_display_options;
    for (Row& r : rows) {
        const int i = option_index(r.key);
        r.check->setChecked(i >= 0 && b.rows[static_cast<std::size_t>(i)]);
    }
    (b.b_bin ? rb_binary : rb_hexdec)->setChecked(true);
    // Taken over together with the radio button; otherwise ser_Update would see a difference on
    // its next call and restart the cycle. The headings are set here for the same reason, as no
    // change will be noticed later.
    m_last_binary = b.b_bin;
    show_headings();
    ucb_main_cpu_time_remaining->setChecked(b.b_main_cpu_time_remaining);
    ucb_spy_comm_obj->setChecked(b.b_spy_comm_obj);
    in_spy_comm_obj->set_Value(b.i_spy_comm_obj);
    but_plus_minus->setVisible(b.b_plusminus);
    but_plus->setVisible(!b.b_plusminus);
}

// Writes back what load_settings reads. A row without a stored key is left out, and the sign
// setting is taken from the visible button: "±" shown gives b_plusminus true.
void TForm_Bitanzeige::store_settings()
{
    TGlob* g = glob();
    if (!g)
        return;
    TBitDisplayOptions& b = g->bit_display_options;
    for (const Row& r : rows)
        if (const int i = option_index(r.key); i >= 0)
            b.rows[static_cast<std::size_t>(i)] = r.check->isChecked();
    b.b_bin = binary();
    b.b_main_cpu_time_remaining = ucb_main_cpu_time_remaining->isChecked();
    b.b_spy_comm_obj = ucb_spy_comm_obj->isChecked();
    b.i_spy_comm_obj = static_cast<std::int32_t>(std::lround(in_spy_comm_obj->Value()));
    b.b_plusminus = !plus_shown();
}

void TForm_Bitanzeige::show_headings()
{
    const bool bin = binary();
    for (QLabel* l : m_headings_bin)
        l->setVisible(bin);
    for (QLabel* l : m_headings_hex)
        l->setVisible(!bin);
}

// The hex and decimal button is set apart from the caption list because its text is joined from
// two entries.
void TForm_Bitanzeige::set_strings()
{
    apply_captions(m_captions);
    rb_hexdec->setText(get_text(tx::hex_1920) + QStringLiteral(" - ") + get_text(tx::dec_1921));
}

// Raw counts per physical unit for the current object. Without a unit table it is 1.0, so the raw
// number passes through unchanged, and physical and st_new_value stay inverse to each other.
double TForm_Bitanzeige::unit_factor() const
{
    const TGlob* g = glob();
    return g && g->phys_units_neu ? g->phys_units_neu->get_factor(m_obj.st_u) : 1.0;
}

// Converts a raw drive value for display. For u_curr the result is also divided by √2, after an
// optional conversion to torque: with a factor of 100, raw 1000 gives 10 and then 7.07 A.
// unit_text is written just for u_curr, so callers must fill in the unit for the others. A change
// here needs the reverse change in st_new_value.
double TForm_Bitanzeige::physical(double raw, QString* unit_text) const
{
    double p = raw / unit_factor();
    if (m_obj.st_u == u_curr) {
        const TGlob* g = glob();
        const bool nm = g && g->phys_units_neu && g->phys_units_neu->get_drehmoment_nm();
        if (nm)
            p = g->phys_units_neu->current_to_torque(p);
        if (unit_text)
            *unit_text = nm ? QStringLiteral("Nm") : QStringLiteral("A");
        p /= std::sqrt(2.0);
    }
    return p;
}

// Sets the new-value input up for the current object: limits, display format, unit and starting
// value. It takes m_value64 and m_shown_physical as they stand, so show_free_object must have
// computed them first. It ends by clearing both change flags, which is what stops the set-up from
// being repeated on every pass.
void TForm_Bitanzeige::rg_ZahlenformatClick()
{
    TGlob* g = glob();
    // The previous loading state is restored at the end instead of plain false, so a caller that
    // was already loading stays so.
    const bool was_loading = in_new_val->loading();
    in_new_val->set_loading(true);
    double lo = 0;
    double hi = 0;
    bool limits = false;
    if (m_have_obj && m_obj.servo_limits && g) {
        if (m_obj.is_signed) {
            std::int32_t a = 0, b = 0;
            limits = g->get_borderlimits_int(m_obj.name, a, b);
            lo = a;
            hi = b;
        } else {
            std::uint32_t a = 0, b = 0;
            limits = g->get_borderlimits_lw(m_obj.name, a, b);
            lo = a;
            hi = b;
        }
    }
    // Used when the object has no servo limits or they could not be fetched: the full unsigned
    // range, or a signed range symmetrical about zero, which leaves out -2147483648.
    if (!limits) {
        lo = m_obj.is_signed ? -2147483647.0 : 0.0;
        hi = m_obj.is_signed ? 2147483647.0 : 4294967295.0;
    }
    const bool hex = rb_new_hex->isChecked();
    const bool no_unit = m_obj.st_u == u_none || m_obj.st_u == u_undefined;
    // Here the input works in raw numbers: limits and value go in unconverted, and m_value64 keeps
    // a negative value negative. st_new_value tests for the same cases when it decides whether to
    // convert back, so both conditions must stay alike.
    if (hex || no_unit) {
        in_new_val->set_Viewing(tType::Hex);
        in_new_val->set_Fraktal(0);
        in_new_val->set_PostString(hex ? QStringLiteral("(Hex)") : QString());
        in_new_val->set_MinValue(lo);
        in_new_val->set_MaxValue(hi);
        in_new_val->set_Value(static_cast<double>(m_value64));
    } else {
        TCommblock* cb = g && g->commproc ? g->commproc->commblock() : nullptr;
        const int decimals = cb ? cb->EnumUnit2Digits(m_obj.st_u, false) : 2;
        QString unit = cb ? cb->EnumUnit2String(m_obj.st_u, false) : QString();
        // The unit pointer is passed for a current alone, where the text depends on the torque
        // setting. The second call needs the number but not the unit again.
        double a = physical(lo, m_obj.st_u == u_curr ? &unit : nullptr);
        double b = physical(hi, nullptr);
        if (a > b)
            std::swap(a, b);
        // A limit with a fraction is rounded away from zero to the input's decimals.
        if (a != std::trunc(a))
            a = round_decimals_up(a, decimals);
        if (b != std::trunc(b))
            b = round_decimals_up(b, decimals);
        in_new_val->set_Viewing(tType::Fraktal);
        in_new_val->set_Fraktal(decimals);
        in_new_val->set_PostString(QStringLiteral(" ") + unit);
        in_new_val->set_MinValue(a);
        in_new_val->set_MaxValue(b);
        in_new_val->set_Value(m_shown_physical);
    }
    // set_Value is done by the program, so the field must not count as typed in; otherwise the
    // next pass would write the value straight back to the drive.
    in_new_val->set_changed(false);
    in_new_val->set_loading(was_loading);
    m_number_changed = false;
    m_format_changed = false;
}

// Returns 1 once m_ok is set during the cyclic phase and 0 on the other paths. The test for TGlob
// and its processor at the top is what allows read_basic_step and update_step to use both without
// checking.
std::uint8_t TForm_Bitanzeige::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (state == prog_read_basic) {
        read_basic_step();
        return 0;
    }
    // The half words are not kept, so a change of format cannot redraw the panels from memory. The
    // cycle starts again at row 0 and each checked row is read and written anew.
    if (binary() != m_last_binary) {
        m_last_binary = binary();
        show_headings();
        next_row(0);
    }
    if (m_ok)
        return 1;
    update_step();
    return 0;
}

// Runs once before the cycle: texts, settings, the input's format, then the first step.
// m_number_changed is set so that the first object found has its limits read and its input set up
// like a newly chosen one.
void TForm_Bitanzeige::read_basic_step()
{
    TGlob& g = *glob();
    m_available = g.commproc->get_com_mode() == 0;
    set_strings();
    load_settings();
    m_number_changed = true;
    in_new_val->set_changed(false);
    rb_new_dez->setChecked(true);
    m_number_changed = true;
    // When the communication mode is not 0, the rows and their buttons stay disabled and just the
    // free object's number, panels and check are opened.
    if (m_available) {
        enable_rows(true);
    } else {
        for (QWidget* w : {static_cast<QWidget*>(Lab_spy_comm_obj_wert), static_cast<QWidget*>(in_spy_comm_obj),
                           static_cast<QWidget*>(Pan_spy_comm_obj_real), static_cast<QWidget*>(Pan_spy_comm_obj_hex),
                           static_cast<QWidget*>(Pan_spy_comm_obj_dez)})
            w->show();
        ucb_spy_comm_obj->setEnabled(true);
    }
    set_state(prog_update, what_ctr);
    next_row(0);
}

// Translates a row number into its asking step: next_row(3) gives 106. Past the last row it gives
// st_cpu, so callers can pass r + 1 without testing for the end.
void TForm_Bitanzeige::next_row(int from)
{
    what_ctr = from >= k_rows ? st_cpu : st_rows + 2 * from;
}

// Performs a single step per call. A waiting step whose answer is not there yet returns without
// choosing a new step, so the form never blocks. A refused or missing value moves the cycle on
// instead of stopping it, and the object is asked for again in the next pass.
void TForm_Bitanzeige::update_step()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    // A value shown whose answer turned out to be in doubt, or read before a line fault: its
    // panel is empty at once (the free object's input is set up again from the next read).
    if (const QStringList withdrawn = m_live.watch(p); m_have_obj && withdrawn.contains(m_obj.name))
        show_free_unread(m_live.unread(m_obj.name));
    // Rows
    if (what_ctr >= st_rows && what_ctr < st_rows + 2 * k_rows) {
        int r = (what_ctr - st_rows) / 2;
        // An even distance from st_rows asks, an odd one waits. Both give the same row through the
        // integer division: 106 and 107 are row 3.
        if ((what_ctr - st_rows) % 2 == 0) {
            // Unchecked rows are passed over in the same tick.
            while (r < k_rows && !rows[static_cast<std::size_t>(r)].check->isChecked()) {
                rows[static_cast<std::size_t>(r)].panel->hide();
                ++r;
            }
            // Sets the step to the row actually found before asking, since the answer step derives
            // the row from what_ctr. If rows 0 to 2 are unchecked, step 100 becomes 106, and the
            // answer in 107 is assigned to row 3. With no checked row left it goes on to st_cpu.
            next_row(r);
            if (r >= k_rows)
                return;
            Row& row = rows[static_cast<std::size_t>(r)];
            row.panel->show();
            p.read_c_obj(handle(), what_ctr, QLatin1String(row.object));
            return;
        }
        Row& row = rows[static_cast<std::size_t>(r)];
        std::uint32_t v = 0;
        if (!p.read_c_obj_lw_ok(what_ctr, v))
            return;
        // For v = 0x12345678 a high row shows 0x1234 and a low row 0x5678. The two rows of one
        // object are requested separately, so their halves can come from different moments.
        const auto half = static_cast<std::uint16_t>(row.high ? v >> 16 : v & 0xFFFF);
        if (m_live.took(p, QLatin1String(row.object), {row.panel}))
            show_panel(row.panel, binary() ? word_to_bin_text(half) : word_to_hex_dec_text(half));
        next_row(r + 1);
        return;
    }
    switch (what_ctr) {
    case st_cpu:
        if (!ucb_main_cpu_time_remaining->isChecked()) {
            Pan_main_cpu_time_remaining->hide();
            what_ctr = st_new_value;
            return;
        }
        Pan_main_cpu_time_remaining->show();
        {
            // Firmware without the object: the (hidden) row stays empty.
            tCommObject o;
            o.name = QStringLiteral("main_cpu_time_remaining");
            if (!p.commblock() || !p.commblock()->get_by_name(o)) {
                what_ctr = st_new_value;
                return;
            }
        }
        p.read_c_obj(handle(), what_ctr, QStringLiteral("main_cpu_time_remaining"));
        return;
    case st_cpu + 1: {
        std::uint32_t v = 0;
        if (!p.read_c_obj_lw_ok(what_ctr, v))
            return;
        // The factor stands for 100 %: with 65536, a reading of 16384 is shown as 25.0 %.
        const double f = g.phys_units_neu ? g.phys_units_neu->get_factor(u_32b) : 65536.0;
        if (m_live.took(p, QStringLiteral("main_cpu_time_remaining"), {Pan_main_cpu_time_remaining}))
            show_panel(Pan_main_cpu_time_remaining, Format(" %-3.1f %%", v * 100.0 / f));
        what_ctr = st_new_value;
        return;
    }
    // Sends a typed value, if there is one. This comes before the free object is tested again, so
    // the value goes out while m_obj is still the object it was typed for. Refusing clears the
    // changed flag, and the test below then leads on to st_free.
    case st_new_value: {
        if (in_new_val->changed() && (!m_input_ready || !m_have_obj))
            refuse_input();
        if (!in_new_val->changed()) {
            what_ctr = st_free;
            return;
        }
        const double value = in_new_val->Value();
        double raw = 0;
        // Exact reverse of physical, in the opposite order: times √2, torque back to current,
        // times the factor. With a factor of 100, a typed 7.07 A gives 999.85, and rounding brings
        // it to 1000, the raw value that is displayed as 7.07 A.
        if (rb_new_hex->isChecked() || m_obj.st_u == u_none || m_obj.st_u == u_undefined) {
            raw = std::nearbyint(value);
        } else {
            double v = value;
            if (m_obj.st_u == u_curr) {
                v *= std::sqrt(2.0);
                if (g.phys_units_neu && g.phys_units_neu->get_drehmoment_nm())
                    v = g.phys_units_neu->torque_to_current(v);
            }
            raw = std::nearbyint(v * unit_factor());
        }
        // The drive word is 32 bits: a negative value goes out in two's complement.
        const auto word = static_cast<std::uint32_t>(static_cast<std::int64_t>(
            std::clamp(raw, -2147483648.0, 4294967295.0)));
        // The typed value counts as sent only once the processor took the write; while it is
        // busy with another window the write is tried again on a later tick.
        if (p.write_c_obj_lw(handle(), what_ctr, m_obj.name, word))
            in_new_val->set_changed(false);
        return;
    }
    // The free object is not read again until the write has been answered, so that the reading
    // which follows was requested after the write.
    case st_new_value + 1:
        if (p.answer_ok(what_ctr))
            what_ctr = st_free;
        return;
    case st_free:
        if (!ucb_spy_comm_obj->isChecked()) {
            in_spy_comm_obj->hide();
            Pan_spy_comm_obj_real->hide();
            Pan_spy_comm_obj_hex->hide();
            Pan_spy_comm_obj_dez->hide();
            Lab_spy_comm_obj->hide();
            next_row(0);
            return;
        }
        in_spy_comm_obj->show();
        // The number is remembered because the user may type another one before the answer
        // arrives. The answer step works with m_search_n and not with the current content of the
        // field.
        m_search_n = static_cast<std::int32_t>(std::lround(in_spy_comm_obj->Value()));
        p.test_c_obj_adr(handle(), what_ctr, static_cast<std::uint16_t>(m_search_n));
        return;
    case st_free + 1: {
        std::uint32_t exists = 0;
        if (!p.test_c_obj_adr_ok(what_ctr, exists))
            return;
        const std::int32_t n = m_search_n;
        const auto lo = static_cast<std::int32_t>(in_spy_comm_obj->MinValue());
        const auto hi = static_cast<std::int32_t>(in_spy_comm_obj->MaxValue());
        // With the last existing number at 0x20, a missing 0x25 leads on to 0x26 and a missing
        // 0x1F back to 0x1E. At the upper end m_last_existing is put above n, which turns the
        // search downwards; at the lower end it equals n, which turns it upwards. step stays 0
        // when the range holds a single number.
        if (!exists) {
            // Search on in the direction the number was moved, turning at the ends.
            if (n == hi)
                m_last_existing = n + 1;
            if (n == lo)
                m_last_existing = lo;
            int step = 0;
            if (m_last_existing > n) {
                if (lo < n)
                    step = -1;
            } else if (hi > n) {
                step = 1;
            }
            if (step == 0) {
                next_row(0);  // nowhere further to look: the rows go on
                return;
            }
            // The field itself moves to the next number, one per test, and each is treated like a
            // number entered by the user: the input is held until an existing object has been
            // read.
            in_spy_comm_obj->set_Value(n + step);
            m_number_changed = true;
            hold_input();
            what_ctr = st_free;
            return;
        }
        // Reference for the direction of the next search.
        m_last_existing = n;
        Lab_spy_comm_obj_wert->show();
        Pan_spy_comm_obj_hex->show();
        Pan_spy_comm_obj_dez->show();
        Lab_spy_comm_obj->show();
        Lab_spy_comm_obj_fehler->hide();
        tCommObject o;
        o.adr = static_cast<std::uint32_t>(n);
        // An address the drive has but the object table lacks: nothing is known to read or
        // write there, and the object shown before must not stand in for it.
        const bool had_obj = m_have_obj;
        m_have_obj = p.commblock() && p.commblock()->get_by_adr(o, NORM);
        // Another object than the input was set up for (also a number typed and not yet
        // taken): nothing goes into it before it is set up anew.
        if (!m_have_obj || !had_obj || o.adr != m_obj.adr || o.name != m_obj.name) {
            m_number_changed = true;
            hold_input();
        }
        if (m_have_obj)
            m_obj = o;
        // Read-only objects keep their panels but get no input. The check box is looked at again
        // because it may have been cleared while the test was under way.
        const bool input = m_have_obj && m_obj.commtype != ro && ucb_spy_comm_obj->isChecked();
        in_new_val->setVisible(input);
        lab_eingabe->setVisible(input);
        rg_Zahlenformat->setVisible(input);
        if (!m_have_obj) {
            show_unknown_object(n);
            in_new_val->set_changed(false);
            next_row(0);
            return;
        }
        what_ctr = st_read_free;
        return;
    }
    case st_read_free:
        p.read_c_obj(handle(), what_ctr, m_obj.name);
        return;
    case st_read_free + 1: {
        std::uint32_t raw = 0;
        std::int64_t raw64 = 0;
        // raw keeps the 32 bits for the hex and decimal panels, raw64 the numeric value for
        // conversion and input. A signed -1 gives 0xFFFFFFFF and -1; the same bits in an unsigned
        // object give 0xFFFFFFFF and 4294967295.
        if (m_obj.is_signed) {
            std::int32_t v = 0;
            if (!p.read_c_obj_li_ok(what_ctr, v))
                return;
            raw = static_cast<std::uint32_t>(v);
            raw64 = v;
        } else {
            std::uint32_t v = 0;
            if (!p.read_c_obj_lw_ok(what_ctr, v))
                return;
            raw = v;
            raw64 = v;
        }
        // The free object's panels are not given to m_live: they show another object after a
        // new number.
        if (!m_live.took(p, m_obj.name)) {
            // No value: nothing shown, nothing to set the input up with; the next pass asks again.
            show_free_unread(m_live.unread(m_obj.name));
            next_row(0);
            return;
        }
        m_value = raw;
        m_value64 = raw64;
        // Limits are read just after a change of object, as they are needed for setting up the
        // input and not for showing the value. Later passes go straight to the display.
        what_ctr = m_number_changed && m_obj.servo_limits ? st_border_min : st_show_free;
        return;
    }
    case st_border_min:
        p.read_c_border_min(handle(), what_ctr, m_obj.name);
        return;
    // One branch serves the answers to both limits. They are not returned here;
    // rg_ZahlenformatClick fetches them by object name through TGlob, which is why both requests
    // come before st_show_free.
    case st_border_min + 1:
    case st_border_max + 1:
        if (!p.read_c_borders_ok(what_ctr))
            return;
        if (!value_taken(p)) {
            // The input is not set up on limits the drive did not give; the next pass asks again.
            show_free_unread(own_text(own::value_not_read).arg(answer_refusal_text(p)));
            next_row(0);
            return;
        }
        what_ctr = what_ctr == st_border_min + 2 ? st_border_max : st_show_free;
        return;
    case st_border_max:
        p.read_c_border_max(handle(), what_ctr, m_obj.name);
        return;
    case st_show_free:
        show_free_object();
        next_row(0);
        return;
    default:
        badstate();
        return;
    }
}

// Shows the value just read as physical, hex and decimal text and, where needed, sets up the
// input. With the object and format unchanged and the input ready, the input is left alone, so
// text being typed survives the constant refreshing of the panels.
void TForm_Bitanzeige::show_free_object()
{
    TGlob& g = *glob();
    Lab_spy_comm_obj->setText(m_obj.name);
    const bool german = g.sprachserver && g.sprachserver->get_language() == 0;
    Lab_spy_comm_obj->setToolTip(german ? m_obj.descriptor : QString());
    TCommblock* cb = g.commproc->commblock();
    m_unit_text = cb ? cb->EnumUnit2String(m_obj.st_u, false) : QString();
    const int decimals = cb ? cb->EnumUnit2Digits(m_obj.st_u, false) : 0;
    // Builds the printf format for the unit's decimals; 2 decimals give "%14.2f ". The unit text
    // is appended separately.
    m_real_format = QStringLiteral("%14.") + QString::number(decimals) + QStringLiteral("f ");
    Pan_spy_comm_obj_real->setVisible(ucb_spy_comm_obj->isChecked() && m_obj.st_u != u_none &&
                                      m_obj.st_u != u_undefined);
    // Has to precede rg_ZahlenformatClick, which uses this number as the input's starting value.
    // For a current it also replaces the unit text taken from the object table.
    m_shown_physical = physical(static_cast<double>(m_value64), m_obj.st_u == u_curr ? &m_unit_text : nullptr);
    show_panel(Pan_spy_comm_obj_real,
               Format(m_real_format, m_shown_physical) + m_unit_text);
    show_panel(Pan_spy_comm_obj_hex, QString::asprintf("%11x (hex)", m_value));
    // A new object selects the sign button that suits its type. After that the user's own choice
    // stands until the object changes again. This comes before the decimal panel is written, since
    // plus_shown decides its format.
    if (m_number_changed) {
        but_plus_minus->setVisible(m_obj.is_signed);
        but_plus->setVisible(!m_obj.is_signed);
    }
    // The same bits read either way: 0xFFFFFFFE appears as 4294967294 with "+" and as -2 with "±".
    if (plus_shown())
        show_panel(Pan_spy_comm_obj_dez, QString::asprintf("%11u (dez)", m_value));
    else
        show_panel(Pan_spy_comm_obj_dez, QString::asprintf("%11d (dez)", static_cast<std::int32_t>(m_value)));
    // The input is set up from this value and these limits before it takes anything again.
    if (m_number_changed || m_format_changed || !m_input_ready)
        rg_ZahlenformatClick();
    // Set after the set-up, never before it: st_new_value and the commit handler accept typed text
    // as soon as this is true.
    m_input_ready = true;
    in_new_val->setEnabled(true);
}

// Used when the free object's value or limits were not obtained or a shown value was withdrawn.
// The name stays and the panels carry the reason in place of a number. m_have_obj is left as it
// is, while the input stays closed until a later read succeeds.
void TForm_Bitanzeige::show_free_unread(const QString& reason)
{
    Lab_spy_comm_obj->setText(m_obj.name);
    for (QLabel* panel : {Pan_spy_comm_obj_real, Pan_spy_comm_obj_hex, Pan_spy_comm_obj_dez})
        show_value_unknown(panel, reason);
    hold_input();
}

// Names the address in four hex digits, so 419 appears as $01A3, and removes the tooltip and
// values of the object shown before. Clearing m_number_changed loses nothing: with m_have_obj
// false, the next known object sets it again in st_free + 1.
void TForm_Bitanzeige::show_unknown_object(std::int32_t address)
{
    static const OwnText unknown{"Objekt $%s ist dem Programm unbekannt", "Object $%s is unknown to the program",
                                 "L'objet $%s est inconnu du programme"};
    Lab_spy_comm_obj->setText(Format(own_text(unknown), QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    Lab_spy_comm_obj->setToolTip(QString());
    Pan_spy_comm_obj_real->hide();
    Pan_spy_comm_obj_hex->clear();
    Pan_spy_comm_obj_dez->clear();
    m_number_changed = false;
}

// Menu entry point; k_task is the task name under which the window is opened.
void menu_bitanzeige()
{
    open_task_window<TForm_Bitanzeige>(k_task);
}

}  // namespace tvx
