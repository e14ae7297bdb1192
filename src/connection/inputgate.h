#pragma once
// Keeps user input away from every window but one while a nested loop runs (the baud-rate
// search steps the whole program itself, and nothing may start or close a window in the
// middle of a trial). Installed on the application for its lifetime.
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tvx {

class TInputGate : public QObject {
public:
    // Only `open_to` and its children take input meanwhile, and any box or menu that opens
    // on top while the loop runs.
    explicit TInputGate(QWidget* open_to);
    ~TInputGate() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    int blocked() const { return m_blocked; }

private:
    QPointer<QWidget> m_open_to;
    int m_blocked = 0;
};

}  // namespace tvx
