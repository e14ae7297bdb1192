#pragma once
// What the two I/O overviews share: a read-only window of rows (lamp, name, function), an OK
// button (Help stays hidden), polled cyclically, that works only while the program talks to a
// drive over the serial line and otherwise closes on its first tick.
#include "ui/setupform.h"
#include "ui/taskwindow.h"
#include "ui/windowkeys.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tvx {

class tLED_QZR;

class TLampOverview : public TSetupForm {
    Q_OBJECT
public:
    // `rows` lamps named `name` + row number (DIN0, DIN1, ...).
    TLampOverview(int rows, const QString& name, QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;

    int rows() const { return static_cast<int>(m_leds.size()); }
    tLED_QZR* led(int row) const { return m_leds[static_cast<std::size_t>(row)]; }
    QLabel* name_label(int row) const { return m_names[static_cast<std::size_t>(row)]; }
    QLabel* function_label(int row) const { return m_functions[static_cast<std::size_t>(row)]; }
    // Shows or hides a whole row.
    void show_row(int row, bool shown);

    QGroupBox* gb_rows = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void take_inputs() override {}
    // A read of the lamps' word that brought no value (or whose answer was withdrawn): every
    // lamp shows that it could not be read, until the next read in step.
    void show_leds_unread(const QString& reason);

private:
    std::vector<tLED_QZR*> m_leds;
    std::vector<QLabel*> m_names;
    std::vector<QLabel*> m_functions;
};

// An overview opened from a window (its settings window, a status window) stands beside that
// window, unless a place of its own is stored that leaves the window in view.
void place_beside_opener(QWidget* overview, QWidget* opener);

// Opens an overview; a second request leaves the open one as it is (not even to the front).
template <class Overview>
bool open_overview(const QString& task)
{
    TGlob* g = glob();
    if (!g || !g->tasklist || g->tasklist->task_exists(task))
        return false;
    QWidget* opener = key_window();
    if (!open_task_window<Overview>(task))
        return false;
    place_beside_opener(g->tasklist->find(task), opener);
    return true;
}

}  // namespace tvx
