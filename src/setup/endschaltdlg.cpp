/*
 * Edits one bit in each of two drive words and, on the serial line, shows the limit switches and
 * the motion live. calc_values carries the bits between record and controls in both directions.
 * Each tick enters through ser_Update, which either advances the poll in progress or lets the base
 * form work, and queues a new poll when engine_idle finds nothing pending. The answers land in
 * m_stat_sum and m_speed, from which update_arrow chooses the picture.
 */
#include "setup/endschaltdlg.h"

#include "comm/commproc.h"
#include "core/device_support.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "core/uutil.h"
#include "setup/setuprows.h"
#include "ui/indicators.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "ui/taskwindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cstdlib>

namespace tvx {

namespace {

const QString k_control = QStringLiteral("ioh_control");
const QString k_conf = QStringLiteral("stat_conf2_1");
constexpr int k_feature_inhibit = 10;
// Bit 15 of the polled status word; while it is clear, update_arrow shows no direction whatever
// the speed says.
constexpr std::uint32_t k_ready = 0x8000;

bool inhibit_supported()
{
    // Without a global object the feature counts as missing, and the options group is hidden.
    TGlob* g = glob();
    return g && g->has_feature(k_feature_inhibit);
}

// An axis between the switches E0 (left) and E1 (right) with the slide in the middle, and an
// arrow towards E1 (direction 1), towards E0 (direction -1) or none (0).
QPixmap axis_picture(int direction)
{
    QPixmap pm(160, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(20, 34, 140, 34);
    p.drawLine(20, 26, 20, 42);
    p.drawLine(140, 26, 140, 42);
    p.drawText(QRect(0, 34, 20, 14), Qt::AlignCenter, QStringLiteral("E0"));
    p.drawText(QRect(140, 34, 20, 14), Qt::AlignCenter, QStringLiteral("E1"));
    p.fillRect(68, 24, 24, 10, Qt::darkGray);
    if (direction != 0) {
        // The sign of direction mirrors the whole arrow around x = 80. For 1 it runs from 58 to
        // 102 with the head strokes ending at 96; for -1 it runs from 102 to 58 with the strokes
        // ending at 64.
        const int from = 80 - direction * 22;
        const int to = 80 + direction * 22;
        p.setPen(QPen(Qt::blue, 2));
        p.drawLine(from, 12, to, 12);
        p.drawLine(to, 12, to - direction * 6, 7);
        p.drawLine(to, 12, to - direction * 6, 17);
    }
    return pm;
}

QLabel* picture(QWidget* parent, int direction, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(axis_picture(direction));
    l->setVisible(false);
    return l;
}

}  // namespace

TEndschaltDlg::TEndschaltDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TEndschaltDlg"));

    rg_end_typ = new TUpdateRadioGroup(this);
    rg_end_typ->setObjectName(QStringLiteral("rg_end_typ"));
    rg_end_typ->set_Items({QString(), QString()});
    gr_options = new QGroupBox(this);
    gr_options->setObjectName(QStringLiteral("gr_options"));
    ucb_inhibit = new TUpdateCheckbox(gr_options);
    ucb_inhibit->setObjectName(QStringLiteral("ucb_inhibit"));
    auto* options = new QVBoxLayout(gr_options);
    options->addWidget(ucb_inhibit);

    pan_end = new QWidget(this);
    pan_end->setObjectName(QStringLiteral("pan_end"));
    led_end0 = make_kit_led(pan_end);
    led_end1 = make_kit_led(pan_end);
    lab_end0 = new QLabel(pan_end);
    lab_end1 = new QLabel(pan_end);
    // The three pictures lie on top of each other; at most one shows.
    auto* pictures = new QWidget(pan_end);
    // The picture numbers 0, 1 and 2 used by show_arrow stand for the directions 0, 1 and -1 here,
    // so the two numberings must not be mixed.
    img_arr0 = picture(pictures, 0, "img_arr0");
    img_arr1 = picture(pictures, 1, "img_arr1");
    img_arr2 = picture(pictures, -1, "img_arr2");
    auto* stack = new QGridLayout(pictures);
    stack->setContentsMargins(0, 0, 0, 0);
    for (QLabel* l : {img_arr0, img_arr1, img_arr2})
        stack->addWidget(l, 0, 0);
    // A layout gives hidden widgets no room, so the fixed minimum, equal to the pixmap size, keeps
    // the space while none of the pictures shows.
    pictures->setMinimumSize(160, 48);
    auto* live = new QGridLayout(pan_end);
    live->addWidget(led_end0, 0, 0);
    live->addWidget(lab_end0, 0, 1);
    live->addWidget(led_end1, 1, 0);
    live->addWidget(lab_end1, 1, 1);
    live->addWidget(pictures, 0, 2, 2, 1);
    pan_end->setVisible(false);

    // Created by the form but never shown.
    pan_lastlimit = new QWidget(this);
    lab_lastlimit = new QLabel(pan_lastlimit);
    lab1_lastlimit = new QLabel(pan_lastlimit);
    pan_lastlimit->setVisible(false);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    HelpBtn->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rg_end_typ);
    layout->addWidget(gr_options);
    layout->addWidget(pan_end);
    layout->addWidget(pan_lastlimit);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { show_help(); });

    // The control word is added first and the configuration word second, matching v_control = 0
    // and v_conf = 1. Each mask names the single bit this window owns in a word it shares with
    // others.
    TSetupValue control;
    control.object = k_control;
    control.shared_mask = k_no_contact;
    add_value(control);
    TSetupValue conf;
    conf.object = k_conf;
    conf.shared_mask = k_no_inhibit;
    add_value(conf);
    bind_input(v_control, rg_end_typ);
    bind_input(v_conf, ucb_inhibit);
    set_rules({TSetupRule::close, TSetupRule::restoring, TSetupRule::ok, TSetupRule::inputs, TSetupRule::rereads});
    set_commissioning_bits(0x8000);
    set_help_topic(4);

    add_caption(this, tx::limit_switch_267, cap_no_amp);
    add_caption(rg_end_typ, tx::type_of_limit_switches_176);
    add_caption(gr_options, tx::options_589);
    add_caption(ucb_inhibit, tx::limit_switch_inhibits_direction_9);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
    gr_options->setVisible(inhibit_supported());
}

void TEndschaltDlg::strings()
{
    rg_end_typ->set_Items({get_text(tx::nc_contact_177), get_text(tx::no_contact_178)});
    // The items have just been replaced, so the selection is set again from the record. In other
    // states this is left to calc_values.
    if (get_state() == prog_update)
        show_input(v_control, [this] { rg_end_typ->set_ItemIndex((work[v_control].set & k_no_contact) ? 1 : 0); });
    const QString format = get_text(tx::limit_switch_1046);
    lab_end0->setText(Format(format, 0));
    lab_end1->setText(Format(format, 1));
}

void TEndschaltDlg::reset_window()
{
    // Drops a poll left from earlier, so that its answers do not reach the lamps and the arrow
    // after the reset. Without a global object there is no communication object to pass, hence the
    // null.
    m_poll.clear(glob() ? glob()->commproc : nullptr, handle());
    gr_options->setVisible(inhibit_supported());
    show_arrow(-1);
    lab1_lastlimit->clear();
}

void TEndschaltDlg::calc_values(int direction)
{
    if (direction == 0) {
        // Bit 2 is k_no_contact (0x4): the first item clears it, the second sets it.
        set_bit(work[v_control].set, 2, rg_end_typ->ItemIndex() != 0);
        // Bit 4 is k_no_inhibit (0x10) and has the opposite sense of the check box: a checked box
        // clears it, an unchecked one sets it.
        set_bit(work[v_conf].set, 4, !ucb_inhibit->isChecked());
        return;
    }
    show_input(v_control, [this] { rg_end_typ->set_ItemIndex((work[v_control].set & k_no_contact) ? 1 : 0); });
    show_input(v_conf, [this] { ucb_inhibit->setChecked((work[v_conf].set & k_no_inhibit) == 0); });
    m_serial = proc().get_com_mode() == cm_serial;
    // The two are equal just when the panel is in the wrong state, hidden on the serial line or
    // shown off it, so the window is refitted only on a change. isHidden reads the panel's own
    // flag; isVisible would also be false while the window itself is not yet shown.
    if (pan_end->isHidden() == m_serial) {
        pan_end->setVisible(m_serial);
        fit_window();
    }
    update_arrow();
}

// A number outside 0 to 2, such as the -1 from reset_window, hides all three pictures.
void TEndschaltDlg::show_arrow(int picture)
{
    img_arr0->setVisible(picture == 0);
    img_arr1->setVisible(picture == 1);
    img_arr2->setVisible(picture == 2);
}

int TEndschaltDlg::arrow_shown() const
{
    if (!img_arr0->isHidden())
        return 0;
    if (!img_arr1->isHidden())
        return 1;
    if (!img_arr2->isHidden())
        return 2;
    return -1;
}

void TEndschaltDlg::update_arrow()
{
    if (pan_end->isHidden())
        return;
    const std::int64_t threshold = TPhys_Units_Neu::speed_to_raw(2);
    // A speed exactly at the threshold still counts as standstill, which keeps the arrow from
    // flickering around zero. llabs works on a wider type than m_speed, so even the most negative
    // 32-bit speed has a valid magnitude.
    if (!(m_stat_sum & k_ready) || std::llabs(m_speed) <= threshold)
        show_arrow(0);
    else
        show_arrow(m_speed > 0 ? 1 : 2);
}

bool TEndschaltDlg::engine_idle()
{
    // The poll must not get in the way of the form's own work: a pending OK, restore or close, a
    // changed input or an outstanding reread each hold it back.
    if (get_state() != prog_update || what_ctr != 0 || ok_request || restoring || close_request)
        return false;
    for (int i = 0; i < static_cast<int>(values().size()); ++i)
        if (is_changed(i) || reread_pending[static_cast<std::size_t>(i)])
            return false;
    return true;
}

void TEndschaltDlg::start_poll()
{
    m_poll.clear(&proc(), handle());
    // The status word is read before the speed, because only the speed's answer calls
    // update_arrow, which then sees the status of the same round.
    m_poll.read(QStringLiteral("rs232_stat_sum"), ReadKind::value, false, [this](std::uint32_t raw) {
        m_stat_sum = raw;
        set_led_value(led_end0, (raw & 0x4) != 0);
        set_led_value(led_end1, (raw & 0x8) != 0);
    });
    m_poll.read(QStringLiteral("ssel_n_act_disp"), ReadKind::value, true, [this](std::uint32_t raw) {
        // The raw word carries a signed speed: 0xFFFFFFFF becomes -1, which is motion towards E0
        // once it is beyond the threshold.
        m_speed = static_cast<std::int32_t>(raw);
        update_arrow();
    });
}

std::uint8_t TEndschaltDlg::ser_Update()
{
    // The live poll runs while nothing else is to do, one request or answer per tick.
    if (!m_poll.empty()) {
        TGlob* g = glob();
        if (!g || !g->commproc)
            return 0;
        const TDriveSequence::Status s = m_poll.step(*g->commproc, handle());
        // A finished or failed round is cleared alike; the next one is queued by a later idle
        // tick. While a round is running the base form is not called, so user input waits until it
        // ends.
        if (s != TDriveSequence::Status::running)
            m_poll.clear(g->commproc, handle());
        return 0;
    }
    const std::uint8_t r = TSetupForm::ser_Update();
    if (r != 0)
        return r;
    if (engine_idle()) {
        // The mode is asked again before each round, since it may have changed since calc_values
        // last ran. start_poll only queues the reads; the first step follows on the next tick.
        m_serial = proc().get_com_mode() == cm_serial;
        if (m_serial)
            start_poll();
    }
    return 0;
}

bool menu_endschl()
{
    return open_task_window<TEndschaltDlg>(QStringLiteral("endschl"));
}

}  // namespace tvx
