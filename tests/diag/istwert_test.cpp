// The actual-values window on real widgets against the emulator's running drive: panels from
// the menu checks, values in display units, setpoints by operating mode, temperatures by
// sensor kind, the I²t gauges' latches.
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "diag/diagopeners.h"
#include "diag/istwert.h"
#include "emulator/livedrive.h"
#include "support/drivewindow.h"
#include "ui/indicators.h"
#include "ui/openers.h"
#include "ui/tasklist.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

namespace tvx::test {
namespace {

// Drives the real actual-values window against an emulated running drive and checks what it
// displays and which reads it sends. A test sets the drive's values, the unit table, the menu
// flags or the operating mode, opens the window, and lets its update cycle run through full_pass
// before it looks at labels, colours or the recorded wire. The menu, units and mode live in the
// global g, so SetUp puts them back to a known state before a test. A change to them is followed
// by opening or resetting the window, while a changed drive value needs only further passes.
class IstwertTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be asked
        // for here before the drive is used.
        if (HasFatalFailure())
            return;
        register_diag_openers();
        // A new unit table per test, because some tests overwrite its records.
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.actual_value_menu.fill(true);
        g.actual_value_menu[TGlob::ai_p_q_act] = false;
        g.opmode = TGlob::opmode_speed;
        live = drive.model<emu::LiveDrive>();
        ASSERT_NE(live, nullptr);
    }

    // Null when the task is not there or is of another type.
    TIstwert* window() const { return dynamic_cast<TIstwert*>(tasks.find(QStringLiteral("istanzeige"))); }
    // Records a missing window as a failure and still returns the null, since ASSERT cannot be
    // used in a function that returns a value.
    TIstwert* open()
    {
        open_task(QStringLiteral("istanzeige"), true);
        TIstwert* w = window();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // One full pass of the cycle after now.
    void full_pass(TIstwert* w)
    {
        // Waits for the counter to reach 1000 and then to leave 1000 and 1001, so it returns with
        // a new round begun. A call made in the middle of a round sees only the rest of it; two
        // calls in a row span a whole one. A failed ASSERT here leaves only this helper, not the
        // test.
        ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update && w->what_ctr == 1000; }));
        ASSERT_TRUE(run_until([&] { return w->what_ctr != 1000 && w->what_ctr != 1001; }));
    }
    // Builds the text as the window must: the number right-aligned in at least six places with the
    // unit's decimals, a blank, then the unit. With one decimal, 12.5 gives two blanks, 12.5, a
    // blank and the unit.
    QString speed_text(double display) const
    {
        const TPhys_Units_Neu& u = *g.phys_units_neu;
        return QString::asprintf("%6.*f ", static_cast<int>(u.get_unit_decimals(quantity_n)), display) +
               u.get_unit_string(quantity_n);
    }

    emu::LiveDrive* live = nullptr;
};

TEST_F(IstwertTest, ValuesFollowTheRunningDriveInDisplayUnits)
{
    // A long positioning move at 1000 r/min: the motor runs up and stays at that speed.
    const qint32 speed = 4096 * 1000;
    // The target must be far enough for the move to outlast the passes below, which expect the
    // position still to change; 65536 * 5000 = 327680000 fits in 32 bits.
    ASSERT_TRUE(drive.set_value_in_set("posi_bus0_x_end_h", 0, 65536 * 5000));
    ASSERT_TRUE(drive.set_value_in_set("posi_bus0_v_max", 0, speed));
    ASSERT_TRUE(drive.set_value_in_set("posi_bus0_a_acc", 0, 25600000));
    ASSERT_TRUE(drive.set_value_in_set("posi_bus0_a_dec", 0, 25600000));
    live->set_enabled(true);
    set_drive("rs232_kommando", 33);
    TIstwert* w = open();
    full_pass(w);
    // Time for the motor to run up; the pass after it brings readings taken at speed.
    idle(200);
    full_pass(w);
    EXPECT_EQ(w->windowTitle(), "Actual values");
    const double shown = w->lab1_speed_act->text().trimmed().split(' ').first().toDouble();
    const double expected = g.phys_units_neu->calc_to_display(quantity_n, speed);
    EXPECT_NEAR(shown, expected, std::abs(expected) * 0.01) << w->lab1_speed_act->text().toStdString();
    // The expected text is rebuilt from the number just parsed, so width, decimals and unit are
    // checked exactly although the speed itself is only known to within 1 %.
    EXPECT_EQ(w->lab1_speed_act->text(), speed_text(shown));
    // The position moves on from pass to pass.
    const QString pos = w->lab1_pos->text();
    idle(50);
    full_pass(w);
    EXPECT_NE(w->lab1_pos->text(), pos);
    EXPECT_TRUE(w->lab1_zwikreis->text().endsWith(" V"));
    EXPECT_NEAR(w->lab1_zwikreis->text().trimmed().split(' ').first().toDouble(), 560, 5);
    // The current's text has a blank after its unit, the DC bus voltage's has none.
    EXPECT_TRUE(w->lab1_curr_A->text().endsWith(" A "));

    // Other display units: after the reset the same drive value shows in them.
    live->hold("ssel_n_ref", speed);
    tasks.reset_task(QStringLiteral("istanzeige"));
    full_pass(w);
    const double ref = g.phys_units_neu->calc_to_display(quantity_n, speed);
    // An exact comparison is possible here because the setpoint is held and does not move with the
    // drive.
    EXPECT_EQ(w->lab1_speed_ref->text(), speed_text(ref));
    rec_phys_units s = g.phys_units_neu->get_unit_rec(quantity_n);
    // The numerator divides the shown value, so 2 to 1 halves it; the expected ref / 2 relies on
    // the record having had a ratio of 1 before.
    s.numerator = 2;
    s.divisor = 1;
    g.phys_units_neu->set_unit_rec(quantity_n, s);
    tasks.reset_task(QStringLiteral("istanzeige"));
    full_pass(w);
    EXPECT_EQ(w->lab1_speed_ref->text(), speed_text(ref / 2));
}

// A value whose text does not fit its field (a huge value, or many decimals after a parameter
// download) shows as a number with fewer digits, never as the last digits of a long text.
// A value whose read the drive refuses shows no number (the last one would pass for live), the
// reason as its tip; once the drive gives it again, it shows again.
TEST_F(IstwertTest, ARefusedValueShowsNoNumberUntilTheDriveGivesItAgain)
{
    struct Case {
        const char* object;
        // A pointer to member rather than to a label, because each round opens a new window with
        // new labels.
        QLabel* TIstwert::*label;
    };
    for (const Case c : {Case{"ssel_n_act_disp", &TIstwert::lab1_speed_act}, Case{"ssel_n_ref", &TIstwert::lab1_speed_ref},
                         Case{"currc_i_q_act", &TIstwert::lab1_curr_A}, Case{"psel_x_act", &TIstwert::lab1_pos},
                         Case{"ioh_uzk_volt", &TIstwert::lab1_zwikreis}}) {
        SCOPED_TRACE(c.object);
        TIstwert* w = open();
        full_pass(w);
        // Without a text beforehand, the empty label after the refusal would prove nothing.
        ASSERT_FALSE((w->*c.label)->text().isEmpty());
        drive.set_error_answer(c.object, 2, -1, "r");
        // The first call may only finish a round that read the value before the refusal; the
        // second covers a whole round after it.
        full_pass(w);
        full_pass(w);
        EXPECT_TRUE((w->*c.label)->text().isEmpty()) << (w->*c.label)->text().toStdString();
        EXPECT_FALSE((w->*c.label)->toolTip().isEmpty());
        drive.clear_error_answer(c.object);
        full_pass(w);
        full_pass(w);
        EXPECT_FALSE((w->*c.label)->text().isEmpty());
        EXPECT_TRUE((w->*c.label)->toolTip().isEmpty());
        tasks.close_task(QStringLiteral("istanzeige"));
        // The task must be gone before the next round, or open() could find the old window.
        ASSERT_TRUE(run_until([&] { return !tasks.task_exists(QStringLiteral("istanzeige")); }));
    }
}

TEST_F(IstwertTest, LargeValuesShowAsNumbersInTheirFields)
{
    struct Case {
        const char* name;
        std::int32_t numerator, divisor, decimals;
        // The largest value, 65536 * 30000 = 1966080000, is still below the 32-bit limit of
        // 2147483647.
        qint32 raw;
    };
    const Case cases[] = {
        {"many decimals", 1, 1, 16, 65536 * 3},
        {"huge value", 1, 2000000000, 3, 65536 * 30000},
        {"huge negative value", 1, 2000000000, 3, -65536 * 30000},
        {"ordinary", 1, 1, 3, 65536 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the present record, so that fields the case does not name keep their values.
        rec_phys_units s = g.phys_units_neu->get_unit_rec(quantity_x);
        s.numerator = c.numerator;
        s.divisor = c.divisor;
        s.decimals = c.decimals;
        g.phys_units_neu->set_unit_rec(quantity_x, s);
        live->hold("psel_x_act", c.raw);
        TIstwert* w = open();
        // From the second case on the window is already open, so the reset makes it take up the
        // new unit record.
        tasks.reset_task(QStringLiteral("istanzeige"));
        full_pass(w);
        full_pass(w);
        QLabel* field = w->lab1_pos;
        const QString text = field->text();
        // Measured in the label's own font, so the check holds whatever font the machine provides.
        EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(text), field->contentsRect().width()) << text.toStdString();
        const QString unit = g.phys_units_neu->get_unit_string(quantity_x);
        EXPECT_TRUE(text.endsWith(unit)) << text.toStdString();
        bool ok = false;
        const double shown = text.trimmed().split(' ').first().toDouble(&ok);
        ASSERT_TRUE(ok) << text.toStdString();
        const double expected = g.phys_units_neu->calc_to_display(quantity_x, c.raw);
        // Dropped digits may cost 0.1 %: an expected 3 may be off by 0.003. The small constant
        // keeps the tolerance above zero for an expected 0.
        EXPECT_NEAR(shown, expected, std::abs(expected) * 1e-3 + 1e-9) << text.toStdString();
        // Only a value that fits must keep the regular format, so only this case compares the
        // whole text.
        if (std::string(c.name) == "ordinary") {
            EXPECT_EQ(text, QString::asprintf("%6.3f ", expected) + unit);
        }
    }
}

TEST_F(IstwertTest, PanelsFollowTheMenuAndHiddenPanelsAreNotRead)
{
    g.actual_value_menu.fill(false);
    g.actual_value_menu[TGlob::ai_zwikreis] = true;
    TIstwert* w = open();
    full_pass(w);
    // isVisibleTo asks whether a panel would show with its window, so the result does not depend
    // on the window being on the screen.
    for (int i = 0; i < TIstwert::p_count; ++i)
        EXPECT_EQ(w->panels[static_cast<std::size_t>(i)]->isVisibleTo(w), i == TIstwert::p_zwikreis) << i;
    // Cleared after a first pass, so that the reads of the opening do not count.
    clear_wire();
    full_pass(w);
    // Only the error word and the DC bus.
    for (const QString& l : wire())
        EXPECT_TRUE(l.startsWith("or:0809") || l.startsWith("or:0900")) << l.toStdString();

    // No panel at all: only the margin, and every pass reads the error word alone.
    g.actual_value_menu.fill(false);
    tasks.reset_task(QStringLiteral("istanzeige"));
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    // The width the window has beyond a panel gives the margin in pixels. The expected height uses
    // integer division step by step: m = 16 gives 4 / 2 + 4 = 6.
    const int m = w->width() - w->panels[TIstwert::p_speed]->width();
    EXPECT_EQ(w->height(), m / 4 / 2 + m / 4);
    idle(100);
    clear_wire();
    idle(100);
    // Without this the loop below would pass on an empty record.
    ASSERT_FALSE(wire().isEmpty());
    for (const QString& l : wire())
        EXPECT_TRUE(l.startsWith("or:0900")) << l.toStdString();
}

TEST_F(IstwertTest, TorqueControlShowsTheTorqueSetpointInsteadOfTheSpeedSetpoint)
{
    struct Case {
        std::uint8_t opmode;
        bool speed_ref;
    };
    for (const Case c : {Case{TGlob::opmode_torque, false}, Case{TGlob::opmode_position, true}}) {
        SCOPED_TRACE(c.opmode);
        g.opmode = c.opmode;
        TIstwert* w = window() ? window() : open();
        // The second round reuses the open window, which takes up the new operating mode through
        // the reset.
        tasks.reset_task(QStringLiteral("istanzeige"));
        full_pass(w);
        clear_wire();
        full_pass(w);
        EXPECT_EQ(w->speed_setpoint_shown(), c.speed_ref);
        EXPECT_EQ(w->lab1_speed_ref->isVisibleTo(w), c.speed_ref);
        EXPECT_EQ(w->lab1_mom_ref->isVisibleTo(w), !c.speed_ref);
        // The setpoint that is not shown must not be read either, so exactly one of the two
        // addresses may appear.
        EXPECT_EQ(wire().contains("or:0C0A"), c.speed_ref);
        EXPECT_EQ(wire().contains("or:010D"), !c.speed_ref);
    }
}

TEST_F(IstwertTest, MotorTemperatureBySensorKind)
{
    // The raw value counts sixteenths of a degree: 960 is 60 °C.
    live->hold("ioh_mot_temp", 60 * 16);
    set_drive("ioh_mot_temp_max", 60 * 16);
    struct Case {
        quint32 control;
        // 0 leaves the limit of the case before in place.
        qint32 max;
        const char* text;  // "" for the lamp
        // An invalid colour means the background is not checked.
        QColor colour;
    };
    // At the limit the field stays white (960 against 960); one sixteenth above it turns red (960
    // against 959). Both sensor bits together count as no sensor, like neither. The digital sensor
    // must come last, because the lamp check after the loop relies on it.
    const Case cases[] = {
        {0x40, 60 * 16, "    60 °C ", Qt::white},
        {0x40, 60 * 16 - 1, "    60 °C ", Qt::red},
        {0x00, 0, "--", QColor()},
        {0xC0, 0, "--", QColor()},
        {0x80, 0, "", QColor()},
    };
    TIstwert* w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        set_drive("ioh_control", static_cast<qint32>(c.control));
        if (c.max)
            set_drive("ioh_mot_temp_max", c.max);
        full_pass(w);
        if (QString(c.text).isEmpty()) {
            EXPECT_TRUE(w->led_mot_temp->isVisibleTo(w));
            EXPECT_FALSE(w->lab1_temp_motor->isVisibleTo(w));
        } else {
            EXPECT_FALSE(w->led_mot_temp->isVisibleTo(w));
            EXPECT_EQ(w->lab1_temp_motor->text(), c.text);
            if (c.colour.isValid()) {
                EXPECT_EQ(w->lab1_temp_motor->palette().color(QPalette::Window), c.colour);
            }
        }
    }
    // The digital sensor's lamp lights with the motor overtemperature error (bit 2).
    EXPECT_FALSE(w->led_mot_temp->Value());
    // Errors count from 1, so error 3 sets bit 2.
    live->raise_error(3);
    full_pass(w);
    EXPECT_TRUE(w->led_mot_temp->Value());
}

// The wire from the opening on: the first reading, then pass after pass over the shown panels
// in their order (the error word always), whatever the number of idle passes between them.
TEST_F(IstwertTest, EachPassReadsTheShownPanelsInTheirOrder)
{
    struct Case {
        const char* name;
        std::uint8_t opmode;
        quint32 control;  // the motor temperature sensor: 0x40 analog, 0x80 digital, 0 none
        std::vector<int> menu;  // shown panels; empty: every one
        // The error word appears a second time with the digital sensor, whose lamp is fed from it.
        // The order is that of the panels, not of the menu list: the two-panel case names I²t
        // first, yet the temperatures are read first.
        std::vector<const char*> pass;
    };
    const Case cases[] = {
        {"speed control, analog sensor", TGlob::opmode_speed, 0x40, {},
         {"ssel_n_act_disp", "ssel_n_act_ixr", "ssel_n_ref", "currc_i_q_act", "currc_i_q_act", "eeval_enc_phi",
          "errh_err_field_0", "ioh_control", "ioh_mot_temp", "ioh_mot_temp_max", "ioh_power_stage_temp", "psel_x_act",
          "currc_iit_mot_level", "currc_iit_pwr_level", "ioh_uzk_volt"}},
        {"torque control, digital sensor", TGlob::opmode_torque, 0x80, {},
         {"ssel_n_act_disp", "ssel_n_act_ixr", "currc_i_q_act", "currc_i_q_ref", "currc_i_q_act", "eeval_enc_phi",
          "errh_err_field_0", "ioh_control", "errh_err_field_0", "ioh_power_stage_temp", "psel_x_act",
          "currc_iit_mot_level", "currc_iit_pwr_level", "ioh_uzk_volt"}},
        {"positioning, no sensor, two panels", TGlob::opmode_position, 0x00, {TGlob::ai_iit, TGlob::ai_temp},
         {"errh_err_field_0", "ioh_control", "ioh_power_stage_temp", "currc_iit_mot_level", "currc_iit_pwr_level"}},
        {"no panel", TGlob::opmode_speed, 0x40, {TGlob::ai_p_q_act}, {"errh_err_field_0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.opmode = c.opmode;
        set_drive("ioh_control", static_cast<qint32>(c.control));
        // An empty list keeps the SetUp menu. The case without panels therefore has to name an
        // entry, and takes ai_p_q_act, which adds no reads.
        if (!c.menu.empty()) {
            g.actual_value_menu.fill(false);
            for (int m : c.menu)
                g.actual_value_menu[static_cast<std::size_t>(m)] = true;
        }
        // Cleared before the window opens, as the reads of the opening are part of what is
        // compared.
        clear_wire();
        ASSERT_NE(open(), nullptr);
        idle(600);
        QStringList expected{"or:" + address("ioh_mot_temp_max")};
        QStringList pass;
        for (const char* name : c.pass)
            pass << "or:" + address(name);
        const QStringList lines = wire();
        // The opening read and at least three passes: 1 + 3 * 15 = 46 lines for the first case.
        ASSERT_GE(lines.size(), 1 + 3 * pass.size()) << lines.join(' ').toStdString();
        // Whole passes are added until the list is long enough, then it is cut to the recorded
        // length, since the recording may stop inside a pass: 50 lines need 1 + 4 * 15 = 61, cut
        // to 50. The loop ends because no case has an empty pass.
        while (expected.size() < lines.size())
            expected << pass;
        EXPECT_EQ(lines, expected.mid(0, lines.size()));
        open_task(QStringLiteral("istanzeige"), false);
        ASSERT_EQ(window(), nullptr);
        // Back to the SetUp menu for the next case.
        g.actual_value_menu.fill(true);
        g.actual_value_menu[TGlob::ai_p_q_act] = false;
    }
}

TEST_F(IstwertTest, AnIitGaugeThatReachedFullScaleStaysRedUntilZero)
{
    TIstwert* w = open();
    struct Step {
        double percent;
        int shown;
        bool red;
    };
    // The order of the steps is the test: 50 % is red after full scale was reached, and blue once
    // the level has been at 0. A level of 150 % shows as 100.
    for (const Step s : {Step{150, 100, true}, Step{50, 50, true}, Step{0, 0, false}, Step{50, 50, false}}) {
        SCOPED_TRACE(s.percent);
        // 65536 stands for 100 %, so 50 % is about 32768.
        live->hold("currc_iit_mot_level", static_cast<qint32>(s.percent * 655.36));
        full_pass(w);
        EXPECT_EQ(w->gau_iit_mot->value(), s.shown);
        EXPECT_EQ(w->gau_iit_mot->palette().color(QPalette::Highlight), s.red ? QColor(Qt::red) : QColor(Qt::blue));
    }
}

}  // namespace
}  // namespace tvx::test
