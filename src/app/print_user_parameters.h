#pragma once
// What the user adds to a parameter report (order number, two comment lines, motor text,
// date), the position-set range the report lists and the condition flags the template
// interpreter keeps while it runs. One instance for the whole run (TGlob::print_params),
// kept in section [printer] of the settings file.
#include <QString>

#include <cstdint>
#include <memory>

namespace tvx {

class TGlob;

class TPrint_user_parameters {
public:
    // Longest text the user-data dialog accepts for the four edits.
    static constexpr int k_max_text = 47;

    QString auftrag;
    QString comment1;
    QString comment2;
    QString motor_data;
    QString date_stamp;
    bool Posi = false;
    bool Sync = false;
    bool is_online = false;
    bool enc_analog = false;
    bool linear_axis = false;
    bool rotary_axis = false;
    bool loop_in_range = false;
    bool spare = false;  // cleared by the print dialog, read by nobody
    bool date_manual = false;
    bool platform_1 = false;
    bool feature_7 = false;
    std::uint32_t l_posstart = 0;
    std::uint32_t l_posend = 63;
    std::uint32_t loop_pos = 0;
    std::int32_t li_gb_inx = 0;
    QString ini_name = QStringLiteral("uninitialized");

    // Reads the nine keys of [printer] from the settings file (missing keys take their
    // defaults) and clears the date. A number that does not fit its field stops the reading
    // with "Range check error"; the keys read so far are kept.
    void load(const QString& file_name);
    // Writes the nine keys back. False (after a message) when the file cannot be written.
    bool save() const;
    // The date and time of now in the system's short formats.
    void set_date();
};

// The program's instance: loaded from the settings file and stamped with the date.
std::shared_ptr<TPrint_user_parameters> make_print_params(TGlob& g);

}  // namespace tvx
