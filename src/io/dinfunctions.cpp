/*
 * Derives the text of each digital input from drive words and program-wide state. A window reads
 * the words listed by din_values, din_words gathers them into one record, evaluate_din_conditions
 * reduces that to flags, and din_function_texts turns record and flags into ten texts.
 * TDinEvaluation keeps the last flags so that a polling window can tell when new texts are due.
 * The functions that evaluate use glob() without a test, so the program object must exist.
 */
#include "io/dinfunctions.h"

#include "core/glob.h"
#include "core/globservices.h"
#include "core/uutil.h"

namespace tvx {

namespace {

constexpr int k_feature_course_program = 3;
constexpr int k_feature_jog_teach = 10;
constexpr std::uint8_t k_opmode_positioning = 4;

}  // namespace

std::vector<TSetupValue> din_values()
{
    std::vector<TSetupValue> values;
    // The order must be that of TDinValue, because din_words picks the entries by those indices.
    for (const char* o : {"ioh_pins_used", "can_options", "emu_ctrl", "can_comm_active", "ioh_din", "stat_conf2_1"}) {
        TSetupValue v;
        v.object = QLatin1String(o);
        values.push_back(v);
    }
    values[dv_can_active].read_set = false;
    values[dv_can_active].intern_online = true;
    return values;
}

TDinWords din_words(const std::vector<TSetupForm::Entry>& work, std::uint32_t dout_func)
{
    TDinWords w;
    w.ioh_pins_used = work[dv_pins].set;
    w.can_options = work[dv_can_options].set;
    w.emu_ctrl = work[dv_emu_ctrl].set;
    w.can_comm_active = work[dv_can_active].set;
    w.ioh_din = work[dv_din].set;
    w.stat_conf2_1 = work[dv_conf2].set;
    w.ioh_dout2_1_func = dout_func;
    return w;
}

TDinConditions evaluate_din_conditions(const TDinWords& w)
{
    const TGlob& g = *glob();
    TDinConditions c;
    c.positioning = g.get_opmode() == k_opmode_positioning;
    c.can_active = w.can_comm_active != 0;
    // This flag comes from the word the window read, whereas jog_teach and the selection by DIN3
    // look at the program-wide stat_conf2.
    c.course_program = test_bit(w.stat_conf2_1, 6);
    if (g.has_feature(k_feature_jog_teach)) {
        c.jog_teach = test_bit(g.stat_conf2, 5);
        // Without feature 10 din0 stays false, so a change of DIN0 alone then does not count as a
        // change in TDinEvaluation.
        c.din0 = test_bit(w.ioh_din, 0);
    } else {
        c.selection_din3 = g.has_feature(k_feature_course_program) && test_bit(g.stat_conf2, 6) && c.positioning &&
                           test_bit(w.ioh_din, 3);
        c.can_offset = test_bit(w.can_options, 1);
    }
    return c;
}

QStringList din_function_texts(const TDinWords& w, const TDinConditions& c)
{
    const TGlob& g = *glob();
    const int mode = g.calc_mode_code(c.positioning, c.course_program, c.jog_teach, test_bit(w.ioh_din, 0),
                                      test_bit(w.ioh_din, 3));
    const bool encoder = test_din_config(w.emu_ctrl, w.ioh_pins_used);
    // The selection by DIN3 needs the analog pins as inputs.
    const bool selection = (w.ioh_pins_used & 0xFu) != 0 && c.selection_din3;
    QStringList texts;
    // get_din_text counts from 1, the list from 0: n = 1 is DIN0 at index 0.
    for (int n = 1; n <= 10; ++n) {
        QString text;
        g.get_din_text(n, w.ioh_pins_used, selection, c.can_offset, c.positioning, c.course_program, encoder,
                       c.can_active, mode, w.ioh_dout2_1_func, text);
        texts << text;
    }
    return texts;
}

std::vector<bool> din_texts_unknown(const TDinWords& words, bool din, bool dout)
{
    // Of the levels the texts read DIN0 and DIN3 alone, of the output functions only whether
    // each byte is 0: these values stand for every value of a word not read.
    constexpr std::uint32_t k_levels_read = 0x9u;
    using Values = std::vector<std::uint32_t>;
    const Values levels = din ? Values{0x0u, 0x1u, 0x8u, 0x9u} : Values{words.ioh_din & k_levels_read};
    const Values functions = dout ? Values{0x0u, 0x1u, 0x100u, 0x101u} : Values{words.ioh_dout2_1_func};
    std::vector<bool> unknown(10, false);
    QStringList first;
    for (const std::uint32_t l : levels)
        for (const std::uint32_t f : functions) {
            TDinWords w = words;
            // Only bits 0 and 3 are replaced; the other level bits stay as last read.
            w.ioh_din = (words.ioh_din & ~k_levels_read) | l;
            w.ioh_dout2_1_func = f;
            const QStringList texts = din_function_texts(w, evaluate_din_conditions(w));
            if (first.isEmpty())
                first = texts;
            for (qsizetype i = 0; i < texts.size(); ++i)
                if (texts[i] != first[i])
                    unknown[static_cast<std::size_t>(i)] = true;
        }
    return unknown;
}

bool TDinEvaluation::evaluate(const TDinWords& words)
{
    const TGlob& g = *glob();
    State s;
    s.servo_error = g.servo_error;
    s.din3 = test_bit(words.ioh_din, 3);
    s.dout_func = words.ioh_dout2_1_func;
    s.conditions = evaluate_din_conditions(words);
    // After clear() the copy holds only false and 0, so a first evaluation with the same values
    // returns false. A window must therefore not wait for true to show its first texts.
    if (s == m_now)
        return false;
    m_now = s;
    return true;
}

}  // namespace tvx
