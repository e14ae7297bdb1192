// The motor identification run ("Auto detect" of the motor data window) in the real main window
// against the emulator, ended while the drive identifies: by Cancel, the window's close box,
// File > Exit and SIGTERM, each with every fault on the stop's write (refused, a stale "OK!"
// before the refusal, a lost answer, a drive restart) and with a drive that keeps refusing the
// stop; and the run with every fault on its status poll. Afterwards the emulated drive itself
// is asked whether it still identifies, and what the program said is checked.
#include "app/exitquery.h"
#include "app/testbed.h"
#include "app/connectionservices.h"
#include "diag/diagopeners.h"
#include "diag/fehler.h"
#include "emulator/motoridentification.h"
#include "setup/motdatdlg.h"
#include "setup/motiddlg.h"
#include "support/faultmodels.h"
#include "testbed_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace tvx::test {
namespace {

using emu::MotorIdentification;
using Phase = TMotidDlg::Phase;

enum class End { cancel, close_box, file_exit, sigterm };
constexpr End k_ends[] = {End::cancel, End::close_box, End::file_exit, End::sigterm};

const char* end_name(End e)
{
    switch (e) {
    case End::cancel: return "cancel";
    case End::close_box: return "close_box";
    case End::file_exit: return "file_exit";
    case End::sigterm: return "sigterm";
    }
    return "?";
}

// Ending on a signal makes every box answer itself from then on: put back for the next test.
struct NobodyAnswersReset {
    ~NobodyAnswersReset() { set_nobody_answers(false); }
};

const QString k_aborted = QStringLiteral("Identification aborted by user!");
const QString k_successful = QStringLiteral("Identification successful!");
const QString k_stop_refused = QStringLiteral("did not confirm \"Motor identification: Stop\"");

class IdentificationRun : public TestbedFixture {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        // A line that stays dead is opened again, as the user does in the error window.
        m_recovery.emplace(connection_services().process_error,
                           std::function<void(bool)>([](bool) { connection_services().reopen_com(); }));
        id = m_emu.model<MotorIdentification>();
        ASSERT_NE(id, nullptr);
        id->set_results({{QStringLiteral("eeval_enc_polp_num"), 5}});
        m_emu.set_value(QStringLiteral("eeval_enc_polp_num"), 4);
        m_emu.set_value(QStringLiteral("srvc_commiss_state"), 0x100);
        start();
        if (m_real_window_set)
            register_diag_openers();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        quiet_command_panel();
        ASSERT_TRUE(main->g().motid_w_supported);
        // On the screen, as the user has it (the close box is a frame's).
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        // While the end waits for the drive's answers, the drive and the clock go on.
        main->stop_wait = [this] {
            m_emu.poll();
            m_clock.advance(5);
            return true;
        };
    }
    void TearDown() override
    {
        m_recovery.reset();
        TestbedFixture::TearDown();
    }

    // The motor data window from its menu, "Auto detect" clicked, the warning confirmed: the
    // drive identifies.
    void start_run()
    {
        ASSERT_TRUE(main->run_command(QStringLiteral("men_PG_motor")));
        auto* motor = qobject_cast<Tmotdatdlg*>(main->g().tasklist->find(QStringLiteral("modat")));
        ASSERT_NE(motor, nullptr);
        ASSERT_TRUE(run_until([&] { return motor->but_auto_best->isEnabled(); }, 20000, 5));
        QTest::mouseClick(motor->but_auto_best, Qt::LeftButton);
        dlg = qobject_cast<TMotidDlg*>(main->g().tasklist->find(QStringLiteral("mot_id")));
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(run_until([&] { return dlg->phase() == Phase::wait_user; }, 5000, 5));
        QTest::mouseClick(dlg->but_ok, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return id->running() && dlg->phase() == Phase::poll; }, 20000, 5));
    }
    QString write_line(const char* object, quint32 value) const
    {
        return QStringLiteral("OW:%1:%2").arg(address(object)).arg(value, 8, 16, QLatin1Char('0')).toUpper();
    }
    int sent(const QString& line) const
    {
        return static_cast<int>(m_emu.transcript().filter(QRegularExpression(
            QLatin1Char('^') + QRegularExpression::escape(line) + QLatin1Char('$'), QRegularExpression::CaseInsensitiveOption)).size());
    }
    int shown(const QString& text) const
    {
        int n = 0;
        for (const QString& t : boxes.shown_texts())
            n += t.contains(text) ? 1 : 0;
        return n;
    }
    QString all_shown() const { return boxes.shown_texts().join(QStringLiteral(" | ")); }
    // The exit question answered: nothing saved.
    static ModalUser::Answer close_without_saving()
    {
        return [](QDialog& d) {
            auto* q = qobject_cast<TExitQueryDlg*>(&d);
            ASSERT_NE(q, nullptr) << d.windowTitle().toStdString();
            for (QCheckBox* box : {q->cb_para_file, q->cb_para_servo})
                if (!box->isHidden() && box->isChecked())
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            QTest::mouseClick(q->but_ok, Qt::LeftButton);
        };
    }
    // Ends the run as the case says and waits for what follows: the window gone and its stop
    // through the queue, or the program closed.
    void end_run(End end)
    {
        switch (end) {
        case End::cancel: QTest::mouseClick(dlg->but_cancel, Qt::LeftButton); break;
        case End::close_box:
            if (auto* frame = qobject_cast<QMdiSubWindow*>(dlg->parentWidget()))
                frame->close();
            else
                dlg->close();
            break;
        case End::file_exit: {
            ModalUser user({close_without_saving()});
            ASSERT_TRUE(main->run_command(QStringLiteral("men_D_exit")));
            EXPECT_EQ(user.forced(), 0);
            break;
        }
        case End::sigterm: main->end_on_signal(SIGTERM); break;
        }
        if (end == End::cancel || end == End::close_box) {
            ASSERT_TRUE(run_until(
                [&] {
                    return main->g().tasklist->find(QStringLiteral("mot_id")) == nullptr &&
                           !main->g().commproc->stops_pending();
                },
                200000, 5))
                << all_shown().toStdString();
            flush_events();
            return;
        }
        int n = 0;
        ASSERT_TRUE(run_until(
            [&] {
                // The end after a signal retries on a timer of the event loop.
                if (++n % 100 == 0)
                    QTest::qWait(1);
                flush_events();
                return main->closed();
            },
            200000, 5));
    }
    // The drive a while later: whatever it still does shows by then.
    void let_the_drive_run(int ms = 1000)
    {
        for (int i = 0; i < ms / 5; ++i) {
            m_emu.poll();
            m_clock.advance(5);
        }
    }

    // The window set with the real error window, not its quiet stand-in.
    bool m_real_window_set = false;
    MotorIdentification* id = nullptr;
    QPointer<TMotidDlg> dlg;
    std::optional<SwapService<std::function<void(bool)>>> m_recovery;
};

// ---- each end with each fault on the stop's write

class IdentificationEnd : public IdentificationRun, public ::testing::WithParamInterface<std::tuple<End, int>> {};

TEST_P(IdentificationEnd, TheDriveStopsIdentifying)
{
    const NobodyAnswersReset reset;
    const auto [end, fault_index] = GetParam();
    const std::optional<RequestFault> fault =
        fault_index < 0 ? std::nullopt : std::optional<RequestFault>(k_request_faults[fault_index]);
    id->set_duration_ms(600000);  // runs until stopped
    ASSERT_NO_FATAL_FAILURE(start_run());
    if (fault)
        m_emu.add_model(std::make_unique<FaultAtPrefix>(m_emu, write_line("srvc_motid_ctrl", 0), *fault, 1));
    // A Cancel is answered with the notice; a restart of the drive may take the whole line with
    // it, and the connection comes back on its own.
    const bool by_user = end == End::cancel || end == End::close_box;
    if (by_user)
        boxes.expect(k_aborted);
    ASSERT_NO_FATAL_FAILURE(end_run(end));
    let_the_drive_run();
    EXPECT_FALSE(id->running()) << "the drive still identifies; said: " << all_shown().toStdString();
    EXPECT_GE(id->stops() + (fault == RequestFault::restart ? 1 : 0), 1);
    EXPECT_EQ(id->starts(), 1) << "started once, never again";
    EXPECT_TRUE(boxes.all_consumed()) << all_shown().toStdString();
    EXPECT_EQ(shown(k_aborted), by_user ? 1 : 0) << all_shown().toStdString();
    EXPECT_EQ(shown(k_stop_refused), 0) << "one fault is no refusal for good";
    EXPECT_EQ(shown(k_successful), 0);
    EXPECT_EQ(shown(QStringLiteral("fatal error")), 0) << all_shown().toStdString();
    if (end == End::sigterm) {
        EXPECT_EQ(main->exit_code(), 0) << "every stop confirmed";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEndEveryFault, IdentificationEnd,
                         ::testing::Combine(::testing::ValuesIn(k_ends), ::testing::Range(-1, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<End, int>>& i) {
                             return std::string(end_name(std::get<0>(i.param))) + "_" +
                                    fault_case_name(std::get<1>(i.param));
                         });

// ---- each end with a drive that keeps refusing the stop: the refusal is named and Motor Off offered (at a signal sent without asking), and
// Motor Off ends the run.

class IdentificationStopRefused : public IdentificationRun, public ::testing::WithParamInterface<End> {};

TEST_P(IdentificationStopRefused, IsNamedAndMotorOffEndsTheRun)
{
    const NobodyAnswersReset reset;
    const End end = GetParam();
    id->set_duration_ms(600000);
    ASSERT_NO_FATAL_FAILURE(start_run());
    auto refusing = std::make_unique<FaultAtPrefix>(m_emu, write_line("srvc_motid_ctrl", 0),
                                                    RequestFault::refused, -1);
    FaultAtPrefix& refusals = *refusing;
    m_emu.add_model(std::move(refusing));
    if (end != End::sigterm)
        boxes.expect(k_stop_refused, mr_yes);  // Motor Off
    if (end == End::cancel || end == End::close_box)
        boxes.expect(k_aborted);  // the drive reports no run after Motor Off
    ASSERT_NO_FATAL_FAILURE(end_run(end));
    let_the_drive_run();
    EXPECT_GE(refusals.hits, 2) << "the stop was sent again";
    EXPECT_GE(sent(write_line("rs232_kommando", 2)), 1) << "Motor Off";
    EXPECT_FALSE(id->running());
    EXPECT_TRUE(boxes.all_consumed()) << all_shown().toStdString();
    EXPECT_EQ(shown(k_successful), 0);
    EXPECT_EQ(shown(QStringLiteral("fatal error")), 0) << all_shown().toStdString();
    if (end == End::sigterm) {
        EXPECT_EQ(main->exit_code(), 1) << "a stop the drive did not confirm";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, IdentificationStopRefused, ::testing::ValuesIn(k_ends),
                         [](const ::testing::TestParamInfo<End>& i) { return std::string(end_name(i.param)); });

// ---- every fault on the status poll while the drive identifies: "Identification successful!"
// only once the drive has reported the end of a run without failure, on a line that stayed
// clean since the start (a drive that restarted reports no run and no failure). A refused read
// is asked again; after a line fault the end counts as not successful, and that is said.

class IdentificationPollFault : public IdentificationRun, public ::testing::WithParamInterface<int> {};

TEST_P(IdentificationPollFault, NoSuccessWithoutTheDrivesEnd)
{
    const RequestFault fault = k_request_faults[GetParam()];
    const bool line_fault = fault != RequestFault::refused;
    id->set_duration_ms(2000);
    ASSERT_NO_FATAL_FAILURE(start_run());
    // The second status read after the start, while the drive still identifies.
    const QString status_read = QStringLiteral("OR:") + address("eeval_motid_w_status");
    auto faulty = std::make_unique<FaultAtPrefix>(m_emu, status_read, fault, 1, 1);
    FaultAtPrefix& hit = *faulty;
    m_emu.add_model(std::move(faulty));
    if (line_fault)
        boxes.allow(QStringLiteral("was disturbed during the identification"));
    bool early = false;
    const auto result_or_warning = [&] {
        if (dlg->lab_2->text() == k_successful && (id->running() || value("eeval_enc_polp_num") != 5))
            early = true;
        return dlg->phase() == Phase::wait_ack || (dlg->phase() == Phase::wait_user && hit.hits > 0);
    };
    ASSERT_TRUE(run_until(result_or_warning, 200000, 5)) << all_shown().toStdString();
    EXPECT_EQ(hit.hits, 1);
    EXPECT_FALSE(early) << "a result before the drive reported the end";
    EXPECT_FALSE(id->running());
    if (dlg->phase() == Phase::wait_ack) {
        // The end the drive reported: success only on a clean line.
        EXPECT_EQ(dlg->success(), !line_fault);
        EXPECT_EQ(dlg->lab_2->text() == k_successful, !line_fault);
        EXPECT_EQ(shown(QStringLiteral("was disturbed during the identification")), line_fault ? 1 : 0);
        QTest::mouseClick(dlg->but_ok, Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return main->g().tasklist->find(QStringLiteral("mot_id")) == nullptr; }, 20000, 5));
        EXPECT_EQ(value("srvc_commiss_state") & 0x2C, line_fault ? 0 : 0x2C);
    } else {
        // The line fault started the procedure again: the warning, no result, nothing set.
        EXPECT_TRUE(line_fault);
        EXPECT_EQ(dlg->lab_2->text(), QStringLiteral("Attention!"));
        EXPECT_EQ(value("srvc_commiss_state") & 0x2C, 0);
    }
    EXPECT_EQ(shown(k_successful), 0);
    EXPECT_EQ(shown(QStringLiteral("fatal error")), 0) << all_shown().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryFault, IdentificationPollFault, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return fault_case_name(i.param); });

// ---- the drive refuses its status word while it identifies: the error window comes up with the
// refusals, but never over the run's window. The run's Cancel stays where the user sees it, and
// a real click there stops the drive.

class IdentificationUnderErrors : public IdentificationRun {
protected:
    IdentificationUnderErrors() { m_real_window_set = true; }
    // The widget a click at the middle of `w` lands on: whatever lies on top there.
    QWidget* on_top_at(QWidget* w) const
    {
        QWidget* top = main->window();
        return top->childAt(w->mapTo(top, w->rect().center()));
    }
};

TEST_F(IdentificationUnderErrors, TheErrorWindowNeverCoversTheRunsCancel)
{
    id->set_duration_ms(600000);  // runs until stopped
    ASSERT_NO_FATAL_FAILURE(start_run());
    auto* error = qobject_cast<TFehlerDlg*>(main->g().tasklist->find(QStringLiteral("fehler")));
    ASSERT_NE(error, nullptr) << "the real error window";
    auto* error_frame = qobject_cast<QMdiSubWindow*>(error->parentWidget());
    auto* run_frame = qobject_cast<QMdiSubWindow*>(dlg->parentWidget());
    ASSERT_NE(error_frame, nullptr);
    ASSERT_NE(run_frame, nullptr);
    ASSERT_TRUE(dlg->but_cancel->isVisible());

    const QString status_read = QStringLiteral("OR:") + address("eeval_motid_w_status");
    const auto status_reads = [&] {
        return static_cast<int>(m_emu.transcript().filter(status_read, Qt::CaseInsensitive).size());
    };
    boxes.allow(QString());
    m_emu.set_error_answer(QStringLiteral("eeval_motid_w_status"), 3, -1, QStringLiteral("r"));
    ASSERT_TRUE(run_until([&] { return error_frame->isVisible() && !error_frame->isMinimized(); }, 20000, 5))
        << "the refusals show in the error window; said: " << all_shown().toStdString();
    // Where the user had left the error window (or an area too small to keep it aside): right
    // over the run's Cancel.
    const QPoint cancel_in_area = dlg->but_cancel->mapTo(run_frame->parentWidget(), dlg->but_cancel->rect().center());
    error_frame->move(cancel_in_area - QPoint(error_frame->width() / 2, error_frame->height() / 2));
    ASSERT_TRUE(error_frame->geometry().contains(cancel_in_area));

    // Refused read after refused read, the error window raised with each: the run's Cancel
    // stays on top.
    for (int refusal = 0; refusal < 4; ++refusal) {
        const int before = status_reads();
        ASSERT_TRUE(run_until([&] { return status_reads() > before + 1; }, 20000, 5));
        flush_events();
        ASSERT_TRUE(id->running());
        EXPECT_TRUE(error_frame->isVisible() && !error_frame->isMinimized());
        EXPECT_EQ(on_top_at(dlg->but_cancel), dlg->but_cancel)
            << "refusal " << refusal << ": the Cancel is covered by "
            << (on_top_at(dlg->but_cancel) ? on_top_at(dlg->but_cancel)->objectName().toStdString() : "nothing");
    }
    const QList<QMdiSubWindow*> order = run_frame->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    EXPECT_GT(order.indexOf(run_frame), order.indexOf(error_frame)) << "the run's window lies above the error window";

    // The user clicks where he sees the Cancel: the click goes to whatever lies there.
    QWidget* target = on_top_at(dlg->but_cancel);
    ASSERT_NE(target, nullptr);
    const QPoint at = target->mapFrom(main->window(), dlg->but_cancel->mapTo(main->window(), dlg->but_cancel->rect().center()));
    boxes.expect(k_aborted);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(run_until([&] { return main->g().tasklist->find(QStringLiteral("mot_id")) == nullptr; }, 200000, 5))
        << all_shown().toStdString();
    let_the_drive_run();
    EXPECT_GE(sent(write_line("srvc_motid_ctrl", 0)), 1) << "the stop went out";
    EXPECT_FALSE(id->running()) << "the drive still identifies; said: " << all_shown().toStdString();
    EXPECT_GE(id->stops(), 1);
    EXPECT_EQ(shown(k_aborted), 1) << all_shown().toStdString();
    EXPECT_EQ(shown(k_successful), 0);
}

}  // namespace
}  // namespace tvx::test
