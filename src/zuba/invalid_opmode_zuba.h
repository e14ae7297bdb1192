#pragma once
// The operator's choice when the drive is in a state the operator windows cannot handle: the
// reason in red and a short list of ways on. The dialog never talks to the drive; the main
// window carries out the chosen action.
#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;

namespace tvx {

class TUpdateRadioGroup;

class TInvalid_opmode_zuba : public QDialog {
    Q_OBJECT
public:
    // Reasons: 0 invalid operating mode, 1 old firmware, 2 no or corrupt firmware, 3 not
    // parameterised.
    explicit TInvalid_opmode_zuba(std::uint8_t reason, QWidget* parent = nullptr);

    // Results: 0 switch to positioning, 1 log in as system integrator, 2 exit the program,
    // 3 ignore, 4 load a parameter set, 5 no action.
    std::uint8_t result_code() const { return m_result; }
    void set_strings();
    void but_okClick();
    // What became of the action chosen last time, when it did not lead on (the drive refused
    // it): shown under the reason, so the choice does not come back without a word.
    void set_last_outcome(const QString& text);

    QLabel* lab_info_text;
    TUpdateRadioGroup* urg_user_choice;
    QPushButton* but_ok;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    std::uint8_t m_reason;
    std::uint8_t m_result = 5;
    QString m_last_outcome;
};

// Shows the dialog modally for `reason` and returns its result code.
// `last_outcome`: why the action chosen before did not lead on (empty: nothing to say).
std::uint8_t ask_invalid_opmode_zuba(std::uint8_t reason, const QString& last_outcome = {});

}  // namespace tvx
