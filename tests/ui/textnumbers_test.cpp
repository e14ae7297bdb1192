// The named text numbers generated from the text table: a few words of the English text in
// snake case with the number as suffix, so the name says which text and the number is found
// by a search.
#include "core/gettext.h"
#include "ui/sprachserver.h"

#include "support/testsupport.h"

namespace tvx::test {
namespace {

TEST(TextNumbers, NamesSayTheTextAndEndInItsNumber)
{
    TSprachServer texts;
    texts.load_language(TSprachServer::lang_english);
    const struct {
        int number;
        int expected;
        const char* english;
    } cases[] = {
        {tx::parameters_were_saved_1164, 1164, "Parameters were saved!"},
        // Placeholders are no words.
        {tx::selection_positions_5, 5, "Selection: %d positions"},
        // Filler words are left out; the first words that say something make the name.
        {tx::function_needs_serial_41, 41, "This function needs serial communication!"},
        {tx::adapt_input_limits_1383, 1383, "Please adapt the input limits"},
        // Letters outside ASCII are spelled in ASCII.
        {tx::micrometer_um_1072, 1072, "Micrometer [\u00b5m]"},
        // A name starts with a letter; a text without a word is "text".
        {tx::text_64_positions_4_driving_762, 762, "64 Positions / 4 driving profiles"},
        {tx::text_1224, 1224, ":"},
        {tx::ok_1169, 1169, "&OK"},
        {tx::empty_10, 10, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.number, c.expected);
        EXPECT_EQ(get_text(c.number), QString::fromUtf8(c.english)) << c.expected;
    }
}

}  // namespace
}  // namespace tvx::test
