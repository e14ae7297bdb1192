/*
 * Builds the rows of lamp, name and function text that the overviews fill, and decides whether
 * such a window may stay open and where it stands. The constructor makes the widgets and sets the
 * rules, ser_Update ends the window when there is no serial connection, and a derived class
 * supplies the texts and the cyclic read. place_beside_opener works on the finished window, after
 * open_overview has opened it.
 */
#include "io/lampoverview.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "ui/indicators.h"
#include "ui/windowkeys.h"
#include "ui/windowplace.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

TLampOverview::TLampOverview(int rows, const QString& name, QWidget* parent) : TSetupForm(parent)
{
    gb_rows = new QGroupBox(this);
    auto* grid = new QGridLayout(gb_rows);
    // Object names are in lower case, the visible name is not: "DOUT" and row 0 give led_dout0 and
    // lab_dout0_func beside the label "DOUT0".
    const QString lower = name.toLower();
    for (int i = 0; i < rows; ++i) {
        auto* led = make_kit_led(gb_rows);
        led->setObjectName(QStringLiteral("led_%1%2").arg(lower).arg(i));
        auto* label = new QLabel(name + QString::number(i), gb_rows);
        auto* function = new QLabel(gb_rows);
        function->setObjectName(QStringLiteral("lab_%1%2_func").arg(lower).arg(i));
        function->setMinimumWidth(220);
        grid->addWidget(led, i, 0);
        grid->addWidget(label, i, 1);
        grid->addWidget(function, i, 2);
        m_leds.push_back(led);
        m_names.push_back(label);
        m_functions.push_back(function);
    }
    grid->setColumnStretch(2, 1);

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // OK alone closes the window: Escape presses it.
    set_escape_button(OKBtn);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb_rows);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });

    set_rules({TSetupRule::ok, TSetupRule::cyclic});
    add_caption(OKBtn, tx::ok_1169);
    add_caption(HelpBtn, tx::help_149);
}

std::uint8_t TLampOverview::ser_Update()
{
    // Live levels need the drive on the serial line: on a file or without a drive the window
    // closes at once.
    TGlob* g = glob();
    // Tested only in the basic read state with no request running; in other states the base class
    // decides. The return value 1 closes the window.
    if (get_state() == prog_read_basic && !busy() && g && g->com_mode() != cm_serial)
        return 1;
    return TSetupForm::ser_Update();
}

// Both widgets must sit directly in their own QMdiSubWindow; otherwise, or when both share one
// frame, nothing moves.
void place_beside_opener(QWidget* overview, QWidget* opener)
{
    TGlob* g = glob();
    auto* frame = overview ? qobject_cast<QMdiSubWindow*>(overview->parentWidget()) : nullptr;
    auto* opener_frame = opener ? qobject_cast<QMdiSubWindow*>(opener->parentWidget()) : nullptr;
    if (!frame || !opener_frame || frame == opener_frame || !g)
        return;
    // A place of its own stays unless it would hide its window (each window found the same
    // free spot when it was opened alone).
    if (g->has_window_pos(overview->objectName())) {
        // A stored place is kept while at most a quarter of the overview overlaps the opener. For
        // a frame of 400 x 300 (120000) an overlap of 100 x 300 stays, as 30000 * 4 is not above
        // 120000, but 200 x 200 moves it. The products are 64 bits wide so that they cannot
        // overflow an int.
        const QRect covered = frame->geometry().intersected(opener_frame->geometry());
        const qint64 area = qint64(frame->width()) * frame->height();
        if (covered.isEmpty() || qint64(covered.width()) * covered.height() * 4 <= area)
            return;
    }
    move_beside(overview, opener);
}

// The row must lie in 0..rows()-1, as the accessors index their vectors without a check.
void TLampOverview::show_row(int row, bool shown)
{
    led(row)->setVisible(shown);
    name_label(row)->setVisible(shown);
    function_label(row)->setVisible(shown);
}

void TLampOverview::show_leds_unread(const QString& reason)
{
    for (tLED_QZR* l : m_leds)
        set_led_unknown(l, own_text(own::value_not_read).arg(reason));
}

}  // namespace tvx
