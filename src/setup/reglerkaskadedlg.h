#pragma once
// The controller-cascade window, task "reglerkaskade": the drive's control structure as a block
// diagram whose lines follow the operating mode. Every block is a button that opens the window
// where that block is set up. It exchanges nothing with the drive. The diagram is laid out on
// a 675 x 385 grid and scaled to the window; the lines are drawn from the blocks' places.
#include "ui/captions.h"
#include "ui/updateform.h"

#include <QRect>

#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace tvx {

class TBlockPicture;

class TForm_Reglerkaskade : public tUpdateForm {
    Q_OBJECT
public:
    explicit TForm_Reglerkaskade(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void sub_Click(QObject* sender);
    void OKBtnClick() { close_request = true; }
    void CancelBtnClick() { close_request = true; }
    // The operating mode the labels and lines were set for.
    std::uint8_t shown_mode() const { return m_mode; }

    TBlockPicture* Image1 = nullptr;
    QLabel* Pan_betriebsart = nullptr;
    QToolButton* but_sollwerte = nullptr;
    QToolButton* but_lage = nullptr;
    QToolButton* but_drehgrenz = nullptr;
    QToolButton* but_dreh = nullptr;
    QToolButton* but_momgrenz = nullptr;
    QToolButton* but_strom = nullptr;
    QToolButton* but_pwm = nullptr;
    QToolButton* but_motor = nullptr;
    QToolButton* but_winkelgeb = nullptr;
    QToolButton* but_istwerte = nullptr;
    QToolButton* but_inkrementalgeb = nullptr;
    QLabel* lab_lage = nullptr;
    QLabel* lab_drehgrenz = nullptr;
    QLabel* lab_dreh = nullptr;
    QLabel* lab_momgrenz = nullptr;
    QLabel* lab_strom = nullptr;
    QLabel* lab_motor = nullptr;
    QLabel* Lab_xsoll = nullptr;
    QLabel* Lab_xist = nullptr;
    QLabel* Lab_nsoll = nullptr;
    QLabel* Lab_ngrenz = nullptr;
    QLabel* Lab_nist = nullptr;
    QLabel* Lab_msoll = nullptr;
    QLabel* Lab_msollmin = nullptr;
    QLabel* Lab_msollmax = nullptr;
    QLabel* lab_mgrenz = nullptr;
    QLabel* Lab_mist = nullptr;
    QLabel* Lab_minuslage = nullptr;
    QLabel* Lab_minusdreh = nullptr;
    QLabel* Lab_minusstrom = nullptr;
    QWidget* P_sum_lage = nullptr;
    QWidget* P_sum_dreh1 = nullptr;
    QWidget* P_sum_dreh2 = nullptr;
    QWidget* P_sum_strom = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // The eleven blocks in the order the click handler compares them.
    std::vector<QToolButton*> blocks() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set_mode_labels();
    void place();
    void draw(QPainter& p);
    QPointF centre(const QWidget* marker) const;
    double sx() const;
    double sy() const;
    template <class W>
    W* item(W* w, const QRect& at);

    std::vector<std::pair<QWidget*, QRect>> m_layout;  // each item at its place on the grid
    TCaptionTable m_captions;
    std::uint8_t m_mode = 0;
};

// Opens the window and registers it as "reglerkaskade"; false when it is open already.
bool menu_reglerkaskade();

}  // namespace tvx
