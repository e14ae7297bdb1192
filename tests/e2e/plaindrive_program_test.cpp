// The whole program against the plain drive (written from the line protocol and the object file
// alone, not the emulator) on a pseudo-terminal: it connects, switches the rate, identifies the
// drive, also when the drive answers at its own pace, reads the limits of a firmware the limits
// file does not know from the drive itself, and reports the menu's save as the drive answered.
#include "e2e/program_fixture.h"
#include "support/plaindriveline.h"

#include <sys/types.h>

namespace tvx::test {
namespace {

struct PlainCase {
    const char* name;
    int power_on_baud;
    int preferred;
    int delay_ms;
    int jitter_ms;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class ProgramAgainstPlainDrive : public ::testing::TestWithParam<PlainCase> {};

TEST_P(ProgramAgainstPlainDrive, ConnectsAndIdentifiesTheDrive)
{
    const PlainCase& c = GetParam();
    PlainDriveLine line(c.power_on_baud);
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(line.drive().load_error(), QString());
    line.drive().set_answer_delay(c.delay_ms, c.jitter_ms);
    ProgramRun::Options o;
    o.preferred_baud = c.preferred;
    ProgramRun run(line, o);
    const int found = run.wait_for(QStringLiteral("drive found at %1 baud").arg(c.preferred), 30000);
    ASSERT_GE(found, 0) << run.dump();
    const int ident = run.wait_for(QStringLiteral("identified "), 40000, found);
    ASSERT_GE(ident, 0) << run.dump();
    const QString l = run.log()[ident];
    EXPECT_TRUE(l.startsWith(QStringLiteral("identified KVL-2 2/5 serial 123121 "))) << l.toStdString();
    EXPECT_EQ(line.drive().baud(), c.preferred);
    const QStringList wire = line.transcript();
    EXPECT_TRUE(wire.contains(QStringLiteral("BOOT?")));
    EXPECT_TRUE(wire.contains(QStringLiteral("or:0A06")));  // the serial number
    // A commissioned drive with a known firmware: nothing to ask the user on the way.
    for (const QString& s : run.log())
        EXPECT_FALSE(s.startsWith(QStringLiteral("box:")) || s.startsWith(QStringLiteral("dialog"))) << s.toStdString();
    // Connecting moves nothing and changes nothing the drive keeps.
    EXPECT_FALSE(line.drive().output_stage_on());
    EXPECT_FALSE(line.drive().moving());
    EXPECT_EQ(line.drive().value(QStringLiteral("srvc_commiss_state")), 0x43F0Fu);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, ProgramAgainstPlainDrive,
    ::testing::Values(PlainCase{"At9600", 9600, 9600, 0, 0},
                      // The drive starts at 9600: fallback, then "BAUD" switches it.
                      PlainCase{"SwitchedTo38400", 9600, 38400, 0, 0},
                      // Each answer up to 160 ms late, in order (the boot query waits 500 ms).
                      PlainCase{"AtItsOwnPace", 9600, 9600, 10, 150}),
    [](const ::testing::TestParamInfo<PlainCase>& i) { return std::string(i.param.name); });

TEST(ProgramAgainstPlainDriveLimits, AnUnknownFirmwareHasItsLimitsReadFromTheDrive)
{
    PlainDriveLine line;
    ASSERT_TRUE(line.ok());
    // A newer main version than any section of the limits file.
    ASSERT_TRUE(line.drive().set_value(QStringLiteral("srvc_soft_main"), 0x00010007));
    ProgramRun run(line, ProgramRun::Options{});
    const int ident = run.wait_for(QStringLiteral("identified "), 60000);
    ASSERT_GE(ident, 0) << run.dump();
    const QStringList wire = line.transcript();
    EXPECT_TRUE(wire.contains(QStringLiteral("on:0201")));
    EXPECT_TRUE(wire.contains(QStringLiteral("ox:0201")));
    // The section the program appended holds what the drive said.
    const QString borders = QString::fromLatin1(read_file(run.data_dir() + QStringLiteral("/borders.ini")));
    const qsizetype at = borders.indexOf(QStringLiteral("[0002_0001_00000000_0001_0007]"));
    ASSERT_GE(at, 0) << borders.right(400).toStdString();
    const QString section = borders.mid(at);
    EXPECT_TRUE(section.contains(QStringLiteral("min_spdc_n_ref_rs232=FE890000")));
    EXPECT_TRUE(section.contains(QStringLiteral("max_spdc_ctrl_gain=03E80000")));
    EXPECT_TRUE(section.contains(QStringLiteral("max_can_node_id=0000007F")));
}

// The menu's save: "DONE" alone confirms it; the drive's error answer (whatever its letter) is
// no save.
struct SaveCase {
    const char* name;
    bool refused;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveAgainstPlainDrive : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveAgainstPlainDrive, IsReportedAsTheDriveAnswered)
{
    const SaveCase& c = GetParam();
    PlainDriveLine line;
    ASSERT_TRUE(line.ok());
    ASSERT_TRUE(line.drive().set_value(QStringLiteral("spdc_ctrl_gain"), 123456));
    if (c.refused)
        line.drive().refuse(QStringLiteral("SAVE!"), PlainDrive::k_any, 1);
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral("save");
    // Should the program ask about the output stage, the answer is Yes.
    o.env[QStringLiteral("TVX_E2E_ANSWERS")] = QStringLiteral("Saving the parameters will disable the output stage=6");
    ProgramRun run(line, o);
    if (c.refused) {
        const int failed = run.wait_for(QStringLiteral("save failed: (answer of the drive: O"), 30000);
        ASSERT_GE(failed, 0) << run.dump();
        EXPECT_GE(run.wait_for(QStringLiteral("box: Parameters were NOT saved!"), 5000, failed), 0) << run.dump();
        EXPECT_EQ(run.wait_for(QStringLiteral("Parameters were saved!"), 1000), -1) << run.dump();
        EXPECT_EQ(line.drive().saved_value(QStringLiteral("spdc_ctrl_gain")), 0u);
    } else {
        const int confirmed = run.wait_for(QStringLiteral("save confirmed: DONE"), 30000);
        ASSERT_GE(confirmed, 0) << run.dump();
        EXPECT_GE(run.wait_for(QStringLiteral("box: Parameters were saved!"), 5000, confirmed), 0) << run.dump();
        EXPECT_EQ(line.drive().saved_value(QStringLiteral("spdc_ctrl_gain")), 123456u);
    }
    EXPECT_EQ(line.transcript().count(QStringLiteral("SAVE!")), 1);
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveAgainstPlainDrive,
                         ::testing::Values(SaveCase{"Confirmed", false}, SaveCase{"Refused", true}),
                         [](const ::testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

// The serial speed setpoint turning the motor on the plain drive, the program ended (File >
// Exit or a signal) and the drive refusing the zero setpoint behind a stray "OK!" after each of
// a sweep of gaps: the program ends only once the drive holds the zero, says nothing failed,
// and the exit code is 0.
struct PlainEnd {
    End end;
    int gap_ms;
};

std::string plain_end_name(const ::testing::TestParamInfo<PlainEnd>& i)
{
    return end_name(i.param.end) + "_" + std::to_string(i.param.gap_ms) + "ms";
}

class ProgramEndAgainstPlainDrive : public ::testing::TestWithParam<PlainEnd> {};

TEST_P(ProgramEndAgainstPlainDrive, TheZeroSetpointIsProvenBeforeTheProgramEnds)
{
    const PlainEnd& c = GetParam();
    PlainDriveLine line;
    ASSERT_TRUE(line.ok());
    PlainDrive& drive = line.drive();
    const QString setpoint = QStringLiteral("spdc_n_ref_rs232");
    drive.set_value(QStringLiteral("seqc_opmode"), 8);
    drive.set_value(QStringLiteral("rs232_kommando"), 1);
    ProgramRun::Options o;
    QString steps = QStringLiteral("menu:men_b_sollvor,type:in_spdc_n=1000,await:go");
    if (const QString out = end_step(c.end); !out.isEmpty())
        steps += QLatin1Char(',') + out;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = steps;
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified "), 40000), 0) << run.dump();
    ASSERT_TRUE(run.serve_until([&] { return drive.value(setpoint).value_or(0) != 0; })) << run.dump();
    drive.stray_ok_before(setpoint, c.gap_ms, 1);
    drive.refuse(setpoint, PlainDrive::k_write, 1);
    ASSERT_TRUE(run.end_after_go(c.end)) << run.dump();
    EXPECT_EQ(drive.value(setpoint).value_or(1), 0u) << "the motor still turns\n" << run.dump();
    EXPECT_FALSE(drive.moving());
    EXPECT_GE(line.transcript().filter(QStringLiteral("ow:0209:00000000"), Qt::CaseInsensitive).size(), 2) << "sent again";
    EXPECT_LT(run.wait_for(QStringLiteral("stops not confirmed"), 100), 0) << run.dump();
    EXPECT_EQ(run.process().exitCode(), 0) << run.stderr_text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, ProgramEndAgainstPlainDrive,
    ::testing::Values(PlainEnd{End::file_exit, 2}, PlainEnd{End::file_exit, 40}, PlainEnd{End::file_exit, 450},
                      PlainEnd{End::sigterm, 2}, PlainEnd{End::sigterm, 10}, PlainEnd{End::sigterm, 40},
                      PlainEnd{End::sigterm, 150}, PlainEnd{End::sighup, 10}, PlainEnd{End::sighup, 450},
                      PlainEnd{End::sigint, 40}),
    plain_end_name);

// The controller enabled from the command window on the plain drive, the program ended by
// File > Exit, the close box or a signal, the drive refusing Motor Off once behind a stray
// "OK!": the output stage is off before the process is gone, and the exit code is 0.
class EnabledEndAgainstPlainDrive : public ::testing::TestWithParam<PlainEnd> {};

TEST_P(EnabledEndAgainstPlainDrive, TheOutputStageIsOffBeforeTheProgramEnds)
{
    const PlainEnd& c = GetParam();
    PlainDriveLine line;
    ASSERT_TRUE(line.ok());
    PlainDrive& drive = line.drive();
    drive.set_value(QStringLiteral("seqc_opmode"), 8);
    drive.set_value(QStringLiteral("spdc_n_ref_rs232"), 500);
    drive.set_status_bits(1u << 15);  // ready to be enabled
    ProgramRun::Options o;
    QString steps = QStringLiteral("click:ucb_frei,await:go");
    if (const QString out = end_step(c.end); !out.isEmpty())
        steps += QLatin1Char(',') + out;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = steps;
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("identified "), 40000), 0) << run.dump();
    ASSERT_TRUE(run.serve_until([&] { return drive.output_stage_on(); })) << run.dump();
    drive.stray_ok_before(QStringLiteral("rs232_kommando"), c.gap_ms, 1);
    drive.refuse(QStringLiteral("rs232_kommando"), PlainDrive::k_write, 1);
    ASSERT_TRUE(run.end_after_go(c.end)) << run.dump();
    EXPECT_FALSE(drive.output_stage_on()) << "the output stage is still on\n" << run.dump();
    EXPECT_FALSE(drive.moving());
    EXPECT_GE(line.transcript().filter(QStringLiteral("ow:0F12:00000002"), Qt::CaseInsensitive).size(), 2) << "sent again";
    EXPECT_LT(run.wait_for(QStringLiteral("stops not confirmed"), 100), 0) << run.dump();
    EXPECT_EQ(run.process().exitCode(), 0) << run.stderr_text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, EnabledEndAgainstPlainDrive,
    ::testing::Values(PlainEnd{End::file_exit, 2}, PlainEnd{End::file_exit, 40}, PlainEnd{End::close_box, 10},
                      PlainEnd{End::sigterm, 0}, PlainEnd{End::sigterm, 10}, PlainEnd{End::sigterm, 150},
                      PlainEnd{End::sighup, 10}, PlainEnd{End::sigint, 40}),
    plain_end_name);

}  // namespace
}  // namespace tvx::test
