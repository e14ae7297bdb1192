// The first-commissioning wizard in the real main window against the emulator: its paths
// through the steps, the commissioning-step marker and the drive's commissioning-state word
// it checks after the dealer's file went into the drive.
#include "app/connectionservices.h"
#include "app/drivemachine.h"
#include "app/filetransfercalls.h"
#include "app/firstdlg.h"
#include "app/testbed.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/msgdlg.h"
#include "testbed_fixture.h"
#include "ui/exclusivehold.h"
#include "ui/openers.h"
#include "ui/tasklist.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// Stands in for the parameter-set transfer into the drive: alone on the line, it writes the
// commissioning-state word that the dealer's file holds, then marks the wizard's download as
// ended and resets every window, as the transfer does at its end.
class DownloadStandIn : public tUpdateForm {
public:
    // `saved`: the set went in whole and the drive confirmed its save; else the transfer ends
    // without (refused, not saved, aborted) and marks that instead.
    explicit DownloadStandIn(std::uint32_t word, bool saved = true) : m_word(word), m_saved(saved)
    {
        setObjectName(QStringLiteral("wpaxfer"));
    }
    std::uint8_t ser_Update() override
    {
        TGlob& g = *glob();
        TCommProc& p = *g.commproc;
        if (state == prog_read_basic) {
            if (p.state() == com_idle) {
                m_hold.take(*this);
                set_state(prog_update, what_ctr);
            }
            return 0;
        }
        switch (what_ctr) {
        case 0: p.write_c_obj_lw(handle(), what_ctr, QStringLiteral("srvc_commiss_state"), m_word); return 0;
        case 1: p.answer_ok(what_ctr); return 0;
        default:
            if (g.commiss_step == 2)
                g.commiss_step = m_saved ? 3 : 4;
            m_hold.release(true);
            return 1;
        }
    }
    void win_reset() override {}
    void set_strings() override {}

private:
    std::uint32_t m_word;
    bool m_saved;
    TExclusiveHold m_hold;
};

class FirstDlgTest : public TestbedFixture {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        m_saved = file_transfer_calls();
        file_transfer_calls().file_to_servo = [this] {
            ++downloads;
            if (!download_starts)
                return false;
            return main->g().tasklist->melden(new DownloadStandIn(file_word, download_saved), true, QStringLiteral("xwpa"));
        };
        file_transfer_calls().servo_to_file = [this](TFileTransferCalls::Ended) {
            ++uploads;
            return true;
        };
    }
    void TearDown() override
    {
        file_transfer_calls() = m_saved;
        TestbedFixture::TearDown();
    }
    void identify()
    {
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        quiet_command_panel();
    }
    TFirstDlg* wizard() { return qobject_cast<TFirstDlg*>(main->g().tasklist->find(QStringLiteral("first"))); }
    void open_from_menu()
    {
        QAction* item = main->action(QStringLiteral("men_D_first"));
        ASSERT_NE(item, nullptr);
        // The emulated drive is commissioned completely: the item asks first.
        boxes.expect(get_text(672), mr_yes);
        item->trigger();
        ASSERT_TRUE(boxes.all_consumed());
        ASSERT_NE(wizard(), nullptr);
    }
    // Passes until the wizard waits at `step` (false when it does not get there).
    bool at(std::int32_t step)
    {
        return run_until([&] {
            flush_events();
            TFirstDlg* w = wizard();
            return w && w->get_state() == prog_update && w->what_ctr == step;
        });
    }
    void click(QPushButton* b)
    {
        ASSERT_TRUE(b->isVisibleTo(wizard())) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QString memo() { return wizard()->Memo1->toPlainText(); }
    bool closed_wizard()
    {
        return run_until([&] {
            flush_events();
            return !main->g().tasklist->task_exists(QStringLiteral("first"));
        });
    }

    int downloads = 0;
    int uploads = 0;
    bool download_starts = true;
    bool download_saved = true;
    std::uint32_t file_word = TDriveMachine::commissioned_bits;

private:
    TFileTransferCalls m_saved;
};

TEST_F(FirstDlgTest, SkipLeadsToTheManualAndCloses)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(main->action(QStringLiteral("men_D_transfer"))->isEnabled());
    open_from_menu();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(main->g().commiss_step, 1);
    EXPECT_FALSE(main->action(QStringLiteral("men_D_transfer"))->isEnabled());
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    EXPECT_TRUE(memo().contains(get_text(675)));
    EXPECT_TRUE(memo().contains(get_text(1048)));
    EXPECT_FALSE(wizard()->but_back->isVisibleTo(wizard()));
    click(wizard()->but_skip);
    ASSERT_TRUE(at(TFirstDlg::step_manual_next));
    EXPECT_TRUE(memo().contains(Format(get_text(1945), main->g().prog_title)));
    EXPECT_TRUE(memo().contains(get_text(1946)));
    EXPECT_FALSE(wizard()->but_skip->isVisibleTo(wizard()));
    click(wizard()->but_next);
    EXPECT_TRUE(closed_wizard());
    EXPECT_EQ(main->g().commiss_step, 0);
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(downloads, 0);
    EXPECT_TRUE(main->action(QStringLiteral("men_D_transfer"))->isEnabled());
}

TEST_F(FirstDlgTest, CompleteFileThenSkipOffersToSaveTheParameterSet)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    m_emu.set_value(QStringLiteral("srvc_commiss_state"), 0);
    open_from_menu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    click(wizard()->but_next);
    // The download runs alone; the wizard waits with its notice and resumes afterwards.
    ASSERT_TRUE(run_until([&] { return main->g().commiss_step == 2 && memo().contains(get_text(694)); }));
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(wizard()->resume_step(), TFirstDlg::step_wait_download);
    ASSERT_TRUE(at(TFirstDlg::step_complete));
    EXPECT_EQ(wizard()->commiss_word() & TDriveMachine::commissioned_bits, TDriveMachine::commissioned_bits);
    qint32 word = 0;
    ASSERT_TRUE(m_emu.value(QStringLiteral("srvc_commiss_state"), &word));
    EXPECT_EQ(static_cast<std::uint32_t>(word), TDriveMachine::commissioned_bits);
    EXPECT_TRUE(memo().contains(get_text(1037)));
    EXPECT_TRUE(wizard()->but_next->isVisibleTo(wizard()));
    EXPECT_TRUE(wizard()->but_skip->isVisibleTo(wizard()));
    click(wizard()->but_skip);
    ASSERT_TRUE(at(TFirstDlg::step_last));
    EXPECT_TRUE(memo().contains(get_text(678).trimmed()));
    EXPECT_EQ(wizard()->Memo1->palette().color(QPalette::Base), QColor(0, 255, 0));
    click(wizard()->but_next);
    EXPECT_TRUE(closed_wizard());
    EXPECT_EQ(uploads, 1) << "the save offer's Next starts the drive-to-file transfer";
    EXPECT_EQ(main->g().commiss_step, 0);
    EXPECT_TRUE(main->action(QStringLiteral("men_D_transfer"))->isEnabled());
}

// The transfer ended without the set saved whole ("Parameters were NOT saved", an object
// refused, an abort; it said why): the wizard ends its wait with its failure notice and goes
// to no further step.
TEST_F(FirstDlgTest, ADownloadNotSavedEndsTheWaitWithTheFailure)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    download_saved = false;
    open_from_menu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    click(wizard()->but_next);
    ASSERT_TRUE(at(TFirstDlg::step_failed_next));
    EXPECT_TRUE(memo().contains(get_text(677)));
    EXPECT_FALSE(memo().contains(get_text(694))) << "the wait is over";
    EXPECT_FALSE(memo().contains(get_text(1037)));
    EXPECT_FALSE(memo().contains(get_text(678).trimmed()));
    EXPECT_EQ(wizard()->Memo1->palette().color(QPalette::Base), QColor(255, 0, 0));
    click(wizard()->but_next);
    EXPECT_TRUE(closed_wizard());
    EXPECT_EQ(uploads, 0) << "no offer to save what the drive did not take";
    EXPECT_EQ(main->g().commiss_step, 0);
}

TEST_F(FirstDlgTest, IncompleteFileGuidesToTheManual)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    file_word = TDriveMachine::commissioned_bits & ~(1u << 18);
    open_from_menu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    click(wizard()->but_next);
    ASSERT_TRUE(at(TFirstDlg::step_incomplete));
    EXPECT_EQ(wizard()->commiss_word(), file_word);
    EXPECT_TRUE(memo().contains(get_text(693)));
    EXPECT_FALSE(wizard()->but_skip->isVisibleTo(wizard()));
    click(wizard()->but_next);
    ASSERT_TRUE(at(TFirstDlg::step_manual_next));
    EXPECT_TRUE(memo().contains(Format(get_text(1945), main->g().prog_title)));
    click(wizard()->but_next);
    EXPECT_TRUE(closed_wizard());
    EXPECT_EQ(uploads, 0);
}

TEST_F(FirstDlgTest, FileNotLoadedAsksWhetherToGiveUp)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    download_starts = false;
    open_from_menu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    // No: the first question again, on an emptied memo.
    boxes.expect(get_text(1494), mr_no);
    click(wizard()->but_next);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    EXPECT_TRUE(memo().contains(get_text(675)));
    EXPECT_EQ(main->g().commiss_step, 1);
    // Yes: the failure screen; its Next closes.
    boxes.expect(get_text(1494), mr_yes);
    click(wizard()->but_next);
    ASSERT_TRUE(at(TFirstDlg::step_failed_next));
    EXPECT_EQ(main->g().commiss_step, 40);
    EXPECT_TRUE(memo().contains(get_text(677)));
    EXPECT_TRUE(boxes.all_consumed());
    click(wizard()->but_next);
    EXPECT_TRUE(closed_wizard());
    EXPECT_EQ(main->g().commiss_step, 0);
    EXPECT_EQ(downloads, 2);
}

TEST_F(FirstDlgTest, CancelConfirmedShowsTheFailureScreenOnce)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    open_from_menu();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    click(wizard()->but_skip);
    ASSERT_TRUE(at(TFirstDlg::step_manual_next));
    // Not confirmed: nothing happens.
    boxes.expect(get_text(1249), mr_no);
    click(wizard()->but_cancel);
    for (int i = 0; i < 50; ++i)
        pass(1);
    EXPECT_EQ(wizard()->what_ctr, TFirstDlg::step_manual_next);
    boxes.expect(get_text(1249), mr_yes);
    click(wizard()->but_cancel);
    ASSERT_TRUE(at(TFirstDlg::step_failed_next));
    EXPECT_EQ(wizard()->Memo1->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(memo(), get_text(677));
    EXPECT_FALSE(wizard()->but_cancel->isVisibleTo(wizard()));
    EXPECT_TRUE(main->action(QStringLiteral("men_D_transfer"))->isEnabled());
    for (int i = 0; i < 50; ++i)
        pass(1);
    EXPECT_EQ(wizard()->what_ctr, TFirstDlg::step_failed_next);
    click(wizard()->but_next);
    EXPECT_TRUE(closed_wizard());
    EXPECT_EQ(main->g().commiss_step, 0);
    EXPECT_TRUE(boxes.all_consumed());
}

// A drive that is not commissioned is found: the user chooses the first set-up.
TEST_F(FirstDlgTest, IdentificationOfAnUncommissionedDriveOpensTheWizard)
{
    // The edition that offers the first set-up when it finds such a drive.
    IniFile logo;
    logo.load(m_dir.filePath(QStringLiteral("logo.sys")));
    logo.write_int(QStringLiteral("Optionen"), QStringLiteral("KVL_QZR"), 0);
    ASSERT_TRUE(logo.save());
    m_emu.set_value(QStringLiteral("srvc_commiss_state"), 0x0F);
    int asked = 0;
    auto& slot = connection_services().warn_no_commiss;
    const auto old = slot;
    slot = [&asked](int) {
        ++asked;
        return 1;
    };
    start();
    const bool done = run_until([&] { return identified(); });
    slot = old;
    ASSERT_TRUE(done);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(wizard(), nullptr);
    EXPECT_EQ(main->g().commiss_step, 1);
    EXPECT_EQ(main->commiss_word(), 0x0Fu);
    // The window stays in front after the window set opened.
    EXPECT_TRUE(at(TFirstDlg::step_answer));
}

TEST_F(FirstDlgTest, ASecondOpeningShowsTheOpenWizard)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    open_from_menu();
    ASSERT_FALSE(HasFatalFailure());
    TFirstDlg* first = wizard();
    ASSERT_TRUE(at(TFirstDlg::step_answer));
    boxes.expect(get_text(672), mr_yes);
    main->action(QStringLiteral("men_D_first"))->trigger();
    EXPECT_EQ(wizard(), first);
    // Opened by its name, as the menus open windows, it is the same wizard.
    open_task(QStringLiteral("first"));
    EXPECT_EQ(wizard(), first);
    EXPECT_EQ(main->g().commiss_step, 1);
    EXPECT_FALSE(main->action(QStringLiteral("men_D_transfer"))->isEnabled());
}

TEST_F(FirstDlgTest, OpenedByItsNameTheWizardTakesTheTransferItem)
{
    identify();
    ASSERT_FALSE(HasFatalFailure());
    open_task(QStringLiteral("first"));
    ASSERT_NE(wizard(), nullptr);
    EXPECT_TRUE(at(TFirstDlg::step_answer));
    EXPECT_FALSE(main->action(QStringLiteral("men_D_transfer"))->isEnabled());
}

}  // namespace
}  // namespace tvx::test
