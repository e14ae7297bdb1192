/*
 * Shows the drive's control structure as clickable blocks joined by lines that depend on the
 * operating mode. The constructor creates each item at a fixed grid place and records it in
 * m_layout; place() scales those places to the picture, and draw() derives the lines from where
 * the items then stand. set_mode_labels() takes a snapshot of the mode in m_mode, which the
 * labels, the placing and the drawing all read, so they agree with each other. The blocks stay
 * disabled until ser_Update() has run in its reading state; after that a click goes through
 * sub_Click() to the window of that block.
 */
#include "setup/reglerkaskadedlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "platform/messageservice.h"
#include "ui/blockpicture.h"
#include "setup/setuprows.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx {

namespace {

// The grid the diagram is laid out on (the picture at 96 dots per inch).
constexpr double k_width = 675;
// Both sizes are double so that sx() and sy() divide in floating point. With integers a picture
// 1000 pixels wide would give 1000 / 675 = 1 and nothing would scale.
constexpr double k_height = 385;
constexpr int k_help_topic = 41;

bool mode_has_position(std::uint8_t m) { return m == TGlob::opmode_position; }
// Torque control counts as well: there the speed controller is still in the path, as the limiter
// of the torque. Only an unknown mode has no speed part.
bool mode_has_speed(std::uint8_t m)
{
    return m == TGlob::opmode_torque || m == TGlob::opmode_speed || m == TGlob::opmode_position;
}

}  // namespace

// Records the widget with its unscaled place and hands it back with its own type, so that
// creating, registering and assigning to the member fit in one expression. A widget of the picture
// that is not passed through here is neither placed nor scaled.
template <class W>
W* TForm_Reglerkaskade::item(W* w, const QRect& at)
{
    m_layout.emplace_back(w, at);
    return w;
}

TForm_Reglerkaskade::TForm_Reglerkaskade(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("TForm_Reglerkaskade"));
    Image1 = new TBlockPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setMinimumSize(static_cast<int>(k_width), static_cast<int>(k_height));
    // The picture gets its size from the window's layout, so its own resize events are watched,
    // not those of the window.
    Image1->installEventFilter(this);
    Image1->draw = [this](QPainter& p) { draw(p); };

    // The three helpers make children of Image1, so their geometry is in the picture's coordinates
    // and can be used directly as end points of lines.
    const auto button = [this](const char* name, const QRect& at) {
        auto* b = new QToolButton(Image1);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QToolButton::clicked, this, [this, b] { sub_Click(b); });
        return item(b, at);
    };
    const auto label = [this](const char* name, const QRect& at, Qt::Alignment align = Qt::AlignCenter) {
        auto* l = new QLabel(Image1);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(align);
        return item(l, at);
    };
    // A marker is a hidden widget of 1 x 1 that only carries a position. The size of 1 also tells
    // place() not to scale it, so no other item should be given a width or height of 1.
    const auto marker = [this](const char* name, int x, int y) {
        auto* w = new QWidget(Image1);
        w->setObjectName(QString::fromLatin1(name));
        w->setVisible(false);
        return item(w, QRect(x, y, 1, 1));
    };

    Pan_betriebsart = label("Pan_betriebsart", {5, 4, 665, 22});
    Pan_betriebsart->setFrameShape(QFrame::Panel);
    Pan_betriebsart->setFrameShadow(QFrame::Sunken);
    but_sollwerte = button("but_sollwerte", {5, 30, 665, 26});
    P_sum_lage = marker("P_sum_lage", 22, 145);
    but_lage = button("but_lage", {40, 120, 70, 50});
    P_sum_dreh1 = marker("P_sum_dreh1", 130, 145);
    but_drehgrenz = button("but_drehgrenz", {145, 120, 50, 50});
    P_sum_dreh2 = marker("P_sum_dreh2", 215, 145);
    but_dreh = button("but_dreh", {228, 120, 64, 50});
    but_momgrenz = button("but_momgrenz", {335, 120, 50, 50});
    P_sum_strom = marker("P_sum_strom", 400, 145);
    but_strom = button("but_strom", {415, 120, 60, 50});
    but_pwm = button("but_pwm", {485, 120, 45, 50});
    but_motor = button("but_motor", {545, 110, 55, 70});
    but_winkelgeb = button("but_winkelgeb", {602, 110, 55, 70});
    but_istwerte = button("but_istwerte", {5, 300, 580, 24});
    but_inkrementalgeb = button("but_inkrementalgeb", {5, 340, 580, 24});

    lab_lage = label("lab_lage", {30, 80, 90, 38}, Qt::AlignHCenter | Qt::AlignBottom);
    lab_drehgrenz = label("lab_drehgrenz", {135, 80, 70, 38}, Qt::AlignHCenter | Qt::AlignBottom);
    lab_dreh = label("lab_dreh", {220, 80, 80, 38}, Qt::AlignHCenter | Qt::AlignBottom);
    // Its place follows the mode (above or below its block).
    lab_momgrenz = label("lab_momgrenz", {310, 86, 100, 30}, Qt::AlignHCenter | Qt::AlignBottom);
    lab_strom = label("lab_strom", {405, 80, 80, 38}, Qt::AlignHCenter | Qt::AlignBottom);
    lab_motor = label("lab_motor", {545, 70, 112, 38}, Qt::AlignHCenter | Qt::AlignBottom);
    for (QLabel* l : {lab_lage, lab_drehgrenz, lab_dreh, lab_momgrenz, lab_strom, lab_motor})
        l->setWordWrap(true);

    Lab_xsoll = label("Lab_xsoll", {26, 62, 70, 16}, Qt::AlignLeft);
    Lab_xist = label("Lab_xist", {26, 260, 70, 16}, Qt::AlignLeft);
    Lab_nsoll = label("Lab_nsoll", {134, 62, 70, 16}, Qt::AlignLeft);
    // Shares its place with Lab_nsoll. set_mode_labels() shows this one in torque control and the
    // other in speed control and positioning, so the two never overlap.
    Lab_ngrenz = label("Lab_ngrenz", {134, 62, 70, 16}, Qt::AlignLeft);
    Lab_nist = label("Lab_nist", {219, 260, 70, 16}, Qt::AlignLeft);
    // Aligned right so that the text ends at 250 + 58 = 308, just left of the torque setpoint
    // line, which draw() puts at 335 - 20 = 315.
    Lab_msoll = label("Lab_msoll", {250, 62, 58, 16}, Qt::AlignRight);
    Lab_msollmin = label("Lab_msollmin", {359, 62, 70, 16}, Qt::AlignLeft);
    Lab_msollmax = label("Lab_msollmax", {359, 78, 70, 16}, Qt::AlignLeft);
    lab_mgrenz = label("lab_mgrenz", {318, 205, 80, 16}, Qt::AlignLeft);
    Lab_mist = label("Lab_mist", {404, 225, 80, 16}, Qt::AlignLeft);
    Lab_minuslage = label("Lab_minuslage", {8, 153, 10, 14});
    Lab_minusdreh = label("Lab_minusdreh", {201, 153, 10, 14});
    Lab_minusstrom = label("Lab_minusstrom", {386, 153, 10, 14});
    // First placing at scale 1, before the mode is known. place() replaces it on the first resize
    // or mode update.
    for (const auto& [w, at] : m_layout)
        w->setGeometry(at);

    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    HelpBtn = new QPushButton(this);
    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives the spare height to the picture. The buttons below it are outside the
    // grid and keep their normal size.
    layout->addWidget(Image1, 1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { show_help_context(k_help_topic); });

    // The table holds the control pointers themselves, so it has to be filled after all controls
    // exist. Nothing is applied here; the texts appear with set_strings(). A control may have two
    // rows, one for its text and one for its hint, as but_pwm does.
    m_captions = {
        {this, tx::controller_cascade_1700, cap_no_amp},
        {but_sollwerte, tx::setpoint_selector_1704, cap_text},
        {but_lage, tx::position_controller_with_1910, cap_hint},
        {but_drehgrenz, tx::limitation_1911, cap_hint},
        {but_dreh, tx::speed_controller_200, cap_hint},
        {but_momgrenz, tx::torque_limitation_1913, cap_hint},
        {but_strom, tx::current_controller_442, cap_hint},
        {but_pwm, tx::pwm_1912, cap_hint},
        {but_pwm, tx::pwm_1912, cap_text},
        {but_motor, tx::motor_1914, cap_hint},
        {but_winkelgeb, tx::angle_encoder_1444, cap_hint},
        {but_istwerte, tx::actual_value_selector_1705, cap_text},
        {but_inkrementalgeb, tx::incremental_encoder_emulation_1187, cap_no_amp},
        {but_inkrementalgeb, tx::incremental_encoder_emulation_1187, cap_hint | cap_no_amp},
        {lab_lage, tx::position_controller_with_1910, cap_text},
        {lab_drehgrenz, tx::speed_limitation_1706, cap_text},
        {lab_dreh, tx::speed_controller_162, cap_no_amp},
        {lab_momgrenz, tx::torque_limitation_1707, cap_text},
        {lab_strom, tx::current_controller_266, cap_no_amp},
        {lab_motor, tx::motor_1708, cap_text},
        {Lab_xsoll, tx::x_set_1709, cap_text},
        {Lab_xist, tx::x_act_1710, cap_text},
        {Lab_nsoll, tx::n_set_1711, cap_text},
        {Lab_ngrenz, tx::n_limit_1712, cap_text},
        {Lab_nist, tx::n_act_1713, cap_text},
        {Lab_msoll, tx::m_set_1714, cap_text},
        {Lab_msollmin, tx::m_min_1715, cap_text},
        {Lab_msollmax, tx::m_max_1716, cap_text},
        {lab_mgrenz, tx::m_limit_1717, cap_text},
        {Lab_mist, tx::i_act_1718, cap_text},
        {OKBtn, tx::ok_1169, cap_text},
        {CancelBtn, tx::cancel_1166, cap_text},
        {HelpBtn, tx::help_149, cap_text},
    };
    // The minus signs are the same in every language, so they are set once and stay out of the
    // caption table.
    for (QLabel* l : {Lab_minuslage, Lab_minusdreh, Lab_minusstrom})
        l->setText(QStringLiteral("-"));
    // Symbols of the blocks that carry no label of their own.
    but_motor->setText(QStringLiteral("M\n3~"));
    but_winkelgeb->setText(QStringLiteral("\u03C6"));
    // Clicks are blocked until ser_Update() has taken over the operating mode.
    for (QToolButton* b : blocks())
        b->setEnabled(false);
}

// Builds the list from the member pointers at each call, so it may be used only once the
// constructor has created all the buttons.
std::vector<QToolButton*> TForm_Reglerkaskade::blocks() const
{
    return {but_sollwerte, but_lage,  but_drehgrenz, but_dreh,     but_momgrenz,      but_strom,
            but_pwm,       but_motor, but_winkelgeb, but_istwerte, but_inkrementalgeb};
}

std::uint8_t TForm_Reglerkaskade::ser_Update()
{
    // Outside the reading state the only thing to report is a wish to close, as 1. A close request
    // that arrives while reading is pending is therefore answered on a later call.
    if (get_state() != prog_read_basic)
        return close_request ? 1 : 0;
    // The reading has a single step, number 0. Any other step is reported as a bad state and
    // leaves the blocks as they are.
    if (what_ctr != 0) {
        badstate();
        return 0;
    }
    // Nothing to read: the diagram follows the operating mode the program knows.
    for (QToolButton* b : blocks())
        b->setEnabled(true);
    set_mode_labels();
    Image1->update();
    // Leaving the reading state makes the following calls take the short way out at the top, so
    // the mode is not fetched again on each call.
    set_state(prog_update, what_ctr);
    return 0;
}

void TForm_Reglerkaskade::win_reset()
{
    for (QWidget* m : {P_sum_lage, P_sum_dreh1, P_sum_dreh2, P_sum_strom})
        m->setVisible(false);
    // Disabled again as after construction, until ser_Update() next passes its reading step.
    for (QToolButton* b : blocks())
        b->setEnabled(false);
}

void TForm_Reglerkaskade::set_strings()
{
    apply_captions(m_captions);
    // The mode line is not in the caption table because its text depends on the mode, so it has to
    // be set separately after a language change.
    set_mode_labels();
}

// Fetches the mode anew and adapts texts, visibility and places to it. It runs only from
// ser_Update() and set_strings(), so a mode change between those calls does not show by itself.
void TForm_Reglerkaskade::set_mode_labels()
{
    TGlob* g = glob();
    // Without the global object the mode counts as none: the general mode text appears and only
    // the parts common to every mode are drawn.
    m_mode = g ? g->get_opmode() : std::uint8_t{TGlob::opmode_none};
    switch (m_mode) {
    case TGlob::opmode_torque: Pan_betriebsart->setText(get_text(tx::operating_mode_torque_control_1701)); break;
    case TGlob::opmode_speed: Pan_betriebsart->setText(get_text(tx::operating_mode_speed_control_1702)); break;
    case TGlob::opmode_position: Pan_betriebsart->setText(get_text(tx::operating_mode_positioning_1703)); break;
    default: Pan_betriebsart->setText(get_text(tx::operating_mode_1778)); break;
    }
    const bool torque = m_mode == TGlob::opmode_torque;
    const bool limited = m_mode == TGlob::opmode_speed || m_mode == TGlob::opmode_position;
    for (QWidget* w : {static_cast<QWidget*>(Lab_xsoll), static_cast<QWidget*>(Lab_xist),
                       static_cast<QWidget*>(Lab_minuslage)})
        w->setVisible(mode_has_position(m_mode));
    // The casts give labels and buttons one common type, which the braced list needs. The speed
    // limitation block itself disappears in torque control, not just its label.
    for (QWidget* w : {static_cast<QWidget*>(Lab_nsoll), static_cast<QWidget*>(but_drehgrenz),
                       static_cast<QWidget*>(lab_drehgrenz), static_cast<QWidget*>(Lab_msollmin),
                       static_cast<QWidget*>(Lab_msollmax)})
        w->setVisible(limited);
    for (QLabel* l : {Lab_ngrenz, Lab_msoll, lab_mgrenz})
        l->setVisible(torque);
    for (QLabel* l : {Lab_nist, Lab_minusdreh})
        l->setVisible(mode_has_speed(m_mode));
    // Needed after each mode change because the place of lab_momgrenz depends on the mode. It also
    // requests the repaint that brings the lines into step with the labels.
    place();
}

double TForm_Reglerkaskade::sx() const { return Image1->width() / k_width; }
double TForm_Reglerkaskade::sy() const { return Image1->height() / k_height; }

// Scales from the recorded grid place each time, not from the current geometry, so rounding errors
// do not add up over many resizes. At twice the width, but_lage goes from x 40 and width 70 to x
// 80 and width 140. Hidden items are placed too, since draw() reads the positions of the markers.
void TForm_Reglerkaskade::place()
{
    const double x = sx();
    const double y = sy();
    for (const auto& [w, at] : m_layout) {
        QRect r = at;
        // Torque control feeds the limitation from below: its label stands above the block then.
        if (w == lab_momgrenz)
            r.moveTop(m_mode == TGlob::opmode_torque ? 120 - 34 : 120 + 50 + 4);
        // The summing-point markers stay one pixel: only their place scales.
        const int width = at.width() == 1 ? 1 : qRound(r.width() * x);
        const int height = at.height() == 1 ? 1 : qRound(r.height() * y);
        w->setGeometry(qRound(r.x() * x), qRound(r.y() * y), width, height);
    }
    Image1->update();
}

bool TForm_Reglerkaskade::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and then passed on, so the picture still handles its own resize.
    if (watched == Image1 && event->type() == QEvent::Resize)
        place();
    return tUpdateForm::eventFilter(watched, event);
}

void TForm_Reglerkaskade::keyPressEvent(QKeyEvent* event)
{
    // F1 does the same as the help button and ends here; other keys go to the base class.
    if (event->key() == Qt::Key_F1) {
        show_help_context(k_help_topic);
        return;
    }
    tUpdateForm::keyPressEvent(event);
}

// A marker is a single pixel, so its top left corner serves as the centre.
QPointF TForm_Reglerkaskade::centre(const QWidget* marker) const { return QPointF(marker->pos()); }

void TForm_Reglerkaskade::draw(QPainter& p)
{
    // QRectF is used on purpose: its right() and bottom() are left plus width and top plus height,
    // whereas those of QRect lie one pixel short. Lines thus end on the block's edge.
    const QRectF sw = but_sollwerte->geometry();
    const QRectF ist = but_istwerte->geometry();
    const auto mid_y = [](const QRectF& r) { return r.top() + r.height() / 2.0; };
    const auto mid_x = [](const QRectF& r) { return r.left() + r.width() / 2.0; };
    const QRectF lage = but_lage->geometry();
    const QRectF dreh = but_dreh->geometry();
    const QRectF mg = but_momgrenz->geometry();
    const QRectF strom = but_strom->geometry();
    const QRectF pwm = but_pwm->geometry();
    const QRectF mot = but_motor->geometry();
    const QRectF wg = but_winkelgeb->geometry();
    const QPointF sl = centre(P_sum_lage);
    const QPointF d1 = centre(P_sum_dreh1);
    const QPointF d2 = centre(P_sum_dreh2);
    const QPointF ss = centre(P_sum_strom);
    const double x = sx();
    const double y = sy();

    // The distance of 6 around a summing point is in pixels and is not scaled, so the gap stays
    // the same at any window size.
    if (mode_has_position(m_mode)) {
        draw_sum_point(p, sl);
        draw_signal(p, {sl.x(), sw.bottom()}, {sl.x(), sl.y() - 6}, true);
        draw_signal(p, {sl.x(), ist.top()}, {sl.x(), sl.y() + 6}, true);
        draw_signal(p, {sl.x() + 6, sl.y()}, {lage.left(), mid_y(lage)}, false);
        draw_signal(p, {lage.right(), mid_y(lage)}, {d1.x() - 6, d1.y()}, true);
    }
    if (mode_has_speed(m_mode)) {
        draw_sum_point(p, d1);
        draw_signal(p, {d1.x(), sw.bottom()}, {d1.x(), d1.y() - 6}, true);
        // Runs straight from the summing point to the speed controller, at scale 1 from 136 to
        // 228. The limitation block at 145 to 195 covers the middle part when it is visible; in
        // torque control the line is seen in full.
        draw_signal(p, {d1.x() + 6, d1.y()}, {dreh.left(), mid_y(dreh)}, true);
        // This point lies on the line just drawn, so it is drawn after it.
        draw_sum_point(p, d2);
        draw_signal(p, {d2.x(), ist.top()}, {d2.x(), d2.y() + 6}, true);
    }
    if (m_mode == TGlob::opmode_torque) {
        // The speed controller limits the torque from below; the torque setpoint enters from the left.
        const double right = dreh.right() + 10 * x;
        // At scale 1 this is 145 + 30 = 175, just under the blocks' lower edge at 170, so the line
        // can pass below them and enter the torque limitation from underneath at 360 - 4 = 356.
        const double low = mid_y(dreh) + 30 * y;
        const double into = mid_x(mg) - 4 * x;
        p.drawLine(QPointF(dreh.right(), mid_y(dreh)), QPointF(right, mid_y(dreh)));
        p.drawLine(QPointF(right, mid_y(dreh)), QPointF(right, low));
        p.drawLine(QPointF(right, low), QPointF(into, low));
        draw_signal(p, {into, low}, {into, mg.bottom()}, true);
        const double left = mg.left() - 20 * x;
        p.drawLine(QPointF(left, sw.bottom()), QPointF(left, mid_y(mg)));
        draw_signal(p, {left, mid_y(mg)}, {mg.left(), mid_y(mg)}, true);
    } else if (m_mode == TGlob::opmode_speed || m_mode == TGlob::opmode_position) {
        // Here the speed controller's output goes straight into the torque limitation, while the
        // limits come down from the setpoint bar into its top.
        draw_signal(p, {dreh.right(), mid_y(dreh)}, {mg.left(), mid_y(mg)}, true);
        draw_signal(p, {mid_x(mg), sw.bottom()}, {mid_x(mg), mg.top()}, true);
    }
    // Every mode: the torque path to the motor and the feedback of current and angle.
    draw_signal(p, {mg.right(), mid_y(mg)}, {mot.left(), mid_y(mot)}, true);
    // Lies on the torque path between limitation and current controller, so it follows that line.
    draw_sum_point(p, ss);
    const double fb_x = mot.left() + 7 * x;
    // Measured from the first speed summing point, whose marker is placed in every mode even when
    // the point is not drawn. At scale 1 the current feedback leaves the motor at x 552, runs at
    // height 145 + 76 = 221, is dotted as far as 455 and solid from there to 400, then rises to
    // the summing point.
    const double fb_y = d1.y() + 76 * y;
    const double solid_from = strom.left() + 40 * x;
    draw_dotted(p, {fb_x, mot.bottom()}, {fb_x, fb_y});
    draw_dotted(p, {fb_x, fb_y}, {solid_from, fb_y});
    p.drawLine(QPointF(solid_from, fb_y), QPointF(ss.x(), fb_y));
    draw_signal(p, {ss.x(), fb_y}, {ss.x(), ss.y() + 6}, true);
    const double wg_x = mid_x(wg);
    draw_dotted(p, {wg_x, wg.bottom()}, {wg_x, mid_y(ist)});
    // The dotted part stops 10 pixels before the bar's right edge, leaving a fixed short piece for
    // the final signal line.
    draw_dotted(p, {wg_x, mid_y(ist)}, {ist.right() + 10, mid_y(ist)});
    draw_signal(p, {ist.right() + 10, mid_y(ist)}, {ist.right(), mid_y(ist)}, true);
    draw_signal(p, {mid_x(pwm), ist.top()}, {mid_x(pwm), pwm.bottom()}, true);
}

// Finds the block by comparing pointers; any other sender does nothing. The setpoint bar and the
// torque limitation open the same window in the same way.
void TForm_Reglerkaskade::sub_Click(QObject* sender)
{
    if (sender == but_sollwerte)
        open_block(QStringLiteral("soll"), 1);
    else if (sender == but_lage)
        open_block(QStringLiteral("lagereg"), 0);
    else if (sender == but_drehgrenz)
        open_block(QStringLiteral("Securitydlg"), 0);
    else if (sender == but_dreh)
        open_block(QStringLiteral("drehdlg"), 0);
    else if (sender == but_momgrenz)
        open_block(QStringLiteral("soll"), 1);
    else if (sender == but_strom)
        open_block(QStringLiteral("stromreg"), 0);
    else if (sender == but_pwm) {
        // This block has no window of its own, so the click only brings a message, and nothing at
        // all without the global object.
        if (TGlob* g = glob())
            g->not_available_msg();
    } else if (sender == but_motor)
        open_block(QStringLiteral("modat"), 0);
    else if (sender == but_winkelgeb)
        open_block(QStringLiteral("winkldlg"), 0);
    else if (sender == but_istwerte)
        open_block(QStringLiteral("istselekt"));
    else if (sender == but_inkrementalgeb)
        open_block(QStringLiteral("sync_incremental"));
}

bool menu_reglerkaskade()
{
    return open_task_window<TForm_Reglerkaskade>(QStringLiteral("reglerkaskade"));
}

}  // namespace tvx
