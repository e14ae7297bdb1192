#pragma once
// The starts of motion the program can send, as the walk over every window's buttons finds them
// on the wire (app/motion_starts_test.cpp, which fails when this table and the wire differ), for
// the whole-program sweep of every start and every way out (e2e/motion_starts_end_test.cpp).
#include <QString>

#include <cstdint>

namespace tvx::test {

// A write that sets the drive moving, read from the protocol alone: the command word's
// controller enable (1), a position set's start (33 + 65536 * set), homing (34) and the course
// program (81); a serial setpoint other than 0; the identification's control other than 0. The
// kind of motion ("" for none), the set of a start left out.
inline QString motion_kind(const QString& object, std::uint32_t value)
{
    const auto is = [&object](const char* name) { return object.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("rs232_kommando")) {
        if (value == 1 || value == 34 || value == 81)
            return QStringLiteral("rs232_kommando=%1").arg(value);
        if ((value & 0xFFFFu) == 33)
            return QStringLiteral("rs232_kommando=33+set");
        return {};
    }
    if (is("spdc_n_ref_rs232") || is("spdc_n_ref_hilf_rs232") || is("currc_i_ref_rs232") || is("srvc_motid_ctrl"))
        return value != 0 ? object.toLower() : QString();
    return {};
}

// One start: the window (its task), the control, whether the mouse stays down on it (a jog)
// or clicks it, and what it writes.
struct MotionStart {
    const char* task;
    const char* control;
    bool press;
    const char* kind;
};

// One control of each kind of start in each window.
inline constexpr MotionStart k_motion_starts[] = {
    {"kommand", "ucb_frei", false, "rs232_kommando=1"},                 // Commands: controller enable
    {"kommand_zuba", "but_ein", false, "rs232_kommando=1"},             // operator layout: Motor On
    {"kommand_zuba", "but_tipp_rechts", true, "rs232_kommando=33+set"},  // the jog
    {"kommand_zuba", "but_posA", false, "rs232_kommando=33+set"},        // position A
    {"kommand_zuba", "but_anfahr_start", false, "rs232_kommando=33+set"},  // go-to
    {"kommand_zuba", "but_narf", false, "rs232_kommando=81"},            // the A<->B test
    {"kommand_zuba", "but_ref_start", false, "rs232_kommando=34"},       // homing
    {"position", "but_go", false, "rs232_kommando=33+set"},             // destination parameters: GO
    {"refpos", "but_go", false, "rs232_kommando=34"},                   // homing window: GO
    {"zielfahr", "but_go", false, "rs232_kommando=33+set"},             // target run: GO
    {"zielfahr", "but_reffahrt", false, "rs232_kommando=34"},           // target run: homing
};

}  // namespace tvx::test
