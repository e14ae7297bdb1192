#pragma once
// The drive's word image: 4096 words at 12-bit addresses. "RIP"/"RIPL" read a word or a
// long (high word at the address, low word two above), "SIP"/"SIPL" write one in two stages
// (echo with "?", then "OK!" stores it and answers "DONE"; any other line in between drops
// the write), or at once with a closing "!".
#include "emulator/drivemodel.h"

#include <vector>

namespace tvx::emu {

class WordImage final : public DriveModel {
public:
    static constexpr int size = 4096;

    quint16 word(int address) const { return m_words[static_cast<std::size_t>(address & 0xFFF)]; }
    void set_word(int address, quint16 value) { m_words[static_cast<std::size_t>(address & 0xFFF)] = value; }

    bool on_command(DriveContext& d, const Request& r) override;
    void on_event(DriveContext& d, DriveEvent event, qint64 t) override;

private:
    void command(DriveContext& d, const QString& cmd, const QString& rest, bool immediate, qint64 t);
    quint32 read_long(int adr) const;
    void store(int adr, quint32 v, bool is_long);

    std::vector<quint16> m_words = std::vector<quint16>(size, 0);
    bool m_pending = false;
    int m_address = 0;
    quint32 m_value = 0;
    bool m_long = false;
    QString m_addr_text;
};

}  // namespace tvx::emu
