#pragma once
// The stops of a running motion that the operator panel sends:
//   - bit 0 of the positioning command word pos_kom_stat (the program reads the word, sets
//     the bit and writes it back): the motor stops where it is and a running course program
//     ends as stopped;
//   - command 80 of rs232_kommando, the first step of every motion command: it ends the
//     running positioning sequence (the course program ends on it by itself).
// The word keeps what was written.
#include "emulator/drivemodel.h"

namespace tvx::emu {

class CourseProgram;
class DriveMotion;

class PositioningStop final : public DriveModel {
public:
    enum : quint32 { stop_bit = 1u << 0, cmd_end_sequence = 80 };

    void set_motion(DriveMotion* motion) { m_motion = motion; }
    void set_course(CourseProgram* course) { m_course = course; }
    // Stops taken through bit 0 of pos_kom_stat.
    int stops() const { return m_stops; }

    void bind(DriveContext& d) override;
    WriteResult on_write(DriveContext& d, int index, int set, ValueKind kind, qint32 value) override;

private:
    DriveMotion* m_motion = nullptr;
    CourseProgram* m_course = nullptr;
    int m_word = -1, m_cmd = -1;
    int m_stops = 0;
};

}  // namespace tvx::emu
