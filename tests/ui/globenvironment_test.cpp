// The global state started with the program's own services: processor, object table, task
// list, text server and position-set list, joined through the environment.
#include "ui/globenvironment.h"

#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/globservices.h"
#include "core/inifile.h"
#include "platform/datafolder.h"
#include "support/testsupport.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>


using namespace tvx;

namespace {

// A window that does nothing but count its resets, so a test can tell whether a refresh group
// reached it.
class ProbeForm : public tUpdateForm {
public:
    int resets = 0;
    std::uint8_t ser_Update() override { return 0; }
    void win_reset() override { ++resets; }
    void set_strings() override {}
};

// Each test runs on its own temporary copy of the fixture folder, because the global state writes
// back to files there, such as kxe.ini. The program-wide data folder points to that copy during
// the test and is put back afterwards.
class GlobEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QDir fixture(test::fixtures_dir() + "/glob/complete");
        for (const QString& name : fixture.entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(fixture.filePath(name), dir.filePath(name)));
            // QFile::copy takes over the permissions of the source, so files from a read-only
            // source tree would arrive read-only and could not be rewritten by a test or by the
            // global state.
            QFile::setPermissions(dir.filePath(name), QFile::permissions(dir.filePath(name)) | QFile::WriteOwner);
        }
        previous_folder = data_folder();
        set_data_folder(dir.path());
    }
    void TearDown() override
    {
        // The test's own unique_ptr is already gone when TearDown runs, so the global pointer must
        // not be left on that object for the next test.
        set_glob(nullptr);
        set_data_folder(previous_folder);
    }

    // The caller owns the result, while set_glob receives a plain pointer. Keep the returned
    // pointer in a variable for as long as glob() is used; dropping it ends the global state at
    // once.
    std::unique_ptr<TGlob> start()
    {
        auto g = std::make_unique<TGlob>(standard_glob_factory(), dir.path());
        set_glob(g.get());
        return g;
    }

    test::ScriptedBoxes boxes;
    QTemporaryDir dir;
    QString previous_folder;
};

}  // namespace

TEST_F(GlobEnvironmentTest, TheStartUpCreatesTheProgramsServices)
{
    // Must be written before start(): the checks below expect sprache=englisch to select English
    // and pos_max_value=5 to become the position set's limit.
    test::write_file(dir.filePath("kxe.ini"), "[allg]\r\nsprache=englisch\r\n[Optionen]\r\npos_max_value=5\r\n");
    EXPECT_EQ(get_text(867), QString());  // no texts before the global state exists
    {
        // g lives in an inner scope because the checks after it need the global state to have
        // ended.
        auto g = start();
        ASSERT_FALSE(g->fatal_start);
        ASSERT_NE(g->commproc, nullptr);
        ASSERT_NE(g->tasklist, nullptr);
        ASSERT_NE(g->sprachserver, nullptr);
        ASSERT_NE(g->position_set, nullptr);
        EXPECT_NE(g->borders, nullptr);
        EXPECT_NE(g->comm_error, nullptr);
        EXPECT_EQ(g->osz_file, nullptr);  // made by the program's own entry
        EXPECT_EQ(g->sprachserver->get_language(), TSprachServer::lang_english);
        EXPECT_EQ(get_text(867), "Information");
        EXPECT_EQ(g->position_set->get_pos_max(), 5);
        ASSERT_NE(g->commproc->commblock(), nullptr);
        // Compares the pointers: the object table must work on the very list the global state
        // holds, not on a second one with equal content.
        EXPECT_EQ(g->commproc->commblock()->position_list(), g->position_set);
        tCommObject obj;
        obj.name = "spdc_ctrl_gain";
        EXPECT_TRUE(g->commproc->commblock()->get_by_name(obj));
        g->create_servo_error();
        EXPECT_NE(g->servo_error_obj, nullptr);

        g->sprachserver->load_language(TSprachServer::lang_french);
        g->save_language();
        // The language is saved by a call of its own, but nothing here saves the new limit. The
        // file must still hold 9 once the global state has ended.
        g->position_set->set_pos_max(9);
    }
    EXPECT_EQ(glob(), nullptr);
    EXPECT_EQ(get_text(867), QString());  // the text server went with the global state
    const IniFile w(dir.filePath("kxe.ini"));
    EXPECT_EQ(w.read_string("allg", "sprache"), "franzoesisch");
    EXPECT_EQ(w.read_string("Optionen", "pos_max_value"), "9");
}

TEST_F(GlobEnvironmentTest, LimitsGoThroughTheObjectTable)
{
    auto g = start();
    ASSERT_FALSE(g->fatal_start);
    // The last argument picks the limit, false for the lower and true for the upper one. The
    // limits travel as raw 32-bit words, so 0x80000000 read back as a signed number is
    // -2147483648.
    g->set_borderlimits_lw("posi_x_end_min", 0x80000000u, false);
    g->set_borderlimits_lw("posi_x_end_min", 0x7FFFFFFFu, true);
    std::int32_t lo = 0, hi = 0;
    EXPECT_TRUE(g->get_borderlimits_int("posi_x_end_min", lo, hi));
    EXPECT_EQ(lo, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(hi, std::numeric_limits<std::int32_t>::max());

    // The processor stores limits read from the drive through the environment.
    auto* env = dynamic_cast<TCommEnvironment*>(g->link.get());
    ASSERT_NE(env, nullptr);
    env->set_borderlimits_lw("spdc_ctrl_gain", 1000, true);
    // Both variables start with values that differ from the expected ones, so the 1000 in uhi can
    // only come from the call.
    std::uint32_t ulo = 1, uhi = 0;
    EXPECT_TRUE(g->get_borderlimits_lw("spdc_ctrl_gain", ulo, uhi));
    EXPECT_EQ(uhi, 1000u);

    // An unknown name gives false and a message box. The expected text is queued before the call,
    // and all_consumed() afterwards proves that the box really appeared.
    boxes.expect("Tglob.get_borderlimits_lw : cannot find comm Object no_such_object");
    EXPECT_FALSE(g->get_borderlimits_lw("no_such_object", ulo, uhi));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(GlobEnvironmentTest, TheEnvironmentForwardsToTheGlobalState)
{
    auto g = start();
    auto* env = dynamic_cast<TCommEnvironment*>(g->link.get());
    ASSERT_NE(env, nullptr);
    // Written through the environment and read from both sides, which shows that there is one
    // phase and not two copies.
    env->set_conn_phase(4);
    EXPECT_EQ(g->conn_phase, 4);
    EXPECT_EQ(env->conn_phase(), 4);
    g->firmware_open = true;
    EXPECT_TRUE(env->firmware_open());
    env->set_error_dialog_ready(false);
    EXPECT_FALSE(g->error_dialog_ready);
    env->set_basic_read(true);
    EXPECT_TRUE(g->servo_info->get_basic_read());
    g->can_err->texts[0] = "bus off";
    env->reset_can_error();
    EXPECT_TRUE(g->can_err->texts[0].isEmpty());
    EXPECT_TRUE(g->can_err->cleared);
    EXPECT_EQ(env->preserved_task(), QString());
    EXPECT_EQ(g->com_mode(), g->commproc->get_com_mode());
}

TEST_F(GlobEnvironmentTest, TheDriveWordsAreDroppedWhenTheConnectionEndsOrTheDriveMayBeAnother)
{
    auto g = start();
    auto* env = dynamic_cast<TCommEnvironment*>(g->link.get());
    ASSERT_NE(env, nullptr);
    struct Case {
        int phase;
        bool dropped;
    };
    for (const Case& c : {Case{0, false}, Case{4, false}, Case{1, true}, Case{2, true}, Case{3, true}, Case{5, true}}) {
        // Set anew in every round. Otherwise the word dropped in phase 1 would still be missing in
        // phases 2, 3 and 5, and those rounds would pass without testing anything.
        g->statusregister->set_stat_sum(0xC000);
        env->set_conn_phase(c.phase);
        EXPECT_EQ(!g->statusregister->stat_sum_known(), c.dropped) << c.phase;
    }
    g->statusregister->set_stat_sum(0xC000);
    // Switching the basic read on keeps the word; switching it off drops it.
    env->set_basic_read(true);
    EXPECT_TRUE(g->statusregister->stat_sum_known());
    env->set_basic_read(false);
    EXPECT_FALSE(g->statusregister->stat_sum_known());
    EXPECT_FALSE(g->servo_info->get_basic_read());
}

TEST_F(GlobEnvironmentTest, RefreshGroupsResetOnlyOpenWindowsWhateverTheCaseOfTheirNames)
{
    auto g = start();
    auto* security = new ProbeForm;
    auto* refpos = new ProbeForm;
    auto* other = new ProbeForm;
    // The names differ in case and one carries a file ending, yet both windows must be found by
    // the refresh groups. The third name belongs to neither group.
    ASSERT_TRUE(g->tasklist->melden(security, true, "securitydlg.pas"));
    ASSERT_TRUE(g->tasklist->melden(refpos, true, "REFPOS"));
    ASSERT_TRUE(g->tasklist->melden(other, true, "fehler"));
    // Counted after registering, so that resets caused by melden itself do not disturb the
    // differences checked below.
    const int s0 = security->resets, r0 = refpos->resets, o0 = other->resets;
    g->reset_pos_dialogs();
    EXPECT_EQ(security->resets, s0 + 1);
    EXPECT_EQ(refpos->resets, r0 + 1);
    EXPECT_EQ(other->resets, o0);
    g->reset_unit_dialogs();
    EXPECT_EQ(security->resets, s0 + 2);
    EXPECT_EQ(refpos->resets, r0 + 2);
    EXPECT_EQ(other->resets, o0);
    // The forms are deleted while the global state still lives, and this alone must take them off
    // the task list.
    delete security;
    delete refpos;
    delete other;
    EXPECT_EQ(g->tasklist->count(), 0);
}

// The object table's unit texts and digits follow the user's display units (the expert bit
// display shows its free object with them), not the drive's raw units.
TEST_F(GlobEnvironmentTest, TheObjectTablesUnitsAreTheUsersDisplayUnits)
{
    auto g = start();
    ASSERT_FALSE(g->fatal_start);
    TCommblock* block = g->commproc->commblock();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(g->phys_units_neu, nullptr);
    // speed is a local copy: changing its decimals has no effect until set_unit_rec writes it
    // back.
    rec_phys_units speed = g->phys_units_neu->get_unit_rec(1);
    speed.decimals = 4;
    g->phys_units_neu->set_unit_rec(1, speed);
    EXPECT_EQ(block->EnumUnit2Digits(ST_U_SPEED, false), 4);
    EXPECT_EQ(block->EnumUnit2String(ST_U_SPEED, false), g->phys_units_neu->get_unit_string(1));
    // A second change shows that the table looks the digits up on each call: after 4 it must
    // answer 1, while the drive's own digits remain 2.
    speed.decimals = 1;
    g->phys_units_neu->set_unit_rec(1, speed);
    EXPECT_EQ(block->EnumUnit2Digits(ST_U_SPEED, false), 1);
    // The drive's own units stay what they are.
    EXPECT_EQ(block->EnumUnit2Digits(ST_U_SPEED, true), 2);
    // This flag changes the unit text of ST_U_CURR on the user's side to Nm.
    g->phys_units_neu->set_drehmoment_nm(true);
    EXPECT_EQ(block->EnumUnit2String(ST_U_CURR, false), "Nm");
}
