// The shipped object files: made from the catalogue, read by the object table without a single
// message, and describing every object of the catalogue; the catalogue reader; the table export.
#include "comm/commblock.h"
#include "comm/positionset.h"
#include "core/gettext.h"
#include "core/phys_units_neu.h"
#include "core/textfile.h"
#include "emulator/catalogue.h"
#include "platform/datafolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

using namespace tvx;

namespace {

QString data(const char* name) { return test::source_data_dir() + QLatin1Char('/') + QLatin1String(name); }

Catalogue shipped_catalogue()
{
    Catalogue c;
    QString error;
    EXPECT_TRUE(c.load(Catalogue::default_path(test::source_data_dir()), &error)) << error.toStdString();
    return c;
}

TEST(ObjectFiles, ShippedFilesAreWhatTheCatalogueGenerates)
{
    const Catalogue c = shipped_catalogue();
    ASSERT_GT(c.entries().size(), 200u);
    const struct {
        const char* file;
        QStringList expected;
    } files[] = {{"commobj.ini", c.commobj_ini_lines()},
                 {"paraset.ini", c.paraset_ini_lines()},
                 {"borders.ini", c.borders_ini_lines()}};
    for (const auto& f : files) {
        QStringList shipped;
        ASSERT_TRUE(read_text_lines(data(f.file), &shipped)) << f.file;
        EXPECT_EQ(shipped, f.expected) << f.file << ": regenerate with torvanex-gen-data data/catalogue.tsv data";
        QByteArray bytes = encode_cp1252(f.expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        EXPECT_EQ(test::read_file(data(f.file)), bytes) << f.file;
    }
}

TEST(ObjectFiles, TableReadsThemWithoutAnyMessage)
{
    test::ScriptedBoxes boxes;  // any box fails the test
    const Catalogue c = shipped_catalogue();
    TCommblock t(QStringLiteral("00.00.01"), data("paraset.ini"), data("commobj.ini"));
    ASSERT_TRUE(t.read_pset_from_file(1));
    EXPECT_TRUE(boxes.shown().empty());

    for (int i = 0; i < t.normal_count(); ++i)
        EXPECT_FALSE(t.normal_at(i).name.startsWith(QStringLiteral("unknown_0x"))) << t.normal_at(i).name.toStdString();
    for (int i = 0; i < t.pos_count(); ++i)
        EXPECT_FALSE(t.pos_at(0, i).name.startsWith(QStringLiteral("unknown_0x")));
    EXPECT_EQ(static_cast<std::size_t>(t.normal_count() + t.rs232_count() + t.pos_count()), c.entries().size());
    EXPECT_LE(t.pos_count(), TCommblock::C_MAX_POS - 1);
    EXPECT_LE(t.posi_count(), TCommblock::C_MAX_POSI);
    EXPECT_GT(t.ro_count(), 0);
    EXPECT_EQ(t.pos_at(0, t.posi_at(0).index).name, QStringLiteral("posi_bus0_pointer"));

    // Every catalogue object is in the table as described.
    for (const CatalogueEntry& e : c.entries()) {
        tCommObject o;
        o.name = e.name;
        ASSERT_TRUE(t.get_by_name(o)) << e.name.toStdString();
        if (o.name != e.name)
            continue;
        EXPECT_EQ(o.adr, e.adr) << e.name.toStdString();
        EXPECT_EQ(o.module, e.module);
        EXPECT_EQ(o.is_signed, e.is_signed);
        EXPECT_EQ(o.commtype, e.access);
        EXPECT_EQ(o.st_u, e.unit_kind) << e.name.toStdString();
        EXPECT_EQ(o.pos, e.pos);
        EXPECT_EQ(o.has_actval, e.has_actval);
        EXPECT_EQ(o.servo_limits, e.servo_limits);
        EXPECT_EQ(o.sim_8888, e.sim_8888);
    }

    // Every read/write object is in a save list, so the development check has nothing to say.
    QTemporaryDir dir;
    const QString previous = data_folder();
    set_data_folder(dir.path());
    boxes.expect(QStringLiteral("Search for KOs"));
    boxes.expect(QStringLiteral("see results in"));
    EXPECT_TRUE(t.database_check());
    set_data_folder(previous);
    EXPECT_TRUE(boxes.all_consumed());
    QStringList lines;
    ASSERT_TRUE(read_text_lines(dir.filePath(QStringLiteral("errors.txt")), &lines));
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST(ObjectFiles, EveryValueOfTheShippedObjectsSurvivesAParameterFile)
{
    test::ScriptedBoxes boxes;  // any box fails the test
    QTemporaryDir dir;
    const Catalogue c = shipped_catalogue();
    auto make = [] {
        auto t = std::make_unique<TCommblock>(QStringLiteral("00.00.01"), data("paraset.ini"), data("commobj.ini"));
        t->read_pset_from_file(1);
        return t;
    };
    auto source = make();
    // Distinct values stored by name, as the processor stores the drive's answers, in every set.
    std::int32_t next = 1;
    for (const CatalogueEntry& e : c.entries()) {
        if (e.module == RS232)
            continue;  // not part of what a load reads
        for (int set = 0; set < (e.pos ? TCommblock::C_POS_SETS : 1); ++set) {
            source->set_position_no(set);
            tCommObject o;
            o.name = e.name;
            ASSERT_TRUE(source->get_by_name(o)) << e.name.toStdString();
            o.value = next++;
            o.intern_value = next++;
            ASSERT_TRUE(source->write_value(o)) << e.name.toStdString();
            if (o.has_actval) {
                ASSERT_TRUE(source->write_intern_value(o)) << e.name.toStdString();
            }
        }
    }
    ASSERT_LT(next, 0x8000);  // keeps bit 15 of stat_conf2_1 clear: position sets stay shared
    const QString file = dir.filePath(QStringLiteral("all.dco"));
    ASSERT_TRUE(source->write_to_file(file));
    auto loaded = make();
    ASSERT_TRUE(loaded->read_from_file(file));

    // Whatever a file carries (read/write and read-only objects, read/write position objects)
    // reads back as it was, under every name.
    for (const CatalogueEntry& e : c.entries()) {
        const bool carried = e.pos ? e.access == rw : e.module != RS232 && (e.access == rw || e.access == ro);
        if (!carried)
            continue;
        for (int set = 0; set < (e.pos ? TCommblock::C_POS_SETS : 1); ++set) {
            source->set_position_no(set);
            loaded->set_position_no(set);
            tCommObject a, b;
            a.name = b.name = e.name;
            ASSERT_TRUE(source->get_by_name(a));
            ASSERT_TRUE(loaded->get_by_name(b));
            EXPECT_EQ(b.value, a.value) << e.name.toStdString() << " set " << set;
            EXPECT_EQ(b.intern_value, a.intern_value) << e.name.toStdString() << " set " << set;
        }
    }
}

TEST(ObjectFiles, BothSpellingsOfTheAnalogOutputMaskHoldItsValue)
{
    // The mask of analog output 0 is spelt ioh_KO_mask_amon0 and ioh_ko_mask_amon0: names are
    // looked up without regard to case, so both reach the one descriptor.
    test::ScriptedBoxes boxes;
    TCommblock t(QStringLiteral("00.00.01"), data("paraset.ini"), data("commobj.ini"));
    const char* const spellings[] = {"ioh_ko_mask_amon0", "ioh_KO_mask_amon0"};
    std::int32_t value = 0x3FFFC00;
    for (const char* written : spellings) {
        tCommObject w;
        w.name = QLatin1String(written);
        ASSERT_TRUE(t.get_by_name(w)) << written;
        w.value = ++value;
        ASSERT_TRUE(t.write_value(w));
        for (const char* read : spellings) {
            tCommObject r;
            r.name = QLatin1String(read);
            ASSERT_TRUE(t.read(r));
            EXPECT_EQ(r.value, value) << "written as " << written << ", read as " << read;
        }
    }
}

TEST(ObjectFiles, StartValuesLetTheProgramConnectWithoutWizardOrWarning)
{
    const Catalogue c = shipped_catalogue();
    auto start = [&](const char* name) {
        const CatalogueEntry* e = c.find(QLatin1String(name));
        EXPECT_NE(e, nullptr) << name;
        return e ? static_cast<std::uint32_t>(e->start) : 0u;
    };
    EXPECT_EQ(start("srvc_commiss_state") & 0x43F0Fu, 0x43F0Fu);  // completely commissioned
    // Firmware step 2.1 with main version 1.2 or later is up to date; a standard customer number.
    const std::uint32_t step = start("srvc_soft_prod_step");
    const std::uint32_t main = start("srvc_soft_main");
    EXPECT_GE(std::make_tuple(step >> 16, step & 0xFFFF, main >> 16, main & 0xFFFF), std::make_tuple(2u, 1u, 1u, 2u));
    EXPECT_LT(start("srvc_custom_main"), 100000u);
    EXPECT_NE(start("srvc_device_serial_num"), 0u);
    EXPECT_EQ(start("stat_conf2_1") & 0x8000u, 0u);  // position sets shared as usual
    // Objects named by the program's own rules are all there.
    for (const char* name : {"posi_bus0_pointer", "posi_bus0_x_end_h", "stat_conf2_1", "rs232_kommando", "rs232_stat_sum",
                             "spdc_ctrl_gain", "spdc_n_ref_lim_pos", "posi_bus0_a_acc", "posi_bus0_a_dec", "srvc_device_type",
                             "errh_err_field_0", "errh_err_field_1", "commh_null", "osc_data0", "osc_KO_nr0", "osc_KO_mask3",
                             "ioh_ko_mask_amon0", "ioh_KO_mask_amon0"})
        EXPECT_NE(c.find(QLatin1String(name)), nullptr) << name;
    for (const CatalogueEntry& e : c.entries())
        EXPECT_NE(e.adr, 0x2710) << e.name.toStdString();  // that address is kept per set by rule
}

TEST(CatalogueReader, RejectsBadLines)
{
    const QString good = QStringLiteral("a_b\t$0100\tnorm\tu\trw\tST_U_NONE\t-\t0\t10\t5\tdescr");
    Catalogue c;
    QString error;
    ASSERT_TRUE(c.load_text(QStringLiteral("# comment\n\n") + good, &error)) << error.toStdString();
    ASSERT_EQ(c.entries().size(), 1u);
    EXPECT_EQ(c.entries()[0].start, 5);
    EXPECT_EQ(c.entries()[0].line, 3);

    struct Case {
        const char* line;
        const char* why;
    } cases[] = {
        {"a\t$0100\tnorm\tu\trw\tST_U_NONE\t-\t0\t10\t5", "expected 11 fields"},
        {"a*\t$0100\tnorm\tu\trw\tST_U_NONE\t-\t0\t10\t5\td", "bad name"},
        {"a\t0100\tnorm\tu\trw\tST_U_NONE\t-\t0\t10\t5\td", "bad address"},
        {"a\t$FFFF\tnorm\tu\trw\tST_U_NONE\t-\t0\t10\t5\td", "bad address"},
        {"a\t$0100\tNORM\tu\trw\tST_U_NONE\t-\t0\t10\t5\td", "bad module"},
        {"a\t$0100\tnorm\tx\trw\tST_U_NONE\t-\t0\t10\t5\td", "bad sign"},
        {"a\t$0100\tnorm\tu\trx\tST_U_NONE\t-\t0\t10\t5\td", "bad access"},
        {"a\t$0100\tnorm\tu\trw\tST_U_POS32\t-\t0\t10\t5\td", "bad unit"},
        {"a\t$0100\tnorm\tu\trw\tSPEED\t-\t0\t10\t5\td", "bad unit"},
        {"a\t$0100\tnorm\tu\trw\tST_U_NONE\tX\t0\t10\t5\td", "bad flag"},
        {"a\t$0100\tnorm\tu\trw\tST_U_NONE\t-\t-1\t10\t5\td", "bad number"},
        {"a\t$0100\tnorm\tu\trw\tST_U_NONE\t-\t10\t0\t5\td", "min above max"},
        {"a\t$0100\tnorm\ts\trw\tST_U_NONE\t-\t-5\t5\t6\td", "start value outside"},
        {"a\t$0100\tnorm\tu\trw\tST_U_NONE\t-\t0\t10\t5\t ", "empty descriptor"},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(c.load_text(QString::fromLatin1(k.line), &error)) << k.line;
        EXPECT_TRUE(error.contains(QLatin1String(k.why))) << error.toStdString();
        EXPECT_TRUE(c.entries().empty());
    }
    EXPECT_FALSE(c.load_text(good + QLatin1Char('\n') + good, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("duplicate name")));
    QString other = good;
    other.replace(QStringLiteral("a_b"), QStringLiteral("c_d"));
    EXPECT_FALSE(c.load_text(good + QLatin1Char('\n') + other, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("duplicate address")));
    other.replace(QStringLiteral("norm"), QStringLiteral("can"));
    EXPECT_TRUE(c.load_text(good + QLatin1Char('\n') + other, &error));  // unique per module
    other = good;
    other.replace(QStringLiteral("a_b"), QStringLiteral("A_B"));
    EXPECT_FALSE(c.load_text(good + QLatin1Char('\n') + other, &error));  // the same name, spelt otherwise
    EXPECT_TRUE(error.contains(QStringLiteral("duplicate name")));
}

TEST(CatalogueReader, LimitsBySignedness)
{
    Catalogue c;
    QString error;
    ASSERT_TRUE(c.load_text(QStringLiteral("u_x\t$0001\tnorm\tu\trw\tST_U_NONE\tPALS\t0\t$FFFFFFFF\t$80000000\td\n"
                                           "s_x\t$0002\tnorm\ts\tro\tST_U_SPEED\t-\t-100\t100\t-7\td"),
                            &error))
        << error.toStdString();
    const CatalogueEntry* u = c.find(QStringLiteral("u_x"));
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->pos && u->has_actval && u->servo_limits && u->sim_8888);
    EXPECT_TRUE(u->in_limits(static_cast<std::int32_t>(0xFFFFFFFFu)));
    const CatalogueEntry* s = c.find(2, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->unit_kind, 9);
    EXPECT_EQ(s->start, -7);
    EXPECT_TRUE(s->in_limits(-100));
    EXPECT_FALSE(s->in_limits(101));
    EXPECT_FALSE(s->in_limits(-101));
}

// The input limits of the shipped settings: inside the ranges the input-limits window offers,
// and no lower than what the emulated drive allows, so no value the drive holds shows out of
// range and no value it takes is cut by the program.
TEST(ShippedSettings, InputLimitsFitTheirWindowAndTheDrive)
{
    const Catalogue c = shipped_catalogue();
    const TPhys_Units_Neu shipped(data("kxe.ini"));
    const TPhys_Units_Neu missing_keys{QString()};
    // The file gives the keys; the default of a missing key is another value.
    EXPECT_NE(shipped.get_input_max_n_raw(), missing_keys.get_input_max_n_raw());

    EXPECT_GE(shipped.get_input_max_n(), shipped.get_speed_min());
    EXPECT_LE(shipped.get_input_max_n(), shipped.get_speed_max());
    EXPECT_GE(shipped.get_input_max_a(), shipped.get_accel_min());
    EXPECT_LE(shipped.get_input_max_a(), shipped.get_accel_max());

    const CatalogueEntry* limit = c.find(QStringLiteral("spdc_n_ref_lim_pos"));
    ASSERT_NE(limit, nullptr);
    EXPECT_GE(shipped.get_input_max_n_raw(), limit->max);
    for (const CatalogueEntry& e : c.entries()) {
        if (e.access != 3)
            continue;
        if (e.unit == QLatin1String("ST_U_SPEED")) {
            EXPECT_GE(shipped.get_input_max_n_raw(), e.max) << e.name.toStdString();
        }
        if (e.unit == QLatin1String("ST_U_ACCEL")) {
            EXPECT_GE(shipped.get_input_max_a_raw(), e.max) << e.name.toStdString();
        }
    }
}

TEST(TableExport, WritesTheWorkbook)
{
    test::ScriptedBoxes boxes;
    QTemporaryDir dir;
    TCommblock t(QStringLiteral("00.00.01"), data("paraset.ini"), data("commobj.ini"));
    TPosition_set sets(dir.filePath(QStringLiteral("kxe.ini")));
    t.set_position_list(&sets);
    const QString out = dir.filePath(QStringLiteral("objects.xlsx"));
    boxes.expect(QStringLiteral("Portierung nach Excel!"));
    ASSERT_TRUE(t.export_excel(out, false));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_GT(QFileInfo(out).size(), 1000);
    EXPECT_EQ(sets.get_count(), 76);  // the export fills the selection as the report does
}

// Into a folder that does not exist: nothing is written, and the box names the file and the
// missing folder in the language the user works in.
TEST(TableExport, IntoAMissingFolderNamesTheFileAndTheFolderInTheUsersLanguage)
{
    const char* const texts[] = {"Die Datei %1 lässt sich nicht schreiben: der Ordner %2 existiert nicht",
                                 "Cannot write the file %1: the folder %2 does not exist",
                                 "Impossible d'écrire le fichier %1 : le dossier %2 n'existe pas"};
    QTemporaryDir dir;
    TCommblock t(QStringLiteral("00.00.01"), data("paraset.ini"), data("commobj.ini"));
    const QString folder = dir.filePath(QStringLiteral("no/such/folder"));
    const QString out = folder + QStringLiteral("/x.xlsx");
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        test::ScriptedBoxes boxes;
        set_text_language(language);
        boxes.allow(QString());
        EXPECT_FALSE(t.export_excel(out, false));
        EXPECT_EQ(boxes.shown_texts(),
                  QStringList{QString::fromUtf8(texts[language]).arg(QDir::toNativeSeparators(out), QDir::toNativeSeparators(folder))});
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
    set_text_language(0);
}

}  // namespace
