// Objects that the processor answers itself (descriptor flag "sim_8888"): reads and writes
// from its own store, per position set for position objects, their limits from the table,
// addresses outside the store refused, and no line to the drive for any of them.
#include "comm/commemulation.h"
#include "comm/commproc_testkit.h"

namespace tvx::test {
namespace {

// One row becomes one section of the object table in SetUp. The address is the index into the
// processor's store, and pos decides whether an entry exists once or per position set.
struct SimObject {
    const char* name;
    std::uint16_t adr;
    const char* module;
    bool pos;
};

// The addresses are chosen for their place in the store: 1026 and 1127 have start values other
// than 0, 0x0300 starts at 0, and 5377 is one past the last entry, 5376. As a position object 291
// is accepted, while 0x0130 (304) is refused.
const SimObject sim_objects[] = {
    {"sim_norm_1026", 1026, "norm", false},
    {"sim_norm_1127", 1127, "norm", false},
    {"sim_norm", 0x0300, "norm", false},
    {"sim_pos", 291, "norm", true},
    {"sim_far", 5377, "norm", false},
    {"sim_pos_bad", 0x0130, "norm", true},
};

// Fixture whose object table holds the built-in objects and the rows above. Its two helpers expect
// the state com_answer straight after the request, without a pass in between, which is what tells
// an answer of the processor from one of the drive.
class CommProcEmulated : public CommProcTest {
protected:
    void SetUp() override
    {
        CommProcTest::SetUp();
        write_commobj(commobj, emu::DriveEmulator::builtin_objects());
        QFile f(commobj);
        ASSERT_TRUE(f.open(QIODevice::Append));
        QTextStream out(&f);
        // Section numbers go on from the count of built-in objects. Number and address are written
        // as four hex digits: 1026 becomes "$0402".
        int n = static_cast<int>(emu::DriveEmulator::builtin_objects().size());
        for (const SimObject& o : sim_objects) {
            ++n;
            out << "[obj_" << QString::number(n, 16).toUpper().rightJustified(4, QLatin1Char('0')) << "]\r\n"
                << "name=" << o.name << "\r\ncomm=emulated " << o.name << "\r\nadr=$"
                << QString::number(o.adr, 16).toUpper().rightJustified(4, QLatin1Char('0')) << " s\r\n"
                << "module=" << o.module << "\r\npos=" << (o.pos ? 1 : 0) << "\r\nsim_8888=1\r\nst_u=ST_U_NONE\r\n";
        }
        f.close();
        // init comes after the close, so the table is complete when it is loaded. Transcript and
        // log are emptied afterwards, because the tests check them for their own traffic.
        proc.init(QStringLiteral("00.00.01"), commobj, dir.filePath(QStringLiteral("paraset.ini")));
        drive.clear_transcript();
        log.lines.clear();
    }

    // A request answered by the processor itself: no line, the answer at once.
    std::int32_t sim_read(const QString& name, ReadKind kind = ReadKind::value)
    {
        EXPECT_TRUE(proc.read_c_obj_timeout(owner, step, name, kind, TimeoutClass{1}));
        EXPECT_EQ(proc.state(), com_answer);
        std::int32_t v = 0;
        EXPECT_TRUE(proc.read_c_obj_li_ok(step, v));
        return v;
    }
    void sim_write(const QString& name, std::int32_t value)
    {
        ASSERT_TRUE(proc.write_c_obj_li(owner, step, name, value));
        EXPECT_EQ(proc.state(), com_answer);
        ASSERT_TRUE(proc.answer_ok(step));
    }
};

TEST_F(CommProcEmulated, StartValuesAndWritesNeverReachTheDrive)
{
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm_1026")), 4096);
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm_1127"), ReadKind::intern), 0xA0000);
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("EMU888: sim_read obj sim_norm_1026 adr 0x402")));
    EXPECT_TRUE(log.contains(QStringLiteral("EMU888: sim_read result 0x1000 = 4096(dec)")));

    // Negative values are logged in both forms: -5 is 0xFFFFFFFB in 32 bits. The intern read below
    // finds the same entry as the plain one.
    sim_write(QStringLiteral("sim_norm"), -5);
    EXPECT_TRUE(log.contains(QStringLiteral("EMU888: sim_write obj sim_norm adr 0x300")));
    EXPECT_TRUE(log.contains(QStringLiteral("EMU888: sim_write data 0xFFFFFFFB = -5(dec)")));
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm")), -5);
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm"), ReadKind::intern), -5);
    EXPECT_TRUE(drive.transcript().isEmpty()) << drive.transcript().join(QStringLiteral("|")).toStdString();
    // Six requests ran, and each moves the step twice, once at the start and once at completion: 6
    // * 2 = 12.
    EXPECT_EQ(step, 12);
}

TEST_F(CommProcEmulated, PositionObjectsKeepOneEntryPerPositionSet)
{
    std::uint32_t v = 0;
    // The pointer is an object of the drive; writing it also selects the position set in the
    // processor's own store. Set 3 gets 333, set 4 still shows its start value 0, and going back
    // to 3 brings 333 out again.
    ASSERT_TRUE(write_value(QStringLiteral("posi_bus0_pointer"), 3));
    sim_write(QStringLiteral("sim_pos"), 333);
    sim_write(QStringLiteral("sim_norm"), 1);
    EXPECT_EQ(sim_read(QStringLiteral("sim_pos")), 333);

    ASSERT_TRUE(write_value(QStringLiteral("posi_bus0_pointer"), 4));
    EXPECT_EQ(sim_read(QStringLiteral("sim_pos")), 0);
    sim_write(QStringLiteral("sim_pos"), 444);
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm")), 1);  // not a position object: one entry

    ASSERT_TRUE(write_value(QStringLiteral("posi_bus0_pointer"), 3));
    EXPECT_EQ(sim_read(QStringLiteral("sim_pos")), 333);
    // Only the pointer writes went to the drive.
    EXPECT_EQ(drive.transcript().size(), 3);
    // Read after the count of transcript lines, because this read goes to the drive as well.
    ASSERT_TRUE(read_value(QStringLiteral("posi_bus0_pointer"), v));
    EXPECT_EQ(v, 3u);
}

TEST_F(CommProcEmulated, LimitReadGivesTheLimitAskedFor)
{
    tCommObject o;
    o.name = QStringLiteral("sim_norm");
    // Fetches the complete object by its name first; the limits are then changed and stored, one
    // call for each value of the flag.
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    o.min = -100;
    o.max = 250;
    ASSERT_TRUE(proc.commblock()->write_border(o, false));
    ASSERT_TRUE(proc.commblock()->write_border(o, true));
    // A read before leaves another value in the result: it must not come out as a limit.
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm_1026")), 4096);

    ASSERT_TRUE(proc.read_c_border_max(owner, step, QStringLiteral("sim_norm")));
    EXPECT_EQ(proc.state(), com_answer);
    ASSERT_TRUE(proc.read_c_borders_ok(step));
    ASSERT_TRUE(proc.read_c_border_min(owner, step, QStringLiteral("sim_norm")));
    ASSERT_TRUE(proc.read_c_borders_ok(step));
    // The limits arrive in the order asked for, upper then lower. They are unsigned, so -100 comes
    // as 0xFFFFFF9C and has to be cast back.
    ASSERT_EQ(env.limits.size(), 2u);
    EXPECT_EQ(env.limits[0].value, 250u);
    EXPECT_TRUE(env.limits[0].upper);
    EXPECT_EQ(static_cast<std::int32_t>(env.limits[1].value), -100);
    EXPECT_FALSE(env.limits[1].upper);
    EXPECT_TRUE(drive.transcript().isEmpty());
}

TEST_F(CommProcEmulated, AddressesOutsideTheStoreAreRefusedWithTheirMessage)
{
    ScriptedBoxes boxes;
    sim_write(QStringLiteral("sim_norm"), 12);  // entry 1 must stay as it is
    struct Case {
        const char* name;
        bool write;
        const char* message;
    } cases[] = {
        {"sim_far", false, "WARNING: EMULATED READ: CAPACITY EXCEEDED!"},
        {"sim_far", true, "WARNING: EMULATED WRITE: CAPACITY EXCEEDED!"},
        {"sim_pos_bad", false, "fatal error sim pos TCommProc.read_c_obj_timeout: incorrect index"},
        {"sim_pos_bad", true, "fatal error sim pos TCommProc.write_c_obj_timeout: incorrect index"},
    };
    // The row picks the request, but both kinds are completed by read_c_obj_ok below. v starts at
    // 1 so that the 0 is seen to come from the call, and the step goes up by 2 although there is
    // no value, so a sequence waiting for it can go on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.expect(QLatin1String(c.message));
        const std::int32_t before = step;
        if (c.write)
            ASSERT_TRUE(proc.write_c_obj_li(owner, step, QLatin1String(c.name), 99));
        else
            ASSERT_TRUE(proc.read_c_obj(owner, step, QLatin1String(c.name)));
        EXPECT_TRUE(boxes.all_consumed());
        // The step completes without a value and without a communication error.
        std::uint32_t v = 1;
        ASSERT_TRUE(proc.read_c_obj_ok(step, v));
        EXPECT_EQ(v, 0u);
        EXPECT_EQ(proc.last_answer_kind(), AnswerKind::failed);
        EXPECT_EQ(step, before + 2);
        EXPECT_EQ(proc.state(), com_idle);
    }
    EXPECT_EQ(sim_read(QStringLiteral("sim_norm")), 12);
    EXPECT_TRUE(drive.transcript().isEmpty());
}

TEST_F(CommProcEmulated, ByNumberReadOfAnEmulatedAddressIsRefused)
{
    ScriptedBoxes boxes;
    boxes.expect(QStringLiteral("simulated objects via number not accessible!"));
    // 0x0402 is 1026, the address of an emulated object. The step still completes, with 0 as its
    // value, and nothing is sent.
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("0x0402")));
    std::uint32_t v = 1;
    ASSERT_TRUE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(drive.transcript().isEmpty());
    // Other addresses by number go to the drive as before.
    ASSERT_TRUE(read_value(QStringLiteral("0x0030"), v));
    EXPECT_EQ(drive.transcript(), QStringList{QStringLiteral("or:0030")});
}

// The store itself: the RS232 module has tables of its own, with the same capacity.
TEST(CommEmulationStore, Rs232EntriesAreTheirOwnAndBoundedLikeTheOthers)
{
    TCommEmulation store;
    tCommObject norm;
    norm.adr = 1026;
    tCommObject rs;
    rs.adr = 1026;
    // Same address, other module: the RS232 entry starts at 0 and takes 77, while the plain one
    // keeps its 4096.
    rs.module = RS232;
    std::int32_t v = 0;
    ASSERT_TRUE(store.read(rs, 0, false, v, nullptr));
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(store.write(rs, 0, 77, nullptr));
    ASSERT_TRUE(store.read(rs, 0, true, v, nullptr));
    EXPECT_EQ(v, 77);
    ASSERT_TRUE(store.read(norm, 0, false, v, nullptr));
    EXPECT_EQ(v, 4096);

    struct Case {
        std::uint32_t adr;
        // True for 1 to 5376; address 0 is refused just as 5377 is.
        bool ok;
    } cases[] = {{0, false}, {1, true}, {5376, true}, {5377, false}, {0xFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adr);
        rs.adr = c.adr;
        QString error;
        EXPECT_EQ(store.write(rs, 0, 5, &error), c.ok);
        EXPECT_EQ(error.isEmpty(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, QStringLiteral("WARNING: EMULATED WRITE RS232: CAPACITY EXCEEDED!"));
        }
        // Emptied between the two calls, since otherwise the text of the write could be taken for
        // that of the read.
        error.clear();
        EXPECT_EQ(store.read(rs, 0, false, v, &error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, QStringLiteral("WARNING: EMULATED READ RS232: CAPACITY EXCEEDED!"));
        }
    }
    // Every entry keeps its value: nothing was folded onto entry 1.
    rs.adr = 1;
    ASSERT_TRUE(store.read(rs, 0, false, v, nullptr));
    EXPECT_EQ(v, 5);
    rs.adr = 5376;
    // The loop left 5 in both end entries, so a different value is needed to tell them apart: 9
    // goes into 5376, and 1 must still give 5.
    ASSERT_TRUE(store.write(rs, 0, 9, nullptr));
    rs.adr = 1;
    ASSERT_TRUE(store.read(rs, 0, false, v, nullptr));
    EXPECT_EQ(v, 5);
}

TEST_F(CommProcEmulated, OfflineTakesPrecedenceOverEmulation)
{
    // A parameter file from this table, with a value for the emulated object.
    const QString file = dir.filePath(QStringLiteral("sim.dco"));
    tCommObject o;
    o.name = QStringLiteral("sim_norm");
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    // 4242 travels through the saved file: the table is written out, the port is closed and then
    // opened offline with that file. The store would have given its start value 0, so the value
    // and the log lines together show which source answered.
    o.value = 4242;
    ASSERT_TRUE(proc.commblock()->write_value(o));
    ScriptedBoxes boxes;
    ASSERT_TRUE(proc.commblock()->write_to_file(file));
    proc.Close_port();
    proc.Open(cm_offline, QString(), file, 0);
    ASSERT_TRUE(proc.read_c_obj(owner, step, QStringLiteral("sim_norm")));
    std::uint32_t v = 0;
    ASSERT_TRUE(proc.read_c_obj_ok(step, v));
    EXPECT_EQ(v, 4242u);
    EXPECT_FALSE(log.contains(QStringLiteral("EMU888")));
    EXPECT_TRUE(log.contains(QStringLiteral("Readcomobj[sim_norm]")));
}

}  // namespace
}  // namespace tvx::test
