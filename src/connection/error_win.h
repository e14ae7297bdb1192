#pragma once
// Recovery from a communication error: during a search or an identification the attempt is
// only marked as failed; for a drive without firmware the download is offered; in normal
// work the recovery dialog lets the user pick a strategy, which is then carried out.
#include <QDialog>
#include <QList>

#include <cstdint>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tvx {

// Strategy codes of the recovery dialog.
enum : int {
    strategy_retry = 0,
    strategy_port = 1,
    strategy_search = 2,
    strategy_firmware = 4,
    strategy_offline = 5,
    strategy_exit = 6,
};

class Terror_win : public QDialog {
    Q_OBJECT
public:
    explicit Terror_win(QWidget* parent = nullptr);

    // Texts and choices for a port that failed to open or for any other error.
    void set_mode(bool port_open_failed);
    void but_okClick();

    // The strategy chosen with OK (-1 before).
    int strategy() const { return m_strategy; }
    // The strategy codes of the choices, in order.
    QList<int> choice_codes() const { return m_codes; }

    QLabel* lab_1 = nullptr;
    QLabel* lab_2 = nullptr;
    QLabel* lab_3 = nullptr;
    QGroupBox* rg_strategie = nullptr;
    QList<QRadioButton*> choices;
    QPushButton* but_ok = nullptr;

public slots:
    // No cancel: one of the strategies is always carried out.
    void reject() override {}

private:
    void add_choice(const QString& text, int code);

    bool m_port_open_failed = false;
    QList<int> m_codes;
    int m_strategy = -1;
};

// Called by the idle step while the processor reports a communication error.
void process_error(bool port_open_failed);

}  // namespace tvx
