/*
 * Converts a course program line between its 32-bit word and separate fields, and turns a word
 * into the texts of a table row. unpack_command fills the fields from word, and pack_command
 * builds word anew from the fields. Neither runs by itself: word must be set before unpacking, and
 * a changed field reaches word only by packing. way_row_texts unpacks into a local object and
 * picks its texts by kind.
 */
#include "comm/wayprog.h"

#include "core/gettext.h"
#include "core/textnumbers.h"

namespace tvx {

namespace {

constexpr std::uint32_t k_bit_stop_ignored = 1u << 22;
constexpr std::uint32_t k_bit_valid = 1u << 23;
constexpr std::uint32_t k_bit_level_next1 = 1u << 16;
constexpr std::uint32_t k_bit_level_next2 = 1u << 18;
// Bits 12-21: outputs, NEXT modes and command; all clear in an end line.
constexpr std::uint32_t k_end_cleared = 0x003FF000u;

std::uint8_t field2(std::uint32_t word, int shift) { return static_cast<std::uint8_t>((word >> shift) & 3u); }

QString mode_text(std::uint8_t mode)
{
    switch (mode) {
    case 1:
        return get_text(tx::ignore_target_756);
    case 2:
        return get_text(tx::immediate_760);
    default:
        return get_text(tx::complete_pos_761);
    }
}

}  // namespace

void TWayProg::unpack_command()
{
    // The bit is stored the other way round: set means that the stop is ignored. As an example,
    // 0x00C0503E has bits 22 and 23 set and gives stop_accepted false, both output modes 1, both
    // NEXT modes 0 and kind 1.
    stop_accepted = (word & k_bit_stop_ignored) == 0;
    next1_target = word & target_mask;
    next2_target = (word >> 6) & target_mask;
    dout1_mode = field2(word, 12);
    dout2_mode = field2(word, 14);
    next1_mode = field2(word, 16);
    next2_mode = field2(word, 18);
    kind = static_cast<std::uint8_t>(1 + field2(word, 20));
    // Without the valid bit the command field does not count: 0 is an end line, while 0x00001000
    // still has an output bit and is unknown.
    if ((word & k_bit_valid) == 0)
        kind = (word & k_end_cleared) == 0 ? kind_end : kind_unknown;
    if (kind == kind_level_next1)
        level_flag = (word & k_bit_level_next1) != 0;
    else if (kind == kind_level_next2)
        level_flag = (word & k_bit_level_next2) != 0;
}

void TWayProg::pack_command()
{
    std::uint32_t w = stop_accepted ? 0u : k_bit_stop_ignored;
    w |= (next1_target & target_mask) | ((next2_target & target_mask) << 6);
    w |= static_cast<std::uint32_t>(dout1_mode & 3u) << 12;
    w |= static_cast<std::uint32_t>(dout2_mode & 3u) << 14;
    w |= static_cast<std::uint32_t>(next1_mode & 3u) << 16;
    w |= static_cast<std::uint32_t>(next2_mode & 3u) << 18;
    switch (kind) {
    case kind_position:
    case kind_jump:
    case kind_level_next1:
    case kind_level_next2:
        w |= static_cast<std::uint32_t>(kind - 1) << 20;
        break;
    default:
        break;
    }
    // Must follow the NEXT modes above: the level flag shares the low bit of the mode field and
    // replaces what the mode put there.
    if (kind == kind_level_next1)
        w = level_flag ? (w | k_bit_level_next1) : (w & ~k_bit_level_next1);
    else if (kind == kind_level_next2)
        w = level_flag ? (w | k_bit_level_next2) : (w & ~k_bit_level_next2);
    // Done last, so that an end line loses whatever modes were set before and unpack_command knows
    // it again. Its targets and the stop bit stay.
    if (kind == kind_end)
        w &= ~(k_bit_valid | k_end_cleared);
    else
        w |= k_bit_valid;
    word = w;
}

QString way_dout_text(std::uint8_t mode, bool short_text)
{
    switch (mode & 3u) {
    case 0:
        return get_text(tx::on_113);
    case 1:
        return get_text(tx::off_114);
    case 2:
        return get_text(short_text ? tx::target_265 : tx::target_reached_264);
    default:
        return get_text(short_text ? tx::remain_dist_548 : tx::remaining_distance_message_2008);
    }
}

QStringList way_row_texts(std::uint32_t word)
{
    TWayProg w;
    w.word = word;
    w.unpack_command();
    QStringList c;
    if (w.kind == TWayProg::kind_unknown) {
        // Each path returns eight texts, so the columns stay aligned.
        for (int i = 0; i < 8; ++i)
            c << QStringLiteral("???");
        return c;
    }
    // Indexed by kind, so the order must follow the kind constants; the unknown kind has returned
    // already.
    static constexpr int kind_texts[] = {0, tx::posi_749, tx::jump_751, tx::level_n1_752, tx::level_n2_753, tx::end_750};
    c << get_text(kind_texts[w.kind]);
    c << get_text(w.stop_accepted ? tx::accept_754 : tx::ignore_755);
    if (w.kind == TWayProg::kind_end) {
        for (int i = 0; i < 6; ++i)
            c << QStringLiteral("-");
        return c;
    }
    const QString dash = QStringLiteral("-");
    const QString level = get_text(w.level_flag ? tx::complete_pos_761 : tx::immediate_760);
    const QString t1 = QString::number(w.next1_target);
    const QString t2 = QString::number(w.next2_target);
    switch (w.kind) {
    case TWayProg::kind_level_next1:
        c << level << t1 << dash << t2;
        break;
    case TWayProg::kind_level_next2:
        c << dash << t1 << level << t2;
        break;
    default:
        // With both modes 0 the row shows automatic and the first target. With only the second
        // mode set, the first pair reads ignore and a dash.
        if (w.next1_mode != 0)
            c << mode_text(w.next1_mode);
        else
            c << get_text(w.next2_mode != 0 ? tx::ignore_755 : tx::automatic_731);
        c << ((w.next1_mode != 0 || w.next2_mode == 0) ? t1 : dash);
        c << (w.next2_mode == 0 ? get_text(tx::ignore_755) : mode_text(w.next2_mode));
        c << (w.next2_mode != 0 ? t2 : dash);
        break;
    }
    c << way_dout_text(w.dout1_mode, true) << way_dout_text(w.dout2_mode, true);
    return c;
}

}  // namespace tvx
