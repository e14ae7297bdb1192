#pragma once
// Faults on the line from the program to the drive, on requests. The protocol carries no
// checksum, so a request can arrive changed (one bit flipped: another valid request, or one the
// drive cannot read) or be lost while a stale "OK!" of an earlier request takes its answer's
// place. The line does it, not the drive: every line of the tests that attaches a drive (the
// whole-program tests' DriveLine and PlainDriveLine, the in-process harness of drivewindow.h)
// passes the program's requests through a RequestLine, so the same fault works with either
// drive.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace tvx::test {

class LineFault {
public:
    // Takes a request line (without its CR) that the fault is to hit.
    using Match = std::function<bool(const QByteArray& line)>;
    // The line is `text`, case aside.
    static Match line_is(const QString& text);
    // The line begins with `prefix`, case aside.
    static Match begins_with(const QString& prefix);
    // A write of the object at `address` (normal module), whatever value: "ow:ADDR:...".
    static Match writes(std::uint16_t address);

    // The next `times` lines `match` takes arrive with bit `bit` (0..7) of their character
    // `index` flipped; an index beyond the line's end hits its last character.
    void flip_bit(Match match, int index, int bit, int times = 1);
    // The next `times` lines `match` takes are lost on the way; `delay_ms` after each, a stale
    // "OK!" comes toward the program in the place of its answer.
    void lose_behind_stale_ok(Match match, int delay_ms, int times = 1);
    void disarm();
    bool armed() const { return m_times != 0; }

    // What the fault did: the line as sent, and as the drive got it (nothing: lost).
    struct Hit {
        QByteArray sent;
        std::optional<QByteArray> arrived;
    };
    const QList<Hit>& hits() const { return m_hits; }

    // ---- for the lines
    // The line the drive gets for `line` (nothing: lost); `now_ms` on the line's clock.
    std::optional<QByteArray> on_request(const QByteArray& line, qint64 now_ms);
    // The stale answers due by `now_ms`, to go toward the program.
    QByteArray take_due(qint64 now_ms);

private:
    enum class Kind { flip, lose };
    Match m_match;
    Kind m_kind = Kind::flip;
    int m_index = 0;
    int m_bit = 0;
    int m_delay_ms = 0;
    int m_times = 0;
    QList<Hit> m_hits;
    std::deque<qint64> m_stale_due;
};

// The program's requests on their way to the drive. Without a filter, a replacement or an armed
// fault the bytes go through as they came; otherwise line by line: the filter may answer a
// line itself (a refusal) or swallow it (an empty answer), the replacement may give the drive
// another line, and the fault may change or lose it.
class RequestLine {
public:
    // An answer from the line itself (empty: silence), or nothing: the line goes on.
    using Filter = std::function<std::optional<QByteArray>(const QByteArray& line)>;
    // The line the drive gets instead, or nothing: the line as it is.
    using Replace = std::function<std::optional<QByteArray>(const QByteArray& line)>;

    // `to_drive` hands bytes to the drive, `to_program` puts bytes on the line toward the
    // program (the line's end decides whether the rates let them through), `now_ms` is the
    // line's clock.
    RequestLine(std::function<void(const QByteArray&)> to_drive, std::function<void(const QByteArray&)> to_program,
                std::function<qint64()> now_ms);

    void set_filter(Filter f) { m_filter = std::move(f); }
    void set_replace(Replace r) { m_replace = std::move(r); }
    void set_clock(std::function<qint64()> now_ms) { m_now = std::move(now_ms); }
    LineFault& fault() { return m_fault; }
    // Lines the filter answered or swallowed.
    const QList<QByteArray>& filtered() const { return m_filtered; }

    // Bytes from the program.
    void take(const QByteArray& bytes);
    // Sends the stale answers that are due.
    void poll();

private:
    std::function<void(const QByteArray&)> m_to_drive;
    std::function<void(const QByteArray&)> m_to_program;
    std::function<qint64()> m_now;
    Filter m_filter;
    Replace m_replace;
    LineFault m_fault;
    QByteArray m_pending;
    QList<QByteArray> m_filtered;
};

// The real-time clock in milliseconds, `factor` times faster (the program's clock in runs with
// a time scale).
std::function<qint64()> steady_ms(int factor = 1);

}  // namespace tvx::test
