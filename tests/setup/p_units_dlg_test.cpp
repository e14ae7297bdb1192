// The display-units dialog on real widgets against the drive emulator, through the
// communication processor: unit choices, gear, feed, time bases, direct factors, OK, cancel.
#include "setup/p_units_dlg.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/textfile.h"
#include "setup/grundkonfigdlg.h"
#include "setup/limitsdlg.h"
#include "setup/motdatdlg.h"
#include "setup/setupopeners.h"
#include "support/drivewindow.h"
#include "support/faultmodels.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/scrollnumber.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <numbers>

namespace tvx::test {
namespace {

// One factor group as the drive holds it.
struct Group {
    // The factor num/den turns one display unit into revolutions for position, and into r/min or
    // r/min per second for speed and acceleration. The defaulted comparison covers the five
    // members, so 2/2 and 1/1 count as different groups: a test that compares whole groups also
    // pins the reduced form of the fraction.
    qint32 dim = 0, notation = 0, num = 1, den = 1, dec = 0;
    bool operator==(const Group&) const = default;
};

// GoogleTest finds this by argument lookup and uses it in failure messages; without it a mismatch
// of two groups would print as raw bytes.
void PrintTo(const Group& g, std::ostream* os)
{
    *os << "{" << g.dim << "," << g.notation << "," << g.num << "/" << g.den << ",dec " << g.dec << "}";
}

// These are the starting units of most tests. With revolutions, r/min and r/min/s the factors are
// 1/1, because they are the units the factors refer to.
const Group k_rev{40, -3, 1, 1, 3}, k_rpm{11, 103, 1, 1, 3}, k_rpm_s{61, 75, 1, 1, 0};
// One revolution counts as 1 mm here, so 1 mm/s is 60 mm per minute and therefore 60 r/min, which
// gives the 60/1 for speed and likewise for acceleration.
const Group k_mm{1, -6, 1, 1, 3}, k_mm_s{13, -6, 60, 1, 3}, k_mm_s2{62, -3, 60, 1, 0};

// The index q runs through the whole file in this order: 0 position, 1 speed, 2 acceleration. The
// letter is the middle part of the drive's object names, and the units service takes the same
// index.
const char* const k_letters[3] = {"x", "n", "a"};

// Stands in for the basic configuration so its resets can be counted.
class GrundkonfigProbe : public tUpdateForm {
public:
    // The probe takes part in the idle loop but has no work of its own; only win_reset leaves a
    // trace, in the counter the test reads.
    std::uint8_t ser_Update() override { return 0; }
    void win_reset() override { ++resets; }
    void set_strings() override {}
    int resets = 0;
};

// The fixture keeps two holders of the units side by side, the drive emulator and the program's
// units service. Tests change them through the dialog and compare both, since a change that
// reaches only one of them would make the program scale with the wrong factors.
class PUnitsTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        // A fatal assertion in the base class only returns from the base SetUp, so the check after
        // this call is needed to stop the rest from running on a half-built fixture.
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_setup_openers();
        // Names the missing object at once if the emulator's object list lacks it, instead of
        // letting later comparisons fail for an unclear reason.
        for (const char* name : {"rs232_unit_x_var_i", "rs232_unit_a_decimals", "rs232_para_conf", "srvc_commiss_state"})
            ASSERT_TRUE(drive.has_object(name)) << name;
        // Both unit objects are made anew for each test, so no units, torque choice or hex setting
        // carries over. The settings file lies in the test's own directory.
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.phys_units = std::make_unique<TPhys_Units>(dir.filePath("motor.ini"));
        // The common start is a rotary axis without gear (configuration word 0) in standard set 3,
        // with no commissioning step confirmed. Tests that need something else call put_drive
        // again before opening the dialog.
        put_drive(k_rev, k_rpm, k_rpm_s, 0);
        set_drive("srvc_commiss_state", 0);
    }

    // ---- the drive
    QString obj(int q, const char* item) const { return QString("rs232_unit_%1_%2").arg(k_letters[q], item); }
    // Reads the emulator's values directly rather than through the dialog or the service, so the
    // result is what the drive really holds.
    Group drive_group(int q) const
    {
        return {drive_value(obj(q, "var_i")), drive_value(obj(q, "conv_i")), drive_value(obj(q, "numerator")),
                drive_value(obj(q, "divisor")), drive_value(obj(q, "decimals"))};
    }
    // The drive's units, and the units service reading them as the main window does at a
    // connection.
    void put_drive(const Group& x, const Group& n, const Group& a, quint32 conf)
    {
        // Writes each group to the drive and then the same group to the service, so that both
        // agree before the dialog opens. In the configuration word bit 0 makes the axis linear and
        // bit 3 is the gear; for example 1 | (1 << 3) is 9, a linear axis with the gear bit set.
        const Group* groups[3] = {&x, &n, &a};
        for (int q = 0; q < 3; ++q) {
            const Group& gr = *groups[q];
            set_drive(obj(q, "var_i"), gr.dim);
            set_drive(obj(q, "conv_i"), gr.notation);
            set_drive(obj(q, "numerator"), gr.num);
            set_drive(obj(q, "divisor"), gr.den);
            set_drive(obj(q, "decimals"), gr.dec);
            rec_phys_units s;
            s.numerator = gr.num;
            s.divisor = gr.den;
            s.decimals = gr.dec;
            // The record needs the full unit entry, not only the two indices, so it is looked up
            // by dimension, notation and quantity.
            s.unit = g.phys_units_neu->units().get_urec_by_dim(gr.dim, gr.notation, q);
            g.phys_units_neu->set_unit_rec(q, s);
        }
        set_drive("rs232_para_conf", static_cast<qint32>(conf));
    }
    // Brings the service's record into the same form as drive_group, so one expected Group can be
    // compared with both.
    Group service_group(int q) const
    {
        const rec_phys_units s = g.phys_units_neu->get_unit_rec(q);
        return {s.unit.dim_index, s.unit.notation_index, s.numerator, s.divisor, s.decimals};
    }

    // ---- the idle loop
    // The dialog has taken in every change and waits for the user.
    bool waiting() const
    {
        // Step 0 alone is not enough: new factors may still be unsent (apply_pending) and
        // numerators or divisors may still wait to be read back (the reread flags). Only when none
        // of these is left and the state display shows 3 can drive and service be compared.
        return dlg && dlg->get_state() == prog_update && dlg->what_ctr == 0 && !dlg->apply_pending &&
               !dlg->reread_x_num && !dlg->reread_x_den && !dlg->reread_n_num && !dlg->reread_n_den &&
               !dlg->reread_a_num && !dlg->reread_a_den && dlg->state_display()->state() == 3;
    }
    void settle()
    {
        // The loop runs twice before the condition is tested, because the condition may still be
        // true from before the user's action; testing at once could return before the change is
        // picked up.
        idle(2);
        ASSERT_TRUE(run_until([&] { return waiting(); }, 3000)) << "step " << dlg->what_ctr;
    }
    void open(int variant = 0)
    {
        // The dialog is opened through the menu function and then fetched from the task list by
        // name, as the program does it. On return the first reading is complete, including any
        // replacement of units, so boxes that appear while opening must be expected before this
        // call.
        ASSERT_TRUE(menu_p_units(variant));
        dlg = qobject_cast<Tp_units_Dlg*>(tasks.find("p_units"));
        ASSERT_TRUE(dlg);
        settle();
    }
    void wait_closed()
    {
        // The second check uses the QPointer, which turns null only when the dialog object is
        // destroyed. It shows that the window is really gone and not merely hidden or taken off
        // the task list.
        ASSERT_TRUE(run_until_closed("p_units", 3000));
        EXPECT_TRUE(dlg.isNull());
    }

    // ---- the user
    static void type(QLineEdit* field, const QString& text, bool enter = true)
    {
        // Selecting the text first makes the typed keys replace the old value instead of being
        // added to it. Return then commits the entry; with enter set to false it stays
        // uncommitted.
        field->selectAll();
        QTest::keyClicks(field, text);
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
    }
    void choose_unit(int item)
    {
        // Setting the index from code does not make Qt send activated, which it keeps for choices
        // by the user, so the signal is sent by hand afterwards. The order matters, because a
        // handler may read the current index.
        dlg->ucb_units->setCurrentIndex(item);
        emit dlg->ucb_units->activated(item);
    }
    void choose_direct(TUpdateCombobox* box, const QString& name)
    {
        // The lookup is by the full visible text, such as "No unit []", and findText gives -1 when
        // there is no such entry. No activated signal is sent here, so the direct-input boxes have
        // to react to the change of index itself.
        const int i = box->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        box->setCurrentIndex(i);
    }
    // isHidden looks only at the label's own setting. isVisible would also be false when a parent
    // is not shown, for example on a tab page in the background.
    static bool marker(const QLabel* im) { return !im->isHidden(); }

    // A guarded pointer, because the dialog can be destroyed while a test is still running; tests
    // check it after steps that may close the window.
    QPointer<Tp_units_Dlg> dlg;
};

// ---------------------------------------------------------------- standard units

struct StandardCase {
    // choose performs the user's clicks on the open dialog, set is the number of the unit set
    // expected afterwards, and x, n and a are the groups expected in both drive and service.
    const char* name;
    std::function<void(PUnitsTest&)> choose;
    int set;
    Group x, n, a;
    QString summary;
};

class StandardUnits : public PUnitsTest, public ::testing::WithParamInterface<StandardCase> {};

// Each case starts in set 3, makes its choice and waits until it is written. The result is then
// compared in five places: the dialog's set, the drive, the service with its own set number, the
// summary text and the flag that something was written.
TEST_P(StandardUnits, ChoiceWritesTheFactorGroupAndTheService)
{
    const StandardCase& c = GetParam();
    open();
    ASSERT_EQ(dlg->shown_set, 3);
    ASSERT_TRUE(marker(dlg->im_std));
    c.choose(*this);
    settle();

    EXPECT_EQ(dlg->shown_set, c.set);
    const Group want[3] = {c.x, c.n, c.a};
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(drive_group(q), want[q]) << k_letters[q];
        EXPECT_EQ(service_group(q), want[q]) << k_letters[q];
    }
    EXPECT_EQ(g.phys_units_neu->get_pset(), c.set);
    EXPECT_EQ(dlg->lab_units->text(), c.summary);
    EXPECT_TRUE(dlg->written);
    // Windows that show values in display units read them again.
    EXPECT_TRUE(glob_env->resets.contains("istanzeige"));
}

// The factors follow from the units: 1° is 1/360 revolution, and 1 °/s is 60/360 = 1/6 r/min. One
// r/s is 60 r/min, hence 60/1; the same step from seconds to minutes gives 1/6 and 60/1 for the
// accelerations.
INSTANTIATE_TEST_SUITE_P(
    Sets, StandardUnits,
    ::testing::Values(
        StandardCase{"Degree", [](PUnitsTest& t) { t.choose_unit(0); }, 1, {12, 107, 1, 360, 3}, {41, 107, 1, 6, 3},
                     {61, 71, 1, 6, 0}, "Display units:\n °\n °/s\n °/s²"},
        StandardCase{"RevolutionsPerSecondSquared",
                     [](PUnitsTest& t) { t.dlg->rg_time2->button(1)->click(); }, 4, k_rev, k_rpm,
                     {61, 72, 60, 1, 0}, "Display units:\n R\n r/min\n r/s²"},
        StandardCase{"RevolutionsPerSecond",
                     [](PUnitsTest& t) {
                         // Acceleration goes to r/s² first (set 4) and is written before the speed
                         // changes to r/s (set 5), so this case reaches set 5 by two separate
                         // changes. The forced change in one click has its own test below.
                         t.dlg->rg_time2->button(1)->click();
                         t.settle();
                         t.dlg->rg_time1->button(1)->click();
                     },
                     5, k_rev, {11, 102, 60, 1, 3}, {61, 72, 60, 1, 0}, "Display units:\n R\n r/s\n r/s²"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PUnitsTest, RadianFactorsConvertRadiansToRevolutions)
{
    open();
    choose_unit(1);
    settle();
    EXPECT_EQ(dlg->shown_set, 2);
    // One radian is 1/(2π) = 0.159155 revolution, and 1 rad/s is 60/(2π) = 30/π = 9.549297 r/min.
    // As π is irrational, a fraction of two integers can only come near, so the quotient is
    // compared with a tolerance and not the pair itself.
    const double expected[3] = {1 / (2 * std::numbers::pi), 30 / std::numbers::pi, 30 / std::numbers::pi};
    const qint32 dims[3][2] = {{12, 104}, {41, 106}, {61, 70}};
    for (int q = 0; q < 3; ++q) {
        const Group d = drive_group(q);
        EXPECT_EQ(d.dim, dims[q][0]);
        EXPECT_EQ(d.notation, dims[q][1]);
        EXPECT_NEAR(static_cast<double>(d.num) / d.den, expected[q], 1e-6) << k_letters[q];
        // The service must hold the same pair of integers as the drive, not merely a quotient
        // close to it; otherwise the two would round differently.
        EXPECT_EQ(service_group(q), d);
    }
}

// Choosing r/s while acceleration is in r/min/s moves the acceleration to r/s² in the same click,
// which leads straight from set 3 to set 5. The first checks come before settle, so the dialog has
// to correct itself at once and not only after writing.
TEST_F(PUnitsTest, RevolutionsPerSecondCannotGoWithRpmPerSecond)
{
    open();
    ASSERT_EQ(dlg->rg_time2->ItemIndex(), 0);
    dlg->rg_time1->button(1)->click();
    EXPECT_EQ(dlg->rg_time2->ItemIndex(), 1);
    EXPECT_EQ(dlg->shown_set, 5);
    settle();
    EXPECT_EQ(g.phys_units_neu->get_pset(), 5);
}

// ---------------------------------------------------------------- gear

// Changed units ask whether to adapt the input limits as the window closes (Escape, the close
// box, OK), while the window is still whole, shown and in the task list: something walking the
// widget tree then (as assistive tools do) meets only live widgets. A window the program closes
// itself (its end) asks nothing, and no box ever comes from the window's destruction.
TEST_F(PUnitsTest, TheInputLimitsQuestionComesBeforeTheWindowGoes)
{
    // The last way stands apart: the program closes the task, so there is no user to ask and the
    // expected count of questions is 0.
    enum class Way { escape, close_box, ok, program };
    struct Case {
        const char* name;
        Way way;
        int answer;
        bool limits_opened;
    };
    const Case cases[] = {
        {"Escape, No", Way::escape, mr_no, false},
        {"close box, Yes", Way::close_box, mr_yes, true},
        {"OK, No", Way::ok, mr_no, false},
        {"closed by the program", Way::program, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass may have left a gear of 3:1 in the drive, so the units are put back
        // before the dialog is opened again.
        put_drive(k_rev, k_rpm, k_rpm_s, 0);
        open();
        dlg->ucb_getriebe->click();
        settle();
        type(dlg->in_zaehl, "3");
        settle();
        // The question depends on units having been written, so this must hold before the window
        // is closed; otherwise a missing question would prove nothing.
        ASSERT_TRUE(dlg->written);
        int asked = 0;
        // The callback runs while the box is up, which is the only moment at which the state of
        // the window behind it can be seen. It refers to the local counter, so it is removed again
        // before the pass ends.
        boxes.on_show = [&](const MessageRequest& r) {
            if (!r.text.contains("adapt the input limits"))
                return;
            ++asked;
            EXPECT_EQ(tasks.find("p_units"), dlg.data()) << "still in the task list";
            EXPECT_TRUE(dlg && dlg->isVisible()) << "still shown";
            // What an assistive tool does: every widget, its class, name and children.
            for (QWidget* w : QApplication::allWidgets()) {
                if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
                    (void)a->text(QAccessible::Name);
                    (void)a->childCount();
                }
                (void)w->metaObject()->className();
            }
        };
        if (c.way != Way::program)
            boxes.allow("Do you want to adapt the input limits", c.answer);
        // Leaving without OK restores the old units and reports it, so this message is allowed for
        // those ways. It is not required, as the subject here is the limits question.
        if (c.way != Way::ok)
            boxes.allow(get_text(tx::old_values_restored_51));
        switch (c.way) {
        // The key goes to the widget that has the focus, as a real key press would, and to the
        // dialog itself only if nothing has the focus.
        case Way::escape: QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.data(), Qt::Key_Escape); break;
        case Way::close_box: dlg->close(); break;
        case Way::ok: dlg->OKBtn->click(); break;
        case Way::program: tasks.close_task("p_units"); break;
        }
        // Objects given to deleteLater are destroyed only when their deferred-delete event is
        // delivered. Delivering it here, and again after the wait, brings any box caused by the
        // destruction into the count of this pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        wait_closed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        boxes.on_show = nullptr;
        boxes.clear();
        EXPECT_EQ(asked, c.way == Way::program ? 0 : 1);
        EXPECT_EQ(tasks.task_exists("limits"), c.limits_opened);
        // The limits window opens only on the answer Yes. It is closed here because the next pass
        // expects no such task, and a leftover window would be mistaken for a new one.
        if (tasks.task_exists("limits")) {
            tasks.close_task("limits");
            ASSERT_TRUE(run_until_closed("limits"));
        }
    }
}

TEST_F(PUnitsTest, GearThreeToOneIsConfirmedWithOkAndShownAgainOnReopening)
{
    // Without a gear the numerator field is hidden, and ticking the box shows it at once, before
    // anything has been sent.
    open();
    EXPECT_FALSE(dlg->ucb_getriebe->isChecked());
    EXPECT_TRUE(dlg->in_zaehl->isHidden());
    dlg->ucb_getriebe->click();
    EXPECT_FALSE(dlg->in_zaehl->isHidden());
    settle();
    type(dlg->in_zaehl, "3");
    settle();
    // A gear of 3:1 multiplies position, speed and acceleration alike, so each factor becomes 3.
    // The units themselves stay the same, as the unchanged summary text below shows.
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(drive_group(q).num * 1.0 / drive_group(q).den, 3.0) << k_letters[q];
    EXPECT_EQ(dlg->lab_units->text(), "Display units:\n R\n r/min\n r/min/s");

    boxes.expect("Do you want to adapt the input limits", mr_no);
    dlg->OKBtn->click();
    wait_closed();
    // Three things make up the confirmed gear: bit 3 in the configuration word, bit 10 in the
    // drive's commissioning state, and the same bit 10 in the program's own copy of that state.
    EXPECT_TRUE(drive_value("rs232_para_conf") & (1 << 3)) << "gear bit";
    EXPECT_TRUE(drive_value("srvc_commiss_state") & (1 << 10));
    EXPECT_TRUE(g.commiss_state & (1u << 10));
    EXPECT_FALSE(tasks.task_exists("limits"));

    // The dialog is new, so the ticked box and the 3 and 1 in the fields must come from what the
    // drive holds.
    open();
    EXPECT_TRUE(dlg->ucb_getriebe->isChecked());
    EXPECT_DOUBLE_EQ(dlg->in_zaehl->Value(), 3);
    EXPECT_DOUBLE_EQ(dlg->in_nenn->Value(), 1);
    EXPECT_EQ(dlg->shown_set, 3);
}

// A gear writes the fifteen unit objects as one change: whichever of them the drive refuses,
// what it took before goes back, so the drive never holds half a gear, and the window shows the
// units the drive holds again. OK confirms nothing then; once the drive takes the gear, OK
// confirms it.
TEST_F(PUnitsTest, AGearRefusedAtAnyOfItsWritesLeavesTheOldUnits)
{
    // Three quantities with five objects each give fifteen passes, each with a different object
    // refused. A refusal in the middle matters most, since objects accepted before it have to be
    // taken back.
    for (int q = 0; q < 3; ++q)
        for (const char* item : {"var_i", "conv_i", "numerator", "divisor", "decimals"}) {
            const QString refused = obj(q, item);
            SCOPED_TRACE(refused.toStdString());
            // The previous pass ended with a confirmed 3:1 gear, so both the units and the
            // commissioning state are reset. Otherwise the check that nothing was confirmed would
            // find the old bit 10.
            put_drive(k_rev, k_rpm, k_rpm_s, 0);
            set_drive("srvc_commiss_state", 0);
            open();
            refuse(refused, "w", -1);
            dlg->ucb_getriebe->click();
            settle();
            type(dlg->in_zaehl, "3");
            settle();
            // Some extra idle passes give the dialog time to put back what the drive had accepted
            // before the values are compared.
            idle(40);
            EXPECT_EQ(drive_group(0), k_rev);
            EXPECT_EQ(drive_group(1), k_rpm);
            EXPECT_EQ(drive_group(2), k_rpm_s);
            EXPECT_FALSE(dlg->ucb_getriebe->isChecked()) << "the window shows the drive's units";
            // So does every other window: the program's units are the drive's.
            EXPECT_EQ(service_group(0), k_rev);
            EXPECT_EQ(service_group(1), k_rpm);
            EXPECT_EQ(service_group(2), k_rpm_s);
            // The box is announced before the click and must be used up afterwards, so the test
            // fails if OK stays silent as well as if it confirms.
            boxes.expect("The step is not confirmed");
            dlg->OKBtn->click();
            idle(40);
            ASSERT_TRUE(boxes.all_consumed());
            EXPECT_EQ(drive_value("srvc_commiss_state"), 0) << "nothing confirmed";
            // The refusal ends while the same window is still open. The gear is then ticked and
            // typed again, which shows that the failed attempt left nothing behind that would keep
            // a second one from working.
            refuse_nothing(refused);
            ASSERT_TRUE(dlg);
            dlg->ucb_getriebe->click();
            settle();
            type(dlg->in_zaehl, "3");
            settle();
            boxes.expect("Do you want to adapt the input limits", mr_no);
            dlg->OKBtn->click();
            wait_closed();
            EXPECT_TRUE(boxes.all_consumed());
            for (int g3 = 0; g3 < 3; ++g3)
                EXPECT_EQ(drive_group(g3).num * 1.0 / drive_group(g3).den, 3.0) << k_letters[g3];
            EXPECT_TRUE(drive_value("rs232_para_conf") & (1 << 3)) << "gear bit";
            EXPECT_TRUE(drive_value("srvc_commiss_state") & (1 << 10));
        }
}

// A unit the drive does not take: OK names its factor group, confirms nothing and lets the
// user on (OK and Cancel usable again); once the drive takes it, OK confirms.
TEST_F(PUnitsTest, ARefusedUnitWriteKeepsOkFromConfirming)
{
    open();
    // The refusal lasts until it is lifted further down, so repeated attempts by the dialog fail
    // as well.
    refuse("rs232_unit_x_numerator", "w", -1);
    choose_unit(0);
    settle();
    ASSERT_EQ(drive_group(0).num, 1);
    boxes.expect("The step is not confirmed");
    dlg->OKBtn->click();
    idle(40);
    ASSERT_TRUE(boxes.all_consumed());
    const QString said = boxes.shown_texts().join(' ');
    // A group title may contain "&", which Qt uses to mark the shortcut letter and does not show.
    // It is removed before the comparison with the message, and the next check makes sure the user
    // is not shown an internal object name.
    EXPECT_TRUE(said.contains(dlg->gb_fac_x->title().remove('&'))) << said.toStdString();
    EXPECT_FALSE(said.contains("rs232_unit")) << said.toStdString();
    ASSERT_FALSE(dlg.isNull());
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0);
    EXPECT_TRUE(dlg->OKBtn->isEnabled());
    EXPECT_TRUE(dlg->CancelBtn->isEnabled());

    // Choosing degrees a second time has to write the group again, although the same choice was
    // made before. The 1/360 in the drive shows that it did.
    refuse_nothing("rs232_unit_x_numerator");
    choose_unit(0);
    settle();
    EXPECT_EQ(drive_group(0), (Group{12, 107, 1, 360, 3}));
    boxes.expect("Do you want to adapt the input limits", mr_no);
    dlg->OKBtn->click();
    wait_closed();
    EXPECT_TRUE(drive_value("srvc_commiss_state") & (1 << 10));
}

// The speed's numerator refused for good, each refusal behind a stale "OK!" (the program takes
// the stray answer for the write's own): the unit change and OK's check end with the user told
// by the speed's group that the change was not taken, the drive keeps the old speed units, and
// the window is the user's again: OK (on the units the drive holds) or Escape ends it.
TEST_F(PUnitsTest, ANumeratorRefusedForGoodIsNamedAndTheWindowGivenBack)
{
    for (const bool by_ok : {true, false}) {
        SCOPED_TRACE(by_ok ? "OK" : "Escape");
        put_drive(k_rev, k_rpm, k_rpm_s, 0);
        open();
        dlg->rg_time2->button(1)->click();  // r/s², the speed's numerator stays
        settle();
        // Speed is still in r/min at this point with the factor 1/1, so the click on r/s below
        // must change its numerator to 60, which is the write the model refuses.
        const Group before = drive_group(1);
        // The drive takes over ownership of the model. The plain pointer is kept only to read the
        // count of refusals and to switch the model off, and it relies on the drive keeping the
        // model.
        auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:") + address(obj(1, "numerator")), -1, 1000);
        RefusedBehindLateOk* refusing = model.get();
        drive.add_model(std::move(model));
        boxes.clear();
        boxes.allow(QStringLiteral("adapt the input limits"), mr_no);
        boxes.allow(QString());  // every other box is noted; what they say is judged below
        dlg->rg_time1->button(1)->click();  // r/s: the speed's numerator becomes 60
        // A fixed number of idle passes is used instead of settle, because settle demands the
        // quiet waiting state, which refused writes can hold off.
        idle(400);
        if (by_ok)
            dlg->OKBtn->click();
        idle(3000);
        // At least one refusal proves that the write reached the model at all; the upper bound
        // shows that the dialog does not repeat it without end.
        EXPECT_GE(refusing->refusals, 1);
        EXPECT_LE(refusing->refusals, 24) << "the rewrites end";
        EXPECT_EQ(drive_group(1), before);
        const QString said = boxes.shown_texts().join(QLatin1Char('|'));
        EXPECT_TRUE(said.contains(QStringLiteral("not taken"))) << said.toStdString();
        // After OK the window may already have closed, because the drive holds valid old units.
        // Its group title can then no longer be read, so this check and the following block depend
        // on the dialog still existing.
        if (dlg)
            EXPECT_TRUE(said.contains(dlg->gb_fac_n->title().remove(QLatin1Char('&')))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("rs232_unit"))) << said.toStdString();
        if (dlg) {
            EXPECT_TRUE(dlg->CancelBtn->isEnabled());
            EXPECT_TRUE(by_ok || dlg->OKBtn->isEnabled());
            QWidget* f = QApplication::focusWidget();
            // The focus may lie in another window, so the key goes to the focus widget only if it
            // belongs to the dialog. The cast gives both branches the same pointer type.
            QTest::keyClick(f && dlg->isAncestorOf(f) ? f : static_cast<QWidget*>(dlg.data()), Qt::Key_Escape);
            ASSERT_TRUE(run_until_closed("p_units", 5000));
        }
        EXPECT_EQ(drive_group(1), before);
        // The drive is used again in the next pass, which adds a model of its own; the old one
        // must stop refusing by then.
        refusing->disarm();
    }
}

// The configuration word's first read refused: a gear and Cancel write no word made without it.
TEST_F(PUnitsTest, AnUnreadConfigurationWordIsNeverWritten)
{
    // Bit 8 stands for a setting that belongs to someone else. A word built from an assumed 0
    // would erase it, which is what the last check would reveal.
    set_drive("rs232_para_conf", 1 << 8);
    refuse("rs232_para_conf", "r", 1);
    open();
    // Cleared after the opening, so the transcript holds only what the gear and Cancel cause. In
    // it the configuration word appears under the address 0F07, and "ow:" marks a write.
    drive.clear_transcript();
    dlg->ucb_getriebe->click();
    settle();
    type(dlg->in_zaehl, "3");
    settle();
    boxes.allow("Old values are restored!");
    boxes.allow("Do you want to adapt the input limits", mr_no);
    dlg->CancelBtn->click();
    wait_closed();
    EXPECT_FALSE(drive.transcript().join("|").contains("ow:0F07")) << drive.transcript().join("|").toStdString();
    EXPECT_EQ(drive_value("rs232_para_conf"), 1 << 8);
}

// The configuration word unread: the gear box says so, and OK confirms nothing but names it.
TEST_F(PUnitsTest, AnUnreadConfigurationWordKeepsOkFromConfirming)
{
    // Only one read is refused, so the word would be readable again by the time OK is pressed. The
    // dialog must still refuse to confirm, since it opened without knowing the word.
    refuse("rs232_para_conf", "r", 1);
    open();
    EXPECT_FALSE(dlg->ucb_getriebe->toolTip().isEmpty()) << "the gear box shows that the word is unread";
    boxes.expect("The step is not confirmed");
    dlg->OKBtn->click();
    idle(40);
    ASSERT_TRUE(boxes.all_consumed());
    const QString said = boxes.shown_texts().join(' ');
    // The message uses the name a user knows for the word; the object name from the drive's list
    // must not appear.
    EXPECT_TRUE(said.contains("Parameter configuration")) << said.toStdString();
    EXPECT_FALSE(said.contains("rs232_para_conf")) << said.toStdString();
    ASSERT_FALSE(dlg.isNull());
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0);
    EXPECT_TRUE(dlg->OKBtn->isEnabled());
}

// The dialog read the word as 0 at the opening, and bit 8 is set afterwards. OK must add the gear
// bit to the current value: 256 | 8 = 264. Using the value from the opening would write 8 and lose
// the other window's change.
TEST_F(PUnitsTest, TheGearBitGoesIntoTheWordAsTheDriveHoldsItNow)
{
    open();
    // Another window changes a bit of the configuration word while this one is open.
    set_drive("rs232_para_conf", 1 << 8);
    dlg->ucb_getriebe->click();
    settle();
    type(dlg->in_zaehl, "2");
    settle();
    // The transcript starts just before OK, so the first read of the word found in it belongs to
    // the final write of the gear bit.
    drive.clear_transcript();
    boxes.expect("Do you want to adapt the input limits", mr_no);
    dlg->OKBtn->click();
    wait_closed();
    EXPECT_EQ(drive_value("rs232_para_conf"), (1 << 8) | (1 << 3));
    const QStringList lines = drive.transcript();
    const auto read = lines.indexOf("or:0F07");
    ASSERT_GE(read, 0) << lines.join("|").toStdString();
    // The line after the read must exist and be the write. If another request stood between them,
    // the word could change after it was read and that change would be overwritten.
    ASSERT_LT(read + 1, lines.size());
    EXPECT_TRUE(lines[read + 1].startsWith("ow:0F07")) << "read and write of the word are one sequence";
}

// Ticking the gear without typing a ratio means 1:1. Degrees chosen on top must give the plain
// degree factors, 1/360 and 1/6, with nothing left over from the gear calculation.
TEST_F(PUnitsTest, DegreesWithGearOneToOneGiveTheDegreeFactors)
{
    open();
    dlg->ucb_getriebe->click();
    settle();
    choose_unit(0);
    settle();
    EXPECT_EQ(drive_group(0), (Group{12, 107, 1, 360, 3}));
    EXPECT_EQ(drive_group(1), (Group{41, 107, 1, 6, 3}));
    EXPECT_EQ(drive_group(2), (Group{61, 71, 1, 6, 0}));
}

TEST_F(PUnitsTest, OkSendsAGearTypedJustBeforeTheClick)
{
    open();
    dlg->ucb_getriebe->click();
    settle();
    boxes.expect("Do you want to adapt the input limits", mr_no);
    // No tick between the entry and the click: the new factors are still unsent.
    type(dlg->in_zaehl, "4");
    // Guards the purpose of the test: if the factors were already sent, the click on OK would not
    // show that OK sends pending ones itself.
    ASSERT_TRUE(dlg->apply_pending);
    dlg->OKBtn->click();
    wait_closed();
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(drive_group(q).num * 1.0 / drive_group(q).den, 4.0) << k_letters[q];
    EXPECT_EQ(service_group(0), drive_group(0));
    EXPECT_TRUE(drive_value("rs232_para_conf") & (1 << 3));
    EXPECT_TRUE(drive_value("srvc_commiss_state") & (1 << 10));
}

TEST_F(PUnitsTest, OkWithAGearOfOneToOneDropsTheGear)
{
    // The drive starts with a real gear: factors 3/1 in all three groups and bit 3 set, so the box
    // is ticked at the opening. Typing 1 makes it 1:1, which is no gear, so OK clears the bit and
    // the position returns to the plain 1/1.
    put_drive({40, -3, 3, 1, 3}, {11, 103, 3, 1, 3}, {61, 75, 3, 1, 0}, 1u << 3);
    open();
    ASSERT_TRUE(dlg->ucb_getriebe->isChecked());
    type(dlg->in_zaehl, "1");
    settle();
    boxes.expect("Do you want to adapt the input limits", mr_no);
    dlg->OKBtn->click();
    wait_closed();
    EXPECT_FALSE(drive_value("rs232_para_conf") & (1 << 3));
    EXPECT_EQ(drive_group(0), k_rev);
    EXPECT_TRUE(drive_value("srvc_commiss_state") & (1 << 10));
}

// ---------------------------------------------------------------- translational and user-defined

TEST_F(PUnitsTest, FeedConstantOfFiveMillimetres)
{
    // Configuration word 1 makes the axis linear. The dialog then offers the feed per revolution
    // in place of the gear, and set 7 is the millimetre set.
    put_drive(k_mm, k_mm_s, k_mm_s2, 1);
    open();
    EXPECT_EQ(dlg->shown_set, 7);
    EXPECT_FALSE(dlg->gb_vor->isHidden());
    EXPECT_TRUE(dlg->gb_getriebe->isHidden());
    EXPECT_EQ(dlg->but_anwend->text(), "translatory >> rotatory");
    type(dlg->in_vorschub, "5");
    settle();
    // At 5 mm per revolution, 1 mm is 1/5 revolution. One mm/s is 60 mm per minute, which is 60/5
    // = 12 r/min and is stored reduced as 12/1, not as 60/5.
    EXPECT_EQ(drive_group(0), (Group{1, -6, 1, 5, 3}));
    EXPECT_EQ(drive_group(1), (Group{13, -6, 12, 1, 3}));
    EXPECT_EQ(drive_group(2), (Group{62, -3, 12, 1, 0}));
    EXPECT_EQ(dlg->lab_vorschub->text(), " mm per revolution ");
    EXPECT_DOUBLE_EQ(g.phys_units_neu->get_vorschub(), 5);
}

TEST_F(PUnitsTest, UserDefinedUnitsWithFeedAndTimeBases)
{
    open();
    // The set number, the markers and the time-base group are checked before settle, so they must
    // change with the click itself and not only after the drive has been written.
    dlg->but_usr->click();
    EXPECT_EQ(dlg->shown_set, 11);
    EXPECT_TRUE(marker(dlg->im_usr));
    EXPECT_FALSE(marker(dlg->im_std));
    EXPECT_FALSE(dlg->gb_timebase->isHidden());
    settle();
    type(dlg->in_vorschub, "2");
    settle();
    // Two user units per revolution give 1/2 for position and 60/2 = 30 for speed and
    // acceleration, each with a time base of 1.
    EXPECT_EQ(drive_group(0), (Group{99, 0, 1, 2, 3}));
    EXPECT_EQ(drive_group(1), (Group{99, 0, 30, 1, 3}));
    EXPECT_EQ(drive_group(2), (Group{99, 0, 30, 1, 0}));
    type(dlg->in_speed, "60");
    settle();
    // The time base divides the speed factor: 60 / (2 × 60) = 1/2. The acceleration has a time
    // base of its own and keeps its 30/1.
    EXPECT_EQ(drive_group(1), (Group{99, 0, 1, 2, 3}));
    EXPECT_EQ(drive_group(2), (Group{99, 0, 30, 1, 0}));
    EXPECT_EQ(dlg->lab_units->text(), "Display units:\nUser-defined [..]");
}

struct ClampCase {
    const char* name;
    const char* field;  // "feed", "speed", "accel"
    // The text is typed as it stands, while shown is the value the field must hold after the
    // correction.
    const char* typed;
    double shown;
};

class Clamps : public PUnitsTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamps, OutOfRangeEntriesAreCorrected)
{
    const ClampCase& c = GetParam();
    open();
    dlg->but_usr->click();
    settle();
    // Picks the field by its name in the table; anything other than "feed" or "speed" means the
    // acceleration base.
    TInput32* f = QString(c.field) == "feed" ? dlg->in_vorschub : QString(c.field) == "speed" ? dlg->in_speed : dlg->in_accel;
    // Beyond the input's own range the range question comes first; the window corrects the rest.
    const double typed = QString::fromLatin1(c.typed).toDouble();
    // The box is expected only when the entry lies outside the limits of the input field itself.
    // Reading those limits from the field keeps the test right if they change, as long as the
    // corrected value stays the same.
    if (typed < f->MinValue() || typed > f->MaxValue())
        boxes.expect(QStringLiteral("is not in range"), mr_ok);
    type(f, c.typed);
    settle();
    EXPECT_DOUBLE_EQ(f->Value(), c.shown);
    // The factors follow the corrected value.
    const int q = QString(c.field) == "accel" ? 2 : QString(c.field) == "speed" ? 1 : 0;
    // With the feed at 1, the factor is 1 divided by the feed for position and 60 divided by the
    // time base for the others; an acceleration base of 5 gives 60/5 = 12.
    const Group d = drive_group(q);
    const double factor = static_cast<double>(d.num) / d.den;
    const double expected = q == 0 ? 1 / c.shown : 60 / c.shown;
    // The quotient is compared with 1, so the tolerance is relative. The factors range from
    // 0.000001 for the largest feed to 60,000,000 for the smallest speed base, and one absolute
    // limit would not suit both.
    EXPECT_NEAR(factor / expected, 1.0, 1e-9);
}

// A feed of 0 or below becomes 1 and one above the top becomes 1,000,000. A time base of 0 becomes
// the smallest value, 0.000001, and -5 becomes 5, so no zero or negative divisor reaches the
// factors.
INSTANTIATE_TEST_SUITE_P(Entries, Clamps,
                         ::testing::Values(ClampCase{"FeedZero", "feed", "0", 1}, ClampCase{"FeedNegative", "feed", "-3", 1},
                                           ClampCase{"FeedTooBig", "feed", "2000000", 1000000},
                                           ClampCase{"SpeedBaseZero", "speed", "0", 0.000001},
                                           ClampCase{"AccelBaseNegative", "accel", "-5", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- direct input

TEST_F(PUnitsTest, DirectInputWritesSingleFactorsAndUnits)
{
    // The single factor fields are locked until direct input is chosen and its box answered, and
    // they open only once the dialog has settled.
    open();
    EXPECT_FALSE(dlg->il_zaehl_x->isEnabled());
    boxes.expect("direct input of the physical units");
    dlg->but_direct->click();
    EXPECT_EQ(dlg->pages->currentWidget(), dlg->tab_direct);
    EXPECT_TRUE(marker(dlg->im_direct));
    EXPECT_EQ(dlg->lab_warn->text(), "Warning: This menu is reserved for experienced users!");
    settle();
    EXPECT_TRUE(dlg->il_zaehl_x->isEnabled());

    // A divisor of 0 is refused before it is sent.
    boxes.expect("The value has to be unequal zero");
    type(dlg->il_nenn_x, "0");
    settle();
    ASSERT_FALSE(boxes.shown().empty());
    // The box has a fixed place on the screen, checked by its coordinates. The drive and the field
    // must both still show the old divisor 1.
    EXPECT_EQ(boxes.shown().back().left, 300);
    EXPECT_EQ(boxes.shown().back().top, 100);
    EXPECT_EQ(drive_group(0).den, 1);
    EXPECT_EQ(dlg->il_nenn_x->i64_value(), 1);

    // Changes one numerator only, so nothing but the speed's numerator may become 7, and the
    // service must take it over as well.
    type(dlg->il_zaehl_n, "7");
    settle();
    EXPECT_EQ(drive_group(1).num, 7);
    EXPECT_EQ(service_group(1).num, 7);
    EXPECT_EQ(dlg->il_zaehl_n->i64_value(), 7);

    // One choice in the box sets two drive objects, the dimension 62 and the notation 0. Both are
    // checked, since either alone would name a different unit.
    choose_direct(dlg->ucb_a, "Meters per square second [m/s²]");
    settle();
    EXPECT_EQ(drive_value("rs232_unit_a_var_i"), 62);
    EXPECT_EQ(drive_value("rs232_unit_a_conv_i"), 0);
    EXPECT_EQ(service_group(2).dim, 62);

    // "No unit" is a proper choice with dimension 0 and notation 0. The box must go on showing it
    // and not treat the zeros as nothing chosen.
    choose_direct(dlg->ucb_x, "No unit []");
    settle();
    EXPECT_EQ(drive_value("rs232_unit_x_var_i"), 0);
    EXPECT_EQ(drive_value("rs232_unit_x_conv_i"), 0);
    EXPECT_EQ(dlg->ucb_x->currentText(), "No unit []");
    EXPECT_TRUE(dlg->written);
}

TEST_F(PUnitsTest, ALanguageSwitchRenamesTheUnitsWithoutWritingThem)
{
    open();
    boxes.expect("direct input of the physical units");
    dlg->but_direct->click();
    settle();
    ASSERT_EQ(dlg->ucb_n->currentText(), "Revolutions per minute [r/min]");
    // Cleared just before the switch, so a write found afterwards can only come from renaming the
    // entries. Refilling a combo box can change its index, which must not count as a choice by the
    // user.
    drive.clear_transcript();

    // The order matters: first the texts are loaded, then the service renames its units from them,
    // and only then do the windows fetch their strings. With the windows first, the lists would be
    // filled with the old names.
    texts.load_language(TSprachServer::lang_german);
    g.phys_units_neu->update_unit_texts();
    tasks.set_strings_all();
    settle();
    EXPECT_EQ(dlg->ucb_n->currentText(), "Umdrehungen pro Minute [U/min]");
    EXPECT_EQ(dlg->windowTitle(), "Anzeigeeinheiten");
    EXPECT_EQ(dlg->rg_time1->Items(), (QStringList{" U/min", " U/s"}));
    EXPECT_FALSE(drive.transcript().join("|").contains("ow:"));
}

// The expected group differs from the start only in its last member: decimals go from 3 to 1,
// while unit and factor stay untouched.
TEST_F(PUnitsTest, DecimalsAreWrittenAlone)
{
    open();
    type(dlg->in_dec_n, "1");
    settle();
    EXPECT_EQ(drive_group(1), (Group{11, 103, 1, 1, 1}));
    EXPECT_EQ(g.phys_units_neu->get_unit_decimals(1), 1);
}

TEST_F(PUnitsTest, HexadecimalViewIsSavedAtOnceAndUndoneByCancel)
{
    open();
    // The box beside the position switches the acceleration fields too, so the view is one setting
    // for the whole page.
    dlg->cb_hex_x->click();
    EXPECT_EQ(dlg->il_zaehl_x->Viewing(), tInboxView::view_shex_32);
    EXPECT_EQ(dlg->il_nenn_a->Viewing(), tInboxView::view_shex_32);
    // A fresh object reads the settings file again, which proves that the setting was saved before
    // OK. The next line checks the program's live copy.
    EXPECT_TRUE(TPhys_Units(dir.filePath("motor.ini")).hexformat);
    EXPECT_TRUE(g.phys_units->hexformat);

    // No unit was changed, and still Cancel reports a restore and asks about the limits, so both
    // boxes have to be expected here.
    boxes.expect("Old values are restored!");
    boxes.expect("Do you want to adapt the input limits", mr_no);
    dlg->CancelBtn->click();
    wait_closed();
    EXPECT_FALSE(g.phys_units->hexformat);
}

// ---------------------------------------------------------------- OK and cancel

TEST_F(PUnitsTest, OkInGuidedCommissioningOpensTheInputLimits)
{
    // A step of 5 puts the program into guided commissioning. OK then moves to step 6 and opens
    // the input limits with a notice instead of the Yes/No question.
    g.commiss_step = 5;
    open();
    choose_unit(0);
    settle();
    boxes.expect("Please adapt the input limits");
    dlg->OKBtn->click();
    // Checked directly after the click, before the idle loop runs on: OK is locked at once, so a
    // second click cannot start it again.
    EXPECT_FALSE(dlg->OKBtn->isEnabled());
    // Cancel (and Escape with it) stays usable while OK runs.
    EXPECT_TRUE(dlg->CancelBtn->isEnabled());
    wait_closed();
    EXPECT_EQ(g.commiss_step, 6);
    // Compared as a whole word and not only by its bit, so bit 10 must be set and no other step
    // marked as done.
    EXPECT_EQ(drive_value("srvc_commiss_state"), 1 << 10);
    EXPECT_EQ(drive_group(0), (Group{12, 107, 1, 360, 3}));
    ASSERT_TRUE(tasks.task_exists("limits"));
    auto* limits = qobject_cast<TLimitsDlg*>(tasks.find("limits"));
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->windowTitle(), "Input limits");
    EXPECT_TRUE(limits->lab_info->text().contains("These input limits only refer to"));
}

TEST_F(PUnitsTest, CancelAfterWritesRestoresDriveAndService)
{
    open();
    // The torque unit is held by the service, not by the factor groups, so Cancel has to restore
    // it separately. Its old value is kept here because the test does not assume which one is the
    // default.
    const bool nm = g.phys_units_neu->get_drehmoment_nm();
    choose_unit(0);
    settle();
    dlg->ucb_dreh_nm->click();
    ASSERT_NE(g.phys_units_neu->get_drehmoment_nm(), nm);
    ASSERT_EQ(drive_group(0).den, 360);
    drive.clear_transcript();

    boxes.expect("Old values are restored!");
    // Yes is answered even though the window was cancelled, because the units had changed in
    // between; the limits window must therefore open, as the last line checks.
    boxes.expect("Do you want to adapt the input limits", mr_yes);
    dlg->CancelBtn->click();
    wait_closed();

    const Group want[3] = {k_rev, k_rpm, k_rpm_s};
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(drive_group(q), want[q]) << k_letters[q];
        EXPECT_EQ(service_group(q), want[q]) << k_letters[q];
    }
    EXPECT_EQ(g.phys_units_neu->get_pset(), 3);
    EXPECT_EQ(g.phys_units_neu->get_drehmoment_nm(), nm);
    EXPECT_EQ(drive_value("rs232_para_conf"), 0);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0) << "cancel confirms nothing";
    // The saved factors go back, and are read back before the window says so.
    const QStringList lines = drive.transcript();
    // lastIndexOf gives -1 when nothing matches, so this also fails if the object was never read.
    // The last read must come after the last write, otherwise the message would rest on values
    // nobody had checked.
    EXPECT_GT(lines.lastIndexOf(QRegularExpression(QStringLiteral("^or:0F04$"))),
              lines.lastIndexOf(QRegularExpression(QStringLiteral("^ow:0F04:.*"))));
    EXPECT_TRUE(tasks.task_exists("limits"));
}

// Cancel brings back what the drive held as the window opened, not the program's own copy of
// the units; it says "restored" only on the read-back, names what the drive kept, and the
// program then scales with what the drive holds.
struct CancelCase {
    const char* name;
    bool stale_copy;            // the program's copy of the position units is not the drive's
    const char* refused_write;  // a unit object whose writes the drive refuses after the change
};

// The cases combine two independent conditions, a wrong copy in the program and a refused restore.
class CancelRestore : public PUnitsTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelRestore, TheDriveGetsBackWhatItHeldAtTheOpening)
{
    const CancelCase& c = GetParam();
    // Only the service gets the divisor 7, while the drive keeps 1/1. If Cancel restored from the
    // service's copy, the 7 would end up in the drive.
    if (c.stale_copy) {
        rec_phys_units stale = g.phys_units_neu->get_unit_rec(0);
        stale.divisor = 7;
        g.phys_units_neu->set_unit_rec(0, stale);
    }
    open();
    EXPECT_EQ(service_group(0), k_rev) << "the window takes the drive's units";
    choose_unit(0);
    settle();
    ASSERT_EQ(drive_group(0), (Group{12, 107, 1, 360, 3}));
    // The refusal begins after degrees have been written. The change itself therefore succeeds and
    // only the way back is blocked.
    if (c.refused_write)
        refuse(c.refused_write, "w", -1);
    boxes.expect(c.refused_write ? "Old values are not restored!" : "Old values are restored!");
    boxes.expect("Do you want to adapt the input limits", mr_no);
    dlg->CancelBtn->click();
    wait_closed();
    ASSERT_TRUE(boxes.all_consumed());
    if (c.refused_write) {
        // The restore message is the first box and the limits question the second, so the group
        // name is looked for in the front one.
        EXPECT_TRUE(boxes.shown().front().text.contains("Factor group position")) << boxes.shown().front().text.toStdString();
        EXPECT_EQ(drive_group(0).dim, 12) << "the drive kept the change";
    }
    // The program scales with the opening units only where the drive holds them again.
    const Group opening[3] = {k_rev, k_rpm, k_rpm_s};
    for (int q = 0; q < 3; ++q) {
        // The drive did not take the position units back, so the service must not claim the
        // opening units either. The exact content is left open, and the other two groups must
        // still be restored in full.
        if (c.refused_write && q == 0) {
            EXPECT_NE(service_group(q), opening[q]);
            continue;
        }
        EXPECT_EQ(drive_group(q), opening[q]) << k_letters[q];
        EXPECT_EQ(service_group(q), opening[q]) << k_letters[q];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelRestore,
                         ::testing::Values(CancelCase{"ProgramsCopyStale", true, nullptr},
                                           CancelCase{"RestoreRefused", false, "rs232_unit_x_var_i"},
                                           CancelCase{"RestoreRefusedWithAStaleCopy", true, "rs232_unit_x_var_i"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A unit object the drive would not give at the opening: the units are neither changed nor
// written back, the factors say why, and OK names it and confirms nothing.
TEST_F(PUnitsTest, UnitsNotReadAtTheOpeningAreNeverWritten)
{
    // One refused read during the opening is enough to leave the speed group unknown.
    refuse("rs232_unit_n_numerator", "r", 1);
    ASSERT_TRUE(menu_p_units(0));
    dlg = qobject_cast<Tp_units_Dlg*>(tasks.find("p_units"));
    ASSERT_TRUE(dlg);
    // open() is not used, as it waits for the full idle condition, and that need not be reached
    // with an unread object. Reaching step 0 is sufficient here.
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->what_ctr == 0; }, 3000));
    EXPECT_FALSE(dlg->but_std->isEnabled());
    EXPECT_FALSE(dlg->il_zaehl_n->toolTip().isEmpty()) << "the factors show that they are unread";
    drive.clear_transcript();
    // The unit is chosen in spite of the unread group, so the dialog has to ignore the choice
    // itself; the empty list of writes at the end proves that it did.
    choose_unit(0);
    idle(40);
    boxes.expect("The step is not confirmed");
    dlg->OKBtn->click();
    idle(40);
    ASSERT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(boxes.shown().back().text.contains("Factor group speed")) << boxes.shown().back().text.toStdString();
    dlg->CancelBtn->click();
    wait_closed();
    // Covers the choice, the refused OK and Cancel together: none of them may send a write, not
    // even the opening values, because one of those is unknown.
    EXPECT_FALSE(drive.transcript().join("|").contains("ow:")) << drive.transcript().join("|").toStdString();
    const Group opening[3] = {k_rev, k_rpm, k_rpm_s};
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(drive_group(q), opening[q]) << k_letters[q];
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0);
}

TEST_F(PUnitsTest, CancelWithoutConnectionRestoresTheService)
{
    open();
    choose_unit(0);
    settle();
    ASSERT_EQ(g.phys_units_neu->get_pset(), 1);
    // The connection is replaced by none after degrees have been written, so nothing can be sent
    // back to the drive. Cancel must still return the program's own units to those of the opening.
    proc.Close_port();
    proc.Open(cm_no_connection, QString(), QString(), 9600);

    // Only the limits question is expected. Whether the drive was restored cannot be read back,
    // and so no message says that it was.
    boxes.expect("Do you want to adapt the input limits", mr_no);
    dlg->CancelBtn->click();
    wait_closed();
    const Group want[3] = {k_rev, k_rpm, k_rpm_s};
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(service_group(q), want[q]) << k_letters[q];
    EXPECT_EQ(g.phys_units_neu->get_pset(), 3);
}

// With nothing written there is nothing to restore, so no box is expected, and Cancel sends no
// writes.
TEST_F(PUnitsTest, CancelWithoutWritesJustCloses)
{
    open();
    drive.clear_transcript();
    dlg->CancelBtn->click();
    wait_closed();
    EXPECT_FALSE(drive.transcript().join("|").contains("ow:"));
    EXPECT_EQ(drive_group(0), k_rev);
}

TEST_F(PUnitsTest, AResetDuringOkLetsTheUserEndTheWindowAgain)
{
    open();
    dlg->OKBtn->click();
    // The reset comes directly after the click, while OK has only begun. It must drop the started
    // OK completely; otherwise the window would go on to confirm after the user has been given the
    // buttons back.
    tasks.reset_task("p_units");
    EXPECT_TRUE(dlg->OKBtn->isEnabled());
    EXPECT_TRUE(dlg->CancelBtn->isEnabled());
    EXPECT_FALSE(dlg->ok_pressed);
    settle();
    dlg->CancelBtn->click();
    wait_closed();
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0);
}

// ---------------------------------------------------------------- first reading

struct OpeningCase {
    // The first groups and conf are what the drive holds before the opening; the want groups and
    // shown are what the dialog must have made of them once it has settled.
    const char* name;
    Group x, n, a;
    quint32 conf;
    Group want_x, want_n, want_a;
    int shown;
};

class Opening : public PUnitsTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(Opening, UnitsThatDoNotFitTheApplicationAreReplaced)
{
    const OpeningCase& c = GetParam();
    put_drive(c.x, c.n, c.a, c.conf);
    // Announced before open(), since the message appears during the first reading.
    boxes.expect("Inconsistent display units (trans/rot) found!");
    open();
    const Group want[3] = {c.want_x, c.want_n, c.want_a};
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(drive_group(q), want[q]) << k_letters[q];
        EXPECT_EQ(service_group(q), want[q]) << k_letters[q];
    }
    EXPECT_EQ(dlg->shown_set, c.shown);
    EXPECT_TRUE(marker(dlg->im_std));
}

// A linear axis cannot be shown in revolutions and gets the millimetre set 7. A rotary axis with
// user-defined units gets the revolution set 3, together with its plain factors.
INSTANTIATE_TEST_SUITE_P(
    Sets, Opening,
    ::testing::Values(OpeningCase{"RevolutionsInALinearAxis", k_rev, k_rpm, k_rpm_s, 1, k_mm, k_mm_s, k_mm_s2, 7},
                      OpeningCase{"UserUnitsInARotaryAxis", {99, 0, 1, 2, 3}, {99, 0, 30, 1, 3}, {99, 0, 30, 1, 0}, 0,
                                  k_rev, k_rpm, k_rpm_s, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PUnitsTest, UserUnitsStayInALinearAxis)
{
    // The same user units that are replaced on a rotary axis are valid on a linear one. The fields
    // are worked out backwards from the factors: 1/2 is a feed of 2, and 30 = 60 / (2 × 1) is a
    // time base of 1.
    put_drive({99, 0, 1, 2, 3}, {99, 0, 30, 1, 3}, {99, 0, 30, 1, 0}, 1);
    open();
    EXPECT_EQ(dlg->shown_set, 11);
    EXPECT_DOUBLE_EQ(dlg->in_vorschub->Value(), 2);
    EXPECT_DOUBLE_EQ(dlg->in_speed->Value(), 1);
    EXPECT_EQ(drive_group(0), (Group{99, 0, 1, 2, 3}));
}

TEST_F(PUnitsTest, AStaleGearBitIsClearedAndTheBasicConfigurationReset)
{
    auto* probe = new GrundkonfigProbe;
    // The probe is registered under the name of the real window, so the dialog reaches it through
    // the task list. The count is taken afterwards, and only an increase is required, not an exact
    // number.
    ASSERT_TRUE(tasks.melden(probe, true, "grundkonfig"));
    const int before = probe->resets;
    // The gear bit is set, but factors of 1/1 describe no gear. Opening the dialog is enough to
    // clear the bit, from 8 to 0, without any action by the user.
    put_drive(k_rev, k_rpm, k_rpm_s, 1u << 3);
    open();
    EXPECT_EQ(drive_value("rs232_para_conf"), 0);
    EXPECT_GT(probe->resets, before);
    EXPECT_FALSE(dlg->ucb_getriebe->isChecked());
}

TEST_F(PUnitsTest, InconsistentFactorsAreShownAsDirectInputWithoutAMessage)
{
    // A factor of 5 fits neither r/min, which needs 1, nor a gear, which would have to change all
    // three groups alike. The dialog shows set 13 and leaves the 5 in the drive instead of
    // correcting it.
    put_drive(k_rev, {11, 103, 5, 1, 3}, k_rpm_s, 0);
    open();
    EXPECT_EQ(dlg->shown_set, 13);
    EXPECT_TRUE(marker(dlg->im_direct));
    EXPECT_EQ(dlg->il_zaehl_n->i64_value(), 5);
    EXPECT_EQ(dlg->ucb_n->currentText(), "Revolutions per minute [r/min]");
    EXPECT_EQ(drive_group(1).num, 5);
}

// ---------------------------------------------------------------- openers and variants

TEST_F(PUnitsTest, ButtonsOpenTheBasicConfigurationAndTheMotorDataOnce)
{
    open();
    dlg->but_anwend->click();
    dlg->but_dreh_nm->click();
    ASSERT_TRUE(tasks.task_exists("grundkonfig"));
    ASSERT_TRUE(tasks.task_exists("modat"));
    auto* modat = qobject_cast<Tmotdatdlg*>(tasks.find("modat"));
    ASSERT_TRUE(modat);
    EXPECT_EQ(modat->variant(), 0);
    EXPECT_EQ(modat->windowTitle(), "Motor data");
    auto* gk = qobject_cast<TGrundkonfigDlg*>(tasks.find("grundkonfig"));
    ASSERT_TRUE(gk);
    EXPECT_EQ(gk->windowTitle(), "General configuration");
    const int count = tasks.count();
    // Each opener must report false when its window is already there. Asking for the motor data
    // with variant 1 must not alter the open window either, so its variant is still 0 at the end.
    EXPECT_FALSE(menu_grundkonfig());
    EXPECT_FALSE(menu_modat(1));
    EXPECT_FALSE(menu_p_units(0));
    // Delivers pending deletions before counting, so a window that was created and dropped again
    // cannot distort the number of tasks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tasks.count(), count);
    EXPECT_EQ(qobject_cast<Tmotdatdlg*>(tasks.find("modat"))->variant(), 0);

    // Nothing written: Cancel closes it.
    gk->CancelBtn->click();
    EXPECT_TRUE(run_until_closed("grundkonfig"));
}

TEST_F(PUnitsTest, PositiveVariantHidesTorqueAndApplicationAndRecommendsStandardValues)
{
    // The recommendation appears while the window opens in this variant, so the box is announced
    // first.
    boxes.expect("we recommend to click on the button <<standard values>>");
    open(1);
    EXPECT_TRUE(dlg->variant);
    EXPECT_TRUE(dlg->gb_torque_const->isHidden());
    EXPECT_TRUE(dlg->but_anwend->isHidden());
    EXPECT_FALSE(dlg->il_zaehl_x->Scrollbar_visible());
}

TEST_F(PUnitsTest, StandardButtonReturnsToTheApplicationsStandardSet)
{
    // A factor of 1/1000 means 1000 units per revolution, and 60/1000 is stored reduced as 3/50.
    // The standard button moves to set 6 and also resets the feed to 1, giving 1/1 and 60/1
    // instead of scaling the old feed.
    put_drive({1, -9, 1, 1000, 3}, {13, -9, 3, 50, 3}, {62, -6, 3, 50, 0}, 1);
    open();
    ASSERT_EQ(dlg->shown_set, 8);
    dlg->but_std->click();
    settle();
    EXPECT_EQ(dlg->shown_set, 6);
    EXPECT_EQ(drive_group(0), (Group{1, -3, 1, 1, 3}));
    EXPECT_EQ(drive_group(1), (Group{13, -3, 60, 1, 3}));
    EXPECT_EQ(dlg->lab_vorschub->text(), " m per revolution ");
}

// ---------------------------------------------------------------- the wire

// Every request of a whole session with the dialog, opening to closing, in the drive's order,
// with the addresses put back into object names.
class Wire;
// setup may be empty and runs before the opening. act must end by closing the window, because the
// test waits for that right after it.
struct WireCase {
    const char* name;
    std::function<void(Wire&)> setup;
    std::function<void(Wire&)> act;
    QStringList wire;
};

class Wire : public PUnitsTest, public ::testing::WithParamInterface<WireCase> {
public:
    // The cases are plain lambdas and free functions rather than members of the fixture, so they
    // announce their boxes through this function.
    void expect_box(const char* text, int answer = mr_ok) { boxes.expect(text, answer); }
    QStringList named_wire() const
    {
        QStringList names = {"rs232_para_conf", "srvc_commiss_state"};
        for (int q = 0; q < 3; ++q)
            for (const char* item : {"var_i", "conv_i", "numerator", "divisor", "decimals"})
                names << obj(q, item);
        QStringList lines = wire();
        // A request has a three-character prefix, a four-character address and then the rest, so
        // "ow:0F07:00000001" becomes "ow:rs232_para_conf:00000001". Lines with an address outside
        // the list stay as they are and show up as a difference.
        for (QString& l : lines)
            for (const QString& n : names)
                if (l.mid(3, 4) == address(n))
                    l = l.left(3) + n + l.mid(7);
        return lines;
    }
};

TEST_P(Wire, TheDialogueWithTheDriveKeepsItsOrder)
{
    const WireCase& c = GetParam();
    if (c.setup)
        c.setup(*this);
    // Cleared after the setup, so the record begins with the first request of the opening.
    clear_wire();
    open();
    c.act(*this);
    wait_closed();
    const QStringList got = named_wire();
    EXPECT_EQ(got, c.wire) << got.join("\n").toStdString();
}

void cancel(Wire& t) { t.dlg->CancelBtn->click(); }

// Eight upper-case digits with leading zeros: 60 becomes 0000003C. Negative notations arrive
// converted to unsigned, so -3 becomes FFFFFFFD.
QString hex(quint32 v) { return QString::number(v, 16).toUpper().rightJustified(8, '0'); }

// The fifteen factor objects written, position, speed, acceleration.
QStringList unit_writes(const Group& x, const Group& n, const Group& a)
{
    QStringList lines;
    const Group* groups[3] = {&x, &n, &a};
    for (int q = 0; q < 3; ++q) {
        const Group& gr = *groups[q];
        // The values must stand in the same order as the item names in the loop below, since the
        // two lists are paired only by the running index.
        const qint32 values[5] = {gr.dim, gr.notation, gr.num, gr.den, gr.dec};
        int i = 0;
        for (const char* item : {"var_i", "conv_i", "numerator", "divisor", "decimals"})
            lines << QString("ow:rs232_unit_%1_%2:%3").arg(k_letters[q], item, hex(static_cast<quint32>(values[i++])));
    }
    return lines;
}

// The six numerators and divisors read back after new factors.
QStringList factors_read_back()
{
    // Only numerator and divisor are expected back, not the unit indices or the decimals, which
    // makes six reads for the three groups.
    QStringList lines;
    for (const char* q : k_letters)
        for (const char* item : {"numerator", "divisor"})
            lines << QString("or:rs232_unit_%1_%2").arg(q, item);
    return lines;
}

// A word that other windows write too: read fresh, then written.
QStringList shared_word(const char* object, quint32 v)
{
    // The read must directly precede the write, with nothing from another sequence between them.
    // The value v is the complete word after the change, not just the bit.
    return {QString("or:") + object, QString("ow:%1:%2").arg(object, hex(v))};
}

// The fifteen factor objects read, as at the opening and after a restore.
QStringList unit_reads()
{
    QStringList lines;
    for (const char* q : k_letters)
        for (const char* item : {"var_i", "conv_i", "numerator", "divisor", "decimals"})
            lines << QString("or:rs232_unit_%1_%2").arg(q, item);
    return lines;
}

// An opening without surprises is sixteen reads, the configuration word first and then the fifteen
// unit objects, and no write.
const QStringList k_open = QStringList{"or:rs232_para_conf"} + unit_reads();
const QStringList k_confirm = shared_word("srvc_commiss_state", 1 << 10);
const Group k_deg{12, 107, 1, 360, 3}, k_deg_s{41, 107, 1, 6, 3}, k_deg_s2{61, 71, 1, 6, 0};
// Two user units per revolution. The time-base case uses the same group for the speed, since 60 /
// (2 × 60) is also 1/2.
const Group k_user{99, 0, 1, 2, 3};

INSTANTIATE_TEST_SUITE_P(
    Sessions, Wire,
    ::testing::Values(
        WireCase{"OpenAndCancel", {}, cancel, k_open},
        WireCase{"OpenReplacingUnitsThatDoNotFitAndStaleGear",
                 [](Wire& t) {
                     // The word is 9 at the start and is written back as 1: the gear bit goes and
                     // the linear axis stays. The replaced units are written before the word.
                     t.put_drive(k_rev, k_rpm, k_rpm_s, 1 | (1u << 3));
                     t.expect_box("Inconsistent display units (trans/rot) found!");
                 },
                 cancel, k_open + unit_writes(k_mm, k_mm_s, k_mm_s2) + shared_word("rs232_para_conf", 1)},
        WireCase{"DegreesThenOk",
                 {},
                 [](Wire& t) {
                     // A change of unit alone does not touch the configuration word; only the
                     // units, their read-back and the confirmation follow the opening.
                     t.choose_unit(0);
                     t.settle();
                     t.expect_box("Do you want to adapt the input limits", mr_no);
                     t.dlg->OKBtn->click();
                 },
                 k_open + unit_writes(k_deg, k_deg_s, k_deg_s2) + factors_read_back() + k_confirm},
        WireCase{"GearTickedTypedAndDroppedByOk",
                 {},
                 [](Wire& t) {
                     t.dlg->ucb_getriebe->click();
                     t.settle();
                     PUnitsTest::type(t.dlg->in_zaehl, "3");
                     t.settle();
                     // The 1 is typed without settling, so OK has to send the last factors itself.
                     // The word goes out as 0 before both groups of factors, so its gear bit is
                     // not set at any time in this session.
                     PUnitsTest::type(t.dlg->in_zaehl, "1");
                     t.expect_box("Do you want to adapt the input limits", mr_no);
                     t.dlg->OKBtn->click();
                 },
                 k_open + shared_word("rs232_para_conf", 0) +
                     unit_writes({40, -3, 3, 1, 3}, {11, 103, 3, 1, 3}, {61, 75, 3, 1, 0}) + factors_read_back() +
                     shared_word("rs232_para_conf", 0) + unit_writes(k_rev, k_rpm, k_rpm_s) + factors_read_back() +
                     k_confirm},
        WireCase{"UserDefinedTimeBase",
                 [](Wire& t) { t.put_drive({99, 0, 1, 2, 3}, {99, 0, 30, 1, 3}, {99, 0, 30, 1, 0}, 1); },
                 [](Wire& t) {
                     // The position and acceleration values do not change, and still the whole
                     // block of fifteen objects is written, because a change of factors goes out
                     // as one unit.
                     PUnitsTest::type(t.dlg->in_speed, "60");
                     t.settle();
                     t.expect_box("Do you want to adapt the input limits", mr_no);
                     t.dlg->OKBtn->click();
                 },
                 k_open + unit_writes(k_user, k_user, {99, 0, 30, 1, 0}) + factors_read_back() + k_confirm},
        WireCase{"DirectInputThenCancelRestores",
                 {},
                 [](Wire& t) {
                     t.expect_box("direct input of the physical units");
                     t.dlg->but_direct->click();
                     t.settle();
                     t.expect_box("The value has to be unequal zero");
                     // The rejected 0 never appears on the wire. What is sent is the old divisor
                     // 1, twice, followed by one read-back.
                     PUnitsTest::type(t.dlg->il_nenn_x, "0");
                     t.settle();
                     PUnitsTest::type(t.dlg->il_zaehl_n, "7");
                     t.settle();
                     // The dimension 62 appears as 0000003E. Choosing a unit writes its two
                     // indices without a read-back, and so does the change of decimals below.
                     t.choose_direct(t.dlg->ucb_a, "Meters per square second [m/s²]");
                     t.settle();
                     PUnitsTest::type(t.dlg->in_dec_x, "2");
                     t.settle();
                     // The restore writes the opening units and the configuration word, each
                     // checked by reading back, and then reads the fifteen objects once more. No
                     // confirmation of the commissioning step follows.
                     t.expect_box("Old values are restored!");
                     t.expect_box("Do you want to adapt the input limits", mr_no);
                     t.dlg->CancelBtn->click();
                 },
                 k_open +
                     QStringList{"ow:rs232_unit_x_divisor:00000001", "ow:rs232_unit_x_divisor:00000001",
                                 "or:rs232_unit_x_divisor", "ow:rs232_unit_n_numerator:00000007",
                                 "or:rs232_unit_n_numerator", "ow:rs232_unit_a_var_i:0000003E",
                                 "ow:rs232_unit_a_conv_i:00000000", "ow:rs232_unit_x_decimals:00000002"} +
                     with_read_back(unit_writes(k_rev, k_rpm, k_rpm_s) + shared_word("rs232_para_conf", 0)) +
                     unit_reads()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
