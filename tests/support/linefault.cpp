/*
 * Carries the program's requests to the drive and spoils chosen ones on the way. RequestLine
 * gathers bytes into lines at each CR, offers a line to the filter, then the replacement, then
 * LineFault, and passes on what is left. A lost line leaves a due time behind, and its stale "OK!"
 * goes out only when take or poll runs at or after that time, so an idle line needs poll.
 */
#include "support/linefault.h"

#include <chrono>

namespace tvx::test {

LineFault::Match LineFault::line_is(const QString& text)
{
    return [t = text.toLatin1().toLower()](const QByteArray& line) { return line.toLower() == t; };
}

LineFault::Match LineFault::begins_with(const QString& prefix)
{
    return [p = prefix.toLatin1().toLower()](const QByteArray& line) { return line.toLower().startsWith(p); };
}

LineFault::Match LineFault::writes(std::uint16_t address)
{
    // Address 0x1f gives "ow:001f:"; the zero padding and closing colon keep other addresses from
    // matching.
    return begins_with(QStringLiteral("ow:%1:").arg(address, 4, 16, QLatin1Char('0')));
}

void LineFault::flip_bit(Match match, int index, int bit, int times)
{
    m_match = std::move(match);
    m_kind = Kind::flip;
    m_index = index;
    m_bit = bit & 7;
    m_times = times;
}

void LineFault::lose_behind_stale_ok(Match match, int delay_ms, int times)
{
    m_match = std::move(match);
    m_kind = Kind::lose;
    m_delay_ms = delay_ms;
    m_times = times;
}

// Stale answers already queued still go out, and the hits stay readable.
void LineFault::disarm() { m_times = 0; }

std::optional<QByteArray> LineFault::on_request(const QByteArray& line, qint64 now_ms)
{
    if (m_times == 0 || line.isEmpty() || !m_match || !m_match(line))
        return line;
    // A negative count is never lowered, so the fault then stays armed until disarm().
    if (m_times > 0)
        --m_times;
    if (m_kind == Kind::lose) {
        m_stale_due.push_back(now_ms + m_delay_ms);
        m_hits.push_back(Hit{line, std::nullopt});
        return std::nullopt;
    }
    QByteArray changed = line;
    const qsizetype at = std::min<qsizetype>(m_index, changed.size() - 1);
    // Bit 0 of '1' (0x31) gives '0' (0x30).
    changed[at] = static_cast<char>(static_cast<unsigned char>(changed[at]) ^ (1u << m_bit));
    m_hits.push_back(Hit{line, changed});
    return changed;
}

QByteArray LineFault::take_due(qint64 now_ms)
{
    QByteArray out;
    // Only the front is tested, so an answer never overtakes one queued before it.
    while (!m_stale_due.empty() && m_stale_due.front() <= now_ms) {
        m_stale_due.pop_front();
        out += QByteArrayLiteral("OK!\r");
    }
    return out;
}

RequestLine::RequestLine(std::function<void(const QByteArray&)> to_drive, std::function<void(const QByteArray&)> to_program,
                         std::function<qint64()> now_ms)
    : m_to_drive(std::move(to_drive)), m_to_program(std::move(to_program)), m_now(std::move(now_ms))
{
}

void RequestLine::take(const QByteArray& bytes)
{
    // Held bytes rule out the shortcut, or the rest of a line would reach the drive without its
    // beginning.
    if (!m_filter && !m_replace && !m_fault.armed() && m_pending.isEmpty()) {
        m_to_drive(bytes);
        return;
    }
    for (char c : bytes) {
        m_pending.append(c);
        if (c != '\r')
            continue;
        QByteArray line = m_pending.chopped(1);
        m_pending.clear();
        if (m_filter) {
            if (const std::optional<QByteArray> answer = m_filter(line)) {
                m_filtered << line;
                if (!answer->isEmpty())
                    m_to_program(*answer);
                continue;
            }
        }
        if (m_replace)
            if (std::optional<QByteArray> other = m_replace(line))
                line = *other;
        // The fault matches and counts the line as replaced; filtered lines never get here.
        const std::optional<QByteArray> arrives = m_fault.on_request(line, m_now());
        if (arrives)
            m_to_drive(*arrives + '\r');
    }
    poll();
}

void RequestLine::poll()
{
    const QByteArray stale = m_fault.take_due(m_now());
    if (!stale.isEmpty())
        m_to_program(stale);
}

std::function<qint64()> steady_ms(int factor)
{
    return [factor] {
        using namespace std::chrono;
        // Scaling follows the cut to whole milliseconds, so factor 10 advances in steps of 10.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * factor;
    };
}

}  // namespace tvx::test
