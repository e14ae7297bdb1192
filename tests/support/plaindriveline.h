#pragma once
// The plain drive on a pseudo-terminal in the test process, with the surface of the whole-program
// tests' drive line (e2e/program_fixture.h), so a whole-program test runs against either drive.
#include "support/linefault.h"
#include "support/plaindrive.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tvx::test {

// The second character of error answers as TVX_TEST_ERROR_LETTER says ("echo", "vary", or one
// character), "vary" when it is not set.
void use_test_error_letter(PlainDrive& drive);

class PlainDriveLine {
public:
    // Answers a whole line from the program itself (a refusal), swallows it (an empty answer),
    // or leaves it to the drive (nothing).
    using Filter = RequestLine::Filter;

    explicit PlainDriveLine(int power_on_baud = 9600);
    ~PlainDriveLine();
    PlainDriveLine(const PlainDriveLine&) = delete;
    PlainDriveLine& operator=(const PlainDriveLine&) = delete;

    bool ok() const { return !m_path.isEmpty() && m_slave >= 0; }
    const QString& path() const { return m_path; }
    PlainDrive& drive() { return m_drive; }
    // The drive's clock runs `factor` times faster than real time, as the program's does.
    void set_time_scale(int factor);
    void set_filter(Filter f) { m_requests.set_filter(std::move(f)); }
    // The drive gets another line for the ones this replaces.
    void set_replace(RequestLine::Replace r) { m_requests.set_replace(std::move(r)); }
    // The request-side fault of the line (its delays on the program's clock).
    LineFault& fault() { return m_requests.fault(); }
    const QList<QByteArray>& filtered() const { return m_requests.filtered(); }
    QStringList transcript() const { return m_drive.transcript(); }
    // Takes what the program sent and lets the drive do its due work; waits up to
    // `timeout_ms` for the program.
    void step(int timeout_ms);

private:
    int host_baud() const;
    void to_program(const QByteArray& bytes);

    PlainDrive m_drive;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    RequestLine m_requests;
};

}  // namespace tvx::test
