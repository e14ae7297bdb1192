#include "diag/fehlerprio.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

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

// Steps of the update cycle.
enum : std::int32_t {
    st_idle = 0,
    st_write = 10,     // prio then warn word of m_half: 10/11, 12/13
    st_readback = 20,  // 20/21, 22/23
    st_restore = 40,   // + 2 × word
};

std::uint32_t bit_of(int error) { return 1u << ((error - 1) % 32); }
int half_of(int error) { return error > 32 ? 1 : 0; }

void set_panel_colour(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    if (pal.color(QPalette::Window) == c)
        return;
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
}

}  // namespace

TForm_Fehlerprio::TForm_Fehlerprio(QWidget* parent) : tUpdateForm(parent)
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
    connect(OKBtn, &QPushButton::clicked, this, &TForm_Fehlerprio::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TForm_Fehlerprio::CancelBtnClick);

    m_captions.push_back({this, tx::error_management_164, cap_no_amp});
    m_captions.push_back({OKBtn, tx::ok_1169});
    m_captions.push_back({CancelBtn, tx::cancel_1166});
    const int column_texts[4] = {tx::warning_not_show_warning_2015, tx::warning_show_warning_2016,
                                 tx::error_controlled_stop_2017, tx::error_immediate_stop_of_2018};
    for (int i = 0; i < 16; ++i)
        m_captions.push_back({m_column_labels[static_cast<std::size_t>(i)], column_texts[i % 4]});
    win_reset();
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

void TForm_Fehlerprio::set_strings()
{
    apply_captions(m_captions);
    for (int n = 1; n <= k_errors; ++n) {
        m_number[static_cast<std::size_t>(n - 1)]->setText(get_text(tx::no_238) + QStringLiteral(" %1:").arg(n));
        m_text[static_cast<std::size_t>(n - 1)]->setText(QLatin1Char(' ') + error_text(n));
    }
}

void TForm_Fehlerprio::win_reset()
{
    for (auto& row : m_buttons)
        for (TUpdateRadioButton* b : row)
            b->setEnabled(false);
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
    const bool warn = m_words[h == 0 ? warn0 : warn1] & bit_of(n);
    const bool prio = m_words[h == 0 ? prio0 : prio1] & bit_of(n);
    const int k = reaction_of(warn, prio);
    button(n, k)->setChecked(true);
    set_panel_colour(colour_panel(n), k <= 2 ? k_red : k_yellow);
}

void TForm_Fehlerprio::take_reaction(int n)
{
    for (int k = 1; k <= 4; ++k) {
        if (!button(n, k)->isChecked())
            continue;
        const int h = half_of(n);
        for (const auto& [w, on] : {std::pair{h == 0 ? warn0 : warn1, k_warn[k]}, std::pair{h == 0 ? prio0 : prio1, k_prio[k]}}) {
            std::uint32_t& word = m_words[static_cast<std::size_t>(w)];
            word = on ? word | bit_of(n) : word & ~bit_of(n);
        }
        set_panel_colour(colour_panel(n), k <= 2 ? k_red : k_yellow);
        return;
    }
}

void TForm_Fehlerprio::sync_words(int direction)
{
    for (int n = 1; n <= k_errors; ++n) {
        if (direction == 1)
            show_reaction(n);
        else
            take_reaction(n);
    }
}

bool TForm_Fehlerprio::half_changed(int half) const
{
    for (int n = 32 * half + 1; n <= 32 * half + 32; ++n)
        for (int k = 1; k <= 4; ++k)
            if (button(n, k)->changed())
                return true;
    return false;
}

bool TForm_Fehlerprio::low_changed() const { return half_changed(0); }

void TForm_Fehlerprio::clear_marks(int half)
{
    for (int n = 32 * half + 1; n <= 32 * half + 32; ++n)
        for (int k = 1; k <= 4; ++k)
            button(n, k)->set_changed(false);
}

void TForm_Fehlerprio::enable_half(int half, bool on)
{
    pc_err_prio->widget(2 * half)->setEnabled(on);
    pc_err_prio->widget(2 * half + 1)->setEnabled(on);
}

void TForm_Fehlerprio::CancelBtnClick()
{
    TGlob* g = glob();
    if (written && g && g->commproc && g->commproc->online_or_file()) {
        msg_restore();
        m_words = m_copy;
        m_readback = m_readback_copy;
        sync_words(1);
        restoring = true;
    } else {
        close_request = true;
    }
}

std::uint8_t TForm_Fehlerprio::ser_Update()
{
    TGlob* g = glob();
    if (!g || !g->commproc)
        return 0;
    if (state == prog_read_basic) {
        read_basic_step();
        return 0;
    }
    if (what_ctr == st_idle && !restoring && (m_ok || close_request))
        return 1;
    update_step();
    return what_ctr == st_idle && restoring ? (restoring = false, 1) : 0;
}

void TForm_Fehlerprio::read_basic_step()
{
    TCommProc& p = *glob()->commproc;
    const int w = what_ctr / 2;
    if (what_ctr < 8) {
        if (what_ctr % 2 == 0) {
            p.read_c_obj(handle(), what_ctr, QLatin1String(k_word_names[w]));
        } else {
            std::uint32_t v = 0;
            if (p.read_c_obj_lw_ok(what_ctr, v))
                m_words[static_cast<std::size_t>(w)] = v;
        }
        return;
    }
    if (what_ctr != 8) {
        badstate();
        return;
    }
    m_copy = m_words;
    m_readback_copy = m_readback;
    for (auto& row : m_buttons)
        for (TUpdateRadioButton* b : row)
            b->setEnabled(true);
    sync_words(1);
    m_readback = {};
    set_state(prog_update, what_ctr);
    what_ctr = st_idle;
    clear_marks(0);
    clear_marks(1);
}

void TForm_Fehlerprio::update_step()
{
    TGlob& g = *glob();
    TCommProc& p = *g.commproc;
    switch (what_ctr) {
    case st_idle:
        if (restoring) {
            m_restore = 0;
            what_ctr = st_restore;
            return;
        }
        for (int half = 0; half < 2; ++half) {
            if (half_changed(half)) {
                written = true;
                enable_half(half, false);
                clear_marks(half);
                m_readback[static_cast<std::size_t>(half)] = true;
                sync_words(0);
                m_half = half;
                what_ctr = st_write;
                return;
            }
            if (m_readback[static_cast<std::size_t>(half)]) {
                m_half = half;
                what_ctr = st_readback;
                return;
            }
        }
        return;
    case st_write:
    case st_write + 2: {
        const Word w = what_ctr == st_write ? (m_half == 0 ? prio0 : prio1) : (m_half == 0 ? warn0 : warn1);
        p.write_c_obj_lw(handle(), what_ctr, QLatin1String(k_word_names[w]), m_words[w]);
        return;
    }
    case st_write + 1:
    case st_write + 3:
        if (p.answer_ok(what_ctr) && what_ctr == st_write + 4)
            what_ctr = st_idle;
        return;
    case st_readback:
    case st_readback + 2: {
        const Word w = what_ctr == st_readback ? (m_half == 0 ? prio0 : prio1) : (m_half == 0 ? warn0 : warn1);
        p.read_c_obj(handle(), what_ctr, QLatin1String(k_word_names[w]));
        return;
    }
    case st_readback + 1:
    case st_readback + 3: {
        const Word w = what_ctr == st_readback + 1 ? (m_half == 0 ? prio0 : prio1) : (m_half == 0 ? warn0 : warn1);
        std::uint32_t v = 0;
        if (!p.read_c_obj_lw_ok(what_ctr, v))
            return;
        m_words[w] = v;
        if (what_ctr != st_readback + 4)
            return;
        if (!low_changed())
            sync_words(1);
        m_readback[static_cast<std::size_t>(m_half)] = false;
        enable_half(m_half, true);
        if (g.tasklist)
            g.tasklist->reset_task(k_dc_bus_task);
        what_ctr = st_idle;
        return;
    }
    default:
        if (what_ctr >= st_restore && what_ctr < st_restore + 8) {
            const int w = (what_ctr - st_restore) / 2;
            if ((what_ctr - st_restore) % 2 == 0) {
                p.write_c_obj_lw(handle(), what_ctr, QLatin1String(k_word_names[w]), m_words[static_cast<std::size_t>(w)]);
                return;
            }
            if (p.answer_ok(what_ctr) && what_ctr == st_restore + 8) {
                if (g.tasklist)
                    g.tasklist->reset_task(k_dc_bus_task);
                what_ctr = st_idle;  // ser_Update closes the dialog
            }
            return;
        }
        badstate();
        return;
    }
}

void menu_fehlerprio()
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return;
    g->tasklist->melden(new TForm_Fehlerprio, true, k_task);
}

}  // namespace tvx
