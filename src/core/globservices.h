#pragma once
// The free helpers that go with the global state object: nibble fields of drive words, the
// encoder-input test of the digital inputs, the arrow images of the I/O windows, the
// confirmation before a save in the drive, and the analog-monitor scale memory. The
// operations of TGlob itself (limits, messages, expert mode, refresh groups, mode code,
// digital-input texts, travel time, download delay) are declared in glob.h.
#include "core/gettext.h"

#include <QString>

#include <array>
#include <cstdint>

namespace tvx {

// 4-bit field of a word: field 1 = bits 0-3, 2 = bits 4-7, 3 = bits 8-11, 4 = bits 12-15,
// shifted down; field 0 gives all ones; any other field gives bits 0-3.
std::uint32_t get_nibble(std::uint32_t word, std::uint8_t field);
// Field 0: false, word unchanged. Otherwise clears the field (any number other than 2, 3, 4
// means field 1), ORs the value shifted into place and returns true. The value is not masked.
bool set_nibble(std::uint32_t& word, std::uint32_t value, std::uint8_t field);
// anywhere: the value equals one of the fields 1..4; in_field: it equals the given field.
void match_nibble(std::uint32_t word, std::uint32_t value, bool& in_field, bool& anywhere, std::uint8_t field);

// The encoder-input flag of the digital inputs: bit 7 of the encoder-emulation word and, on
// every edition except 3, bit 4 of the pins-used word as well.
bool test_din_config(std::uint32_t emu_ctrl, std::uint32_t pins_used);

// State 1: first image visible, second hidden; otherwise the first is hidden and the second is
// visible only when flag is 1. Works on anything with setVisible (the images are widgets).
template <class Image>
void show_arrow_image(Image* first, Image* second, std::uint8_t state, std::uint8_t flag)
{
    if (state == 1) {
        first->setVisible(true);
        second->setVisible(false);
    } else {
        first->setVisible(false);
        second->setVisible(flag == 1);
    }
}

// Whether the identified drive has feature n (false before the program has its state).
bool drive_has_feature(int n);

// True with a serial connection to the drive; otherwise the user is told (text 41).
bool serial_line_or_tell();

// Whether a save of the parameters in the drive may start. Outside a serial connection it
// refuses with text 41. With the output stage active (bits 14 and 15 of the status summary
// word), or while the state of the drive is unknown (no status word read since the
// connection began), it asks with text 1202 and goes on only on Yes.
bool confirm_param_save();

// The last scale factor the analog-monitor window used per unit kind, kept in [scale_amon] of
// the settings file.
class Tscale_amon {
public:
    static constexpr int k_count = 17;
    // Keys in the order of the values.
    static const std::array<const char*, k_count> keys;

    // Reads the seventeen values ("." or "," as decimal separator; unreadable values are 0).
    explicit Tscale_amon(const QString& settings_path);

    // Stores the value of a unit kind; an unknown kind is reported and nothing is stored.
    void setscale(std::uint8_t unit_kind, double value);
    // The value stored for a unit kind (0 for an unknown kind).
    double getscale(std::uint8_t unit_kind) const;
    // Writes the seventeen values (locale decimal separator). False when it cannot be written.
    bool save() const;

    const QString& settings_path() const { return m_path; }

private:
    // Index of a unit kind in the value list, -1 when the kind has no value.
    static int index_of(std::uint8_t unit_kind);

    QString m_path;
    std::array<double, k_count> m_values{};
};

}  // namespace tvx
