#include "comm/commandwords.h"

#include "comm/commblock.h"

namespace tvx {

namespace {

// Read-write words whose bits (or some of them) are commands to the drive.
struct CommandWord {
    const char* object;
    std::uint32_t bits;
};
constexpr CommandWord k_command_words[] = {
    {"seqc_opmode", k_card_job_bits},  // the operating mode with the memory-card jobs
    {"pos_kom_stat", ~0u},             // the positioning command word
    {"rs232_kommando", ~0u},           // the controller command word
};

}  // namespace

std::uint32_t command_bits(const QString& object)
{
    for (const CommandWord& w : k_command_words)
        if (object.compare(QLatin1String(w.object), Qt::CaseInsensitive) == 0)
            return w.bits;
    return 0;
}

std::uint32_t command_bits(const tCommObject& object)
{
    if (object.commtype == wo)
        return ~0u;
    return command_bits(object.name);
}

}  // namespace tvx
