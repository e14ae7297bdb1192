// The endurance test against the emulated drive: moves written into set 0 under the pointer's
// hold and run to their targets, the speed draw in drive units, the ends of a series (Stop, a
// collective error, a time-out, no move within the time bounds, a refused write, a protocol
// that cannot be written, the window closed during a move) each putting set 0 and the pointer
// back, and the protocol files.
#include "positioning/dauertest.h"

#include "core/linelog.h"
#include "core/phys_units_neu.h"
#include "core/textfile.h"
#include "core/unit_records.h"
#include "emulator/drivemotion.h"
#include "emulator/livedrive.h"
#include "emulator/positioningstop.h"
#include "positioning/positioningopeners.h"
#include "support/faultmodels.h"
#include "support/userinput.h"
#include "ui/inbox.h"
#include "ui/setupwindow_testkit.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace tvx::test {
namespace {

constexpr qint32 k_turn = 65536;
constexpr qint32 rpm(int n) { return n * 4096; }
constexpr qint32 rpm_s(int n) { return n * 256; }

const char* const k_fields[] = {"posi_bus0_x_end_h", "posi_bus0_v_max", "posi_bus0_a_acc", "posi_bus0_a_dec"};
// Set 0 as the user left it.
const qint32 k_set0[] = {3 * k_turn, rpm(1000), rpm_s(20000), rpm_s(30000)};
constexpr qint32 k_user_pointer = 20;  // in another group of sets than set 0

class DauertestTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        main->ms_per_step = 20;
        g.prog_folder = dir.path() + QLatin1Char('/');
        register_positioning_openers();
        motion = drive.model<emu::DriveMotion>();
        live = drive.model<emu::LiveDrive>();
        stop = drive.model<emu::PositioningStop>();
        ASSERT_TRUE(motion && live && stop);
        for (std::size_t i = 0; i < 4; ++i)
            set_drive_in_set(k_fields[i], 0, k_set0[i]);
        // Another set's values, which no move may touch.
        for (std::size_t i = 0; i < 4; ++i)
            set_drive_in_set(k_fields[i], k_user_pointer, k_set0[i] + 1);
        set_drive("posi_bus0_pointer", k_user_pointer);
        set_drive("spdc_n_ref_lim_pos", rpm(3000));
        // Short ramps keep the moves short.
        ASSERT_TRUE(drive.set_limits(QStringLiteral("posi_bus0_a_acc"), true, rpm_s(10000), true, rpm_s(100000)));
        ASSERT_TRUE(drive.set_limits(QStringLiteral("posi_bus0_a_dec"), true, rpm_s(10000), true, rpm_s(100000)));
        set_drive("rs232_kommando", 1);
        fail_append_number(0);
    }
    void TearDown() override
    {
        fail_append_number(0);
        SetupWindowTest::TearDown();
    }
    void open()
    {
        menu_dauertest();
        dlg = qobject_cast<TDauertestDlg*>(tasks.find(QStringLiteral("dauertest")));
        ASSERT_TRUE(dlg);
        dlg->seed(45);
        ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && !dlg->busy(); }));
        clear_wire();
    }
    // Bounds in display units: largest distance (turns), shortest and longest travel time.
    void bounds(double max_target, double t_min, double t_max)
    {
        dlg->in_max_zielpos->set_Value(max_target);
        dlg->in_time_min->set_Value(t_min);
        dlg->in_time_max->set_Value(t_max);
    }
    // Start, answering the question with Yes; the series begins on the next idle passes.
    void start()
    {
        boxes.expect(QStringLiteral("Start the endurance test?"), mr_yes);
        dlg->but_start->click();
        EXPECT_TRUE(dlg->series_busy());
    }
    bool run_moves(int n, int max_passes = 200000)
    {
        return run_until([&] { return !dlg->series_busy() || dlg->move_counter() >= n; }, max_passes);
    }
    bool wound_up(int max_passes = 5000)
    {
        return run_until([&] { return !dlg->series_busy() && !dlg->busy(); }, max_passes);
    }
    void expect_set0_and_pointer_back()
    {
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(drive_value_in_set(k_fields[i], 0), k_set0[i]) << k_fields[i];
            EXPECT_EQ(drive_value_in_set(k_fields[i], k_user_pointer), k_set0[i] + 1) << k_fields[i];
        }
        EXPECT_EQ(drive_value("posi_bus0_pointer"), k_user_pointer);
    }
    // The window in front with the focus in its first input, as the user works in it.
    void activate()
    {
        dlg->window()->activateWindow();
        QApplication::setActiveWindow(dlg->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg->window()));
        dlg->in_max_zielpos->setFocus();
    }
    // A key as the user presses it; the button it reaches is clicked a moment later.
    void press(int key, Qt::KeyboardModifiers modifiers, const std::function<bool()>& done)
    {
        activate();
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                idle(1);
                return done();
            },
            2000));
    }
    QString command_line(quint32 word) const { return line("ow:", QStringLiteral("rs232_kommando"), word); }
    QStringList protocol_lines(const QString& path) const
    {
        QStringList lines;
        EXPECT_TRUE(read_text_lines(path, &lines)) << path.toStdString();
        return lines;
    }

    QPointer<TDauertestDlg> dlg;
    emu::DriveMotion* motion = nullptr;
    emu::LiveDrive* live = nullptr;
    emu::PositioningStop* stop = nullptr;
};

// Every start of set 0 follows, within one run of writes, the pointer set to 0 and the four
// fields of the move; the motor reaches each target before the next move is drawn; Stop puts
// set 0 and the pointer back, and no other set ever gets a value.
TEST_F(DauertestTest, EveryMoveSelectsSetZeroAndTheMotorReachesItsTarget)
{
    open();
    bounds(2, 0.1, 30);
    std::vector<TDauertestDlg::Move> moves;
    std::vector<qint32> reached;  // the motor's position when the next move was drawn
    int seen = 0;
    main->before_step = [&] {
        if (!dlg || dlg->move_counter() == seen)
            return;
        seen = dlg->move_counter();
        qint32 x = 0;
        drive.value(QStringLiteral("psel_x_act"), &x);
        reached.push_back(x);
        moves.push_back(dlg->current_move());
    };
    start();
    ASSERT_TRUE(run_moves(9));
    main->before_step();  // the move drawn last
    main->before_step = {};
    ASSERT_TRUE(dlg->running());
    dlg->but_stop->click();
    ASSERT_TRUE(wound_up());
    EXPECT_FALSE(dlg->running());
    expect_set0_and_pointer_back();

    ASSERT_GE(moves.size(), 8u);
    for (std::size_t k = 1; k < moves.size(); ++k)
        EXPECT_EQ(reached[k], moves[k - 1].target) << "move " << k;
    bool both_signs[2] = {false, false};
    for (const auto& m : moves)
        both_signs[m.target > 0] = true;
    EXPECT_TRUE(both_signs[0] && both_signs[1]);

    // The wire: pointer 0, its read-back (the proof the drive holds set 0 before anything is
    // written behind it), target, speed, acceleration, deceleration, start, for every move.
    const QStringList w = wire();
    const QString go = command_line(33);
    std::size_t move_no = 0;
    for (qsizetype i = 0; i < w.size(); ++i) {
        if (w[i] != go)
            continue;
        ASSERT_LT(move_no, moves.size());
        const auto& m = moves[move_no++];
        ASSERT_GE(i, 6);
        EXPECT_EQ(w.mid(i - 6, 6), (QStringList{line("ow:", "posi_bus0_pointer", 0),
                                                line("or:", "posi_bus0_pointer"),
                                                line("ow:", "posi_bus0_x_end_h", static_cast<quint32>(m.target)),
                                                line("ow:", "posi_bus0_v_max", static_cast<quint32>(m.speed)),
                                                line("ow:", "posi_bus0_a_acc", static_cast<quint32>(m.accel)),
                                                line("ow:", "posi_bus0_a_dec", static_cast<quint32>(m.decel))}))
            << "move " << move_no;
    }
    EXPECT_GE(move_no, 8u);
    // Each start is set 0's, and the drive's position sets other than 0 never changed.
    for (quint32 c : motion->commands())
        EXPECT_TRUE(c == 1 || c == 33) << c;
}

// The stop: the running move is stopped with the positioning command word, and the series
// ends at once.
TEST_F(DauertestTest, StopDuringAMoveStopsTheAxis)
{
    open();
    bounds(50, 20, 30);  // long moves
    start();
    ASSERT_TRUE(run_until([&] { return motion->moving(); }));
    press(Qt::Key_S, Qt::AltModifier, [&] { return !dlg->running(); });
    ASSERT_TRUE(wound_up());
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(stop->stops(), 1);
    EXPECT_TRUE(wire().contains(line("ow:", "pos_kom_stat", 1)));
    EXPECT_EQ(wire().filter(command_line(33)).size(), 1);
    expect_set0_and_pointer_back();
    EXPECT_TRUE(boxes.shown_texts().filter(QStringLiteral("Time-out")).isEmpty());
}

// A Stop acts in every phase of the series, not only while the window knows its move runs:
// pressed at each pass from the end of the first move through the preparation and start of the
// next one (set 0 being written, the start on its way, the move under way), it is owed to the
// processor the moment it is pressed, and the axis comes to rest.
TEST_F(DauertestTest, AStopPressedInAnyPhaseOfTheSeriesIsOwedAtOnce)
{
    open();
    bounds(1, 0.05, 30);  // short moves, one after the other
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        start();
        ASSERT_TRUE(run_until([&] { return dlg->move_counter() >= 1 && motion->moving(); }, 20000));
        ASSERT_TRUE(run_until([&] { return !motion->moving(); }, 20000));
        idle(k);
        ASSERT_TRUE(dlg->running());
        const qsizetype mark = wire().size();
        QTest::mouseClick(dlg->but_stop, Qt::LeftButton);
        EXPECT_TRUE(proc.stops_pending() || wire().mid(mark).contains(line("ow:", QStringLiteral("pos_kom_stat"), 1)))
            << "no stop owed after the press";
        ASSERT_TRUE(wound_up());
        EXPECT_FALSE(dlg->running());
        EXPECT_FALSE(motion->moving());
        EXPECT_FALSE(proc.stops_pending());
        expect_set0_and_pointer_back();
    }
}

// Speeds are drive values within the drive's positive speed limit, in whole r/min, whatever
// unit the speed is shown in.
TEST_F(DauertestTest, SpeedsStayWithinTheDriveLimitInAnyDisplayUnit)
{
    struct Case {
        const char* name;
        std::uint8_t unit;
        qint32 limit;
    };
    const Case cases[] = {
        {"r/min", ut_rpm, rpm(2)},
        {"r/min, limit between steps", ut_rpm, rpm(2) + 3000},
        {"r/s", ut_rps, rpm(3000)},
        {"degrees per second", ut_degree_per_s, rpm(100)},
        {"below one step", ut_rps, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_phys_units s = g.phys_units_neu->get_unit_rec(quantity_n);
        s.unit = ts_units().get_urec_by_type(c.unit);
        s.numerator = 1;
        s.divisor = 1;
        g.phys_units_neu->set_unit_rec(quantity_n, s);
        set_drive("spdc_n_ref_lim_pos", c.limit);
        open();
        bounds(1, 0.1, 600);
        std::set<qint32> speeds;
        for (int k = 0; k < 300; ++k) {
            ASSERT_TRUE(dlg->next_move());
            speeds.insert(dlg->current_move().speed);
        }
        for (qint32 v : speeds) {
            EXPECT_GE(v, 1);
            EXPECT_LE(v, c.limit);
            if (c.limit >= 4096) {
                EXPECT_EQ(v % 4096, 0) << v;
            }
        }
        if (c.limit == rpm(2) || c.limit == rpm(2) + 3000) {
            EXPECT_EQ(speeds, (std::set<qint32>{4096, 8192}));
        }
        // The window shows the limit in the chosen unit.
        EXPECT_TRUE(dlg->in_max_fahr->text().endsWith(g.phys_units_neu->get_unit_string(quantity_n)));
        tasks.close_task(QStringLiteral("dauertest"));
    }
}

// A collective error ends the series with the drive's message: no further move, no start;
// only set 0 and the pointer are written back.
TEST_F(DauertestTest, CollectiveErrorEndsTheSeriesWithoutFurtherMoves)
{
    open();
    bounds(50, 5, 30);
    start();
    ASSERT_TRUE(run_until([&] { return motion->moving(); }));
    clear_wire();
    boxes.expect(QStringLiteral("Sammelfehler aufgetreten!"));
    live->raise_error(3);
    ASSERT_TRUE(wound_up());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(dlg->running());
    const QStringList writes = wire().filter(QRegularExpression(QStringLiteral("^ow:")));
    QStringList restore{line("ow:", "posi_bus0_pointer", 0)};
    for (std::size_t i = 0; i < 4; ++i)
        restore << line("ow:", QString::fromLatin1(k_fields[i]), static_cast<quint32>(k_set0[i]));
    // Then set 0 read back, each field behind its own pointer write (the check puts the
    // pointer back as it found it), and the user's pointer.
    for (int i = 0; i < 5; ++i)
        restore << line("ow:", "posi_bus0_pointer", 0);
    restore << line("ow:", "posi_bus0_pointer", k_user_pointer);
    EXPECT_EQ(writes, restore);
    expect_set0_and_pointer_back();
    // The window stays; the start button starts a new series.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->but_start->isEnabled());
}

// A move that never reports its target is stopped after its time limit, with a message; the
// start question and that message speak the language of the texts.
TEST_F(DauertestTest, AMoveThatNeverArrivesIsStoppedAfterItsTimeLimit)
{
    struct Case {
        std::uint8_t language;
        const char* question;
        const char* timeout;
    };
    const Case cases[] = {
        {TSprachServer::lang_german, "Dauertest starten?", "Zeitüberschreitung: das Ziel wurde nicht erreicht."},
        {TSprachServer::lang_english, "Start the endurance test?", "Time-out: the target was not reached."},
        {TSprachServer::lang_french, "Lancer le test d'endurance ?", "Délai dépassé : la cible n'a pas été atteinte."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        texts.load_language(c.language);
        open();
        bounds(5, 0.5, 30);
        boxes.expect(QString::fromUtf8(c.question), mr_yes);
        dlg->but_start->click();
        ASSERT_TRUE(run_until([&] { return motion->moving(); }));
        // The axis is stuck: the drive never reports the target.
        motion->place(12345);
        boxes.expect(QString::fromUtf8(c.timeout));
        const int limit_passes = static_cast<int>((2 * 31 + 11) * 1000 / main->ms_per_step);
        ASSERT_TRUE(run_until([&] { return !dlg->running(); }, limit_passes + 2000));
        ASSERT_TRUE(wound_up());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(dlg->move_counter(), 1);
        expect_set0_and_pointer_back();
        tasks.close_task(QStringLiteral("dauertest"));
        ASSERT_TRUE(run_until([&] { return !tasks.find(QStringLiteral("dauertest")); }));
    }
    EXPECT_EQ(stop->stops(), 3);
}

// No move within the time bounds: after the fixed number of draws the series ends with a
// message and nothing was started. Limits the draw cannot use refuse the start.
TEST_F(DauertestTest, SeriesWithoutAPossibleMoveEndsWithAMessage)
{
    open();
    bounds(1, 30, 30);  // strictly between 30 s and 30 s: never
    start();
    boxes.expect(QStringLiteral("No move within the time bounds"));
    ASSERT_TRUE(wound_up());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(dlg->move_counter(), 0);
    EXPECT_TRUE(wire().filter(command_line(33)).isEmpty());
    expect_set0_and_pointer_back();

    // The one-move button says the same and counts nothing.
    boxes.expect(QStringLiteral("No move within the time bounds"));
    dlg->but_special->click();
    EXPECT_EQ(dlg->move_counter(), 0);
}

TEST_F(DauertestTest, LimitsTheDrawCannotUseRefuseTheStart)
{
    struct Case {
        const char* name;
        const char* object;
        qint32 lower, upper;
        const char* message;
    };
    const Case cases[] = {
        {"inverted acceleration limits", "posi_bus0_a_acc", rpm_s(20000), rpm_s(10000), "acceleration bounds are swapped"},
        {"inverted deceleration limits", "posi_bus0_a_dec", rpm_s(20000), rpm_s(10000), "acceleration bounds are swapped"},
        {"negative lower limit (bit 31)", "posi_bus0_a_acc", -5, rpm_s(10000), "acceleration bounds are swapped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(drive.set_limits(QString::fromLatin1(c.object), true, c.lower, true, c.upper));
        open();
        boxes.expect(QString::fromUtf8(c.message));
        dlg->but_start->click();
        idle(20);
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_FALSE(dlg->series_busy());
        EXPECT_TRUE(wire().isEmpty());
        tasks.close_task(QStringLiteral("dauertest"));
        ASSERT_TRUE(drive.set_limits(QString::fromLatin1(c.object), true, rpm_s(10000), true, rpm_s(100000)));
    }
    // A speed limit that is not positive.
    set_drive("spdc_n_ref_lim_pos", 0);
    open();
    boxes.expect(QStringLiteral("speed limit is not positive"));
    dlg->but_start->click();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(dlg->series_busy());
}

// The question before the start: No starts nothing; the test needs the serial connection.
TEST_F(DauertestTest, StartAsksFirstAndNeedsTheSerialLine)
{
    open();
    boxes.expect(QStringLiteral("Start the endurance test?"), mr_no);
    dlg->but_start->click();
    idle(20);
    EXPECT_FALSE(dlg->series_busy());
    EXPECT_TRUE(wire().isEmpty());

    proc.Open(cm_no_connection, QString(), QString(), 9600);
    boxes.expect(QStringLiteral("This function needs serial communication!"));
    dlg->but_start->click();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(dlg->series_busy());
}

// A read or a write the drive refuses ends the series before set 0 is started; what was
// found goes back.
TEST_F(DauertestTest, ARefusedRequestEndsTheSeriesBeforeTheStart)
{
    struct Case {
        const char* name;
        const char* object;
        bool once_running;  // refused at the first move, not while set 0 is read
        const char* message;
    };
    const Case cases[] = {
        {"set 0 not readable", "posi_bus0_a_dec", false, "Position set 0 could not be read"},
        {"speed refused", "posi_bus0_v_max", true, "Travel speed: the drive did not take the value"},
        {"target refused", "posi_bus0_x_end_h", true, "Target position: the drive did not take the value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        bounds(2, 0.1, 30);
        start();
        if (c.once_running) {
            ASSERT_TRUE(run_until([&] { return dlg->running(); }));
        }
        drive.set_error_answer(QString::fromLatin1(c.object), 5, 1);
        boxes.expect(QString::fromUtf8(c.message));
        ASSERT_TRUE(wound_up());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_TRUE(wire().filter(command_line(33)).isEmpty());
        EXPECT_EQ(dlg->move_counter(), c.once_running ? 1 : 0);
        expect_set0_and_pointer_back();
        tasks.close_task(QStringLiteral("dauertest"));
    }
}

// Closing the window while a move runs stops the axis and puts set 0 back: by Cancel, by
// Escape, by the frame's close button.
TEST_F(DauertestTest, ClosingDuringAMoveStopsTheAxisAndRestoresSetZero)
{
    enum How { cancel, escape, frame };
    for (How how : {cancel, escape, frame}) {
        SCOPED_TRACE(how);
        const int stops = stop->stops();
        open();
        bounds(50, 20, 30);
        start();
        ASSERT_TRUE(run_until([&] { return motion->moving(); }));
        switch (how) {
        case cancel: dlg->CancelBtn->click(); break;
        case escape: press(Qt::Key_Escape, Qt::NoModifier, [&] { return !dlg || !dlg->running(); }); break;
        case frame: dlg->close(); break;
        }
        ASSERT_TRUE(run_until_closed(QStringLiteral("dauertest")));
        EXPECT_FALSE(motion->moving());
        EXPECT_EQ(stop->stops(), stops + 1);
        expect_set0_and_pointer_back();
        set_drive("posi_bus0_pointer", k_user_pointer);
    }
}

// The protocol: every move of a long series in one file of its own, as it happens; the memo
// keeps the last lines; a second series writes a new file and leaves the first alone.
TEST_F(DauertestTest, ProtocolFileHoldsEveryMoveAndANewSeriesANewFile)
{
    main->ms_per_step = 50;
    // An earlier program run's protocols stay.
    write_file(dir.filePath(QStringLiteral("prot_3.txt")), "older\r\n");
    open();
    bounds(1, 0.1, 30);
    start();
    ASSERT_TRUE(run_moves(520, 400000));
    const QString first = dlg->protocol_path();
    ASSERT_TRUE(dlg->running());
    dlg->but_stop->click();
    ASSERT_TRUE(wound_up());
    const int n = dlg->move_counter();
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("prot_4.txt"));
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    const QStringList lines = protocol_lines(first);
    ASSERT_EQ(lines.size(), 2 * n);
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(lines[2 * k].startsWith(QStringLiteral("Test %1: Ziel ").arg(k + 1))) << lines[2 * k].toStdString();
        EXPECT_EQ(lines[2 * k + 1], QStringLiteral("-------------------------- "));
    }
    // Each line as the window showed it: the memo's last lines are the file's.
    const QStringList memo = dlg->Memo1->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(memo.size(), TDauertestDlg::k_memo_lines);
    EXPECT_EQ(memo, lines.mid(lines.size() - TDauertestDlg::k_memo_lines));
    EXPECT_EQ(read_file(first).count("\r\n"), 2 * n);

    start();
    ASSERT_TRUE(run_moves(n + 3));
    const QString second = dlg->protocol_path();
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("prot_5.txt"));
    EXPECT_EQ(protocol_lines(first), lines);
    EXPECT_EQ(read_file(dir.filePath(QStringLiteral("prot_3.txt"))), QByteArray("older\r\n"));
    EXPECT_TRUE(protocol_lines(second).first().startsWith(QStringLiteral("Test %1: ").arg(n + 1)));
}

// The one-move button's moves go into a file of their own; each series that follows makes its
// own file and leaves that one as it was.
TEST_F(DauertestTest, OneMoveButtonAndEachSeriesHaveTheirOwnProtocolFiles)
{
    open();
    bounds(1, 0.1, 30);
    dlg->but_special->click();
    dlg->but_special->click();
    const QString single = dlg->protocol_path();
    EXPECT_EQ(QFileInfo(single).fileName(), QStringLiteral("prot_1.txt"));
    const QStringList single_lines = protocol_lines(single);
    ASSERT_EQ(single_lines.size(), 4);

    QStringList series;
    int first_move = 3;
    for (int k = 0; k < 2; ++k) {
        start();
        ASSERT_TRUE(run_moves(first_move + 2));
        dlg->but_stop->click();
        ASSERT_TRUE(wound_up());
        series << dlg->protocol_path();
        EXPECT_EQ(QFileInfo(series.back()).fileName(), QStringLiteral("prot_%1.txt").arg(k + 2));
        const QStringList lines = protocol_lines(series.back());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Test %1: ").arg(first_move))) << lines.first().toStdString();
        EXPECT_EQ(lines.size(), 2 * (dlg->move_counter() - first_move + 1));
        first_move = dlg->move_counter() + 1;
    }
    EXPECT_EQ(protocol_lines(single), single_lines);
    // A move of the button after a series opens a file of its own again.
    dlg->but_special->click();
    EXPECT_EQ(QFileInfo(dlg->protocol_path()).fileName(), QStringLiteral("prot_4.txt"));
    EXPECT_EQ(protocol_lines(dlg->protocol_path()).size(), 2);
}

// A protocol line that does not reach the file ends the series before its move goes out.
TEST_F(DauertestTest, AProtocolWriteFailureEndsTheSeries)
{
    open();
    bounds(2, 0.1, 30);
    fail_append_number(3);
    start();
    boxes.expect(QStringLiteral("The protocol could not be written"));
    ASSERT_TRUE(wound_up(100000));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(dlg->move_counter(), 3);
    EXPECT_EQ(wire().filter(command_line(33)).size(), 2);
    EXPECT_EQ(protocol_lines(dlg->protocol_path()).size(), 4);
    expect_set0_and_pointer_back();
}

// On a full disk no protocol file is left behind for the moves that could not be logged; the
// first move logged once there is room again opens the file.
TEST_F(DauertestTest, AProtocolFileIsMadeOnlyWhenItsFirstLinesReachIt)
{
    open();
    bounds(2, 0.1, 30);
    for (int i = 0; i < 2; ++i) {
        fail_append_number(1);
        boxes.expect(QStringLiteral("The protocol could not be written"));
        dlg->but_special->click();
        EXPECT_TRUE(boxes.all_consumed());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("prot_")).isEmpty());
    dlg->but_special->click();
    const QStringList lines = protocol_lines(dlg->protocol_path());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Test 3: "))) << lines[0].toStdString();
    EXPECT_EQ(QFileInfo(dlg->protocol_path()).fileName(), QStringLiteral("prot_1.txt"));
}

// The one-move button draws, shows, counts and logs a move like the series, and sends nothing.
TEST_F(DauertestTest, SpecialDrawsAndLogsWithoutSending)
{
    open();
    bounds(2, 0.1, 30);
    dlg->but_special->click();
    dlg->but_special->click();
    idle(10);
    EXPECT_EQ(dlg->move_counter(), 2);
    EXPECT_TRUE(wire().isEmpty());
    const TDauertestDlg::Move m = dlg->current_move();
    EXPECT_EQ(dlg->in_zielpos->i64_value(), m.target);
    EXPECT_GT(dlg->move_seconds(), 0.1);
    EXPECT_LT(dlg->move_seconds(), 30);
    EXPECT_EQ(dlg->lab1_time->text(), QStringLiteral("%1 sec").arg(dlg->move_seconds(), 0, 'f', 2));
    const QStringList lines = protocol_lines(dlg->protocol_path());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], QStringLiteral("Test 2: Ziel %1, Fahr %2, Beschl %3, Brems %4")
                            .arg(dlg->in_zielpos->text(), dlg->in_fahr->text(), dlg->in_accel->text(),
                                 dlg->in_decel->text()));
}

// The draw: a travel time equal to either bound of the time window fails the check.
TEST_F(DauertestTest, TimeBoundsAreStrict)
{
    open();
    bounds(1, 0.1, 600);
    ASSERT_TRUE(dlg->next_move());
    const double t = dlg->move_seconds();
    ASSERT_GT(t, 0.1);
    struct Case {
        double lower, upper;
        bool passes;
    };
    for (const Case c : {Case{t, 600, false}, Case{t - 1e-6, 600, true}, Case{0.1, t, false}, Case{0.1, t + 1e-6, true}}) {
        SCOPED_TRACE(c.lower);
        dlg->in_time_min->set_Value(c.lower);
        dlg->in_time_max->set_Value(c.upper);
        EXPECT_EQ(dlg->check_move_time(), c.passes);
        EXPECT_EQ(dlg->move_seconds(), t);
    }
}

// A reset of the window (a recovered connection) ends a series; once read again the window
// stops the axis and puts set 0 back, and says why.
TEST_F(DauertestTest, AResetEndsTheSeriesAndPutsSetZeroBack)
{
    open();
    bounds(50, 20, 30);
    start();
    ASSERT_TRUE(run_until([&] { return motion->moving(); }));
    boxes.expect(QStringLiteral("Endurance test interrupted."));
    tasks.reset_task(QStringLiteral("dauertest"));
    ASSERT_TRUE(wound_up());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(motion->moving());
    expect_set0_and_pointer_back();
}

TEST(DauertestDraw, RandomInRangeStaysInItsRangeAndReachesBothEnds)
{
    struct Case {
        std::uint32_t lower, upper;
    };
    std::mt19937_64 random(7);
    for (const Case c : {Case{1, 1}, Case{1, 2}, Case{0, 15}, Case{1, 16}, Case{100, 355}, Case{5, 0x7FFFFFFF},
                         Case{0, 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.upper);
        std::uint32_t low = 0xFFFFFFFF, high = 0;
        for (int k = 0; k < 20000; ++k) {
            const std::uint32_t v = TDauertestDlg::random_in_range(random, c.lower, c.upper);
            ASSERT_GE(v, c.lower);
            ASSERT_LE(v, c.upper);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        if (c.upper - c.lower < 1000) {
            EXPECT_EQ(low, c.lower);
            EXPECT_EQ(high, c.upper);
        }
    }
    // Upper below lower gives the lower bound.
    EXPECT_EQ(TDauertestDlg::random_in_range(random, 9, 3), 9u);
}


// Stop refused by the drive: sent again at once until confirmed; the axis stops.
TEST_F(DauertestTest, StopRefusedIsSentAgainAndTheAxisStops)
{
    for (const int refusals : {1, 3}) {
        SCOPED_TRACE(refusals);
        const int stops = stop->stops();
        open();
        bounds(50, 20, 30);
        start();
        ASSERT_TRUE(run_until([&] { return motion->moving(); }));
        drive.set_error_answer(QStringLiteral("pos_kom_stat"), 2, refusals);
        clear_wire();
        press(Qt::Key_S, Qt::AltModifier, [&] { return !dlg->running(); });
        ASSERT_TRUE(wound_up());
        EXPECT_FALSE(motion->moving());
        EXPECT_EQ(stop->stops(), stops + 1);
        EXPECT_GE(wire().filter(line("or:", "pos_kom_stat")).size(), refusals + 1);
        expect_set0_and_pointer_back();
        EXPECT_EQ(boxes.shown_texts().filter(QStringLiteral("did not confirm")).size(), 0);
        drive.clear_error_answer(QStringLiteral("pos_kom_stat"));
        tasks.close_task(QStringLiteral("dauertest"));
        idle(5);
    }
}

// With the output stage off nothing is started: the user is told why.
TEST_F(DauertestTest, StartNeedsTheOutputStageEnabled)
{
    set_drive("rs232_kommando", 2);
    open();
    bounds(50, 20, 30);
    start();
    boxes.expect(QStringLiteral("output stage is not enabled"));
    ASSERT_TRUE(wound_up());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(dlg->move_counter(), 0);
    EXPECT_TRUE(wire().filter(command_line(33)).isEmpty());
    EXPECT_EQ(drive_value("posi_bus0_pointer"), k_user_pointer);
}

// The output stage goes off before the start: the drive leaves "target reached" set, and the
// series ends with a message instead of counting moves that never happen; set 0 goes back.
TEST_F(DauertestTest, AMoveTheDriveDoesNotStartEndsTheSeries)
{
    open();
    bounds(50, 20, 30);
    bool switched_off = false;
    const QString target_write = line("ow:", "posi_bus0_x_end_h");
    main->before_step = [&] {
        if (!switched_off && !wire().filter(target_write).isEmpty()) {
            set_drive("rs232_kommando", 2);
            switched_off = true;
        }
    };
    start();
    boxes.expect(QStringLiteral("did not start the move"));
    ASSERT_TRUE(wound_up());
    main->before_step = nullptr;
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(dlg->move_counter(), 1);
    EXPECT_EQ(wire().filter(command_line(33)).size(), 1);
    EXPECT_FALSE(motion->moving());
    expect_set0_and_pointer_back();
}

// Closed by the program (a new window layout, the program's end) in the middle of a move: the
// processor stops the axis and puts set 0 and the pointer back after the window has gone.
TEST_F(DauertestTest, ClosedByTheProgramDuringAMoveStopsAndPutsSetZeroBack)
{
    const int stops = stop->stops();
    open();
    bounds(50, 20, 30);
    start();
    ASSERT_TRUE(run_until([&] { return motion->moving(); }));
    tasks.close_all_but_main();
    ASSERT_TRUE(run_until([&] { return !proc.stops_pending(); }));
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(stop->stops(), stops + 1);
    expect_set0_and_pointer_back();
}


// Set 0 put back at each end of the window's own (its Stop, Cancel, its frame's close box) with
// each fault at the write that puts set 0's speed back: read back behind its own pointer,
// written again where the drive does not hold it (after a stale "OK!" hid the refusal, after a
// lost answer, after a restart that lost it again), and named when the drive keeps refusing it.
enum class Set0End { stop, cancel, close_box };
// -1: no fault; else an index into k_request_faults. `refused` there means every time.
using Set0Back = std::tuple<Set0End, int>;

class DauertestSet0BackTest : public DauertestTest, public ::testing::WithParamInterface<Set0Back> {};

TEST_P(DauertestSet0BackTest, SetZeroIsReadBackWrittenAgainOrNamed)
{
    const auto [end, fault_index] = GetParam();
    const bool has_fault = fault_index >= 0;
    const RequestFault fault = has_fault ? k_request_faults[fault_index] : RequestFault::refused;
    const bool for_good = has_fault && fault == RequestFault::refused;
    const bool restart = has_fault && fault == RequestFault::restart;
    open();
    bounds(50, 20, 30);
    start();
    ASSERT_TRUE(run_until([&] { return motion->moving(); }));
    FaultAtPrefix* at_speed = nullptr;
    if (has_fault) {
        auto model = std::make_unique<FaultAtPrefix>(
            drive, line("ow:", QStringLiteral("posi_bus0_v_max"), static_cast<quint32>(k_set0[1])), fault, for_good ? -1 : 1);
        at_speed = model.get();
        drive.add_model(std::move(model));
    }
    // The line's own notes on the way (a time-out, the drive silent while it restarts).
    boxes.allow(QStringLiteral("ommunication"));
    if (for_good)
        boxes.expect(QStringLiteral("Position set 0 is not restored:\n"));
    switch (end) {
    case Set0End::stop:
        press(Qt::Key_S, Qt::AltModifier, [&] { return !dlg->running(); });
        ASSERT_TRUE(wound_up(40000));
        break;
    case Set0End::cancel:
        dlg->CancelBtn->click();
        ASSERT_TRUE(run_until_closed(QStringLiteral("dauertest")));
        break;
    case Set0End::close_box:
        dlg->close();
        ASSERT_TRUE(run_until_closed(QStringLiteral("dauertest")));
        break;
    }
    idle(20);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(motion->moving());
    if (at_speed) {
        EXPECT_GE(at_speed->hits, 1) << "the fault came at set 0's speed written back";
    }
    const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
    EXPECT_FALSE(shown.contains(QLatin1String("fatal"), Qt::CaseInsensitive)) << shown.toStdString();
    if (for_good) {
        EXPECT_TRUE(shown.contains(QStringLiteral("(position set 0)"))) << shown.toStdString();
        EXPECT_NE(drive_value_in_set("posi_bus0_v_max", 0), k_set0[1]);
    } else {
        EXPECT_FALSE(shown.contains(QStringLiteral("not restored"))) << shown.toStdString();
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(drive_value_in_set(k_fields[i], 0), k_set0[i]) << k_fields[i];
    }
    // A restart lost what the test had set up unsaved in the user's set; what the window never
    // wrote it does not write.
    if (!restart) {
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(drive_value_in_set(k_fields[i], k_user_pointer), k_set0[i] + 1) << k_fields[i];
    }
    EXPECT_EQ(drive_value("posi_bus0_pointer"), k_user_pointer);
}

INSTANTIATE_TEST_SUITE_P(Ends, DauertestSet0BackTest,
                         ::testing::Combine(::testing::Values(Set0End::stop, Set0End::cancel, Set0End::close_box),
                                            ::testing::Range(-1, static_cast<int>(std::size(k_request_faults)))),
                         [](const ::testing::TestParamInfo<Set0Back>& info) {
                             const Set0End e = std::get<0>(info.param);
                             return std::string(e == Set0End::stop ? "Stop" : e == Set0End::cancel ? "Cancel" : "CloseBox") +
                                    "_" + fault_case_name(std::get<1>(info.param));
                         });

// A restart of the drive during a move (its answer to a poll cut off, the output stage off
// afterwards): the series does not poll on with the axis standing; it ends, says so, and set 0
// and the pointer go back.
TEST_F(DauertestTest, ARestartDuringAMoveEndsTheSeriesAndSaysSo)
{
    open();
    bounds(50, 20, 30);
    start();
    ASSERT_TRUE(run_until([&] { return motion->moving(); }));
    drive.add_model(std::make_unique<FaultAtPrefix>(drive, line("or:", QStringLiteral("rs232_stat_sum")), RequestFault::restart));
    boxes.allow(QStringLiteral("ommunication"));
    boxes.expect(QStringLiteral("The drive restarted during the move"));
    // Well within the move's own time limit (twice 20 s and more).
    ASSERT_TRUE(run_until([&] { return !dlg->running(); }, static_cast<int>(15000 / main->ms_per_step)));
    ASSERT_TRUE(wound_up(40000));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(drive.restart_count(), 1);
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(wire().filter(command_line(33)).size(), 1) << "no further move";
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(drive_value_in_set(k_fields[i], 0), k_set0[i]) << k_fields[i];
    EXPECT_EQ(drive_value("posi_bus0_pointer"), k_user_pointer);
}

// The deceleration is drawn from the acceleration range (within what the deceleration object
// takes), never from the deceleration object's own far lower limit.
TEST_F(DauertestTest, TheDecelerationIsDrawnFromTheAccelerationRange)
{
    ASSERT_TRUE(drive.set_limits(QStringLiteral("posi_bus0_a_dec"), true, 5, true, rpm_s(100000)));
    open();
    bounds(5, 0.1, 600);
    std::uint32_t lo = 0, hi = 0;
    ASSERT_TRUE(g.get_borderlimits_lw(QStringLiteral("posi_bus0_a_acc"), lo, hi));
    ASSERT_EQ(lo, static_cast<std::uint32_t>(rpm_s(10000)));
    qint32 smallest = std::numeric_limits<qint32>::max();
    for (int k = 0; k < 500; ++k) {
        ASSERT_TRUE(dlg->next_move());
        const TDauertestDlg::Move m = dlg->current_move();
        EXPECT_GE(m.decel, rpm_s(10000));
        EXPECT_LE(m.decel, rpm_s(100000));
        smallest = std::min(smallest, m.decel);
    }
    EXPECT_LT(smallest, rpm_s(20000)) << "the draw reaches the low end of the range";
    // Shown as a deceleration the user can read, not "0".
    EXPECT_FALSE(dlg->in_decel->text().startsWith(QLatin1Char('0'))) << dlg->in_decel->text().toStdString();
}

}  // namespace
}  // namespace tvx::test
