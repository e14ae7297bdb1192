// The setpoint-ramp window against the emulated drive: its first read in exclusive mode, the
// conversion of the ramps, the three links with their copies and their switches in the
// settings file, and Cancel.
#include "core/phys_units_neu.h"
#include "positioning/sollrampe.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <array>

namespace tvx::test {
namespace {

// One rpm/s is 256 in the drive, so 1500 typed in a window goes out as 384000, and the drive's
// limit of 25600000 shows as 100000.
constexpr qint32 rpm_s = 256;  // drive units of 1 rpm/s

// Starts each test with four different ramps in the drive. A test opens the window, acts on it and
// calls settle() before it looks at the wire or the drive, because the window does its reads and
// writes in the idle loop.
class SollrampeTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // Inputs r1 to r4 stand for these four objects in this order. The values differ, so a copy
        // from one ramp into another shows in the drive.
        set_drive("ssel_n_acc_pos", 1000 * rpm_s);
        set_drive("ssel_n_dec_pos", 2000 * rpm_s);
        set_drive("ssel_n_acc_neg", 3000 * rpm_s);
        set_drive("ssel_n_dec_neg", 4000 * rpm_s);
    }
    // Returns only after the first read and the writes of a link that was already on, so a
    // clear_wire() after it leaves just what the test itself causes.
    void open()
    {
        ASSERT_TRUE(menu_sollrampeDlg(0));
        dlg = qobject_cast<TSWI_DLG*>(tasks.find("sollrampe"));
        ASSERT_TRUE(dlg);
        settle();
    }
    // The window being at rest is not enough: an input still marked as changed holds a value whose
    // handling is not finished.
    bool at_rest() const
    {
        return window_at_rest(dlg) && !dlg->in_n_r1->is_Changed() && !dlg->in_n_r2->is_Changed() && !dlg->in_n_r3->is_Changed() &&
               !dlg->in_n_r4->is_Changed();
    }
    void settle()
    {
        // A click or a typed value needs idle passes before the window acts on it. Without them
        // at_rest() could hold before the work has begun.
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
        idle(2);
    }
    QStringList reads() const
    {
        return {line("or:", "ssel_n_acc_pos"), line("or:", "ssel_n_dec_pos"), line("or:", "ssel_n_acc_neg"),
                line("or:", "ssel_n_dec_neg")};
    }
    // Clicks near the left edge at mid height: a check box can be wider than its mark and text,
    // and Qt ignores a click outside them, so the widget's centre could miss.
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

    // Turns null when the window is deleted. A test that opens the window again gets the new one
    // from open().
    QPointer<TSWI_DLG> dlg;
};

TEST_F(SollrampeTest, FirstReadInExclusiveModeThenTheRampsInTheUsersUnit)
{
    bool exclusive_seen = false;
    // The exclusive mode is over when open() returns, so it is sampled before the steps and kept
    // once seen.
    main->before_step = [&] { exclusive_seen = exclusive_seen || tasks.exclusive(); };
    open();
    // The hook refers to a local variable of this test and must be gone before the test ends.
    main->before_step = nullptr;
    // The whole wire is compared: four reads in the order r1 to r4, and no write.
    EXPECT_EQ(wire(), reads());
    EXPECT_TRUE(exclusive_seen);
    EXPECT_FALSE(tasks.exclusive()) << "given back after the first read";
    EXPECT_EQ(dlg->windowTitle(), "Ramps");
    EXPECT_DOUBLE_EQ(dlg->in_n_r1->Value(), 1000.0);
    EXPECT_DOUBLE_EQ(dlg->in_n_r4->Value(), 4000.0);
    EXPECT_TRUE(dlg->in_n_r1->text().endsWith(" " + g.phys_units_neu->get_unit_string(quantity_a)))
        << dlg->in_n_r1->text().toStdString();
    EXPECT_DOUBLE_EQ(dlg->in_n_r1->MaxValue(), 100000.0);  // the drive's limit, 25600000 / 256
}

TEST_F(SollrampeTest, OneRampWrittenAndReadBack)
{
    open();
    clear_wire();
    type(dlg->in_n_r2, "2500");
    settle();
    // Only the typed ramp goes over the line: 2500 * 256 = 640000 is written once, then read back.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "ssel_n_dec_pos", 2500 * rpm_s), line("or:", "ssel_n_dec_pos")}));
    EXPECT_EQ(drive_value("ssel_n_dec_pos"), 2500 * rpm_s);
}

TEST_F(SollrampeTest, AllEqualWritesR1ThenR2R3R4WithTheSameValue)
{
    // The first three switches are r3 = r1, r4 = r2 and all = r1, so this turns on the last of
    // these.
    g.ramp_switches = {false, false, true, false, false, false};
    open();
    EXPECT_TRUE(dlg->ucb_n_r1_r2_r3_r4->isChecked());
    EXPECT_TRUE(dlg->in_n_r2->ReadOnly());
    // Opening applied the link: the ramps that differed from r1 are written at once.
    EXPECT_EQ(drive_value("ssel_n_dec_neg"), 1000 * rpm_s);
    clear_wire();
    type(dlg->in_n_r1, "1500");
    settle();
    const qint32 v = 1500 * rpm_s;
    // The four writes go out as one block with r1 first, and the read-backs follow in the same
    // order.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "ssel_n_acc_pos", v), line("ow:", "ssel_n_dec_pos", v),
                                   line("ow:", "ssel_n_acc_neg", v), line("ow:", "ssel_n_dec_neg", v),
                                   line("or:", "ssel_n_acc_pos"), line("or:", "ssel_n_dec_pos"),
                                   line("or:", "ssel_n_acc_neg"), line("or:", "ssel_n_dec_neg")}));
    for (const char* o : {"ssel_n_acc_pos", "ssel_n_dec_pos", "ssel_n_acc_neg", "ssel_n_dec_neg"})
        EXPECT_EQ(drive_value(o), v) << o;
}

TEST_F(SollrampeTest, LinkedRampsAreOneChangeThatStopsAtItsFirstRefusalAndPutsBackWhatWentBefore)
{
    const char* const objects[] = {"ssel_n_acc_pos", "ssel_n_dec_pos", "ssel_n_acc_neg", "ssel_n_dec_neg"};
    struct Case {
        std::array<bool, 3> links;  // r3 = r1, r4 = r2, all = r1
        int typed;                  // the ramp typed into
        int refused;                // the ramp whose write the drive refuses
    };
    // With all ramps linked the refusal strikes each of the four writes in turn; with a pair
    // linked it strikes the second write, after the typed ramp was accepted.
    const Case cases[] = {
        {{false, false, true}, 0, 0}, {{false, false, true}, 0, 1}, {{false, false, true}, 0, 2},
        {{false, false, true}, 0, 3}, {{true, false, false}, 0, 2}, {{false, true, false}, 1, 3},
    };
    // All ramps start equal, so one value, 256000, is expected everywhere after the put-back, and
    // any 384000 left in the drive stands out.
    const qint32 held = 1000 * rpm_s;
    for (const Case& c : cases) {
        for (const char* o : objects)
            set_drive(o, held);
        g.ramp_switches = {c.links[0], c.links[1], c.links[2], false, false, false};
        open();
        clear_wire();
        // Set only after opening, so the first read and the applying of the link run undisturbed.
        refuse(objects[c.refused], "w");
        Tscrollnumber* typed = c.typed == 0 ? dlg->in_n_r1 : dlg->in_n_r2;
        type(typed, "1500");
        settle();
        const QString where = QStringLiteral("typed r%1, r%2 refused").arg(c.typed + 1).arg(c.refused + 1);
        for (const char* o : objects)
            EXPECT_EQ(drive_value(o), held) << where.toStdString() << ": " << o;
        // Nothing that followed the refusal went out with the new value.
        const QStringList lines = wire();
        // A refused write still appears on the wire, which marks the place where the change has to
        // stop.
        const int refused_at = static_cast<int>(lines.indexOf(line("ow:", objects[c.refused], 1500 * rpm_s)));
        ASSERT_GE(refused_at, 0) << where.toStdString() << " " << lines.join(' ').toStdString();
        // Writes of the old value are allowed here, since they put back the ramps accepted before
        // the refusal.
        for (int i = refused_at + 1; i < lines.size(); ++i)
            for (const char* o : objects)
                EXPECT_NE(lines[i], line("ow:", o, 1500 * rpm_s)) << where.toStdString() << ": " << i;
        // The inputs must go back too, or the window would show 1500 while the drive holds 1000.
        for (Tscrollnumber* s : {dlg->in_n_r1, dlg->in_n_r2, dlg->in_n_r3, dlg->in_n_r4})
            EXPECT_DOUBLE_EQ(s->Value(), 1000.0) << where.toStdString() << ": " << s->objectName().toStdString();
        boxes.expect(QStringLiteral("restored"));
        dlg->CancelBtnClick();
        ASSERT_TRUE(run_until_closed("sollrampe"));
        // Cancel must not bring the refused value back in.
        for (const char* o : objects)
            EXPECT_EQ(drive_value(o), held) << where.toStdString() << ", after Cancel: " << o;
    }
}

// A ramp the drive did not give is no value to copy: a link ticked by the user, or on since the
// last opening, writes nothing into the others, and a box says so when the user ticks it.
TEST_F(SollrampeTest, ALinkNeverCopiesARampTheDriveDidNotGive)
{
    struct Case {
        const char* name;
        bool on_at_opening;
        // A pointer to member, because each case opens a window of its own after this table is
        // built.
        QCheckBox* TSWI_DLG::*box;
    };
    const Case cases[] = {
        {"all equal ticked", false, &TSWI_DLG::ucb_n_r1_r2_r3_r4},
        {"r3 = r1 ticked", false, &TSWI_DLG::ucb_n_r1_r3},
        {"all equal on at the opening", true, &TSWI_DLG::ucb_n_r1_r2_r3_r4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.ramp_switches = {false, false, c.on_at_opening, false, false, false};
        refuse("ssel_n_acc_pos", "r");
        boxes.allow("Error when reading communication object");
        open();
        // Without an unread r1 the checks below would prove nothing about the link.
        ASSERT_TRUE(dlg->in_n_r1->unread());
        clear_wire();
        if (!c.on_at_opening) {
            boxes.expect("the link copies nothing");
            click(dlg->*c.box);
            settle();
            EXPECT_TRUE(boxes.all_consumed());
        }
        // Gives a late write time to show before the wire is checked.
        idle(20);
        for (const QString& l : wire())
            EXPECT_FALSE(l.startsWith("ow:")) << l.toStdString();
        EXPECT_EQ(drive_value("ssel_n_dec_pos"), 2000 * rpm_s);
        EXPECT_EQ(drive_value("ssel_n_acc_neg"), 3000 * rpm_s);
        EXPECT_EQ(drive_value("ssel_n_dec_neg"), 4000 * rpm_s);
        // Lifted before the window closes, so that the refusal does not reach into the next case.
        refuse_nothing("ssel_n_acc_pos");
        boxes.allow(QString());
        click(dlg->CancelBtn);
        ASSERT_TRUE(run_until_closed("sollrampe"));
        g.ramp_switches = {false, false, false, false, false, false};
    }
}

TEST_F(SollrampeTest, LinkBoxesExcludeEachOtherAndSetTheReadOnlyInputs)
{
    open();
    click(dlg->ucb_n_r1_r2_r3_r4);
    EXPECT_TRUE(dlg->in_n_r2->ReadOnly());
    EXPECT_TRUE(dlg->in_n_r4->ReadOnly());
    // Ticking a second link unticks the first and frees the inputs that only the first one had
    // locked.
    click(dlg->ucb_n_r1_r3);
    EXPECT_FALSE(dlg->ucb_n_r1_r2_r3_r4->isChecked());
    EXPECT_FALSE(dlg->in_n_r2->ReadOnly()) << "r2 and r4 are editable again";
    EXPECT_FALSE(dlg->in_n_r4->ReadOnly());
    EXPECT_TRUE(dlg->in_n_r3->ReadOnly());
    settle();
    EXPECT_EQ(drive_value("ssel_n_acc_neg"), 1000 * rpm_s) << "r3 took r1";
    // Unticking a link does not undo its copy: r2 is editable again but keeps 1000 instead of its
    // former 2000.
    EXPECT_EQ(drive_value("ssel_n_dec_pos"), 1000 * rpm_s) << "all equal had copied r1 before";
}

// The switches are the program's (written to the settings file at its exit): OK stores them,
// the next opening applies them. Two switches stored on together come out normalised.
TEST_F(SollrampeTest, LinkSwitchesAreKeptNormalisedForTheNextOpening)
{
    // Both groups of three hold two switches that are on. The later one wins in each: the third
    // entry stays over the first, the sixth over the fourth.
    g.ramp_switches = {true, false, true, true, false, true};
    open();
    EXPECT_FALSE(dlg->ucb_n_r1_r3->isChecked());
    EXPECT_TRUE(dlg->ucb_n_r1_r2_r3_r4->isChecked());
    click(dlg->OKBtn);
    ASSERT_TRUE(run_until_closed("sollrampe"));
    // Compared only after the window has closed, when OK has stored the switches.
    EXPECT_EQ(g.ramp_switches, (std::array<bool, 6>{false, false, true, false, false, true}));
    open();
    EXPECT_TRUE(dlg->ucb_n_r1_r2_r3_r4->isChecked());
    EXPECT_TRUE(dlg->in_n_r3->ReadOnly());
}

TEST_F(SollrampeTest, CancelAfterALinkClickWritesTheFourRampsBackAndTheSwitches)
{
    open();
    click(dlg->ucb_n_r2_r4);
    settle();
    // r4 took the 2000 of r2 in place of its own 4000.
    EXPECT_EQ(drive_value("ssel_n_dec_neg"), 2000 * rpm_s);
    clear_wire();
    boxes.expect("Old values are restored!");
    click(dlg->CancelBtn);
    ASSERT_TRUE(run_until_closed("sollrampe"));
    // All four ramps are written back in the order r1 to r4, although the link changed only r4.
    EXPECT_EQ(wire(), with_read_back({line("ow:", "ssel_n_acc_pos", 1000 * rpm_s), line("ow:", "ssel_n_dec_pos", 2000 * rpm_s),
                                   line("ow:", "ssel_n_acc_neg", 3000 * rpm_s), line("ow:", "ssel_n_dec_neg", 4000 * rpm_s)}));
    // The ticked link is dropped as well, so the next opening does not apply it again.
    EXPECT_EQ(g.ramp_switches, (std::array<bool, 6>{}));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(SollrampeTest, CancelWithoutAChangeClosesAtOnce)
{
    open();
    clear_wire();
    click(dlg->CancelBtn);
    ASSERT_TRUE(run_until_closed("sollrampe"));
    // Neither a write nor a read: with nothing changed there is nothing to restore.
    EXPECT_TRUE(wire().isEmpty());
}

// A value typed and OK pressed before its write: OK waits until it is written and read back.
TEST_F(SollrampeTest, OkWritesWhatWasTypedFirst)
{
    open();
    clear_wire();
    dlg->in_n_r1->setFocus();
    dlg->in_n_r1->selectAll();
    QTest::keyClicks(dlg->in_n_r1, "1200");
    QTest::keyClick(dlg->in_n_r1, Qt::Key_Return);
    // Pressed with no idle pass after the Return key, so the typed value is still waiting to be
    // written.
    dlg->OKBtn->click();
    ASSERT_TRUE(run_until_closed("sollrampe"));
    EXPECT_EQ(drive_value("ssel_n_acc_pos"), 1200 * rpm_s);
    // Both the write of 1200 * 256 = 307200 and its read-back come before the window closes.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "ssel_n_acc_pos", 1200 * rpm_s), line("or:", "ssel_n_acc_pos")}));
}

}  // namespace
}  // namespace tvx::test
