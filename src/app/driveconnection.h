#pragma once
// Finding the drive on the line for the main window's drive dialogue: at the preferred rate,
// else at 9600 (where it is switched to the preferred rate), or the drive's answer to the
// baud-rate search; then its confirmation, which leads to the identification. Each phase
// appends its steps to the dialogue's sequence when the one before decides on it.
#include "comm/drivesequence.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace tvx {

class TDriveMachine;
class TMainHost;

class TDriveConnection {
public:
    TDriveConnection(TDriveMachine& machine, TMainHost& main);

    // Decides, in the tick it is called, how to reach the drive, and appends that phase;
    // nothing while there is no serial link (asked again on the next tick).
    void connect();

    // -1 when the search stopped or the arrived answer is not "APPLICATION", 1 for
    // "APPLICATION", 0 while nothing has arrived.
    int check_boot_answer(bool arrived, const QString& answer) const;

private:
    using Phase = void (TDriveConnection::*)();
    using Action = std::function<void()>;

    void ask_at(std::function<std::int32_t()> rate, Action found, Action not_found);
    void find_at_preferred_rate();
    void find_at_9600();
    void switch_drive_rate();
    void wait_for_restart();
    void answer_the_search();
    void switch_found_drive();
    void after_search(Phase next);
    void confirm_application();
    void reopen(std::function<std::int32_t()> rate);
    // "BOOT?" with the busy cursor ended: `answered` gets the answer, the serial port it came
    // on is noted.
    TDriveSequence& query_application(std::function<void(const QString& answer)> answered);
    // "BOOT?" at the port's present rate; its answer is kept for boot_result().
    void ask_boot();
    int boot_result() const { return check_boot_answer(m_boot_arrived, m_boot_answer); }
    bool boot_refused() const;

    TDriveMachine& m_machine;
    TMainHost& m_main;
    TDriveSequence& m_seq;
    bool m_boot_arrived = false;
    QString m_boot_answer;
    int m_boot_tries = 0;
    bool m_ask_again = false;
    bool m_phase5_reported = false;
};

}  // namespace tvx
