// The basic-configuration window against the emulated drive: the application type and the
// further bits of the configuration word and "stat_conf2_1" (other windows' bits kept), the
// standard display units of a new application type written to the drive, the picture of the
// arrangement, Cancel bringing back the user's own units, and OK.
#include "core/phys_units_neu.h"
#include "setup/grundkonfigdlg.h"
#include "support/faultmodels.h"
#include "ui/rowcaption.h"
#include "setup/unitobjects.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

// Bits of other windows: gear (bit 3) and bit 6 of the configuration word, the limit
// switches' bit 4 of "stat_conf2_1".
constexpr std::uint32_t k_other_conf = 0x48;
// Tests preload the words with these foreign bits and expect them again after the window's own
// writes. Choosing translatory, for example, must turn 0x48 into 0x49; a window that sent only its
// own bits would send 0x1 and fail.
constexpr std::uint32_t k_other_conf2 = 0x10;

// Takes the unit from the program's table by its type, so the dimension and notation indices
// belong together. The three numbers are passed as numerator, divisor, decimals.
rec_phys_units user_setting(std::uint8_t type, std::int32_t numerator, std::int32_t divisor, std::int32_t decimals)
{
    rec_phys_units r;
    r.numerator = numerator;
    r.divisor = divisor;
    r.decimals = decimals;
    r.unit = ts_units().get_urec_by_type(type);
    return r;
}

// Fixture for one window on an emulated drive. A test prepares the drive words and units first,
// then calls open(), acts on the controls, and calls settle() before it looks at the drive, the
// wire or the display. What is set before open() is what Cancel has to bring back.
class GrundkonfigTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // lines below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // Bits 0 and 1 are set in advance so that the OK test can see them survive: OK has to turn
        // 0x3 into 0x40003, not into a bare 0x40000.
        set_drive("srvc_commiss_state", 0x3);
        // The program's units must be chosen before they are copied, because put_units_in_drive()
        // takes its values from them.
        g.phys_units_neu->set_rotational_std(true);
        put_units_in_drive();
    }

    // The program's units, also in the drive, as the main window has them after connecting.
    void put_units_in_drive()
    {
        // The object table has a row per quantity and a column per factor item. Both ends of the
        // item range are included, which gives 3 x 5 = 15 objects, the number unit_writes() is
        // compared with.
        for (int q = 0; q < 3; ++q)
            for (int item = fi_var_i; item <= fi_decimals; ++item)
                set_drive(QLatin1String(k_factor_objects[q][item]), factor_value(g.phys_units_neu->get_unit_rec(q), item));
    }
    // The way back from put_units_in_drive(). Only the five values the drive stores are filled in;
    // the abbreviation and whatever else the unit record carries do not come from the drive.
    rec_phys_units drive_units(int q) const
    {
        rec_phys_units r;
        r.unit.dim_index = drive_value(QLatin1String(k_factor_objects[q][fi_var_i]));
        r.unit.notation_index = drive_value(QLatin1String(k_factor_objects[q][fi_conv_i]));
        r.numerator = drive_value(QLatin1String(k_factor_objects[q][fi_numerator]));
        r.divisor = drive_value(QLatin1String(k_factor_objects[q][fi_divisor]));
        r.decimals = drive_value(QLatin1String(k_factor_objects[q][fi_decimals]));
        return r;
    }
    // Compares just the five stored values. Comparing whole unit records would not work here,
    // since drive_units() cannot supply the abbreviation.
    static bool same_in_drive(const rec_phys_units& a, const rec_phys_units& b)
    {
        return a.unit.dim_index == b.unit.dim_index && a.unit.notation_index == b.unit.notation_index &&
               a.numerator == b.numerator && a.divisor == b.divisor && a.decimals == b.decimals;
    }
    // Counts written lines by their first seven characters, "ow:" and the four after it, so the
    // value sent does not matter. A line is checked against the whole table without stopping at a
    // hit, so the count relies on these prefixes differing between the objects.
    int unit_writes() const
    {
        int n = 0;
        for (const QString& l : wire())
            for (const auto& row : k_factor_objects)
                for (const char* o : row)
                    if (l.startsWith(line("ow:", QLatin1String(o)).left(7)))
                        ++n;
        return n;
    }

    // The ASSERT macros need a void function, so the window is handed over in dlg instead of being
    // returned. The menu call creates it, and the task list then finds it by its name.
    void open()
    {
        ASSERT_TRUE(menu_grundkonfig());
        dlg = qobject_cast<TGrundkonfigDlg*>(tasks.find("grundkonfig"));
        ASSERT_TRUE(dlg);
        settle();
    }
    // At rest means more than the update state: no step is running, no control holds an unsent
    // change and no read-back is still due. A closed window counts as not at rest, so settle()
    // cannot succeed on one.
    bool at_rest()
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->what_ctr != 0 || dlg->any_changed())
            return false;
        for (bool b : dlg->reread_pending)
            if (b)
                return false;
        return true;
    }
    void settle()
    {
        // The program runs a little before the first check, so that the rest from before a click
        // is not taken for the end of the work the click started.
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }

    // Becomes null by itself when the window is deleted. Tests use this to tell that a refused OK
    // has left the window open.
    QPointer<TGrundkonfigDlg> dlg;
};

// The standard rotary units from SetUp are in force, and the application bits of both words are
// clear, so only the foreign bits are set.
TEST_F(GrundkonfigTest, FirstReadShowsTheApplicationPictureAndUnits)
{
    set_drive("rs232_para_conf", static_cast<qint32>(k_other_conf));
    set_drive("stat_conf2_1", static_cast<qint32>(k_other_conf2));
    open();
    // The exact list shows that opening reads two words and writes nothing. The units are not read
    // either; the label shows those the program already holds.
    EXPECT_EQ(wire(), (QStringList{line("or:", "rs232_para_conf"), line("or:", "stat_conf2_1")}));
    EXPECT_EQ(dlg->windowTitle(), "General configuration");
    EXPECT_TRUE(dlg->urb_rotatorisch->isChecked());
    EXPECT_TRUE(dlg->urb_rotatorisch->isEnabled());
    // The linear motor belongs to the translatory application, so under a rotary one its box is
    // both disabled and hidden.
    EXPECT_FALSE(dlg->ucb_linearmotor->isEnabled());
    EXPECT_TRUE(dlg->ucb_linearmotor->isHidden());
    EXPECT_TRUE(dlg->urg_vorzeichen->isHidden());
    EXPECT_TRUE(dlg->HelpBtn->isHidden());
    EXPECT_EQ(dlg->pictures_shown(), (QStringList{"im_motor0", "im_gear0", "im_drive0"}));
    EXPECT_FALSE(dlg->gb_getriebe->isHidden());
    EXPECT_EQ(dlg->gb_getriebe->title(), "Gearbox");
    EXPECT_FALSE(dlg->pan_units->isHidden());
    EXPECT_TRUE(dlg->lab_units_title->isHidden());
    // State 3 is the resting state, in which the title label is hidden; StateLabelTexts goes
    // through the other states.
    EXPECT_EQ(dlg->state_display->state(), 3);
    EXPECT_TRUE(dlg->lab_units->text().startsWith("Display units:\n"));
    EXPECT_TRUE(dlg->lab_units->text().contains(g.phys_units_neu->get_unit_string(quantity_n).trimmed()));
}

// The step has to be set before open(), as the window is built and first shown there.
TEST_F(GrundkonfigTest, GuidedCommissioningHidesGearAndUnits)
{
    g.commiss_step = 1;
    open();
    EXPECT_TRUE(dlg->gb_getriebe->isHidden());
    EXPECT_TRUE(dlg->pan_units->isHidden());
}

// The two numbers are the start values of "rs232_para_conf" and "stat_conf2_1"; the list names the
// pictures expected to be visible, in order.
struct PictureCase {
    const char* name;
    std::uint32_t conf;
    std::uint32_t conf2;
    QStringList pictures;
};

class GrundkonfigPictureTest : public GrundkonfigTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(GrundkonfigPictureTest, PictureFollowsTheWords)
{
    const PictureCase& c = GetParam();
    set_drive("rs232_para_conf", static_cast<qint32>(c.conf));
    set_drive("stat_conf2_1", static_cast<qint32>(c.conf2));
    open();
    EXPECT_EQ(dlg->pictures_shown(), c.pictures);
}

// The cases combine bits of the configuration word: bit 0 translatory, bit 1 linear motor, bit 2
// vertical axis, bit 4 the negative direction. A linear motor also needs bit 0 of the second word.
// So 0x7 with 0x1 is a vertical linear motor, and a single picture replaces the usual three.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrundkonfigPictureTest,
    ::testing::Values(PictureCase{"RotaryPositive", 0x0, 0x0, {"im_motor0", "im_gear0", "im_drive0"}},
                      PictureCase{"RotaryNegative", 0x10, 0x0, {"im_motor0", "im_gear0", "im_drive6"}},
                      PictureCase{"BallScrew", 0x1, 0x0, {"im_motor0", "im_gear3", "im_drive3"}},
                      PictureCase{"VerticalThroughBevelGear", 0x5, 0x0, {"im_motor0", "im_gear0", "im_drive4"}},
                      PictureCase{"LinearMotor", 0x3, 0x1, {"im_motor1", "im_gear2", "im_drive2"}},
                      PictureCase{"VerticalLinearMotor", 0x7, 0x1, {"im_gear4"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The gear picture does not depend on the words alone. With the standard units the rotary
// application shows im_gear0; the 3 : 1 ratio in the program's units makes it im_gear1.
TEST_F(GrundkonfigTest, GearboxPictureWithARotaryGearRatio)
{
    // Revolutions of the output behind a 3 : 1 gearbox.
    g.phys_units_neu->set_unit_rec(quantity_x, user_setting(ut_revolution, 3, 1, 3));
    g.phys_units_neu->set_unit_rec(quantity_n, user_setting(ut_rpm, 3, 1, 3));
    g.phys_units_neu->set_unit_rec(quantity_a, user_setting(ut_rpm_per_s, 3, 1, 0));
    g.phys_units_neu->set_gear_ratio(3, 1);
    open();
    EXPECT_EQ(dlg->pictures_shown(), (QStringList{"im_motor0", "im_gear1", "im_drive0"}));
}

// A change of the application type: the configuration word with this window's bits only, the
// standard units of the new type in all fifteen objects, then the word read back; from either
// unit setting.
struct TypeCase {
    const char* name;
    std::uint32_t conf;
    std::uint32_t conf2;
    // Picks the button to click and also the units to start from, which are those of the opposite
    // type.
    bool to_rotary;
    std::uint32_t conf_after;
    std::uint32_t conf2_after;
    // Number of the unit setting the program must report afterwards: 3 for the standard rotary
    // units, 7 for the standard translatory ones.
    int pset_after;
    QStringList pictures;
};

class GrundkonfigTypeTest : public GrundkonfigTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(GrundkonfigTypeTest, NewTypeWritesItsStandardUnits)
{
    const TypeCase& c = GetParam();
    // SetUp left rotary units everywhere. A change to rotary must start from translatory ones, or
    // the drive would hold the expected values before the click and the comparison would prove
    // nothing.
    if (c.to_rotary)
        g.phys_units_neu->set_translational_std(true);
    put_units_in_drive();
    set_drive("rs232_para_conf", static_cast<qint32>(c.conf));
    set_drive("stat_conf2_1", static_cast<qint32>(c.conf2));
    g.stat_conf2 = c.conf2;  // as the main window read it
    open();
    // Drops the opening reads, so that w[0] below is the first line the click causes. The list of
    // resets is emptied for the same reason.
    clear_wire();
    glob_env->resets.clear();
    (c.to_rotary ? static_cast<QRadioButton*>(dlg->urb_rotatorisch) : dlg->urb_translatorisch)->click();
    // Checked before settle(): the box has to go off within the click itself, not after the
    // answers of the drive.
    EXPECT_FALSE(dlg->ucb_linearmotor->isChecked());
    settle();

    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("rs232_para_conf")), c.conf_after);
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("stat_conf2_1")), c.conf2_after);
    EXPECT_EQ(g.stat_conf2, c.conf2_after);
    EXPECT_EQ(g.phys_units_neu->get_pset(), c.pset_after);
    // A separate unit object supplies the expected values, so the program's own units are not used
    // to check what was written from them.
    TPhys_Units_Neu standard;
    c.to_rotary ? standard.set_rotational_std(true) : standard.set_translational_std(true);
    for (int q = 0; q < 3; ++q)
        EXPECT_TRUE(same_in_drive(drive_units(q), standard.get_unit_rec(q))) << q;

    // The type goes first with the linear-motor bit already cleared, then the units, then the
    // linear-motor change writes both words, then the read-backs.
    const QStringList w = wire();
    ASSERT_GE(w.size(), 2);
    EXPECT_EQ(w[0], line("or:", "rs232_para_conf"));
    EXPECT_EQ(w[1], line("ow:", "rs232_para_conf", c.conf_after));
    // The units follow the type word directly, beginning with the first item of the position.
    EXPECT_EQ(w[2], line("ow:", "rs232_unit_x_var_i", standard.get_unit_rec(quantity_x).unit.dim_index));
    EXPECT_EQ(unit_writes(), 15);
    const qsizetype last_unit = w.indexOf(line("ow:", "rs232_unit_a_decimals", standard.get_unit_rec(quantity_a).decimals));
    ASSERT_GT(last_unit, 0);
    const bool linear_before = (c.conf2 & 1) != 0;
    if (linear_before) {
        // After the last unit come four lines: the configuration word read and written, then
        // "stat_conf2_1" read and written. The write of the second word is therefore the fourth.
        EXPECT_EQ(w.indexOf(line("ow:", "stat_conf2_1", c.conf2_after)), last_unit + 4);
    } else {
        // Without a linear motor before the change there is no bit to clear, so the second word
        // must not be written at all.
        EXPECT_FALSE(w.contains(line("ow:", "stat_conf2_1", c.conf2_after)));
    }
    // The last line is a read-back, of the second word if the linear motor changed and otherwise
    // of the configuration word.
    EXPECT_EQ(w.last(), linear_before ? line("or:", "stat_conf2_1") : line("or:", "rs232_para_conf"));
    EXPECT_TRUE(glob_env->resets.contains("limits"));
    EXPECT_TRUE(glob_env->resets.contains("modat"));
    EXPECT_EQ(dlg->pictures_shown(), c.pictures);
    EXPECT_EQ(dlg->state_display->state(), 3);
    EXPECT_EQ(dlg->gb_getriebe->title(), c.to_rotary ? "Gearbox" : "Gearbox / Feed");
    EXPECT_TRUE(dlg->lab_units->text().contains(g.phys_units_neu->get_unit_string(quantity_x).trimmed()));
}

// First case: 0x48 becomes 0x49 and the second word stays 0x10. Second case: 0x5B loses bits 0 and
// 1 and becomes 0x58, keeping the direction in bit 4, while 0x11 becomes 0x10.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrundkonfigTypeTest,
    ::testing::Values(TypeCase{"RotaryToTranslatory", k_other_conf, k_other_conf2, false, k_other_conf | 0x1,
                               k_other_conf2, 7, {"im_motor0", "im_gear3", "im_drive3"}},
                      TypeCase{"LinearMotorToRotary", k_other_conf | 0x13, k_other_conf2 | 0x1, true,
                               k_other_conf | 0x10, k_other_conf2, 3, {"im_motor0", "im_gear0", "im_drive6"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts from the translatory word 0x49, as the box is only enabled there. Checking it must give
// 0x4B in the first word and 0x11 in the second.
TEST_F(GrundkonfigTest, LinearMotorWritesBothWordsAndReadsThemBack)
{
    set_drive("rs232_para_conf", static_cast<qint32>(k_other_conf | 0x1));
    set_drive("stat_conf2_1", static_cast<qint32>(k_other_conf2));
    open();
    clear_wire();
    EXPECT_TRUE(dlg->ucb_linearmotor->isEnabled());
    dlg->ucb_linearmotor->setChecked(true);
    settle();
    // A word is read right before it is written, which is how bits set by other windows get into
    // the new value. The read-backs come only after both writes.
    EXPECT_EQ(wire(), (QStringList{line("or:", "rs232_para_conf"), line("ow:", "rs232_para_conf", k_other_conf | 0x3),
                                   line("or:", "stat_conf2_1"), line("ow:", "stat_conf2_1", k_other_conf2 | 0x1),
                                   line("or:", "rs232_para_conf"), line("or:", "stat_conf2_1")}));
    EXPECT_EQ(g.stat_conf2, k_other_conf2 | 0x1);
    EXPECT_EQ(dlg->pictures_shown(), (QStringList{"im_motor1", "im_gear2", "im_drive2"}));
}

// The drive refuses the new application type: the standard units of that type do not follow
// (neither in the drive nor in the program), the window names the refused value, OK confirms
// nothing, and Cancel leaves the drive as it was.
TEST_F(GrundkonfigTest, ARefusedTypeSendsNoUnitsAfterIt)
{
    set_drive("rs232_para_conf", static_cast<qint32>(k_other_conf));
    proc.set_err_mode(em_ignore);
    open();
    const int pset = g.phys_units_neu->get_pset();
    rec_phys_units before[3];
    for (int q = 0; q < 3; ++q)
        before[q] = drive_units(q);
    clear_wire();
    // The 1 limits this to a single refusal, for writes only, so the read-back that follows is
    // answered normally.
    drive.set_error_answer(QStringLiteral("rs232_para_conf"), 8, 1, QStringLiteral("w"));
    dlg->urb_translatorisch->click();
    settle();
    EXPECT_EQ(unit_writes(), 0) << wire().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("rs232_para_conf")), k_other_conf);
    EXPECT_EQ(g.phys_units_neu->get_pset(), pset) << "the program's units stay with the drive's type";
    for (int q = 0; q < 3; ++q)
        EXPECT_TRUE(same_in_drive(drive_units(q), before[q])) << q;
    EXPECT_TRUE(dlg->value_refused(TGrundkonfigDlg::v_conf));
    EXPECT_TRUE(dlg->urb_rotatorisch->isChecked()) << "the read-back shows the drive's type";

    const qint32 commissioning = drive_value("srvc_commiss_state");
    // Only the first line of the message is expected literally. The names of the refused values
    // follow it and are checked separately below.
    boxes.expect(own_text(own::step_not_confirmed_values).section(QLatin1Char('\n'), 0, 0));
    dlg->OKBtnClick();
    idle(50);
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(drive_value("srvc_commiss_state"), commissioning);
    EXPECT_TRUE(boxes.shown_texts().join(QLatin1Char(' ')).contains(dlg->value_caption(TGrundkonfigDlg::v_conf)));

    // An allowed box may appear or not, whereas an expected one has to.
    boxes.allow(get_text(tx::old_values_restored_51));
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("grundkonfig"));
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("rs232_para_conf")), k_other_conf);
    EXPECT_EQ(unit_writes(), 0);
}

// A new application and its fifteen unit values are one change: the drive refusing any one of
// the units (every write of it, or once behind a stale "OK!" that the window takes for the
// answer) leaves the application and every unit as they were, or the window names what the
// drive would not take back; OK confirms nothing and names the refused unit by its name.
int count_lines_from(const QStringList& lines, const QString& line) { return static_cast<int>(lines.count(line)); }

// Quantity and item select one of the fifteen unit objects; the flag selects how its refusal
// reaches the window.
struct UnitRefusal {
    int quantity;
    int item;
    bool stale_ok;
};

class GrundkonfigUnitRefusal : public GrundkonfigTest, public ::testing::WithParamInterface<UnitRefusal> {};

// The outcome depends on when the window learns of the refusal. On a clean line it is known at the
// write and the change is put back at once. Behind the stale "OK!" it shows up at a read-back or
// only at OK, so the test has separate branches for that.
TEST_P(GrundkonfigUnitRefusal, TheApplicationAndEveryUnitGoBack)
{
    const UnitRefusal& c = GetParam();
    const QString object = QLatin1String(k_factor_objects[static_cast<std::size_t>(c.quantity)][static_cast<std::size_t>(c.item)]);
    proc.set_err_mode(em_ignore);
    open();
    const qint32 conf = drive_value("rs232_para_conf");
    const qint32 commissioning = drive_value("srvc_commiss_state");
    rec_phys_units before[3];
    for (int q = 0; q < 3; ++q)
        before[q] = drive_units(q);
    boxes.allow(get_text(tx::old_values_not_restored_1396));
    // Found not whole as its read-back came over the faulted line: the user is told at once.
    boxes.allow(QStringLiteral("The change was not taken"));
    // The object's write line is extended by a colon but no value, so the model matches the write
    // whatever value it carries.
    if (c.stale_ok)
        drive.add_model(std::make_unique<RefusedBehindLateOk>(drive, line("ow:", object) + QLatin1Char(':'), -1, 1));
    else
        drive.set_error_answer(object, 8, -1, QStringLiteral("w"));
    dlg->urb_translatorisch->click();
    settle();
    if (!c.stale_ok) {
        // Refused on a clean line: put back at once, and read back.
        EXPECT_EQ(drive_value("rs232_para_conf"), conf) << wire().join(QLatin1Char(' ')).toStdString();
        for (int q = 0; q < 3; ++q)
            EXPECT_TRUE(same_in_drive(drive_units(q), before[q])) << q;
        EXPECT_TRUE(dlg->urb_rotatorisch->isChecked());
    }
    if (c.stale_ok && boxes.shown_texts().join(QLatin1Char(' ')).contains(QStringLiteral("The change was not taken"))) {
        // Everything the change wrote went back, and was read back.
        EXPECT_EQ(drive_value("rs232_para_conf"), conf) << wire().join(QLatin1Char(' ')).toStdString();
        for (int q = 0; q < 3; ++q)
            EXPECT_TRUE(same_in_drive(drive_units(q), before[q])) << q;
        EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char(' ')).contains(object)) << "by its name, not the object's";
    }
    if (c.stale_ok && drive_value(object) == factor_value(g.phys_units_neu->get_unit_rec(c.quantity), c.item)) {
        // The refused write asked for what the drive held already: the drive holds the whole
        // change, which OK confirms once it has read it back.
        dlg->OKBtnClick();
        ASSERT_TRUE(run_until_closed("grundkonfig"));
        EXPECT_EQ(drive_value("srvc_commiss_state"), commissioning | 0x40000);
        EXPECT_EQ(drive_value("rs232_para_conf") & 1, 1);
        for (int q = 0; q < 3; ++q)
            EXPECT_TRUE(same_in_drive(drive_units(q), g.phys_units_neu->get_unit_rec(q))) << q;
        EXPECT_GT(count_lines_from(wire(), line("or:", object)), 0) << "read back at OK";
        return;
    }
    boxes.expect(own_text(own::step_not_confirmed_values).section(QLatin1Char('\n'), 0, 0));
    dlg->OKBtnClick();
    // Waits for the box with a limit of its own, since settle() is no use while OK is still
    // reading back. The texts streamed behind it are only printed on failure.
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 3000))
        << boxes.shown_texts().join(QLatin1Char('|')).toStdString() << " open " << bool(dlg) << " commissioning "
        << drive_value("srvc_commiss_state") << " faults " << proc.line_fault_count() << "\n"
        << wire().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(dlg) << "OK closed the window";
    EXPECT_EQ(drive_value("srvc_commiss_state"), commissioning);
    // The user must see the readable name of the value; the next check makes sure that the object
    // name does not appear.
    EXPECT_TRUE(boxes.shown_texts().join(QLatin1Char(' ')).contains(value_name(object)))
        << value_name(object).toStdString() << ": " << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char(' ')).contains(object)) << "by its name, not the object's";
    EXPECT_EQ(drive_value(object), factor_value(before[c.quantity], c.item)) << "the drive never took it";
}

// Gives 3 quantities x 5 items x 2 kinds of refusal = 30 cases.
std::vector<UnitRefusal> unit_refusals()
{
    std::vector<UnitRefusal> out;
    for (int q = 0; q < 3; ++q)
        for (int item = fi_var_i; item <= fi_decimals; ++item)
            for (bool stale : {false, true})
                out.push_back({q, item, stale});
    return out;
}

// The object name makes the case name unique, and the suffix separates the two kinds, as in
// rs232_unit_x_var_i and rs232_unit_x_var_i_stale_ok.
INSTANTIATE_TEST_SUITE_P(EveryUnit, GrundkonfigUnitRefusal, ::testing::ValuesIn(unit_refusals()), [](const auto& info) {
    return std::string(k_factor_objects[static_cast<std::size_t>(info.param.quantity)][static_cast<std::size_t>(info.param.item)]) +
           (info.param.stale_ok ? "_stale_ok" : "");
});

TEST_F(GrundkonfigTest, CancelAfterATypeChangeBringsBackTheUsersUnits)
{
    // The user's own units: degrees of the output behind a gearbox.
    g.phys_units_neu->set_unit_rec(quantity_x, user_setting(ut_degree, 360, 1, 1));
    // The factors match the units: one revolution is 360 degrees, and 1 rpm is 360 / 60 = 6
    // degrees per second.
    g.phys_units_neu->set_unit_rec(quantity_n, user_setting(ut_degree_per_s, 6, 1, 2));
    g.phys_units_neu->set_unit_rec(quantity_a, user_setting(ut_degree_per_s2, 6, 1, 0));
    // Copies taken before the window opens, because the two type changes below overwrite the
    // program's units.
    const std::array<rec_phys_units, 3> mine = {g.phys_units_neu->get_unit_rec(0), g.phys_units_neu->get_unit_rec(1),
                                                g.phys_units_neu->get_unit_rec(2)};
    put_units_in_drive();
    set_drive("rs232_para_conf", static_cast<qint32>(k_other_conf));
    set_drive("stat_conf2_1", static_cast<qint32>(k_other_conf2));
    open();

    // Translatory and back: the drive holds the standard rotary units now.
    dlg->urb_translatorisch->click();
    settle();
    dlg->urb_rotatorisch->click();
    settle();
    // The type is the opening one again, but the units are the standard ones (setting 3), not the
    // user's. Cancel therefore cannot decide by the type bit alone whether units have to be
    // restored.
    EXPECT_EQ(g.phys_units_neu->get_pset(), 3);
    // Another window changes its bit meanwhile.
    set_drive("rs232_para_conf", static_cast<qint32>(k_other_conf | 0x100));

    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("grundkonfig"));
    // Expects 0x148: Cancel restores only this window's bits in the word as it stands now. Writing
    // the opening word 0x48 back whole would lose the other window's 0x100.
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("rs232_para_conf")), k_other_conf | 0x100);
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("stat_conf2_1")), k_other_conf2);
    EXPECT_EQ(unit_writes(), 15);
    for (int q = 0; q < 3; ++q) {
        EXPECT_TRUE(same_in_drive(drive_units(q), mine[static_cast<std::size_t>(q)])) << q;
        // The program's own units must return as well, or the display would scale by factors the
        // drive no longer holds.
        EXPECT_EQ(g.phys_units_neu->get_unit_rec(q).numerator, mine[static_cast<std::size_t>(q)].numerator);
    }
    EXPECT_EQ(g.phys_units_neu->get_pset(), 1);
    EXPECT_EQ(g.phys_units_neu->get_unit_string(quantity_x), mine[0].unit.abbrev);
}

// The vertical axis turns 0x49 into 0x4D without a new application type. Cancel then writes both
// words back, the unchanged second one too, but sends no units.
TEST_F(GrundkonfigTest, CancelAfterAnotherBitRestoresTheWordsAndNoUnits)
{
    set_drive("rs232_para_conf", static_cast<qint32>(k_other_conf | 0x1));
    set_drive("stat_conf2_1", static_cast<qint32>(k_other_conf2));
    open();
    dlg->ucb_vertikalachse->setChecked(true);
    settle();
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("rs232_para_conf")), k_other_conf | 0x5);
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("grundkonfig"));
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("rs232_para_conf")), k_other_conf | 0x1);
    EXPECT_EQ(unit_writes(), 0);
    EXPECT_EQ(wire(), with_read_back({line("or:", "rs232_para_conf"), line("ow:", "rs232_para_conf", k_other_conf | 0x1),
                                   line("or:", "stat_conf2_1"), line("ow:", "stat_conf2_1", k_other_conf2)}));
    EXPECT_EQ(g.stat_conf2, k_other_conf2);
}

// No box is expected here: the message about restored values belongs to a Cancel that has
// something to restore.
TEST_F(GrundkonfigTest, CancelWithoutChangeClosesWithoutTraffic)
{
    open();
    clear_wire();
    dlg->CancelBtn->click();
    ASSERT_TRUE(run_until_closed("grundkonfig"));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(GrundkonfigTest, OkSetsBit18OfTheCommissioningWord)
{
    open();
    dlg->urb_translatorisch->click();
    settle();
    clear_wire();
    dlg->OKBtn->click();
    ASSERT_TRUE(run_until_closed("grundkonfig"));
    // Bit 18 is 0x40000; added to the 0x3 from SetUp it gives 0x40003.
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x40003);
    EXPECT_EQ(g.commiss_state, 0x40003u);
    // OK sends only the commissioning word, read first to keep its other bits. The configuration
    // was already written and read back when the type was clicked.
    EXPECT_EQ(wire(), (QStringList{line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", 0x40003)}));
    // OK keeps what was written.
    EXPECT_EQ(drive_value("rs232_para_conf") & 1, 1);
}

TEST_F(GrundkonfigTest, StateLabelTexts)
{
    open();
    Tstate_display1& s = *dlg->state_display;
    s.show(1);
    EXPECT_EQ(dlg->lab_units_title->text(), "Writing");
    EXPECT_FALSE(dlg->lab_units_title->isHidden());
    s.show(0);
    EXPECT_EQ(dlg->lab_units_title->text(), "Initialisation");
    // State 2 raises this box and still sets its text. The expectation must be registered before
    // the call that shows it.
    boxes.expect("fatal error TState_display1.show");
    s.show(2);
    EXPECT_EQ(dlg->lab_units_title->text(), "Update");
    s.show(3);
    EXPECT_TRUE(dlg->lab_units_title->isHidden());
}

}  // namespace
}  // namespace tvx::test
