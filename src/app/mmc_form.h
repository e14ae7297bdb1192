#pragma once
// The controls of the memory-card window, as the user sees them: a group per direction with
// the card's state, the file name in force and the new one, the options of a load from the
// card, the animation of a running copy, OK, Cancel and Help; their captions, and how they
// show the card's state. The window (Tmmc_dlg) adds what it does with the drive. The names of
// the files on the card are packed four characters to a word of the drive.
#include <QString>

#include <cstdint>

class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tvx {

class TUpdateCheckbox;
class TUpdateEdit;
class TUpdateRadioGroup;

class Tmmc_Form {
public:
    // Directions of the window.
    enum : std::uint8_t { drive_to_card = 0, card_to_drive = 1 };

    // Four characters packed into a word, the first in the top byte, blanks filling up; a
    // longer text is reported and gives 0.
    static std::uint32_t str2longword(const QString& text);
    static QString longword2str(std::uint32_t word);
    // A name the drive can store: not empty, no blank first, printable ASCII only and, after
    // the first, none of the characters a file name cannot hold. A good name is padded with
    // blanks to the edit's maximum length.
    static bool check_filename(TUpdateEdit& edit);

    void enable_controls(bool on);

    // Controls, named as the drive dialogs know them.
    QGroupBox* gb_mmc_to_servo = nullptr;
    QLabel* Lab_mmc_to_servo = nullptr;
    QGroupBox* Gb_filename0 = nullptr;
    QLabel* Lab_akt_file0 = nullptr;
    QFrame* PanAkt0 = nullptr;
    QLabel* Lab_akt_filename0 = nullptr;
    QLabel* Lab_neu_file0 = nullptr;
    QFrame* PanNeu0 = nullptr;
    TUpdateEdit* Ed_neuerName0 = nullptr;
    QLabel* Lab_ex0 = nullptr;
    QPushButton* but_send_name0 = nullptr;
    QPushButton* But_mmc_to_servo = nullptr;

    QGroupBox* Gb_servo_to_mmc = nullptr;
    QLabel* lab_servo_to_mmc = nullptr;
    QGroupBox* Gb_filename1 = nullptr;
    QLabel* Lab_akt_file1 = nullptr;
    QFrame* PanAkt1 = nullptr;
    QLabel* Lab_akt_filename1 = nullptr;
    QLabel* Lab_neu_file1 = nullptr;
    QFrame* PanNeu1 = nullptr;
    TUpdateEdit* Ed_neuerName1 = nullptr;
    QLabel* Lab_ex1 = nullptr;
    QPushButton* but_send_name1 = nullptr;
    QPushButton* But_servo_to_mmc = nullptr;

    QGroupBox* Gb_Optionen = nullptr;
    TUpdateCheckbox* ucb_autostart = nullptr;
    TUpdateRadioGroup* rg_Dateiauswahl = nullptr;
    QGroupBox* Gb_animate = nullptr;
    QProgressBar* Animate1 = nullptr;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    Tmmc_Form() = default;
    ~Tmmc_Form() = default;

    // Creates and lays out the controls in `window`.
    void create_form(QWidget* window);
    // Captions in the user's language; the window's title for the direction.
    void form_strings(QWidget* window, std::uint8_t direction);
    // The group of the direction (and the options of a load) shown.
    void show_direction(std::uint8_t direction);
    // The animation takes the options' place while a copy runs; the window follows in size.
    void set_animation(QWidget* window, bool running, std::uint8_t direction);
    // "Data transfer, please wait" in place of the transfer buttons.
    void show_waiting();
    // A copy has ended: the transfer button of the direction back, the state label away.
    void show_copy_ended(std::uint8_t direction);
    // The card's state as the status poll found it: no serial connection (no buttons), not
    // ready ("MMC is not initialised"), or ready with the output stage on or off; the
    // name buttons are off when a load takes the newest file.
    enum class CardState : std::uint8_t { no_serial, not_ready, stage_on, ready };
    void show_card_state(CardState card, bool by_date);
    // The names and options of the card as the drive has them.
    void show_card(std::uint32_t conf, std::uint32_t name0, std::uint32_t name1);
};

}  // namespace tvx
