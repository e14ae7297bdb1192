#pragma once
// The drive's digital outputs as levels: DOUT0 "ready" while no error is active, DOUT1 and
// DOUT2 following the function each has in ioh_dout2_1_func (DOUT1 in bits 8..15, DOUT2 in
// bits 0..7), DOUT3 "brake released" while the output stage is enabled; read as bits 0..3 of
// ioh_dout_data. The functions follow the live status word (output stage, target reached,
// collective error) and, for the course-program function, the outputs a course program sets.
// Also the CAN protocol in force: "oi:" of can_comm_active answers the protocol written last,
// as the drive switches it at once.
//
// The digital inputs are the running drive's (livedrive.h, set_din).
#include "emulator/drivemodel.h"

namespace tvx::emu {

class DigitalOutputs final : public DriveModel {
public:
    // Function codes of DOUT1 and DOUT2 that this model drives.
    enum Function : quint32 {
        f_off = 0,
        f_stage_active = 1,
        f_target_reached = 6,
        f_course_program = 8,
        f_collective_error = 10,
        f_on = 12,
    };

    // ---- knobs
    // The levels a running course program gives DOUT1 and DOUT2 (for the function "course
    // program").
    void set_course_outputs(bool dout1, bool dout2)
    {
        m_course[0] = dout1;
        m_course[1] = dout2;
    }
    // Level of one output function with the status word `stat` (for tests and the program's
    // overview); n: 1 DOUT1, 2 DOUT2.
    bool function_level(quint32 code, quint32 stat, int n) const;

    // ---- model
    void bind(DriveContext& d) override;
    bool on_read(DriveContext& d, int index, int set, ValueKind kind, qint32* value) override;

private:
    quint32 levels(DriveContext& d);

    int m_dout = -1;   // ioh_dout_data
    int m_func = -1;   // ioh_dout2_1_func
    int m_stat = -1;   // rs232_stat_sum
    int m_can = -1;    // can_comm_active
    bool m_course[2] = {false, false};
};

}  // namespace tvx::emu
