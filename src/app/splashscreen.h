#pragma once
// The start-up picture of the edition: a borderless window centred on the screen that shows
// "logo40.bmp" (or, without it, a picture drawn of the edition's name, version and texts)
// for 2000 ms while the start-up goes on. Its creation also takes the edition
// texts of "logo.sys" for the about box and the reports.
#include "platform/tickclock.h"

#include <QWidget>

class QLabel;
class QPixmap;

namespace tvx {

class TGlob;

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr Tick show_ms = 2000;

    explicit TSplashScreen(QWidget* parent = nullptr);

    // True once the picture has been shown long enough (at once without an edition).
    bool done() const;
    void bring_to_front();
    Tick deadline() const { return m_deadline; }

    QLabel* Image1 = nullptr;

    // The picture shown when the edition has none of its own ("logo40.bmp" missing).
    static QPixmap drawn_picture(const TGlob* g);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void form_activate();

    Tick m_deadline = 0;
};

// Shows the splash window and processes events until it is done; then frees it.
void run_splash_screen();

}  // namespace tvx
