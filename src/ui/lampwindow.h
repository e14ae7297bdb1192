#pragma once
// The status-lamp windows' common part: a sunken panel of lamps, each with its label and the
// bit of the drive word it shows, and the two buttons that open the digital input and output
// overviews under it. While available, the window reads the first error word, the status
// summary word and the digital inputs without end, keeps the status register up to date,
// lights the lamps and sets the program-wide error and warning flags. It writes nothing to the
// drive. A window declares its rows and when it is available.
// A lamp whose word the drive refused (or answered in doubt, also when the doubt came after the
// lamps showed it) shows the unknown lamp, with the reason as its tip, until the drive gives the
// word again.
#include "comm/drivesequence.h"
#include "ui/captions.h"
#include "ui/updateform.h"

#include <cstdint>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace tvx {

class tLED_QZR;

class TLampWindow : public tUpdateForm {
    Q_OBJECT
public:
    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override { apply_captions(m_captions); }
    // The controls sit at fixed places: the window's size is its fixed size.
    QSize sizeHint() const override { return minimumSize(); }

    void but_dig_inputsClick();
    void but_dig_outputsClick();

    QFrame* pan_led = nullptr;
    QPushButton* but_dig_inputs = nullptr;
    QPushButton* but_dig_outputs = nullptr;

protected:
    // Where a lamp takes its value from.
    enum class Source { stat_sum, error_word, quick_stop, never };
    struct Row {
        tLED_QZR* led;
        QLabel* label;
        Source source;
        int bit;
    };
    static constexpr int k_pitch = 22;
    static constexpr int k_panel_width = 250;

    // A panel tall enough for `visible_rows` rows.
    TLampWindow(QWidget* parent, int visible_rows);
    // The next row: lit in lime or (lime false) in the kit's red.
    tLED_QZR* add_row(const char* led_name, const char* label_name, int text, Source source, int bit, bool lime);
    // The two overview buttons under the panel (at its current height) and the window's size.
    void add_buttons();
    // Every lamp off (but those given) and the buttons disabled.
    void lamps_off(std::initializer_list<const tLED_QZR*> keep = {});
    // Whether the window watches the drive (decided at the start of every first reading).
    virtual bool is_available() const = 0;
    // After each pass of the lamps.
    virtual void lamps_shown() {}
    // Back to the not-yet-read look (the lamps of a window that were read go off).
    virtual void reset_lamps() = 0;

    std::vector<Row> m_rows;
    TCaptionTable m_captions;
    int m_next_top = 6;
    bool m_available = false;
    std::uint32_t m_error_word = 0;
    std::uint32_t m_stat_sum = 0;
    // Why the last read of each word brought no value (empty: it did).
    QString m_stat_unread;
    QString m_error_unread;
    QString m_din_unread;
    // The status register's word as the lamps show it last.
    bool m_register_known = false;
    std::uint32_t m_register_word = 0;

private:
    // Decides whether the window watches the drive, then reads its three words round after
    // round.
    void build_watch();
    void show_lamps();

    TDriveSequence m_watch;  // built at the first tick after a reset
};

}  // namespace tvx
