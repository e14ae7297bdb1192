// The position-controller and signal-thresholds windows beyond the setup-window engine: their
// values in the user's units (two unit settings, shown and written), signed writes, the
// delays as the drive counts them, the speed range inside the program's velocity input limit,
// the page the opener chooses and the following-error button of the position controller.
#include "core/phys_units_neu.h"
#include "setup/lageregdlg.h"
#include "setup/meldungdlg.h"
#include "setup/setupopeners.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

namespace tvx::test {
namespace {

// A unit setting: rotational standard, or translational with 4 mm per motor revolution.
struct Units {
    const char* name;
    bool translational;
};

// Only the position unit gets the 4 mm; speed keeps the factor of the standard setting. That is
// why 1500 r/min appears as 25 (1500 / 60) in the translational case, with no 4 in it.
void apply(TPhys_Units_Neu& u, const Units& units)
{
    if (!units.translational) {
        u.set_rotational_std(true);
        return;
    }
    u.set_translational_std(true);
    rec_phys_units x = u.get_unit_rec(quantity_x);
    // Numerator 1 over divisor 4 is a quarter revolution per unit, so 65536 counts show as 4.0.
    x.numerator = 1;
    x.divisor = 4;
    u.set_unit_rec(quantity_x, x);
}

class PositionWindowsTest : public SetupWindowTest {
protected:
    template <class W>
    W* open(const char* task, const std::function<bool()>& opener)
    {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The result may therefore be null and callers must check it.
        EXPECT_TRUE(opener());
        auto* w = qobject_cast<W*>(tasks.find(QString::fromLatin1(task)));
        EXPECT_TRUE(w);
        if (w)
            settle(w);
        return w;
    }
    void settle(TSetupForm* w)
    {
        idle(2);
        ASSERT_TRUE(run_until([&] {
            if (w->get_state() != prog_update || w->what_ctr != 0)
                return false;
            // A typed value that is not yet taken over keeps its input marked as changed. Without
            // this check settle() could return before the write and the drive would still hold the
            // old value.
            for (QWidget* c : w->findChildren<QWidget*>())
                if (auto* in = dynamic_cast<TDriveInput*>(c); in && in->changed())
                    return false;
            return std::none_of(w->reread_pending.begin(), w->reread_pending.end(), [](bool p) { return p; });
        }));
    }
    void close(TSetupForm* w, const char* task)
    {
        // Closes with OK so the written values stay, and waits until the window is gone so the
        // next round opens a new one.
        w->OKBtnClick();
        ASSERT_TRUE(run_until_closed(QString::fromLatin1(task)));
    }
};

// One unit setting: drive values, what the window shows, what it writes for an entry.
struct UnitCase {
    Units units;
    double speed_shown;     // drive 6144000 (1500 r/min)
    const char* speed_typed;
    // 4096 counts per r/min: 1000 gives 4096000. In the translational row 10 stands for 600 r/min,
    // giving 2457600.
    qint32 speed_written;
    double pos_shown;       // drive 65536 (one motor revolution)
    const char* pos_typed;
    // 65536 counts per revolution: 0.25 gives 16384, and 1.5 mm is 0.375 revolution, giving 24576.
    qint32 pos_written;
};

const UnitCase k_unit_cases[] = {
    {{"rotational", false}, 1500.0, "1000", 4096000, 1.0, "0.25", 16384},
    {{"translational", true}, 25.0, "10", 2457600, 4.0, "1.5", 24576},
};

TEST_F(PositionWindowsTest, PositionControllerShowsAndWritesInTheUsersUnits)
{
    for (const UnitCase& c : k_unit_cases) {
        SCOPED_TRACE(c.units.name);
        apply(*g.phys_units_neu, c.units);
        set_drive("posc_ctrl_gain", 0x18000);  // 1.5
        // The label beside the input shows the drive's internal value, which the emulator keeps
        // apart from the set value, so both are given.
        drive.set_intern_value("posc_ctrl_gain", 0x18000);
        set_drive("posc_n_lim_pos", 6144000);
        set_drive("posc_x_dead_rng_pos", 65536);
        auto* w = open<TLageregDlg>("lagereg", [] { return menu_lagereg(0); });
        ASSERT_TRUE(w);
        EXPECT_EQ(w->in_verstaerkung->text(), "1.50");
        EXPECT_EQ(w->lab_ist_verstaerkung->text(), "  1.50");
        EXPECT_DOUBLE_EQ(w->in_korrspeed->Value(), c.speed_shown);
        EXPECT_TRUE(w->in_korrspeed->text().endsWith(QLatin1Char(' ') + g.phys_units_neu->get_unit_string(quantity_n)));
        EXPECT_FALSE(g.phys_units_neu->get_unit_string(quantity_n).isEmpty()) << w->in_korrspeed->text().toStdString();
        EXPECT_DOUBLE_EQ(w->in_totbereich_pos->Value(), c.pos_shown);
        // The dead range is shown two decimals finer than the unit setting asks for.
        EXPECT_EQ(w->in_totbereich_pos->Fraktal(), g.phys_units_neu->get_unit_decimals(quantity_x) + 2);
        type(w->in_korrspeed, c.speed_typed);
        settle(w);
        type(w->in_totbereich_pos, c.pos_typed);
        settle(w);
        EXPECT_EQ(drive_value("posc_n_lim_pos"), c.speed_written);
        EXPECT_EQ(drive_value("posc_x_dead_rng_pos"), c.pos_written);
        close(w, "lagereg");
    }
}

TEST_F(PositionWindowsTest, SignalThresholdsShowAndWriteInTheUsersUnits)
{
    // Raw counts, 6000 * 4096. The limit has to lie above the 1500 r/min used below, since it
    // bounds the speed fields.
    g.phys_units_neu->set_input_max_n_raw(24576000);  // 6000 r/min
    for (const UnitCase& c : k_unit_cases) {
        SCOPED_TRACE(c.units.name);
        apply(*g.phys_units_neu, c.units);
        set_drive("spdc_n_target_speed", 6144000);
        // Same value as the target speed, so a write that strayed into the tolerance would show in
        // the check after typing.
        set_drive("spdc_n_target_win_speed", 6144000);
        set_drive("posc_x_target_win_pos", 65536);
        set_drive("posc_x_diff_lim_pos", 65536);
        // Page 5 is only the page in front; the fields on the other pages are filled and can be
        // written as well.
        auto* w = open<TForm_Meldung>("meldung", [] { return menu_meldung(5); });
        ASSERT_TRUE(w);
        EXPECT_DOUBLE_EQ(w->in_dreh_ziel->Value(), c.speed_shown);
        EXPECT_DOUBLE_EQ(w->in_dreh_ziel_tol->Value(), c.speed_shown);
        EXPECT_DOUBLE_EQ(w->in_ziel_poswinkel->Value(), c.pos_shown);
        EXPECT_DOUBLE_EQ(static_cast<double>(w->in_schlepp_pos->Value()), c.pos_shown);
        type(w->in_dreh_ziel, c.speed_typed);
        settle(w);
        type(w->in_ziel_poswinkel, c.pos_typed);
        settle(w);
        type(w->in_schlepp_pos, c.pos_typed);
        settle(w);
        EXPECT_EQ(drive_value("spdc_n_target_speed"), c.speed_written);
        EXPECT_EQ(drive_value("spdc_n_target_win_speed"), 6144000) << "only the changed value is written";
        EXPECT_EQ(drive_value("posc_x_target_win_pos"), c.pos_written);
        EXPECT_EQ(drive_value("posc_x_diff_lim_pos"), c.pos_written);
        close(w, "meldung");
    }
}

TEST_F(PositionWindowsTest, DelaysAreCountedAsTheDriveCountsThem)
{
    // 10000 counts make one millisecond, so the extra count is 0.0001 ms and vanishes in the one
    // decimal shown.
    set_drive("posc_x_target_time", 25001);  // one count above 2.5 ms
    drive.set_intern_value("posc_x_target_time", 25001);
    auto* w = open<TForm_Meldung>("meldung", [] { return menu_meldung(2); });
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(w->in_ziel_time->Value(), 2.5);
    EXPECT_EQ(w->ist_ziel_time->text(), "   2.5 ms");
    // The entry is rounded, not cut: 3.56 becomes 3.6 and is written as 36000; cutting would give
    // 35000.
    type(w->in_ziel_time, "3.56");  // the field takes one decimal
    settle(w);
    EXPECT_EQ(drive_value("posc_x_target_time"), 36000);
    // The write is followed by a read of the internal value, which feeds the actual-value label
    // checked next.
    EXPECT_EQ(wire().mid(wire().size() - 2),
              (QStringList{line("ow:", "posc_x_target_time", 36000), line("oi:", "posc_x_target_time")}));
    // The drive counts whole controller cycles: 3.625 ms.
    EXPECT_EQ(w->ist_ziel_time->text(), "   3.6 ms");
}

TEST_F(PositionWindowsTest, SpeedRangeStaysInsideTheVelocityInputLimit)
{
    // In r/min, unlike the raw setter used above. The lower of the two limits must win, so the
    // fields end at 3000 and not at 6000.
    g.phys_units_neu->set_input_max_n(3000);  // the drive allows 6000 r/min
    auto* w = open<TForm_Meldung>("meldung", [] { return menu_meldung(1); });
    ASSERT_TRUE(w);
    for (Tscrollnumber* field : {w->in_dreh_ziel, w->in_dreh_ziel_tol})
        EXPECT_DOUBLE_EQ(field->MaxValue(), 3000.0);
    // The declared speed has a direction; the window around it is a size.
    EXPECT_DOUBLE_EQ(w->in_dreh_ziel->MinValue(), -3000.0);
    EXPECT_DOUBLE_EQ(w->in_dreh_ziel_tol->MinValue(), 0.0);
}

TEST_F(PositionWindowsTest, OpenerChoosesThePageOfANewWindowOnly)
{
    struct Case {
        int page;
        const char* shown;
    };
    // Page 0 comes right after page 5 and shows the same tab; the order of the cases matters if
    // one is added.
    for (const Case& c : {Case{1, "tab_drehzahl"}, Case{2, "tab_zielpos"}, Case{5, "tab_schlepp"}, Case{0, "tab_schlepp"}}) {
        SCOPED_TRACE(c.page);
        auto* w = open<TForm_Meldung>("meldung", [&] { return menu_meldung(c.page); });
        ASSERT_TRUE(w);
        EXPECT_EQ(w->PageControl->currentWidget()->objectName(), c.shown);
        // Asks for a page other than the current one while the window is open. The opener returns
        // false for an existing window, and the page must not move.
        EXPECT_FALSE(menu_meldung(c.page == 1 ? 2 : 1)) << "the open window comes to the front";
        EXPECT_EQ(w->PageControl->currentWidget()->objectName(), c.shown);
        close(w, "meldung");
    }
}

TEST_F(PositionWindowsTest, FollowingErrorButtonOpensThresholdsEvenWhileTheWindowIsReset)
{
    // The button reaches the thresholds window through the registered openers, so they must exist
    // before the click.
    register_setup_openers();
    auto* w = open<TLageregDlg>("lagereg", [] { return menu_lagereg(0); });
    ASSERT_TRUE(w);
    w->reset();
    // Proves that the reset has locked the inputs; otherwise the enabled button below would say
    // nothing about the reset state.
    EXPECT_FALSE(w->in_verstaerkung->isEnabled());
    ASSERT_TRUE(w->but_meldung->isEnabled());
    w->but_meldung->click();
    auto* m = qobject_cast<TForm_Meldung*>(tasks.find("meldung"));
    ASSERT_TRUE(m);
    // The button leads straight to the following-error page, not to whichever page comes first.
    EXPECT_EQ(m->PageControl->currentWidget(), m->tab_schlepp);
}

TEST_F(PositionWindowsTest, CancelOfThePositionControllerAfterAWriteRestoresInItsOrder)
{
    set_drive("posc_n_lim_pos", 4096);
    set_drive("posc_x_dead_rng_pos", 100);
    auto* w = open<TLageregDlg>("lagereg", [] { return menu_lagereg(0); });
    ASSERT_TRUE(w);
    // Changes the speed limit from 4096 (1 r/min) to 40960, so Cancel has something to undo.
    type(w->in_korrspeed, "10");
    settle(w);
    clear_wire();
    boxes.expect("Old values are restored!");
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("lagereg"));
    // All three opening values go back, not just the changed one: gain, dead range, then speed
    // limit, each with its read-back. The gain was not set by this test; 65536 is 1.0 in its
    // scale.
    EXPECT_EQ(wire(), with_read_back({line("ow:", "posc_ctrl_gain", 65536), line("ow:", "posc_x_dead_rng_pos", 100),
                                   line("ow:", "posc_n_lim_pos", 0x1000)}));
    EXPECT_EQ(drive_value("posc_n_lim_pos"), 4096);
}

}  // namespace
}  // namespace tvx::test
