#pragma once
// The activity of the display-units window, painted into a label: 0 initialisation, 1 writing,
// 2 update, 3 OK, 4 nothing (after creation).
class QLabel;

namespace tvx {

class Tstate_display {
public:
    explicit Tstate_display(QLabel* label);

    void show(int state);
    void update_strings();
    int state() const { return m_state; }

private:
    QLabel* m_label;
    int m_state = 4;
};

}  // namespace tvx
