// The actual-value sources window against the emulated drive: the lists as the drive's codes
// give them, the commutation change with its questions, Cancel, offline work, Save & Reset,
// and the blocks of the picture opening their windows.
#include "setup/istwertedlg.h"
#include "ui/openers.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace tvx::test {
namespace {

// Drives the actual-value sources window over an emulated drive and checks three things after each
// step: the lists, the lines on the wire and the values left in the drive. SetUp puts known codes
// in the drive before any window exists; a test may override them, then open() creates the window
// and waits for its first read. Questions must be queued in boxes before the action that raises
// them, and clear_wire() separates the opening reads from the traffic under test. Tests that reach
// another window's opener replace it with a recorder, which TearDown takes out again.
class IstwerteTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        set_drive("eeval_enc_comm_sel", 1);
        set_drive("ssel_n_act_mux_1", 0);
        set_drive("ssel_x_act_mux_1", 1);
        set_drive("eeval_enc_enable", 1);
        g.statusregister->set_stat_sum(0x8000);
    }
    void TearDown() override
    {
        // The recorders capture this fixture, so they have to leave the registry before it is
        // destroyed.
        for (const QString& t : m_doubles)
            openers().remove(t);
        SetupWindowTest::TearDown();
    }
    void open()
    {
        ASSERT_TRUE(menu_istselekt());
        dlg = qobject_cast<TForm_Istwerte*>(tasks.find("istselekt"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest() const
    {
        // dlg is a QPointer and turns null once the window is deleted, so a closed window counts
        // as not at rest instead of being dereferenced.
        return dlg && dlg->get_state() == prog_update && dlg->what_ctr == 0 && !dlg->reread_pending[0];
    }
    void settle()
    {
        // Idle first: right after a change the window may still look at rest because it has not
        // begun to work on it.
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }
    void choose_commutation(int item)
    {
        // Qt signals only a changed index, so the item must differ from the current one. Questions
        // appear while this helper runs and have to be queued beforehand.
        dlg->ucb_kommutier->setCurrentIndex(item);
        settle();
    }
    // A window of another folder, recorded instead of opened (its folder may not be built).
    void record_opener(const QString& task, bool with_int)
    {
        // Clears an existing opener of that name so that the recorder takes its place.
        openers().remove(task);
        m_doubles << task;
        // The signature must fit the way the window calls the opener. With an int the record is
        // "soll 1", without one just "reglerkaskade".
        if (with_int)
            openers().add_function<int>(QStringLiteral("test"), task, [this, task](int a) {
                opened << task + QLatin1Char(' ') + QString::number(a);
                return true;
            });
        else
            openers().add_function<>(QStringLiteral("test"), task, [this, task] {
                opened << task;
                return true;
            });
    }
    // isHidden() asks about the widget itself; isVisible() would also be false whenever a parent
    // is not shown.
    static bool shown(const QWidget* w) { return !w->isHidden(); }

    QPointer<TForm_Istwerte> dlg;
    QStringList opened;
    QStringList m_doubles;
};

TEST_F(IstwerteTest, ListsShowTheDrivesSources)
{
    open();
    EXPECT_EQ(wire(), (QStringList{line("or:", "eeval_enc_comm_sel"), line("or:", "ssel_n_act_mux_1"),
                                   line("or:", "ssel_x_act_mux_1"), line("or:", "eeval_enc_enable")}));
    EXPECT_EQ(dlg->windowTitle(), "Actual-value selector");
    EXPECT_EQ(dlg->ucb_kommutier->currentText(), "X2A");
    EXPECT_EQ(dlg->ucb_ist_dreh->currentText(), "X2A");
    // Source code 1 means X2B here, while commutation code 1 means X2A: the commutation codes
    // start at 1, the speed and position codes at 0.
    EXPECT_EQ(dlg->ucb_ist_lage->currentText(), "X2B");
    EXPECT_TRUE(dlg->ucb_kommutier->isEnabled());
    EXPECT_FALSE(dlg->ucb_ist_dreh->isEnabled());
    EXPECT_FALSE(dlg->but_ist_lage->isEnabled());
    EXPECT_FALSE(shown(dlg->gb_reset));
    EXPECT_EQ(dlg->help_topic(), 41);
}

TEST_F(IstwerteTest, CodesOutsideTheListsShowNoItem)
{
    struct Case {
        qint32 comm, speed, pos;
        QStringList messages;
    };
    // Two kinds of code have no item. Commutation 4 and source 2 leave the list empty without a
    // message; commutation 7, speed 5 and position 9 also raise a read error. The last row shows
    // that a valid commutation code still gets its item beside two failing sources.
    const Case cases[] = {
        {4, 2, 2, {}},
        {7, 0, 0, {"Read ERROR Kommugeber"}},
        {1, 5, 9, {"Read ERROR Lage", "Read ERROR Drehzahl"}},
    };
    for (const Case& c : cases) {
        set_drive("eeval_enc_comm_sel", c.comm);
        set_drive("ssel_n_act_mux_1", c.speed);
        set_drive("ssel_x_act_mux_1", c.pos);
        for (const QString& m : c.messages)
            boxes.expect(m);
        open();
        EXPECT_EQ(dlg->ucb_kommutier->currentIndex(), c.comm == 1 ? 0 : -1) << c.comm;
        EXPECT_EQ(dlg->ucb_ist_dreh->currentIndex(), c.speed == 0 ? 0 : -1) << c.speed;
        EXPECT_EQ(dlg->ucb_ist_lage->currentIndex(), c.pos == 0 ? 0 : -1) << c.pos;
        EXPECT_TRUE(boxes.all_consumed());
        // Each round closes its window, so the next open() starts with a new one that reads the
        // new codes.
        dlg->CancelBtnClick();
        ASSERT_TRUE(run_until_closed("istselekt"));
    }
}

TEST_F(IstwerteTest, CommutationChangeAsksBothQuestionsAndWritesEnableThenCode)
{
    open();
    clear_wire();
    // The enable word is a bit mask: 1 for X2A, 2 for X2B. It holds 1, so the chosen X2B is off
    // and the first question comes.
    boxes.expect("The encoder input X2B is switched off", mr_yes);
    boxes.expect("Other encoder inputs are switched on", mr_yes);
    choose_commutation(1);
    // The answers are combined before anything is written: 1 plus X2B gives 3, dropping the others
    // gives 2, and only the 2 goes out. The enable word precedes the code, so the input is on
    // before commutation is switched to it.
    EXPECT_EQ(wire(), (QStringList{line("or:", "eeval_enc_enable"), line("ow:", "eeval_enc_enable", 2),
                                   line("ow:", "eeval_enc_comm_sel", 2), line("or:", "eeval_enc_comm_sel")}));
    EXPECT_EQ(drive_value("eeval_enc_enable"), 2);
    EXPECT_EQ(drive_value("eeval_enc_comm_sel"), 2);
    EXPECT_TRUE(glob_env->resets.contains("winkldlg"));
    EXPECT_TRUE(shown(dlg->gb_reset));
    EXPECT_EQ(dlg->ucb_kommutier->currentText(), "X2B");
}

TEST_F(IstwerteTest, WithTheInputOnOnlyTheSecondQuestionComes)
{
    // 3 has both inputs on, so X2B needs no switching on and only X2A is left to ask about.
    set_drive("eeval_enc_enable", 3);
    open();
    boxes.expect("Other encoder inputs are switched on", mr_no);
    choose_commutation(1);
    EXPECT_EQ(drive_value("eeval_enc_enable"), 3);
    // No to the second question merely keeps the other input on; the new commutation code is
    // written all the same.
    EXPECT_EQ(drive_value("eeval_enc_comm_sel"), 2);
}

TEST_F(IstwerteTest, NoToTheFirstQuestionWritesNothingAndShowsTheDrivesChoiceAgain)
{
    open();
    clear_wire();
    boxes.expect("The encoder input X2B is switched off", mr_no);
    choose_commutation(1);
    // The enable word is read to decide on the question; after No the code is read again, which
    // puts the list back to X2A.
    EXPECT_EQ(wire(), (QStringList{line("or:", "eeval_enc_enable"), line("or:", "eeval_enc_comm_sel")}));
    EXPECT_EQ(dlg->ucb_kommutier->currentText(), "X2A");
    // written is set even after a refused change, while the Save & Reset group stays hidden, so
    // one cannot stand in for the other.
    EXPECT_TRUE(dlg->written);
    EXPECT_FALSE(shown(dlg->gb_reset));
}

// The enable word a question wrote is not put back by Cancel: it is read back and named, and
// Cancel does not say that the old values are restored.
TEST_F(IstwerteTest, CancelWritesCodeAndSourcesBackButNotTheEnableWordAndNamesIt)
{
    set_drive("eeval_enc_enable", 3);
    open();
    boxes.expect("Other encoder inputs are switched on", mr_yes);
    choose_commutation(1);
    clear_wire();
    boxes.expect("Old values are not restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("istselekt"));
    // Cancel writes all three opening codes with their read-backs, including the two sources that
    // were never changed.
    QStringList expected = with_read_back({line("ow:", "eeval_enc_comm_sel", 1), line("ow:", "ssel_n_act_mux_1", 0),
                                           line("ow:", "ssel_x_act_mux_1", 1)});
    expected << line("or:", "eeval_enc_enable");
    EXPECT_EQ(wire(), expected);
    // Yes had reduced the word from 3 to 2, and it is still 2 after Cancel.
    EXPECT_EQ(drive_value("eeval_enc_enable"), 2);
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(QStringLiteral("Old values are restored!")));
}

TEST_F(IstwerteTest, OfflineTheChangeGoesToTheFileAndSaveAndResetStaysHidden)
{
    go_offline();
    // The file made from the object table holds commutation code 0, which no list shows.
    boxes.expect("Read ERROR Kommugeber");
    open();
    // Either question matches this text; allow is used because the test does not depend on which
    // of them comes.
    boxes.allow("encoder input", mr_yes);
    choose_commutation(1);
    EXPECT_TRUE(wire().isEmpty());
    tCommObject o;
    o.name = "eeval_enc_comm_sel";
    // The lookup goes by o.name and fills in the value held in the file.
    ASSERT_TRUE(proc.commblock()->get_by_name(o));
    EXPECT_EQ(o.value, 2u);
    EXPECT_FALSE(shown(dlg->gb_reset));
}

TEST_F(IstwerteTest, SaveAndResetWarnsUnderAnEnabledOutputStage)
{
    set_drive("eeval_enc_enable", 3);
    open();
    boxes.expect("Other encoder inputs are switched on", mr_no);
    choose_commutation(1);
    // The drive's output stage was enabled meanwhile: the freshly read status word tells.
    set_drive("rs232_stat_sum", 0xC000);
    clear_wire();
    boxes.expect("Controller is active", mr_no);
    dlg->but_resetClick();
    // Leaves time for a SAVE! or RESET! to show up on the wire, so their absence below means
    // something.
    idle(20);
    EXPECT_EQ(wire(), QStringList{line("or:", "rs232_stat_sum")});
    EXPECT_TRUE(at_rest());
}

TEST_F(IstwerteTest, SaveAndResetRestartsAndReadsAgainWithTheGroupHidden)
{
    set_drive("eeval_enc_enable", 3);
    open();
    boxes.expect("Other encoder inputs are switched on", mr_no);
    choose_commutation(1);
    clear_wire();
    boxes.expect("Parameters were saved!");
    dlg->but_resetClick();
    // Wait for the restart to be seen first; settle() alone could be satisfied by the rest state
    // from before the reset.
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_read_basic; }));
    settle();
    // The status word is read before SAVE! and again before RESET!, and the window then starts
    // over with its first value.
    EXPECT_EQ(wire().mid(0, 5), (QStringList{line("or:", "rs232_stat_sum"), "SAVE!", line("or:", "rs232_stat_sum"), "RESET!",
                                             line("or:", "eeval_enc_comm_sel")}));
    // saved_value looks at what SAVE! stored, not at the live value that was already 2 before.
    qint32 saved = 0;
    ASSERT_TRUE(drive.saved_value("eeval_enc_comm_sel", &saved));
    EXPECT_EQ(saved, 2);
    EXPECT_FALSE(shown(dlg->gb_reset));
    EXPECT_FALSE(dlg->written);
}

TEST_F(IstwerteTest, BlocksOpenTheirWindows)
{
    record_opener("soll", true);
    record_opener("reglerkaskade", false);
    record_opener("modat", true);
    record_opener("winkldlg", true);
    set_drive("eeval_enc_comm_sel", 4);
    open();
    dlg->but_sollwerte->click();
    dlg->but_regler->click();
    dlg->but_motor->click();
    dlg->but_winkelgeb->click();
    dlg->but_kommutier->click();
    dlg->but_pwm->click();
    // Six clicks leave five records: but_pwm adds none. The angle encoder and commutation blocks
    // share one window and differ in the argument, 0 against 2 with code 4 set.
    EXPECT_EQ(opened, (QStringList{"soll 1", "reglerkaskade", "modat 0", "winkldlg 0", "winkldlg 2"}));
}

TEST_F(IstwerteTest, ABlockWhoseWindowIsMissingSaysSo)
{
    openers().remove("winkldlg");
    open();
    boxes.expect("Sorry: This function is not available yet!");
    dlg->but_winkelgeb->click();
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test
