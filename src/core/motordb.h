#pragma once
// The motor database: numbered sections "motor_000", "motor_001", ... of "motor.ini", one
// motor type each. The list ends at the first index without a name, so a gap ends it.
// Values are read as the Windows profile reader gives them: blanks around them and one pair
// of quotes removed.
#include "core/inifile.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx {

// One motor as read from the file.
struct TMotorData {
    QString name;
    QString encoder;
    std::uint32_t pole_pairs = 0;
    std::int32_t w_offset_d10 = 0;      // 0.1 degree
    std::uint32_t i_nenn_mA = 0;        // rms
    std::uint32_t i_max_mA = 0;         // rms
    std::int32_t n_max = 0;             // r/min
    std::uint32_t k_nm_per_A_1000 = 0;  // 0.001 Nm/A
    bool phase_left = true;
    std::int32_t u_nenn_mot = 0;        // V
    std::uint32_t nenn_mot_speed = 0;   // r/min
    std::uint32_t r_mot_0p1mOhm = 0;
    std::uint32_t l_mot_0p01mH = 0;
    std::uint32_t currc_p = 0;  // drive values of the controller start values
    std::uint32_t currc_i = 0;
    std::uint32_t spdc_p = 0;
    std::uint32_t spdc_i = 0;
};

struct MotorReadResult {
    enum Status { found, end, range_error };
    Status status = end;
    // range_error: what the user is told (file, section, key and the fault).
    QString error;
    // found: a fault the motor is read despite (an unknown sense of rotation).
    QString warning;
};

// "motor_" and the index, at least three digits.
QString motor_section_name(int index);

// Reads motor `index` of the open file into `record` (reset first). `file_name` is the name
// the messages give.
MotorReadResult read_motor(const IniFile& ini, int index, TMotorData& record,
                           const QString& file_name = QStringLiteral("motor.ini"));

// The names of the motors from index 0 up to the first without a name. A range error ends
// the list before the faulty motor; `error` (when given) receives its message, `warnings`
// those of the listed motors.
QStringList motor_names(const IniFile& ini, QString* error = nullptr, QStringList* warnings = nullptr,
                        const QString& file_name = QStringLiteral("motor.ini"));

// Why the motor cannot be written to a drive (no positive maximum speed, a zero current, an
// offset beyond +-180 degrees), or empty when it can.
QString motor_entry_fault(const TMotorData& m, const QString& section);

}  // namespace tvx
