#pragma once
// One block of oscilloscope samples as the drive sends it: 128 hexadecimal digits, the 16
// sample words of the block, 8 digits each, the first word first.
#include <QString>

#include <cstdint>

namespace tvx {

class TOszCluster {
public:
    static constexpr int words_per_block = 16;
    static constexpr int digits_per_word = 8;

    // A new block holds sixteen zero words.
    TOszCluster();

    // The digits of one block answer (the processor fills it from a "COD" answer).
    void set_digits(const QString& digits) { m_digits = digits; }
    const QString& digits() const { return m_digits; }

    // Word `index` (0 to 15) read as hexadecimal. A word that is not there or does not
    // convert shows "fatal error ToszCluster.getlong" and gives 0.
    std::uint32_t getlong(int index) const;

private:
    QString m_digits;
};

}  // namespace tvx
