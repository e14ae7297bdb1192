#include "app/splashscreen.h"

#include "core/glob.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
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

void TSplashScreen::form_activate()
{
    m_deadline = get_tick_count() + show_ms;
    TGlob* g = glob();
    QPixmap picture;
    if (g && !g->logo_picture.isEmpty())
        picture.load(g->logo_picture);
    Image1->setPixmap(picture);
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
    repaint();
}

void run_splash_screen()
{
    TSplashScreen splash;
    splash.show();
    splash.bring_to_front();
    while (!splash.done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

}  // namespace tvx
