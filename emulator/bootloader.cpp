/*
 * Plays the drive's loader as a small state machine fed by single characters and whole lines. A
 * reset event stores a time; characters that arrive in the window after it are collected up to a
 * carriage return, and the word "service" puts the loader in charge. on_line() then passes lines
 * to handle_line(), which gives S-records to srecord(), switches the rate or ends the session.
 * Replies go through answer(), where an injected silence can swallow them. What a download did to
 * m_erased and m_complete decides at "run" whether a firmware is present.
 */
#include "emulator/bootloader.h"

#include <algorithm>
#include <cctype>

namespace tvx::emu {

namespace {

bool loader_rate(int rate)
{
    static const int rates[] = {4800, 9600, 19200, 38400, 57600, 115200};
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

// Address bytes of each record type; -1 for types that do not exist.
int address_bytes(int type)
{
    static const int table[] = {2, 2, 3, 4, -1, 2, 3, 4, 3, 2};
    return type >= 0 && type <= 9 ? table[type] : -1;
}

}  // namespace

// m_flash holds exactly m_flash_size bytes from here on; the range checks in srecord() and flash()
// rely on the two agreeing.
BootLoader::BootLoader() { m_flash.fill(char(0xFF), static_cast<int>(m_flash_size)); }

void BootLoader::set_catch_window(int from_ms, int to_ms)
{
    // The clamping keeps 0 <= from <= to: a reversed pair such as 300, 100 becomes a window at the
    // single instant of 300 ms.
    m_catch_from_ms = std::max(0, from_ms);
    m_catch_to_ms = std::max(m_catch_from_ms, to_ms);
}

void BootLoader::set_flash_size(std::uint32_t bytes)
{
    m_flash_size = bytes;
    m_flash.fill(char(0xFF), static_cast<int>(bytes));
}

void BootLoader::inject_resend(int count) { m_inject_resend += count; }
void BootLoader::inject_flash_error(int count) { m_inject_flash += count; }
void BootLoader::inject_silence(int count) { m_inject_silence += count; }

void BootLoader::on_event(DriveContext&, DriveEvent event, qint64 t)
{
    if (event != DriveEvent::reset)
        return;
    m_reset_at = t;
    m_line.clear();
    m_service = false;
}

void BootLoader::on_byte_while_restarting(DriveContext& d, char c, qint64 t, bool line_ok)
{
    // With the default window and a reset at 1000000, bytes count from 1150000 to 1450000, both
    // ends included. A negative m_reset_at means that no window is pending.
    const bool open = m_reset_at >= 0 && t >= m_reset_at + m_catch_from_ms * 1000LL &&
                      t <= m_reset_at + m_catch_to_ms * 1000LL;
    if (!open || !line_ok) {
        // Outside the window nobody listens; a line cut by it is no line.
        m_line.clear();
        return;
    }
    // Line feeds are dropped so that a CR LF ending leaves nothing in front of the next line.
    if (c == '\n' || c == '\0')
        return;
    if (c != '\r') {
        if (m_line.size() < 256)
            m_line.append(c);
        return;
    }
    const QString line = QString::fromLatin1(m_line);
    m_line.clear();
    if (line.compare(QLatin1String("service"), Qt::CaseInsensitive) != 0)
        return;
    remember(line);
    d.stay_in_loader(t);
    m_service = true;
    m_erased = false;
    m_reset_at = -1;
    answer(d, QStringLiteral(">"), t);
}

bool BootLoader::owns_lines() const { return m_service || !m_firmware; }

bool BootLoader::on_line(DriveContext& d, const QString& line, qint64 t)
{
    if (!owns_lines())
        return false;
    handle_line(d, line, t);
    return true;
}

void BootLoader::answer(DriveContext& d, const QString& text, qint64 t, AfterAnswer after, int rate)
{
    // A swallowed answer takes its follow-up action with it: the reset after "run" or the rate
    // switch after "b" is not passed on, although the loader's own state has already changed.
    if (m_inject_silence > 0) {
        --m_inject_silence;
        return;
    }
    d.answer(text, t, 0, after, rate);
}

void BootLoader::handle_line(DriveContext& d, const QString& line, qint64 t)
{
    remember(line);
    if (line.compare(QLatin1String("BOOT?"), Qt::CaseInsensitive) == 0) {
        answer(d, QStringLiteral("SERVICE"), t);
        return;
    }
    if (line.compare(QLatin1String("service"), Qt::CaseInsensitive) == 0) {
        m_service = true;
        // A repeated "service" starts a new download: the next good record wipes the flash again.
        m_erased = false;
        answer(d, QStringLiteral(">"), t);
        return;
    }
    if (!m_service) {
        answer(d, QStringLiteral("unknown command"), t);
        return;
    }
    if (line.size() >= 2 && line.at(0) == QLatin1Char('S') && line.at(1).isDigit()) {
        srecord(d, line, t);
        return;
    }
    if (line.size() > 1 && line.at(0) == QLatin1Char('b')) {
        bool ok = false;
        const int rate = line.mid(1).toInt(&ok);
        if (ok && loader_rate(rate)) {
            ++m_rate_switches;
            answer(d, QStringLiteral("b"), t, AfterAnswer::switch_rate, rate);
        } else {
            answer(d, QStringLiteral("unknown command"), t);
        }
        return;
    }
    if (line == QLatin1String("run")) {
        // After a wipe without a termination record m_firmware stays false, so owns_lines()
        // remains true and the loader keeps answering.
        m_service = false;
        // Untouched flash still holds the old firmware; a wiped one only what was loaded.
        if (m_erased)
            m_firmware = m_complete;
        answer(d, QStringLiteral("%"), t, AfterAnswer::reset);
        return;
    }
    answer(d, QStringLiteral("unknown command"), t);
}

void BootLoader::remember(const QString& line)
{
    // A long-running emulator must not grow without end: the older half goes when full.
    if (m_lines.size() >= 100000)
        m_lines.erase(m_lines.begin(), m_lines.begin() + 50000);
    m_lines << line;
}

// Called by srecord() only once a record's checksum holds, so a garbled first record leaves the
// old firmware in place.
void BootLoader::erase()
{
    // The first record of a download wipes the old firmware.
    m_erased = true;
    m_complete = false;
    m_entry = 0;
    m_header.clear();
    m_flash.fill(char(0xFF), static_cast<int>(m_flash_size));
    m_firmware = false;
}

void BootLoader::srecord(DriveContext& d, const QString& line, qint64 t)
{
    // Injected faults are used up before the line is parsed, resends ahead of flash errors, so the
    // record they hit neither erases nor writes.
    if (m_inject_resend > 0) {
        --m_inject_resend;
        ++m_resends;
        answer(d, QStringLiteral("#"), t);
        return;
    }
    if (m_inject_flash > 0) {
        --m_inject_flash;
        answer(d, QStringLiteral("@"), t);
        return;
    }
    const int type = line.at(1).digitValue();
    const int abytes = address_bytes(type);
    const QByteArray hex = line.mid(2).toLatin1();
    const bool hex_ok = std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    const QByteArray bytes = QByteArray::fromHex(hex);
    // count, address, data, checksum: the count covers all but itself; the checksum is the
    // ones' complement of the sum of the others.
    bool good = abytes > 0 && hex_ok && hex.size() % 2 == 0 && bytes.size() >= 1 + abytes + 1 &&
                static_cast<unsigned char>(bytes[0]) == bytes.size() - 1;
    if (good) {
        // For S1051000ABCD72 the bytes before the checksum add up to 0x18D; the low byte 0x8D
        // complements to 0x72, which is the last byte.
        unsigned sum = 0;
        for (int i = 0; i < bytes.size() - 1; ++i)
            sum += static_cast<unsigned char>(bytes[i]);
        good = static_cast<unsigned char>(~sum & 0xFFu) == static_cast<unsigned char>(bytes[bytes.size() - 1]);
    }
    if (!good) {
        ++m_resends;
        answer(d, QStringLiteral("#"), t);
        return;
    }
    if (!m_erased)
        erase();
    std::uint32_t address = 0;
    for (int i = 0; i < abytes; ++i)
        address = address << 8 | static_cast<unsigned char>(bytes[1 + i]);
    // The 2 leaves out the count and the checksum: of the 6 bytes in S1051000ABCD72, 6 - 2 - 2
    // leaves the data AB CD.
    const QByteArray data = bytes.mid(1 + abytes, bytes.size() - 2 - abytes);
    switch (type) {
    case 0:
        m_header = QString::fromLatin1(data);
        break;
    case 1:
    case 2:
    case 3:
        // The sum is taken in 64 bits because a four-byte address near 0xFFFFFFFF would wrap in 32
        // bits and pass the test. A record refused here is not counted in m_records, but the wipe
        // has already happened.
        if (static_cast<std::uint64_t>(address) + static_cast<std::uint64_t>(data.size()) > m_flash_size) {
            answer(d, QStringLiteral("Verify"), t);
            return;
        }
        std::copy(data.begin(), data.end(), m_flash.begin() + address);
        break;
    case 7:
    case 8:
    case 9:
        m_entry = address;
        m_complete = true;
        break;
    default:
        break;  // record counts
    }
    ++m_records;
    answer(d, QStringLiteral("*"), t);
}

QByteArray BootLoader::flash(std::uint32_t address, int count) const
{
    if (address >= m_flash_size || count <= 0)
        return {};
    // mid() cuts a range that runs past the end, so fewer than count bytes may come back.
    return m_flash.mid(static_cast<qsizetype>(address), count);
}

}  // namespace tvx::emu
