#pragma once
// The small connection operations that the whole program uses: reconnect at the preferred
// rate, switch the connection off, and a search that reports its failure.
#include <QString>

namespace tvx {

// Closes the port and reopens it serially on the configured port at the preferred rate,
// then resets the processor and every task and resumes the task list. A failed opening
// comes back as the next communication error, with the port-open-failed flag set.
void reopen_com();
// Switches the connection off (no-connection mode); with show_message it says so first,
// with make_inactive the parametrisation mode becomes inactive.
void disconnect_servo(bool show_message, bool make_inactive);
// The baud-rate search; on failure "No communication!" and the connection off.
void search_communication();

// Sets the connection phase as the processor does (phases that may mean another drive drop
// the stored drive words).
void set_conn_phase(int phase);

// A line for the communication log.
void comm_log(const QString& line);

// Why `port` did not open at the last attempt, for the user: the case (the port does not
// exist, no permission, in use by another program, other) with what to do about it, and
// the system's own reason.
struct PortOpenMessage {
    QString what;
    QString reason;
    bool in_use = false;
    QString text() const { return reason.isEmpty() ? what : what + QStringLiteral("\r") + reason; }
};
PortOpenMessage port_open_message(const QString& port);


}  // namespace tvx
