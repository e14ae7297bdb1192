#include "diag/fehlerprio.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tvx {

namespace {

const QString k_task = QStringLiteral("fehlerprio");
const QString k_dc_bus_task = QStringLiteral("zwischenkreis");
// The text of drive error n is language text k_error_texts + n.
constexpr int k_error_texts = 2100;
const char* const k_word_names[4] = {"errh_prio_field_0", "errh_prio_field_1", "errh_warn_field_0", "errh_warn_field_1"};

// (warn bit, prio bit) of reactions 1..4, and the texts of their column labels.
constexpr bool k_warn[5] = {false, true, true, false, false};
constexpr bool k_prio[5] = {false, true, false, true, false};
const QColor k_red(255, 0, 0);
const QColor k_yellow(255, 255, 0);

std::uint32_t bit_of(int error) { return 1u << ((error - 1) % 32); }
int half_of(int error) { return error > 32 ? 1 : 0; }
bool is_warn_word(int w) { return w == TForm_Fehlerprio::warn0 || w == TForm_Fehlerprio::warn1; }
int half_of_word(int w) { return w == TForm_Fehlerprio::prio1 || w == TForm_Fehlerprio::warn1 ? 1 : 0; }

void set_panel_colour(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    if (pal.color(QPalette::Window) == c)
        return;
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
}

}  // namespace

// The input of one reaction word: the radio buttons of its half as the word they make. A
// change in a half marks both words of the half, so that the half is written as a pair (prio,
// then warn) and read back as a pair.
class TReactionWord : public QWidget, public TDriveInput {
public:
    TReactionWord(TForm_Fehlerprio* form, TForm_Fehlerprio::Word word)
        : QWidget(form), m_form(form), m_word(word),
          m_pair(word == TForm_Fehlerprio::prio0   ? TForm_Fehlerprio::warn0
                 : word == TForm_Fehlerprio::prio1 ? TForm_Fehlerprio::warn1
                 : word == TForm_Fehlerprio::warn0 ? TForm_Fehlerprio::prio0
                                                   : TForm_Fehlerprio::prio1)
    {
        setObjectName(QLatin1String(k_word_names[word]));
        hide();
    }
    bool changed() override
    {
        return m_form->rows_word(m_word) != m_in_step || m_form->rows_word(m_pair) != m_pair_in_step;
    }
    void set_changed(bool changed) override
    {
        m_in_step = changed ? ~m_form->rows_word(m_word) : m_form->rows_word(m_word);
        m_pair_in_step = m_form->rows_word(m_pair);
    }
    TInputValue drive_value() override { return static_cast<std::int64_t>(m_form->rows_word(m_word)); }
    void show_drive_value(const TInputValue&) override {}  // the form shows the rows

private:
    TForm_Fehlerprio* m_form;
    TForm_Fehlerprio::Word m_word;
    TForm_Fehlerprio::Word m_pair;
    std::uint32_t m_in_step = 0;
    std::uint32_t m_pair_in_step = 0;
};

TForm_Fehlerprio::TForm_Fehlerprio(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_Fehlerprio"));
    auto* layout = new QVBoxLayout(this);
    pc_err_prio = new QTabWidget(this);
    pc_err_prio->setObjectName(QStringLiteral("pc_err_prio"));
    layout->addWidget(pc_err_prio);
    for (int p = 0; p < 4; ++p) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("tab_err%1").arg(p + 1));
        page->setMinimumSize(645, 23 * 17 + 50);
        pc_err_prio->addTab(page, QStringLiteral("%1..%2").arg(16 * p + 1).arg(16 * p + 16));
        // Column labels, top to bottom: reactions 1 and 2 on red, 3 and 4 on yellow, each
        // standing over its radio column.
        for (int k = 1; k <= 4; ++k) {
            auto* lab = new QLabel(page);
            const int index = 4 * p + (5 - k);  // lb_prio1 carries reaction 4 on each page
            lab->setObjectName(QStringLiteral("lb_prio%1").arg(index));
            lab->setAutoFillBackground(true);
            set_panel_colour(lab, k <= 2 ? k_red : k_yellow);
            lab->setGeometry(8 + 24 * k - 16, 2 + 16 * (k - 1), 300, 15);
            m_column_labels[static_cast<std::size_t>(index - 1)] = lab;
            // A line of the label's colour runs from the label down to its radio column (the
            // buttons' centre), past the labels further down, which start right of it.
            auto* line = new QFrame(page);
            line->setObjectName(QStringLiteral("ln_prio%1").arg(index));
            line->setAutoFillBackground(true);
            set_panel_colour(line, k <= 2 ? k_red : k_yellow);
            const int centre = 8 + 24 * k - 16 + 17 / 2;
            const int top = lab->geometry().bottom() + 1;
            line->setGeometry(centre - 1, top, 3, 23 + 45 + 4 - top);
        }
        for (int r = 1; r <= 16; ++r) {
            const int n = 16 * p + r;
            auto* row = new QFrame(page);
            row->setObjectName(QStringLiteral("ugb_err_%1_%2").arg(p).arg(r));
            row->setGeometry(8, 23 * r + 45, 625, 23);
            for (int k = 1; k <= 4; ++k) {
                auto* b = new TUpdateRadioButton(row);
                b->setObjectName(QStringLiteral("urb_%1%2_%3").arg(p).arg(r).arg(k));
                b->setGeometry(24 * k - 16, 4, 17, 17);
                m_buttons[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(k - 1)] = b;
            }
            auto* colour = new QFrame(row);
            colour->setObjectName(QStringLiteral("pan_err_typ%1%2").arg(p).arg(r));
            colour->setGeometry(112, 6, 33, 13);
            colour->setAutoFillBackground(true);
            m_colour[static_cast<std::size_t>(n - 1)] = colour;
            auto* number = new QLabel(row);
            number->setObjectName(QStringLiteral("lb_%1_%2").arg(p).arg(r));
            number->setGeometry(162, 4, 93, 16);
            m_number[static_cast<std::size_t>(n - 1)] = number;
            auto* text = new QLabel(row);
            text->setObjectName(QStringLiteral("lb_err_%1%2").arg(p).arg(r));
            text->setGeometry(218, 4, row->width() - 226, 16);
            m_text[static_cast<std::size_t>(n - 1)] = text;
        }
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &TForm_Fehlerprio::cancel);

    // The four words, read in this order at opening and written back in it on Cancel; a
    // change of a half writes its prio word, then its warn word, and reads both back.
    for (int w = prio0; w <= warn1; ++w) {
        TSetupValue v;
        v.object = QLatin1String(k_word_names[w]);
        // A reaction is a bit in the prio word and one in the warn word: one change.
        v.change_group = half_of_word(w);
        const int value = add_value(v);
        m_word_inputs[static_cast<std::size_t>(w)] = new TReactionWord(this, static_cast<Word>(w));
        bind_input(value, m_word_inputs[static_cast<std::size_t>(w)]);
    }
    add_caption(this, tx::error_management_164, cap_no_amp);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    const int column_texts[4] = {tx::warning_not_show_warning_2015, tx::warning_show_warning_2016,
                                 tx::error_controlled_stop_2017, tx::error_immediate_stop_of_2018};
    for (int i = 0; i < 16; ++i)
        add_caption(m_column_labels[static_cast<std::size_t>(i)], column_texts[i % 4]);
    reset_window();
}

TForm_Fehlerprio::~TForm_Fehlerprio()
{
    if (m_reset_dc_bus_on_close)
        if (TGlob* g = glob(); g && g->tasklist)
            g->tasklist->reset_task(k_dc_bus_task);
}

QString TForm_Fehlerprio::error_text(int n) const
{
    const TGlob* g = glob();
    const TDevice_support* ds = g ? g->device_support.get() : nullptr;
    QString t = get_text(k_error_texts + n);
    if (n >= 49 && n <= 51 && !(ds && ds->support(0)))
        t.clear();
    if (n == 17 && !(ds && (ds->get_platform() == 1 || ds->get_platform() == 4)))
        t.clear();
    return t.isEmpty() ? get_text(tx::unknown_error_1342) : t;
}

void TForm_Fehlerprio::strings()
{
    for (int n = 1; n <= k_errors; ++n) {
        m_number[static_cast<std::size_t>(n - 1)]->setText(get_text(tx::no_238) + QStringLiteral(" %1:").arg(n));
        m_text[static_cast<std::size_t>(n - 1)]->setText(QLatin1Char(' ') + error_text(n));
    }
}

void TForm_Fehlerprio::reset_window()
{
    for (auto& row : m_buttons)
        for (TUpdateRadioButton* b : row)
            b->setEnabled(false);
}

void TForm_Fehlerprio::first_read_done()
{
    for (auto& row : m_buttons)
        for (TUpdateRadioButton* b : row)
            b->setEnabled(true);
}

TUpdateRadioButton* TForm_Fehlerprio::button(int error, int reaction) const
{
    return m_buttons[static_cast<std::size_t>(error - 1)][static_cast<std::size_t>(reaction - 1)];
}

int TForm_Fehlerprio::reaction_of(bool warn, bool prio)
{
    for (int k = 1; k <= 4; ++k)
        if (k_warn[k] == warn && k_prio[k] == prio)
            return k;
    return 4;
}

void TForm_Fehlerprio::show_reaction(int n)
{
    const int h = half_of(n);
    const bool warn = word(h == 0 ? warn0 : warn1) & bit_of(n);
    const bool prio = word(h == 0 ? prio0 : prio1) & bit_of(n);
    const int k = reaction_of(warn, prio);
    button(n, k)->setChecked(true);
    set_panel_colour(colour_panel(n), k <= 2 ? k_red : k_yellow);
}

std::uint32_t TForm_Fehlerprio::rows_word(Word w) const
{
    // A row with no checked button (before the first reading) keeps the word's bit.
    std::uint32_t out = word(w);
    const int half = half_of_word(w);
    for (int n = 32 * half + 1; n <= 32 * half + 32; ++n) {
        for (int k = 1; k <= 4; ++k) {
            if (!button(n, k)->isChecked())
                continue;
            const bool on = is_warn_word(w) ? k_warn[k] : k_prio[k];
            out = on ? out | bit_of(n) : out & ~bit_of(n);
        }
    }
    return out;
}

void TForm_Fehlerprio::take_inputs()
{
    for (int w = prio0; w <= warn1; ++w)
        work[static_cast<std::size_t>(w)].set = rows_word(static_cast<Word>(w));
    for (int n = 1; n <= k_errors; ++n)
        for (int k = 1; k <= 4; ++k)
            if (button(n, k)->isChecked())
                set_panel_colour(colour_panel(n), k <= 2 ? k_red : k_yellow);
}

bool TForm_Fehlerprio::half_changed(int half) const
{
    return is_changed(half == 0 ? prio0 : prio1) || is_changed(half == 0 ? warn0 : warn1);
}

// The rows of a half from the words; a half the user changed meanwhile keeps the entry, to
// be written on the next dispatch.
void TForm_Fehlerprio::show_half(int half)
{
    if (half_changed(half))
        return;
    for (int n = 32 * half + 1; n <= 32 * half + 32; ++n)
        show_reaction(n);
    clear_mark(half == 0 ? prio0 : prio1);
    clear_mark(half == 0 ? warn0 : warn1);
}

void TForm_Fehlerprio::show_values()
{
    show_half(0);
    show_half(1);
}

void TForm_Fehlerprio::reread_done(int value)
{
    show_half(half_of_word(value));
    if (TGlob* g = glob(); g && g->tasklist)
        g->tasklist->reset_task(k_dc_bus_task);
}

void TForm_Fehlerprio::cancel()
{
    CancelBtnClick();
    m_reset_dc_bus_on_close = restoring;
}

void menu_fehlerprio()
{
    open_task_window<TForm_Fehlerprio>(k_task);
}

}  // namespace tvx
