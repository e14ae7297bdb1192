#pragma once
// The baud-rate search window: shows which rate is being tried and offers cancel, while the
// search steps the whole program itself. Meanwhile no other window takes input.
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace tvx {

class TBaudSearch;

class Tf_baud : public QWidget {
    Q_OBJECT
public:
    explicit Tf_baud(QWidget* parent = nullptr);

    // Shows the window and tries the rates in order; true when the drive answered.
    bool search();
    // One trial: 1 drive found, 0 none at this rate, -1 cancelled or the port did not open.
    int try_baudrate(std::int32_t rate);

    void BitBtn1Click() { m_cancel = true; }
    bool cancel_requested() const { return m_cancel; }

    // What the search loop does when a pass found nothing to do (default: wait for the
    // port at most a few ms). Tests move their clock instead.
    static void set_wait_hook(std::function<void()> hook);

    QLabel* Label1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs `body` with a search wired to the program (false without processor or main window).
    bool run(const std::function<bool(TBaudSearch&)>& body);

    bool m_cancel = false;
};

// Closes the port, resets every task, runs the search window and resets again; true when a
// drive answered (the port is then open at the rate found). The phase is 0 afterwards.
bool search_baudrate();

}  // namespace tvx
