/*
 * Lets the user choose the controller enable logic, a single drive value shown as a list whose
 * index is the value itself. The constructor describes the value and binds it to the box, and the
 * base form is given the rules for handling it. calc_values() converts between box and working
 * value in both directions, while strings() renames the entries without disturbing the choice.
 */
#include "setup/rgfreidlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "ui/listcombobox.h"
#include "setup/setuprows.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// The choices with texts; the drive knows bus systems up to this index.
constexpr int k_named = 3;
// Highest value shown as an entry; a larger one leaves the box without a selection.
constexpr int k_last_bus = 5;

}  // namespace

TRgFreiDlg::TRgFreiDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TRgFreiDlg"));

    Label1 = new QLabel(this);
    rg_freigabe = new TClosedListCombobox(this);
    rg_freigabe->setObjectName(QStringLiteral("rg_freigabe"));
    // Empty entries, because strings() only renames existing ones by index and adds none.
    rg_freigabe->addItems({QString(), QString(), QString()});
    rg_freigabe->setMinimumWidth(280);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(rg_freigabe, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    TSetupValue logic;
    logic.object = QStringLiteral("commh_ctrlenab_log");
    add_value(logic);
    bind_input(v_logic, rg_freigabe);
    // The choice goes first; OK only closes.
    set_rules({TSetupRule::restoring, TSetupRule::inputs, TSetupRule::rereads, TSetupRule::ok, TSetupRule::close});
    set_help_topic(5);

    add_caption(this, tx::controller_enable_logic_432);
    add_caption(Label1, tx::controller_enabled_500);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TRgFreiDlg::strings()
{
    // The entry and its change mark stay; only the texts follow the language.
    const bool changed = rg_freigabe->TUpdateCombobox::changed();
    const int texts[k_named] = {tx::via_digital_input_dln9_501, tx::via_dln9_and_serial_502, tx::via_dln9_and_can_503};
    for (int i = 0; i < k_named; ++i)
        rg_freigabe->setItemText(i, get_text(texts[i]));
    rg_freigabe->set_changed(changed);
}

void TRgFreiDlg::calc_values(int direction)
{
    // Direction 0 takes the box into the working value; any other direction shows the working
    // value in the box.
    if (direction == 0) {
        work[v_logic].set = static_cast<std::uint32_t>(rg_freigabe->currentIndex());
        return;
    }
    const std::uint32_t value = work[v_logic].set;
    show_input(v_logic, [this, value] {
        // Compared as unsigned, so that very large values are caught before the conversion to int.
        if (value > static_cast<std::uint32_t>(k_last_bus)) {
            rg_freigabe->setCurrentIndex(-1);
            return;
        }
        // The list grows only as far as needed: for value 4 the three named entries are followed
        // by Bussystem3 and Bussystem4, and the last is selected. Added entries stay, and
        // strings() leaves their names alone.
        const int index = static_cast<int>(value);
        // Bus systems without a text of their own are named by their index.
        while (rg_freigabe->count() <= index)
            rg_freigabe->addItem(QStringLiteral("Bussystem%1").arg(rg_freigabe->count()));
        rg_freigabe->setCurrentIndex(index);
    });
}

void TRgFreiDlg::reread_done(int value)
{
    // Puts the keyboard back on the list before the base form finishes the reread.
    rg_freigabe->setFocus();
    TSetupForm::reread_done(value);
}

bool menu_rglogdlg()
{
    return open_task_window<TRgFreiDlg>(QStringLiteral("rglogdlg"));
}

}  // namespace tvx
