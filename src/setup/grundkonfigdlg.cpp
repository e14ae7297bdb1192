/*
 * Edits a few bits of two drive words that describe the axis, and paints the small pictures that
 * illustrate the choice. The constructor tells the base form which words there are, which control
 * stands for each and what is read back after a write; calc_values then carries bits between the
 * controls and the `work` entries. Three of the four value slots share one word, so v_conf holds
 * it and the vertical and polarity slots are kept as copies. A change of the application type also
 * replaces the display units; their earlier records are kept twice, once to undo a refused change
 * and once for Cancel.
 */
#include "setup/grundkonfigdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/uutil.h"
#include "setup/setuprows.h"
#include "setup/state_display.h"
#include "setup/unitobjects.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/taskwindow.h"
#include "ui/updatecontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace tvx {

namespace {

const QString k_conf_object = QStringLiteral("rs232_para_conf");
const QString k_conf2_object = QStringLiteral("stat_conf2_1");
constexpr std::uint32_t k_commiss_bits = 0x40000;

// Dereferences both glob() and phys_units_neu, so both must exist when this is called; show_units
// checks them first because strings() can reach it.
TPhys_Units_Neu& units() { return *glob()->phys_units_neu; }

// ---------------------------------------------------------------- pictures of the arrangement

enum class Picture {
    motor,             // rotary motor with its shaft
    linear_motor,      // primary part over the magnet track
    shaft,             // plain coupling
    gearbox,           // gearbox between motor and load
    cable_chain,       // slide of a linear motor with its cable chain
    ball_screw,        // ball screw
    vertical_linear,   // vertical linear motor
    disc_positive,     // disc turning in the positive sense
    disc_spare,        // disc without direction
    linear_slide,      // load on the linear motor's slide
    screw_slide,       // slide on the ball screw's nut
    vertical_slide,    // vertical slide driven through a bevel gear
    disc_negative,     // disc turning in the negative sense
};

// Size of one picture in pixels. The two vertical arrangements use k_tall instead of k_height, and
// the picture grid reserves that height in any case.
constexpr int k_width = 111;
constexpr int k_height = 71;
constexpr int k_tall = 101;

const QColor k_metal(0xA0, 0xA8, 0xB0);
const QColor k_dark(0x40, 0x48, 0x50);
const QColor k_load(0xE0, 0xB0, 0x50);
const QColor k_magnet_n(0xC0, 0x40, 0x40);
const QColor k_magnet_s(0x40, 0x60, 0xC0);

// `from` gives just the direction the arrow comes from; both strokes are 7 long whatever its
// distance. With tip (20, 20) and from (20, 30) the line back points down, 270 degrees in Qt, so
// the strokes leave the tip at 295 and 245 degrees.
void arrow_head(QPainter& p, QPointF tip, QPointF from)
{
    const QLineF back(tip, from);
    QLineF a = back;
    a.setLength(7);
    a.setAngle(back.angle() + 25);
    QLineF b = back;
    b.setLength(7);
    b.setAngle(back.angle() - 25);
    p.drawLine(a);
    p.drawLine(b);
}

// `direction` is 1, 0 or -1: its sign multiplies the arc's sweep and picks the + or - sign, and 0
// leaves the disc plain.
void disc(QPainter& p, int direction)
{
    p.setBrush(k_metal);
    p.drawLine(0, 35, 30, 35);
    p.drawEllipse(QPointF(62, 35), 28, 28);
    p.setBrush(k_dark);
    p.drawEllipse(QPointF(62, 35), 5, 5);
    if (direction == 0)
        return;
    // An arc round the disc with its head at the end of the turn.
    QPen pen(Qt::blue, 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF r(62 - 20, 35 - 20, 40, 40);
    // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. Starting at
    // 30 degrees, direction 1 ends at 270 and direction -1 at -210, which is the same place as
    // 150.
    p.drawArc(r, 30 * 16, direction * 240 * 16);
    const double end = qDegreesToRadians(30.0 + direction * 240.0);
    // The sine is subtracted because y grows downwards on the pixmap. For direction 1 the end at
    // 270 degrees gives the tip (62, 55), the lowest point of the arc.
    const QPointF tip(62 + 20 * std::cos(end), 35 - 20 * std::sin(end));
    // A point 20 degrees earlier on the same arc lets the arrow head lie along the curve instead
    // of pointing at the centre.
    const double before = qDegreesToRadians(30.0 + direction * 220.0);
    arrow_head(p, tip, QPointF(62 + 20 * std::cos(before), 35 - 20 * std::sin(before)));
    p.drawText(QRectF(92, 0, 19, 18), Qt::AlignCenter, direction > 0 ? QStringLiteral("+") : QStringLiteral("-"));
}

// Splits the area along its length into eight equal parts of alternating colour. Each start is
// computed from the index, not added up, so rounding does not build up: a width of 107 gives parts
// of 13.375, and part 2 of a track starting at 2 begins at 28.75.
void magnet_track(QPainter& p, QRectF area, bool vertical)
{
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        QRectF part = area;
        if (vertical) {
            part.setHeight(area.height() / n);
            part.moveTop(area.top() + i * area.height() / n);
        } else {
            part.setWidth(area.width() / n);
            part.moveLeft(area.left() + i * area.width() / n);
        }
        p.setBrush(i % 2 ? k_magnet_s : k_magnet_n);
        p.drawRect(part);
    }
}

void slide(QPainter& p, QRectF body)
{
    p.setBrush(k_load);
    p.drawRect(body);
}

// Paints one picture from fixed pixel coordinates. Shafts that leave a picture run to its left or
// right border, so neighbouring columns look connected once they stand side by side without
// spacing.
QPixmap draw(Picture picture)
{
    const bool tall = picture == Picture::vertical_linear || picture == Picture::vertical_slide;
    QPixmap pm(k_width, tall ? k_tall : k_height);
    // A new QPixmap has undefined contents, so it is filled before anything is painted on it.
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    switch (picture) {
    case Picture::motor:
        p.setBrush(k_metal);
        p.drawRect(QRectF(8, 18, 64, 36));
        p.setBrush(k_dark);
        p.drawRect(QRectF(72, 14, 8, 44));
        p.drawRect(QRectF(24, 8, 20, 10));
        p.setPen(QPen(Qt::black, 4));
        p.drawLine(80, 36, 111, 36);
        break;
    case Picture::linear_motor:
        magnet_track(p, QRectF(2, 48, 107, 10), false);
        p.setBrush(k_metal);
        p.drawRect(QRectF(22, 26, 60, 22));
        p.setBrush(k_dark);
        p.drawRect(QRectF(40, 16, 20, 10));
        break;
    case Picture::shaft:
        p.setPen(QPen(Qt::black, 4));
        p.drawLine(0, 36, 111, 36);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(k_dark);
        p.drawRect(QRectF(46, 26, 20, 20));
        break;
    case Picture::gearbox:
        p.setPen(QPen(Qt::black, 4));
        p.drawLine(0, 28, 30, 28);
        p.drawLine(80, 46, 111, 46);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(k_metal);
        p.drawRect(QRectF(28, 10, 54, 52));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(45, 28), 12, 12);
        p.drawEllipse(QPointF(64, 46), 14, 14);
        break;
    case Picture::cable_chain: {
        p.setPen(QPen(Qt::black, 4));
        p.drawLine(0, 36, 20, 36);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(k_dark);
        // The chain runs from the fixed end in a loop to the moving slide.
        QPainterPath chain;
        chain.moveTo(20, 58);
        chain.lineTo(70, 58);
        // The arc starts at the bottom of its rectangle, (80, 58), and turns 180 degrees
        // counterclockwise to the top, (80, 18). arcTo first joins the current point (70, 58) to
        // that start with a straight line, so the path has no gap.
        chain.arcTo(QRectF(60, 18, 40, 40), 270, 180);
        chain.lineTo(40, 18);
        // The path is open; with a brush still set, drawPath would fill the loop as an area.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(k_dark, 5, Qt::DotLine));
        p.drawPath(chain);
        break;
    }
    case Picture::ball_screw:
        p.setBrush(k_metal);
        p.drawRect(QRectF(0, 30, 111, 12));
        p.setPen(QPen(k_dark, 1));
        // Slanted strokes every 6 pixels suggest the thread. The last one starts at x = 110 and is
        // cut off by the pixmap's edge, so the screw seems to go on into the next column.
        for (int x = 2; x < 111; x += 6)
            p.drawLine(x, 30, x + 4, 42);
        break;
    case Picture::vertical_linear:
        magnet_track(p, QRectF(62, 4, 10, 94), true);
        p.setBrush(k_metal);
        p.drawRect(QRectF(36, 34, 26, 40));
        p.setBrush(k_dark);
        p.drawRect(QRectF(26, 46, 10, 16));
        p.setPen(QPen(Qt::blue, 2));
        p.drawLine(20, 20, 20, 80);
        arrow_head(p, QPointF(20, 20), QPointF(20, 30));
        arrow_head(p, QPointF(20, 80), QPointF(20, 70));
        break;
    case Picture::disc_positive: disc(p, 1); break;
    case Picture::disc_spare: disc(p, 0); break;
    case Picture::disc_negative: disc(p, -1); break;
    case Picture::linear_slide:
        p.setBrush(k_dark);
        p.drawRect(QRectF(0, 50, 111, 6));
        slide(p, QRectF(0, 22, 60, 28));
        p.setPen(QPen(Qt::blue, 2));
        p.drawLine(70, 36, 104, 36);
        arrow_head(p, QPointF(106, 36), QPointF(96, 36));
        break;
    case Picture::screw_slide:
        p.setBrush(k_metal);
        p.drawRect(QRectF(0, 30, 111, 12));
        p.setBrush(k_dark);
        p.drawRect(QRectF(0, 58, 111, 5));
        slide(p, QRectF(30, 18, 44, 40));
        p.setBrush(k_dark);
        p.drawRect(QRectF(104, 24, 6, 24));
        break;
    case Picture::vertical_slide: {
        // The motor's shaft comes in from the left, a bevel gear turns it upwards.
        p.setPen(QPen(Qt::black, 4));
        p.drawLine(0, 86, 30, 86);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(k_dark);
        QPolygonF bevel;
        bevel << QPointF(30, 76) << QPointF(50, 76) << QPointF(40, 96) << QPointF(30, 96);
        p.drawPolygon(bevel);
        p.setBrush(k_metal);
        p.drawRect(QRectF(36, 4, 10, 72));
        p.setPen(QPen(k_dark, 1));
        // Twelve strokes, y from 6 to 72. The last one reaches down to 72 + 4 = 76, exactly the
        // lower end of the screw drawn above.
        for (int y = 6; y < 76; y += 6)
            p.drawLine(36, y + 4, 46, y);
        p.setPen(QPen(Qt::black, 1));
        slide(p, QRectF(46, 30, 40, 26));
        p.setPen(QPen(Qt::blue, 2));
        p.drawLine(96, 16, 96, 70);
        arrow_head(p, QPointF(96, 14), QPointF(96, 24));
        arrow_head(p, QPointF(96, 72), QPointF(96, 62));
        break;
    }
    }
    return pm;
}

// The label belongs to `parent` and starts hidden; show_picture later decides which labels are
// seen. Its size is fixed to the pixmap, so the layout cannot stretch it.
QLabel* picture_label(QWidget* parent, const QString& name, Picture picture)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    const QPixmap pm = draw(picture);
    l->setPixmap(pm);
    l->setFixedSize(pm.size());
    l->setVisible(false);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- state label

Tstate_display1::Tstate_display1(QLabel* label) : m_label(label) { m_label->clear(); }

// Does nothing when the state stays the same. m_state starts at 4, so the first call with 0, 1 or
// 3, the states this window uses, takes effect.
void Tstate_display1::show(int state)
{
    if (state == m_state)
        return;
    // Stored before the switch because update_strings at the end takes the text from m_state.
    m_state = state;
    QPalette pal = m_label->palette();
    switch (state) {
    case 0:
        pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        m_label->setPalette(pal);
        m_label->setVisible(true);
        break;
    case 1:
        pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
        m_label->setPalette(pal);
        m_label->setVisible(true);
        break;
    case 3: m_label->setVisible(false); break;
    default: error_msg(QStringLiteral("fatal error TState_display1.show")); break;
    }
    update_strings();
}

// Also called by strings() to renew the text without a change of state. Just a null text counts as
// an error; an empty one is set like any other.
void Tstate_display1::update_strings()
{
    const QString text = unit_state_text(m_state);
    if (text.isNull())
        error_msg(QStringLiteral("fatal error TState_display1.update_strings"));
    else
        m_label->setText(text);
}

// ---------------------------------------------------------------- window

TGrundkonfigDlg::TGrundkonfigDlg(QWidget* parent) : TSetupForm(parent)
{
    setObjectName(QStringLiteral("TGrundkonfigDlg"));

    gb_anwendung = new QGroupBox(this);
    gb_anwendung->setObjectName(QStringLiteral("gb_anwendung"));
    urb_rotatorisch = new TUpdateRadioButton(gb_anwendung);
    urb_rotatorisch->setObjectName(QStringLiteral("urb_rotatorisch"));
    urb_translatorisch = new TUpdateRadioButton(gb_anwendung);
    urb_translatorisch->setObjectName(QStringLiteral("urb_translatorisch"));
    ucb_linearmotor = new TUpdateCheckbox(gb_anwendung);
    ucb_linearmotor->setObjectName(QStringLiteral("ucb_linearmotor"));
    ucb_vertikalachse = new TUpdateCheckbox(gb_anwendung);
    ucb_vertikalachse->setObjectName(QStringLiteral("ucb_vertikalachse"));
    auto* application = new QVBoxLayout(gb_anwendung);
    application->addWidget(urb_rotatorisch);
    application->addWidget(urb_translatorisch);
    application->addWidget(ucb_linearmotor);
    application->addWidget(ucb_vertikalachse);
    urg_vorzeichen = new TUpdateRadioGroup(this);
    urg_vorzeichen->setObjectName(QStringLiteral("urg_vorzeichen"));
    // Two items without text, so that index 0 (positive) and 1 (negative) exist before strings()
    // fills in the words.
    urg_vorzeichen->set_Items({QString(), QString()});

    // Three columns (motor, transmission, load); at most one picture of a column shows.
    gb_image = new QGroupBox(this);
    gb_image->setObjectName(QStringLiteral("gb_image"));
    const Picture motors[2] = {Picture::motor, Picture::linear_motor};
    const Picture gears[5] = {Picture::shaft, Picture::gearbox, Picture::cable_chain, Picture::ball_screw,
                              Picture::vertical_linear};
    // show_picture picks these labels by position, so the order here and in the two arrays above
    // is part of its logic: moving an entry changes which picture a choice brings up.
    const Picture drives[7] = {Picture::disc_positive, Picture::disc_spare,   Picture::linear_slide,
                               Picture::screw_slide,   Picture::vertical_slide, Picture::disc_spare,
                               Picture::disc_negative};
    auto* pictures = new QGridLayout(gb_image);
    // No gap between the columns, so that the shaft of one picture meets the next one.
    pictures->setHorizontalSpacing(0);
    for (int i = 0; i < 2; ++i) {
        im_motor[i] = picture_label(gb_image, QStringLiteral("im_motor%1").arg(i), motors[i]);
        // All labels of a column share one grid cell. Bottom alignment puts the 71-pixel pictures
        // on the same base line as the 101-pixel ones.
        pictures->addWidget(im_motor[i], 0, 0, Qt::AlignBottom);
    }
    for (int i = 0; i < 5; ++i) {
        im_gear[i] = picture_label(gb_image, QStringLiteral("im_gear%1").arg(i), gears[i]);
        pictures->addWidget(im_gear[i], 0, 1, Qt::AlignBottom);
    }
    for (int i = 0; i < 7; ++i) {
        im_drive[i] = picture_label(gb_image, QStringLiteral("im_drive%1").arg(i), drives[i]);
        pictures->addWidget(im_drive[i], 0, 2, Qt::AlignBottom);
    }
    // Hidden widgets take no room in a layout. The minimum sizes keep the columns and the row in
    // place when pictures change, for instance when the vertical linear motor shows in the middle
    // column alone.
    for (int c = 0; c < 3; ++c)
        pictures->setColumnMinimumWidth(c, k_width);
    pictures->setRowMinimumHeight(0, k_tall);

    gb_getriebe = new QGroupBox(this);
    gb_getriebe->setObjectName(QStringLiteral("gb_getriebe"));
    lab_gear_units = new QLabel(gb_getriebe);
    lab_gear_units->setObjectName(QStringLiteral("lab_gear_units"));
    but_gear_units = new QPushButton(QStringLiteral("..."), gb_getriebe);
    but_gear_units->setObjectName(QStringLiteral("but_gear_units"));
    but_gear_units->setFixedWidth(but_gear_units->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    lab_gear_encoder = new QLabel(gb_getriebe);
    lab_gear_encoder->setObjectName(QStringLiteral("lab_gear_encoder"));
    but_gear_encoder = new QPushButton(QStringLiteral("..."), gb_getriebe);
    but_gear_encoder->setObjectName(QStringLiteral("but_gear_encoder"));
    auto* gear = new QGridLayout(gb_getriebe);
    gear->addWidget(lab_gear_units, 0, 0);
    gear->addWidget(but_gear_units, 0, 1);
    gear->addWidget(lab_gear_encoder, 1, 0);
    gear->addWidget(but_gear_encoder, 1, 1);
    gear->setColumnStretch(0, 1);

    gb_rot = new QGroupBox(this);
    gb_rot->setObjectName(QStringLiteral("gb_rot"));
    but_rot = new QPushButton(gb_rot);
    but_rot->setObjectName(QStringLiteral("but_rot"));
    auto* rot = new QVBoxLayout(gb_rot);
    rot->addWidget(but_rot);

    pan_units = new QWidget(this);
    pan_units->setObjectName(QStringLiteral("pan_units"));
    lab_units_title = new QLabel(pan_units);
    lab_units_title->setObjectName(QStringLiteral("lab_units_title"));
    // Without this the label would not paint its Window colour, and the grey and yellow that
    // Tstate_display1 sets in the palette would not be seen.
    lab_units_title->setAutoFillBackground(true);
    lab_units = new QLabel(pan_units);
    lab_units->setObjectName(QStringLiteral("lab_units"));
    but_units = new QPushButton(pan_units);
    but_units->setObjectName(QStringLiteral("but_units"));
    auto* unit_panel = new QVBoxLayout(pan_units);
    unit_panel->setContentsMargins(0, 0, 0, 0);
    unit_panel->addWidget(lab_units_title);
    unit_panel->addWidget(lab_units);
    unit_panel->addWidget(but_units, 0, Qt::AlignLeft);
    unit_panel->addStretch(1);
    // Keeps a plain pointer to the label and clears its text at once, so the label has to exist by
    // now.
    state_display = std::make_unique<Tstate_display1>(lab_units_title);

    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));

    auto* top = new QHBoxLayout;
    top->addWidget(gb_anwendung, 1);
    top->addWidget(pan_units, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(urg_vorzeichen);
    layout->addWidget(gb_image);
    layout->addWidget(gb_getriebe);
    layout->addWidget(gb_rot);
    layout->addStretch(1);
    layout->addLayout(make_button_row(OKBtn, CancelBtn, HelpBtn));

    // Made with the form but never shown: the drive keeps their bits, and the application
    // buttons untick the two boxes.
    for (QWidget* w : std::initializer_list<QWidget*>{ucb_linearmotor, ucb_vertikalachse, urg_vorzeichen, gb_rot,
                                                      lab_gear_encoder, but_gear_encoder, HelpBtn})
        w->setVisible(false);
    // Shown by set_strings unless a guided commissioning runs.
    gb_getriebe->setVisible(false);
    pan_units->setVisible(false);
    lab_units->setVisible(false);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    // Both buttons share one handler. It hangs on `clicked`, which Qt does not emit for
    // setChecked, so calc_values can set the buttons from the drive's word without unticking the
    // two boxes.
    connect(urb_rotatorisch, &QRadioButton::clicked, this, [this] { urb_rotatorischClick(); });
    connect(urb_translatorisch, &QRadioButton::clicked, this, [this] { urb_rotatorischClick(); });
    connect(but_units, &QPushButton::clicked, this, [this] { but_unitsClick(); });
    connect(but_gear_units, &QPushButton::clicked, this, [this] { but_unitsClick(); });
    connect(but_rot, &QPushButton::clicked, this, [this] { but_rotClick(); });
    connect(but_gear_encoder, &QPushButton::clicked, this, [this] { but_gear_encoderClick(); });

    // The configuration word holds four of this window's bits; the application type stands
    // for the pair of buttons (they switch together).
    TSetupValue conf;
    conf.object = k_conf_object;
    conf.shared_mask = k_conf_bits;
    // add_value numbers the entries in the order of the calls, and the enum in the class relies on
    // it: the word here is v_conf (0), then follow v_conf2 (1), v_vertical (2) and v_polarity (3).
    add_value(conf);
    TSetupValue conf2;
    conf2.object = k_conf2_object;
    conf2.shared_mask = k_conf2_linear;
    // Other windows ask the program's copy of the word, so it follows every write.
    conf2.written = [](std::uint32_t word) {
        if (TGlob* g = glob())
            g->stat_conf2 = word;
    };
    add_value(conf2);
    // Two more slots on the configuration word, so that the vertical axis and the polarity can
    // each have a control of their own. With read_set off they get their content in
    // first_read_done, as copies of v_conf.
    for (int i = 0; i < 2; ++i) {
        TSetupValue bit;
        bit.object = k_conf_object;
        bit.read_set = false;
        bit.shared_mask = k_conf_bits;
        add_value(bit);
    }
    // The translatory button alone is bound for the pair; calc_values also goes by its changed
    // flag.
    bind_input(v_conf, urb_translatorisch);
    bind_input(v_conf2, ucb_linearmotor);
    bind_input(v_vertical, ucb_vertikalachse);
    bind_input(v_polarity, urg_vorzeichen);
    // A change of the linear motor, the vertical axis or the polarity writes both words and
    // reads both back.
    set_reread(v_conf2, {{v_conf, ReadKind::value}, {v_conf2, ReadKind::value}});
    // The vertical and polarity slots are left out because restoring v_conf already puts back the
    // word they share.
    set_restore_order({v_conf, v_conf2});
    set_commissioning_bits(k_commiss_bits);

    // Texts that depend on the chosen type or on the units are not in this list; set_gear_caption,
    // show_units and state_display set them.
    add_caption(this, tx::general_configuration_1486, cap_no_amp);
    add_caption(gb_anwendung, tx::application_666);
    add_caption(urb_rotatorisch, tx::rotary_motion_1098);
    add_caption(urb_translatorisch, tx::translatory_motion_1099);
    add_caption(ucb_linearmotor, tx::linear_motor_1391);
    add_caption(ucb_vertikalachse, tx::vertical_axis_1392);
    add_caption(urg_vorzeichen, tx::polarity_1844);
    add_caption(gb_rot, tx::rotary_application_231);
    add_caption(but_rot, tx::rotary_axis_1496, cap_no_amp);
    add_caption(lab_gear_encoder, tx::gearbox_angle_encoder_1642);
    add_caption(but_units, tx::settings_18);
    add_caption(OKBtn, tx::ok_1169);
    add_caption(CancelBtn, tx::cancel_1166);
    add_caption(HelpBtn, tx::help_149);
}

void TGrundkonfigDlg::strings()
{
    urg_vorzeichen->set_Items({get_text(tx::positive_380), get_text(tx::negative_381)});
    // The items were just replaced, so the selection is set again from the word: bit 0x10 set
    // gives index 1, otherwise 0. Outside prog_update this is left out.
    if (get_state() == prog_update)
        show_input(v_polarity, [this] { urg_vorzeichen->set_ItemIndex((work[v_conf].set & k_negative) ? 1 : 0); });
    // Without a TGlob this counts as not guided, and both groups show.
    const bool guided = glob() && glob()->commiss_step != 0;
    gb_getriebe->setVisible(!guided);
    pan_units->setVisible(!guided);
    state_display->update_strings();
    show_units();
    set_gear_caption();
}

// Locks the type buttons and hides the units until first_read_done, so that nobody chooses on the
// basis of values not yet read.
void TGrundkonfigDlg::reset_window()
{
    urb_rotatorisch->setEnabled(false);
    urb_translatorisch->setEnabled(false);
    state_display->show(0);
    lab_units->setVisible(false);
}

// Completes what the first read leaves open: fills the two slots that are not read themselves,
// remembers the units for Cancel and releases the controls that reset_window locked.
void TGrundkonfigDlg::first_read_done()
{
    for (int v : {v_vertical, v_polarity}) {
        // The whole entry is copied, and copy_opening does the same for the opening value, so the
        // three slots start out with the same word.
        work[static_cast<std::size_t>(v)] = work[v_conf];
        copy_opening(v, v_conf);
    }
    // The order x, n, a is used again by index in add_after_restore; change both together.
    m_units_at_open = {units().get_unit_rec(quantity_x), units().get_unit_rec(quantity_n),
                       units().get_unit_rec(quantity_a)};
    m_units_written = false;
    urb_rotatorisch->setEnabled(true);
    urb_translatorisch->setEnabled(true);
    but_rot->setEnabled(true);
    but_units->setEnabled(true);
    state_display->show(3);
    show_units();
    lab_units->setVisible(true);
}

// Direction 0 sets single bits in the words and leaves the others as they are. A translatory,
// vertical linear motor with negative polarity gives 0x1 | 0x2 | 0x4 | 0x10 = 0x17 in the
// configuration word and 0x1 in the second word.
void TGrundkonfigDlg::calc_values(int direction)
{
    std::uint32_t& conf = work[v_conf].set;
    std::uint32_t& conf2 = work[v_conf2].set;
    if (direction == 0) {
        set_bit(conf, 0, urb_translatorisch->isChecked());
        set_bit(conf, 1, ucb_linearmotor->isChecked());
        set_bit(conf, 2, ucb_vertikalachse->isChecked());
        set_bit(conf, 4, urg_vorzeichen->ItemIndex() == 1);
        // The linear motor is kept in both words. Towards the controls this second copy is the one
        // that counts, not bit 1 of the first word.
        set_bit(conf2, 0, ucb_linearmotor->isChecked());
        // The copies follow the new word; otherwise a slot would still hold the old bits of the
        // other choices.
        work[v_vertical].set = conf;
        work[v_polarity].set = conf;
        return;
    }
    // The two buttons switch together; the translatory one tells whether the user changed it.
    if (!urb_translatorisch->changed()) {
        if (test_bit(conf, 0))
            urb_translatorisch->setChecked(true);
        else
            urb_rotatorisch->setChecked(true);
        // Setting a button from the program must not look like user input, so both flags are
        // cleared afterwards.
        urb_translatorisch->clear_changed();
        urb_rotatorisch->clear_changed();
    }
    // `conf` and `conf2` are references into `work`, but capturing them by value copies the words
    // as they are now.
    show_input(v_conf2, [this, conf2] { ucb_linearmotor->setChecked(test_bit(conf2, 0)); });
    show_input(v_vertical, [this, conf] { ucb_vertikalachse->setChecked(test_bit(conf, 2)); });
    show_input(v_polarity, [this, conf] { urg_vorzeichen->set_ItemIndex(test_bit(conf, 4) ? 1 : 0); });
    // Taken from the button rather than the word, so a choice the user has not yet written counts
    // too.
    const bool rotary = urb_rotatorisch->isChecked();
    ucb_linearmotor->setEnabled(!rotary);
    ucb_vertikalachse->setEnabled(!rotary);
}

// calc_values must come first: the picture and the captions are derived from the controls, not
// from the words.
void TGrundkonfigDlg::show_values()
{
    calc_values(1);
    show_picture();
    set_gear_caption();
}

bool TGrundkonfigDlg::any_changed()
{
    return urb_rotatorisch->changed() || urb_translatorisch->changed() || ucb_linearmotor->changed() ||
           ucb_vertikalachse->changed() || urg_vorzeichen->changed();
}

// Goes by the button, so the captions can follow a click before anything has been written.
void TGrundkonfigDlg::set_gear_caption()
{
    const bool rotary = urb_rotatorisch->isChecked();
    gb_getriebe->setTitle(get_text(rotary ? tx::gearbox_1640 : tx::gearbox_feed_1641));
    lab_gear_units->setText(get_text(rotary ? tx::gearbox_physical_units_1643 : tx::feed_constant_display_units_1644));
}

void TGrundkonfigDlg::show_units()
{
    if (!glob() || !glob()->phys_units_neu)
        return;
    // The & marks a shortcut key; a QLabel without a buddy would print it as a character.
    lab_units->setText(remove_char(QLatin1Char('&'), get_text(tx::display_units_1047)) + QStringLiteral(":\n") +
                       units().get_unit_string(quantity_x).trimmed() + QLatin1Char('\n') +
                       units().get_unit_string(quantity_n).trimmed() + QLatin1Char('\n') +
                       units().get_unit_string(quantity_a).trimmed());
}

// Hides all labels first, then shows those of one branch. The linear-motor box counts only for a
// translatory axis, so a ticked box does not disturb the rotary picture.
void TGrundkonfigDlg::show_picture()
{
    for (QLabel* l : im_motor)
        l->setVisible(false);
    for (QLabel* l : im_gear)
        l->setVisible(false);
    for (QLabel* l : im_drive)
        l->setVisible(false);
    const bool rotary = urb_rotatorisch->isChecked();
    const bool linear = ucb_linearmotor->isChecked();
    const bool vertical = ucb_vertikalachse->isChecked();
    if (linear && !rotary) {
        if (vertical) {
            // This one picture contains motor, track and direction of travel, so the other two
            // columns stay empty.
            im_gear[4]->setVisible(true);
        } else {
            im_motor[1]->setVisible(true);
            im_gear[2]->setVisible(true);
            im_drive[2]->setVisible(true);
        }
    } else if (rotary) {
        im_motor[0]->setVisible(true);
        // Gearbox if the units service reports a gear for the current parameter set, plain
        // coupling otherwise.
        im_gear[units().has_gear(units().get_pset()) ? 1 : 0]->setVisible(true);
        im_drive[urg_vorzeichen->ItemIndex() != 0 ? 6 : 0]->setVisible(true);
    } else if (vertical) {
        im_motor[0]->setVisible(true);
        im_gear[0]->setVisible(true);
        im_drive[4]->setVisible(true);
    } else {
        // Translatory with neither box ticked: a rotary motor driving a ball screw.
        im_motor[0]->setVisible(true);
        im_gear[3]->setVisible(true);
        im_drive[3]->setVisible(true);
    }
}

// Asks isHidden rather than isVisible, because isVisible is false for all labels while the window
// itself is not shown. A rotary axis without gear and with positive polarity gives im_motor0,
// im_gear0, im_drive0.
QStringList TGrundkonfigDlg::pictures_shown() const
{
    QStringList names;
    for (QLabel* l : im_motor)
        if (!l->isHidden())
            names << l->objectName();
    for (QLabel* l : im_gear)
        if (!l->isHidden())
            names << l->objectName();
    for (QLabel* l : im_drive)
        if (!l->isHidden())
            names << l->objectName();
    return names;
}

void TGrundkonfigDlg::urb_rotatorischClick()
{
    // A rotary application has no linear motor, and the choice starts again for a translatory one.
    ucb_linearmotor->setChecked(false);
    ucb_vertikalachse->setChecked(false);
    // The captions follow the click at once; the picture waits for show_values.
    set_gear_caption();
}

void TGrundkonfigDlg::but_unitsClick() { open_task(QStringLiteral("p_units"), 0); }

void TGrundkonfigDlg::but_rotClick() { glob()->not_available_msg(); }

void TGrundkonfigDlg::but_gear_encoderClick() { open_task(QStringLiteral("winkldlg"), 1); }

// Clears the changed flags of the controls that go out with this value. If they stayed set,
// any_changed would hold back the display in reread_done.
void TGrundkonfigDlg::on_write(int value)
{
    if (value == v_conf) {
        urb_rotatorisch->clear_changed();
        urb_translatorisch->clear_changed();
        return;
    }
    // The three further choices are written together and read back together.
    ucb_linearmotor->clear_changed();
    ucb_vertikalachse->clear_changed();
    urg_vorzeichen->clear_changed();
    // This order matters when `value` is v_conf2 itself: its mark is cleared and then set again.
    // For v_polarity, entry 3 is cleared and entry 1 set, which reads back both words.
    reread_pending[static_cast<std::size_t>(value)] = false;
    reread_pending[v_conf2] = true;
}

// The configuration word goes first in both cases. For the linear motor, vertical axis or polarity
// the second word follows, and that is all; a new application type takes the longer path through
// the units.
void TGrundkonfigDlg::add_write_steps(int value, TDriveSequence& seq)
{
    add_value_write(v_conf, seq);
    if (value != v_conf) {
        add_value_write(v_conf2, seq);
        return;
    }
    // A new application type: its standard display units, in the program and in the drive.
    // They are one change with the application: a refused unit puts back the application and
    // every unit written before it.
    seq.local([this] {
        // The steps run later, one after the other, so the old units are saved here, just before
        // they are replaced. `q` indexes an array of three, so the quantities must run from 0 to
        // 2.
        for (int q = quantity_x; q <= quantity_a; ++q)
            m_units_before_change[static_cast<std::size_t>(q)] = units().get_unit_rec(q);
        // From here until the last step an undo has to put the units back too. If the
        // configuration word was refused before this step, the flag is still false and the units
        // stay untouched.
        m_units_changing = true;
        if (test_bit(work[v_conf].set, 0))
            units().set_translational_std(true);
        else
            units().set_rotational_std(true);
        // Set before the first unit goes out, so that Cancel restores the units even if the
        // writing stops halfway.
        m_units_written = true;
        state_display->show(1);
        lab_units->setVisible(false);
    });
    // One step per item of each quantity, with the new value and the one to go back to. Both are
    // functions because the standard units are not yet set while the sequence is being built;
    // reading them here would send the old ones. The loop variables are captured by value for the
    // same reason.
    for (int q = quantity_x; q <= quantity_a; ++q)
        for (int item = fi_var_i; item <= fi_decimals; ++item)
            add_change_part(
                seq, QLatin1String(k_factor_objects[static_cast<std::size_t>(q)][static_cast<std::size_t>(item)]), true,
                [q, item] { return static_cast<std::uint32_t>(factor_value(units().get_unit_rec(q), item)); },
                [this, q, item] {
                    return static_cast<std::uint32_t>(factor_value(m_units_before_change[static_cast<std::size_t>(q)], item));
                });
    // With the last unit written the change is complete, and a later undo no longer touches the
    // units.
    seq.local([this] {
        m_units_changing = false;
        units_written();
    });
}

void TGrundkonfigDlg::after_undo_change(TDriveSequence& seq)
{
    // The program scales with the units the drive holds again.
    seq.local([this] {
        // True for an undo of another change, or of one that failed before the units were
        // replaced.
        if (!m_units_changing)
            return;
        m_units_changing = false;
        for (int q = quantity_x; q <= quantity_a; ++q)
            units().set_unit_rec(q, m_units_before_change[static_cast<std::size_t>(q)]);
        // The texts must be renewed before units_written, which displays them through show_units.
        units().update_unit_texts();
        units_written();
    });
}

// `before` runs as a step of the sequence, not during this call. That is why the writer below gets
// a function that fetches the records rather than the records themselves.
void TGrundkonfigDlg::add_units_write(TDriveSequence& seq, std::function<void()> before)
{
    seq.local([this, before] {
        before();
        m_units_written = true;
        state_display->show(1);
        lab_units->setVisible(false);
    });
    add_unit_writes(seq, [](int quantity) { return units().get_unit_rec(quantity); });
    seq.local([this] { units_written(); });
}

// Common end of each path that changes the units: restarts the dialogs and the units task, then
// shows the new units. Needs a TGlob; the task list may be absent.
void TGrundkonfigDlg::units_written()
{
    TGlob* g = glob();
    g->reset_unit_dialogs();
    if (g->tasklist)
        g->tasklist->reset_task(QStringLiteral("p_units"));
    state_display->show(3);
    lab_units->setVisible(true);
    show_units();
}

void TGrundkonfigDlg::reread_done(int value)
{
    // The user has changed something since the write, so the values read back must not replace
    // that input.
    if (any_changed())
        return;
    show_values();
    if (value == v_conf) {
        TGlob* g = glob();
        if (g->tasklist)
            g->tasklist->reset_task(QStringLiteral("p_units"));
        g->reset_unit_dialogs();
    }
}

void TGrundkonfigDlg::add_after_restore(TDriveSequence& seq)
{
    // The user's own units come back as they were when the window read the drive, not the
    // standard units of the restored type; when this window wrote no units, none are written.
    if (!m_units_written)
        return;
    // Example: opened with the user's rotary units, then switched to translatory, which wrote the
    // standard units. Cancel restores the words and then sends the three records saved at opening.
    add_units_write(seq, [this] {
        units().set_unit_rec(quantity_x, m_units_at_open[0]);
        units().set_unit_rec(quantity_n, m_units_at_open[1]);
        units().set_unit_rec(quantity_a, m_units_at_open[2]);
        units().update_unit_texts();
    });
}

bool menu_grundkonfig()
{
    return open_task_window<TGrundkonfigDlg>(QStringLiteral("grundkonfig"));
}

}  // namespace tvx
