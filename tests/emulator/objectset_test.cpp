// Where the emulator's objects come from: the program's descriptor file with the catalogue
// as profile, the shipped catalogue (and the shipped device list agreeing with it), and the
// built-in set.
#include "core/servo_information.h"
#include "emulator/catalogue.h"
#include "emulator/driveemulator.h"
#include "emulator/objectset.h"
#include "support/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tvx::emu;

namespace {

// Sends one request and returns the answer with its closing carriage return. A single poll is
// enough, because the port pair lives in memory and the emulator answers within it.
QString ask(tvx::MemoryPortPair& pair, DriveEmulator& emu, const QString& line)
{
    pair.host().write(line.toLatin1() + '\r');
    emu.poll();
    return QString::fromLatin1(pair.host().read_all());
}

// The two files overlap on purpose: three objects are in both, one is only in the descriptor file
// and one only in the catalogue. The loaded set must be the union, with start values and limits
// taken from the catalogue where it knows the object.
TEST(ObjectSet, DescriptorFileWithCatalogueProfile)
{
    QTemporaryDir dir;
    tvx::test::write_file(dir.filePath(QStringLiteral("commobj.ini")),
                          "[obj_0001]\r\nname=spdc_gain*\r\ncomm=gain\r\nadr=$0201 u\r\n"
                          "[obj_0002]\r\nname=posi_bus0_pointer\r\ncomm=pointer\r\nadr=$0500 u\r\npos=1\r\n"
                          "[obj_0003]\r\nname=rs232_dec\r\ncomm=decimals\r\nadr=$0010 u\r\nmodule=rs232\r\n"
                          "[obj_0004]\r\nname=only_in_file\r\ncomm=x\r\nadr=$0300 s\r\ntype=ro\r\n");
    tvx::test::write_file(dir.filePath(QStringLiteral("catalogue.tsv")),
                          "# name\tadr\tmodule\tsign\taccess\tunit\tflags\tmin\tmax\tstart\tdescriptor\n"
                          "spdc_gain\t$0201\tnorm\tu\trw\tST_U_AMPL\tAL\t0\t1000\t77\tgain\n"
                          "posi_bus0_pointer\t$0500\tnorm\tu\trw\tST_U_NONE\tP\t0\t71\t0\tpointer\n"
                          "rs232_dec\t$0010\trs232\tu\trw\tST_U_NONE\t-\t0\t6\t2\tdecimals\n"
                          "only_in_catalogue\t$0400\tcan\ts\trw\tST_U_NONE\t-\t-5\t5\t-3\tcan thing\n");
    std::vector<EmuObjectSpec> specs;
    QString error;
    ASSERT_TRUE(load_object_set(dir.path(), &specs, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Four objects from the file plus one from the catalogue. If "spdc_gain*" were not matched
    // with the catalogue's spdc_gain, there would be six.
    ASSERT_EQ(specs.size(), 5u);
    EXPECT_EQ(specs[0].name, QStringLiteral("posi_bus0_pointer"));  // position objects first, as in the table
    EXPECT_TRUE(specs[0].pos);

    tvx::MemoryPortPair pair;  // outlives the emulator attached to it
    DriveEmulator emu(dir.path());
    ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
    emu.attach(pair);
    // Values are 32-bit hex: the start value 77 reads as 4D, the maximum 1000 as 3E8, and -3 as
    // FFFFFFFD. The refused writes are one above the limit: 3E9 is 1001 against 1000, and 6 stands
    // against 5. An error answer starts with "O" and the second letter of the request.
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"or:0201", "0201:0000004D\r"},        // start value from the catalogue
        {"oi:0201", "0201:0000004D\r"},
        {"ox:0201", "0201:000003E8\r"},
        {"ow:0201:000003E9", "Ow:00000003\r"}, // its limits hold
        {"or:1:0010", "0010:00000002\r"},
        {"or:0300", "0300:00000000\r"},        // only in the file: start 0, no limits
        {"on:0300", "On:00020000\r"},
        {"ow:0300:00000001", "Ow:00050000\r"}, // read only
        {"or:2:0400", "0400:FFFFFFFD\r"},      // only in the catalogue: the drive knows it
        {"ow:2:0400:00000006", "Ow:00000003\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(pair, emu, QString::fromLatin1(c.line)), QString::fromLatin1(c.answer)) << c.line;
}

// Asks the emulator for every object of the shipped catalogue over the line and compares the
// answers with the catalogue, loaded separately. A new catalogue entry is covered without a change
// here.
TEST(ObjectSet, EveryShippedCatalogueObjectAnswersItsStartValueAndLimits)
{
    const QString data = tvx::test::source_data_dir();
    tvx::Catalogue catalogue;
    QString error;
    ASSERT_TRUE(catalogue.load(tvx::Catalogue::default_path(data), &error)) << error.toStdString();
    tvx::MemoryPortPair pair;
    DriveEmulator emu(data);
    ASSERT_TRUE(pair.host().open(QStringLiteral("host"), 9600, nullptr));
    emu.attach(pair);
    // An empty catalogue would let the loop below pass without checking anything.
    ASSERT_FALSE(catalogue.entries().empty());
    for (const tvx::CatalogueEntry& e : catalogue.entries()) {
        // Objects of modules 1 and 2 are addressed with the module number in front, the others by
        // address alone.
        const QString prefix = e.module == 1 ? QStringLiteral("1:") : e.module == 2 ? QStringLiteral("2:") : QString();
        const QString adr = QString::asprintf("%04X", e.adr);
        // The position pointer is the one exception: it is expected at 0, whatever start value the
        // catalogue gives.
        const QString start = e.name == QLatin1String("posi_bus0_pointer") ? QStringLiteral("00000000")
                                                                          : QString::asprintf("%08X", static_cast<unsigned>(e.start));
        EXPECT_EQ(ask(pair, emu, QStringLiteral("or:") + prefix + adr), adr + QLatin1Char(':') + start + QLatin1Char('\r')) << e.name.toStdString();
        // Limit requests carry a prefix for module 1 only; objects of module 2 are asked for their
        // limits by address alone.
        const QString limit_prefix = e.module == 1 ? QStringLiteral("1:") : QString();
        // A negative limit is compared as its unsigned 32-bit pattern, so -5 would be FFFFFFFB.
        EXPECT_EQ(ask(pair, emu, QStringLiteral("on:") + limit_prefix + adr),
                  adr + QString::asprintf(":%08X\r", static_cast<unsigned>(e.min)))
            << e.name.toStdString();
        EXPECT_EQ(ask(pair, emu, QStringLiteral("ox:") + limit_prefix + adr),
                  adr + QString::asprintf(":%08X\r", static_cast<unsigned>(e.max)))
            << e.name.toStdString();
    }
}

TEST(ObjectSet, BuiltInSetIsConsistent)
{
    const std::vector<EmuObjectSpec> specs = builtin_object_set();
    for (const EmuObjectSpec& s : specs) {
        // A position object must not belong to the rs232 module.
        EXPECT_FALSE(s.pos && s.module == mod_rs232) << s.name.toStdString();
        if (s.has_min && s.has_max) {
            // Limits are stored signed even for unsigned objects. A full range is kept as 0 and
            // -1, which is in order only when compared as 0 and FFFFFFFF.
            const bool ordered = s.is_signed ? s.min <= s.max : static_cast<quint32>(s.min) <= static_cast<quint32>(s.max);
            EXPECT_TRUE(ordered) << s.name.toStdString();
        }
    }
    // A recording has 4096 samples. Channel 0 is a sine with a period of 256 samples, so sample 64
    // lies on its peak.
    EXPECT_EQ(default_recording(3).size(), 4096u);
    EXPECT_EQ(default_recording(0)[64], 10000);  // a quarter of the sine's period
}

// The device the emulated drive reports is one the shipped device list knows, with currents
// the drive's limits allow.
TEST(ShippedDeviceList, KnowsTheEmulatorsDevice)
{
    tvx::Catalogue catalogue;
    QString error;
    ASSERT_TRUE(catalogue.load(tvx::Catalogue::default_path(tvx::test::source_data_dir()), &error))
        << error.toStdString();
    const tvx::CatalogueEntry* type = catalogue.find(QStringLiteral("srvc_device_type"));
    const tvx::CatalogueEntry* nom = catalogue.find(QStringLiteral("currc_i_nom_dev"));
    const tvx::CatalogueEntry* max = catalogue.find(QStringLiteral("currc_i_max_dev"));
    // Checked before the pointers are used: find() has to know all three objects.
    ASSERT_TRUE(type && nom && max);
    const tvx::TServoInformation s(tvx::test::source_data_dir() + QStringLiteral("/motor.ini"));
    tvx::rec_regler_neu e;
    // The number is the search key; find_by_number() fills in the rest of the same record.
    e.number = static_cast<std::uint32_t>(type->start);
    ASSERT_TRUE(s.find_by_number(e)) << e.number;
    // the controller-type dialog writes these currents into the drive's objects
    EXPECT_EQ(e.i_nom_dev, nom->start);
    EXPECT_EQ(e.i_max_dev, max->start);
    EXPECT_TRUE(nom->in_limits(e.i_nom_dev));
    EXPECT_TRUE(max->in_limits(e.i_max_dev));
    // Not only the emulator's own device: the currents of each listed device must fit, or the
    // drive would refuse them when written.
    for (const tvx::rec_regler_neu& d : s.devices()) {
        EXPECT_TRUE(nom->in_limits(d.i_nom_dev)) << d.name.toStdString();
        EXPECT_TRUE(max->in_limits(d.i_max_dev)) << d.name.toStdString();
    }
}

}  // namespace
