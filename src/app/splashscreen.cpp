/*
 * Shows a start-up picture for a set time while the program keeps handling events. The constructor
 * has the global state read the about texts, so that happens before the show event chooses a
 * picture and starts the clock. run_splash_screen() then polls done() until the deadline has
 * passed. The global state may be absent, so it is checked before each use.
 */
#include "app/splashscreen.h"

#include "core/glob.h"
#include "core/software_information.h"
#include "platform/programtitle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace tvx {

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(Image1);
    if (TGlob* g = glob())
        g->read_about_texts();
}

void TSplashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    form_activate();
}

QPixmap TSplashScreen::drawn_picture(const TGlob* g)
{
    // Without a picture of the edition's own: its name, version and lines on a calm ground.
    QPixmap pm(440, 230);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, pm.height());
    ground.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
    ground.setColorAt(1, QColor(0x0e, 0x1c, 0x2e));
    p.fillRect(pm.rect(), ground);
    p.setPen(QColor(0x7f, 0xb2, 0xe5));
    // A one-pixel outline reaches one pixel past its rectangle at the right and bottom; without
    // the shrink those two edges would fall outside the pixmap.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    const QString title = g && !g->app_title.isEmpty() ? g->app_title : program_title();
    QString version;
    if (g && g->prog_version)
        version = QStringLiteral("Vers. ") + g->prog_version->get_step_string();
    QFont big = p.font();
    big.setPointSize(22);
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 36, pm.width() - 48, 44), Qt::AlignLeft | Qt::AlignVCenter, title);
    QFont small = p.font();
    small.setPointSize(10);
    // The copied font is still the bold one of the title.
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(0xd0, 0xe0, 0xf0));
    p.drawText(QRect(24, 84, pm.width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter, version);
    int y = 130;
    if (g)
        for (const QString& line : g->about_lines) {
            if (line.trimmed().isEmpty())
                continue;
            p.drawText(QRect(24, y, pm.width() - 48, 18), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += 20;
            if (y > pm.height() - 40)
                break;
        }
    if (g && !g->web_address.isEmpty())
        p.drawText(QRect(24, pm.height() - 34, pm.width() - 48, 18), Qt::AlignLeft | Qt::AlignVCenter, g->web_address);
    return pm;
}

void TSplashScreen::form_activate()
{
    // Each show starts the time anew: shown at tick 5000, the deadline is 7000 and done() turns
    // true at 7001.
    m_deadline = get_tick_count() + show_ms;
    TGlob* g = glob();
    QPixmap picture;
    if (g && !g->logo_picture.isEmpty())
        picture.load(g->logo_picture);
    // Null covers both an empty path and a file that failed to load.
    if (picture.isNull())
        picture = drawn_picture(g);
    Image1->setPixmap(picture);
    // The size must be set before the move, because the centring takes half of rect().
    setFixedSize(picture.size());
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

bool TSplashScreen::done() const
{
    const TGlob* g = glob();
    if (!g || !g->get_logo())
        return true;
    return get_tick_count() > m_deadline;
}

void TSplashScreen::bring_to_front()
{
    raise();
    activateWindow();
    // Paints at once instead of waiting for the event loop to get to it.
    repaint();
}

void run_splash_screen()
{
    TSplashScreen splash;
    splash.show();
    splash.bring_to_front();
    while (!splash.done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents() returns as soon as nothing is pending, so without this pause the loop
        // would keep a processor core busy.
        QThread::msleep(10);
    }
}

}  // namespace tvx
