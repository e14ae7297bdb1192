/*
 * Answers read and write commands on an array of 16-bit words. on_command settles a pending write
 * first, then hands the four image commands to command, which checks the fields and either
 * answers, stores at once or keeps the write in the m_pending group of members until "OK!"
 * arrives. Both word and long writes end in store.
 */
#include "emulator/wordimage.h"

#include "emulator/protocoltext.h"

#include <QStringList>

namespace tvx::emu {

bool WordImage::on_command(DriveContext& d, const Request& r)
{
    // A confirmation must follow at once.
    if (m_pending && r.upper != QLatin1String("OK!"))
        m_pending = false;

    if (r.upper == QLatin1String("OK!")) {
        // A second "OK!" also lands here, since the first one has used up the pending write.
        if (!m_pending) {
            d.answer(QStringLiteral("ERROR!"), r.t);
            return true;
        }
        m_pending = false;
        store(m_address, m_value, m_long);
        d.answer(m_addr_text + QStringLiteral(":DONE"), r.t);
        return true;
    }
    const QString& cmd = r.cmd;
    // A foreign command is left to others, but it has already dropped a pending write above.
    if (cmd != QLatin1String("RIP") && cmd != QLatin1String("RIPL") && cmd != QLatin1String("SIP") &&
        cmd != QLatin1String("SIPL"))
        return false;
    // Without a colon indexOf gives -1, so the whole text is kept and has to pass the field
    // checks.
    QString rest = r.text.mid(r.text.indexOf(QLatin1Char(':')) + 1);
    bool immediate = false;
    if ((cmd == QLatin1String("SIP") || cmd == QLatin1String("SIPL")) && rest.endsWith(QLatin1Char('!'))) {
        immediate = true;
        rest.chop(1);
    }
    command(d, cmd, rest, immediate, r.t);
    return true;
}

void WordImage::command(DriveContext& d, const QString& cmd, const QString& rest, bool immediate, qint64 t)
{
    const bool is_long = cmd.endsWith(QLatin1Char('L'));
    const bool is_write = cmd.startsWith(QLatin1Char('S'));
    const QStringList f = rest.split(QLatin1Char(':'));
    quint32 adr = 0;
    // Three hex digits reach at most FFF, so the address can index the 4096 words directly.
    if (f.size() != (is_write ? 2 : 1) || f[0].size() != 3 || !parse_hex(f[0], &adr, 3)) {
        d.answer(QStringLiteral("ERROR!"), t);
        return;
    }
    const QString a = adr4(adr);
    const QString tag = is_long ? QStringLiteral(":CIPL:") : QStringLiteral(":CIP:");
    if (!is_write) {
        const quint32 v = is_long ? read_long(static_cast<int>(adr)) : m_words[adr];
        d.answer(a + tag + a + QLatin1Char(':') + d.hex(v, is_long ? 8 : 4), t);
        return;
    }
    quint32 v = 0;
    if (f[1].size() != (is_long ? 8 : 4) || !parse_hex(f[1], &v, is_long ? 8 : 4)) {
        d.answer(QStringLiteral("ERROR!"), t);
        return;
    }
    const QString echo = a + tag + a + QLatin1Char(':') + d.hex(v, is_long ? 8 : 4);
    if (immediate) {
        store(static_cast<int>(adr), v, is_long);
        d.answer(echo, t);
        return;
    }
    // Only remembered here; the words stay as they are until the confirmation.
    m_pending = true;
    m_address = static_cast<int>(adr);
    m_value = v;
    m_long = is_long;
    m_addr_text = a;
    d.answer(echo + QLatin1Char('?'), t);
}

void WordImage::on_event(DriveContext&, DriveEvent event, qint64)
{
    // A drive that stops forgets a write it was waiting to confirm.
    if (event == DriveEvent::reset || event == DriveEvent::restart)
        m_pending = false;
}

// The mask wraps at the end: a long at FFF takes its low word from 001.
quint32 WordImage::read_long(int adr) const
{
    const quint32 hi = m_words[static_cast<std::size_t>(adr & 0xFFF)];
    const quint32 lo = m_words[static_cast<std::size_t>((adr + 2) & 0xFFF)];
    return hi << 16 | lo;
}

void WordImage::store(int adr, quint32 v, bool is_long)
{
    if (is_long) {
        m_words[static_cast<std::size_t>(adr & 0xFFF)] = static_cast<quint16>(v >> 16);
        m_words[static_cast<std::size_t>((adr + 2) & 0xFFF)] = static_cast<quint16>(v & 0xFFFF);
    } else {
        m_words[static_cast<std::size_t>(adr & 0xFFF)] = static_cast<quint16>(v);
    }
}

}  // namespace tvx::emu
