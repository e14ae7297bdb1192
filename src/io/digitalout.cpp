#include "io/digitalout.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "io/lampoverview.h"
#include "ui/formrows.h"
#include "ui/listcombobox.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

constexpr int k_feature_course_program = 3;
constexpr int k_feature_output_functions = 9;
const QString k_word = QStringLiteral("ioh_dout2_1_func");

// The byte of each output in the word.
constexpr int k_shift[2] = {8, 0};
constexpr std::uint32_t k_mask[2] = {0xFF00u, 0x00FFu};

// The list of both boxes: function code and text, in list order; the last two only with
// their feature.
struct Function {
    int code;
    int text;
    int feature;  // 0: always
};
const Function k_functions[] = {
    {0, tx::off_114, 0},
    {1, tx::output_stage_active_262, 0},
    {2, tx::i2t_motor_servo_441, 0},
    {3, tx::warning_2007, 0},
    {4, tx::following_error_291, 0},
    {5, tx::remaining_distance_message_2008, 0},
    {6, tx::target_reached_264, 0},
    {7, tx::homing_mode_complete_2009, 0},
    {12, tx::on_113, 0},
    {9, tx::declared_speed_achieved_290, 0},
    {8, tx::course_program_1461, k_feature_course_program},
    {10, tx::collective_error_2012, k_feature_output_functions},
};

// The codes whose signal has a window of its own to set it up.
bool has_settings(int code) { return code >= 4 && code <= 9; }

QLabel* fixed_panel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumWidth(240);
    return l;
}

}  // namespace

TForm_DigitalOUT::TForm_DigitalOUT(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TForm_DigitalOUT"));

    gb_standard = new QGroupBox(this);
    auto* grid = new QGridLayout(gb_standard);
    for (int i = 0; i < 4; ++i) {
        lab_dout[i] = new QLabel(QStringLiteral("DOUT%1 :").arg(i), gb_standard);
        grid->addWidget(lab_dout[i], i, 0);
    }
    pan_dout0 = fixed_panel(gb_standard);
    pan_dout3 = fixed_panel(gb_standard);
    grid->addWidget(pan_dout0, 0, 1);
    grid->addWidget(pan_dout3, 3, 1);
    for (int k = 0; k < 2; ++k) {
        cob_dout[k] = new TClosedListCombobox(gb_standard);
        cob_dout[k]->setObjectName(QStringLiteral("cob_dout%1").arg(k + 1));
        but_dout[k] = new QPushButton(QStringLiteral("..."), gb_standard);
        but_dout[k]->setObjectName(QStringLiteral("but_dout%1").arg(k + 1));
        but_dout[k]->setFixedWidth(but_dout[k]->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
        // Keeps the column when hidden, so the boxes do not jump.
        QSizePolicy p = but_dout[k]->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        but_dout[k]->setSizePolicy(p);
        grid->addWidget(cob_dout[k], k + 1, 1);
        grid->addWidget(but_dout[k], k + 1, 2);
        connect(but_dout[k], &QPushButton::clicked, this, [this, k] { But_DOUTClick(k); });
    }
    grid->setColumnStretch(1, 1);

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_standard);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // Each output is its own byte of the one word: a choice writes only that byte.
    for (int k = 0; k < 2; ++k) {
        TSetupValue v;
        v.object = k_word;
        v.shared_mask = k_mask[k];
        v.read_set = k == 0;  // the word is read once
        add_value(v);
        bind_input(k, cob_dout[k]);
    }
    // Both bytes are read back and shown together.
    set_reread(v_dout2, {{v_dout2, ReadKind::value}});
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close});

    add_caption(this, tx::digital_outputs_216);
    add_caption(gb_standard, tx::standard_outputs_1479);
    add_caption(pan_dout0, tx::controller_ready_for_operation_229);
    add_caption(pan_dout3, tx::holding_brake_unlock_2010);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);

    for (int k = 0; k < 2; ++k)
        but_dout[k]->setEnabled(false);
    build_lists();
}

void TForm_DigitalOUT::build_lists()
{
    TGlob* g = glob();
    for (TClosedListCombobox* box : cob_dout) {
        const int index = box->currentIndex();
        const bool changed = box->changed();
        const QSignalBlocker block(box);
        box->clear();
        for (const Function& f : k_functions)
            if (!f.feature || (g && g->has_feature(f.feature)))
                box->addItem(remove_char(QLatin1Char('&'), get_text(f.text)), f.code);
        box->setCurrentIndex(index < box->count() ? index : -1);
        box->set_changed(changed);
    }
}

void TForm_DigitalOUT::strings()
{
    // The features may have changed with the drive: the lists follow them.
    build_lists();
}

void TForm_DigitalOUT::reset_window()
{
    TGlob* g = glob();
    m_dev_4386 = g && g->device_support && g->device_support->get_device_type() == TDevice_support::device_1122;
    // This device has only DOUT0.
    for (int i = 1; i < 4; ++i)
        lab_dout[i]->setVisible(!m_dev_4386);
    pan_dout3->setVisible(!m_dev_4386);
    for (int k = 0; k < 2; ++k) {
        cob_dout[k]->setVisible(!m_dev_4386);
        but_dout[k]->setEnabled(false);
    }
}

void TForm_DigitalOUT::first_read_done()
{
    // One read gave the whole word; both outputs start from it.
    work[v_dout2] = work[v_dout1];
    copy_opening(v_dout2, v_dout1);
    for (QPushButton* b : but_dout)
        b->setEnabled(true);
}

int TForm_DigitalOUT::shown_code(int value) const
{
    const QVariant data = cob_dout[value]->currentData();
    return data.isValid() ? data.toInt() : -1;
}

void TForm_DigitalOUT::show_button(int value)
{
    const int code = static_cast<int>((work[static_cast<std::size_t>(value)].set & k_mask[value]) >> k_shift[value]);
    but_dout[value]->setVisible(!m_dev_4386 && has_settings(code));
}

void TForm_DigitalOUT::set_outputsel(int value)
{
    const int code = static_cast<int>((work[static_cast<std::size_t>(value)].set & k_mask[value]) >> k_shift[value]);
    show_input(value, [&] {
        // A code the list does not hold (unknown, or its feature is missing) shows no choice.
        cob_dout[value]->setCurrentIndex(cob_dout[value]->findData(code));
    });
    show_button(value);
}

void TForm_DigitalOUT::show_values()
{
    set_outputsel(v_dout1);
    set_outputsel(v_dout2);
}

void TForm_DigitalOUT::take_inputs()
{
    for (int k = 0; k < 2; ++k) {
        const int code = shown_code(k);
        if (code < 0)
            continue;  // no choice leaves the byte as it is
        set_bits_masked(work[static_cast<std::size_t>(k)].set, k_mask[k], static_cast<std::uint32_t>(code) << k_shift[k]);
    }
}

void TForm_DigitalOUT::take_read_word(int value)
{
    // The word read back holds both outputs.
    const std::uint32_t word = work[static_cast<std::size_t>(value)].set;
    work[v_dout1].set = work[v_dout2].set = word;
}

void TForm_DigitalOUT::reread_done(int value)
{
    take_read_word(value);
    show_values();
}

void TForm_DigitalOUT::reread_finished(int value)
{
    take_read_word(value);
    if (TGlob* g = glob())
        g->reset_dout_din_dialogs();
}

void TForm_DigitalOUT::add_after_restore(TDriveSequence& seq)
{
    seq.local([] {
        if (TGlob* g = glob())
            g->reset_dout_din_dialogs();
    });
}

void TForm_DigitalOUT::But_DOUTClick(int value)
{
    switch (shown_code(value)) {
    case 4: open_task(QStringLiteral("meldung"), 5); break;
    case 5: open_task(QStringLiteral("position")); break;
    case 6: open_task(QStringLiteral("meldung"), 2); break;
    case 7: open_task(QStringLiteral("refpos")); break;
    case 8: open_task(QStringLiteral("wegprogramm")); break;
    case 9: open_task(QStringLiteral("meldung"), 1); break;
    case -1: error_msg(QStringLiteral("Form_digitalOUT.but_DOUTClick CASE ERROR i_tmpindex")); break;
    default: break;  // the signal needs no settings
    }
}

bool menu_digitalOUT()
{
    if (!open_task_window<TForm_DigitalOUT>(QStringLiteral("digitalOUT")))
        return false;
    // Opened after its overview, the window stands beside it, as the overview does beside it.
    if (TGlob* g = glob(); g && g->tasklist)
        place_beside_opener(g->tasklist->find(QStringLiteral("digitalOUT")), g->tasklist->find(QStringLiteral("DigitalOUT_anzeige")));
    return true;
}

}  // namespace tvx
