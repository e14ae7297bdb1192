// The name a message gives a drive value that no input names, in the language chosen: the
// language text where the program has one, else the program's own name of the value, else its
// address; never the object table's internal name or its English description.
#include "support/drivewindow.h"
#include "ui/rowcaption.h"

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

using ValueNameTest = DriveWindowTest;

TEST_F(ValueNameTest, ALanguageTextElseTheProgramsOwnNameNeverTheObjectTablesWords)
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
        // No language text: the program's own name in the language chosen.
        {"stat_conf2_1", "Status configuration", "Statuskonfiguration"},
        {"ioh_pins_used", "Assignment of the pins", "Belegung der Anschlüsse"},
        {"pos_sel_parameter", "Kind of position set selection", "Art der Positionssatzauswahl"},
        // A language text without its colon.
        {"currc_i_max", "Maximum current, rms value", "Maximalstrom, Effektivwert"},
        // What the drive tells of itself when it is identified: by its meaning, never by its
        // address.
        {"srvc_device_type", "Device type", "Gerätetyp"},
        {"srvc_encoder_type", "Encoder type", "Gebertyp"},
        {"srvc_soft_main", "Firmware version", "Firmwareversion"},
        {"currc_i_nom_dev", "Rated current of the controller", "Nennstrom des Reglers"},
        // Nor a name of its own: the value's address, never the table's description.
        {"srvc_operation_time", "Drive value $0A0C", "Antriebswert $0A0C"},
        // An object the table does not know: no internal name either.
        {"no_such_object", "Drive value", "Antriebswert"},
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

// Every field of a position set (a transfer's or a check's message names them with their set)
// has a name in the user's language, never the address of a drive value.
TEST_F(ValueNameTest, EveryPositionSetFieldHasANameOfItsOwn)
{
    int fields = 0;
    for (const CatalogueEntry& e : catalogue.entries()) {
        if (!e.pos)
            continue;
        ++fields;
        SCOPED_TRACE(e.name.toStdString());
        for (auto language : {TSprachServer::lang_english, TSprachServer::lang_german, TSprachServer::lang_french}) {
            texts.load_language(language);
            const QString name = value_name(e.name);
            EXPECT_FALSE(name.contains(QLatin1Char('$'))) << name.toStdString();
            EXPECT_FALSE(name.contains(QLatin1String("posi_"))) << name.toStdString();
        }
    }
    texts.load_language(TSprachServer::lang_english);
    EXPECT_GT(fields, 5);
}

}  // namespace
}  // namespace tvx::test
