// The whole program against the drive emulator on a pseudo-terminal: connection at the
// preferred rate and through the search, identification with the normal window set, saving
// in the drive (confirmed, refused), a drive that falls silent, another drive on the line,
// a firmware without a limits section, offline work on a parameter-set file, and the end of the
// program when its main window closes.
#include "comm/commblock.h"
#include "core/software_information.h"
#include "core/user_level.h"
#include "e2e/program_fixture.h"
#include "emulator/livedrive.h"

#include <QRegularExpression>

namespace tvx::test {
namespace {

const QString k_normal_set = QStringLiteral("tasks testb,fehler,status,kommand,istanzeige");
// Runs through the program's time-outs and poll intervals of ten seconds go this many times
// faster than real time (the program's and the drive's clocks alike).
constexpr int k_fast = 4;

TEST(ProgramRun, TheBuiltProgramIsThere)
{
    ASSERT_TRUE(QFileInfo(ProgramRun::program()).isExecutable()) << ProgramRun::program().toStdString();
}

struct RateCase {
    const char* name;
    int power_on_baud;
    int preferred;
    int found_at;
};

class ConnectsAtRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ConnectsAtRate, FindsAndIdentifiesTheDrive)
{
    const RateCase& c = GetParam();
    DriveLine line(c.power_on_baud);
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.preferred_baud = c.preferred;
    ProgramRun run(line, o);
    const int found = run.wait_for(QStringLiteral("drive found at %1 baud").arg(c.found_at));
    ASSERT_GE(found, 0) << run.dump();
    const int ident = run.wait_for(QStringLiteral("identified "), 20000, found);
    ASSERT_GE(ident, 0) << run.dump();
    const QString l = run.log()[ident];
    EXPECT_TRUE(l.contains(QStringLiteral("serial 1193046"))) << l.toStdString();
    EXPECT_TRUE(l.endsWith(k_normal_set)) << l.toStdString();
    EXPECT_EQ(line.emu().baud(), c.found_at);
    // No box was needed on the way (the firmware needs no warning, the drive is commissioned).
    for (const QString& s : run.log())
        EXPECT_FALSE(s.startsWith(QStringLiteral("box:")) || s.startsWith(QStringLiteral("dialog"))) << s.toStdString();
    // The drive's rate is the program's preferred rate from now on.
    const IniFile ini(run.settings_path());
    EXPECT_EQ(ini.read_int(QStringLiteral("Optionen"), QStringLiteral("BAUDRATE_PREF"), 0), c.preferred);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ConnectsAtRate,
    ::testing::Values(RateCase{"Preferred9600", 9600, 9600, 9600}, RateCase{"Preferred57600", 57600, 57600, 57600},
                      // The drive starts at 9600: fallback, then "BAUD" switches it to the preferred rate.
                      RateCase{"SwitchedTo38400", 9600, 38400, 38400}),
    [](const ::testing::TestParamInfo<RateCase>& i) { return std::string(i.param.name); });

TEST(ProgramRun, FindsTheDriveAtAnotherRateThroughTheSearch)
{
    // The drive runs at 19200, the program prefers 9600: both attempts fail, the recovery
    // window offers the search, the search finds 19200 and asks about the preferred rate.
    DriveLine line(19200);
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_CHOOSE")] = QStringLiteral("Search Baud rates");
    ProgramRun run(line, o);
    const int dialog = run.wait_for(QStringLiteral("dialog tvx::Terror_win"));
    ASSERT_GE(dialog, 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("search found the drive at 19200 baud"), 30000, dialog), 0) << run.dump();
    // Yes (the default) switches the drive to the preferred rate.
    const int found = run.wait_for(QStringLiteral("drive found at 9600 baud"), 20000, dialog);
    ASSERT_GE(found, 0) << run.dump();
    EXPECT_TRUE(run.log().join(QLatin1Char('\n')).contains(QStringLiteral("Do you want to use the preferred baud rate?")));
    const int ident = run.wait_for(QStringLiteral("identified "), 20000, found);
    ASSERT_GE(ident, 0) << run.dump();
    EXPECT_TRUE(run.log()[ident].endsWith(k_normal_set));
    EXPECT_EQ(line.emu().baud(), 9600);
}

TEST(ProgramRun, KeepsTheFoundRateWhenTheUserDeclinesThePreferredOne)
{
    DriveLine line(19200);
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_CHOOSE")] = QStringLiteral("Search Baud rates");
    o.env[QStringLiteral("TVX_E2E_ANSWERS")] = QStringLiteral("Do you want to use the preferred baud rate?=7");
    ProgramRun run(line, o);
    const int found = run.wait_for(QStringLiteral("drive found at 19200 baud"), 40000);
    ASSERT_GE(found, 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("The preferred communication speed is set to 19200 baud!")), 0) << run.dump();
    ASSERT_GE(run.wait_for(QStringLiteral("identified "), 20000, found), 0) << run.dump();
    const IniFile ini(run.settings_path());
    EXPECT_EQ(ini.read_int(QStringLiteral("Optionen"), QStringLiteral("BAUDRATE_PREF"), 0), 19200);
}

ProgramRun::Options save_options()
{
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral("save");
    // The output stage is not known yet, so the save asks first.
    o.env[QStringLiteral("TVX_E2E_ANSWERS")] = QStringLiteral("Saving the parameters will disable the output stage=6");
    return o;
}

TEST(ProgramRun, SaveIsReportedWhenTheDriveConfirmsIt)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    line.emu().set_value(QStringLiteral("spdc_ctrl_gain"), 123456);
    ProgramRun run(line, save_options());
    const int confirmed = run.wait_for(QStringLiteral("save confirmed: DONE"));
    ASSERT_GE(confirmed, 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("box: Parameters were saved!"), 5000, confirmed), 0) << run.dump();
    qint32 saved = 0;
    ASSERT_TRUE(line.emu().saved_value(QStringLiteral("spdc_ctrl_gain"), &saved));
    EXPECT_EQ(saved, 123456);
    // The save ends with every window reset: the drive is identified again.
    EXPECT_GE(run.wait_for(QStringLiteral("identified "), 20000, confirmed), 0) << run.dump();
    EXPECT_TRUE(line.emu().transcript().contains(QStringLiteral("SAVE!")));
}

TEST(ProgramRun, RefusedSaveIsReportedAsFailed)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    line.set_filter([](const QByteArray& l) -> std::optional<QByteArray> {
        if (l == "SAVE!")
            return QByteArray("ERROR!\r");
        return std::nullopt;
    });
    ProgramRun run(line, save_options());
    const int failed = run.wait_for(QStringLiteral("save failed: (answer of the drive: ERROR!)"));
    ASSERT_GE(failed, 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("box: Parameters were NOT saved!"), 5000, failed), 0) << run.dump();
    EXPECT_EQ(run.wait_for(QStringLiteral("Parameters were saved!"), 1000), -1) << run.dump();
    EXPECT_EQ(line.filtered().count("SAVE!"), 1);
    // The windows run again afterwards.
    EXPECT_GE(run.wait_for(QStringLiteral("identified "), 20000, failed), 0) << run.dump();
}

// A "SAVE!" without an answer is not sent again (a drive that restarted in between would
// confirm it): the user learns that nothing is known to be saved, and the program goes on
// with the drive, which answers everything else.
TEST(ProgramRun, UnansweredSaveIsReportedAsFailedAndNotSentAgain)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    bool silent_save = true;
    line.set_filter([&silent_save](const QByteArray& l) -> std::optional<QByteArray> {
        if (l == "SAVE!" && silent_save)
            return QByteArray();
        return std::nullopt;
    });
    ProgramRun::Options o = save_options();
    o.time_scale = k_fast;  // two time-outs of ten seconds
    ProgramRun run(line, o);
    const int failed = run.wait_for(QStringLiteral("save failed: (no answer from the drive)"), 30000);
    ASSERT_GE(failed, 0) << run.dump();
    EXPECT_EQ(run.wait_for(QStringLiteral("Parameters were saved!"), 500), -1) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("identified "), 20000, failed), 0) << run.dump();
    EXPECT_EQ(line.filtered().count("SAVE!"), 1);
    silent_save = false;
}

TEST(ProgramRun, SilentDriveBringsTheRecoveryDialog)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    bool silent = false;
    line.set_filter([&silent](const QByteArray&) -> std::optional<QByteArray> {
        if (silent)
            return QByteArray();
        return std::nullopt;
    });
    ProgramRun::Options o;
    o.time_scale = k_fast;  // the next poll comes ten seconds after the identification
    ProgramRun run(line, o);
    const int ident = run.wait_for(QStringLiteral("identified "));
    ASSERT_GE(ident, 0) << run.dump();
    silent = true;
    // The next poll (every 10000 ms) goes unanswered: resends, time-outs, then the recovery.
    const int dialog = run.wait_for(QStringLiteral("dialog tvx::Terror_win"), 30000, ident);
    ASSERT_GE(dialog, 0) << run.dump();
    EXPECT_TRUE(run.log()[dialog].contains(QStringLiteral("No communication / communication error")))
        << run.log()[dialog].toStdString();
    EXPECT_FALSE(line.filtered().isEmpty());
    // Retry (the default) with a drive that answers again reconnects.
    silent = false;
    EXPECT_GE(run.wait_for(QStringLiteral("identified "), 20000, dialog), 0) << run.dump();
}

TEST(ProgramRun, AnotherDriveOnTheLineIsIdentifiedAgain)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.time_scale = k_fast;  // polls every ten seconds
    ProgramRun run(line, o);
    const int first = run.wait_for(QStringLiteral("identified KVL-2"));
    ASSERT_GE(first, 0) << run.dump();
    EXPECT_GE(run.wait_for(QStringLiteral("poll serial 1193046 same"), 5000, first), 0) << run.dump();
    line.emu().set_value(QStringLiteral("srvc_device_serial_num"), 7654321);
    const int other = run.wait_for(QStringLiteral("poll serial 7654321 other"), 15000, first);
    ASSERT_GE(other, 0) << run.dump();
    const int again = run.wait_for(QStringLiteral("identified "), 20000, other);
    ASSERT_GE(again, 0) << run.dump();
    EXPECT_TRUE(run.log()[again].contains(QStringLiteral("serial 7654321"))) << run.log()[again].toStdString();
    EXPECT_TRUE(run.log()[again].endsWith(k_normal_set));
}

TEST(ProgramRun, DriveErrorsAndWarningsReachTheErrorPanel)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun run(line, ProgramRun::Options{});
    const int ident = run.wait_for(QStringLiteral("identified "));
    ASSERT_GE(ident, 0) << run.dump();
    const int okay = run.wait_for(QStringLiteral("error panel 0 okay"), 10000, ident);
    ASSERT_GE(okay, 0) << run.dump();
    emu::LiveDrive* live = line.emu().model<emu::LiveDrive>();
    ASSERT_NE(live, nullptr);

    // An error: the panel names it with its text, in the error colours.
    live->raise_error(3);
    const int error = run.wait_for(QStringLiteral("error panel 2 Error: 03: "), 10000, okay);
    ASSERT_GE(error, 0) << run.dump();
    // The drive forgets it: the panel says so again.
    live->clear_error(3);
    const int gone = run.wait_for(QStringLiteral("error panel 0 okay"), 10000, error);
    ASSERT_GE(gone, 0) << run.dump();

    // A warning shows as a warning.
    live->raise_warning(5);
    const int warning = run.wait_for(QStringLiteral("error panel 1 Warning: 05: "), 10000, gone);
    ASSERT_GE(warning, 0) << run.dump();
}

TEST(ProgramRun, NewFirmwareHasItsLimitsReadFromTheDriveAndAppended)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    line.emu().set_value(QStringLiteral("srvc_soft_main"), (1 << 16) | 9);  // main version 1.9
    line.emu().set_limits(QStringLiteral("spdc_ctrl_gain"), true, 17, true, 987654);
    ProgramRun run(line, {});
    const int appended = run.wait_for(QStringLiteral("limits section appended for firmware 2.1.0.1.9"), 40000);
    ASSERT_GE(appended, 0) << run.dump();
    ASSERT_GE(run.wait_for(QStringLiteral("identified "), 20000, appended), 0) << run.dump();
    const QString borders = QString::fromLatin1(read_file(run.data_dir() + QStringLiteral("/borders.ini")));
    EXPECT_EQ(borders.count(QStringLiteral("min_spdc_ctrl_gain=00000011")), 1) << borders.right(2000).toStdString();
    EXPECT_TRUE(borders.contains(QStringLiteral("max_spdc_ctrl_gain=000F1206")));
    // Limit requests went to the drive.
    const QStringList t = line.emu().transcript();
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const QString& s) { return s.startsWith(QStringLiteral("on:")); }));
}

TEST(ProgramRun, WorksOfflineOnAParameterSetFile)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    QTemporaryDir files;
    const QString dco = files.filePath(QStringLiteral("set.dco"));
    {
        TCommblock block(QStringLiteral("00.00.01"), source_data_dir() + QStringLiteral("/paraset.ini"),
                         source_data_dir() + QStringLiteral("/commobj.ini"));
        block.read_pset_from_file(1);
        block.init_version_info();
        tVersionInfo info = block.get_version_info();
        info.controller = QStringLiteral("KVL-2 5/10");
        info.motor = QStringLiteral("test motor");
        block.set_version_info(info);
        ASSERT_TRUE(block.write_to_file(dco));
    }
    ProgramRun::Options o;
    o.args << QStringLiteral("--offline") << dco;
    ProgramRun run(line, o);
    const int opened = run.wait_for(QStringLiteral("offline file set.dco"));
    ASSERT_GE(opened, 0) << run.dump();
    const int ident = run.wait_for(QStringLiteral("identified "), 20000, opened);
    ASSERT_GE(ident, 0) << run.dump();
    // Offline only the command panel opens besides the main window.
    EXPECT_TRUE(run.log()[ident].endsWith(QStringLiteral("tasks testb,kommand"))) << run.log()[ident].toStdString();
    run.serve(500);
    // Nothing of the identification went to the drive after the file was opened.
    const QStringList t = line.emu().transcript();
    EXPECT_FALSE(t.contains(QStringLiteral("or:0A00"))) << t.join(QLatin1Char(' ')).toStdString();
}

TEST(ProgramRun, ClosingTheMainWindowEndsTheProgramWhileAReportWindowIsOpen)
{
    DriveLine line;
    ASSERT_TRUE(line.ok());
    ProgramRun::Options o;
    o.env[QStringLiteral("TVX_E2E_ACTION")] = QStringLiteral("report,close");
    // A key that only the exit write puts back.
    o.prepare = [](const QString& data) {
        IniFile ini(data + QStringLiteral("/kxe.ini"));
        ini.delete_key(QStringLiteral("Optionen"), QStringLiteral("WINSTATE"));
        ini.save();
    };
    ProgramRun run(line, o);
    ASSERT_GE(run.wait_for(QStringLiteral("report window shown")), 0) << run.dump();
    QElapsedTimer t;
    t.start();
    while (!run.process().waitForFinished(20) && t.elapsed() < 20000)
        line.step(5);
    ASSERT_EQ(run.process().state(), QProcess::NotRunning) << run.dump();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_TRUE(run.log().contains(QStringLiteral("ended"))) << run.dump();
    // The shut-down wrote the settings file.
    EXPECT_TRUE(IniFile(run.settings_path()).value_exists(QStringLiteral("Optionen"), QStringLiteral("WINSTATE")));
}

TEST(ProgramRun, PasswordDigestForTheSettingsFile)
{
    QProcess p;
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QLatin1String(v));
    p.setProcessEnvironment(bare);
    // The password comes through standard input, never on the command line.
    p.start(ProgramRun::program(), {QStringLiteral("--password-digest")});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write("my own Passwort\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString digest = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(digest.startsWith(QLatin1String("$argon2id$"))) << digest.toStdString();
    EXPECT_TRUE(TUser_level::verify_digest(digest, QStringLiteral("my own Passwort")));
    EXPECT_FALSE(TUser_level::verify_digest(digest, QStringLiteral("my own passwort")));
    // Nothing given: no digest of an empty password.
    p.start(ProgramRun::program(), {QStringLiteral("--password-digest")});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST(ProgramRun, OptionsHelpAndVersion)
{
    QProcess p;
    // Help and version work where there is no display at all (a shell over ssh, a script).
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QLatin1String(v));
    p.setProcessEnvironment(bare);
    p.start(ProgramRun::program(), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    for (const char* opt : {"--port", "--offline", "--data-dir", "--version", "--password-digest"})
        EXPECT_TRUE(help.contains(QLatin1String(opt))) << opt;
    p.start(ProgramRun::program(), {QStringLiteral("--version")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    // The version the window caption states ("... Vers. 2.1").
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
              QStringLiteral("torvanex ") + program_version_text());
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(ProgramRun::program(), {QStringLiteral("--offline"), QStringLiteral("/nonexistent/x.dco")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_NE(p.exitCode(), 0);
}

}  // namespace
}  // namespace tvx::test
