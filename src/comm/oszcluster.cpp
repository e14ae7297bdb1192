#include "comm/oszcluster.h"

#include "platform/messageservice.h"

#include <algorithm>

namespace tvx {

TOszCluster::TOszCluster() : m_digits(words_per_block * digits_per_word, QLatin1Char('0')) {}

std::uint32_t TOszCluster::getlong(int index) const
{
    bool ok = false;
    std::uint32_t value = 0;
    if (index >= 0) {
        const QString word = m_digits.mid(static_cast<qsizetype>(index) * digits_per_word, digits_per_word);
        // Exactly eight hex digits: a short tail, a sign or a prefix would read as some other number.
        const bool hex = word.size() == digits_per_word && std::all_of(word.begin(), word.end(), [](QChar c) {
                             const char16_t u = c.toLower().unicode();
                             return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f');
                         });
        if (hex)
            value = word.toUInt(&ok, 16);
    }
    if (!ok) {
        ShowMessage(QStringLiteral("fatal error ToszCluster.getlong"));
        return 0;
    }
    return value;
}

}  // namespace tvx
