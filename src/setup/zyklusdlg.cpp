/*
 * Shows four cycle times that build on one another, each higher one being a factor times the one
 * below, and lets the user change the base time and the three factors. One page holds the internal
 * values the drive works with, the other the set values with their inputs. The constructor builds
 * both pages, registers seven values and binds the four that can be edited; take_inputs() and
 * show_values() convert between the working record and the controls. The three higher times are
 * never calculated here but read from the drive, so on_write() marks all levels above a written
 * one for reading. The settings page stays hidden until the user asks for it.
 */
#include "setup/zyklusdlg.h"

#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "setup/setuprows.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tvx {

namespace {

constexpr int k_kind_time = 14;
// Indexed by the v_ constants, by the constructor's loop as well as by set_ranges(), so a new
// value needs its name at the matching position.
const char* const k_objects[TForm_zyklusDlg::v_count] = {
    "currc_cyc_time_currc", "currc_cyc_time_spdc", "currc_cyc_time_posc", "currc_cyc_time_ipo",
    "currc_cyc_fact_spdc",  "currc_cyc_fact_posc", "currc_cyc_fact_ipo",
};

double time_factor() { return glob()->phys_units_neu->get_factor(k_kind_time); }
// Cycle times count 0.1 µs on the drive.
double to_us(std::uint32_t raw) { return raw * 1000.0 / time_factor(); }
// Left-aligned in eight places, so the unit stays in the same column for short and long numbers as
// far as the font allows.
QString time_text(std::uint32_t raw) { return Format(" %-8.1f µs", to_us(raw)); }
QString factor_text(std::uint32_t raw) { return Format(" %-8d", static_cast<int>(raw)); }
// Halves to even, as every conversion of a display value to a drive value.
std::uint32_t rounded(double x) { return x <= 0 ? 0u : static_cast<std::uint32_t>(std::nearbyint(x)); }

// For the formula signs, which are the same in each language and so get no caption entry.
QLabel* fixed(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// A sunken field for a time the user can see but not edit, on the settings page.
QLabel* set_value_panel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(90);
    return l;
}

}  // namespace

TForm_zyklusDlg::TForm_zyklusDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_zyklusDlg"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Both pages have to exist before the connections and bindings below, because make_page()
    // creates the button and the inputs these use.
    Tab_ist = make_page(false);
    Tab_ref = make_page(true);
    PageControl1->addTab(Tab_ist, QString());
    PageControl1->addTab(Tab_ref, QString());

    but_Save_Reset = new QPushButton(this);
    but_Save_Reset->setObjectName(QStringLiteral("but_Save_Reset"));
    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    auto* buttons = make_button_row(OKBtn, CancelBtn, HelpBtn);
    buttons->insertWidget(0, but_Save_Reset);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });
    connect(but_settings, &QPushButton::clicked, this, [this] { but_settingsClick(); });
    connect(but_Save_Reset, &QPushButton::clicked, this, [this] { but_Save_ResetClick(); });
    // Connected only after the tabs are added: adding the first tab already changes the current
    // index and would otherwise run show_warning() during construction.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

    // The loop index becomes the index of the value in the working record, which is why the names
    // have to follow the v_ constants. Each value is read with its internal counterpart, which the
    // first page shows.
    for (int i = 0; i < v_count; ++i) {
        TSetupValue v;
        v.object = QString::fromLatin1(k_objects[i]);
        v.read_intern = true;
        add_value(v);
    }
    // Only the base time and the three factors are inputs. The times tn, tx and tp have no
    // binding, since they follow from these four.
    bind_input(v_ti, in_time_currc_ref);
    bind_input(v_fact_spdc, in_fact_spdc_ref);
    bind_input(v_fact_posc, in_fact_posc_ref);
    bind_input(v_fact_ipo, in_fact_ipo_ref);
    // Each level reads set values only: the internal ones change only with a restart.
    set_reread(v_ti, {{v_ti, ReadKind::value}});
    // A factor is read back together with the time it produces, for instance the speed
    // controller's factor with tn. The levels above it are added by on_write().
    set_reread(v_fact_spdc, {{v_fact_spdc, ReadKind::value}, {v_tn, ReadKind::value}});
    set_reread(v_fact_posc, {{v_fact_posc, ReadKind::value}, {v_tx, ReadKind::value}});
    set_reread(v_fact_ipo, {{v_fact_ipo, ReadKind::value}, {v_tp, ReadKind::value}});
    set_rules({TSetupRule::inputs, TSetupRule::rereads, TSetupRule::restoring, TSetupRule::ok,
               TSetupRule::save_reset, TSetupRule::close});
    set_help_topic(90);

    add_caption(this, tx::cycle_times_155);
    add_caption(Tab_ist, tx::actual_values_551, cap_no_amp);
    add_caption(Tab_ref, tx::setpoints_126, cap_no_amp);
    add_caption(but_settings, tx::settings_18);
    add_caption(gb_warnung, tx::attention_1415);
    add_caption(Lab_Warnung, tx::these_settings_become_only_1922);
    add_caption(but_Save_Reset, tx::save_reset_1925);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

// Builds either page on the same grid: name, left half of the formula, factor, right half, time.
// With settings false it creates the internal-value labels and the settings button, with true the
// inputs, the set-value panels and the warning; each call leaves the other page's members alone.
// The page starts without a parent, and the tab widget takes ownership when it is added.
QWidget* TForm_zyklusDlg::make_page(bool settings)
{
    auto* page = new QWidget;
    page->setObjectName(settings ? QStringLiteral("Tab_ref") : QStringLiteral("Tab_ist"));
    auto* grid = new QGridLayout;
    const char* const suffix = settings ? "_ref" : "_ist";
    // The suffix keeps the object names of the two pages apart, as both have the same row labels.
    const auto named = [&](QLabel* l, const char* name) {
        l->setObjectName(QString::fromLatin1(name) + QString::fromLatin1(suffix));
        return l;
    };
    QLabel* rows[4] = {named(new QLabel(page), "Lab_time_currc"), named(new QLabel(page), "Lab_fact_spdc"),
                       named(new QLabel(page), "Lab_fact_posc"), named(new QLabel(page), "Lab_fact_ipo")};
    const int row_texts[4] = {tx::current_controller_442, tx::speed_controller_200, tx::position_controller_256,
                              tx::interpolation_computation_ipo_1923};
    QLabel* factors = named(new QLabel(page), "Lab_Faktoren");
    QLabel* times = named(new QLabel(page), "Lab_Zeiten");
    add_caption(factors, tx::factors_1924);
    add_caption(times, tx::cycle_times_155);
    grid->addWidget(factors, 0, 2);
    grid->addWidget(times, 0, 4);
    // Read across a row, the two halves and the factor between them form the equation, such as "tn
    // = 2 * ti". With ti at 62.5 µs and factors of 2, 2 and 4, tn is 125 µs, tx 250 µs and tp 1000
    // µs. The first row is the base time and has no factor.
    const char* const left[4] = {"", "tn   =", "tx   =", "tp   ="};
    const char* const right[4] = {"ti", "*   ti   =", "*   tn   =", "*   tx   ="};
    for (int r = 0; r < 4; ++r) {
        add_caption(rows[r], row_texts[r]);
        grid->addWidget(rows[r], r + 1, 0);
        grid->addWidget(fixed(left[r], page), r + 1, 1);
        grid->addWidget(fixed(right[r], page), r + 1, 3);
    }
    if (!settings) {
        // What the drive works with: the internal values, on green.
        const int time_of[4] = {v_ti, v_tn, v_tx, v_tp};
        // One entry shorter than the times because the base row has no factor, so row r uses entry
        // r - 1 and row 0 leaves the loop body early.
        const int fact_of[3] = {v_fact_spdc, v_fact_posc, v_fact_ipo};
        for (int r = 0; r < 4; ++r) {
            lab_intern[time_of[r]] = new QLabel(page);
            TActPanel* p = make_internal_panel(lab_intern[time_of[r]], page);
            p->setObjectName(QStringLiteral("pan_time"));
            add_internal_panel(p);
            grid->addWidget(p, r + 1, 4);
            if (r == 0)
                continue;
            lab_intern[fact_of[r - 1]] = new QLabel(page);
            TActPanel* f = make_internal_panel(lab_intern[fact_of[r - 1]], page);
            f->setObjectName(QStringLiteral("pan_fac"));
            add_internal_panel(f);
            grid->addWidget(f, r + 1, 2);
        }
        but_settings = new QPushButton(page);
        but_settings->setObjectName(QStringLiteral("but_settings"));
        grid->addWidget(but_settings, 5, 0, 1, 2, Qt::AlignLeft);
    } else {
        in_time_currc_ref = new Tscrollnumber(page);
        in_time_currc_ref->setObjectName(QStringLiteral("in_time_currc_ref"));
        in_time_currc_ref->set_Fraktal(1);
        in_time_currc_ref->set_PostString(QStringLiteral(" µs"));
        // Pointers to the members, so that the loop can fill all three inputs; the names below
        // have to keep the same order.
        Tscrollnumber** facts[3] = {&in_fact_spdc_ref, &in_fact_posc_ref, &in_fact_ipo_ref};
        const char* const names[3] = {"in_fact_spdc_ref", "in_fact_posc_ref", "in_fact_ipo_ref"};
        for (int i = 0; i < 3; ++i) {
            auto* in = new Tscrollnumber(page);
            in->setObjectName(QString::fromLatin1(names[i]));
            in->set_Fraktal(0);
            in->set_SmallChange(1);
            in->set_LargeChange(10);
            *facts[i] = in;
            // Grid row 0 holds the headings and row 1 the base time, so the first factor sits in
            // row 2.
            grid->addWidget(in, i + 2, 2);
            // Named in messages by its controller's row, not by the formula beside it ("tx =").
            rows[i + 1]->setBuddy(in);
        }
        grid->addWidget(in_time_currc_ref, 1, 4);
        rows[0]->setBuddy(in_time_currc_ref);
        pan_time_spdc_ref = set_value_panel(page);
        pan_time_posc_ref = set_value_panel(page);
        pan_time_ipo_ref = set_value_panel(page);
        pan_time_spdc_ref->setObjectName(QStringLiteral("pan_time_spdc_ref"));
        pan_time_posc_ref->setObjectName(QStringLiteral("pan_time_posc_ref"));
        pan_time_ipo_ref->setObjectName(QStringLiteral("pan_time_ipo_ref"));
        grid->addWidget(pan_time_spdc_ref, 2, 4);
        grid->addWidget(pan_time_posc_ref, 3, 4);
        grid->addWidget(pan_time_ipo_ref, 4, 4);

        gb_warnung = new QGroupBox(page);
        gb_warnung->setObjectName(QStringLiteral("gb_warnung"));
        Lab_Warnung = new QLabel(gb_warnung);
        Lab_Warnung->setWordWrap(true);
        // Without this the label would not paint its own background and the yellow would not show.
        Lab_Warnung->setAutoFillBackground(true);
        QPalette yellow = Lab_Warnung->palette();
        yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
        Lab_Warnung->setPalette(yellow);
        auto* w = new QVBoxLayout(gb_warnung);
        w->addWidget(Lab_Warnung);
        // Hidden from the start; show_warning() decides whether it appears.
        gb_warnung->setVisible(false);
        grid->addWidget(gb_warnung, 5, 0, 1, 5);
    }
    // The empty sixth column takes up spare width, so the formula columns stay close together when
    // the window is widened.
    grid->setColumnStretch(5, 1);
    auto* v = new QVBoxLayout(page);
    v->addLayout(grid);
    v->addStretch(1);
    return page;
}

void TForm_zyklusDlg::take_inputs()
{
    // Reverses to_us(): with a factor of 10000, 62.5 µs gives 62.5 * 10000 / 1000 = 625 counts. A
    // zero or negative input becomes 0, and halves go to the even neighbour, so 2.5 counts become
    // 2 and 3.5 become 4.
    work[v_ti].set = rounded(in_time_currc_ref->Value() * time_factor() / 1000.0);
    work[v_fact_spdc].set = rounded(in_fact_spdc_ref->Value());
    work[v_fact_posc].set = rounded(in_fact_posc_ref->Value());
    work[v_fact_ipo].set = rounded(in_fact_ipo_ref->Value());
}

// The settings page is filled from the set values and the first page from the internal ones. The
// two can differ, because a new setting reaches the internal values only with a restart.
void TForm_zyklusDlg::show_values()
{
    show_input(v_ti, [this] { in_time_currc_ref->set_Value(to_us(work[v_ti].set)); });
    show_input(v_fact_spdc, [this] { in_fact_spdc_ref->set_Value(work[v_fact_spdc].set); });
    show_input(v_fact_posc, [this] { in_fact_posc_ref->set_Value(work[v_fact_posc].set); });
    show_input(v_fact_ipo, [this] { in_fact_ipo_ref->set_Value(work[v_fact_ipo].set); });
    // A time or factor the drive did not give shows nothing, with the reason as its tip.
    const std::pair<QLabel*, int> set_times[3] = {{pan_time_spdc_ref, v_tn}, {pan_time_posc_ref, v_tx}, {pan_time_ipo_ref, v_tp}};
    for (const auto& [panel, i] : set_times)
        show_if_read(panel, value_unread(i) ? unread_reason(i) : QString(), [&] { panel->setText(time_text(work[i].set)); });
    // Times and factors run in separate loops only because their texts differ: one decimal and a
    // unit for a time, a whole number for a factor.
    for (int i : {v_ti, v_tn, v_tx, v_tp})
        show_intern(i, lab_intern[i], [&] { lab_intern[i]->setText(time_text(work[i].intern)); });
    for (int i : {v_fact_spdc, v_fact_posc, v_fact_ipo})
        show_intern(i, lab_intern[i], [&] { lab_intern[i]->setText(factor_text(work[i].intern)); });
}

void TForm_zyklusDlg::set_ranges()
{
    TGlob& g = *glob();
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    in_time_currc_ref->set_silent(true);
    // When the limits cannot be had, the control keeps those it has. The limits are raw counts and
    // are converted like the value itself.
    if (g.get_borderlimits_lw(QString::fromLatin1(k_objects[v_ti]), lo, hi)) {
        in_time_currc_ref->set_MinValue(to_us(lo));
        in_time_currc_ref->set_MaxValue(to_us(hi));
    }
    in_time_currc_ref->autoscale_fine(10);
    in_time_currc_ref->set_silent(false);
    const std::pair<Tscrollnumber*, int> facts[3] = {
        {in_fact_spdc_ref, v_fact_spdc}, {in_fact_posc_ref, v_fact_posc}, {in_fact_ipo_ref, v_fact_ipo}};
    // lo and hi are shared by all rounds, but they are used only after a successful lookup, so the
    // limits of one factor cannot slip into the next. Factors have no unit and go in unconverted.
    for (const auto& [in, value] : facts) {
        in->set_silent(true);
        if (g.get_borderlimits_lw(QString::fromLatin1(k_objects[value]), lo, hi)) {
            in->set_MinValue(lo);
            in->set_MaxValue(hi);
        }
        in->set_silent(false);
    }
}

void TForm_zyklusDlg::first_read_done()
{
    // The way to the settings opens only now, after the first read; reset_window() closes it
    // again.
    but_settings->setEnabled(true);
    // The green internal-value panels follow the expert items, as in every setup window (the
    // engine shows them).
    gb_warnung->setVisible(false);
    but_Save_Reset->setVisible(false);
}

void TForm_zyklusDlg::reset_window()
{
    but_settings->setEnabled(false);
    gb_warnung->setVisible(false);
    but_Save_Reset->setVisible(false);
    // Until the user asks for the settings again, only the actual values show.
    PageControl1->setCurrentIndex(0);
    // The first page is made current before the second is hidden, so the tab widget never has to
    // choose another page by itself.
    PageControl1->setTabVisible(1, false);
}

void TForm_zyklusDlg::on_write(int value)
{
    // The higher cycle times are products of the lower ones: every level above is read too.
    const int levels[4] = {v_ti, v_fact_spdc, v_fact_posc, v_fact_ipo};
    // The levels run from the base time upwards, and the flag turns true only after the written
    // one has been passed, so that one is not marked itself. Writing v_fact_spdc marks the factors
    // of tx and tp; writing v_ti marks all three factors; writing v_fact_ipo marks nothing.
    // Marking a factor is enough, because its read-back list includes its time.
    bool above = false;
    for (int level : levels) {
        if (above)
            reread_pending[static_cast<std::size_t>(level)] = true;
        if (level == value)
            above = true;
    }
}

void TForm_zyklusDlg::but_settingsClick()
{
    error_msg(get_text(tx::warning_input_of_cycle_711));
    // The tab has to be visible before it can be made current.
    PageControl1->setTabVisible(1, true);
    PageControl1->setCurrentIndex(1);
    // The page change reaches show_warning() through the signal as well; the direct call makes the
    // result independent of it.
    show_warning();
}

void TForm_zyklusDlg::PageControl1Change() { show_warning(); }

// Whether the warning and the Save & Reset button show depends on the communication mode alone,
// not on the page. The warning sits on the settings page, the button in the row below both pages.
// Showing or hiding them changes the space needed, so the window is fitted last.
void TForm_zyklusDlg::show_warning()
{
    const bool serial = proc().get_com_mode() == cm_serial;
    gb_warnung->setVisible(serial);
    but_Save_Reset->setVisible(serial);
    fit_window();
}

bool menu_zykluszeiten()
{
    return open_task_window<TForm_zyklusDlg>(QStringLiteral("zykluszeiten"));
}

}  // namespace tvx
