/*
 * Answers block requests from one stored record per channel. set_recording replaces a record whole
 * and a request reads what is stored at that moment, so blocks fetched before and after a
 * replacement come from different records.
 */
#include "emulator/scoperecordings.h"

#include "emulator/objectset.h"
#include "emulator/protocoltext.h"

#include <QStringList>

namespace tvx::emu {

ScopeRecordings::ScopeRecordings()
{
    for (int c = 0; c < channels; ++c)
        m_scope[static_cast<std::size_t>(c)] = default_recording(c);
}

void ScopeRecordings::set_recording(int channel, const std::vector<qint32>& samples)
{
    // Samples beyond index 4095 are kept but can't be requested, as the block number has two hex
    // digits.
    if (channel >= 0 && channel < channels)
        m_scope[static_cast<std::size_t>(channel)] = samples;
}

std::vector<qint32> ScopeRecordings::recording(int channel) const
{
    if (channel < 0 || channel >= channels)
        return {};
    return m_scope[static_cast<std::size_t>(channel)];
}

bool ScopeRecordings::on_command(DriveContext& d, const Request& r)
{
    if (r.cmd != QLatin1String("ROD"))
        return false;
    // Without a colon indexOf gives -1, so the whole text is split and the field count below
    // rejects it.
    const QStringList f = r.text.mid(r.text.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(':'));
    bool ok = false;
    const int channel = f.size() == 2 ? f[0].toInt(&ok) : -1;
    quint32 block = 0;
    // ok stays false unless there are exactly two fields, so f[1] is not touched otherwise.
    if (!ok || channel < 0 || channel >= channels || f[1].size() != 2 || !parse_hex(f[1], &block, 2)) {
        d.answer(QStringLiteral("ERROR!"), r.t);
        return true;
    }
    QString text = QStringLiteral("COD:") + QString::number(channel, 16).toUpper() + QLatin1Char(':') +
                   QString::number(block, 16).toUpper().rightJustified(2, QLatin1Char('0')) + QLatin1Char(':');
    const std::vector<qint32>& rec = m_scope[static_cast<std::size_t>(channel)];
    for (int i = 0; i < samples_per_block; ++i) {
        // Block 02, i = 3 gives sample 2 * 16 + 3 = 35.
        const std::size_t k = static_cast<std::size_t>(block) * samples_per_block + static_cast<std::size_t>(i);
        text += d.hex(static_cast<quint32>(k < rec.size() ? rec[k] : 0), 8);
    }
    d.reply(text, r.checksum, r.t);
    return true;
}

}  // namespace tvx::emu
