// The endurance test running in the real main window when the program ends (File > Exit, the
// main window's close box, SIGTERM), with each fault at the write that puts set 0's speed back:
// set 0 is read back through the one check the test's own Stop uses, written again where the
// drive does not hold it, and named only while it does not; never a "fatal error" box (the box
// service fails on one).
#include "app/exitquery.h"
#include "emulator/drivemotion.h"
#include "positioning/dauertest.h"
#include "support/faultmodels.h"
#include "testbed_fixture.h"
#include "ui/inbox.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>

#include <csignal>
#include <cstdio>
#include <tuple>
#include <unistd.h>

namespace tvx::test {
namespace {

constexpr qint32 k_turn = 65536;
constexpr qint32 rpm(int n) { return n * 4096; }
constexpr qint32 rpm_s(int n) { return n * 256; }
const char* const k_fields[] = {"posi_bus0_x_end_h", "posi_bus0_v_max", "posi_bus0_a_acc", "posi_bus0_a_dec"};
const qint32 k_set0[] = {3 * k_turn, rpm(1000), rpm_s(20000), rpm_s(30000)};
constexpr qint32 k_user_pointer = 20;

enum class End { file_exit, close_box, sigterm };
// -1: no fault; else an index into k_request_faults (`refused`: every time).
using Case = std::tuple<End, int>;

// What the program writes to standard error meanwhile (where it speaks when nobody may be at
// the screen).
class CapturedStderr {
public:
    explicit CapturedStderr(const QString& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
        if (f) {
            ::dup2(::fileno(f), 2);
            std::fclose(f);
        }
    }
    ~CapturedStderr() { restore(); }
    QString text()
    {
        restore();
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

struct NobodyAnswersReset {
    ~NobodyAnswersReset() { set_nobody_answers(false); }
};

class EnduranceEnd : public TestbedFixture, public ::testing::WithParamInterface<Case> {
protected:
    void prepare_drive()
    {
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(m_emu.set_value_in_set(QLatin1String(k_fields[i]), 0, k_set0[i]));
            ASSERT_TRUE(m_emu.set_value_in_set(QLatin1String(k_fields[i]), k_user_pointer, k_set0[i] + 1));
        }
        m_emu.set_value(QStringLiteral("posi_bus0_pointer"), k_user_pointer);
        m_emu.set_value(QStringLiteral("spdc_n_ref_lim_pos"), rpm(3000));
        ASSERT_TRUE(m_emu.set_limits(QStringLiteral("posi_bus0_a_acc"), true, rpm_s(10000), true, rpm_s(100000)));
        ASSERT_TRUE(m_emu.set_limits(QStringLiteral("posi_bus0_a_dec"), true, rpm_s(10000), true, rpm_s(100000)));
        m_emu.set_value(QStringLiteral("rs232_kommando"), 1);
    }
    qint32 in_set(const char* object, int set) const
    {
        qint32 v = 0;
        m_emu.value_in_set(QLatin1String(object), set, &v);
        return v;
    }
    bool run_until_closed(int max = 200000)
    {
        int n = 0;
        return run_until(
            [&] {
                if (++n % 100 == 0)
                    QTest::qWait(1);
                flush_events();
                return main->closed();
            },
            max);
    }
};

TEST_P(EnduranceEnd, SetZeroIsCheckedAsAtTheTestsOwnStop)
{
    const NobodyAnswersReset reset;
    const auto [end, fault_index] = GetParam();
    const bool has_fault = fault_index >= 0;
    const RequestFault fault = has_fault ? k_request_faults[fault_index] : RequestFault::refused;
    const bool for_good = has_fault && fault == RequestFault::refused;
    prepare_drive();
    ASSERT_FALSE(HasFatalFailure());
    auto* motion = m_emu.model<emu::DriveMotion>();
    ASSERT_NE(motion, nullptr);
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run_until([&] { return identified(); }, 20000));
    quiet_command_panel();

    ASSERT_TRUE(openers().open_usual(QStringLiteral("dauertest")));
    auto* dlg = qobject_cast<TDauertestDlg*>(main->g().tasklist->find(QStringLiteral("dauertest")));
    ASSERT_NE(dlg, nullptr);
    dlg->seed(45);
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && !dlg->busy(); }, 20000, 5));
    dlg->in_max_zielpos->set_Value(50);  // long moves
    dlg->in_time_min->set_Value(20);
    dlg->in_time_max->set_Value(30);
    boxes.expect(QStringLiteral("Start the endurance test?"), mr_yes);
    dlg->but_start->click();
    ASSERT_TRUE(run_until([&] { return motion->moving(); }, 40000, 5));

    FaultAtPrefix* at_speed = nullptr;
    if (has_fault) {
        const QString speed_back = QStringLiteral("ow:%1:%2")
                                       .arg(address("posi_bus0_v_max"))
                                       .arg(static_cast<quint32>(k_set0[1]), 8, 16, QLatin1Char('0'))
                                       .toUpper();
        auto model = std::make_unique<FaultAtPrefix>(m_emu, speed_back, fault, for_good ? -1 : 1);
        at_speed = model.get();
        m_emu.add_model(std::move(model));
    }
    // While the end waits for the drive, the drive and the clock go on.
    main->stop_wait = [this] {
        m_emu.poll();
        m_clock.advance(5);
        return true;
    };
    // The line's own notes on the way (a time-out, the drive silent while it restarts).
    boxes.allow(QStringLiteral("ommunication"));
    if (for_good && end != End::sigterm)
        boxes.expect(QStringLiteral("The drive does not hold what the program put back"));
    CapturedStderr err(m_dir.filePath(QStringLiteral("stderr.txt")));
    // The exit question: nothing saved.
    ModalUser user({[](QDialog& d) {
        auto* q = qobject_cast<TExitQueryDlg*>(&d);
        ASSERT_NE(q, nullptr) << d.windowTitle().toStdString();
        for (QCheckBox* box : {q->cb_para_file, q->cb_para_servo})
            if (!box->isHidden() && box->isChecked())
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QTest::mouseClick(q->but_ok, Qt::LeftButton);
    }});
    switch (end) {
    case End::file_exit: ASSERT_TRUE(main->run_command(QStringLiteral("men_D_exit"))); break;
    case End::close_box: main->close(); break;
    case End::sigterm: main->end_on_signal(SIGTERM); break;
    }
    ASSERT_TRUE(run_until_closed());
    const QString said_on_stderr = err.text();
    for (int i = 0; i < 400; ++i) {
        m_emu.poll();
        m_clock.advance(5);
    }
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(user.forced(), 0);
    EXPECT_FALSE(motion->moving());
    if (at_speed) {
        EXPECT_GE(at_speed->hits, 1) << "the fault came at set 0's speed written back";
    }
    const QString said = boxes.shown_texts().join(QLatin1Char('|')) + QLatin1Char('|') + said_on_stderr;
    EXPECT_FALSE(said.contains(QLatin1String("fatal"), Qt::CaseInsensitive)) << said.toStdString();
    if (for_good) {
        // Named as the user knows it, with its set, where the user sees it.
        EXPECT_TRUE(said.contains(QStringLiteral("(position set 0)"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("posi_bus0_v_max"))) << said.toStdString();
        EXPECT_NE(in_set("posi_bus0_v_max", 0), k_set0[1]);
        if (end == End::sigterm) {
            EXPECT_TRUE(said_on_stderr.contains(QStringLiteral("does not hold what the program put back")))
                << said_on_stderr.toStdString();
            EXPECT_EQ(main->exit_code(), 1);
        }
    } else {
        EXPECT_FALSE(said.contains(QStringLiteral("does not hold"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("not read back"))) << said.toStdString();
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(in_set(k_fields[i], 0), k_set0[i]) << k_fields[i];
        EXPECT_EQ(main->exit_code(), 0) << said_on_stderr.toStdString();
    }
    // What the program never wrote it leaves alone (a restart lost the user's unsaved set).
    if (!(has_fault && fault == RequestFault::restart)) {
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(in_set(k_fields[i], k_user_pointer), k_set0[i] + 1) << k_fields[i];
    }
    EXPECT_EQ(m_emu.position_set(), k_user_pointer);
}

INSTANTIATE_TEST_SUITE_P(Ends, EnduranceEnd,
                         ::testing::Combine(::testing::Values(End::file_exit, End::close_box, End::sigterm),
                                            ::testing::Range(-1, static_cast<int>(std::size(k_request_faults)))),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const End e = std::get<0>(info.param);
                             return std::string(e == End::file_exit ? "FileExit" : e == End::close_box ? "CloseBox" : "Sigterm") +
                                    "_" + fault_case_name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tvx::test
