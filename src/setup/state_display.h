#pragma once
// The activity of the display-units window, painted into a label: 0 initialisation, 1 writing,
// 2 update, 3 OK, 4 nothing (after creation).
#include <QString>

class QLabel;

namespace tvx {

// The word for a state of the display units (0 initialisation, 1 writing, 2 update, 3 OK,
// 4 none: empty); a null string for any other number.
QString unit_state_text(int state);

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
