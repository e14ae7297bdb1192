// The two CAN windows against the emulated drive: what both share (first read, the lock while
// their protocol runs, the effective node number, the base node number and the baud rate
// written and read back, switching off with the output stage on, OK after a typed change),
// then what each adds: the CANopen window's offset source and its Cancel, the Dravik window's
// options, its OK with Save & Reset and its Cancel.
#include "emulator/canbus.h"
#include "emulator/drivemodel.h"
#include "emulator/livedrive.h"
#include "support/faultmodels.h"
#include "io/can_dravikdlg.h"
#include "io/canopendlg.h"
#include "io/ioopeners.h"
#include "ui/openers.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <cctype>
#include <optional>

namespace tvx::test {
namespace {

// Runs two CAN settings windows against an emulated drive and compares their request lines,
// widgets and message boxes with what the drive ends up holding. A table entry describes what
// differs between the two, so the shared tests run once for each window; the single-window tests
// follow. The fixture starts the drive with both protocols off, open() waits until the first read
// is finished, and settle() does the same after each change. Drive values, options in force and
// platform are set before open(), and expected boxes before the click that raises them. The last
// tests place a fault or a delay at one request and check that the user is told what really
// happened.
struct Protocol {
    // The name under which the task list knows the window. It also serves as the test's name
    // suffix.
    const char* task;
    // The menu function that opens this window, so a shared test need not know which one it has.
    void (*open)();
    quint32 code;   // can_comm_active while it runs
    quint32 other;  // the other protocol
    const char* title;
    const char* active_caption;
    const char* base_caption;
};

// The two entries mirror each other in code and other. Where a shared test has to tell them apart,
// it asks for code 1, CANopen, or code 2, Dravik.
const Protocol k_canopen{"canopen", &menu_canopen, 1, 2, "CANopen", "CANopen active", "Basic node number:"};
const Protocol k_dravik{"can_dravik", &menu_can_dravik, 2, 1, "Dravik CAN prototol", "CAN communication active",
                        "Basic node number"};

// GoogleTest finds this by argument-dependent lookup and prints the name, where it would otherwise
// dump the bytes of the struct.
void PrintTo(const Protocol& p, std::ostream* os) { *os << p.task; }

// Holds what both windows need: the start values, opening and closing, and the wait until the
// window has no open requests.
class CanWindowTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The models belong to the drive; these are borrowed pointers, valid as long as it is. A
        // drive built without one of them ends the setup at the check below.
        live = drive.model<emu::LiveDrive>();
        can = drive.model<emu::CanBus>();
        ASSERT_TRUE(live && can);
        set_drive("can_comm_active", 0);
        set_drive("can_baudrate", 250);
        set_drive("can_node_id_base", 9);
        set_drive("can_options", 0);
        // 1 is an enable logic without CAN; stage_on_by_can() sets 2.
        set_drive("commh_ctrlenab_log", 1);
        // The status without the bit 0x4000, which stage_on_by_can() adds when the output stage
        // goes on.
        g.statusregister->set_stat_sum(0x8000);
    }

    void open(const Protocol& p)
    {
        // Kept for closed(), which has to ask for the window by name after the object is gone.
        m_task = QString::fromLatin1(p.task);
        p.open();
        dlg = qobject_cast<TCanSettingsForm*>(tasks.find(m_task));
        ASSERT_TRUE(dlg);
        settle();
    }
    // Three things must hold: the first read is over, no request is running and no value waits to
    // be read back. A missing window counts as not at rest, so waiting for it times out and does
    // not touch a null pointer.
    bool at_rest() const
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->busy())
            return false;
        for (bool pending : dlg->reread_pending)
            if (pending)
                return false;
        return true;
    }
    void settle()
    {
        // Two passes go first, so that a click just made can start its requests before at_rest()
        // is asked.
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    bool closed() { return run_until_closed(m_task); }
    // Asks for the widget's own hidden flag. isVisible() would also be false when only a parent or
    // the window itself is not on screen.
    static bool shown(const QWidget* w) { return !w->isHidden(); }
    // A real mouse click near the left edge, where the box itself is. It toggles, so the box has
    // to be ticked before.
    void untick() { QTest::mouseClick(dlg->ucb_active, Qt::LeftButton, {}, QPoint(6, dlg->ucb_active->height() / 2)); }
    // The user types a base node number and confirms it with Enter (or not).
    void type_base(int n, bool enter = true)
    {
        dlg->se_node_id_base->setFocus();
        // Selects the old number, so the typed digits replace it and are not added to it.
        dlg->se_node_id_base->selectAll();
        QTest::keyClicks(dlg->se_node_id_base, QString::number(n));
        if (enter)
            QTest::keyClick(dlg->se_node_id_base, Qt::Key_Return);
    }
    // A drive whose output stage CAN enabled.
    void stage_on_by_can()
    {
        // The same fact is set in three places: the enable logic, the emulated output stage and
        // the program's own copy of the status.
        set_drive("commh_ctrlenab_log", 2);
        live->set_enabled(true);
        g.statusregister->set_stat_sum(0xC000);
    }
    // The lines of the first read of both windows.
    QStringList first_read_lines() const
    {
        // The order matters, since the lists are compared line by line.
        return {line("oi:", "can_comm_active"),    line("oi:", "can_baudrate"), line("oi:", "can_node_id_base"),
                line("or:", "can_node_id_offset"), line("or:", "can_node_id"),  line("oi:", "can_options"),
                line("or:", "rs232_stat_sum"),     line("or:", "commh_ctrlenab_log")};
    }

    emu::LiveDrive* live = nullptr;
    emu::CanBus* can = nullptr;
    // Goes null when the window is destroyed, which at_rest() relies on.
    QPointer<TCanSettingsForm> dlg;
    QString m_task;
};

// Joins the fixture with a Protocol as parameter; GetParam() gives the test the entry it runs
// with.
class BothCanWindows : public CanWindowTest, public ::testing::WithParamInterface<Protocol> {};

// The suffix comes from the task name, so a failure shows at once which window it concerns.
INSTANTIATE_TEST_SUITE_P(Protocols, BothCanWindows, ::testing::Values(k_canopen, k_dravik),
                         [](const auto& info) { return std::string(info.param.task); });

TEST_P(BothCanWindows, FirstReadShowsTheDrivesValues)
{
    const Protocol& p = GetParam();
    // The lowest option bit does not affect the node number, so the offset below is still 0 and
    // the effective number 9.
    set_drive("can_options", 0x1);
    open(p);
    QStringList expected = first_read_lines();
    // After the shared part the windows differ: CANopen asks for the pin use, while Dravik reads
    // its values again with the base number before the baud rate.
    if (p.code == 1)
        expected << line("or:", "ioh_pins_used");
    else  // every value once more
        expected << line("oi:", "can_comm_active") << line("oi:", "can_node_id_base") << line("oi:", "can_baudrate")
                 << line("oi:", "can_options") << line("or:", "can_node_id_offset") << line("or:", "can_node_id");
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(dlg->windowTitle(), p.title);
    EXPECT_EQ(dlg->ucb_active->text(), p.active_caption);
    EXPECT_EQ(dlg->lab_node_id_base->text(), p.base_caption);
    EXPECT_EQ(dlg->rg_Baudrate->title(), "Baud rate");
    EXPECT_EQ(dlg->gr_node->title(), "Node number");
    EXPECT_EQ(dlg->lab_node_eff->text(), "Effective node number:");
    EXPECT_FALSE(dlg->ucb_active->isChecked());
    EXPECT_EQ(dlg->rg_Baudrate->button(dlg->rg_Baudrate->ItemIndex())->text().trimmed(), "250 kBaud");
    EXPECT_EQ(dlg->se_node_id_base->Value(), 9);
    EXPECT_EQ(dlg->lab_can_node_id_offset->text(), " 0");
    EXPECT_EQ(dlg->Lab_node_eff_ist->text(), " 9");
    EXPECT_EQ(dlg->Lab_offset->text(), p.code == 1 ? "+ Offset (inactive):" : "+ Offset (inactive)");
    EXPECT_FALSE(dlg->locked());
    EXPECT_FALSE(shown(dlg->Lab_Warnung));
    EXPECT_FALSE(shown(dlg->gr_opt));
    EXPECT_TRUE(dlg->se_node_id_base->isEnabled());
    EXPECT_TRUE(dlg->OKBtn->isEnabled());
    // Nothing changed: OK closes without a write.
    clear_wire();
    // The slot is called directly. With nothing to send or to ask, the window closes without a
    // single request, not even a read.
    dlg->OKBtnClick();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(wire().isEmpty());
}

// The tick says that some CAN protocol runs; the lock depends on whether it is this window's own.
TEST_P(BothCanWindows, TheWindowIsLockedOnlyWhileItsOwnProtocolRuns)
{
    const Protocol& p = GetParam();
    struct Case {
        quint32 active;
        bool ticked;
        // The third row is the telling one: with the other protocol active the box is ticked, but
        // the fields stay open.
        bool locked;
    } cases[] = {{0, false, false}, {p.code, true, true}, {p.other, true, false}};
    for (const Case& c : cases) {
        set_drive("can_comm_active", static_cast<qint32>(c.active));
        open(p);
        EXPECT_EQ(dlg->ucb_active->isChecked(), c.ticked) << c.active;
        EXPECT_EQ(dlg->locked(), c.locked) << c.active;
        EXPECT_EQ(shown(dlg->Lab_Warnung), c.locked) << c.active;
        EXPECT_EQ(dlg->se_node_id_base->isEnabled(), !c.locked);
        EXPECT_EQ(dlg->rg_Baudrate->isEnabled(), !c.locked);
        EXPECT_EQ(dlg->gr_node->isEnabled(), !c.locked);
        // These stay usable under the lock, or the user could neither switch the protocol off nor
        // leave the window.
        for (QWidget* w : {static_cast<QWidget*>(dlg->ucb_active), static_cast<QWidget*>(dlg->OKBtn),
                           static_cast<QWidget*>(dlg->CancelBtn)})
            EXPECT_TRUE(w->isEnabled()) << c.active;
        if (c.locked) {
            EXPECT_EQ(dlg->Lab_Warnung->text(), "CAN must be inactive to parameterise the disabled parameters!");
        }
        dlg->CancelBtnClick();
        ASSERT_TRUE(closed());
    }
}

// Before the switch the window reads the status and the enable logic, then writes its own code,
// and the read-back then brings the lock.
TEST_P(BothCanWindows, TickingSwitchesTheProtocolOnAndLocksTheWindow)
{
    const Protocol& p = GetParam();
    open(p);
    clear_wire();
    dlg->ucb_active->click();
    settle();
    const QStringList lines = wire();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{line("or:", "rs232_stat_sum"), line("or:", "commh_ctrlenab_log"),
                                             line("ow:", "can_comm_active", p.code)}));
    // Every CAN value is read back.
    for (const char* o : {"can_comm_active", "can_node_id_base", "can_baudrate"})
        EXPECT_TRUE(lines.contains(line("oi:", QString::fromLatin1(o)))) << o;
    // The options only where the window edits them.
    EXPECT_EQ(lines.contains(line("oi:", "can_options")), p.code == 2);
    EXPECT_EQ(drive_value("can_comm_active"), static_cast<qint32>(p.code));
    EXPECT_TRUE(dlg->locked());
    EXPECT_TRUE(shown(dlg->Lab_Warnung));
    EXPECT_FALSE(dlg->se_node_id_base->isEnabled());
    // The mark that this window has changed the drive. It stays false when a switch-off is
    // declined.
    EXPECT_TRUE(dlg->written);
}

// The drive, not the window, computes the effective number. The window sends the base and then
// reads back base, offset and result.
TEST_P(BothCanWindows, TheEffectiveNodeNumberIsBasePlusTheDrivesOffset)
{
    const Protocol& p = GetParam();
    struct Case {
        int base;
        quint32 options;  // in force in the drive
        quint32 din;
        quint32 pins;
        int ain1;
        int typed;  // base typed in the window
        const char* offset;
        const char* node;
        // Option 0x2 adds the digital inputs and 0x4 the analog one. With pins 0x0 the inputs 0x30
        // count from the fifth on, 0x30 >> 4 = 3, so 9 + 3 = 12. With pins 0x1 the input value
        // 0x05 counts as 5. In the last row 0x0F + 6 = 21 gives 9 + 21 = 30, but 125 + 21 = 146 is
        // held at 127.
        const char* node_after;
    } cases[] = {
        {9, 0x0, 0x3F, 0x0, 5, 20, " 0", " 9", " 20"},
        {9, 0x2, 0x30, 0x0, 0, 20, " 3", " 12", " 23"},
        {9, 0x2, 0x05, 0x1, 0, 20, " 5", " 14", " 25"},
        {9, 0x4, 0x00, 0x0, 6, 100, " 6", " 15", " 106"},
        {9, 0x6, 0x0F, 0xF, 6, 125, " 21", " 30", " 127"},  // the drive keeps the number inside 1..127
    };
    for (const Case& c : cases) {
        set_drive("can_node_id_base", c.base);
        set_drive("can_options", static_cast<qint32>(c.options));
        set_drive("ioh_pins_used", static_cast<qint32>(c.pins));
        // The emulated drive works with the options it started with, so writing can_options alone
        // would not change the offset.
        can->set_options_in_force(c.options);
        can->set_ain1_offset(c.ain1);
        live->set_din(c.din);
        open(p);
        EXPECT_EQ(dlg->lab_can_node_id_offset->text(), c.offset) << c.options;
        EXPECT_EQ(dlg->Lab_node_eff_ist->text(), c.node) << c.options;
        // The other way: a base typed in the window goes to the drive, and its effective number
        // comes back.
        clear_wire();
        type_base(c.typed);
        settle();
        // The write has to be the first line; offset and node number are read again because they
        // may change with the base.
        EXPECT_EQ(wire().mid(0, 4),
                  (QStringList{line("ow:", "can_node_id_base", c.typed), line("oi:", "can_node_id_base"),
                               line("or:", "can_node_id_offset"), line("or:", "can_node_id")}));
        EXPECT_EQ(drive_value("can_node_id_base"), c.typed);
        EXPECT_EQ(dlg->Lab_node_eff_ist->text(), c.node_after) << c.options;
        // The options are those of the opening: OK asks nothing.
        dlg->OKBtnClick();
        ASSERT_TRUE(closed());
    }
}

// The display has to fall back on an item, but that item is no entry of the user: a later write of
// another value must not carry it to the drive.
TEST_P(BothCanWindows, ABaudRateOutsideTheListShowsTheFirstChoiceAndIsNotWritten)
{
    const Protocol& p = GetParam();
    // The CANopen list starts at 125 kBaud; the Dravik window shows 20 kBaud for any rate it
    // does not know.
    set_drive("can_baudrate", p.code == 1 ? 1000 : 0);
    open(p);
    // Item 0 is 125 kBaud in the CANopen list; item 1 is 20 kBaud in the Dravik list.
    EXPECT_EQ(dlg->rg_Baudrate->ItemIndex(), p.code == 1 ? 0 : 1);
    clear_wire();
    // Changing another field makes the window send something, which is the moment when a wrongly
    // taken baud rate would go along.
    type_base(11);
    settle();
    EXPECT_FALSE(wire().contains(line("ow:", "can_baudrate", p.code == 1 ? 125 : 20)));
    EXPECT_EQ(drive_value("can_baudrate"), p.code == 1 ? 1000 : 0);
    // Choosing an item writes its rate.
    clear_wire();
    // Item 2 is 500 kBaud for CANopen and item 8 is 1000 kBaud for Dravik.
    const int item = p.code == 1 ? 2 : 8;
    dlg->rg_Baudrate->button(item)->click();
    settle();
    EXPECT_EQ(wire().mid(0, 2), (QStringList{line("ow:", "can_baudrate", p.code == 1 ? 500 : 1000),
                                             line("oi:", "can_baudrate")}));
    EXPECT_EQ(dlg->rg_Baudrate->ItemIndex(), item);
}

// The question comes because the switch-off would also take the output stage down. The first
// answer must leave everything as it was, the second must carry the switch through.
TEST_P(BothCanWindows, SwitchingOffWithTheOutputStageEnabledByCanAsksFirst)
{
    const Protocol& p = GetParam();
    set_drive("can_comm_active", static_cast<qint32>(p.code));
    stage_on_by_can();
    open(p);
    ASSERT_TRUE(dlg->locked());
    // No: the box is ticked again and nothing is written.
    clear_wire();
    // The answer is fixed together with the expected text, so it has to stand before the click.
    boxes.expect("If you deactivate the CANopen communication the output stage will be disabled", mr_no);
    untick();
    settle();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(dlg->ucb_active->isChecked());
    EXPECT_FALSE(dlg->written);
    // The tick is restored in the window alone; the drive is not asked to change anything.
    EXPECT_FALSE(wire().contains(line("ow:", "can_comm_active", 0)));
    EXPECT_TRUE(live->enabled());
    EXPECT_TRUE(dlg->locked());
    // Yes: the protocol goes off, and the drive takes the output stage off with it.
    clear_wire();
    // The box was ticked again after the first answer, so the same click unticks it once more.
    boxes.expect("If you deactivate the CANopen communication", mr_yes);
    untick();
    settle();
    EXPECT_TRUE(wire().contains(line("ow:", "can_comm_active", 0)));
    EXPECT_EQ(drive_value("can_comm_active"), 0);
    // The emulated drive itself drops the output stage when the protocol that enabled it goes off;
    // the window sends no separate command for it.
    EXPECT_FALSE(live->enabled());
    EXPECT_FALSE(dlg->locked());
    EXPECT_TRUE(dlg->se_node_id_base->isEnabled());
}

// The question needs three conditions at once: the window's own protocol, an enable logic that
// includes CAN, and an output stage that is on.
TEST_P(BothCanWindows, SwitchingOffAsksNothingWhenTheDriveIsNotEnabledThroughCan)
{
    const Protocol& p = GetParam();
    struct Case {
        quint32 active;
        quint32 enable_logic;
        bool stage;
    } cases[] = {{p.code, 1, true}, {p.code, 2, false}, {p.other, 2, true}};
    for (const Case& c : cases) {
        set_drive("commh_ctrlenab_log", static_cast<qint32>(c.enable_logic));
        set_drive("can_comm_active", static_cast<qint32>(c.active));
        live->set_enabled(c.stage);
        open(p);
        // No box is announced here, so one that appeared would be unexpected.
        untick();
        settle();
        EXPECT_EQ(drive_value("can_comm_active"), 0) << c.active << " " << c.enable_logic;
        dlg->OKBtnClick();
        ASSERT_TRUE(closed());
        // The stage stays on after the first and the third row, so it is put back before the next
        // round.
        live->set_enabled(false);
    }
}

// OK must not overtake an entry that has not been sent: the write goes out first and the window
// closes after it.
TEST_P(BothCanWindows, OkFirstWritesATypedBaseThenCloses)
{
    const Protocol& p = GetParam();
    open(p);
    clear_wire();
    // OK right after the number was confirmed, before the window has sent it.
    type_base(33);
    dlg->OKBtnClick();
    ASSERT_TRUE(closed());
    EXPECT_EQ(drive_value("can_node_id_base"), 33);
    EXPECT_EQ(wire().first(), line("ow:", "can_node_id_base", 33));
}

// ---------------------------------------------------------------- CANopen

class CanopenTest : public CanWindowTest {};

// The label names the inputs that really contribute, which depends on the option bit 0x2, on the
// pin use and on how many inputs the device has.
TEST_F(CanopenTest, TheOffsetSourceFollowsTheOptionsThePinsAndTheDevice)
{
    struct Case {
        quint32 options;
        quint32 pins;
        bool six_inputs;  // digital inputs through CAN (feature 1)
        // With pins 0x1 all inputs count, six or four depending on the device. With 0x0 only DIN4
        // and DIN5 are left, which the four-input device does not have, so its label says
        // inactive. Option 0x5 lacks the bit 0x2.
        const char* text;
    } cases[] = {
        {0x0, 0x1, true, "+ Offset (inactive):"},     {0x2, 0x1, true, "+ Offset (DIN0 .. DIN5):"},
        {0x2, 0x1, false, "+ Offset (DIN0 .. DIN3):"}, {0x2, 0x0, true, "+ Offset (DIN4 + DIN5):"},
        {0x2, 0x0, false, "+ Offset (inactive):"},     {0x5, 0x0, true, "+ Offset (inactive):"},
    };
    for (const Case& c : cases) {
        // Has to be set before the window opens, as do the options and pins below.
        g.device_support->set_platform(c.six_inputs ? TDevice_support::platform_quembar
                                                    : TDevice_support::platform_kvl2);
        set_drive("can_options", static_cast<qint32>(c.options));
        set_drive("ioh_pins_used", static_cast<qint32>(c.pins));
        open(k_canopen);
        EXPECT_EQ(dlg->Lab_offset->text(), c.text) << c.options << " " << c.pins << " " << c.six_inputs;
        dlg->CancelBtnClick();
        ASSERT_TRUE(closed());
    }
}

// Other windows show values that depend on these settings, so the write must make exactly those
// windows start over, and no others.
TEST_F(CanopenTest, TheBaseNumberResetsTheSetpointWindowAndTheProtocolTheInputWindows)
{
    open(k_canopen);
    // The opening may already have caused resets, which do not count here.
    glob_env->resets.clear();
    type_base(15);
    settle();
    EXPECT_EQ(glob_env->resets, QStringList{"soll"});
    glob_env->resets.clear();
    dlg->ucb_active->click();
    settle();
    // ... and the read-back of every value after it the setpoint window again.
    EXPECT_EQ(glob_env->resets, (QStringList{"digitalIN_anzeige", "digitalIN", "soll"}));
}

TEST_F(CanopenTest, TheDotsOpenTheDigitalInputs)
{
    // Registers the function that opens the input window; it has to be there before the button
    // asks for it by name.
    register_io_openers();
    open(k_canopen);
    QTest::mouseClick(qobject_cast<TCANopenDlg*>(dlg.data())->but_digi_opt, Qt::LeftButton);
    EXPECT_TRUE(tasks.task_exists(QStringLiteral("digitalIN")));
}

// Values cannot be restored while CANopen runs, so Cancel must switch it off first, and that
// raises the question about the output stage. Both answers are played through, each from a fresh
// opening.
TEST_F(CanopenTest, CancelSwitchesCanopenOffFirstAndAsksWhenThatTakesTheOutputStageOff)
{
    set_drive("can_baudrate", 125);
    open(k_canopen);
    dlg->rg_Baudrate->button(2)->click();  // 500 kBaud
    settle();
    type_base(20);
    settle();
    dlg->ucb_active->click();
    settle();
    ASSERT_EQ(drive_value("can_comm_active"), 1);
    // Set only after the protocol is on, as if the control had enabled the drive in the meantime
    // while the window was open.
    stage_on_by_can();
    // No: CANopen stays on, the drive keeps what was written, and the window says so (and
    // never that the values are back).
    clear_wire();
    boxes.expect("If you deactivate the CANopen communication", mr_no);
    boxes.expect("Old values are not restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    // Three reads to find out whether to ask, and no write after the refusal.
    EXPECT_EQ(wire(), (QStringList{line("oi:", "can_comm_active"), line("or:", "rs232_stat_sum"),
                                   line("or:", "commh_ctrlenab_log")}));
    EXPECT_EQ(drive_value("can_node_id_base"), 20);
    EXPECT_TRUE(live->enabled());

    // Yes: CANopen off, then the opening values, CANopen's own last.
    set_drive("can_comm_active", 0);
    set_drive("can_baudrate", 125);
    set_drive("can_node_id_base", 9);
    live->set_enabled(false);
    open(k_canopen);
    dlg->rg_Baudrate->button(2)->click();
    settle();
    type_base(20);
    settle();
    dlg->ucb_active->click();
    settle();
    stage_on_by_can();
    clear_wire();
    boxes.expect("If you deactivate the CANopen communication", mr_yes);
    // Said once the drive was read holding them again.
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    // The protocol is written 0 twice: once to switch it off before the rest, once as the last of
    // the restored values. The four reads at the end check all of them before the notice may say
    // so.
    EXPECT_EQ(wire(), (QStringList{line("oi:", "can_comm_active"), line("or:", "rs232_stat_sum"),
                                   line("or:", "commh_ctrlenab_log"), line("ow:", "can_comm_active", 0),
                                   line("ow:", "can_node_id_base", 9), line("ow:", "can_baudrate", 125),
                                   line("ow:", "can_options", 0), line("ow:", "can_comm_active", 0),
                                   line("or:", "can_node_id_base"), line("or:", "can_baudrate"),
                                   line("or:", "can_options"), line("or:", "can_comm_active")}));
    EXPECT_EQ(drive_value("can_node_id_base"), 9);
    EXPECT_EQ(drive_value("can_baudrate"), 125);
    EXPECT_FALSE(live->enabled());
}

// Cancel still reads the protocol first, but finding it off it needs neither the status nor the
// enable logic and goes straight to the restore.
TEST_F(CanopenTest, CancelWithCanopenOffRestoresWithoutAQuestion)
{
    open(k_canopen);
    type_base(30);
    settle();
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    // In the order of the window's restore: base number, baud rate, options, protocol last;
    // then each read back.
    EXPECT_EQ(wire(), (QStringList{line("oi:", "can_comm_active"), line("ow:", "can_node_id_base", 9),
                                   line("ow:", "can_baudrate", 250), line("ow:", "can_options", 0),
                                   line("ow:", "can_comm_active", 0), line("or:", "can_node_id_base"),
                                   line("or:", "can_baudrate"), line("or:", "can_options"),
                                   line("or:", "can_comm_active")}));
    EXPECT_EQ(drive_value("can_node_id_base"), 9);
}

// Uses the menu function and not open(), since that would wait in vain for a first read to finish.
TEST_F(CanopenTest, WithoutAConnectionTheWindowWaitsAndCancelClosesIt)
{
    proc.Close_port();
    proc.Open(cm_no_connection, QString(), QString(), 9600);
    ASSERT_EQ(proc.get_com_mode(), cm_no_connection);
    menu_canopen();
    dlg = qobject_cast<TCanSettingsForm*>(tasks.find(QStringLiteral("canopen")));
    ASSERT_TRUE(dlg);
    // Set by hand because open() was left out and closed() needs the name.
    m_task = QStringLiteral("canopen");
    idle(50);
    // Still in the state before the first read: the fields and OK stay locked, and Cancel is the
    // only way out.
    EXPECT_EQ(dlg->get_state(), prog_read_basic);
    EXPECT_FALSE(dlg->OKBtn->isEnabled());
    EXPECT_FALSE(dlg->se_node_id_base->isEnabled());
    EXPECT_TRUE(dlg->CancelBtn->isEnabled());
    QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(closed());
}

// Without a drive the values live in the loaded data. The same edit and Cancel must work on them,
// with nothing on the wire.
TEST_F(CanopenTest, OfflineTheFileGetsTheOldValuesBackWithoutAQuestion)
{
    go_offline();
    open(k_canopen);
    // The effective number and the offset are worked out by a running drive, so they are hidden
    // here and not shown stale.
    EXPECT_FALSE(shown(dlg->Lab_node_eff_ist));
    EXPECT_FALSE(shown(dlg->lab_can_node_id_offset));
    type_base(40);
    settle();
    tCommObject o;
    o.name = "can_node_id_base";
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    // The opening value as the window stored it, read before Cancel, because the window with its
    // saved values is gone afterwards.
    const std::int32_t opening = dlg->saved[TCanSettingsForm::v_base].set;
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(wire().isEmpty());
    // Looked up a second time: o is filled at the call and does not follow later changes.
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    EXPECT_EQ(o.value, opening);
}

// ---------------------------------------------------------------- Dravik

class DravikTest : public CanWindowTest {
protected:
    // Gives the type with the Dravik-only widgets. It is null when another window, or none, is
    // open.
    Tcan_dravikDlg* dravik() const { return qobject_cast<Tcan_dravikDlg*>(dlg.data()); }
    // The drive's own options: the duplicate check on.
    void open_with_options()
    {
        set_drive("can_options", 0x1);
        open(k_dravik);
    }
    void tick_din()
    {
        // Cleared before the click, so a caller sees only what the tick itself caused.
        clear_wire();
        dravik()->ucb_add_din->click();
        settle();
    }
};

// The starting options are 0x1. Ticking the inputs gives 0x1 | 0x2 = 0x3 and ticking the analog
// input gives 0x3 | 0x4 = 0x7, so a bit set earlier is never lost.
TEST_F(DravikTest, TheOptionBoxesWriteTheirBitsAndKeepTheOthers)
{
    open_with_options();
    EXPECT_EQ(dravik()->ucb_add_din->text(), "Add DIN0..DIN3 on node number");
    EXPECT_EQ(dlg->ucb_add_ain1->text(), "Add AIN1 to node number");
    EXPECT_TRUE(shown(dravik()->ucb_add_din));
    EXPECT_TRUE(shown(dlg->ucb_add_ain1));
    EXPECT_FALSE(dravik()->ucb_add_din->isChecked());
    tick_din();
    EXPECT_EQ(wire(), (QStringList{line("ow:", "can_options", 0x3), line("oi:", "can_options"),
                                   line("or:", "can_node_id_offset"), line("or:", "can_node_id")}));
    clear_wire();
    dlg->ucb_add_ain1->click();
    settle();
    EXPECT_EQ(wire().first(), line("ow:", "can_options", 0x7));
    EXPECT_EQ(drive_value("can_options"), 0x7);
    EXPECT_TRUE(dravik()->ucb_add_din->isChecked());
    EXPECT_TRUE(dlg->ucb_add_ain1->isChecked());
}

// Changed options take effect only at a restart, so OK offers to save and reset, waits for the
// save to succeed, restarts the drive and then closes.
TEST_F(DravikTest, OkAfterAnOptionChangeSavesRestartsAndCloses)
{
    set_drive("can_node_id_base", 5);
    live->set_din(0x30);
    open_with_options();
    tick_din();
    EXPECT_EQ(dlg->Lab_node_eff_ist->text(), " 5") << "the drive takes the option only at its start";
    clear_wire();
    const int restarts = drive.restart_count();
    // Only a part of the text is given, and the answer yes starts the save.
    boxes.expect("becomes only effective after ' SAVE ' and ' RESET '", mr_yes);
    boxes.expect("Parameters were saved!");
    dlg->OKBtnClick();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(boxes.all_consumed());
    // The output stage is read afresh before the restart.
    EXPECT_EQ(wire().mid(0, 4),
              (QStringList{line("or:", "rs232_stat_sum"), "SAVE!", line("or:", "rs232_stat_sum"), "RESET!"}));
    // The restart breaks the connection, so the program has to open it again, once.
    EXPECT_EQ(main->calls.count("reopen_com"), 1);
    EXPECT_EQ(drive.restart_count(), restarts + 1);
    // No window is left noted for keeping across the restart.
    EXPECT_EQ(tasks.get_preserved(), QString());
    // The restarted drive works with the saved options.
    qint32 saved = 0;
    // The stored value is checked apart from the working one, since only the stored one survives a
    // restart.
    ASSERT_TRUE(drive.saved_value("can_options", &saved));
    EXPECT_EQ(saved, 0x3);
    EXPECT_EQ(drive_value("can_options"), 0x3);
    EXPECT_EQ(can->options_in_force(), 0x3u);
    // Set again for the restarted drive. The inputs 0x30 give 3, which is now added because the
    // option is in force.
    live->set_din(0x30);
    EXPECT_EQ(drive_value("can_node_id"), 5 + 3);
}

// Declining the warning stops the whole chain: one status read, neither save nor reset, and the
// window stays open.
TEST_F(DravikTest, OkWithTheOutputStageOnSendsNoResetWhenTheSaveIsDeclined)
{
    open_with_options();
    tick_din();
    live->set_enabled(true);
    clear_wire();
    const int restarts = drive.restart_count();
    boxes.expect("becomes only effective after ' SAVE ' and ' RESET '", mr_yes);
    boxes.expect("Controller is active", mr_no);
    dlg->OKBtnClick();
    idle(50);
    // The window must come back to rest, not stay stuck in the middle of an abandoned save.
    ASSERT_TRUE(run_until([&] { return at_rest(); }));
    EXPECT_EQ(wire(), QStringList{line("or:", "rs232_stat_sum")});
    EXPECT_EQ(drive.restart_count(), restarts);
    EXPECT_TRUE(live->enabled());
    EXPECT_TRUE(tasks.task_exists(QStringLiteral("can_dravik"))) << "the user may disable and try again";
}

// Saving is allowed with the stage on after a warning, but the restart is not. Declining the
// request to disable it leaves the saved values waiting for the next restart.
TEST_F(DravikTest, OkWithTheOutputStageOnRestartsNothingUntilItIsOff)
{
    open_with_options();
    tick_din();
    live->set_enabled(true);
    clear_wire();
    const int restarts = drive.restart_count();
    boxes.expect("becomes only effective after ' SAVE ' and ' RESET '", mr_yes);
    boxes.expect("Controller is active", mr_yes);
    boxes.expect("Parameters were saved!");
    boxes.expect("Please disable the output stage NOW!", mr_no);
    boxes.expect("they take effect at its next restart");
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    idle(20);
    EXPECT_FALSE(wire().contains("RESET!")) << "no restart under an enabled output stage";
    EXPECT_TRUE(wire().contains("SAVE!"));
    EXPECT_EQ(drive.restart_count(), restarts);
    EXPECT_TRUE(tasks.task_exists(QStringLiteral("can_dravik"))) << "the window stays usable";
    EXPECT_EQ(tasks.get_preserved(), QString());
}

// A drive that refuses to save.
class RefusingSave : public emu::DriveModel {
public:
    // Returning true marks the command as handled, so no other model carries out the save;
    // everything else gets false and takes its normal way.
    bool on_command(emu::DriveContext& d, const emu::Request& r) override
    {
        if (r.upper != QLatin1String("SAVE!"))
            return false;
        d.answer(QStringLiteral("ERROR!"), r.t);
        return true;
    }
};

// A refused save must end the chain. A reset after it would restart the drive with the old options
// and lose the change.
TEST_F(DravikTest, AFailedSaveSendsNoReset)
{
    open_with_options();
    tick_din();
    // Added after the option was written, just before OK.
    drive.add_model(std::make_unique<RefusingSave>());
    clear_wire();
    const int restarts = drive.restart_count();
    boxes.expect("becomes only effective after ' SAVE ' and ' RESET '", mr_yes);
    boxes.expect("Parameters were NOT saved!");
    dlg->OKBtnClick();
    idle(50);
    ASSERT_TRUE(run_until([&] { return at_rest(); }));
    EXPECT_TRUE(boxes.all_consumed());
    const QStringList lines = wire();
    EXPECT_TRUE(lines.contains("SAVE!"));
    EXPECT_FALSE(lines.contains("RESET!"));
    EXPECT_EQ(drive.restart_count(), restarts);
    EXPECT_EQ(tasks.get_preserved(), QString());
}

// Two ways for OK to close without a request: the user declines the save, or the changed option
// needs no restart and no question is asked.
TEST_F(DravikTest, OkWithoutSaveOrWithUnchangedOptionsJustCloses)
{
    open_with_options();
    tick_din();
    clear_wire();
    boxes.expect("becomes only effective after ' SAVE ' and ' RESET '", mr_no);
    dlg->OKBtnClick();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(wire().isEmpty());
    // The duplicate check alone is no reason to restart.
    set_drive("can_options", 0x0);
    open(k_dravik);
    // Changes only the bit 0x1, which the drive uses without a restart.
    dlg->ucb_checkdouble->click();
    settle();
    clear_wire();
    dlg->OKBtnClick();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(wire().isEmpty());
}

// Unlike the CANopen window, this one does not offer to switch the protocol off. While it runs,
// Cancel writes nothing and says that the values stay.
TEST_F(DravikTest, CancelRestoresWhileTheProtocolIsOffAndSaysSoWhileItRuns)
{
    // Off: the opening values go back, the protocol's own last.
    open_with_options();
    dlg->rg_Baudrate->button(6)->click();  // 500 kBaud
    settle();
    tick_din();
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    // The writes come in the restore's order and not in the order of the changes; afterwards each
    // value is read to confirm it.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "can_node_id_base", 9), line("ow:", "can_baudrate", 250),
                                   line("ow:", "can_options", 0x1), line("ow:", "can_comm_active", 0),
                                   line("or:", "can_node_id_base"), line("or:", "can_baudrate"),
                                   line("or:", "can_options"), line("or:", "can_comm_active")}));
    EXPECT_EQ(drive_value("can_options"), 0x1);
    EXPECT_EQ(drive_value("can_baudrate"), 250);

    // On: the drive keeps what was written, and the window says so.
    open_with_options();
    type_base(44);
    settle();
    dlg->ucb_active->click();
    settle();
    ASSERT_EQ(drive_value("can_comm_active"), 2);
    clear_wire();
    boxes.expect("Old values are not restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    // Not even a read is sent, since the window already knows that its protocol is running.
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_EQ(drive_value("can_node_id_base"), 44);
}

// One fault at a request of the window's (none: a drive that answers everything), by index
// into k_request_faults (-1: none).
class DravikFault : public DravikTest, public ::testing::WithParamInterface<int> {
protected:
    // An index of -1 gives an empty optional, which compares unequal to each fault, so the checks
    // below also work in the run without one.
    std::optional<RequestFault> fault() const
    {
        return GetParam() < 0 ? std::nullopt : std::optional<RequestFault>(k_request_faults[GetParam()]);
    }
    // The two faults where the drive answers with a refusal and so surely keeps its old value.
    // After the others it may or may not have carried out the request.
    bool refusing() const { return fault() == RequestFault::refused || fault() == RequestFault::stale_ok_refused; }
    // Counts the boxes whose text contains the given part. Within this class it hides the widget
    // version of the same name.
    int shown(const QString& text) const
    {
        int n = 0;
        for (const QString& t : boxes.shown_texts())
            n += t.contains(text) ? 1 : 0;
        return n;
    }
};

// Save & Reset with one fault at "SAVE!": "Parameters were saved!" only on the drive's "DONE",
// else "Parameters were NOT saved!" once (also when the drive restarts), and no "RESET!".
TEST_P(DravikFault, SaveAndResetSaysSavedOnlyOnDoneAndNotSavedOnce)
{
    open_with_options();
    tick_din();
    clear_wire();
    const int restarts = drive.restart_count();
    qint32 stored_before = 0;
    // The stored options before the save, to be compared after a refusal.
    ASSERT_TRUE(drive.saved_value("can_options", &stored_before));
    if (fault())
        drive.add_model(std::make_unique<FaultAtPrefix>(drive, QStringLiteral("SAVE!"), *fault()));
    boxes.expect("becomes only effective after ' SAVE ' and ' RESET '", mr_yes);
    boxes.allow(QString());
    dlg->OKBtnClick();
    // Ends at the first sign of a result, either the window closing or a notice. The outcome is
    // judged by the counts below and not by this wait.
    run_until([&] { return !tasks.task_exists(m_task) || shown(QStringLiteral("Parameters were")) > 0; });
    idle(300);  // a second notice would come meanwhile
    qint32 stored = 0;
    ASSERT_TRUE(drive.saved_value("can_options", &stored));
    // The counter-check: without a fault the save is reported once, followed by the reset.
    if (!fault()) {
        EXPECT_EQ(shown(QStringLiteral("Parameters were saved!")), 1);
        EXPECT_EQ(shown(QStringLiteral("Parameters were NOT saved!")), 0);
        EXPECT_TRUE(wire().contains("RESET!"));
        EXPECT_EQ(stored, 0x3);
        return;
    }
    EXPECT_EQ(shown(QStringLiteral("Parameters were saved!")), 0) << boxes.shown_texts().join(" | ").toStdString();
    // Exactly one: a fault that also breaks the connection could otherwise be reported by two
    // places.
    EXPECT_EQ(shown(QStringLiteral("Parameters were NOT saved!")), 1) << boxes.shown_texts().join(" | ").toStdString();
    EXPECT_FALSE(wire().contains("RESET!"));
    // The only restart allowed here is the one the fault itself causes.
    EXPECT_EQ(drive.restart_count(), restarts + (fault() == RequestFault::restart ? 1 : 0));
    if (refusing()) {
        EXPECT_EQ(stored, stored_before) << "an \"ERROR!\" stores nothing";
    }
}

// Cancel after a typed base number, one fault at the restore's write of it: "Old values are
// restored!" only when the drive was read holding the old value again; otherwise the notice
// that they are not, naming the value. What the drive holds is what was said.
TEST_P(DravikFault, CancelSaysRestoredOnlyWhenTheDriveHoldsTheOldValue)
{
    open_with_options();
    type_base(44);
    settle();
    ASSERT_EQ(drive_value("can_node_id_base"), 44);
    // A refusal gets the count -1 where the other faults get 1, and the end of the test relies on
    // a refusing drive still holding 44.
    if (fault())
        drive.add_model(std::make_unique<FaultAtPrefix>(drive, line("ow:", "can_node_id_base"), *fault(),
                                                         refusing() ? -1 : 1));
    boxes.allow(QString());
    clear_wire();
    // Where the restore's write stood on the wire when each box came.
    std::vector<qsizetype> at_box;
    // The size of the transcript at each box tells later what had already been sent when the user
    // read it.
    boxes.on_show = [&](const MessageRequest&) { at_box.push_back(drive.transcript().size()); };
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    // Must be taken off before the test ends, since the function refers to the local list.
    boxes.on_show = {};
    const int restored = shown(get_text(51));
    const int not_restored = shown(get_text(1396));
    // One verdict and only one: never both notices, and never silence.
    EXPECT_EQ(restored + not_restored, 1) << boxes.shown_texts().join(" | ").toStdString();
    SCOPED_TRACE(boxes.shown_texts().join(" | ").toStdString() + " / wire: " + wire().join(" ").toStdString());
    // The claim is checked against the drive: whoever reads "restored" must find the old 9 there.
    if (restored) {
        EXPECT_EQ(drive_value("can_node_id_base"), 9);
    }
    // Judged by what the drive holds and not by the fault, because a lost answer does not tell
    // whether the write arrived.
    if (drive_value("can_node_id_base") != 9) {
        EXPECT_EQ(not_restored, 1);
        for (const QString& t : boxes.shown_texts())
            if (t.contains(get_text(1396))) {
                EXPECT_TRUE(t.contains(QStringLiteral("Basic node number"))) << t.toStdString();
            }
    }
    if (!fault()) {
        EXPECT_EQ(restored, 1);
    }
    if (refusing()) {
        EXPECT_EQ(not_restored, 1);
        EXPECT_EQ(drive_value("can_node_id_base"), 44);
    }
    // The notice came after the restore's write went out.
    qsizetype write_at = -1;
    for (qsizetype i = 0; i < wire().size() && write_at < 0; ++i)
        if (wire()[i].startsWith(line("ow:", "can_node_id_base")))
            write_at = i;
    ASSERT_GE(write_at, 0);
    ASSERT_FALSE(at_box.empty());
    // A box shown after the line with index i saw at least i + 1 lines, so a size greater than the
    // index proves the order.
    EXPECT_GT(at_box.back(), write_at);
}

// The end of the range is exclusive: -1 is the run without a fault, and 0 to 3 are the four
// faults.
INSTANTIATE_TEST_SUITE_P(Faults, DravikFault, ::testing::Range(-1, 4), [](const auto& info) { return fault_case_name(info.param); });

// Return and then Cancel while the line answers slowly: the typed value's write on its way is
// waited for, then the opening value goes back and the user is told; the drive ends as the
// window found it.
class CancelBehindReturn : public DravikTest, public ::testing::WithParamInterface<int> {};

TEST_P(CancelBehindReturn, TheWriteOnItsWayIsPutBack)
{
    open_with_options();
    // Slow enough that the write of 44 can still be waiting for its answer when Cancel comes.
    drive.set_answer_delay_ms(200);
    // Allowed and not expected: when Cancel comes before the write has left, nothing needs
    // restoring and no notice is due.
    boxes.allow(get_text(51));
    type_base(44);
    // The parameter moves Cancel along the write: at 0 it follows the Return key at once, at 10
    // about 200 ms later, which is the length of the answer delay.
    idle(GetParam());  // 20 ms a pass
    dlg->CancelBtnClick();
    ASSERT_TRUE(closed());
    // Holds wherever Cancel falls, whether the write never left, was still under way or was
    // already done.
    EXPECT_EQ(drive_value("can_node_id_base"), 9) << wire().join(" ").toStdString();
    if (wire().contains(line("ow:", "can_node_id_base", 44))) {
        EXPECT_EQ(boxes.shown_texts().filter(get_text(51)).size(), 1) << "a value that was written is put back and said so";
    }
}

INSTANTIATE_TEST_SUITE_P(PassesBetween, CancelBehindReturn, ::testing::Values(0, 1, 2, 3, 5, 10));

}  // namespace
}  // namespace tvx::test
