/*
 * Runs the setup window of the two analog outputs: per channel a listed signal or a typed object
 * number, with scale, offset and overflow limitation. Everything passes through the form's work
 * array: drive reads and take_inputs fill it, show_values puts it into the controls, and the write
 * steps send it. The object that look_up found last for a channel decides the unit, factor and
 * limits of its scale, so a number is looked up before its inputs are set up. A new number is
 * first checked against the drive, then written, and only after that are the scale limits, the
 * number and the scale read again.
 */
#include "io/analogout.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tvx {

namespace {

// Asked for when the first reads are queued and kept in m_feature12; with it channel 0 gets its
// mask, the position bit and the scaling of position signals.
constexpr int k_feature_position_scale = 12;
// Bit 10 (0x400) of ioh_control, set while channel 0 has a position signal chosen from the list.
constexpr std::uint32_t k_bit_position = 1u << 10;
// In position display the mask is a fraction of 2^32 and the scale a fraction of 2^31: shown value
// = scale / 2^31 * mask / 2^32 * position factor.
constexpr double k_2_32 = 4294967296.0;
constexpr double k_2_31 = 2147483648.0;
// A position signal chosen anew starts with a scale and mask that show it sensibly.
constexpr std::uint32_t k_position_scale = 0x40000000;
// With the scale above, which is one half of 2^31, this mask shows as about 1/128 of the position
// factor. It lies above 0x10000, so check_opening_scale accepts the pair.
constexpr std::uint32_t k_position_mask = 0x3FFFC00;
// The one mask that check_opening_scale accepts for a signal that is no position; take_inputs sets
// it whenever channel 0 is not scaled as a position.
constexpr std::uint32_t k_plain_mask = 0x10000000;

// The objects of the choices 0..14; 15 and 16 put out the null object.
const char* const k_signals[15] = {"ssel_n_ref",    "ssel_n_act",    "ssel_n_act_filter", "ssel_n_act_ixr",
                                   "pos_x_ref",     "psel_x_act",    "currc_i_q_ref",     "currc_i_q_act",
                                   "currc_i_d_ref", "currc_i_d_act", "currc_i_u_act",     "currc_i_v_act",
                                   "eeval_enc_phi", "posc_x_diff_32b", "ioh_uzk_volt"};
const QString k_null = QStringLiteral("commh_null");
const QString k_mask_written = QStringLiteral("ioh_ko_mask_amon0");

QString per_channel(const char* pattern, int c) { return QString::fromLatin1(pattern).arg(c); }
QString ko_object(int c) { return per_channel("ioh_aout%1_ko_nr", c); }
QString scale_object(int c) { return per_channel("ioh_aout%1_scale", c); }
QString offset_object(int c) { return per_channel("ioh_aout%1_offset", c); }

// Goes by name, so a typed number that look_up resolves to one of these objects counts as a
// position too. In k_signals they are the entries 4, 5 and 13.
bool is_position_signal(const QString& name)
{
    return name == QLatin1String("pos_x_ref") || name == QLatin1String("psel_x_act") ||
           name == QLatin1String("posc_x_diff_32b");
}

// Signed and 64 bits wide, so that -1 for "no address" can never equal a 32-bit object number.
// Callers test for it or raise it to 0 before they use the result as a number.
std::int64_t address_of(const QString& name)
{
    TGlob* g = glob();
    return g && g->commproc ? g->commproc->get_KO_adr(name) : -1;
}

// Needs the global object and its unit table to exist; unlike address_of it has no fallback.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

// The repair of a number the drive lacks is told before it is written.
const OwnText k_repaired{
    "Analogausgang %1: Der Regler hat das Objekt %2 (hex) nicht. Der Ausgang wird auf das Nullobjekt gesetzt.",
    "Analog output %1: the drive has no object %2 (hex). The output is set to the null object.",
    "Sortie analogique %1 : le variateur n'a pas l'objet %2 (hex). La sortie est mise sur l'objet nul."};
const OwnText k_scales_not_saved{
    "Die Skalierungen der Analogausgänge konnten nicht in %1 gespeichert werden.",
    "The scales of the analog outputs could not be saved in %1.",
    "Les échelles des sorties analogiques n'ont pas pu être enregistrées dans %1."};

}  // namespace

// Builds the controls, then the table of values, then the bindings between them. Values are
// addressed by position, channel * v_per_channel + kind, so the add_value calls have to keep the
// order of the v_ constants.
TForm_AnOUT::TForm_AnOUT(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_AnOUT"));
    tabs = new QTabWidget(this);
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        k.page = new QWidget(tabs);
        tabs->addTab(k.page, QString());
        k.rg_analogmon = new TUpdateRadioGroup(k.page);
        k.rg_analogmon->setObjectName(per_channel("rg_analogmon%1", c));
        // Gives the group its full number of entries until strings() puts in the texts.
        QStringList unknown;
        for (int i = 0; i < k_items; ++i)
            unknown << QStringLiteral("?");
        k.rg_analogmon->set_Items(unknown);

        k.gb_skal = new QGroupBox(k.page);
        k.lab_skal = new QLabel(k.gb_skal);
        k.in_skal = new TInbox(k.gb_skal);
        k.in_skal->setObjectName(per_channel("in_skal%1", c));
        auto* skal = new QVBoxLayout(k.gb_skal);
        skal->addWidget(k.lab_skal);
        skal->addWidget(k.in_skal);

        k.gb_freeadr = new QGroupBox(k.page);
        k.lab_freeadr = new QLabel(k.gb_freeadr);
        k.in_freeadr = new TInput32i(k.gb_freeadr);
        k.in_freeadr->setObjectName(per_channel("in_freeadr%1", c));
        k.in_freeadr->set_Viewing(tType::Hex);
        k.in_freeadr->set_PostString(QStringLiteral(" (hex)"));
        k.but_minus = new QPushButton(QStringLiteral("-"), k.gb_freeadr);
        k.but_minus->setObjectName(per_channel("But_%1_minus", c));
        k.but_plus = new QPushButton(QStringLiteral("+"), k.gb_freeadr);
        k.but_plus->setObjectName(per_channel("But_%1_plus", c));
        for (QPushButton* b : {k.but_minus, k.but_plus})
            b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 8);
        auto* adr = new QGridLayout(k.gb_freeadr);
        adr->addWidget(k.lab_freeadr, 0, 0, 1, 3);
        adr->addWidget(k.in_freeadr, 1, 0);
        adr->addWidget(k.but_minus, 1, 1);
        adr->addWidget(k.but_plus, 1, 2);
        adr->setColumnStretch(0, 1);
        // The channel is captured by value because the click comes long after the loop variable is
        // gone.
        connect(k.but_minus, &QPushButton::clicked, this, [this, c] { step_number(c, -1); });
        connect(k.but_plus, &QPushButton::clicked, this, [this, c] { step_number(c, 1); });
        // The buttons step the field: usable exactly when the field is (not while the drive
        // has not given the number, nor while a write is under way, nor for a fixed choice).
        k.in_freeadr->installEventFilter(this);
        // The event filter hears of changes only, so the starting state is copied once here.
        follow_field(c);

        k.gb_offset = new QGroupBox(k.page);
        k.gb_offset->setObjectName(c == 0 ? QStringLiteral("gb_offset0") : QStringLiteral("gb_Offset1"));
        k.lab_offset = new QLabel(k.gb_offset);
        k.in_offset = new TInbox(k.gb_offset);
        k.in_offset->setObjectName(per_channel("in_offset%1", c));
        auto* off = new QVBoxLayout(k.gb_offset);
        off->addWidget(k.lab_offset);
        off->addWidget(k.in_offset);

        k.ucb_begrenz = new TUpdateCheckbox(k.page);
        k.ucb_begrenz->setObjectName(per_channel("ucb_begrenz%1", c));

        auto* right = new QVBoxLayout;
        right->addWidget(k.gb_skal);
        right->addWidget(k.gb_freeadr);
        right->addWidget(k.gb_offset);
        right->addWidget(k.ucb_begrenz);
        right->addStretch(1);
        auto* row = new QHBoxLayout(k.page);
        row->addWidget(k.rg_analogmon, 1);
        row->addLayout(right);
        for (QWidget* w : {static_cast<QWidget*>(k.in_skal), static_cast<QWidget*>(k.in_freeadr),
                           static_cast<QWidget*>(k.in_offset)})
            w->setMinimumWidth(170);
    }
    // The mask has no visible field because take_inputs derives it from the scale; this hidden box
    // is what the mask value is bound to further down.
    in_mask0 = new TInbox(this);
    in_mask0->setVisible(false);

    for (int c = 0; c < 2; ++c) {
        const int base = c * v_per_channel;
        // The signal's number, its scale (and on channel 0 the control bits and the mask it
        // brings) are one setting of the channel.
        TSetupValue choice;
        choice.change_group = c;
        choice.object = ko_object(c);
        // The address field shows the number the choice stands for.
        choice.was_read = [this, base](std::uint32_t raw) { work[static_cast<std::size_t>(base + v_adr)].set = raw; };
        add_value(choice);
        TSetupValue scale;
        scale.object = scale_object(c);
        scale.change_group = c;
        add_value(scale);
        // A second value on the same object, so that the typed field and the list can each be
        // marked as changed and written. The two was_read hooks keep both numbers equal whichever
        // of them is read.
        TSetupValue adr;
        adr.object = ko_object(c);
        adr.change_group = c;
        adr.read_set = false;  // the choice's read brings it
        adr.was_read = [this, base](std::uint32_t raw) { work[static_cast<std::size_t>(base + v_choice)].set = raw; };
        add_value(adr);
        TSetupValue offset;
        offset.object = offset_object(c);
        // Kept bit for bit in an unsigned work word; take_inputs and show_values cast it both
        // ways.
        offset.is_signed = true;
        add_value(offset);
        TSetupValue ctrl;
        ctrl.object = QStringLiteral("ioh_control");
        // Other windows keep their own bits of the control word: only the channel's overflow
        // bit (and on channel 0 the position bit) are written.
        ctrl.shared_mask = c == 0 ? (1u | k_bit_position) : 2u;
        // One drive word serves both channels. Channel 0's value is the one in the read set, and
        // the hook below copies whatever is read into the other channel's slot, so both always
        // start from the same word.
        ctrl.read_set = c == 0;
        const int other = c == 0 ? v_per_channel + v_ctrl : v_ctrl;
        ctrl.was_read = [this, other](std::uint32_t raw) { work[static_cast<std::size_t>(other)].set = raw; };
        add_value(ctrl);
    }
    // The mask and the range belong to no channel. They come after both channel blocks, which is
    // why value >= v_mask0 is enough to tell them from channel values.
    TSetupValue mask;
    mask.object = QStringLiteral("ioh_KO_mask_amon0");
    add_value(mask);
    TSetupValue range;
    range.object = QStringLiteral("ioh_aout_range");
    add_value(range);
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        bind_input(value_of(c, v_choice), k.rg_analogmon);
        bind_input(value_of(c, v_scale), k.in_skal);
        bind_input(value_of(c, v_adr), k.in_freeadr);
        bind_input(value_of(c, v_offset), k.in_offset);
        bind_input(value_of(c, v_ctrl), k.ucb_begrenz);
    }
    bind_input(v_mask0, in_mask0);  // so that Cancel writes it back
    // What the user chose or typed is written and read back before OK closes the window.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close});

    lay_out_with_buttons(tabs, OKBtn, CancelBtn, HelpBtn);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        add_caption(k.rg_analogmon, tx::analog_monitor_131, cap_no_amp);
        add_caption(k.gb_skal, tx::scaling_140);
        add_caption(k.gb_freeadr, tx::freely_selectable_communication_319);
        add_caption(k.lab_freeadr, tx::object_number_288);
        add_caption(k.ucb_begrenz, tx::numeric_overflow_limitation_1837);
    }

    // The page is hidden, not removed: all the loops over two channels still find their controls.
    // strings() hides it in the same way on platform 1.
    if (TGlob* g = glob(); g && g->device_support && g->device_support->get_platform() == 4)
        tabs->setTabVisible(1, false);
}

// Saves the scales that show_values handed to scale_amon while the window was open, and reports
// when that fails.
TForm_AnOUT::~TForm_AnOUT()
{
    TGlob* g = glob();
    if (!g || !g->scale_amon || g->scale_amon->save())
        return;
    // The window is being destroyed: the message service keeps this until it has gone.
    error_msg(own_text(k_scales_not_saved).arg(g->scale_amon->settings_path()));
}

// ---------------------------------------------------------------- numbers and objects

std::int64_t TForm_AnOUT::rg_inx_2_konr(int index)
{
    // The result is also -1 when the name has no address, so prepare_write tests it before it
    // touches the field.
    if (index >= 0 && index < k_fixed)
        return address_of(QString::fromLatin1(k_signals[index]));
    // Both entries give the null object. Choosing the free entry therefore first puts the null
    // object's number into the address field, from where the user types or steps on.
    if (index == k_fixed || index == k_free)
        return address_of(k_null);
    error_msg(get_text(tx::service_information_2028) +
              QStringLiteral(": 9 in TForm_AnOut.rg_inx_2_konr: groupboxitemindex out of range"));
    return -1;
}

// Finds the list entry for a number read from the drive: the listed signals first, then the
// objects that count as fixed voltage, and everything else is a free number. A free choice left on
// the null object thus comes back as fixed voltage at the next opening.
int TForm_AnOUT::konr_2_rg_inx(std::uint32_t number)
{
    for (int i = 0; i < k_fixed; ++i)
        if (address_of(QString::fromLatin1(k_signals[i])) == number)
            return i;
    for (const QString& fixed : {offset_object(0), offset_object(1), k_null})
        if (address_of(fixed) == number)
            return k_fixed;
    return k_free;
}

// Reads the choice's slot; the read hooks, take_inputs and the repair at the first read keep the
// address slot equal to it.
std::uint32_t TForm_AnOUT::number(int c) const
{
    return work[static_cast<std::size_t>(value_of(c, v_choice))].set;
}

// Tries the three modules in turn and takes the first hit. On a miss the channel keeps its
// previous object, so unit, factor and decimals stay those of the last known signal.
bool TForm_AnOUT::look_up(int c, std::uint32_t nr)
{
    TGlob* g = glob();
    if (!g || !g->commproc || !g->commproc->commblock())
        return false;
    tCommObject o;
    o.adr = nr;
    for (std::uint8_t module : {NORM, CAN, RS232}) {
        if (g->commproc->commblock()->get_by_adr(o, module)) {
            object(c) = o;
            return true;
        }
    }
    return false;
}

// The message number tells where the look-up failed: 1 and 2 at the first read, 3 and 4 after the
// check of a new number, 5 and 6 after reading it back, the lower one for channel 0 each time.
void TForm_AnOUT::report_unknown(int c, int message)
{
    (void)c;
    m_numbers_valid = false;
    error_msg(get_text(tx::service_information_2028) +
              Format(QStringLiteral(": %d in TForm_AnOut.ser_update: illegal Ko-Number"), message));
}

// m_position goes by the object's name and decides how take_inputs splits channel 0's input into
// scale and mask. in_position_display goes by the object's unit and decides how the value is shown
// and limited.
void TForm_AnOUT::decide_position(const tCommObject& o)
{
    m_position = m_feature12 && is_position_signal(o.name);
}

// Limited to channel 0 because it alone has a mask object.
bool TForm_AnOUT::in_position_display(int c) const
{
    return c == 0 && m_feature12 && m_obj[0].st_u == u_pos;
}

// Without known limits, or with crossed ones, the value passes unchanged; std::clamp must not be
// called with lo > hi.
std::uint32_t TForm_AnOUT::clamped_scale(int c) const
{
    std::uint32_t lo = 0, hi = 0;
    const std::uint32_t v = work[static_cast<std::size_t>(value_of(c, v_scale))].set;
    if (!glob()->get_borderlimits_lw(scale_object(c), lo, hi) || lo > hi)
        return v;
    return std::clamp(v, lo, hi);
}

// ---------------------------------------------------------------- the user's commands

void TForm_AnOUT::select_page(int channel) { tabs->setCurrentIndex(channel); }

// The changed mark makes the step count as user input, so it is sent like a typed number. If the
// drive lacks the number stepped to, add_number_check goes on in the same direction.
void TForm_AnOUT::step_number(int c, int delta)
{
    TInput32i* f = ch[static_cast<std::size_t>(c)].in_freeadr;
    f->set_Value(f->Value() + delta);
    f->set_changed(true);
}

// ---------------------------------------------------------------- first read

void TForm_AnOUT::add_first_reads(TDriveSequence& seq)
{
    // This method only queues steps. The lambdas run later, when the reads before them are done,
    // so the numbers may be asked for only inside them; m_feature12 has to be known now, as it
    // decides which steps are queued.
    TGlob* g = glob();
    m_feature12 = g && g->has_feature(k_feature_position_scale);
    m_numbers_valid = true;
    // Has to be cleared here: for a number that was not read the exists step is skipped and would
    // leave an old flag standing.
    m_repaired = {};
    add_value_read(value_of(0, v_choice), ReadKind::value, seq);
    add_value_read(value_of(0, v_offset), ReadKind::value, seq);
    if (m_feature12)
        add_value_read(v_mask0, ReadKind::value, seq);
    add_value_read(value_of(1, v_choice), ReadKind::value, seq);
    add_value_read(value_of(1, v_offset), ReadKind::value, seq);
    add_value_read(value_of(0, v_ctrl), ReadKind::value, seq);
    // A number the drive did not give is no number: it is neither looked up nor repaired.
    seq.local([this] {
        for (int c = 0; c < 2; ++c)
            if (!value_unread(value_of(c, v_choice)) && !look_up(c, number(c)))
                report_unknown(c, c + 1);
    });
    // Asks the drive itself whether it has the object, with the number cut to 16 bits. The
    // condition that follows applies to the step queued just before it.
    for (int c = 0; c < 2; ++c) {
        seq.exists([this, c] { return static_cast<std::uint16_t>(number(c)); },
                   [this, c](bool exists) { m_repaired[static_cast<std::size_t>(c)] = !exists; });
        seq.only_if([this, c] { return !value_unread(value_of(c, v_choice)); });
    }
    seq.local([this] {
        // A missing address (-1) becomes 0 here; cast directly it would turn into 0xFFFFFFFF.
        const auto null = static_cast<std::uint32_t>(std::max<std::int64_t>(0, address_of(k_null)));
        for (int c = 0; c < 2; ++c) {
            if (!m_repaired[static_cast<std::size_t>(c)])
                continue;
            m_numbers_valid = false;
            // Told which output is repaired before anything is written.
            error_msg(own_text(k_repaired).arg(c).arg(QString::number(number(c), 16).toUpper()));
            // The choice is not read again in this sequence, so both slots are set by hand, and
            // the null object is looked up so that the scale is shown in its unit.
            work[static_cast<std::size_t>(value_of(c, v_choice))].set = null;
            work[static_cast<std::size_t>(value_of(c, v_adr))].set = null;
            look_up(c, null);
        }
    });
    for (int c = 0; c < 2; ++c) {
        // Only a repaired number is written, once.
        seq.write(ko_object(c), false, [this, c] { return number(c); });
        seq.only_if([this, c] { return m_repaired[static_cast<std::size_t>(c)]; });
    }
    // The scales and their limits are read only once the numbers are settled, the same order that
    // add_number_write keeps after a change.
    for (int c = 0; c < 2; ++c) {
        seq.read_limits(scale_object(c));
        add_value_read(value_of(c, v_scale), ReadKind::value, seq);
    }
    if (m_feature12)
        add_value_read(value_of(0, v_ctrl), ReadKind::value, seq);
    add_value_read(v_range, ReadKind::value, seq);
}

// Only reports a mask that does not fit channel 0's signal and remembers the finding;
// add_after_first_read acts on it.
void TForm_AnOUT::check_opening_scale()
{
    m_opening_check_failed = false;
    // A mask the drive did not give is nothing to check, nor to repair.
    if (!m_feature12 || value_unread(v_mask0))
        return;
    const std::uint32_t mask = work[v_mask0].set;
    const bool position = m_obj[0].st_u == u_pos;
    // The lower bound is the one up to which take_inputs grows the mask. For a position 0xFFFF
    // fails and 0x3FFFC00 passes; for any other signal nothing but 0x10000000 passes.
    if ((position && mask < 0x10000) || (!position && mask != k_plain_mask)) {
        m_opening_check_failed = true;
        error_msg(get_text(tx::scaling_for_analogue_channel_696));
    }
}

void TForm_AnOUT::first_read_done()
{
    check_opening_scale();
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        k.rg_analogmon->set_ItemIndex(konr_2_rg_inx(number(c)));
        k.in_freeadr->set_Value(number(c));
        // Makes the scale due: show_values fills the scale field and tells scale_amon only while
        // this is set.
        reread_pending[static_cast<std::size_t>(value_of(c, v_scale))] = true;
    }
    decide_position(m_obj[0]);
    // Called here because the caption of the scale names the output voltage, which comes from the
    // range just read.
    strings();
    // The starting point from which add_number_check tells whether the user went up or down.
    for (int c = 0; c < 2; ++c)
        m_last[static_cast<std::size_t>(c)] = ch[static_cast<std::size_t>(c)].in_freeadr->Value();
    // Each number goes back before the scale that belongs to it, and the mask before channel 0's
    // scale. The mask is listed only with the feature, since without it it is not read.
    if (m_feature12)
        set_restore_order({value_of(0, v_choice), v_mask0, value_of(0, v_scale), value_of(0, v_offset),
                           value_of(0, v_ctrl), value_of(1, v_choice), value_of(1, v_scale), value_of(1, v_offset),
                           value_of(1, v_ctrl)});
    else
        set_restore_order({value_of(0, v_choice), value_of(0, v_scale), value_of(0, v_offset), value_of(0, v_ctrl),
                           value_of(1, v_choice), value_of(1, v_scale), value_of(1, v_offset), value_of(1, v_ctrl)});
}

void TForm_AnOUT::add_after_first_read(TDriveSequence& seq)
{
    // A mask that does not fit the signal: the first step sends channel 0's choice again,
    // which writes the scale and mask anew.
    seq.local([this] {
        // Marked as if the user had picked it, so the usual write path runs: take_inputs gives a
        // plain signal the plain mask, and add_number_write gives a listed position signal its
        // preset scale and mask.
        if (m_opening_check_failed)
            ch[0].rg_analogmon->set_changed(true);
    });
}

// ---------------------------------------------------------------- inputs

void TForm_AnOUT::set_scale_string(int c)
{
    TInbox* in = ch[static_cast<std::size_t>(c)].in_skal;
    TPhys_Units_Neu& u = units();
    QString unit;
    int decimals = 0;
    bool hex = false;
    // The unit code of the channel's current object picks the suffix and the decimals. An unknown
    // code is reported and returns early, so the field keeps the format it had.
    switch (m_obj[static_cast<std::size_t>(c)].st_u) {
    case 0: decimals = 2; break;
    case 1: unit = QStringLiteral(" A"); decimals = 3; break;
    case 5: unit = QStringLiteral(" %"); decimals = 2; break;
    // Positions, speeds (9) and accelerations (12) are shown in the units the user has set, so
    // suffix and decimals are asked for instead of being fixed here.
    case 6:
    case 7:
        unit = QStringLiteral(" ") + u.get_unit_string(quantity_x);
        decimals = u.get_unit_decimals(quantity_x);
        break;
    case 9:
        unit = QStringLiteral(" ") + u.get_unit_string(quantity_n);
        decimals = u.get_unit_decimals(quantity_n);
        break;
    case 12:
        unit = QStringLiteral(" ") + u.get_unit_string(quantity_a);
        decimals = u.get_unit_decimals(quantity_a);
        break;
    case 13: unit = QStringLiteral(" \u00B0C"); decimals = 1; break;
    case 14: unit = QStringLiteral(" ms"); decimals = 3; break;
    case 15: unit = QStringLiteral(" Nm/A"); decimals = 3; break;
    case 16: unit = QStringLiteral(" V"); decimals = 2; break;
    case 18: unit = QStringLiteral(" \u00B0"); decimals = 1; break;
    case 19: decimals = 6; break;
    case 20: unit = QStringLiteral("Ohm"); decimals = 2; break;
    case 21: unit = QStringLiteral(" mH"); decimals = 2; break;
    case 23:
    case 24:
        // These codes carry no unit; a display setting per channel decides between hex and
        // decimal.
        hex = glob()->get_ana_hexdisplay(c);
        if (hex)
            unit = QStringLiteral(" (hex)");
        break;
    default: error_msg(QStringLiteral("TForm_AnOut.set_scale_string CASE ERROR t_unit")); return;
    }
    in->set_Viewing(hex ? tInboxView::view_uhex_32 : tInboxView::view_dec);
    in->set_Decimals(decimals);
    in->set_PostString(unit);
}

void TForm_AnOUT::set_units()
{
    for (int c = 0; c < 2; ++c) {
        set_scale_string(c);
        // The offset stays in volts whatever signal the channel puts out.
        TInbox* off = ch[static_cast<std::size_t>(c)].in_offset;
        off->set_PostString(QStringLiteral(" V"));
        off->set_Decimals(2);
    }
}

// Gives both channels' fields their format, factor, limits and step size. All of these follow from
// the current object and from limits read from the drive, so this runs again after every new
// number, once look_up and read_limits are done.
void TForm_AnOUT::set_up_inputs()
{
    TGlob& g = *glob();
    TPhys_Units_Neu& u = units();
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        const std::uint8_t kind = m_obj[static_cast<std::size_t>(c)].st_u;
        set_scale_string(c);
        k.in_skal->set_prop_factor(u.get_factor(kind));
        if (in_position_display(c)) {
            // In position display the field stands for scale and mask together, so the limits of
            // the scale object do not describe it. The lower bound is 2^13 = 8192, the upper 2^31
            // - 2^16 = 2147418112, computed in double because the product does not fit 32 bits.
            k.in_skal->set_int_limits(static_cast<std::int64_t>(1u << 31 >> 18),
                                      static_cast<std::int64_t>(k_2_31 * 32767 / 32768));
        } else {
            std::uint32_t lo = 0, hi = 0;
            g.get_borderlimits_lw(scale_object(c), lo, hi);
            k.in_skal->set_int_limits(lo, hi);
        }
        // For these two kinds only channel 0 comes here; channel 1 gets the fine steps of the 2000
        // case below.
        if (c == 0 && (kind == u_pos || kind == u_rotor_win))
            k.in_skal->set_changes_protected(10, 1);
        else if (kind == u_volt)
            k.in_skal->autoscale_fine(10, 200);
        else if (kind == u_curr || kind == u_speed || (c == 1 && (kind == u_pos || kind == u_rotor_win)))
            k.in_skal->autoscale_fine(10, 2000);
        else
            k.in_skal->autoscale_fine(10, 1000);

        k.in_offset->set_prop_factor(u.get_factor(u_volt));
        std::int32_t olo = 0, ohi = 0;
        g.get_borderlimits_int(offset_object(c), olo, ohi);
        k.in_offset->set_int_limits(olo, ohi);
        k.in_offset->autoscale_fine(10, 200);

        // add_number_check compares the field with these two ends to know when to give up its
        // search.
        std::uint32_t nlo = 0, nhi = 0;
        g.get_borderlimits_lw(ko_object(c), nlo, nhi);
        k.in_freeadr->set_MinValue(nlo);
        k.in_freeadr->set_MaxValue(nhi);
    }
}

void TForm_AnOUT::set_ranges() { set_up_inputs(); }

// Turns the controls of both channels into work values. The number comes from the address field
// and not from the list, so prepare_write must already have put the number of the choice there. A
// failed look-up is not reported here; add_number_check does that.
void TForm_AnOUT::take_inputs()
{
    TPhys_Units_Neu& u = units();
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        const std::uint32_t nr = round_to_uint(k.in_freeadr->Value());
        work[static_cast<std::size_t>(value_of(c, v_choice))].set = nr;
        work[static_cast<std::size_t>(value_of(c, v_adr))].set = nr;
        look_up(c, nr);
        auto& scale = work[static_cast<std::size_t>(value_of(c, v_scale))].set;
        if (c == 0 && m_position) {
            // The mask carries the position unit's factor; the scale halves while the mask
            // doubles until the mask has 16 significant bits.
            double v = static_cast<double>(k.in_skal->Value());
            // Zero and negative inputs have no mask, so 1 is used for them.
            if (v <= 0)
                v = 1;
            // At first the whole value sits in the mask, and a scale of 0x80000000 stands for 1.
            std::uint32_t mask = round_to_uint(v * k_2_32 / u.get_factor(u_pos));
            std::uint32_t s = 0x80000000u;
            if (mask == 0)
                mask = 1;  // a value too small for the mask would never grow
            // Each turn leaves the product of both unchanged. Example: v / factor = 1/2^20 gives
            // mask 0x1000; four turns make it 0x10000 and the scale 0x08000000, that is 1/65536 *
            // 1/16 = 1/2^20. Starting from 1 it takes 16 turns, so the scale never falls below
            // 0x8000.
            while (mask < 0x10000) {
                mask <<= 1;
                s >>= 1;
            }
            work[v_mask0].set = mask;
            scale = s;
        } else {
            // Clamped before it is narrowed, so a negative or too large input ends at the limit
            // and does not wrap round.
            scale = static_cast<std::uint32_t>(std::clamp<std::int64_t>(k.in_skal->i64_value(), 0, 0xFFFFFFFF));
            if (c == 0)
                work[v_mask0].set = k_plain_mask;
        }
        // Clamped to the signed range and then stored bit for bit: -1 becomes 0xFFFFFFFF, which
        // show_values casts back to -1.
        work[static_cast<std::size_t>(value_of(c, v_offset))].set = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(k.in_offset->i64_value(), INT32_MIN, INT32_MAX)));
    }
    // Rebuilds the two overflow bits from both check boxes and keeps the rest, above all the
    // position bit that prepare_write may just have changed. Example: 0x403 with channel 0's box
    // cleared becomes 0x402. Both slots get the same word because they stand for one object.
    std::uint32_t word = work[static_cast<std::size_t>(value_of(0, v_ctrl))].set & ~3u;
    if (ch[0].ucb_begrenz->isChecked())
        word |= 1u;
    if (ch[1].ucb_begrenz->isChecked())
        word |= 2u;
    work[static_cast<std::size_t>(value_of(0, v_ctrl))].set = word;
    work[static_cast<std::size_t>(value_of(1, v_ctrl))].set = word;
}

void TForm_AnOUT::show_values()
{
    TPhys_Units_Neu& u = units();
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        const int index = k.rg_analogmon->ItemIndex();
        const int scale_value = value_of(c, v_scale);
        const bool scale_due = reread_pending[static_cast<std::size_t>(scale_value)];
        // A fixed voltage has no signal to scale, so its scale box is hidden. The null object
        // under the free choice is treated likewise, on channel 0 only while the scale is due.
        bool scaling = index != k_fixed;
        if (m_obj[static_cast<std::size_t>(c)].name == k_null && (c == 1 || scale_due))
            scaling = false;
        k.gb_skal->setVisible(scaling);
        if (scale_due) {
            show_input(scale_value, [&] {
                const std::uint32_t scale = work[static_cast<std::size_t>(scale_value)].set;
                // The reverse of the split in take_inputs: scale 0x08000000 with mask 0x10000
                // shows as factor / 2^20. The mask in work therefore has to be the one that
                // belongs to this scale.
                if (in_position_display(c))
                    k.in_skal->set_Value(scale * (work[v_mask0].set * u.get_factor(u_pos) / k_2_32) / k_2_31);
                else
                    k.in_skal->set_i64_value(scale);
            });
            // Handed over with the unit code, not with the channel; the destructor saves these
            // scales.
            if (TGlob* g = glob(); g && g->scale_amon)
                g->scale_amon->setscale(m_obj[static_cast<std::size_t>(c)].st_u,
                                        static_cast<double>(k.in_skal->Value()));
        }
        k.gb_freeadr->setVisible(true);
        // Changing this sends an EnabledChange event, through which eventFilter switches the minus
        // and plus buttons as well.
        k.in_freeadr->setEnabled(index == k_free);
        show_input(value_of(c, v_adr), [&] { k.in_freeadr->set_Value(number(c)); });
        show_input(value_of(c, v_offset), [&] {
            k.in_offset->set_i64_value(
                static_cast<std::int32_t>(work[static_cast<std::size_t>(value_of(c, v_offset))].set));
        });
        // The shift picks the channel's own bit: with 0x402 channel 0 is off and channel 1 is on.
        show_input(value_of(c, v_ctrl), [&] {
            k.ucb_begrenz->setChecked((work[static_cast<std::size_t>(value_of(c, v_ctrl))].set >> c) & 1u);
        });
        // With the fixed choice this field holds the output voltage itself, so its captions
        // change. The group title goes without a colon, the label keeps or gets one.
        const bool fixed = index == k_fixed;
        const QString offset = fixed ? get_text(tx::fixed_voltage_value_1089) : get_text(tx::offset_438);
        k.gb_offset->setTitle(fixed ? offset : remove_char(QLatin1Char(':'), offset));
        k.lab_offset->setText(fixed ? offset + QStringLiteral(":") : offset);
    }
}

// ---------------------------------------------------------------- writes

void TForm_AnOUT::prepare_write(int value)
{
    // Acts on a choice from the list only: it puts the number of the chosen entry into the address
    // field, from where take_inputs fetches it when add_number_check runs.
    const int c = channel_of(value);
    if (value >= v_mask0 || value % v_per_channel != v_choice)
        return;
    Channel& k = ch[static_cast<std::size_t>(c)];
    const int index = k.rg_analogmon->ItemIndex();
    const std::int64_t nr = rg_inx_2_konr(index);
    if (c == 0 && m_feature12) {
        // A position signal is scaled by the mask: the scale is written again after the change.
        k.in_skal->set_changed(true);
        // Decided before the number is sent, because take_inputs needs it to work out the mask for
        // the new signal. The fixed and the free entry clear it; for a number from the free field,
        // reread_done decides once the object is known.
        m_position = index >= 0 && index < k_fixed && is_position_signal(QString::fromLatin1(k_signals[index]));
        // Both slots mirror the one control word, so the position bit is changed in both.
        for (int v : {value_of(0, v_ctrl), value_of(1, v_ctrl)}) {
            auto& word = work[static_cast<std::size_t>(v)].set;
            word = m_position ? word | k_bit_position : word & ~k_bit_position;
        }
    }
    // Without an address the field keeps its number.
    if (nr >= 0)
        k.in_freeadr->set_Value(static_cast<double>(nr));
}

void TForm_AnOUT::on_write(int value)
{
    if (value >= v_mask0)
        return;
    const int c = channel_of(value);
    switch (value % v_per_channel) {
    case v_choice:
    case v_adr:
        // The number is read back once the search has found it.
        reread_pending[static_cast<std::size_t>(value)] = false;
        break;
    // What is sent is brought into the limits last read for this channel's scale.
    case v_scale: work[static_cast<std::size_t>(value)].set = clamped_scale(c); break;
    case v_ctrl:
        // The control word is read back last, after both channels.
        reread_pending[static_cast<std::size_t>(value)] = false;
        reread_pending[static_cast<std::size_t>(value_of(1, v_ctrl))] = true;
        break;
    default: break;
    }
}

void TForm_AnOUT::add_write_steps(int value, TDriveSequence& seq)
{
    if (value >= v_mask0) {
        TSetupForm::add_write_steps(value, seq);
        return;
    }
    const int c = channel_of(value);
    switch (value % v_per_channel) {
    case v_choice:
        // The number first: when the drive refuses it, nothing that follows from it is sent.
        m_ctrl_after_number = c == 0 && m_feature12;
        add_number_check(c, seq);
        break;
    case v_adr:
        // A typed number leaves the position bit alone, as prepare_write changes it only for a
        // choice from the list, so no control word has to follow.
        m_ctrl_after_number = false;
        add_number_check(c, seq);
        break;
    case v_scale:
        // Mask and scale make up one factor on channel 0, so each write of the scale sends the
        // mask first.
        if (c == 0 && m_feature12)
            seq.write(k_mask_written, false, [this] { return work[v_mask0].set; });
        add_value_write(value, seq);
        break;
    default: TSetupForm::add_write_steps(value, seq); break;
    }
}

// Searches for a number the drive has. It takes over the field and asks the drive; a hit is
// written, a miss moves the field on by one and queues the same check again. Each round runs as
// steps of the sequence, so nothing waits in a loop here.
void TForm_AnOUT::add_number_check(int c, TDriveSequence& seq)
{
    seq.local([this] {
        take_inputs();
        // When the condition below skips the question, this leaves the number as not existing, and
        // the search passes over the channel's own scale object.
        m_exists = false;
    });
    // The channel's own scale object is never put out.
    seq.exists([this, c] { return static_cast<std::uint16_t>(number(c)); }, [this](bool e) { m_exists = e; });
    seq.only_if([this, c] { return number(c) != address_of(scale_object(c)); });
    // Queues further steps while the sequence is running, so it holds the sequence by reference,
    // and the sequence has to outlive this step.
    seq.local([this, c, &seq] {
        Channel& k = ch[static_cast<std::size_t>(c)];
        if (m_exists) {
            // A number that the drive has but look_up does not find is reported and still written.
            if (!look_up(c, number(c)))
                report_unknown(c, c + 3);
            add_number_write(c, seq);
            return;
        }
        const double field = k.in_freeadr->Value();
        // Without this stop a search that finds nothing would not end.
        if (field <= k.in_freeadr->MinValue() || field >= k.in_freeadr->MaxValue()) {
            // At the end of the range: the output falls back to the null object.
            k.in_freeadr->set_Value(static_cast<double>(std::max<std::int64_t>(0, address_of(k_null))));
            // number() reads the work array, not the field, so the null object has to be taken
            // over before it can be written.
            take_inputs();
            add_number_write(c, seq);
            return;
        }
        // Goes on in the direction the user took: from 100, a missing 103 leads to 104 and a
        // missing 98 to 97. A field equal to the last number goes down.
        k.in_freeadr->set_Value(field + (field > m_last[static_cast<std::size_t>(c)] ? 1 : -1));
        add_number_check(c, seq);
    });
}

// Queues what follows an accepted number: the number itself, then what depends on it, then the new
// limits, so that the scale is read back under conditions that fit the new signal.
void TForm_AnOUT::add_number_write(int c, TDriveSequence& seq)
{
    seq.write(ko_object(c), false, [this, c] { return number(c); });
    // Cleared as soon as it is used, so one choice sends the control word once. The position bit
    // and the mask go out only after the number.
    if (c == 0 && m_ctrl_after_number) {
        m_ctrl_after_number = false;
        add_value_write(value_of(0, v_ctrl), seq);
        seq.write(k_mask_written, false, [this] { return work[v_mask0].set; });
    }
    const int index = ch[static_cast<std::size_t>(c)].rg_analogmon->ItemIndex();
    // The list positions of the three position signals; they have to move along if k_signals is
    // reordered. A position typed as a free number does not get the preset and keeps the scale
    // entered for it.
    if (c == 0 && m_feature12 && (index == 4 || index == 5 || index == 13)) {
        seq.write(scale_object(0), false, [] { return k_position_scale; });
        seq.write(k_mask_written, false, [] { return k_position_mask; });
        // The scale read back is shown through this mask, so work has to hold the one the drive
        // was just given.
        seq.local([this] { work[v_mask0].set = k_position_mask; });
    }
    seq.read_limits(scale_object(c));
    seq.local([this, c] {
        // Sets the new factor and limits before the values come back. on_write had taken the
        // number out of the rereads; now that it has been written it is due again, together with
        // its scale.
        set_up_inputs();
        reread_pending[static_cast<std::size_t>(value_of(c, v_choice))] = true;
        reread_pending[static_cast<std::size_t>(value_of(c, v_scale))] = true;
    });
}

void TForm_AnOUT::reread_done(int value)
{
    // A number read back may bring another object, so look-up, position state and input set-up
    // come before show_values; otherwise the values would appear in the unit of the old signal.
    if (value < v_mask0 && value % v_per_channel == v_choice) {
        const int c = channel_of(value);
        Channel& k = ch[static_cast<std::size_t>(c)];
        select_page(c);
        if (!look_up(c, number(c)))
            report_unknown(c, c + 5);
        if (c == 0)
            decide_position(m_obj[0]);
        set_up_inputs();
        show_values();
        clear_mark(value);
        // The accepted number is the base from which the next search takes its direction.
        m_last[static_cast<std::size_t>(c)] = k.in_freeadr->Value();
        return;
    }
    show_values();
}

void TForm_AnOUT::add_before_restore(TDriveSequence& seq)
{
    // Done as a step, so that it uses the limits known when the restore runs and not those at the
    // time of queueing.
    seq.local([this] {
        for (int c = 0; c < 2; ++c)
            work[static_cast<std::size_t>(value_of(c, v_scale))].set = clamped_scale(c);
    });
}

// ---------------------------------------------------------------- texts

void TForm_AnOUT::strings()
{
    TGlob* g = glob();
    // This platform shows a single output: the title is in the singular and the second page is
    // hidden.
    const bool platform1 = g && g->device_support && g->device_support->get_platform() == 1;
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(platform1 ? tx::analog_output_1450 : tx::analog_outputs_1447)));
    tabs->setTabText(0, remove_char(QLatin1Char('&'), get_text(tx::channel_0_145)));
    tabs->setTabText(1, remove_char(QLatin1Char('&'), get_text(tx::channel_1_146)));
    if (platform1)
        tabs->setTabVisible(1, false);
    // Has to keep the order of k_signals, because the list index is used for both.
    const int texts[k_fixed] = {tx::speed_setpoints_311,
                                tx::speed_actual_value_raw_307,
                                tx::speed_actual_value_filtered_308,
                                tx::speed_actual_value_motor_316,
                                tx::position_setpoint_1448,
                                tx::position_actual_value_1449,
                                tx::active_current_setpoint_314,
                                tx::active_current_actual_value_315,
                                tx::reactive_current_setpoint_1087,
                                tx::reactive_current_actual_value_1088,
                                tx::phase_current_313,
                                tx::phase_current_313,
                                tx::rotor_position_317,
                                tx::following_error_291,
                                tx::dc_bus_voltage_1131};
    QStringList items;
    for (int t : texts)
        items << get_text(t);
    // Entries 10 and 11 share one text and are told apart only by the phase added here.
    items[10] += QStringLiteral(" U");
    items[11] += QStringLiteral(" V");
    items[14] = remove_char(QLatin1Char(':'), items[14]);
    items << get_text(tx::fixed_voltage_value_1089) << get_text(tx::freely_selectable_communication_319);
    // The range is read in drive units; the volt factor turns it into the voltage named in front
    // of the scale field.
    const double volts = std::round(work[v_range].set / units().get_factor(u_volt));
    for (int c = 0; c < 2; ++c) {
        Channel& k = ch[static_cast<std::size_t>(c)];
        // Replaced only when the texts differ, so a repeated call leaves the group alone.
        if (k.rg_analogmon->Items() != items)
            k.rg_analogmon->set_Items(items);
        k.lab_skal->setText(Format(QStringLiteral("%d "), static_cast<int>(volts)) + get_text(tx::volt_equal_141));
    }
    // Outside this state only the texts are set; the values and the scale's suffix are left as
    // they are.
    if (get_state() == prog_update) {
        show_values();
        for (int c = 0; c < 2; ++c)
            set_scale_string(c);
    }
}

void TForm_AnOUT::follow_field(int c)
{
    Channel& k = ch[static_cast<std::size_t>(c)];
    const bool on = k.in_freeadr->isEnabled();
    k.but_minus->setEnabled(on);
    k.but_plus->setEnabled(on);
}

// Only listens: the event always goes on to the base class, so the field still handles its own
// change.
bool TForm_AnOUT::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        for (int c = 0; c < 2; ++c)
            if (watched == ch[static_cast<std::size_t>(c)].in_freeadr)
                follow_field(c);
    return TSetupForm::eventFilter(watched, event);
}

void TForm_AnOUT::reset_window()
{
    // Drops the findings of the last reads, so that they do not carry over when the window is set
    // up again.
    m_numbers_valid = true;
    m_opening_check_failed = false;
}

// A channel other than 0 or 1 still brings up the window; only the page choice is dropped and the
// error is reported at the end. For a window that was already open the result is false, even
// though its page has been switched.
bool menu_analogOUT(int channel)
{
    const bool valid = channel == 0 || channel == 1;
    const bool opened = open_task_window<TForm_AnOUT>(QStringLiteral("analogOUT"), [&](TForm_AnOUT& w) {
        if (valid)
            w.select_page(channel);
    });
    // A window already open shows the page asked for as well.
    if (!opened && valid)
        if (TGlob* g = glob(); g && g->tasklist)
            if (auto* w = qobject_cast<TForm_AnOUT*>(g->tasklist->find(QStringLiteral("analogOUT"))))
                w->select_page(channel);
    if (!valid)
        error_msg(QStringLiteral("Form_AnOut.menu_analogOUT CASE ERROR i_kanal"));
    return opened;
}

}  // namespace tvx
