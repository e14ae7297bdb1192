/*
 * Lets the user edit a voltage threshold and pick one of four reactions, which are stored as one
 * bit in each of two drive words. The constructor registers four values with the base form and
 * binds them to the controls; calc_values() then carries data both ways between the working record
 * and those controls. The radio group stands for two values, so writing the first word also queues
 * the second, and both are read back together. The error-management window shows the same two
 * words, so it is reset after such a read-back and when this window closes while restoring.
 */
#include "setup/zwikreisdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "setup/setuprows.h"
#include "ui/inbox.h"
#include "ui/openers.h"
#include "ui/scrollnumber.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace tvx {

namespace {

// The threshold and rated names serve twice, for registering the value and for looking up its
// limits in set_ranges(), so both uses have to name the same object.
const QString k_threshold = QStringLiteral("pfc_uzk_min");
const QString k_rated = QStringLiteral("ioh_uzk_nenn");
const QString k_warn = QStringLiteral("errh_warn_field_0");
const QString k_prio = QStringLiteral("errh_prio_field_0");
const QString k_error_window = QStringLiteral("fehlerprio");
constexpr int k_kind_volt = 16;

// Bit 14 of the warn and the prio word for the items of the reaction.
struct Reaction {
    bool warn;
    bool prio;
};
// The position in this table is the item index of the radio group, so its order has to match the
// texts set in strings(). The four rows cover all combinations of the two bits, so each state of
// the words finds exactly one item: warn set and prio clear is item 1.
constexpr std::array<Reaction, 4> k_reactions{{{true, true}, {true, false}, {false, true}, {false, false}}};

// Drive counts per volt: a raw value divided by it gives volts. It is fetched anew on each call,
// not kept.
double factor() { return glob()->phys_units_neu->get_factor(k_kind_volt); }

// Does nothing while there is no global object or no task list, which matters because the
// destructor calls it too.
void reset_error_window()
{
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->reset_task(k_error_window);
}

}  // namespace

TZwikreisDlg::TZwikreisDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TZwikreisDlg"));

    gb_unterspann = new QGroupBox(this);
    gb_unterspann->setObjectName(QStringLiteral("gb_unterspann"));
    lab_unterspann = new QLabel(gb_unterspann);
    in_unterspann = new TInbox(gb_unterspann);
    in_unterspann->setObjectName(QStringLiteral("in_unterspann"));
    lab_nennspann = new QLabel(gb_unterspann);
    in_nennspann = new Tscrollnumber(gb_unterspann);
    in_nennspann->setObjectName(QStringLiteral("in_nennspann"));
    in_nennspann->setEnabled(false);
    urg_Error = new TUpdateRadioGroup(gb_unterspann);
    urg_Error->setObjectName(QStringLiteral("urg_Error"));
    // Four blank items, as many as k_reactions has rows; strings() puts in the texts.
    urg_Error->set_Items({QString(), QString(), QString(), QString()});
    auto* grid = new QGridLayout(gb_unterspann);
    grid->addWidget(lab_unterspann, 0, 0);
    grid->addWidget(in_unterspann, 0, 1);
    grid->addWidget(lab_nennspann, 1, 0);
    grid->addWidget(in_nennspann, 1, 1);
    grid->addWidget(urg_Error, 2, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 130);

    // Created by the form but never shown.
    gb_fehlersignal = new QGroupBox(this);
    lab_fehlersignal = new QLabel(gb_fehlersignal);
    but_fehlersignal = new QPushButton(gb_fehlersignal);
    gb_fehlersignal->setVisible(false);
    connect(but_fehlersignal, &QPushButton::clicked, this, [] { open_task(QStringLiteral("fehlerprio")); });

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_unterspann);
    layout->addWidget(gb_fehlersignal);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // The values are addressed by the header's enum, so they have to be added in exactly that
    // order: threshold, rated, warn, prio.
    TSetupValue threshold;
    threshold.object = k_threshold;
    add_value(threshold);
    // Shown only; never written back.
    TSetupValue rated;
    rated.object = k_rated;
    // Matches the signed limits in set_ranges() and the signed cast in calc_values().
    rated.is_signed = true;
    add_value(rated);
    bind_display(v_rated, in_nennspann);
    TSetupValue warn;
    warn.object = k_warn;
    // Only bit 14 of the word belongs to this window; the mask keeps the other bits out of its
    // business. The prio word gets the same mask below.
    warn.shared_mask = k_bit;
    add_value(warn);
    TSetupValue prio;
    prio.object = k_prio;
    prio.shared_mask = k_bit;
    add_value(prio);
    bind_input(v_threshold, in_unterspann);
    bind_input(v_warn, urg_Error);
    bind_input(v_prio, urg_Error);
    // One change of the radio group touches both words, so both are read back after the warn word
    // is written. The prio word therefore has no read-back list of its own and no place in the
    // dispatch order.
    set_reread(v_warn, {{v_warn, ReadKind::value}, {v_prio, ReadKind::value}});
    // The threshold's read-back comes before the reaction is looked at.
    set_dispatch_order({v_threshold, v_warn});
    set_rules({TSetupRule::restoring, TSetupRule::ok, TSetupRule::inputs_with_rereads, TSetupRule::close});
    set_help_topic(7);

    add_caption(this, tx::dc_bus_monitoring_160, cap_no_amp);
    add_caption(gb_unterspann, tx::undervoltage_detection_179);
    add_caption(lab_unterspann, tx::response_threshold_1853);
    add_caption(lab_nennspann, tx::rated_dc_bus_voltage_2019);
    add_caption(gb_fehlersignal, tx::undervoltage_error_handling_185);
    add_caption(but_fehlersignal, tx::settings_18, cap_no_amp);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

TZwikreisDlg::~TZwikreisDlg()
{
    // The restore wrote the error words back: an open error-management window reads them anew.
    if (restoring)
        reset_error_window();
}

void TZwikreisDlg::strings()
{
    // The order is that of k_reactions: swapping two texts here would make the user's choice set
    // the wrong bits.
    urg_Error->set_Items({get_text(tx::error_immediate_stop_of_2018), get_text(tx::error_controlled_stop_2017),
                          get_text(tx::warning_show_warning_2016), get_text(tx::warning_not_show_warning_2015)});
    // The caption doubles as the name of the input, without its trailing colon: "Threshold:"
    // becomes "Threshold".
    QString name = get_text(tx::response_threshold_1853);
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    in_unterspann->set_Description(name);
    if (TGlob* g = glob(); g && g->sprachserver)
        in_unterspann->set_language(g->sprachserver->language_index());
    // The item texts have just been replaced, so the selection is set again from the working
    // record, but only in the state prog_update.
    if (get_state() == prog_update)
        calc_values(1);
}

void TZwikreisDlg::reset_window() { in_nennspann->setEnabled(false); }

// The two controls take their unit differently. The threshold input works on raw drive counts and
// gets the factor to convert for display; the rated voltage is handed over in volts already, so it
// needs only the decimals and the unit text.
void TZwikreisDlg::set_units()
{
    in_unterspann->set_prop_factor(factor());
    in_unterspann->set_Decimals(1);
    in_unterspann->set_PostString(QStringLiteral(" V"));
    in_nennspann->set_Fraktal(1);
    in_nennspann->set_PostString(QStringLiteral(" V"));
}

// The threshold limits go in as raw counts, the rated ones are divided by the factor first. With a
// factor of 10, a raw limit of 8000 becomes 800 V for the rated voltage but stays 8000 for the
// threshold input.
void TZwikreisDlg::set_ranges()
{
    TGlob& g = *glob();
    std::uint32_t lo = 0, hi = 0;
    g.get_borderlimits_lw(k_threshold, lo, hi);
    in_unterspann->set_int_limits(lo, hi);
    in_unterspann->set_changes_protected(1, 10);
    std::int32_t rlo = 0, rhi = 0;
    g.get_borderlimits_int(k_rated, rlo, rhi);
    in_nennspann->set_silent(true);
    in_nennspann->set_MinValue(rlo / factor());
    in_nennspann->set_MaxValue(rhi / factor());
    in_nennspann->set_silent(false);
}

void TZwikreisDlg::calc_values(int direction)
{
    if (direction == 0) {
        const int item = urg_Error->ItemIndex();
        // With no item selected the index is -1, and both words keep the bits they had.
        if (item >= 0 && item < static_cast<int>(k_reactions.size())) {
            const Reaction r = k_reactions[static_cast<std::size_t>(item)];
            // Only bit 14 changes. Item 2 (warn clear, prio set) turns a warn word of 0x4003 into
            // 0x0003 and a prio word of 0x0001 into 0x4001.
            set_bits_masked(work[v_warn].set, k_bit, r.warn ? k_bit : 0);
            set_bits_masked(work[v_prio].set, k_bit, r.prio ? k_bit : 0);
        }
        // Raw counts, so no factor is applied. The rated voltage is not taken back, since its
        // control is for display only.
        work[v_threshold].set = static_cast<std::uint32_t>(in_unterspann->i64_value());
        return;
    }
    show_input(v_threshold, [this] { in_unterspann->set_i64_value(work[v_threshold].set); });
    // The record holds the word unsigned; the cast brings back the sign, so 0xFFFFFFFF counts as
    // -1 before the division.
    in_nennspann->set_Value(static_cast<std::int32_t>(work[v_rated].set) / factor());
    const bool warn = (work[v_warn].set & k_bit) != 0;
    const bool prio = (work[v_prio].set & k_bit) != 0;
    // The search always finds a row, because the table holds every combination of the two bits;
    // the 0 is only a starting value.
    int item = 0;
    for (std::size_t i = 0; i < k_reactions.size(); ++i)
        if (k_reactions[i].warn == warn && k_reactions[i].prio == prio)
            item = static_cast<int>(i);
    // The group is shown once, under the warn value, although the prio value is bound to it as
    // well.
    show_input(v_warn, [this, item] { urg_Error->set_ItemIndex(item); });
}

// The prio word is appended to the sequence that writes the warn word. The function passed in
// reads the working record when it is called, not when the sequence is built.
void TZwikreisDlg::add_after_write(int value, TDriveSequence& seq)
{
    // The reaction goes into both words.
    if (value == v_warn)
        seq.shared_word(k_prio, k_bit, [this] { return work[v_prio].set; });
}

void TZwikreisDlg::reread_finished(int value)
{
    // The error-management window shows the same words: it reads them again, also when the
    // user has changed the reaction here meanwhile.
    if (value == v_warn)
        reset_error_window();
}

bool menu_zwischenkreis()
{
    return open_task_window<TZwikreisDlg>(QStringLiteral("zwischenkreis"));
}

}  // namespace tvx
