#pragma once
// The info dialog (task "about"): edition lines and contact addresses, the program's version,
// the identity and versions of the connected drive, the state of the communication, the cycle
// times of the three controllers and the drive's operating hours. It reads its four drive
// values once per reset.
#include "comm/drivesequence.h"
#include "ui/updateform.h"

#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tvx {

class TAboutDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TAboutDlg(QWidget* parent = nullptr);

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;
    // Fills every value label; only mode 1 is valid.
    void calc_values(std::uint8_t mode);
    // Every time the window comes to the front: first page, contact buttons by the addresses.
    void FormActivate();
    void OKBtnClick() { close_request = true; }
    void but_internetClick();
    void but_emailClick();

    // A cycle time in drive units as shown ("%7.1f µs"), an operating time in seconds as
    // h:mm:ss, an offline file name broken into lines of 32 and then 33 characters.
    static QString cycle_time_text(std::uint32_t raw);
    static QString operation_time_text(std::uint32_t seconds);
    static QString wrapped_file_name(const QString& name);

    std::uint32_t cyc_currc = 0;
    std::uint32_t cyc_spdc = 0;
    std::uint32_t cyc_posc = 0;
    std::uint32_t operation_time = 0;
    QString inactive_text;

    QTabWidget* PageControl1 = nullptr;
    QWidget* tab_copyright = nullptr;
    QWidget* tab_FWHW = nullptr;
    QWidget* tab_comm = nullptr;
    QWidget* tab_zyklus = nullptr;
    QLabel* lab_title = nullptr;
    QLabel* lab_prod = nullptr;
    QLabel* lab1_prod = nullptr;
    QLabel* lab_appl = nullptr;
    QLabel* lab1_appl = nullptr;
    QLabel* lab_rel = nullptr;
    QLabel* lab1_rel = nullptr;
    QLabel* lab_copy = nullptr;
    std::array<QLabel*, 6> lab1_copy{};
    QLabel* lab_internet = nullptr;
    QPushButton* but_internet = nullptr;
    QLabel* lab_email = nullptr;
    QPushButton* but_email = nullptr;
    QLabel* im_logo = nullptr;
    QGroupBox* gb_haupt = nullptr;
    QLabel* lab_h_typ = nullptr;
    QLabel* lab1_h_typ = nullptr;
    QLabel* lab_h_ser = nullptr;
    QLabel* lab1_h_ser = nullptr;
    QLabel* lab_h_rev = nullptr;
    QLabel* lab1_h_rev = nullptr;
    QGroupBox* gb_Bootloader = nullptr;
    QLabel* lab_boot_vers = nullptr;
    QLabel* lab1_boot_vers = nullptr;
    QGroupBox* gb_firmware = nullptr;
    QLabel* lab_firm_prod = nullptr;
    QLabel* lab1_firm_prod = nullptr;
    QLabel* lab_firm_appl = nullptr;
    QLabel* lab1_firm_appl = nullptr;
    QLabel* lab_firm_rel = nullptr;
    QLabel* lab1_firm_rel = nullptr;
    QGroupBox* gb_comm = nullptr;
    QLabel* lab_status = nullptr;
    QLabel* lab1_status = nullptr;
    QLabel* lab_port = nullptr;
    QLabel* lab1_port = nullptr;
    QLabel* lab_baud = nullptr;
    QLabel* lab1_baud = nullptr;
    QLabel* lab_file = nullptr;
    QLabel* lab1_file = nullptr;
    QGroupBox* gb_zyklus = nullptr;
    QLabel* lab_strom = nullptr;
    QLabel* lab1_strom = nullptr;
    QLabel* lab_drehzahl = nullptr;
    QLabel* lab1_drehzahl = nullptr;
    QLabel* lab_lage = nullptr;
    QLabel* lab1_lage = nullptr;
    QGroupBox* gb_sonstiges = nullptr;
    QLabel* lab_betriebszeit = nullptr;
    QLabel* lab1_betriebszeit = nullptr;
    QPushButton* OKBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The four drive values, then every label filled.
    void build_read();
    QLabel* caption_label(QWidget* parent, const char* name);
    QLabel* value_label(QWidget* parent, const char* name);

    TDriveSequence m_read;  // built at the first tick after a reset
};

// Opens the info dialog (or brings the open one to the front).
void menu_about();
// A click on the widget (the device panel of the status bar) opens the info dialog.
void open_about_on_click(QWidget* widget);

// The address of the edition file's web entry as it may be opened: an http or https address
// (one without a scheme is taken as http); an empty address for anything else (another
// scheme, a local path, blanks inside).
QUrl about_web_url(const QString& entry);
// The mail address of the edition file's mail entry when it is a plain, well-formed address
// (an optional "mailto:" in front); empty for anything else.
QString about_mail_address(const QString& entry);

}  // namespace tvx
