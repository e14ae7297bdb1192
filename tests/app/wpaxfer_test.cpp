// The transfer of whole parameter sets between the running main window and the drive
// emulator: from the drive into a file (that reads back equal to the drive, position sets
// included) and from a file into the drive (that then holds the file's values), the error
// answers the transfer accepts and those it reports, the drive with its output stage on, a
// drive that restarts in the middle, and a file that cannot be written.
#include "app/connectionservices.h"
#include "app/errorreport.h"
#include "app/fileactions.h"
#include "app/wpaxfer.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/gettext.h"
#include "core/textfile.h"
#include "emulator/drivemodel.h"
#include "emulator/livedrive.h"
#include "emulator/midtransferreset.h"
#include "fileio_script.h"
#include "support/faultmodels.h"
#include "testbed_fixture.h"
#include "ui/rowcaption.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>

namespace tvx::test {
namespace {

// A value as the transfer's messages name it: as the user knows it (never by the object table's
// internal name), with its position set where it has one ("name (position set 2)").
QString as_named(const QString& named)
{
    const qsizetype blank = named.indexOf(QLatin1Char(' '));
    const QString object = blank < 0 ? named : named.left(blank);
    return value_name(object) + (blank < 0 ? QString() : named.mid(blank));
}

// Answers one request line twice, the copy after whatever the program asked next went out.
class LateCopyOfAnswer : public emu::DriveModel {
public:
    LateCopyOfAnswer(emu::DriveEmulator& drive, QString line) : m_drive(drive), m_line(std::move(line)) {}
    bool on_line(emu::DriveContext&, const QString& line, qint64) override
    {
        if (!m_done && line == m_line) {
            m_done = true;
            m_drive.inject(emu::Fault::late_duplicate);
        }
        return false;
    }

private:
    emu::DriveEmulator& m_drive;
    QString m_line;
    bool m_done = false;
};

// Arms the drive's restart when the `occurrence`-th line beginning with `prefix` arrives: the
// `after`-th object request from then on restarts the drive instead of being answered.
class RestartAfterLine : public emu::DriveModel {
public:
    RestartAfterLine(emu::DriveEmulator& drive, QString prefix, int occurrence, int after)
        : m_drive(drive), m_prefix(std::move(prefix)), m_occurrence(occurrence), m_after(after)
    {
    }
    bool on_line(emu::DriveContext&, const QString& line, qint64) override
    {
        if (m_seen < m_occurrence && line.toUpper().startsWith(m_prefix) && ++m_seen == m_occurrence)
            m_drive.model<emu::MidTransferReset>()->arm(m_after);
        return false;
    }

private:
    emu::DriveEmulator& m_drive;
    QString m_prefix;
    int m_occurrence;
    int m_after;
    int m_seen = 0;
};

// The first "SAVE!" is answered behind a stray "OK!".
class StrayOkBeforeSaveAnswer : public emu::DriveModel {
public:
    explicit StrayOkBeforeSaveAnswer(emu::DriveEmulator& drive) : m_drive(drive) {}
    bool on_line(emu::DriveContext&, const QString& line, qint64) override
    {
        if (!m_done && line.trimmed() == QLatin1String("SAVE!")) {
            m_done = true;
            m_drive.inject(emu::Fault::stray_ok);
        }
        return false;
    }

private:
    emu::DriveEmulator& m_drive;
    bool m_done = false;
};

// The answer to one write comes late (after the program's time-out; the line keeps its order,
// so what follows waits behind it), and a later write is refused: `set` limits the refusal to
// the write while one position set is selected (-1: any set), `times` says how often it is
// refused (-1: always).
class LateAnswerBeforeRefusal : public emu::DriveModel {
public:
    LateAnswerBeforeRefusal(emu::DriveEmulator& drive, QString late, int occurrence, QString refused, int set, int times,
                            emu::Fault fault = emu::Fault::late)
        : m_drive(drive), m_late(std::move(late)), m_occurrence(occurrence), m_refused(std::move(refused)), m_set(set),
          m_times(times), m_fault(fault)
    {
    }
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        const QString up = line.toUpper();
        if (up.startsWith(m_late) && ++m_seen == m_occurrence)
            m_drive.inject(m_fault);
        if (m_times == 0 || !up.startsWith(m_refused) || (m_set >= 0 && m_drive.position_set() != m_set))
            return false;
        if (m_times > 0)
            --m_times;
        ++refusals;
        ctx.answer(QStringLiteral("OW:%1").arg(emu::rc_too_big, 8, 16, QLatin1Char('0')), t);
        return true;
    }
    int refusals = 0;

private:
    emu::DriveEmulator& m_drive;
    QString m_late;
    int m_occurrence;
    QString m_refused;
    int m_set;
    int m_times;
    emu::Fault m_fault;
    int m_seen = 0;
};

class TransferFixture : public TestbedFixture {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Tfo_error_report*>(w))
                delete w;
        TestbedFixture::TearDown();
    }

    // Values that differ from the drive's start values, per position set too; set 3 selected.
    void prepare_drive(int seed)
    {
        m_emu.set_value(QStringLiteral("spdc_ctrl_gain"), 0x30000 + seed);
        m_emu.set_value(QStringLiteral("ipo_sw_lim_neg"), -100 * 65536 - seed);
        m_emu.set_value(QStringLiteral("ipo_sw_lim_pos"), 250 * 65536 + seed);
        m_emu.set_value(QStringLiteral("seqc_homing_method"), -17);
        for (int set = 0; set < 64; ++set)
            m_emu.set_value_in_set(QStringLiteral("posi_bus0_x_end_h"), set, set * 32768 + seed);
        m_emu.set_value(QStringLiteral("posi_bus0_pointer"), 3);
    }

    void open_identified()
    {
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        main->show();
    }

    bool transfer_running() { return main->g().tasklist->task_exists(QStringLiteral("xwpa")); }
    Twpaxfer* transfer() { return qobject_cast<Twpaxfer*>(main->g().tasklist->find(QStringLiteral("xwpa"))); }

    // Runs until the transfer window has closed and what it left for the event loop ran.
    bool run_transfer()
    {
        const bool ok = run_until([&] { return !transfer_running(); }, 400000, 1);
        flush_events();
        return ok;
    }

    // The drive's parameter set into `path` through the menu, as a user does it.
    void upload(const QString& path)
    {
        ModalScript script;
        answer_file_io(script, boxes, path, QStringLiteral("KVM 80-2"), QStringLiteral("axis 1"), QStringLiteral("first line"));
        boxes.expect(get_text(20));
        main->action(QStringLiteral("men_DP_read_servo"))->trigger();
        ASSERT_TRUE(script.done());
        ASSERT_TRUE(transfer_running());
        ASSERT_TRUE(run_transfer());
        ASSERT_TRUE(boxes.all_consumed());
    }

    // The drive's values (seed 7) read into the file `name` by the identified main window.
    void drive_in_file(const char* name)
    {
        prepare_drive(7);
        open_identified();
        upload(path(name));
    }

    // The drive's values (seed 7) read into "drive.DCO", and the file's lines.
    void drive_file_lines(QStringList* lines)
    {
        drive_in_file("drive.DCO");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(read_text_lines(path("drive.DCO"), lines));
    }

    // "short.DCO": the drive's values (seed 7) with the position sets 0 to 10 only; then the
    // drive gets other values (seed 99).
    void short_file_and_other_drive()
    {
        QStringList full;
        drive_file_lines(&full);
        if (HasFatalFailure())
            return;
        const qsizetype cut = full.indexOf(QStringLiteral("[position_000B]"));
        ASSERT_GT(cut, 0);
        ASSERT_TRUE(write_text_lines(path("short.DCO"), full.mid(0, cut - 1)));
        prepare_drive(99);
    }

    // The target of a position set as the drive holds it.
    qint32 drive_set_value(int set)
    {
        qint32 v = 0;
        EXPECT_TRUE(m_emu.value_in_set(QStringLiteral("posi_bus0_x_end_h"), set, &v));
        return v;
    }

    // The program's parameter set into a file with every position set, as after the
    // parameter-file dialog (a file without them is incomplete).
    void write_whole_file(const QString& file)
    {
        if (TPosition_set* sets = main->g().position_set) {
            sets->clear();
            sets->set_pos_max(71);
        }
        EXPECT_TRUE(main->g().commproc->commblock()->write_to_file(file));
    }

    // Runs the transfer to its end; `watch` sees the window on every pass while it is open.
    bool run_transfer_watching(const std::function<void(Twpaxfer&)>& watch)
    {
        QPointer<Twpaxfer> window = transfer();
        const bool ok = run_until([&] {
            if (window)
                watch(*window);
            return !transfer_running();
        }, 400000, 1);
        flush_events();
        return ok;
    }

    // Starts the transfer of `path` into the drive through the menu.
    void start_download(const QString& path)
    {
        ModalScript script;
        answer_file_io(script, boxes, path);
        main->action(QStringLiteral("men_DP_write_servo"))->trigger();
        ASSERT_TRUE(script.done());
        ASSERT_TRUE(transfer_running());
    }

    std::unique_ptr<TCommblock> reader(const QString& path)
    {
        auto block = std::make_unique<TCommblock>(QStringLiteral("00.00.01"), m_dir.filePath(QStringLiteral("paraset.ini")),
                                                  m_dir.filePath(QStringLiteral("commobj.ini")));
        block->read_pset_from_file(1);
        EXPECT_TRUE(block->read_from_file(path)) << path.toStdString();
        return block;
    }

    // Every object value of the file equals the drive's (position sets by their own copy),
    // but for the objects `except` names ("name", or "name@set" for a position object).
    void expect_drive_equals(TCommblock& file, bool only_writable, const QStringList& except = {})
    {
        int compared = 0;
        for (int i = 0; i < file.normal_count(); ++i) {
            const tCommObject& o = file.normal_at(i);
            if (!o.in_dco || o.sim_8888 || (only_writable && o.commtype != rw && o.commtype != wo) ||
                except.contains(o.name))
                continue;
            qint32 v = 0;
            if (!m_emu.value(o.name, &v))
                continue;
            EXPECT_EQ(o.value, v) << o.name.toStdString();
            ++compared;
        }
        for (int set = 0; set < TCommblock::C_POS_SETS; ++set)
            for (int i = 0; i < file.pos_count(); ++i) {
                const tCommObject& o = file.pos_at(file.pos_obj_mirror(set, i), i);
                if (!o.in_dco || o.name == QLatin1String("posi_bus0_pointer") ||
                    except.contains(QStringLiteral("%1@%2").arg(o.name).arg(set)))
                    continue;
                qint32 v = 0;
                ASSERT_TRUE(m_emu.value_in_set(o.name, set, &v)) << o.name.toStdString();
                EXPECT_EQ(o.value, v) << o.name.toStdString() << " set " << set;
                ++compared;
            }
        EXPECT_GT(compared, 1000);
    }

    QString path(const char* name) { return m_dir.filePath(QLatin1String(name)); }

    // The beginning of the program's write line of an object, as the drive sees it.
    QString write_prefix(const QString& name)
    {
        return QStringLiteral("OW:%1:").arg(main->g().commproc->get_KO_adr(name), 4, 16, QLatin1Char('0')).toUpper();
    }
    qsizetype lines_beginning(const QString& prefix)
    {
        qsizetype n = 0;
        for (const QString& l : m_emu.transcript())
            if (l.toUpper().startsWith(prefix))
                ++n;
        return n;
    }
    // How often the download began: the command that prepares the drive for a parameter set.
    qsizetype downloads_begun() { return lines_beginning(write_prefix(QStringLiteral("rs232_kommando")) + QStringLiteral("00000008")); }
};

TEST_F(TransferFixture, UploadWritesAFileThatReadsBackEqualToTheDrive)
{
    prepare_drive(7);
    open_identified();
    ModalScript script;
    answer_file_io(script, boxes, path("drive.DCO"), QStringLiteral("KVM 80-2"), QStringLiteral("axis 1"), QStringLiteral("first line"));
    main->action(QStringLiteral("men_DP_read_servo"))->trigger();
    ASSERT_TRUE(script.done());
    // While it runs the menus are gone and the caption shows how far it is.
    ASSERT_TRUE(run_until([&] { return transfer() && transfer()->shown_percentage() > 10; }, 100000, 1));
    EXPECT_FALSE(main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible());
    EXPECT_TRUE(transfer()->windowTitle().endsWith(QLatin1Char('%')));
    // Nothing on its frame can stop it.
    auto* frame = qobject_cast<QMdiSubWindow*>(transfer()->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(main->g().tasklist->get_preserved(), QStringLiteral("xwpa"));
    boxes.expect(get_text(20));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible());
    EXPECT_TRUE(main->g().tasklist->get_preserved().isEmpty());

    auto file = reader(path("drive.DCO"));
    expect_drive_equals(*file, false);
    EXPECT_EQ(file->get_version_info().motor, QStringLiteral("KVM 80-2"));
    EXPECT_EQ(file->get_version_info().description, QStringLiteral("axis 1"));
    EXPECT_EQ(file->get_version_info().comment[0], QStringLiteral("first line"));
    // The drive shows the set it showed before.
    EXPECT_EQ(m_emu.position_set(), 3);
    EXPECT_EQ(main->g().position_set->get_pos_max(), 71);
}

// The object table's export while a read from the drive fills the table: refused with a word,
// before any file is asked for, and the read goes on; once the read has ended, the whole table
// is exported.
TEST_F(TransferFixture, TheObjectTableIsNotExportedWhileAReadFillsIt)
{
    prepare_drive(7);
    open_identified();
    NotedDesktopOpens opened;
    ModalScript script;
    answer_file_io(script, boxes, path("drive.DCO"));
    main->action(QStringLiteral("men_DP_read_servo"))->trigger();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(run_until([&] { return transfer() && transfer()->shown_percentage() > 10; }, 100000, 1));
    // (No file dialog is expected: one would fail the test.)
    boxes.expect(QStringLiteral("The object table is being filled from the drive and is not complete yet"));
    main->run_command(QStringLiteral("men_exp_KO_to_Excel"));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(transfer_running());
    boxes.expect(get_text(20));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(opened.files.isEmpty());

    const QString table = path("objects.xlsx");
    boxes.expect_file(table);
    boxes.expect(QStringLiteral("Portierung nach Excel!"));
    main->run_command(QStringLiteral("men_exp_KO_to_Excel"));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(opened.files, QStringList{table});
    EXPECT_TRUE(QFileInfo::exists(table));
}

TEST_F(TransferFixture, DownloadMakesTheDriveEqualToTheFileAndSavesIt)
{
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    // Another drive state: the download must bring back every value of the file.
    prepare_drive(99);
    m_emu.set_value(QStringLiteral("spdc_n_ref_lim_pos"), 1234);
    m_emu.set_value_in_set(QStringLiteral("posi_bus0_a_acc"), 20, 4711);
    m_emu.clear_transcript();

    start_download(path("drive.DCO"));
    boxes.expect(get_text(1164));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    auto file = reader(path("drive.DCO"));
    // The restart at the end put the saved values in force: they are the file's.
    expect_drive_equals(*file, true);
    const QStringList wire = m_emu.transcript();
    EXPECT_EQ(wire.count(QStringLiteral("SAVE!")), 1);
    EXPECT_EQ(wire.count(QStringLiteral("RESET!")), 1);
    EXPECT_TRUE(wire.indexOf(QStringLiteral("SAVE!")) < wire.indexOf(QStringLiteral("RESET!")));
    // Command 8 before the first object, the speed limit once more at the end.
    const qsizetype prepare = wire.indexOf(QRegularExpression(QStringLiteral("^OW:.*:00000008$"), QRegularExpression::CaseInsensitiveOption));
    EXPECT_GE(prepare, 0);
    const qint64 speed_limit = main->g().commproc->get_KO_adr(QStringLiteral("spdc_n_ref_lim_pos"));
    const QString limit_write = QStringLiteral("OW:%1:").arg(speed_limit, 4, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(wire.filter(QRegularExpression(QLatin1Char('^') + limit_write, QRegularExpression::CaseInsensitiveOption)).size(), 2);
    // The main window looks for the restarted drive.
    EXPECT_TRUE(run_until([&] { return identified(); }, 20000, 5));
}

// Fault matrix, late duplicate during the upload: the copy of an "or:" answer arrives after the
// "oi:" of the same object went out and passes for its answer. The line is then out of step,
// so the set is read again: the file holds the drive's internal value, never the set value.
TEST_F(TransferFixture, ALateCopyOfAnAnswerNeverBecomesAValueOfTheFile)
{
    prepare_drive(7);
    m_emu.set_value(QStringLiteral("ioh_ain0_offs"), 111);
    m_emu.set_intern_value(QStringLiteral("ioh_ain0_offs"), 222);
    open_identified();
    const QString read = QStringLiteral("or:") + QString::number(main->g().commproc->get_KO_adr(QStringLiteral("ioh_ain0_offs")), 16)
                                                     .toUpper()
                                                     .rightJustified(4, QLatin1Char('0'));
    m_emu.set_duplicate_gap_ms(200);
    m_emu.add_model(std::make_unique<LateCopyOfAnswer>(m_emu, read));
    m_emu.clear_transcript();
    upload(path("drive.DCO"));
    if (HasFatalFailure())
        return;
    EXPECT_EQ(m_emu.transcript().count(read), 2) << "the set is read again";
    auto file = reader(path("drive.DCO"));
    tCommObject o;
    o.name = QStringLiteral("ioh_ain0_offs");
    ASSERT_TRUE(file->get_by_name(o));
    EXPECT_EQ(o.value, 111);
    EXPECT_EQ(o.intern_value, 222);
}

// At the line's pace one read's answer comes late: after the time-out, or in time and once
// more behind the next request's (where it passes for that one's), or behind a stray "OK!" (a
// write's late answer). The read in doubt is asked again and the upload goes on to its end;
// the file holds the drive's values.
TEST_F(TransferFixture, ALateAnswerInAnUploadIsReadAgainNotAnAbort)
{
    struct Case {
        const char* name;
        const char* object;
        int occurrence;  // the object's n-th read (a position object's: its set + 1)
        const char* file;
        emu::Fault fault = emu::Fault::late;
    };
    for (const Case& c : {Case{"value", "spdc_ctrl_gain", 1, "value.DCO"},
                          Case{"position set", "posi_bus0_x_end_h", 10, "set.DCO"},
                          Case{"copy", "spdc_ctrl_gain", 1, "copy.DCO", emu::Fault::late_duplicate},
                          Case{"copy in a set", "posi_bus0_x_end_h", 10, "setcopy.DCO", emu::Fault::late_duplicate},
                          Case{"stray OK", "spdc_ctrl_gain", 1, "stray.DCO", emu::Fault::stray_ok},
                          Case{"stray OK in a set", "posi_bus0_x_end_h", 10, "setstray.DCO", emu::Fault::stray_ok}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        prepare_drive(7);
        open_identified();
        ASSERT_FALSE(HasFatalFailure());
        const QString read = QStringLiteral("OR:%1")
                                 .arg(main->g().commproc->get_KO_adr(QLatin1String(c.object)), 4, 16, QLatin1Char('0'))
                                 .toUpper();
        m_emu.add_model(
            std::make_unique<LateAnswerBeforeRefusal>(m_emu, read, c.occurrence, QStringLiteral("-"), -1, 0, c.fault));
        m_emu.set_pacing(true);
        const std::uint32_t timeouts = main->g().commproc->get_timeout_count();
        const std::uint64_t faults = main->g().commproc->line_fault_count();
        upload(path(c.file));
        ASSERT_FALSE(HasFatalFailure());
        if (c.fault == emu::Fault::late)
            EXPECT_EQ(main->g().commproc->get_timeout_count(), timeouts + 1);
        else
            EXPECT_GT(main->g().commproc->line_fault_count(), faults);
        EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(get_text(48)));
        m_emu.set_pacing(false);
        auto file = reader(path(c.file));
        expect_drive_equals(*file, false);
    }
}

// A drive that does not confirm "SAVE!" is not restarted (the restart would lose the values
// just written); the user learns that the values are in the drive but not saved.
TEST_F(TransferFixture, AnUnconfirmedSaveIsNotFollowedByARestart)
{
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    prepare_drive(99);
    m_emu.clear_transcript();
    m_emu.refuse_save(1);
    const int restarts = m_emu.restart_count();
    start_download(path("drive.DCO"));
    boxes.expect(QStringLiteral("The servo did not confirm the save (answer: ERROR!). The parameters are in the servo but NOT saved"));
    bool confirmed = true;
    ASSERT_TRUE(run_transfer_watching([&](Twpaxfer& w) { confirmed = w.save_confirmed(); }));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(confirmed);
    const QStringList wire = m_emu.transcript();
    EXPECT_EQ(wire.count(QStringLiteral("SAVE!")), 1);
    EXPECT_EQ(wire.count(QStringLiteral("RESET!")), 0);
    EXPECT_EQ(m_emu.restart_count(), restarts);
    // The drive runs with the file's values, and the connection stays as it was.
    auto file = reader(path("drive.DCO"));
    expect_drive_equals(*file, true);
    qint32 saved = 0;
    ASSERT_TRUE(m_emu.saved_value(QStringLiteral("spdc_ctrl_gain"), &saved));
    EXPECT_NE(saved, 0x30000 + 7);
    EXPECT_TRUE(run_until([&] { return identified(); }, 20000, 5));
}

// A file whose sets all name set 0 in their selector field (as one put together by hand may):
// each set still goes into its own set, and the drive ends on the file's sets.
TEST_F(TransferFixture, EverySetGoesIntoItsOwnSetWhateverItsSelectorFieldSays)
{
    QStringList lines;
    drive_file_lines(&lines);
    if (HasFatalFailure())
        return;
    int changed = 0;
    for (QString& l : lines)
        if (l.startsWith(QStringLiteral("$0500=")) && !l.startsWith(QStringLiteral("$0500=$00000000"))) {
            l = QStringLiteral("$0500=$00000000") + l.mid(15);
            ++changed;
        }
    ASSERT_GT(changed, 60);
    ASSERT_TRUE(write_text_lines(path("zero.DCO"), lines));
    prepare_drive(99);
    start_download(path("zero.DCO"));
    boxes.expect(get_text(1164));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    auto file = reader(path("drive.DCO"));
    expect_drive_equals(*file, true);
}

// Fault matrix, truncated file: a file cut short after position set 10 is said to be incomplete,
// naming the sets it lacks. Loaded all the same, only what it holds goes into the drive: the
// drive keeps its own sets 11 to 71, and set 0 gets the file's values, never the empty ones of
// the missing sets. Declined, nothing is written.
TEST_F(TransferFixture, ATruncatedFileIsSaidToBeIncompleteAndItsMissingSetsAreNotWritten)
{
    short_file_and_other_drive();
    if (HasFatalFailure())
        return;

    // Declined: nothing goes to the drive.
    {
        m_emu.clear_transcript();
        ModalScript script;
        answer_file_io(script, boxes, path("short.DCO"));
        boxes.expect(QStringLiteral("it lacks the position sets 11 - 71"), mr_no);
        main->action(QStringLiteral("men_DP_write_servo"))->trigger();
        ASSERT_TRUE(script.done());
        EXPECT_FALSE(transfer_running());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_TRUE(m_emu.transcript().filter(QRegularExpression(QStringLiteral("^ow:"), QRegularExpression::CaseInsensitiveOption)).isEmpty());
    }

    // Loaded all the same: only the sets the file holds.
    ModalScript script;
    answer_file_io(script, boxes, path("short.DCO"));
    boxes.expect(QStringLiteral("it lacks the position sets 11 - 71"), mr_yes);
    main->action(QStringLiteral("men_DP_write_servo"))->trigger();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(transfer_running());
    boxes.expect(get_text(1164));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    for (int set : {0, 5, 10})
        EXPECT_EQ(drive_set_value(set), set * 32768 + 7) << set;
    for (int set : {11, 40, 63})
        EXPECT_EQ(drive_set_value(set), set * 32768 + 99) << set;
}

// A file with the sets 0 to 10 while the drive's pointer stands on set 40, and the download's
// first pointer write refused behind a stray "OK!" (the refusal 40 ms behind it), the drive
// answering at once, at the line's pace and 10 ms late: the sets the file lacks are never hit
// by what the transfer writes (the first set waits until the drive shows it), and a save is
// said only with the file's sets in the drive.
enum class Pace { at_once, line, late_10ms };
class FirstSetRefused : public TransferFixture, public ::testing::WithParamInterface<Pace> {};

TEST_P(FirstSetRefused, NeverHitsASetTheFileLacks)
{
    short_file_and_other_drive();
    if (HasFatalFailure())
        return;
    m_emu.set_value(QStringLiteral("posi_bus0_pointer"), 40);
    const QString first_pointer = write_prefix(QStringLiteral("posi_bus0_pointer")) + QStringLiteral("00000000");
    auto refusing = std::make_unique<RefusedBehindLateOk>(m_emu, first_pointer, 1, 1);
    RefusedBehindLateOk& refused = *refusing;
    m_emu.add_model(std::move(refusing));
    ModalScript script;
    answer_file_io(script, boxes, path("short.DCO"));
    boxes.expect(QStringLiteral("it lacks the position sets 11 - 71"), mr_yes);
    main->action(QStringLiteral("men_DP_write_servo"))->trigger();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(transfer_running());
    // The refusal comes after the stray "OK!" at the drive's own pace, not within the few
    // characters the program may wait behind a pointer's "OK!".
    m_emu.set_stray_ok_gap_ms(40);
    m_emu.set_pacing(GetParam() != Pace::at_once);
    m_emu.set_answer_delay_ms(GetParam() == Pace::late_10ms ? 10 : 0);
    boxes.allow(QString());
    ASSERT_TRUE(run_transfer());
    m_emu.set_pacing(false);
    m_emu.set_answer_delay_ms(0);
    m_emu.set_stray_ok_gap_ms(0);
    EXPECT_EQ(refused.refusals, 1);
    for (int set : {11, 39, 40, 41, 63})
        EXPECT_EQ(drive_set_value(set), set * 32768 + 99) << set;
    const QString said = boxes.shown_texts().join(QLatin1Char('|'));
    if (said.contains(get_text(1164))) {
        for (int set : {0, 5, 10})
            EXPECT_EQ(drive_set_value(set), set * 32768 + 7) << set << ": " << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, FirstSetRefused, ::testing::Values(Pace::at_once, Pace::line, Pace::late_10ms),
                         [](const ::testing::TestParamInfo<Pace>& i) {
                             return std::string(i.param == Pace::at_once ? "at_once"
                                                : i.param == Pace::line  ? "line_pace"
                                                                         : "late_10ms");
                         });

// The error answers of three objects count as done and are listed; any other is counted as
// refused, listed, and named in the notice.
TEST_F(TransferFixture, ErrorAnswersOfTheDownloadAreListedAndRefusalsCounted)
{
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    m_emu.set_error_answer(QStringLiteral("posi_bus0_a_acc"), emu::rc_too_big_restricted, 2);
    m_emu.set_error_answer(QStringLiteral("ipo_sw_lim_pos"), emu::rc_too_big, 1);
    start_download(path("drive.DCO"));
    // One failure: named, counted in the singular, with the error icon.
    boxes.expect(QStringLiteral("1 object was refused by the servo (see the error report): ") +
                 as_named(QStringLiteral("ipo_sw_lim_pos")) + QLatin1Char('.'));
    int accepted = -1;
    int refused = -1;
    ASSERT_TRUE(run_transfer_watching([&](Twpaxfer& w) {
        accepted = w.accepted_error_count();
        refused = w.refused_count();
    }));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(refused, 1);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().icon, MessageIcon::error);
    Tfo_error_report* report = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<Tfo_error_report*>(w))
            report = r;
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->windowTitle().contains(QStringLiteral("File >> Servo  \"") + path("drive.DCO") + QLatin1Char('"')))
        << report->windowTitle().toStdString();
    const QString lines = report->mem_report->toPlainText();
    EXPECT_EQ(lines.count(QStringLiteral("Acceleration (position set ")), 2) << lines.toStdString();
    // The refused value named as the user knows it, not by the object table's name.
    EXPECT_EQ(lines.count(QStringLiteral("Positive software limit")), 1) << lines.toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("ipo_sw_lim_pos")), 0) << lines.toStdString();
}

// Objects the drive does not give: the upload names them, counts them in the plural, keeps the
// old file and says so, with the error icon.
TEST_F(TransferFixture, ObjectsNotReadAreNamedAndTheFileIsNotWritten)
{
    open_identified();
    const QString file = path("drive.DCO");
    m_emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), emu::rc_absent);
    m_emu.set_error_answer(QStringLiteral("ipo_sw_lim_pos"), emu::rc_absent);
    ModalScript script;
    answer_file_io(script, boxes, file, QStringLiteral("KVM 80-2"), QStringLiteral("axis 1"), QStringLiteral("first line"));
    boxes.expect(QStringLiteral("2 objects could not be read from the servo: "));
    main->action(QStringLiteral("men_DP_read_servo"))->trigger();
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_FALSE(boxes.shown().empty());
    const MessageRequest& box = boxes.shown().back();
    EXPECT_EQ(box.icon, MessageIcon::error);
    EXPECT_TRUE(box.text.contains(as_named(QStringLiteral("spdc_ctrl_gain")))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(as_named(QStringLiteral("ipo_sw_lim_pos")))) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QStringLiteral("spdc_ctrl_gain"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("The file ") + file + QStringLiteral(" was not written!")))
        << box.text.toStdString();
}

// A drive that answers its save with something else than "DONE" (here the write
// confirmation "OK!").
class SaveAnsweredOk : public emu::DriveModel {
public:
    bool on_line(emu::DriveContext& ctx, const QString& line, qint64 t) override
    {
        if (line.trimmed() != QLatin1String("SAVE!"))
            return false;
        ctx.answer(QStringLiteral("OK!"), t);
        return true;
    }
};

// The save counts as confirmed by "DONE" only: any other answer is a failure, shown with the
// error icon, and "Parameters were saved!" is not said.
TEST_F(TransferFixture, OnlyDoneConfirmsTheSave)
{
    prepare_drive(7);
    open_identified();
    upload(path("drive.DCO"));
    if (HasFatalFailure())
        return;
    m_emu.add_model(std::make_unique<SaveAnsweredOk>());
    start_download(path("drive.DCO"));
    // An "OK!" fits no save: the set is read back and saved again, and when the answer still
    // does not fit, the user learns that nothing is known to be saved.
    boxes.expect(QStringLiteral("Parameters were NOT saved! (answer of the drive: OK!)"));
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 400000, 1));
    EXPECT_EQ(boxes.shown().back().icon, MessageIcon::error);
    boxes.allow(QString());
    run_transfer();
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(get_text(1164)));
}

TEST_F(TransferFixture, EnabledOutputStageIsAskedAboutBeforeAnyWrite)
{
    open_identified();
    const QString file = path("set.DCO");
    write_whole_file(file);
    m_emu.model<emu::LiveDrive>()->set_enabled(true);
    m_emu.clear_transcript();
    start_download(file);
    boxes.expect(get_text(1651), mr_no);
    boxes.expect(get_text(1668));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(m_emu.transcript().filter(QRegularExpression(QStringLiteral("^OW:"), QRegularExpression::CaseInsensitiveOption)).isEmpty());
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("SAVE!")), 0);
}

// A status word whose read brought no value (refused, or every answer in doubt behind a stray
// "OK!") says nothing about the output stage: nothing is loaded, saved or restarted, and the
// user is told the status was not read.
class TransferStatusUnread : public TransferFixture, public ::testing::WithParamInterface<RequestFault> {};

TEST_P(TransferStatusUnread, NothingIsLoadedWithoutTheStatus)
{
    open_identified();
    const QString file = path("set.DCO");
    write_whole_file(file);
    m_emu.clear_transcript();
    m_emu.add_model(std::make_unique<FaultAtPrefix>(m_emu, QStringLiteral("or:") + address("rs232_stat_sum"), GetParam(), -1));
    start_download(file);
    boxes.expect(get_text(1668));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    const QString said = boxes.shown().back().text;
    EXPECT_TRUE(said.contains(QStringLiteral("Status word: The value could not be read"))) << said.toStdString();
    EXPECT_TRUE(m_emu.transcript().filter(QRegularExpression(QStringLiteral("^OW:"), QRegularExpression::CaseInsensitiveOption)).isEmpty());
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("SAVE!")), 0);
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("RESET!")), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, TransferStatusUnread,
                         ::testing::Values(RequestFault::refused, RequestFault::stale_ok_refused),
                         [](const auto& info) { return fault_case_name(static_cast<int>(info.param)); });

// The drive's line rate in the file: the program reconnects at it only when the drive took
// it; a rate the drive refuses leaves the program at the rate the drive keeps.
TEST_F(TransferFixture, LineRateOfTheFileIsFollowedOnlyWhenTheDriveTookIt)
{
    struct Case {
        const char* name;
        qint32 rate;
        bool taken;
    };
    for (const Case& c : {Case{"refused rate", 0, false}, Case{"taken rate", 19200, true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open_identified();
        const std::int32_t before = main->g().get_baudrate_pref();
        const QString name = m_dir.filePath(QStringLiteral("rate%1.DCO").arg(c.rate));
        // The drive's own parameter set with another rate in it.
        upload(name);
        ASSERT_FALSE(HasFatalFailure());
        auto file = reader(name);
        tCommObject rate;
        rate.name = QStringLiteral("rs232_baudrate");
        ASSERT_TRUE(file->get_by_name(rate));
        rate.value = c.rate;
        file->write_value(rate);
        ASSERT_TRUE(file->write_to_file(name));
        start_download(name);
        if (!c.taken)
            boxes.expect(QStringLiteral("1 object was refused by the servo (see the error report): Baud rate."));
        else
            boxes.expect(get_text(1164));
        ASSERT_TRUE(run_transfer());
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(main->g().get_baudrate_pref(), c.taken ? c.rate : before);
        flush_events();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Tfo_error_report*>(w))
                delete w;
    }
}

// The firmware download overwrites the parameter set: asked, the user first keeps it in a
// file; the download starts only once the file is written.
TEST_F(TransferFixture, FirmwareDownloadStartsAfterTheParameterSetIsInAFile)
{
    prepare_drive(7);
    open_identified();
    int downloads = 0;
    bool file_there = false;
    SwapService start(connection_services().start_firmware_download, std::function<void(const QString&)>([&](const QString&) {
                          ++downloads;
                          file_there = QFileInfo::exists(path("before.DCO")) && !transfer_running();
                      }));
    ModalScript script;
    boxes.expect(get_text(78), mr_yes);
    answer_file_io(script, boxes, path("before.DCO"));
    boxes.expect(get_text(20));
    main->action(QStringLiteral("men_D_firmware"))->trigger();
    ASSERT_TRUE(script.done());
    EXPECT_TRUE(transfer_running());
    EXPECT_EQ(downloads, 0);
    // (The event loop frees the closed transfer window, whose end starts the download.)
    ASSERT_TRUE(run_until([&] {
        flush_events();
        return downloads > 0;
    }, 400000, 1));
    EXPECT_TRUE(file_there);
    EXPECT_TRUE(boxes.all_consumed());
}

// A download the first-commissioning wizard waits for marks its end for the wizard: saved
// whole (every value taken, "DONE") lets the wizard go on; a refused object or a save the drive
// did not confirm stops it.
struct WizardDownloadCase {
    const char* name;
    bool refuse_object;
    bool refuse_save;
    int step_after;  // the wizard's marker once the transfer window is gone
};

class WizardDownload : public TransferFixture, public ::testing::WithParamInterface<WizardDownloadCase> {};

TEST_P(WizardDownload, TheWizardGoesOnOnlyAfterASavedWholeSet)
{
    const WizardDownloadCase& c = GetParam();
    // The dealer's file: a set the drive takes whole.
    drive_in_file("dealer.DCO");
    flush_events();
    if (c.refuse_object)
        m_emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 8, -1, QStringLiteral("w"));
    if (c.refuse_save)
        m_emu.refuse_save(1);
    boxes.allow(QString());
    main->g().commiss_step = 2;  // the wizard waits for the download
    start_download(path("dealer.DCO"));
    ASSERT_TRUE(run_transfer());
    EXPECT_EQ(main->g().commiss_step, c.step_after) << boxes.shown_texts().join(" | ").toStdString();
    if (c.step_after != 3) {
        EXPECT_FALSE(boxes.shown_texts().contains(get_text(tx::parameters_were_saved_1164)));
    }
    main->g().commiss_step = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, WizardDownload,
                         ::testing::Values(WizardDownloadCase{"SavedWhole", false, false, 3},
                                           WizardDownloadCase{"ObjectRefused", true, false, 4},
                                           WizardDownloadCase{"SaveRefused", false, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The backup before the firmware download fails (a value the drive does not give, or no file
// chosen): the user is asked whether to go on without it, No by default; No ends the download
// before its file dialog, Yes starts it.
struct BackupCase {
    const char* name;
    bool dialog_cancelled;  // else the drive refuses a read of the backup
    int answer;             // to the question
    bool download;
};

class FirmwareBackup : public TransferFixture, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(FirmwareBackup, AFailedBackupAsksBeforeTheDownload)
{
    const BackupCase& c = GetParam();
    prepare_drive(7);
    open_identified();
    int downloads = 0;
    SwapService start(connection_services().start_firmware_download,
                      std::function<void(const QString&)>([&](const QString&) { ++downloads; }));
    if (!c.dialog_cancelled)
        m_emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 8, -1, QStringLiteral("r"));
    ModalScript script;
    boxes.expect(get_text(78), mr_yes);
    answer_file_io(script, boxes, c.dialog_cancelled ? QString() : path("before.DCO"));
    boxes.expect(QStringLiteral("without this backup"), c.answer);
    boxes.allow(get_text(tx::no_file_selected_49));
    boxes.allow(QStringLiteral("was not written"));
    boxes.allow(get_text(tx::error_when_reading_communication_1720));
    boxes.allow(get_text(tx::error_when_reading_communication_1721));
    main->action(QStringLiteral("men_D_firmware"))->trigger();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(run_until([&] {
        flush_events();
        return boxes.all_consumed() && !transfer_running();
    }, 400000, 1)) << boxes.shown_texts().join(" | ").toStdString();
    run_until([&] {
        flush_events();
        return downloads > 0;
    }, 2000, 1);
    EXPECT_EQ(downloads, c.download ? 1 : 0);
    EXPECT_FALSE(QFileInfo::exists(path("before.DCO")));
    // The question's default is No: Return or Escape on it never starts the download.
    const auto& shown = boxes.shown();
    const auto q = std::find_if(shown.begin(), shown.end(),
                                [](const MessageRequest& r) { return r.text.contains(QStringLiteral("without this backup")); });
    ASSERT_NE(q, shown.end());
    for (const MessageButton& b : q->buttons)
        if (b.is_default) {
            EXPECT_EQ(b.result, mr_no);
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareBackup,
                         ::testing::Values(BackupCase{"ReadRefusedNo", false, mr_no, false},
                                           BackupCase{"ReadRefusedYes", false, mr_yes, true},
                                           BackupCase{"NoFileNo", true, mr_no, false},
                                           BackupCase{"NoFileYes", true, mr_yes, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The drive restarts in the middle: the communication is recovered (all windows reset), the
// transfer ends with "Transfer aborted!" and nothing is written or saved.
struct RestartCase {
    const char* name;
    bool download;
    bool reset_all;  // the recovery resets every window first (else only the line's reopening does)
};

class RestartFixture : public TransferFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartFixture, DriveRestartingMidTransferAbortsWithNothingWrittenOrSaved)
{
    const RestartCase& c = GetParam();
    prepare_drive(7);
    open_identified();
    const QString file = path("kept.DCO");
    write_file(file, QByteArrayLiteral("old contents\r\n"));
    if (c.download) {
        write_whole_file(path("set.DCO"));
        start_download(path("set.DCO"));
    } else {
        ModalScript script;
        answer_file_io(script, boxes, file);
        boxes.expect(QStringLiteral("already exists"), mr_yes);
        main->action(QStringLiteral("men_DP_read_servo"))->trigger();
        ASSERT_TRUE(script.done());
    }
    ASSERT_TRUE(transfer_running());
    // Silent long enough for the program to give up whichever request the restart cuts (a
    // write behind the set's selector is not sent again; the next request's tries run out).
    m_emu.set_restart_ms(30000);
    m_emu.model<emu::MidTransferReset>()->arm(300);
    int recoveries = 0;
    SwapService recovery(connection_services().process_error, std::function<void(bool)>([&](bool) {
                             // Until the drive is back, the search may fail again.
                             if (++recoveries == 1)
                                 boxes.expect(get_text(48));
                             if (c.reset_all)
                                 main->g().tasklist->reset_all();
                             connection_services().reopen_com();
                         }));
    ASSERT_TRUE(run_until([&] { return recoveries > 0; }, 400000, 5));
    EXPECT_EQ(m_emu.model<emu::MidTransferReset>()->resets(), 1);
    // Once "Transfer aborted!" is said, the transfer's window goes; it does not wait on the
    // screen for the drive to answer again.
    ASSERT_TRUE(run_until([&] { return !transfer_running() || !m_emu.restarting(); }, 400000, 5));
    EXPECT_FALSE(transfer_running()) << "the window stayed until the drive was back";
    EXPECT_TRUE(m_emu.restarting());
    flush_events();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(read_file(file), QByteArrayLiteral("old contents\r\n"));
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("SAVE!")), 0);
    EXPECT_TRUE(main->menu(QStringLiteral("Menu_File"))->menuAction()->isVisible());
    EXPECT_TRUE(run_until([&] { return identified(); }, 20000, 5));
    EXPECT_TRUE(main->g().tasklist->get_preserved().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RestartFixture,
                         ::testing::Values(RestartCase{"upload_reopened", false, false},
                                           RestartCase{"upload_all_reset", false, true},
                                           RestartCase{"download_all_reset", true, true}),
                         [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

// A drive that restarts in the middle of an upload and answers again soon: the values read
// before the restart are no longer the drive's (it went back to what it had saved). The file
// is written only with what the drive holds after the restart, or not at all and said so.
TEST_F(TransferFixture, AnUploadAcrossAQuickRestartWritesOnlyWhatTheDriveHoldsAfterIt)
{
    prepare_drive(7);
    open_identified();
    const QString file = path("after.DCO");
    ModalScript script;
    answer_file_io(script, boxes, file);
    main->action(QStringLiteral("men_DP_read_servo"))->trigger();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(transfer_running());
    m_emu.set_restart_ms(300);
    m_emu.model<emu::MidTransferReset>()->arm(400);
    boxes.allow(QString());
    ASSERT_TRUE(run_transfer());
    ASSERT_EQ(m_emu.model<emu::MidTransferReset>()->resets(), 1);
    const QString said = boxes.shown_texts().join(QLatin1Char('|'));
    if (QFile::exists(file)) {
        EXPECT_TRUE(said.contains(get_text(20))) << said.toStdString();
        auto written = reader(file);
        expect_drive_equals(*written, true);
    } else {
        EXPECT_FALSE(said.contains(get_text(20))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("not written"))) << said.toStdString();
    }
}

// A file that cannot be written: the old file stays whole, the user is told, and no
// "Data transferred!" comes.
TEST_F(TransferFixture, RefusedFileWriteKeepsTheOldFileAndSaysSo)
{
    open_identified();
    const QString file = path("set.DCO");
    write_file(file, QByteArrayLiteral("old contents\r\n"));
    ModalScript script;
    answer_file_io(script, boxes, file);
    boxes.expect(QStringLiteral("already exists"), mr_yes);
    boxes.expect(QStringLiteral("Cannot write file"));
    main->action(QStringLiteral("men_DP_read_servo"))->trigger();
    ASSERT_TRUE(script.done());
    // The disk fills up while the file is written.
    fail_next_write_after(100);
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    for (const QString& t : boxes.shown_texts())
        EXPECT_FALSE(t.contains(get_text(20)));
    EXPECT_EQ(read_file(file), QByteArrayLiteral("old contents\r\n"));
}

// The drive restarts in the middle of a download and is back before the program gives up: the
// answer cut short is asked for again and the download goes on. The values written before the
// restart are gone; they are noticed when the set is read back after the line fault, the
// download begins once more, and only then is the set saved: the drive holds the file.
struct MidDownloadRestart {
    const char* name;
    const char* object;  // the restart comes `after` object requests after this object's write
    qint64 value;        // ... of this value (-1: any)
    int occurrence;
    int after;
};

class DownloadRestartFixture : public TransferFixture, public ::testing::WithParamInterface<MidDownloadRestart> {};

TEST_P(DownloadRestartFixture, TheSetIsVerifiedAndWrittenAgainBeforeItIsSaved)
{
    const MidDownloadRestart& c = GetParam();
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    prepare_drive(99);
    m_emu.clear_transcript();
    QString prefix = write_prefix(QLatin1String(c.object));
    if (c.value >= 0)
        prefix += QStringLiteral("%1").arg(c.value, 8, 16, QLatin1Char('0')).toUpper();
    m_emu.add_model(std::make_unique<RestartAfterLine>(m_emu, prefix, c.occurrence, c.after));
    start_download(path("drive.DCO"));
    boxes.expect(get_text(1164));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(m_emu.model<emu::MidTransferReset>()->resets(), 1);
    EXPECT_EQ(downloads_begun(), 2);
    const QStringList wire = m_emu.transcript();
    EXPECT_EQ(wire.count(QStringLiteral("SAVE!")), 1);
    EXPECT_EQ(wire.count(QStringLiteral("RESET!")), 1);
    // What the drive holds after the restart that follows the save is what it saved.
    auto file = reader(path("drive.DCO"));
    expect_drive_equals(*file, true);
}

INSTANTIATE_TEST_SUITE_P(Places, DownloadRestartFixture,
                         ::testing::Values(MidDownloadRestart{"early", "spdc_ctrl_gain", -1, 1, 3},
                                           MidDownloadRestart{"middle", "posi_bus0_pointer", 30, 1, 3},
                                           // the pointer put back: the speed limit's last write
                                           MidDownloadRestart{"late", "posi_bus0_pointer", 3, 2, 1}),
                         [](const ::testing::TestParamInfo<MidDownloadRestart>& i) { return std::string(i.param.name); });

// A drive that restarts again after the download began once more: the user is told, nothing is
// saved and the drive is not restarted by the program.
TEST_F(TransferFixture, ADriveThatRestartsAgainIsNotSavedAndTheUserIsTold)
{
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    prepare_drive(99);
    m_emu.clear_transcript();
    const QString gain = write_prefix(QStringLiteral("spdc_ctrl_gain"));
    m_emu.add_model(std::make_unique<RestartAfterLine>(m_emu, gain, 1, 3));
    m_emu.add_model(std::make_unique<RestartAfterLine>(m_emu, gain, 2, 3));
    start_download(path("drive.DCO"));
    boxes.expect(QStringLiteral("The servo restarted during the download and lost values written into it"));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(m_emu.model<emu::MidTransferReset>()->resets(), 2);
    EXPECT_EQ(downloads_begun(), 2);
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("SAVE!")), 0);
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("RESET!")), 0);
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(get_text(1164)));
}

// A stray "OK!" passes for the answer to a write the drive refuses (its refusal comes as the
// next line). The line out of step makes the download read its values back: the object is
// written again, refused again, and named as refused with the save.
TEST_F(TransferFixture, AStrayOkBeforeARefusalDoesNotHideTheRefusal)
{
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    prepare_drive(99);
    m_emu.clear_transcript();
    const QString limit = write_prefix(QStringLiteral("ipo_sw_lim_pos"));
    m_emu.add_model(std::make_unique<RefusedBehindLateOk>(m_emu, limit));
    start_download(path("drive.DCO"));
    boxes.expect(QStringLiteral("1 object was refused by the servo (see the error report): ") +
                 as_named(QStringLiteral("ipo_sw_lim_pos")) + QLatin1Char('.'));
    int refused = 0;
    ASSERT_TRUE(run_transfer_watching([&](Twpaxfer& w) { refused = w.refused_count(); }));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(lines_beginning(limit), 2);
    EXPECT_EQ(downloads_begun(), 1);
    qint32 v = 0;
    ASSERT_TRUE(m_emu.value(QStringLiteral("ipo_sw_lim_pos"), &v));
    EXPECT_EQ(v, 250 * 65536 + 99);
}

// A stray "OK!" before the drive's "ERROR!" to "SAVE!": the drive is asked once more; when it
// refuses again, the user learns that nothing is saved and the drive is not restarted. When it
// saves the second time, the save is reported and the drive restarted.
TEST_F(TransferFixture, AStrayOkBeforeTheRefusalOfTheSaveIsNoConfirmation)
{
    struct Case {
        const char* name;
        int refusals;
        bool saved;
        const char* file;
    };
    for (const Case& c : {Case{"refused twice", 2, false, "refused.DCO"}, Case{"saved when asked again", 1, true, "saved.DCO"}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        drive_in_file(c.file);
        ASSERT_FALSE(HasFatalFailure());
        prepare_drive(99);
        m_emu.clear_transcript();
        m_emu.refuse_save(c.refusals);
        m_emu.add_model(std::make_unique<StrayOkBeforeSaveAnswer>(m_emu));
        start_download(path(c.file));
        if (c.saved)
            boxes.expect(get_text(1164));
        else
            boxes.expect(QStringLiteral("The servo did not confirm the save (answer: ERROR!)"));
        bool confirmed = !c.saved;
        ASSERT_TRUE(run_transfer_watching([&](Twpaxfer& w) { confirmed = w.save_confirmed(); }));
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(confirmed, c.saved);
        const QStringList wire = m_emu.transcript();
        EXPECT_EQ(wire.count(QStringLiteral("SAVE!")), 2);
        EXPECT_EQ(wire.count(QStringLiteral("RESET!")), c.saved ? 1 : 0);
        qint32 saved = 0;
        ASSERT_TRUE(m_emu.saved_value(QStringLiteral("spdc_ctrl_gain"), &saved));
        EXPECT_EQ(saved == 0x30000 + 7, c.saved);
        flush_events();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Tfo_error_report*>(w))
                delete w;
    }
}

// The main window's save: a stray "OK!" before the drive's refusal is no confirmation, and the
// save in doubt is not sent again as it stands (the window cannot read back what others wrote).
TEST_F(TransferFixture, TheMainWindowsSaveIsNotConfirmedByAStrayOk)
{
    open_identified();
    m_emu.clear_transcript();
    m_emu.refuse_save(2);
    m_emu.add_model(std::make_unique<StrayOkBeforeSaveAnswer>(m_emu));
    boxes.expect(QStringLiteral("Parameters were NOT saved"));
    main->req_save = 1;
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 200000));
    for (int i = 0; i < 2000; ++i)
        pass(1);
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("SAVE!")), 1);
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(get_text(1164)));
}

// The drive restarts between "SAVE!" and its answer and stores nothing: the main window does
// not send "SAVE!" again (the restarted drive would confirm it) and says that nothing is known
// to be saved; the drive lost the value written since its last save.
TEST_F(TransferFixture, TheMainWindowsSaveWithARestartBeforeItsAnswerIsNoSave)
{
    open_identified();
    qint32 saved_gain = 0;
    ASSERT_TRUE(m_emu.saved_value(QStringLiteral("spdc_ctrl_gain"), &saved_gain));
    ASSERT_NE(saved_gain, 123456);
    m_emu.set_value(QStringLiteral("spdc_ctrl_gain"), 123456);  // as a window wrote it
    m_emu.model<emu::MidTransferReset>()->arm_at_save(1);
    m_emu.clear_transcript();
    boxes.expect(QStringLiteral("Parameters were NOT saved! (no answer from the drive)\nThe drive may have restarted"));
    main->req_save = 1;
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 200000));
    for (int i = 0; i < 20000; ++i)
        pass(1);
    EXPECT_EQ(m_emu.restart_count(), 1);
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("SAVE!")), 1);
    EXPECT_EQ(m_emu.transcript().count(QStringLiteral("RESET!")), 0);
    EXPECT_FALSE(boxes.shown_texts().join(QLatin1Char('|')).contains(get_text(1164)));
    qint32 v = 0;
    ASSERT_TRUE(m_emu.value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, saved_gain);
    ASSERT_TRUE(m_emu.saved_value(QStringLiteral("spdc_ctrl_gain"), &v));
    EXPECT_EQ(v, saved_gain);
}

// The drive restarts between "SAVE!" and its answer and stores nothing. "SAVE!" is not sent
// again as it stands: the set is read back, the drive has lost what it had taken, so the
// download begins once more and only then is the set saved: the drive holds the file.
TEST_F(TransferFixture, ARestartBetweenSaveAndItsAnswerLoadsTheSetAgainBeforeItIsSaved)
{
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    prepare_drive(99);
    m_emu.clear_transcript();
    m_emu.model<emu::MidTransferReset>()->arm_at_save(1);
    start_download(path("drive.DCO"));
    boxes.expect(get_text(1164));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(m_emu.model<emu::MidTransferReset>()->resets(), 1);
    EXPECT_EQ(downloads_begun(), 2);
    const QStringList wire = m_emu.transcript();
    EXPECT_EQ(wire.count(QStringLiteral("SAVE!")), 2);
    EXPECT_EQ(wire.count(QStringLiteral("RESET!")), 1);
    // Read back between the two saves.
    const qsizetype first_save = wire.indexOf(QStringLiteral("SAVE!"));
    EXPECT_TRUE(wire.mid(first_save + 1, 3).join(QLatin1Char('|')).toUpper().startsWith(QStringLiteral("OR:")))
        << wire.mid(first_save, 4).join(QLatin1Char('|')).toStdString();
    auto file = reader(path("drive.DCO"));
    expect_drive_equals(*file, true);
}

// At the line's pace one write's answer comes late, after the program's time-out, and a later
// write is refused. Whatever the answers were taken for, the save is made only when the drive
// holds what it took, each refusal is named with its own set, and the drive holds the file but
// for what it refused.
struct LateBeforeRefusal {
    const char* name;
    const char* late;        // the write whose answer is late ...
    qint64 late_value;       // ... of this value (-1: any)
    int occurrence;          // ... its n-th line
    const char* refused;     // the write the drive refuses ...
    qint64 refused_value;    // ... of this value (-1: any)
    int set;                 // ... while this set is selected (-1: any)
    int times;               // ... this often (-1: always)
    const char* named;       // the refusal the save names ("" none)
    const char* kept;        // the object the drive keeps unchanged ("" none): "name" or "name@set"
    // late: the answer after the time-out; late_duplicate: the answer in time and once more
    // behind the next request's, which then passes for that request's own
    emu::Fault fault = emu::Fault::late;
};

class LateAnswerFixture : public TransferFixture, public ::testing::WithParamInterface<LateBeforeRefusal> {};

TEST_P(LateAnswerFixture, TheSaveComesOnlyWhenTheDriveHoldsWhatItTook)
{
    const LateBeforeRefusal& c = GetParam();
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    prepare_drive(99);
    m_emu.clear_transcript();
    const auto prefix = [this](const char* object, qint64 value) {
        QString p = write_prefix(QLatin1String(object));
        if (value >= 0)
            p += QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
        return p;
    };
    auto model = std::make_unique<LateAnswerBeforeRefusal>(m_emu, prefix(c.late, c.late_value), c.occurrence,
                                                           prefix(c.refused, c.refused_value), c.set, c.times, c.fault);
    LateAnswerBeforeRefusal* late = model.get();
    m_emu.add_model(std::move(model));
    // What the drive holds of the object it refuses: a value the file does not have.
    const QString kept = QLatin1String(c.kept);
    const QString kept_name = kept.section(QLatin1Char('@'), 0, 0);
    const int kept_set = kept.contains(QLatin1Char('@')) ? kept.section(QLatin1Char('@'), 1).toInt() : -1;
    qint32 kept_value = 0;
    if (kept_set >= 0) {
        ASSERT_TRUE(m_emu.value_in_set(kept_name, kept_set, &kept_value));
    } else if (!kept.isEmpty()) {
        ASSERT_TRUE(m_emu.value(kept_name, &kept_value));
        --kept_value;
        ASSERT_TRUE(m_emu.set_value(kept_name, kept_value));
    }
    m_emu.set_pacing(true);
    const std::uint32_t timeouts_before = main->g().commproc->get_timeout_count();
    start_download(path("drive.DCO"));
    const QString named = QLatin1String(c.named);
    if (named.isEmpty())
        boxes.expect(get_text(1164));
    else
        boxes.expect(get_text(1164) + QStringLiteral("\n1 object was refused by the servo (see the error report): ") +
                     as_named(named) + QLatin1Char('.'));
    int refused = -1;
    ASSERT_TRUE(run_transfer_watching([&](Twpaxfer& w) { refused = w.refused_count(); }));
    EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(late->refusals, 1);
    if (c.fault == emu::Fault::late)  // the late answer outlasted the time-out
        EXPECT_EQ(main->g().commproc->get_timeout_count(), timeouts_before + 1);
    else  // the line went out of step
        EXPECT_GT(main->g().commproc->out_of_step_count(), 0u);
    EXPECT_EQ(refused, named.isEmpty() ? 0 : 1);
    const QStringList wire = m_emu.transcript();
    // A "SAVE!" answered by the refusal is in doubt and comes again after the read-back.
    EXPECT_GE(wire.count(QStringLiteral("SAVE!")), 1);
    EXPECT_LE(wire.count(QStringLiteral("SAVE!")), 2);
    EXPECT_EQ(wire.count(QStringLiteral("RESET!")), 1);
    m_emu.set_pacing(false);
    auto file = reader(path("drive.DCO"));
    expect_drive_equals(*file, true, kept.isEmpty() ? QStringList{} : QStringList{kept});
    if (!kept.isEmpty()) {
        qint32 v = 0;
        ASSERT_TRUE(kept_set >= 0 ? m_emu.value_in_set(kept_name, kept_set, &v) : m_emu.value(kept_name, &v));
        EXPECT_EQ(v, kept_value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LateAnswerFixture,
    ::testing::Values(
        // the pointer put back, then the speed limit's last write
        LateBeforeRefusal{"value", "posi_bus0_pointer", 3, 2, "spdc_n_ref_lim_pos", -1, -1, -1,
                          "spdc_n_ref_lim_pos", "spdc_n_ref_lim_pos"},
        // set 6's last field, then the selection of set 7: nothing of set 7 lands in set 6
        LateBeforeRefusal{"pointer", "posi_bus0_a_dec_jerkfree", -1, 7, "posi_bus0_pointer", 7, -1, 1,
                          "posi_bus0_pointer (position set 7)", "posi_bus0_x_end_h@7"},
        LateBeforeRefusal{"target", "posi_bus0_pointer", 46, 1, "posi_bus0_x_end_h", -1, 46, -1,
                          "posi_bus0_x_end_h (position set 46)", "posi_bus0_x_end_h@46"},
        // the copy of the pointer's "OK!" passes for the speed limit's answer, whose refusal
        // comes as the answer to what follows
        LateBeforeRefusal{"value_shifted", "posi_bus0_pointer", 3, 2, "spdc_n_ref_lim_pos", -1, -1, -1,
                          "spdc_n_ref_lim_pos", "spdc_n_ref_lim_pos", emu::Fault::late_duplicate},
        LateBeforeRefusal{"target_shifted", "posi_bus0_pointer", 46, 1, "posi_bus0_x_end_h", -1, 46, -1,
                          "posi_bus0_x_end_h (position set 46)", "posi_bus0_x_end_h@46", emu::Fault::late_duplicate}),
    [](const ::testing::TestParamInfo<LateBeforeRefusal>& i) { return std::string(i.param.name); });

// A file cut inside a position section (set 16 ends after its target): the section counts as
// missing. The question names it with the sets after it, and its default is No; loaded all
// the same, none of its fields is written (no zeros for the fields the file lacks).
TEST_F(TransferFixture, AFileCutInsideAPositionSectionLacksThatSet)
{
    QStringList full;
    drive_file_lines(&full);
    if (HasFatalFailure())
        return;
    const qsizetype section = full.indexOf(QStringLiteral("[position_0010]"));
    ASSERT_GT(section, 0);
    qsizetype target = section + 1;
    while (target < full.size() && !full[target].endsWith(QLatin1String("posi_bus0_x_end_h")))
        ++target;
    ASSERT_LT(target, full.size());
    const QStringList cut = full.mid(0, target + 1);
    ASSERT_FALSE(full.mid(section, 40).filter(QStringLiteral("posi_bus0_a_acc")).isEmpty());
    ASSERT_TRUE(cut.mid(section).filter(QStringLiteral("posi_bus0_a_acc")).isEmpty());
    ASSERT_TRUE(write_text_lines(path("cut.DCO"), cut));
    prepare_drive(99);
    for (int set : {15, 16})
        m_emu.set_value_in_set(QStringLiteral("posi_bus0_a_acc"), set, 4711);

    ModalScript script;
    answer_file_io(script, boxes, path("cut.DCO"));
    boxes.expect(QStringLiteral("it lacks the position sets 16 - 71"), mr_yes);
    main->action(QStringLiteral("men_DP_write_servo"))->trigger();
    ASSERT_TRUE(script.done());
    ASSERT_FALSE(boxes.shown().empty());
    int default_button = mr_none;
    for (const MessageButton& b : boxes.shown().back().buttons)
        if (b.is_default)
            default_button = b.result;
    EXPECT_EQ(default_button, mr_no);
    ASSERT_TRUE(transfer_running());
    boxes.expect(get_text(1164));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    qint32 v = 0;
    ASSERT_TRUE(m_emu.value_in_set(QStringLiteral("posi_bus0_x_end_h"), 15, &v));
    EXPECT_EQ(v, 15 * 32768 + 7);
    ASSERT_TRUE(m_emu.value_in_set(QStringLiteral("posi_bus0_x_end_h"), 16, &v));
    EXPECT_EQ(v, 16 * 32768 + 99);
    ASSERT_TRUE(m_emu.value_in_set(QStringLiteral("posi_bus0_a_acc"), 16, &v));
    EXPECT_EQ(v, 4711);
    // Set 0's shared fields came from the file, not from the cut section.
    ASSERT_TRUE(m_emu.value_in_set(QStringLiteral("posi_bus0_a_acc"), 15, &v));
    EXPECT_NE(v, 4711);
}

// The memory-card command bits of the operating mode (23, 26, 27) and the positioning command
// word (bit 0 a stop) are not written from a file; the file keeps them.
TEST_F(TransferFixture, CardCommandBitsAndThePositioningCommandWordStayOutOfTheDrive)
{
    drive_in_file("drive.DCO");
    if (HasFatalFailure())
        return;
    constexpr std::uint32_t card_bits = (1u << 23) | (1u << 26) | (1u << 27);
    std::uint32_t opmode = 0;
    {
        auto file = reader(path("drive.DCO"));
        tCommObject o;
        o.name = QStringLiteral("seqc_opmode");
        ASSERT_TRUE(file->get_by_name(o));
        opmode = static_cast<std::uint32_t>(o.value);
        ASSERT_EQ(opmode & card_bits, 0u);
        o.value = static_cast<std::int32_t>(opmode | card_bits);
        file->write_value(o);
        tCommObject stop;
        stop.name = QStringLiteral("pos_kom_stat");
        ASSERT_TRUE(file->get_by_name(stop));
        ASSERT_TRUE(stop.in_dco);
        stop.value = 1;
        file->write_value(stop);
        ASSERT_TRUE(file->write_to_file(path("card.DCO")));
    }
    const QByteArray before = read_file(path("card.DCO"));
    m_emu.clear_transcript();
    start_download(path("card.DCO"));
    boxes.expect(get_text(1164));
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    const QString op_write = write_prefix(QStringLiteral("seqc_opmode"));
    const QStringList wire = m_emu.transcript();
    QStringList op_lines;
    for (const QString& l : wire)
        if (l.toUpper().startsWith(op_write))
            op_lines << l.toUpper();
    EXPECT_EQ(op_lines, QStringList{op_write + QStringLiteral("%1").arg(opmode, 8, 16, QLatin1Char('0')).toUpper()});
    EXPECT_EQ(lines_beginning(write_prefix(QStringLiteral("pos_kom_stat"))), 0);
    EXPECT_EQ(read_file(path("card.DCO")), before);
}


// The drive refuses the selection of position set 2 (plainly, or with a stale "OK!" in front
// of its refusal): nothing of set 2 is read (set 1's values would pass for it), the set is
// named, the file is not written and "Data transferred!" is not said.
struct SetRefused {
    const char* name;
    int behind_late;  // refusals that come behind a stale "OK!"
};
const SetRefused k_set_refusals[] = {{"Plainly", 0}, {"BehindStaleOk", 1}};

class UploadSetRefusedTest : public TransferFixture, public ::testing::WithParamInterface<SetRefused> {};

TEST_P(UploadSetRefusedTest, TheSetIsNamedAndNothingOfItPassesForTheDrives)
{
    prepare_drive(7);
    open_identified();
    const QString file = path("drive.DCO");
    m_emu.add_model(std::make_unique<RefusedBehindLateOk>(
        m_emu, write_prefix(QStringLiteral("posi_bus0_pointer")) + QStringLiteral("00000002"), -1, GetParam().behind_late));
    ModalScript script;
    answer_file_io(script, boxes, file, QStringLiteral("KVM 80-2"), QStringLiteral("axis 1"), QStringLiteral("first line"));
    boxes.expect(QStringLiteral("Position sets that could not be read from the servo: 2."));
    main->action(QStringLiteral("men_DP_read_servo"))->trigger();
    ASSERT_TRUE(run_transfer());
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_FALSE(QFile::exists(file));
    const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
    EXPECT_FALSE(shown.contains(get_text(20))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(as_named(QStringLiteral("posi_bus0_x_end_h (position set 2)")))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("(position set 1)"))) << shown.toStdString();
    // The drive's sets are as they were, and it shows the set it showed before.
    for (int set = 0; set < 4; ++set) {
        qint32 v = 0;
        EXPECT_TRUE(m_emu.value_in_set(QStringLiteral("posi_bus0_x_end_h"), set, &v));
        EXPECT_EQ(v, set * 32768 + 7) << set;
    }
    EXPECT_EQ(m_emu.position_set(), 3);
}

INSTANTIATE_TEST_SUITE_P(Refusals, UploadSetRefusedTest, ::testing::ValuesIn(k_set_refusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
