// The name a message gives a drive value that no input names: the language text where the
// program has one (in the language chosen), else the object's description from the object
// table the program loaded, never the object's internal name.
#include "support/drivewindow.h"
#include "ui/rowcaption.h"

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

using ValueNameTest = DriveWindowTest;

TEST_F(ValueNameTest, ALanguageTextElseTheObjectTablesDescription)
{
    struct Case {
        const char* object;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {"ioh_din", "Digital inputs", "Digitale Eingänge"},
        {"EMU_CTRL", "Encoder emulation", "Geberemulation"},
        {"srvc_commiss_state", "Commissioning state", "Inbetriebnahmestatus"},
        // No language text: the description the object table holds (one language only).
        {"stat_conf2_1", "status configuration: conf2 1", "status configuration: conf2 1"},
        {"ioh_pins_used", "inputs and outputs: pins used", "inputs and outputs: pins used"},
        // An object the table does not know keeps the only name there is.
        {"no_such_object", "no_such_object", "no_such_object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        texts.load_language(TSprachServer::lang_english);
        EXPECT_EQ(value_name(QString::fromUtf8(c.object)), QString::fromUtf8(c.english));
        texts.load_language(TSprachServer::lang_german);
        EXPECT_EQ(value_name(QString::fromUtf8(c.object)), QString::fromUtf8(c.german));
    }
    texts.load_language(TSprachServer::lang_english);
}

}  // namespace
}  // namespace tvx::test
