#pragma once
// One line of the drive's course program: a 32-bit word that says what the line does (drive
// to a position set, jump to a line, branch on the level of a NEXT input, or end the program)
// and how the NEXT inputs, the STOP signal and the outputs DOUT1 and DOUT2 take part.
//
//   bits  0-5   NEXT1 target (position set of a position branch, else a line number)
//   bits  6-11  NEXT2 target
//   bits 12-13  DOUT1 mode    bits 14-15 DOUT2 mode
//   bits 16-17  NEXT1 mode    bits 18-19 NEXT2 mode (bit 16 / 18: level flag of a level query)
//   bits 20-21  command       bit 22 STOP ignored     bit 23 valid (clear: end or unknown)
//   bits 24-31  unused
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx {

class TWayProg {
public:
    enum Kind : std::uint8_t {
        kind_unknown = 0,
        kind_position = 1,
        kind_jump = 2,
        kind_level_next1 = 3,
        kind_level_next2 = 4,
        kind_end = 5,
    };
    // Targets are six bits wide.
    static constexpr std::uint32_t target_mask = 0x3Fu;
    // Bits that a line word may use at all.
    static constexpr std::uint32_t used_bits = 0x00FFFFFFu;

    std::uint32_t word = 0;
    std::uint8_t kind = kind_unknown;
    bool stop_accepted = false;
    std::uint32_t next1_target = 0;
    std::uint32_t next2_target = 0;
    std::uint8_t next1_mode = 0;
    std::uint8_t next2_mode = 0;
    bool level_flag = false;
    std::uint8_t dout1_mode = 0;
    std::uint8_t dout2_mode = 0;

    // `word` into the fields.
    void unpack_command();
    // The fields into `word` (kinds 1 to 5). Targets are masked to six bits, so that a
    // target never spills into the neighbouring fields.
    void pack_command();

    bool is_level_query() const { return kind == kind_level_next1 || kind == kind_level_next2; }
};

// The table's eight cells of a line word (columns 1 to 8: command, STOP, NEXT1, target 1,
// NEXT2, target 2, DOUT1, DOUT2) in the current language.
QStringList way_row_texts(std::uint32_t word);

// The language text of a DOUT mode (0 on, 1 off, 2 target reached, 3 remaining distance):
// the table's short one or the editor's long one.
QString way_dout_text(std::uint8_t mode, bool short_text);

}  // namespace tvx
