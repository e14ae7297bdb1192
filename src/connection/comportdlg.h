#pragma once
// The port choice: lists the machine's serial ports (without opening them) and takes a typed
// device path as well (a pseudo-terminal, for example); the port confirmed is tested once and
// stored in the settings.
#include "comm/portlist.h"

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace tvx {

class TDatenueber : public QDialog {
    Q_OBJECT
public:
    explicit TDatenueber(QWidget* parent = nullptr);

    // The port shown as active until now (empty: none) and whether the recovery opened it.
    void set_previous_port(const QString& path) { m_previous = path; }
    void set_from_recovery(bool on) { m_from_recovery = on; }

    void OKBtnClick();
    void but_cancelClick();

    bool result_flag() const { return m_result; }
    int port_count() const { return m_port_count; }

    // Where the list looks for ports (tests use a made-up tree); nullopt restores the machine's.
    static void set_port_roots(std::optional<TPortList::Roots> roots);

    QComboBox* ComB = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* but_cancel = nullptr;
    QLabel* lab_port = nullptr;
    QLabel* lab1_port = nullptr;
    QLabel* Lab_new_com = nullptr;
    QLabel* lab_nothing = nullptr;

public slots:
    // Esc and the frame end the dialog only where the cancel button is offered.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString chosen_path() const;

    QString m_restore;
    QString m_previous;
    bool m_from_recovery = false;
    bool m_result = false;
    // The working connection was ended for the port chosen.
    bool m_disconnected = false;
    int m_port_count = 0;
};

// Shows the port choice modally after switching the connection off; true when a port that
// opens was confirmed (it is then the port of the settings and saved).
bool select_com_port(bool from_recovery);

}  // namespace tvx
