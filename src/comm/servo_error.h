#pragma once
// The drive's error model: the 64 error definitions, the 64-bit error word last read from
// the drive (errh_err_field_0 / errh_err_field_1), the list of active errors built from it,
// and a saved earlier state for change detection. The error window fills it every cycle.
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tvx {

class Tservo_error {
public:
    static constexpr int max_definitions = 64;
    static constexpr int max_active = 63;  // positions 1..63 of the active list

    // `platform` is the edition's platform code; the Hall-encoder error exists on 1 and 4 only.
    explicit Tservo_error(int platform);

    void init_single_error(std::int32_t error_number, std::uint16_t text_number);
    void init_default_errors();
    void save_state();
    void set_error_lw(int index, std::uint32_t word);
    void clear_errors();

    bool get_first_error_bit(int& bit);
    bool get_next_error_bit(int& bit);
    void set_error(int bit);

    bool get_first_error_text(QString& text);
    bool get_next_error_text(QString& text);
    bool error_present() const;
    bool state_changed() const;
    QString get_first_error_number() const;

    static QString get_number_string(std::int32_t error_number);
    QString get_error_text(std::int32_t error_number) const;
    static QString join_number_text(std::int32_t error_number, std::uint16_t text_number);
    static QString join_text_number(const QString& text, std::int32_t error_number);

    // Read access for the error window and tests.
    int definition_count() const { return static_cast<int>(m_defs.size()); }
    std::int32_t definition_number(int i) const { return m_defs[static_cast<std::size_t>(i)].number; }
    std::uint16_t definition_text(int i) const { return m_defs[static_cast<std::size_t>(i)].text; }
    int active_count() const { return m_state.count; }
    // Error number at position 1..active_count().
    std::int32_t active_at(int position) const { return m_state.active[static_cast<std::size_t>(position)]; }
    std::uint32_t error_word(int index) const { return m_state.words[static_cast<std::size_t>(index & 1)]; }

private:
    struct Definition {
        std::int32_t number;
        std::uint16_t text;
    };
    struct State {
        std::array<std::uint32_t, 2> words{};
        std::array<std::int32_t, max_active + 1> active{};  // index 0 unused
        int count = 0;
        int text_cursor = 1;
    };

    bool find_bit_from(int from, int& bit);

    int m_platform;
    std::vector<Definition> m_defs;
    State m_state;
    State m_saved;
    int m_bit_cursor = 0;
};

}  // namespace tvx
