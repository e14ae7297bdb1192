// The processor without a drive: offline work on a loaded parameter-set file (every request
// answered at once from the object table, address requests on a word image of its own), the
// refusals of offline mode, the controller-type question for a loaded file and the
// no-connection mode.
#include "comm/commproc_testkit.h"
#include "comm/wpablock.h"
#include "core/servo_information.h"

namespace tvx::test {
namespace {

// Fixes the wording of texts 599 to 602 so that the controller-type tests can match their boxes by
// fragments. Every other number falls through to the testkit's English texts. SetUp installs it as
// the text provider.
QString text_of(int n)
{
    switch (n) {
    // The %s has to stay: the device name found for the file is put there, and a test expects the
    // result to contain "controller type KVL-2 2/5. Do you want".
    case 599: return QStringLiteral("These parameters are designed for the controller type %s. Do you want to work with this controller?");
    case 600: return QStringLiteral("Attention! If you change the controller type, you have to verify the parameters!");
    case 601: return QStringLiteral("Controller type could not be identified! Please select controller manually!");
    case 602: return QStringLiteral("Attention, new controller type! Faulty parameters can cause permanent damage!");
    default: return english_texts().value(n);
    }
}

// Each test works on its own parameter file in a temporary directory, already opened offline.
// `step` is the counter a window would keep: an accepted request moves it on by one, and so does a
// collected answer, which is why the tests can check it to see what was accepted.
class CommProcOffline : public ::testing::Test {
protected:
    // The order matters: the file is written before it is opened, and the log, environment and
    // windows are attached before init and Open use them. The log is cleared last so that a test
    // sees only its own lines, and the file's bytes are kept to show later whether a write reached
    // the disk.
    void SetUp() override
    {
        set_text_provider(text_of);
        ASSERT_TRUE(dir.isValid());
        commobj = source_data_dir() + QStringLiteral("/commobj.ini");
        paraset = source_data_dir() + QStringLiteral("/paraset.ini");
        file = dir.filePath(QStringLiteral("drive.dco"));
        write_parameter_file(file);
        proc.set_log_sink(&log);
        proc.set_environment(&env);
        proc.set_main_window(&main_window);
        proc.set_comm_error(&comm_error);
        proc.init(QStringLiteral("00.00.01"), commobj, paraset);
        ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
        log.lines.clear();
        file_bytes = read_file(file);
    }
    // The text provider is set through a free function and would outlive the fixture, so it is put
    // back for the tests that follow.
    void TearDown() override { set_text_provider({}); }

    // A parameter-set file with a few values of our own.
    void write_parameter_file(const QString& path, std::uint32_t device_type = 0x1115)
    {
        // A block separate from the processor's own: it is filled from the parameter-set file,
        // gets a few values changed and is written out, so the processor sees them only by opening
        // the file.
        TCommblock t(QStringLiteral("00.00.01"), paraset, commobj);
        ASSERT_TRUE(t.read_pset_from_file(1));
        // Selects the position set before looking the object up, because the same name holds a
        // different value in each set. The internal value is written only where the object has
        // one. A failed ASSERT leaves just this lambda, not the function around it.
        auto put = [&](const char* name, std::int32_t value, std::int32_t intern, int set = 0) {
            t.set_position_no(set);
            tCommObject o;
            o.name = QLatin1String(name);
            ASSERT_TRUE(t.get_by_name(o)) << name;
            o.value = value;
            ASSERT_TRUE(t.write_value(o));
            if (o.has_actval) {
                o.intern_value = intern;
                ASSERT_TRUE(t.write_intern_value(o));
            }
        };
        put("spdc_ctrl_gain", 1234, 777);
        put("srvc_device_type", static_cast<std::int32_t>(device_type), 0);
        // Three sets with values that cannot be mixed up: 100 in set 0, 1600 in set 16 and 6400 in
        // set 64. The pointer test relies on them.
        put("posi_bus0_a_acc", 100, 100, 0);
        put("posi_bus0_a_acc", 1600, 1600, 16);
        put("posi_bus0_a_acc", 6400, 6400, 64);
        // The last `put` left set 64 selected; the block goes back to set 0 before it is saved.
        t.set_position_no(0);
        ASSERT_TRUE(t.write_to_file(path));
    }

    // One whole request: ask, check that the answer is there without any poll, collect it. The
    // counter must rise by two, one for the request and one for the collection.
    std::uint32_t read(const QString& name, ReadKind kind = ReadKind::value)
    {
        const std::int32_t before = step;
        EXPECT_TRUE(proc.read_c_obj_timeout(owner, step, name, kind, TimeoutClass{1}));
        EXPECT_EQ(proc.state(), com_answer);  // answered without any line
        // A start value that no test expects, so a getter that reports success without storing
        // anything is noticed.
        std::uint32_t v = 0xDEADBEEF;
        EXPECT_TRUE(proc.read_c_obj_ok(step, v));
        EXPECT_EQ(step, before + 2);
        return v;
    }
    // The ASSERTs end only this helper; a test that calls it runs on with the failure recorded.
    void write(const QString& name, std::int32_t value)
    {
        ASSERT_TRUE(proc.write_c_obj_li(owner, step, name, value));
        ASSERT_TRUE(proc.answer_ok(step));
    }
    // Looks into the processor's table directly, past the request path, so a test can tell a
    // changed table from a merely correct answer.
    std::int32_t table_value(const char* name, bool intern = false)
    {
        tCommObject o;
        o.name = QLatin1String(name);
        EXPECT_TRUE(proc.commblock()->get_by_name(o));
        return intern ? o.intern_value : o.value;
    }

    ScriptedBoxes boxes;
    QTemporaryDir dir;
    QString commobj, paraset, file;
    QByteArray file_bytes;
    RecordingLog log;
    FakeEnvironment env;
    FakeMainWindow main_window;
    Tcomm_error comm_error;
    // Declared after the log, environment and windows it is given pointers to, so it is destroyed
    // before them.
    TCommProc proc;
    int window = 0;
    // Only the address counts: it identifies the window that owns a request, and the int behind it
    // is never used.
    WindowHandle owner = &window;
    std::int32_t step = 0;
};

TEST_F(CommProcOffline, OpeningLoadsTheFileAndSwitchesToOfflineWork)
{
    EXPECT_EQ(proc.get_com_mode(), cm_offline);
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_EQ(proc.get_file_name(), file);
    EXPECT_TRUE(proc.online_or_file());
    EXPECT_TRUE(main_window.calls.contains(QStringLiteral("set_kxe_mode 1")));
    EXPECT_FALSE(env.basic_read);
    ASSERT_NE(proc.word_image(), nullptr);
    // Starts as true so that the check below proves the call stores false.
    bool port_failed = true;
    EXPECT_FALSE(proc.com_error_pending(port_failed));
    EXPECT_FALSE(port_failed);

    // A file that is not there: the opening says so.
    boxes.expect(QStringLiteral("missing.dco not found"));
    EXPECT_FALSE(proc.Open(cm_offline, QString(), dir.filePath(QStringLiteral("missing.dco")), 0));
}

TEST_F(CommProcOffline, ReadsAreAnsweredAtOnceFromTheTable)
{
    struct Case {
        const char* name;
        ReadKind kind;
        std::uint32_t expected;
        const char* log_line;
    } cases[] = {
        {"spdc_ctrl_gain", ReadKind::value, 1234, "Readcomobj[spdc_ctrl_gain] : 0x4D2"},
        {"spdc_ctrl_gain", ReadKind::intern, 777, "Readcomobj[spdc_ctrl_gain] : 0x309"},
        {"$0201", ReadKind::value, 1234, "Readcomobj[$0201] : 0x4D2"},       // by number: the normal module
        {"0x0201", ReadKind::intern, 777, "Readcomobj[0x0201] : 0x309"},
        {"0x0FFE", ReadKind::value, 0, "Readcomobj[0x0FFE] : 0x0"},          // no object there
        {"rs232_kommando", ReadKind::value, 0, "Readcomobj[rs232_kommando] : 0x0"},  // not in the file: emptied
    };
    // The log shows values in hexadecimal: 1234 is 0x4D2 and 777 is 0x309. After each collection
    // the processor must be idle again, or the next case could not ask.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        EXPECT_EQ(read(QLatin1String(c.name), c.kind), c.expected);
        EXPECT_TRUE(log.contains(QLatin1String(c.log_line))) << log.lines.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(proc.state(), com_idle);
    }
}

TEST_F(CommProcOffline, GetterCalledTwicePassesTwice)
{
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    std::uint32_t v = 0;
    EXPECT_TRUE(proc.read_c_obj_ok(step, v));
    EXPECT_TRUE(proc.read_c_obj_ok(step, v));
    // One request and two collections make 3: the second getter call finds the processor idle,
    // still passes, and leaves both the value and the state as they were.
    EXPECT_EQ(step, 3);
    EXPECT_EQ(v, 1234u);
    EXPECT_EQ(proc.state(), com_idle);
    EXPECT_NE(proc.state(), com_error);
}

TEST_F(CommProcOffline, WritesChangeTheTableAndTheFileOnlyWhenSaved)
{
    write(QStringLiteral("spdc_ctrl_gain"), 4321);
    EXPECT_TRUE(log.contains(QStringLiteral("Writecommobj[spdc_ctrl_gain] : 0x10E1")));
    EXPECT_EQ(table_value("spdc_ctrl_gain"), 4321);
    EXPECT_EQ(table_value("spdc_ctrl_gain", true), 4321);  // its internal value follows
    EXPECT_EQ(read(QStringLiteral("spdc_ctrl_gain")), 4321u);
    // The write changed only the table in memory; the file still has the bytes kept in SetUp.
    EXPECT_EQ(read_file(file), file_bytes);

    // An object without an internal value keeps the one it has.
    write(QStringLiteral("currc_p"), 99);
    EXPECT_EQ(read(QStringLiteral("currc_p")), 99u);
    EXPECT_EQ(read(QStringLiteral("currc_p"), ReadKind::intern), 0u);

    ASSERT_TRUE(proc.commblock()->write_to_file(file));
    EXPECT_NE(read_file(file), file_bytes);
    // Opening again loads the table from disk, so the 4321 read next can only come from the saved
    // file.
    ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
    EXPECT_EQ(read(QStringLiteral("spdc_ctrl_gain")), 4321u);
}

TEST_F(CommProcOffline, PositionSetPointerSelectsTheSetsOfTheFile)
{
    struct Case {
        std::int32_t set;
        std::uint32_t acc;
    } cases[] = {{64, 6400}, {16, 1600}, {17, 1600}, {5, 100}, {0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // Writing this object also moves the table's position number, and the following read of
        // the same name then answers from another set. Numbers between the filled sets are
        // expected to give the value of the filled set below: 17 gives the 1600 of set 16, 5 gives
        // the 100 of set 0.
        write(QStringLiteral("posi_bus0_pointer"), c.set);
        EXPECT_EQ(proc.commblock()->get_position_no(), c.set);
        EXPECT_EQ(read(QStringLiteral("posi_bus0_a_acc")), c.acc);
    }
}

TEST_F(CommProcOffline, LimitsComeFromTheTable)
{
    tCommObject o;
    o.name = QStringLiteral("spdc_ctrl_gain");
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    o.min = 10;
    o.max = 5000;
    ASSERT_TRUE(proc.commblock()->write_border(o, false));
    ASSERT_TRUE(proc.commblock()->write_border(o, true));

    // The limits do not come back through the getter, which takes only the counter. They arrive in
    // `env.limits` in the order collected, lower first, and two requests with two collections
    // bring `step` to 4.
    ASSERT_TRUE(proc.read_c_border_min(owner, step, QStringLiteral("spdc_ctrl_gain")));
    ASSERT_TRUE(proc.read_c_borders_ok(step));
    ASSERT_TRUE(proc.read_c_border_max(owner, step, QStringLiteral("spdc_ctrl_gain")));
    ASSERT_TRUE(proc.read_c_borders_ok(step));
    EXPECT_EQ(step, 4);
    ASSERT_EQ(env.limits.size(), 2u);
    EXPECT_EQ(env.limits[0].value, 10u);
    EXPECT_FALSE(env.limits[0].upper);
    EXPECT_EQ(env.limits[1].value, 5000u);
    EXPECT_TRUE(env.limits[1].upper);
    EXPECT_EQ(log.count(QStringLiteral("Offline get_borderlimits_lw [spdc_ctrl_gain]")), 2);
}

TEST_F(CommProcOffline, EveryAddressExists)
{
    for (std::uint16_t adr : {std::uint16_t{0x0201}, std::uint16_t{0x7777}}) {
        ASSERT_TRUE(proc.test_c_obj_adr(owner, step, adr));
        // Starts at 0, so the 1 that means "exists" has to come from the call.
        std::uint32_t result = 0;
        ASSERT_TRUE(proc.test_c_obj_adr_ok(step, result));
        EXPECT_EQ(result, 1u);
    }
}

TEST_F(CommProcOffline, AddressRequestsWorkOnTheWordImage)
{
    ASSERT_TRUE(proc.write_ip(owner, step, WordAddress{0x100}, 0xBEEF));
    EXPECT_EQ(proc.state(), com_answer);  // no confirmation stage
    ASSERT_TRUE(proc.answer_ok(step));
    ASSERT_TRUE(proc.write_ipl(owner, step, WordAddress{0x200}, 0x89ABCDEFu));
    ASSERT_TRUE(proc.answer_ok(step));

    std::uint16_t w = 0;
    std::uint32_t l = 0;
    ASSERT_TRUE(proc.read_ip(owner, step, WordAddress{0x100}));
    ASSERT_TRUE(proc.read_ip_ok(step, w));
    EXPECT_EQ(w, 0xBEEF);
    ASSERT_TRUE(proc.read_ipl(owner, step, WordAddress{0x200}));
    ASSERT_TRUE(proc.read_ipl_ok(step, l));
    EXPECT_EQ(l, 0x89ABCDEFu);
    // A long takes two words with the high one first, and word addresses go up by two: 0x89ABCDEF
    // written at 0x200 has its low word 0xCDEF at 0x202.
    ASSERT_TRUE(proc.read_ip(owner, step, WordAddress{0x202}));  // the low half
    ASSERT_TRUE(proc.read_ip_ok(step, w));
    EXPECT_EQ(w, 0xCDEF);
    EXPECT_EQ(proc.word_image()->read_word(0x100), 0xBEEF);
    EXPECT_TRUE(log.contains(QStringLiteral("Write: adr[0x100] := 0xBEEF")));
    EXPECT_TRUE(log.contains(QStringLiteral("Write: adr[0x200] := 0x89ABCDEF")));
    EXPECT_TRUE(log.contains(QStringLiteral("Read: adr[0x100] = 0xBEEF")));
    EXPECT_TRUE(log.contains(QStringLiteral("Read: adr[0x200] = 0x89ABCDEF")));

    // Beyond the image: its message, and nothing is read.
    boxes.expect(QStringLiteral("TWpaBlock.check_address: fatal error 2"));
    ASSERT_TRUE(proc.read_ip(owner, step, WordAddress{0xFFF}));
    ASSERT_TRUE(proc.read_ip_ok(step, w));
    // `w` still held 0xCDEF from the read before, so the 0 shows that the getter stored an empty
    // result instead of leaving the old value.
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(boxes.all_consumed());

    // Another opening starts from an empty image.
    ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
    ASSERT_TRUE(proc.read_ip(owner, step, WordAddress{0x100}));
    ASSERT_TRUE(proc.read_ip_ok(step, w));
    EXPECT_EQ(w, 0);
}

TEST_F(CommProcOffline, DriveOnlyRequestsAreRefused)
{
    boxes.expect(QStringLiteral("TCommProc.command_timeout: fatal error 7; [cc] = 0x28"));
    // The refusal still returns true and moves the counter on, but the processor stays idle: there
    // is no answer to collect.
    EXPECT_TRUE(proc.command_timeout(owner, step, CommandCode::save, TimeoutClass{5}));
    EXPECT_EQ(step, 1);
    EXPECT_EQ(proc.state(), com_idle);

    boxes.expect(QStringLiteral("read scope data: not in Filemode available!"));
    proc.read_scope_data(owner, step, ScopeChannel{0}, ScopeBlock{0});
    EXPECT_TRUE(boxes.all_consumed());
    // A counter of its own keeps this collection from moving `step`; its result is not checked.
    std::int32_t scratch = 0;
    QString digits;
    proc.read_scope_data_ok(scratch, digits);

    boxes.expect(QStringLiteral("OFFLINE!! fatal error in TCommProc.send_string"));
    proc.send_command(owner, step, QStringLiteral("SAVE!"), TimeoutClass{5});
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_TRUE(log.contains(QStringLiteral("error found! -> fon_com_error")));
    // Clears the error of send_command, so that the com_error expected below can only come from
    // send_plain.
    proc.reset();

    boxes.expect(QStringLiteral("TCommProc.send_plain: not allowed in Offline-Mode!"));
    proc.send_plain(owner, step, QStringLiteral("RESET!"));
    EXPECT_EQ(proc.state(), com_error);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(CommProcOffline, WithdrawnAnswerIsFreedByTheNextPoll)
{
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    proc.cancel_answer(owner);
    // Withdrawing does not free the processor at once: the answer stays in place until the next
    // Update drops it. Only then can another window, here the address of `other` with its own
    // counter, place a request.
    EXPECT_EQ(proc.state(), com_answer);
    proc.Update();
    EXPECT_EQ(proc.state(), com_idle);
    int other = 0;
    std::int32_t ctr = 0;
    EXPECT_TRUE(proc.read_c_obj(&other, ctr, QStringLiteral("currc_p")));
}

TEST_F(CommProcOffline, ControllerTypeOfTheFileIsConfirmedOrChosen)
{
    TServoInformation devices(source_data_dir() + QStringLiteral("/motor.ini"));
    ASSERT_GT(devices.device_count(), 0);
    proc.set_servo_information(&devices);
    int chosen = 0;
    proc.set_servo_type_chooser([&] { ++chosen; });

    // A known type brings one question: yes ends it, no adds a warning and opens the chooser. An
    // unknown type such as 0x9999 brings two messages and goes to the chooser in any case.
    struct Case {
        std::uint32_t device_type;
        int answer;  // to the question, when there is one
        QStringList boxes;
        int chooser_calls;
    } cases[] = {
        {0x1115, mr_yes, {QStringLiteral("controller type KVL-2 2/5. Do you want")}, 0},
        {0x1115, mr_no, {QStringLiteral("controller type KVL-2 2/5."), QStringLiteral("you have to verify")}, 1},
        {0x9999, mr_ok, {QStringLiteral("could not be identified"), QStringLiteral("Faulty parameters")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_type);
        // The file is rewritten and opened again for each case, because the question comes only
        // once per opening.
        write_parameter_file(file, c.device_type);
        ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
        chosen = 0;
        boxes.clear();
        // The case's answer goes to the first box only; the boxes after it are just acknowledged.
        boxes.expect(c.boxes.first(), c.answer);
        for (int i = 1; i < c.boxes.size(); ++i)
            boxes.expect(c.boxes[i], mr_ok);
        proc.ident_r_type();
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(static_cast<int>(boxes.shown().size()), c.boxes.size());
        EXPECT_EQ(chosen, c.chooser_calls);
    }

    // Only for a loaded file.
    proc.Close_port();
    proc.Open(cm_no_connection, QString(), QString(), 0);
    boxes.expect(QStringLiteral("oooops! fatal error TCommProc.ident_r_type"));
    proc.ident_r_type();
    EXPECT_TRUE(boxes.all_consumed());
}

// The question about the file's controller type comes once per file opened: not again while
// its boxes are open (they let the idle loop run), nor for the same opening later; the next
// opening asks anew.
TEST_F(CommProcOffline, ControllerTypeIsAskedOncePerFileOpened)
{
    TServoInformation devices(source_data_dir() + QStringLiteral("/motor.ini"));
    proc.set_servo_information(&devices);
    int chosen = 0;
    // The chooser calls back into the processor while the choice is still open; that nested call
    // must neither show a box nor open a second chooser.
    proc.set_servo_type_chooser([&] {
        ++chosen;
        proc.ident_r_type();  // something that runs while the choice is open
    });
    write_parameter_file(file, 0x9999);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(proc.Open(cm_offline, QString(), file, 0));
        boxes.clear();
        boxes.expect(QStringLiteral("could not be identified"));
        boxes.expect(QStringLiteral("Faulty parameters"));
        // Asks again from inside each box as it is shown, the way an idle loop could. The handler
        // is removed before the last call, which tests a plain repeat after everything is closed.
        boxes.on_show = [&](const MessageRequest&) { proc.ident_r_type(); };
        proc.ident_r_type();
        boxes.on_show = {};
        proc.ident_r_type();
        EXPECT_TRUE(boxes.all_consumed());
        // Counts the boxes as well, since a question asked twice would show more than the two
        // expected.
        EXPECT_EQ(static_cast<int>(boxes.shown().size()), 2) << boxes.shown_texts().join(QStringLiteral(" | ")).toStdString();
        // `chosen` is not reset between openings, so it must be 1 after the first and 2 after the
        // second.
        EXPECT_EQ(chosen, opening);
    }
}

TEST_F(CommProcOffline, NoConnectionKeepsTheProcessorQuiet)
{
    EXPECT_TRUE(proc.Close_port());
    // Open returns false here although the mode is taken over: the processor ends up inactive,
    // with no error pending.
    EXPECT_FALSE(proc.Open(cm_no_connection, QString(), QString(), 0));
    EXPECT_EQ(proc.get_com_mode(), cm_no_connection);
    EXPECT_EQ(proc.state(), com_inactive);
    log.lines.clear();
    // A refused request leaves the counter where it was, and so do the getters below, so a window
    // stepping through its sequence stays at the same step.
    EXPECT_FALSE(proc.read_c_obj(owner, step, QStringLiteral("spdc_ctrl_gain")));
    EXPECT_EQ(step, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("com_inactive found!")));
    std::uint32_t v = 0;
    EXPECT_FALSE(proc.read_c_obj_ok(step, v));
    EXPECT_FALSE(proc.answer_ok(step));
    EXPECT_EQ(step, 0);
    proc.Update();
    bool port_failed = true;
    EXPECT_FALSE(proc.com_error_pending(port_failed));
    EXPECT_EQ(proc.get_file_name(), QString());
}

}  // namespace
}  // namespace tvx::test
