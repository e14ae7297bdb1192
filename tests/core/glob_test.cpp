// The global state object: start-up against fixture folders, editions, the settings file and
// the operations that write single keys at once.
#include "core/glob.h"
#include "core/globservices.h"
#include "core/glob_testkit.h"
#include "core/inifile.h"
#include "core/textfile.h"
#include "platform/datafolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <map>

using namespace tvx;

namespace {

// Lines of an ini text grouped by section ("" before the first), without the lines of the
// given keys.
std::map<QString, QStringList> lines_without(const QByteArray& text, const QSet<QString>& written)
{
    std::map<QString, QStringList> out;
    QString section;
    QStringList order;
    for (const QString& line : split_text_lines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            // Section names are folded to lower case here and in exit_key_set, so a file that
            // spells a section [istwerte] still matches the exit write's "Istwerte".
            section = trimmed.mid(1, trimmed.size() - 2).toLower();
            // Touching the entry creates it even when no line follows. A section holding nothing
            // but written keys therefore still counts in the size of the map, which the test of
            // the exit write relies on.
            out[section];
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // With eq at -1 (no equals sign) or 0 (nothing before it) the line is not a key and is
        // kept, as is a commented-out key. In [Optionen] the line "exit_dlg=0" becomes
        // "optionen/exit_dlg" and is dropped if that is in the set.
        if (eq > 0 && !trimmed.startsWith(';') && written.contains(section + "/" + line.left(eq).trimmed().toLower()))
            continue;
        // The untrimmed line is stored, so a lost trailing blank, as in "b=spaced value ", shows
        // up as a difference.
        out[section] << line;
    }
    return out;
}

// The keys the exit write puts into the file, in its order.
const std::vector<std::pair<QString, QStringList>>& exit_keys()
{
    // A vector of pairs and not a map, because the order of sections and keys is itself compared
    // with the written file. A new exit key has to be entered here at the place where the program
    // writes it, in the same spelling.
    static const std::vector<std::pair<QString, QStringList>> keys = {
        {"Optionen",
         {"drehmoment_nm", "RS232_IMMEDIATE1", "RS232_IMMEDIATE2", "RS232_IMMEDIATE3", "RS232_IMMEDIATE4", "exit_dlg",
          "n_t1_t3", "n_t2_t4", "n_t1_t2_t3_t4", "i_t1_t3", "i_t2_t4", "i_t1_t2_t3_t4", "anamon_hex_0", "anamon_hex_1",
          "pos_max_value", "copy_src", "copy_dst", "FREEAD", "TOP_MAIN", "LEFT_MAIN", "HEIGHT_MAIN", "WIDTH_MAIN",
          "WINSTATE", "status_expand"}},
        {"Istwerte",
         {"men_speed", "men_mom", "men_curr", "men_p_q_act", "men_rpos", "men_temp", "men_pos", "men_iit",
          "men_zwikreis"}},
        {"Diverses", {"warn_commiss", "warn_test_fw"}},
        {"print", {"main_top", "main_left"}},
        {"VRQ", {"hex_display", "hex_display2", "path_uedit"}},
        {"Bitanzeige",
         {"b_stat_posc",   "b_stat_psel",       "b_stat_spdc",       "b_stat_ipo",        "b_stat_eeval1",
          "b_stat_eeval2", "b_stat_currc",      "b_stat_pfc",        "b_stat_srvc",       "b_stat_conf1",
          "b_stat_conf2",  "b_stat_sequences1", "b_stat_sequences2", "b_stat_sequences3", "b_stat_sequences4",
          "b_stat_seqc1",  "b_stat_seqc2",      "b_stat_seqc3",      "b_stat_ioh",        "b_stat_errh",
          "b_osc_status_hw", "b_osc_status_lw", "b_bin",             "b_main_cpu_time_remaining",
          "b_spy_comm_obj", "i_spy_comm_obj",   "b_plusminus"}},
        {"testconfig",
         {"l_dev_serial_num", "l_dev_revision", "l_dev_brd_num_lo", "l_dev_brd_num_mid", "l_dev_brd_num_hi",
          "l_dev_prod_date"}},
        {"ExitQueryDlg", {"cb_para_file.Checked", "cb_para_servo.Checked"}},
    };
    return keys;
}

QSet<QString> exit_key_set()
{
    // Flattens the table to lower-case "section/key" strings, the form lines_without builds for
    // its lookup. Both sides must fold case in the same way, or written keys would be taken for
    // foreign lines.
    QSet<QString> s;
    for (const auto& [section, keys] : exit_keys())
        for (const QString& k : keys)
            s.insert(section.toLower() + "/" + k.toLower());
    return s;
}

}  // namespace

// ---------------------------------------------------------------- start-up

TEST_F(GlobTest, EachMissingFileEndsTheStartWithItsMessageAndNothingFurtherIsChecked)
{
    // The start-up checks its files in the order of k_required and stops at the first gap. Each
    // case therefore takes away one file and its successors, and expects the message of that one
    // file alone.
    struct Case {
        int missing;  // index into k_required: this file and all after it are removed
        QString message;
    };
    // The texts are compared exactly, including their uneven spacing and wording, so a change to a
    // message in the program has to be made here too.
    const std::vector<Case> cases = {
        {0, "FATAL ERROR: LOGO.SYS file not found! Exiting !"},
        {1, "FATAL ERROR: motor.ini file not found! Exiting KVL-2 Torvanex!"},
        {2, "FATAL ERROR: paraset.ini file not found! Exiting KVL-2 Torvanex!"},
        {3, "FATAL ERROR: borders initialisation file (borders.ini) not found! ExitingKVL-2 Torvanex!"},
        {4, "FATAL ERROR: Communication Objects file (commobj.ini) not found! Exiting KVL-2 Torvanex!"},
        {5, "FATAL ERROR: KVL-2 Torvanex Initialisierung (kxe.ini) not found! Exiting KVL-2 Torvanex!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(k_required[c.missing].toStdString());
        QTemporaryDir case_dir;
        // With missing = 2 the files 0 and 1 are copied and the rest stay absent. If the checks
        // went on after the first gap, more than one message would be shown.
        for (int i = 0; i < c.missing; ++i)
            ASSERT_TRUE(QFile::copy(path(k_required[i]), case_dir.filePath(k_required[i])));
        bool made_anything = false;
        TGlobFactory f = factory();
        // These two factories run first and second in a good start, so the flag staying false
        // shows that the start ended before any service was asked for.
        f.position_set = [&](TGlob&) {
            made_anything = true;
            return std::shared_ptr<TPosition_set>();
        };
        f.sprachserver = [&](TGlob&) {
            made_anything = true;
            return std::shared_ptr<TSprachServer>();
        };
        boxes.clear();
        boxes.expect(QString());
        {
            TGlob g(f, case_dir.path());
            EXPECT_TRUE(g.fatal_start);
            EXPECT_EQ(boxes.shown_texts(), QStringList{c.message});
            // An error box whose one button has a label although no language is loaded yet.
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown().front().icon, MessageIcon::error);
            ASSERT_EQ(boxes.shown().front().buttons.size(), 1u);
            EXPECT_EQ(boxes.shown().front().buttons.front().caption, QStringLiteral("OK"));
            EXPECT_FALSE(made_anything);
            // After a fatal start these pointers are null, so code that holds such an object must
            // look at fatal_start before it uses them.
            EXPECT_EQ(g.servo_info, nullptr);
            EXPECT_EQ(g.user_level, nullptr);
            EXPECT_EQ(g.phys_units_neu, nullptr);
        }
    }
}

TEST_F(GlobTest, WithoutADataFolderNothingIsLookedFor)
{
    // The working directory holds a complete set, but it is not the data folder.
    const QString cwd = QDir::currentPath();
    // Start-up must go by the data folder and not by relative file names. With a complete set in
    // the working directory, a relative lookup would succeed and the expected message would not
    // come.
    ASSERT_TRUE(QDir::setCurrent(folder));
    set_data_folder(QString());
    boxes.expect(QString());
    {
        TGlob g(factory());
        EXPECT_TRUE(g.fatal_start);
        EXPECT_EQ(g.prog_title, QString());
    }
    // The working directory belongs to the whole process and is put back because other tests use
    // relative names, such as the check that no kxe.ini turns up.
    QDir::setCurrent(cwd);
    EXPECT_EQ(boxes.shown_texts(), QStringList{"FATAL ERROR: LOGO.SYS file not found! Exiting !"});
}

TEST_F(GlobTest, AFatalStartLeavesTheSettingsFileAsItWas)
{
    // commobj.ini is checked before kxe.ini, so the start fails while the settings file is still
    // there. An exit write from this half-built object would replace the user's values by
    // defaults.
    QFile::remove(path("commobj.ini"));
    const QByteArray before = read("kxe.ini");
    boxes.expect("commobj.ini");
    {
        auto g = start();
        EXPECT_TRUE(g->fatal_start);
    }
    EXPECT_EQ(read("kxe.ini"), before);
}

TEST_F(GlobTest, ServicesAreCreatedInTheStartUpOrder)
{
    QStringList calls;
    TGlobFactory f = factory();
    // Takes a snapshot at the moment a factory runs: which members exist already, the connection
    // phase and the dialog flag. The resulting lines pin down not just the order of the calls but
    // also what each service can rely on while it is being made.
    auto note = [&calls](const QString& name, TGlob& g) {
        calls << QStringLiteral("%1 servo_info=%2 user_level=%3 units=%4 can_err=%5 scale=%6 phase=%7 ready=%8")
                     .arg(name)
                     .arg(g.servo_info != nullptr)
                     .arg(g.user_level != nullptr)
                     .arg(g.phys_units_neu != nullptr)
                     .arg(g.can_err != nullptr)
                     .arg(g.scale_amon != nullptr)
                     .arg(g.conn_phase)
                     .arg(g.error_dialog_ready);
    };
    f.position_set = [&](TGlob& g) {
        note("position_set", g);
        return std::shared_ptr<TPosition_set>();
    };
    f.sprachserver = [&](TGlob& g) {
        note("sprachserver", g);
        return std::shared_ptr<TSprachServer>();
    };
    f.borders = [&](TGlob& g) {
        note("borders", g);
        return std::shared_ptr<T_borders>();
    };
    f.print_params = [&](TGlob& g) {
        note("print_params", g);
        return std::shared_ptr<TPrint_user_parameters>();
    };
    f.comm_error = [&](TGlob& g) {
        note("comm_error", g);
        return std::shared_ptr<Tcomm_error>();
    };
    f.commproc = [&](TGlob& g) {
        // The value 5 is a marker. It is still seen by tasklist and is gone when osz_file runs,
        // which places the reset between those two steps.
        g.conn_phase = 5;  // the start-up sets the phase back to 0 afterwards
        note("commproc", g);
        return std::shared_ptr<TCommProc>();
    };
    f.tasklist = [&](TGlob& g) {
        note("tasklist", g);
        return std::shared_ptr<TTaskList>();
    };
    f.osz_file = [&](TGlob& g) {
        note("osz_file", g);
        return std::shared_ptr<TOszFile>();
    };
    f.servo_error = [&](TGlob& g) {
        note("servo_error", g);
        return std::shared_ptr<Tservo_error>();
    };
    TGlob g(f, folder);
    ASSERT_FALSE(g.fatal_start);
    // Reading down a column shows where a member comes into being: servo_info and user_level
    // between position_set and sprachserver, the units before borders, can_err before comm_error
    // and scale_amon before osz_file. Moving a step in the start-up changes these lines, and a
    // service that uses a member of the object may then find it null.
    EXPECT_EQ(calls, (QStringList{
                         "position_set servo_info=0 user_level=0 units=0 can_err=0 scale=0 phase=0 ready=1",
                         "sprachserver servo_info=1 user_level=1 units=0 can_err=0 scale=0 phase=0 ready=1",
                         "borders servo_info=1 user_level=1 units=1 can_err=0 scale=0 phase=0 ready=1",
                         "print_params servo_info=1 user_level=1 units=1 can_err=0 scale=0 phase=0 ready=1",
                         "comm_error servo_info=1 user_level=1 units=1 can_err=1 scale=0 phase=0 ready=1",
                         "commproc servo_info=1 user_level=1 units=1 can_err=1 scale=0 phase=5 ready=1",
                         "tasklist servo_info=1 user_level=1 units=1 can_err=1 scale=0 phase=5 ready=1",
                         "osz_file servo_info=1 user_level=1 units=1 can_err=1 scale=1 phase=0 ready=1",
                     }));
    // The drive-error record is made only when the main window asks for it.
    calls.clear();
    g.create_servo_error();
    // Asserted and not just expected, because the next line indexes the list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].startsWith("servo_error"));
    EXPECT_EQ(g.param_mode, TGlob::param_inactive);
    EXPECT_EQ(g.opmode, 0);
    EXPECT_EQ(g.search_countdown, 0);
    // The folder is absolute and ends in a slash, so a file name can be appended directly, as in
    // ini_name.
    EXPECT_EQ(g.prog_folder, QDir(folder).absolutePath() + "/");
    EXPECT_EQ(g.ini_name, QDir(folder).absolutePath() + "/kxe.ini");
}

TEST_F(GlobTest, MissingFactoryEntriesLeaveTheirServicesEmpty)
{
    // With an empty factory the start still succeeds. Services that come from the factory stay
    // null, while those the object makes itself, such as servo_info and can_err, are there; users
    // of the former must allow for null.
    TGlob g(TGlobFactory{}, folder);
    ASSERT_FALSE(g.fatal_start);
    EXPECT_EQ(g.commproc, nullptr);
    EXPECT_EQ(g.tasklist, nullptr);
    EXPECT_EQ(g.sprachserver, nullptr);
    EXPECT_EQ(g.osz_file, nullptr);
    EXPECT_NE(g.servo_info, nullptr);
    EXPECT_NE(g.phys_units_neu, nullptr);
    EXPECT_NE(g.scale_amon, nullptr);
    EXPECT_NE(g.can_err, nullptr);
    // The late-made record follows the same rule: without a factory entry the call does nothing
    // harmful and the pointer stays null.
    g.create_servo_error();
    EXPECT_EQ(g.servo_error_obj, nullptr);
    // Without a processor the connection counts as absent.
    EXPECT_EQ(g.com_mode(), 3);
}

TEST_F(GlobTest, EditionsFromTheEditionFilePickPlatformAndTitles)
{
    struct Case {
        QByteArray logo;
        int platform;
        QString prog_title;
        QString app_title;
        bool logo_mode;
    };
    // KVL_QZR=1 wins over WZN_325=1, and with neither at 1 the platform is 3, so KVL_QZR=2 gives 3
    // as well. Section and key names are matched without regard to case. Logo mode needs a number
    // above zero: 2 turns it on, while 0, -1 and the unreadable "yes" leave it off. The value $1
    // is read as 1. s_progname replaces app_title but leaves prog_title alone.
    const std::vector<Case> cases = {
        {"[Optionen]\nlogo=1\nKVL_QZR=1\nWZN_325=1\n", 1, "KVL-2 Torvanex", "KVL-2 Torvanex", true},
        {"[Optionen]\nlogo=1\nWZN_325=1\n", 4, "WZN 325 Torvanex", "Quembar Control", true},
        {"[optionen]\nLOGO=2\nwzn_325=1\ns_progname=My Drives\n", 4, "WZN 325 Torvanex", "My Drives", true},
        {"[Optionen]\nlogo=1\nKVL_QZR=2\n", 3, "Quembar Control", "Quembar Control", true},
        {"[Optionen]\nlogo=0\n", 3, "Quembar Control", "Quembar Control", false},
        {"[Optionen]\nlogo=-1\nKVL_QZR=1\n", 1, "KVL-2 Torvanex", "KVL-2 Torvanex", false},
        {"[Optionen]\nlogo=yes\nKVL_QZR=$1\n", 1, "KVL-2 Torvanex", "KVL-2 Torvanex", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo.toStdString());
        // The edition is read during construction, so the file has to be in place before the
        // object is made.
        write("logo.sys", c.logo);
        TGlob g(factory(), folder);
        ASSERT_FALSE(g.fatal_start);
        EXPECT_EQ(g.device_support->get_platform(), c.platform);
        EXPECT_EQ(g.prog_title, c.prog_title);
        EXPECT_EQ(g.app_title, c.app_title);
        // The title is also available program-wide and follows the object started last, here the
        // one of the current round.
        EXPECT_EQ(program_title(), c.app_title);
        // Nothing for the window system to append to the windows' captions.
        EXPECT_FALSE(QGuiApplication::applicationDisplayName().contains(c.app_title));
        EXPECT_EQ(g.get_logo(), c.logo_mode);
        EXPECT_EQ(g.prog_version->get_name(), c.app_title);
        EXPECT_EQ(g.prog_version->get_version_string(), "2.1.0.1.2");
    }
}

TEST_F(GlobTest, LogoModeReadsTheVrqSwitchAndThePictureAndKeepsTheDeviceFileReadOnly)
{
    const QFileDevice::Permissions read_only = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // The file is made read-only to show two things: the start gets by without write access to it,
    // and it does not change the permissions on its own account.
    ASSERT_TRUE(QFile::setPermissions(path("motor.ini"), read_only));
    const QFileDevice::Permissions before = QFile::permissions(path("motor.ini"));
    {
        TGlob g(factory(), folder);
        EXPECT_TRUE(g.vrq_visible);
        EXPECT_EQ(g.logo_picture, QString());
    }
    // Compared after the object is gone, so that a change made in the destructor would be noticed
    // too.
    EXPECT_EQ(QFile::permissions(path("motor.ini")), before);

    // The picture is optional. Without it logo_picture stays empty, and once the file exists the
    // full path is stored; the content plays no part in this check.
    write("logo40.bmp", "BM");
    {
        TGlob g(factory(), folder);
        EXPECT_EQ(g.logo_picture, QDir(folder).absolutePath() + "/logo40.bmp");
    }
    // Without logo mode neither is looked at.
    write("logo.sys", "[Optionen]\nlogo=0\nKVL_QZR=1\n");
    TGlob g(factory(), folder);
    EXPECT_FALSE(g.vrq_visible);
    EXPECT_EQ(g.logo_picture, QString());
    // The owner gets write permission back because some systems refuse to delete a read-only file.
    QFile::setPermissions(path("motor.ini"), read_only | QFile::WriteOwner);
}

TEST_F(GlobTest, OperatorModeHoldsOnTheKvlEditionOnly)
{
    struct Case {
        QByteArray logo;
        bool zuba;
        int level;
    };
    const std::vector<Case> cases = {
        {"[Optionen]\nlogo=1\nKVL_QZR=1\n", true, 0},
        {"[Optionen]\nlogo=1\n", false, 2},
        {"[Optionen]\nlogo=1\nWZN_325=1\n", false, 2},
    };
    // The operator mode is requested in every round and exit_dlg is off, so a true from
    // get_exit_dlg can come from the operator mode alone. Each object rewrites the file on
    // destruction, but ZUBA_MODE is not among the exit keys and exit_dlg goes back as 0, so the
    // next round finds the same settings.
    write("kxe.ini", "[Optionen]\nZUBA_MODE=1\nexit_dlg=0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo.toStdString());
        write("logo.sys", c.logo);
        TGlob g(factory(), folder);
        EXPECT_EQ(g.zuba_mode, c.zuba);
        EXPECT_EQ(g.user_level->get_user_level(), c.level);
        // Below the highest level the operator mode always asks before closing.
        EXPECT_EQ(g.get_exit_dlg(), c.zuba);
        // At level 2 the forced question falls away and the stored exit_dlg=0 counts again, on the
        // KVL edition too.
        g.user_level->set_user_level(2);
        EXPECT_FALSE(g.get_exit_dlg());
    }
}

TEST_F(GlobTest, ExpertModeStartsOffAndFollowsTheSetting)
{
    {
        TGlob g(factory(), folder);
        EXPECT_FALSE(g.get_expert());
        // The main window is told twice during a start, first "off" and then the state from the
        // settings. A default start therefore records two false entries, and one with
        // KXE_SPLINDO=1 records false and then true.
        EXPECT_EQ(main_window.expert_menu, (std::vector<bool>{false, false}));
    }
    // The record belongs to the fixture and would otherwise still hold the entries of the first
    // object.
    main_window.expert_menu.clear();
    write("kxe.ini", "[Optionen]\nKXE_SPLINDO=1\n");
    TGlob g(factory(), folder);
    EXPECT_TRUE(g.get_expert());
    EXPECT_EQ(main_window.expert_menu, (std::vector<bool>{false, true}));
}

TEST_F(GlobTest, TheLanguageSettingChoosesTheTexts)
{
    struct Case {
        QByteArray value;
        int language;
        QString written_back;
    };
    // Unknown names and an empty value fall back to language 0. The value written back is derived
    // from the loaded language and not copied from the file, so "klingonisch" is replaced by
    // "deutsch".
    const std::vector<Case> cases = {
        {"deutsch", 0, "deutsch"},       {"englisch", 1, "englisch"}, {"franzoesisch", 2, "franzoesisch"},
        {"italienisch", 3, "deutsch"},   {"klingonisch", 0, "deutsch"}, {"", 0, "deutsch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        write("kxe.ini", "[allg]\nsprache=" + c.value + "\n");
        // The link outlives the objects of the single rounds, so its record is emptied to see the
        // load of this start alone.
        link->loaded_languages.clear();
        TGlob g(factory(), folder);
        EXPECT_EQ(link->loaded_languages, std::vector<int>{c.language});
        g.save_language();
        EXPECT_EQ(IniFile(path("kxe.ini")).read_string("allg", "sprache"), c.written_back);
    }
}

// ---------------------------------------------------------------- settings file

TEST_F(GlobTest, DefaultsApplyToAFreshSettingsFile)
{
    // The file has to exist, since a missing kxe.ini ends the start, but it may be empty. Every
    // value checked below is then a default of the program and not one of the fixture.
    write("kxe.ini", "");
    {
        TGlob g(factory(), folder);
        ASSERT_FALSE(g.fatal_start);
        EXPECT_EQ(g.rs232_immediate, (std::array<bool, 4>{true, true, true, true}));
        EXPECT_TRUE(g.exit_dlg);
        EXPECT_FALSE(g.zuba_mode);
        EXPECT_EQ(g.com_port, "1");
        EXPECT_EQ(g.baudrate_pref, 9600);
        EXPECT_EQ(g.usb_delay, 325);
        EXPECT_FALSE(g.expert_mode);
        EXPECT_EQ(g.main_top, 10);
        EXPECT_EQ(g.main_left, 10);
        EXPECT_EQ(g.main_height, 400);
        EXPECT_EQ(g.main_width, 600);
        EXPECT_EQ(g.main_winstate, 0);
        EXPECT_TRUE(g.phys_units_neu->get_drehmoment_nm());
        EXPECT_EQ(g.ramp_switches, (std::array<bool, 6>{}));
        EXPECT_EQ(g.anamon_hex, (std::array<bool, 2>{}));
        EXPECT_EQ(g.actual_value_menu, (std::array<bool, TGlob::ai_count>{}));
        EXPECT_TRUE(g.warn_commiss);
        EXPECT_TRUE(g.warn_test_fw);
        EXPECT_FALSE(g.exit_query_checks.file);
        EXPECT_FALSE(g.exit_query_checks.drive);
        EXPECT_EQ(g.print_position.top, 0);
        EXPECT_EQ(g.print_position.left, 0);
        EXPECT_EQ(g.firmware_folder, QString());
        EXPECT_EQ(g.bit_display_options.rows, (std::array<bool, TBitDisplayOptions::k_rows>{}));
        EXPECT_EQ(g.bit_display_options.i_spy_comm_obj, 108);
        EXPECT_FALSE(g.bit_display_options.b_plusminus);
        EXPECT_EQ(g.vrq_path_uedit, "?");
        EXPECT_EQ(g.testconfig, (std::array<std::int32_t, 6>{}));
        EXPECT_EQ(g.course_mode, 1);
        EXPECT_TRUE(g.error_dialog_ready);
        EXPECT_EQ(g.scale_amon->getscale(u_speed), 0.0);
        QStringList lines;
        g.read_terminal_lines(lines);
        // An absent key gives "none", so a fresh file yields the full 32 lines, command0 to
        // command31.
        EXPECT_EQ(lines, QStringList(32, "none"));
        const TWindowRect r = g.load_rs232_window();
        EXPECT_EQ(std::make_tuple(r.top, r.left, r.width, r.height), std::make_tuple(1, 1, 1, 1));
        EXPECT_EQ(g.read_window_pos("Form1"), QPoint(0, 0));
    }
    // The exit write puts every key in, in its order, with the default values.
    const IniFile written(path("kxe.ini"));
    QStringList sections;
    for (const auto& [section, keys] : exit_keys()) {
        sections << section;
        // Compares spelling and order, not just presence, because keys are listed as they stand in
        // the file.
        EXPECT_EQ(written.keys(section), keys) << section.toStdString();
    }
    // No further section may appear. Together with the comparison of keys this also shows that
    // COM-PORT and the window positions are not part of the exit write; they have save calls of
    // their own.
    EXPECT_EQ(written.sections(), sections);
    EXPECT_EQ(written.read_string("Optionen", "drehmoment_nm"), "1");
    EXPECT_EQ(written.read_string("Optionen", "exit_dlg"), "1");
    EXPECT_EQ(written.read_string("Optionen", "WIDTH_MAIN"), "600");
    EXPECT_EQ(written.read_string("Diverses", "warn_test_fw"), "1");
    EXPECT_EQ(written.read_string("Bitanzeige", "i_spy_comm_obj"), "108");
    EXPECT_EQ(written.read_string("VRQ", "path_uedit"), "?");
    EXPECT_EQ(written.read_string("Istwerte", "men_zwikreis"), "0");
}

// The serial setpoints' "transmit immediately" switches and the ramp links as the windows left
// them are there again after a restart; the lines the exit write does not own stay as they were.
TEST_F(GlobTest, SetpointSwitchesSurviveARestart)
{
    // Starts with one switch of each kind set, so that the test sees existing lines being changed
    // as well as missing ones being added.
    write("kxe.ini", "[Optionen]\r\n; ramps of axis 2\r\nRS232_IMMEDIATE3=1\r\nn_t2_t4=1\r\n");
    {
        TGlob g(factory(), folder);
        ASSERT_FALSE(g.fatal_start);
        EXPECT_TRUE(g.ramp_switches[1]);
        // Both arrays get patterns that differ from their defaults, all true and all false, so a
        // value that was not stored could not pass unnoticed after the restart.
        g.rs232_immediate = {false, true, false, true};
        g.ramp_switches = {true, false, false, false, false, true};
    }
    const QByteArray file = read("kxe.ini");
    // Keys that are already there change in place: element 2 of rs232_immediate gives
    // RS232_IMMEDIATE3=0 and element 1 of ramp_switches gives n_t2_t4=0. The comment line and the
    // CRLF line ends stay, and keys that were missing come after these lines.
    EXPECT_TRUE(file.startsWith("[Optionen]\r\n; ramps of axis 2\r\nRS232_IMMEDIATE3=0\r\nn_t2_t4=0\r\n")) << file.left(80).toStdString();
    TGlob g(factory(), folder);
    EXPECT_EQ(g.rs232_immediate, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_EQ(g.ramp_switches, (std::array<bool, 6>{true, false, false, false, false, true}));
}

TEST_F(GlobTest, UnreadableNumbersFallBackToTheirDefaults)
{
    // Covers the ways a number can fail: a word, a value too large for 32 bits, nothing after the
    // equals sign, a fraction and a doubled sign. By contrast 0x0 is a valid hexadecimal zero and
    // turns the switch off although its default is on. The -1 counts as on, like any value that is
    // not zero would for a flag whose default is on.
    write("kxe.ini",
          "[Optionen]\nexit_dlg=yes\nRS232_IMMEDIATE1=0x0\nCOM-PORT=abc\nBAUDRATE_PREF=99999999999\n"
          "USB-DELAY=\nWINSTATE=1.5\n[Bitanzeige]\ni_spy_comm_obj=--3\n[Diverses]\nwarn_test_fw=-1\n");
    TGlob g(factory(), folder);
    EXPECT_TRUE(g.exit_dlg);
    EXPECT_FALSE(g.rs232_immediate[0]);
    EXPECT_EQ(g.com_port, "1");
    EXPECT_EQ(g.baudrate_pref, 9600);
    EXPECT_EQ(g.usb_delay, 325);
    EXPECT_EQ(g.main_winstate, 0);
    EXPECT_EQ(g.bit_display_options.i_spy_comm_obj, 108);
    EXPECT_TRUE(g.warn_test_fw);
}

TEST_F(GlobTest, TheExitWriteKeepsEverythingElseOfTheFile)
{
    // Mixes what a careless rewrite would lose: comments inside and outside a section, an unknown
    // key, a trailing blank, an empty value, blank lines, a foreign section and a known section in
    // other spelling.
    const QByteArray original =
        "; my own notes\r\n"
        "[Optionen]\r\n"
        "COM-PORT=3\r\n"
        "unknown_key=keep me\r\n"
        "exit_dlg=0\r\n"
        "; a comment inside\r\n"
        "WINSTATE=1\r\n"
        "\r\n"
        "[Custom]\r\n"
        "a=1\r\n"
        "b=spaced value \r\n"
        "\r\n"
        "[windows]\r\n"
        "TPassDlg_TOP=5\r\n"
        "upwrDlg_TOP=\r\n"
        "[istwerte]\r\n"
        "men_speed=1\r\n"
        "men_future=1\r\n"
        "[phys_units]\r\n"
        "input_max_n=65536\r\n";
    write("kxe.ini", original);
    {
        TGlob g(factory(), folder);
        // Differs from the WINSTATE=1 of the file, so the check further down proves that the exit
        // write took place.
        g.main_winstate = 2;
    }
    // Outside the written keys the old sections are line for line what they were, and the
    // new sections hold nothing but written keys.
    const auto before = lines_without(original, exit_key_set());
    const auto after = lines_without(read("kxe.ini"), exit_key_set());
    // This loop walks the new file and would not notice a section that vanished; the comparison of
    // sizes after it covers that case.
    for (const auto& [section, lines] : after) {
        auto it = before.find(section);
        if (it == before.end())
            EXPECT_EQ(lines, QStringList()) << section.toStdString();
        else
            EXPECT_EQ(lines, it->second) << section.toStdString();
    }
    // The exit write has eight sections, and two of them, Optionen and istwerte, are in the file
    // already. With the lines before the first section counted as one entry, that makes 6 entries
    // before and 12 after.
    EXPECT_EQ(after.size(), before.size() + 6);
    // The original sections keep their places at the top.
    const IniFile w(path("kxe.ini"));
    // [istwerte] is reused as it is spelled and no second [Istwerte] is added. New sections go
    // behind the old ones.
    EXPECT_EQ(w.sections().mid(0, 5), (QStringList{"Optionen", "Custom", "windows", "istwerte", "phys_units"}));
    EXPECT_EQ(w.read_string("Optionen", "WINSTATE"), "2");
    EXPECT_EQ(w.read_string("Optionen", "exit_dlg"), "0");
    EXPECT_EQ(w.read_string("istwerte", "men_speed"), "1");
    // The unknown key men_future keeps its place right after men_speed, and the missing keys of
    // the section follow behind it.
    EXPECT_EQ(w.keys("istwerte").mid(0, 2), (QStringList{"men_speed", "men_future"}));
}

TEST_F(GlobTest, TheExitWriteCopiesLinesItDoesNotWriteByteForByte)
{
    // Hand-written lines in UTF-8 outside Windows-1252 (Cyrillic) and in Windows-1252, in a
    // section the program never writes and inside one it does.
    const QByteArray notes = "[Notizen]\r\n"
                             "; \xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0\r\n"
                             "wer=\xD0\x9F\xD1\x91\xD1\x82\xD1\x80 aus M\xFCnchen\r\n"
                             "\r\n";
    // Placed between two keys of a written section, so that the bytes are also tested where lines
    // around them are set anew.
    const QByteArray in_optionen = "; \xE2\x84\x96 \xD0\xBF\xD0\xBE\xD1\x80\xD1\x82\xD0\xB0\r\n";
    const QByteArray original = notes + "[Optionen]\r\nCOM-PORT=3\r\n" + in_optionen + "exit_dlg=0\r\nWINSTATE=0\r\n";
    write("kxe.ini", original);
    {
        TGlob g(factory(), folder);
        g.main_winstate = 2;
    }
    const QByteArray written = read("kxe.ini");
    // The keys the exit write owns stay where they were with just their values replaced. The
    // comparison ends after WINSTATE because the keys that were missing are appended from there
    // on.
    EXPECT_TRUE(written.startsWith(notes + "[Optionen]\r\nCOM-PORT=3\r\n" + in_optionen + "exit_dlg=0\r\nWINSTATE=2\r\n"))
        << written.left(400).toStdString();
}

TEST_F(GlobTest, SingleKeyOperationsWriteAtOnce)
{
    TGlob g(factory(), folder);
    g.com_port = "7";
    g.baudrate_pref = 19200;
    // Writes the port alone. The new rate is already set in the object, yet the file still shows
    // the fixture's 38400 until save_com_settings is called.
    g.save_com_port();
    EXPECT_EQ(IniFile(path("kxe.ini")).read_string("Optionen", "COM-PORT"), "7");
    EXPECT_EQ(IniFile(path("kxe.ini")).read_string("Optionen", "BAUDRATE_PREF"), "38400");
    g.save_com_settings();
    EXPECT_EQ(IniFile(path("kxe.ini")).read_string("Optionen", "BAUDRATE_PREF"), "19200");

    g.print_position = {123, 45};
    g.save_print_position();
    EXPECT_EQ(IniFile(path("kxe.ini")).read_int("print", "main_top"), 123);
    EXPECT_EQ(IniFile(path("kxe.ini")).read_int("print", "main_left"), 45);

    // The four numbers are top, left, width and height, the order in which they are compared after
    // loading.
    g.save_rs232_window({10, 20, 300, 400});
    const TWindowRect r = g.load_rs232_window();
    EXPECT_EQ(std::make_tuple(r.top, r.left, r.width, r.height), std::make_tuple(10, 20, 300, 400));
}

TEST_F(GlobTest, WindowPositionsAreNeverNegative)
{
    // A stored top of -20 is raised to 0 while the valid left of 35 is kept, and an unreadable or
    // absent number gives 0. Each coordinate is judged by itself. QPoint takes left first, hence
    // (35, 0).
    write("kxe.ini", "[windows]\nTLimitsDlg_TOP=-20\nTLimitsDlg_LEFT=35\nOther_TOP=x\n");
    TGlob g(factory(), folder);
    EXPECT_EQ(g.read_window_pos("TLimitsDlg"), QPoint(35, 0));
    EXPECT_EQ(g.read_window_pos("tlimitsdlg"), QPoint(35, 0));
    EXPECT_EQ(g.read_window_pos("Other"), QPoint(0, 0));
    // The arguments are top and then left, the reverse of QPoint. Negative numbers are also raised
    // to 0 on saving, so -7 is stored as 0 and the file does not pick up values that reading would
    // have to correct.
    g.save_window_pos("TLimitsDlg", -7, 12);
    g.save_window_pos("NewDlg", 50, -1);
    const IniFile w(path("kxe.ini"));
    EXPECT_EQ(w.read_string("windows", "TLimitsDlg_TOP"), "0");
    EXPECT_EQ(w.read_string("windows", "TLimitsDlg_LEFT"), "12");
    EXPECT_EQ(w.read_string("windows", "NewDlg_TOP"), "50");
    EXPECT_EQ(w.read_string("windows", "NewDlg_LEFT"), "0");
}

TEST_F(GlobTest, TerminalLinesSkipEmptyValuesAndWriteOnlyWhatTheListHolds)
{
    // An absent key and an empty value are treated differently: command1 is absent and reads as
    // "none", while command3 is present but empty and is skipped.
    write("kxe.ini", "[TX_WIN]\ncommand0=or:0100\ncommand3=\ncommand31=last\n");
    TGlob g(factory(), folder);
    // The old entry shows that reading replaces the content of the list and does not append to it.
    QStringList lines{"stale"};
    g.read_terminal_lines(lines);
    // Of the 32 possible lines the empty command3 drops out, which leaves 31. Positions after it
    // move down by one, so command31 is found at index 30.
    ASSERT_EQ(lines.size(), 31);
    EXPECT_EQ(lines.front(), "or:0100");
    EXPECT_EQ(lines[1], "none");
    EXPECT_EQ(lines.back(), "last");

    // Two entries write command0 and command1 and nothing more. A shorter list does not clear the
    // rest: command31 keeps its old text.
    g.save_terminal_lines({"a", "b"});
    const IniFile w(path("kxe.ini"));
    EXPECT_EQ(w.read_string("TX_WIN", "command0"), "a");
    EXPECT_EQ(w.read_string("TX_WIN", "command1"), "b");
    EXPECT_EQ(w.read_string("TX_WIN", "command3"), "");
    EXPECT_EQ(w.read_string("TX_WIN", "command31"), "last");
}

TEST_F(GlobTest, AFailedWriteIsReported)
{
    TGlob g(factory(), folder);
    fail_next_write_after(4);
    boxes.expect("Cannot write the settings file");
    g.com_port = QStringLiteral("9");
    g.save_com_port();
    EXPECT_TRUE(boxes.all_consumed());
    // The old value is still readable, so a write that breaks off must not damage the existing
    // file.
    EXPECT_EQ(IniFile(path("kxe.ini")).read_string("Optionen", "COM-PORT"), "3");
}

// A disk that stays full: one message for the settings file, not one per group of keys (the
// exit writes several); once a write went through, the next failure is told again.
TEST_F(GlobTest, AFullDiskIsReportedOncePerFile)
{
    {
        TGlob g(factory(), folder);
        fail_next_write_after(0, 1000);
        // One message is expected for the five save calls that follow; a second one would not be
        // covered by it.
        boxes.expect("Cannot write the settings file");
        g.save_com_port();
        g.save_com_settings();
        g.save_language();
        g.save_print_position();
        g.save_window_pos(QStringLiteral("TPassDlg"), 5, 6);
        EXPECT_TRUE(boxes.all_consumed());
    }  // the exit writes fail too, silently now
    EXPECT_TRUE(boxes.all_consumed());
    fail_next_write_after(-1);
    TGlob g(factory(), folder);
    g.save_com_port();
    fail_next_write_after(0, 1);
    boxes.expect("Cannot write the settings file");
    // The value has to change here, because an unchanged file is not written and a write that does
    // not happen cannot fail.
    g.com_port = QStringLiteral("7");
    g.save_com_port();
    EXPECT_TRUE(boxes.all_consumed());
    // Failed writes must not leave their temporary files behind. QDir::Hidden is needed because
    // hidden entries are otherwise left out of the list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp")), QStringList());
}

// A full disk and nothing changed: the settings file is not written, so no complaint; a change
// is written (and its failure told).
TEST_F(GlobTest, AnUnchangedSettingsFileIsNotWrittenAgain)
{
    TGlob g(factory(), folder);
    g.com_port = QStringLiteral("5");
    g.save_com_port();
    // Taken after the first save, so it holds port 5, the state that must survive all later calls
    // of this test.
    const QByteArray before = test::read_file(path("kxe.ini"));
    fail_next_write_after(0, 1000);
    g.save_com_port();
    g.save_com_port();
    EXPECT_TRUE(boxes.all_consumed());
    boxes.expect("Cannot write the settings file");
    // With a real difference the write is attempted again, fails and is reported.
    g.com_port = QStringLiteral("6");
    g.save_com_port();
    EXPECT_TRUE(boxes.all_consumed());
    // Ends the simulated failure before the object is destroyed, so that its exit write does not
    // run into it.
    fail_next_write_after(-1);
    // The port in the object is 6 by now, but the file must still be the one with port 5, byte for
    // byte.
    EXPECT_EQ(test::read_file(path("kxe.ini")), before);
}

TEST_F(GlobTest, PasswordDigestsComeFromTheSettings)
{
    // The shipped defaults are the digests of the factory passwords.
    {
        TGlob g(factory(), folder);
        EXPECT_TRUE(g.user_level->password_matches(1, "tandu"));
        EXPECT_TRUE(g.user_level->password_matches(2, "zembor"));
        EXPECT_FALSE(g.user_level->password_matches(1, "zembor"));
        EXPECT_TRUE(g.user_level->get_pass_level(1, 1).isEmpty());
    }
    // The settings hold digests and not the passwords, so the test makes them with the program's
    // own function.
    const QString maintenance = TUser_level::make_digest("service-2024");
    const QString integrator = TUser_level::make_digest("integrate");
    const QString extra = TUser_level::make_digest("second");
    // A digest in the settings replaces the built-in one, so the shipped passwords of both levels
    // stop working. Level 1 accepts two here, from factory_digest_1 and from upwDlg_TOP. These
    // keys in [windows] look like window positions but carry digests, so no window may save its
    // position under the names upwrDlg or upwDlg.
    write("kxe.ini", ("[UserLevel]\nfactory_digest_1=" + maintenance + "\n[windows]\nupwrDlg_TOP=\nupwrDlg_LEFT=" +
                      integrator + "\nupwDlg_TOP=" + extra + "\n")
                         .toLatin1());
    {
        TGlob g(factory(), folder);
        EXPECT_TRUE(g.user_level->password_matches(1, "service-2024"));
        EXPECT_FALSE(g.user_level->password_matches(1, "tandu"));
        EXPECT_TRUE(g.user_level->password_matches(1, "second"));
        EXPECT_TRUE(g.user_level->password_matches(2, "integrate"));
        EXPECT_FALSE(g.user_level->password_matches(2, "zembor"));
    }
    // The program never writes the stored digests.
    EXPECT_EQ(IniFile(path("kxe.ini")).read_string("windows", "upwrDlg_LEFT"), integrator);
    EXPECT_EQ(IniFile(path("kxe.ini")).read_string("UserLevel", "factory_digest_1"), maintenance);
}

TEST_F(GlobTest, TheShippedFilesStartTheKvlEditionWithDefaultSettings)
{
    // The fixture's versions of these two files are replaced by the ones that ship with the
    // program, which keeps those in step with the defaults in the code.
    for (const QString name : {"logo.sys", "kxe.ini"}) {
        // QFile::copy does not overwrite, so the fixture's file has to go first.
        QFile::remove(path(name));
        ASSERT_TRUE(QFile::copy(test::source_data_dir() + "/" + name, path(name)));
        // The copy takes over the permissions of its source. If the source folder is read-only,
        // the exit write would fail without this line.
        QFile::setPermissions(path(name), QFile::permissions(path(name)) | QFile::WriteOwner);
    }
    {
        TGlob g(factory(), folder);
        ASSERT_FALSE(g.fatal_start);
        EXPECT_TRUE(g.get_logo());
        EXPECT_EQ(g.device_support->get_platform(), 1);
        EXPECT_EQ(g.prog_title, "KVL-2 Torvanex");
        EXPECT_FALSE(g.zuba_mode);
        EXPECT_EQ(g.user_level->get_user_level(), 2);
        EXPECT_EQ(g.com_port, "1");
        EXPECT_EQ(g.baudrate_pref, 9600);
        EXPECT_TRUE(g.exit_dlg);
        EXPECT_EQ(g.bit_display_options.i_spy_comm_obj, 108);
        EXPECT_EQ(link->loaded_languages, std::vector<int>{0});
        EXPECT_TRUE(g.user_level->password_matches(1, "tandu"));
        EXPECT_TRUE(g.user_level->password_matches(2, "zembor"));
        // Starting does not fill the about texts; they have to be requested by this call.
        g.read_about_texts();
        EXPECT_FALSE(g.web_address.isEmpty());
        EXPECT_FALSE(g.email_address.isEmpty());
        EXPECT_NE(g.about_lines[0], " ");
    }
    // Every key the program writes at exit is already in the shipped file.
    const IniFile shipped(test::source_data_dir() + "/kxe.ini");
    for (const auto& [section, keys] : exit_keys())
        for (const QString& key : keys)
            EXPECT_TRUE(shipped.value_exists(section, key)) << section.toStdString() << " " << key.toStdString();
}

TEST_F(GlobTest, AboutTextsComeFromTheEditionFileOfTheDataFolder)
{
    TGlob g(factory(), folder);
    g.read_about_texts();
    EXPECT_EQ(g.about_lines[0], "first line");
    EXPECT_EQ(g.about_lines[1], "second line");
    EXPECT_EQ(g.about_lines[5], " ");
    EXPECT_EQ(g.web_address, "https://torvanex.example.org");
    EXPECT_EQ(g.email_address, "support@torvanex.example.org");
}

// ---------------------------------------------------------------- life

TEST_F(GlobTest, DestructionClearsTheProgramWideReference)
{
    auto g = start();
    // Registering is a separate step that the constructor does not take over, so the test does it
    // by hand.
    set_glob(g.get());
    EXPECT_EQ(glob(), g.get());
    {
        TGlob other;  // another object going away leaves the reference alone
    }
    EXPECT_EQ(glob(), g.get());
    // The destructor has to clear the reference when it points to the object itself; otherwise
    // glob() would go on handing out a dangling pointer.
    g.reset();
    EXPECT_EQ(glob(), nullptr);
}

TEST_F(GlobTest, ABareObjectNeedsNoFilesAndWritesNone)
{
    set_data_folder(QString());
    {
        // Built without a folder or a factory, the object skips the file checks and still makes
        // the helpers that need no files. Platform 3 is the same one an edition file without
        // either edition switch gives.
        TGlob g;
        EXPECT_FALSE(g.fatal_start);
        EXPECT_EQ(g.param_mode, TGlob::param_inactive);
        EXPECT_NE(g.statusregister, nullptr);
        EXPECT_NE(g.device_support, nullptr);
        EXPECT_EQ(g.device_support->get_platform(), 3);
        EXPECT_NE(g.save_reset_control, nullptr);
        EXPECT_NE(g.wayprog_couple, nullptr);
        EXPECT_EQ(g.ini_name, QString());
        EXPECT_EQ(g.read_window_pos("x"), QPoint(0, 0));
        g.save_window_pos("x", 3, 4);  // nowhere to write: nothing happens
        g.save_com_settings();
    }
    // Without a folder a careless write would go to a relative kxe.ini in the working directory,
    // so that is the place to look. The check comes after the destructor has run.
    EXPECT_FALSE(QFile::exists("kxe.ini"));
}

TEST_F(GlobTest, TheCourseProgramHandOverResetsTheTableThroughTheTaskList)
{
    TGlob g(factory(), folder);
    // Two table lines are handed over one after the other, but the task list sees a single reset
    // of "wegprogramm". Afterwards nothing may be left pending.
    g.wayprog_couple->put_line(3, 0x100);
    g.wayprog_couple->put_line(4, 0x200);
    EXPECT_EQ(link->resets, QStringList{"wegprogramm"});
    EXPECT_FALSE(g.wayprog_couple->is_pending());
}
