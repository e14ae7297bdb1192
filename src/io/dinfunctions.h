#pragma once
// What the digital-inputs window and the inputs overview share: the function each input has
// is not kept in the drive but follows from several configuration words, the operating mode
// and the live levels of DIN0 and DIN3. Both windows evaluate the same display conditions,
// notice when anything the texts depend on has changed, and then compute the ten texts.
#include "ui/setupform.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace tvx {

// The drive words the texts follow, as a window read them.
struct TDinWords {
    std::uint32_t stat_conf2_1 = 0;
    std::uint32_t can_comm_active = 0;
    std::uint32_t ioh_din = 0;
    std::uint32_t ioh_pins_used = 0;
    std::uint32_t can_options = 0;
    std::uint32_t emu_ctrl = 0;
    std::uint32_t ioh_dout2_1_func = 0;
};

// The words both windows read first, as values of the setup engine in this order (the CAN
// protocol as internal value over the serial line).
enum TDinValue : int { dv_pins = 0, dv_can_options, dv_emu_ctrl, dv_can_active, dv_din, dv_conf2, dv_count };
std::vector<TSetupValue> din_values();
// The words from a window's working record (read in the order of din_values) and the output
// functions.
TDinWords din_words(const std::vector<TSetupForm::Entry>& work, std::uint32_t dout_func);

// The display conditions.
struct TDinConditions {
    bool positioning = false;
    bool can_active = false;
    bool selection_din3 = false;
    bool course_program = false;
    bool can_offset = false;
    bool jog_teach = false;
    bool din0 = false;
    bool operator==(const TDinConditions&) const = default;
};

// The conditions of the words, the operating mode and the program-wide configuration word
// (with feature 10 jog and teach and the DIN0 level count, without it the selection by DIN3
// and the CAN offset).
TDinConditions evaluate_din_conditions(const TDinWords& words);

// The function texts of DIN0..DIN9 (index 0..9).
QStringList din_function_texts(const TDinWords& words, const TDinConditions& conditions);

// Which of the ten texts follow a polled word whose last read brought no value (`din`: the
// levels, `dout`: the output functions): those another value of the word would change. Such a
// text is no text to show.
std::vector<bool> din_texts_unknown(const TDinWords& words, bool din, bool dout);

// Everything the texts depend on besides the words read once, with the copy taken at the last
// evaluation: a change of any of them asks for new texts.
class TDinEvaluation {
public:
    // Evaluates the conditions; true when something differs from the last evaluation (which
    // then becomes the new copy).
    bool evaluate(const TDinWords& words);
    const TDinConditions& conditions() const { return m_now.conditions; }
    // The DIN3 level at the last evaluation.
    bool din3() const { return m_now.din3; }
    // Forgets the last evaluation: all conditions false, DIN3 low.
    void clear() { m_now = {}; }

private:
    struct State {
        bool servo_error = false;
        bool din3 = false;
        std::uint32_t dout_func = 0;
        TDinConditions conditions;
        bool operator==(const State&) const = default;
    };
    State m_now;
};

}  // namespace tvx
