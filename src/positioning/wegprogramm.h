#pragma once
// The course-program window: every line of the drive's course program as a table row; in
// debug mode it follows the running program (active line, set, lamps), in edit mode it opens
// the line editor for a row and takes the edited words back; it saves the program to a
// course-program file (".way") and loads such a file into the drive.
//
// A download writes no line whose line number the drive refused, then compares every line with
// the file, writes the differences again and reports the lines the drive still does not hold.
// A line that could not be read is shown so and read again before a file is saved; the save is
// refused while any line stays unread.
#include "comm/drivesequence.h"
#include "comm/writeledger.h"
#include "ui/updateform.h"

#include <cstdint>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tvx {

class TUpdateRadioGroup;
class tLED_QZR;

class TForm_wegprogDlg : public tUpdateForm {
    Q_OBJECT
public:
    explicit TForm_wegprogDlg(QWidget* parent = nullptr);
    ~TForm_wegprogDlg() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void but_read_from_fileClick();
    void but_write_to_fileClick();
    void but_edit_modeClick();
    void urg_modeClick();
    void but_closeClick();
    // The window in front and the focus on its rows (when the line editor closes).
    void take_focus();

    // Items of urg_mode.
    enum : int { mode_debug = 0, mode_edit = 1 };

    // ---- controls (public for the window's tests)
    QTableWidget* sgrid_data;
    QPushButton* but_write_to_file;
    QPushButton* but_read_from_file;
    QPushButton* but_edit_mode;
    TUpdateRadioGroup* urg_mode;
    QPushButton* but_close;
    QPushButton* HelpBtn;
    QGroupBox* gb_debug;
    tLED_QZR* led_weg_aktiv;
    QLabel* lb_weg_aktiv;
    tLED_QZR* led_weg_halt;
    QLabel* lb_weg_halt;
    tLED_QZR* led_next1;
    QLabel* lb_next1;
    tLED_QZR* led_next2;
    QLabel* lb_next2;
    tLED_QZR* led_dout1;
    QLabel* lb_dout1;
    tLED_QZR* led_dout2;
    QLabel* lb_dout2;
    QLabel* lb_act_nr_c;
    QLabel* lb_act_nr;
    QLabel* lb_act_pos_c;
    QLabel* lb_act_pos;

    int capacity() const { return m_capacity; }
    const std::vector<std::uint32_t>& line_table() const { return m_lines; }
    // Whether line n's word came from the drive (or from the line editor, which read it).
    bool line_read(int n) const { return m_line_read.at(static_cast<std::size_t>(n)); }
    std::uint8_t mode_code() const { return m_mode_code; }
    // A drive dialogue runs (the first read, a download, a debug cycle).
    bool busy() const { return !m_seq.empty(); }
    bool download_pending() const { return m_download_request || m_download_check; }
    // The text of a cell (line n, column 0..8).
    QString cell(int line, int column) const;

protected:
    // Enter on a row opens it in the line editor, as a click does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edit_from_table();
    void show_row(int line);
    void show_all_rows();
    void fit_columns();
    void debug_display();
    void apply_mode();
    void compute_mode_code();
    void build_first_read();
    // Selects line n and reads its word; a refused line number or read leaves it unread.
    void add_line_read(int n);
    // The lines that could not be read, in order.
    std::vector<int> unread_lines() const;
    // The save dialog and the file, once every line has been read.
    void save_to_file();
    void build_download();
    void build_debug_cycle();
    void set_buttons_enabled(bool on);
    bool edit_mode() const;
    // Reads and checks a file; true when its words were taken as the download.
    bool load_file(const QString& path);
    void step_sequence();
    TCommProc& proc() const;

    int m_capacity = 0;
    std::vector<std::uint32_t> m_lines;
    std::vector<bool> m_line_read;
    std::vector<QString> m_unread_reason;  // why a line could not be read
    bool m_pointer_ok = false;  // the drive took the line number: the line read is this line's
    bool m_save_request = false;  // "Program >> File" waits for the unread lines to be read again
    std::vector<std::uint32_t> m_file_words;  // a checked file waiting for its download
    int m_download_count = 0;
    bool m_download_request = false;
    bool m_close_request = false;
    std::uint32_t m_akt = 0;
    std::uint32_t m_dout = 0;
    std::uint32_t m_din = 0;
    std::uint32_t m_conf = 0;
    std::uint8_t m_mode_code = 0;
    int m_prev_active = 0;  // the active line at the previous debug display
    TDriveSequence m_seq;
    // The lines the download wrote; once written, each is read back and compared, and what
    // the drive does not hold is written again and, if still not held, reported.
    TWriteLedger m_ledger;
    bool m_download_check = false;
    void build_download_check();
    // The program of a download under way (until its check is done), and one a reset cut off.
    std::vector<std::uint32_t> m_loading;
    std::vector<std::uint32_t> m_cut_program;
    void report_cut_download();
};

// Opens the window (online only) or brings it to the front.
void menu_wegprogramm();

// The window's mode, kept between its openings for the whole run: edit (true) or debug.
bool way_edit_mode();
void set_way_edit_mode(bool edit);

}  // namespace tvx
