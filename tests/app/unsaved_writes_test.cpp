// A restart loses all the drive had not saved. In the real main window against the emulated
// drive: a drive that restarts at any write of a change (or any read of a course program's
// read-back) ends up holding what the user entered, and the menu's save stores it; a value the
// drive does not hold after a refusal hidden behind a stale "OK!" keeps the menu's save from
// saving and is named, even with its window still open; a course-program download cut off by
// a silence says that the program was not loaded and which lines the drive holds.
#include "app/connectionservices.h"
#include "app/mmc_dlg.h"
#include "comm/commandwords.h"
#include "app/drivemachine.h"
#include "app/testbed.h"
#include "comm/commproc.h"
#include "comm/wayfile.h"
#include "core/formatter.h"
#include "core/servo_information.h"
#include "emulator/courseprogram.h"
#include "emulator/memorycard.h"
#include "positioning/position.h"
#include "positioning/refpos.h"
#include "positioning/wegprogramm.h"
#include "setup/drehzregdlg.h"
#include "support/faultmodels.h"
#include "testbed_fixture.h"
#include "ui/inbox.h"
#include "ui/scrollnumber.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// The n-th request line from now that begins with `prefix` restarts the drive instead of being
// answered (half a line, the restart's silence, then the values "SAVE!" stored).
class RestartAt : public emu::DriveModel {
public:
    RestartAt(QString prefix, int nth) : m_prefix(std::move(prefix)), m_left(nth) {}
    bool on_line(emu::DriveContext& d, const QString& line, qint64 t) override
    {
        if (m_left <= 0 || !line.startsWith(m_prefix, Qt::CaseInsensitive))
            return false;
        if (--m_left > 0)
            return false;
        ++restarts;
        d.answer(QStringLiteral("O"), t, 0, emu::AfterAnswer::reset);
        return true;
    }
    int restarts = 0;

private:
    QString m_prefix;
    int m_left;
};

// The n-th request line from now that begins with `prefix` is the last the drive answers
// before it falls silent (until the line is opened again).
class SilentFrom : public emu::DriveModel {
public:
    SilentFrom(emu::DriveEmulator& drive, QString prefix, int nth) : m_drive(drive), m_prefix(std::move(prefix)), m_left(nth) {}
    bool on_line(emu::DriveContext&, const QString& line, qint64) override
    {
        if (m_left > 0 && line.startsWith(m_prefix, Qt::CaseInsensitive) && --m_left == 0)
            m_drive.inject(emu::Fault::silence, 100000);
        return false;
    }

private:
    emu::DriveEmulator& m_drive;
    QString m_prefix;
    int m_left;
};

constexpr std::uint32_t jump(std::uint32_t line) { return 0xD05000u | line; }

enum class Group {
    restart_position_set,
    restart_setup_window,
    restart_course_readback,
    save_after_refusal,
    course_cut,
    card_load_after_fault,
    save_with_refused_value,
    save_after_refused_pointer,
};

struct Case {
    const char* name;
    Group group;
    int at;  // the write (or read-back read) the drive restarts at; how often a refusal comes; the line the silence
             // cuts at; the fault before a card load (0 a garbled answer, 1 a restart); a refused write (0) or read (1)
};

class UnsavedWritesTest : public TestbedFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        start_shown(Panel::quiet, Level::expert);
        if (HasFatalFailure())
            return;
        // Questions a window may ask on the way (the drive's state, the output stage): Yes.
        boxes.allow(get_text(1202), mr_yes);
        boxes.allow(get_text(1781), mr_yes);
        boxes.allow(get_text(1782), mr_yes);
        // The communication error window tells of each refusal.
        boxes.allow(get_text(tx::error_when_reading_communication_1720));
        boxes.allow(get_text(tx::error_when_reading_communication_1721));
        boxes.allow(get_text(tx::error_when_writing_of_1722));
        // What the saves and the course window say is looked at in each case.
        boxes.allow(QStringLiteral("Parameters were saved!"));
        boxes.allow(QStringLiteral("Parameters were NOT saved!"));
        boxes.allow(QStringLiteral("Parameters were saved, but"));
        boxes.allow(QStringLiteral("The course program was not loaded!"));
        boxes.allow(QStringLiteral("The drive does not hold these lines"));
    }
    TCommProc& proc() { return *main->g().commproc; }
    qint32 in_set(const char* object, int set) const
    {
        qint32 v = 0;
        m_emu.value_in_set(QLatin1String(object), set, &v);
        return v;
    }
    template <class W>
    W* open(const char* item, const char* task)
    {
        QAction* a = main->action(QLatin1String(item));
        if (!a)
            return nullptr;
        a->trigger();
        return qobject_cast<W*>(main->g().tasklist->find(QLatin1String(task)));
    }
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        field->clearFocus();
    }
    // The menu's save, as File > Save sends it; true when it said the parameters were saved.
    bool menu_save()
    {
        const int before = static_cast<int>(boxes.shown_texts().size());
        main->req_save = 1;
        run_until([&] { return main->req_save == 0; }, 20000);
        // It ends in words about the save (after what the error window tells on the way).
        const auto said = [&] { return boxes.shown_texts().mid(before).join(QLatin1Char('|')).contains(QStringLiteral("Parameters were")); };
        run_until(said, 80000);
        const QStringList shown = boxes.shown_texts().mid(before);
        return !shown.isEmpty() && shown.join(QLatin1Char('|')).contains(QStringLiteral("Parameters were saved!"));
    }
    QString shown() const { return boxes.shown_texts().join(QLatin1Char('|')); }

    TDrehzRegDlg* speed_controller()
    {
        auto* w = open<TDrehzRegDlg>("men_PR_drehzahlreg", "drehdlg");
        return w && setup_at_rest(w) ? w : nullptr;
    }
    // The speed controller: gain 3, filter 1.2 ms, time constant 5 ms typed one by one.
    void speed_controller_change(TDrehzRegDlg* w)
    {
        type(w->in_drehver, QStringLiteral("3"));
        setup_at_rest(w);
        type(w->in_drehfilter, QStringLiteral("1.2"));
        setup_at_rest(w);
        type(w->in_drehzeit, QStringLiteral("5"));
        setup_at_rest(w);
    }
    // Loads a whole course program of jumps through the window's button.
    TForm_wegprogDlg* course_window()
    {
        set_way_edit_mode(true);
        auto* w = open<TForm_wegprogDlg>("men_PP_wegprog", "wegprogramm");
        if (!w)
            return nullptr;
        run_until([&] { return course_at_rest(w); }, 40000);
        return w;
    }
    bool course_at_rest(TForm_wegprogDlg* w)
    {
        return w->get_state() == prog_update && !w->busy() && !w->download_pending() && w->but_read_from_file->isEnabled();
    }
    std::vector<std::uint32_t> load_jumps(TForm_wegprogDlg* w)
    {
        std::vector<std::uint32_t> words;
        for (int n = 0; n < w->capacity(); ++n)
            words.push_back(jump(static_cast<std::uint32_t>(n)));
        const QString p = m_dir.filePath(QStringLiteral("jumps.way"));
        EXPECT_TRUE(write_way_file(p, way_file_version(main->g().servo_info->firmware()), words));
        boxes.expect_file(p);
        w->but_read_from_file->click();
        return words;
    }
    std::vector<std::uint32_t> drive_lines()
    {
        std::vector<std::uint32_t> v;
        for (int n = 0; n < course()->capacity(); ++n)
            v.push_back(course()->line(n));
        return v;
    }
    emu::CourseProgram* course() { return m_emu.model<emu::CourseProgram>(); }
};

TEST_P(UnsavedWritesTest, TheDriveHoldsWhatWasEnteredBeforeAnythingIsCalledSaved)
{
    const Case& c = GetParam();
    switch (c.group) {
    case Group::restart_position_set: {
        const qint32 set0 = in_set("posi_bus0_x_end_h", 0);
        auto* w = open<TZielPosDlg>("men_PP_possaetze", "position");
        ASSERT_TRUE(w);
        ASSERT_TRUE(run_until([&] { return w->idle_now(); }, 40000));
        w->list_selpos->setCurrentRow(7);
        emit w->list_selpos->itemClicked(w->list_selpos->item(7));
        ASSERT_TRUE(run_until([&] { return w->record().set == 7 && w->idle_now(); }, 40000));
        auto restart = std::make_unique<RestartAt>(QStringLiteral("ow:"), c.at);
        RestartAt* r = restart.get();
        m_emu.add_model(std::move(restart));
        type(w->in_zielpos, QStringLiteral("123"));
        ASSERT_TRUE(run_until([&] { return w->idle_now() && r->restarts == 1; }, 40000));
        w->but_ok->click();
        ASSERT_TRUE(closed("position")) << shown().toStdString();
        EXPECT_EQ(in_set("posi_bus0_x_end_h", 7), 123 * 65536);
        EXPECT_EQ(in_set("posi_bus0_x_end_h", 0), set0) << "set 0 never gets set 7's target";
        EXPECT_TRUE(menu_save()) << shown().toStdString();
        EXPECT_EQ(in_set("posi_bus0_x_end_h", 7), 123 * 65536);
        EXPECT_EQ(in_set("posi_bus0_x_end_h", 0), set0);
        break;
    }
    case Group::restart_setup_window: {
        TDrehzRegDlg* w = speed_controller();
        ASSERT_TRUE(w);
        // The drive holds (and has saved) other values than those typed.
        ASSERT_NE(saved("spdc_ctrl_gain"), 3 * 65536);
        ASSERT_NE(saved("ssel_time_c_n_act_filter"), 12000);
        ASSERT_NE(saved("spdc_ctrl_time"), 50000);
        auto restart = std::make_unique<RestartAt>(QStringLiteral("ow:"), c.at);
        RestartAt* r = restart.get();
        m_emu.add_model(std::move(restart));
        speed_controller_change(w);
        ASSERT_EQ(r->restarts, 1);
        w->OKBtn->click();
        ASSERT_TRUE(closed("drehdlg")) << shown().toStdString();
        EXPECT_EQ(value("spdc_ctrl_gain"), 3 * 65536);
        EXPECT_EQ(value("ssel_time_c_n_act_filter"), 12000);
        EXPECT_EQ(value("spdc_ctrl_time"), 50000);
        ASSERT_TRUE(menu_save()) << shown().toStdString();
        EXPECT_EQ(saved("spdc_ctrl_gain"), 3 * 65536);
        EXPECT_EQ(saved("ssel_time_c_n_act_filter"), 12000);
        EXPECT_EQ(saved("spdc_ctrl_time"), 50000);
        break;
    }
    case Group::restart_course_readback: {
        TForm_wegprogDlg* w = course_window();
        ASSERT_TRUE(w);
        // The download writes every line, then reads every line back.
        auto restart = std::make_unique<RestartAt>(QStringLiteral("or:") + address("ftd_line_course_prog"), c.at);
        RestartAt* r = restart.get();
        m_emu.add_model(std::move(restart));
        const std::vector<std::uint32_t> words = load_jumps(w);
        ASSERT_TRUE(run_until([&] { return r->restarts == 1 && course_at_rest(w); }, 200000));
        EXPECT_FALSE(shown().contains(QStringLiteral("does not hold"))) << shown().toStdString();
        EXPECT_EQ(drive_lines(), words);
        EXPECT_TRUE(menu_save()) << shown().toStdString();
        EXPECT_EQ(drive_lines(), words);
        break;
    }
    case Group::save_after_refusal: {
        const qint32 gain = value("spdc_ctrl_gain");
        TDrehzRegDlg* w = speed_controller();
        ASSERT_TRUE(w);
        auto refusing = std::make_unique<RefusedBehindLateOk>(
            m_emu, QStringLiteral("ow:") + address("spdc_ctrl_gain") + QStringLiteral(":00030000"), c.at);
        RefusedBehindLateOk* model = refusing.get();
        m_emu.add_model(std::move(refusing));
        ASSERT_NE(gain, 3 * 65536);
        type(w->in_drehver, QStringLiteral("3"));
        ASSERT_TRUE(setup_at_rest(w));
        ASSERT_EQ(model->refusals, 1);
        ASSERT_EQ(value("spdc_ctrl_gain"), gain) << "the drive refused it behind the stale OK";
        // The window stays open; the menu's save comes next.
        const int saves = count_lines(QStringLiteral("SAVE!"));
        const bool said_saved = menu_save();
        if (c.at < 0) {
            EXPECT_FALSE(said_saved);
            EXPECT_TRUE(shown().contains(QStringLiteral("Parameters were NOT saved! Not taken by the drive:\n"))) << shown().toStdString();
            EXPECT_TRUE(shown().contains(QStringLiteral("\nSpeed controller: Gain: The drive refused"))) << shown().toStdString();
            EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), saves);
            EXPECT_EQ(value("spdc_ctrl_gain"), gain);
            EXPECT_EQ(saved("spdc_ctrl_gain"), gain);
        } else {
            // Refused only once: written again, the drive takes it, and the save stores it.
            EXPECT_TRUE(said_saved) << shown().toStdString();
            EXPECT_EQ(value("spdc_ctrl_gain"), 3 * 65536);
            EXPECT_EQ(saved("spdc_ctrl_gain"), 3 * 65536);
        }
        break;
    }
    case Group::card_load_after_fault: {
        // A gain typed and taken, one fault on the line, then the card's set loaded: the save
        // stores the card's set, not the value typed before it.
        auto* card = m_emu.model<emu::MemoryCard>();
        ASSERT_TRUE(card);
        card->insert();
        card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 65536}});
        m_emu.set_value(QStringLiteral("mmc_filename0"), static_cast<qint32>(emu::MemoryCard::text_word(QStringLiteral("SET0"))));
        m_emu.set_value(QStringLiteral("mmc_filename1"), static_cast<qint32>(emu::MemoryCard::text_word(QStringLiteral("0001"))));
        TDrehzRegDlg* w = speed_controller();
        ASSERT_TRUE(w);
        ASSERT_NE(saved("spdc_ctrl_gain"), 7 * 65536);
        type(w->in_drehver, QStringLiteral("7"));
        ASSERT_TRUE(setup_at_rest(w));
        ASSERT_EQ(value("spdc_ctrl_gain"), 7 * 65536);
        w->OKBtn->click();
        ASSERT_TRUE(closed("drehdlg")) << shown().toStdString();
        const std::uint64_t faults = proc().line_fault_count();
        RestartAt* restart = nullptr;
        if (c.at == 1) {
            auto r = std::make_unique<RestartAt>(QStringLiteral("or:"), 1);
            restart = r.get();
            m_emu.add_model(std::move(r));
        } else {
            m_emu.inject(emu::Fault::garbage);
        }
        pass(10001);  // the main window's poll comes due
        ASSERT_TRUE(run_until([&] { return proc().line_fault_count() != faults && !m_emu.restarting(); }, 40000));
        if (restart) {
            ASSERT_EQ(restart->restarts, 1);
        }
        ASSERT_TRUE(menu_mmc(Tmmc_dlg::card_to_drive));
        auto* dlg = dynamic_cast<Tmmc_dlg*>(main->g().tasklist->find(QStringLiteral("mmc")));
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->But_mmc_to_servo->isVisible(); }, 40000))
            << shown().toStdString();
        const int before = static_cast<int>(boxes.shown_texts().size());
        dlg->But_mmc_to_servo->click();
        ASSERT_TRUE(run_until([&] { return boxes.shown_texts().mid(before).join(QLatin1Char('|')).contains(QStringLiteral("Parameters were")); },
                              80000))
            << shown().toStdString();
        EXPECT_TRUE(boxes.shown_texts().mid(before).contains(QStringLiteral("Parameters were saved!"))) << shown().toStdString();
        ASSERT_TRUE(run_until([&] { return !m_emu.restarting(); }, 40000));
        EXPECT_EQ(saved("spdc_ctrl_gain"), 65536) << "the card's set is stored";
        EXPECT_EQ(static_cast<std::uint32_t>(saved("seqc_opmode")) & k_card_job_bits, 0u);
        break;
    }
    case Group::save_with_refused_value: {
        // A value the drive refused cleanly (or could not give), shown so in the open window:
        // the menu's save stores the drive's set and names it.
        if (c.at == 2) {
            // The position-set editor's destination, which the drive would not give.
            m_emu.set_error_answer(QStringLiteral("posi_bus0_x_end_h"), 8, -1, QStringLiteral("r"));
            auto* w = open<TZielPosDlg>("men_PP_possaetze", "position");
            ASSERT_TRUE(w);
            ASSERT_TRUE(run_until([&] { return w->idle_now(); }, 40000));
            ASSERT_TRUE(w->in_zielpos->unread());
            const int saves = count_lines(QStringLiteral("SAVE!"));
            EXPECT_FALSE(menu_save()) << shown().toStdString();
            EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), saves + 1) << "the drive's own set is saved";
            const QString line = QLatin1Char('\n') + w->windowTitle() + QStringLiteral(": Destination");
            EXPECT_TRUE(shown().contains(QStringLiteral("Parameters were saved, but without these values"))) << shown().toStdString();
            EXPECT_TRUE(shown().contains(line)) << line.toStdString() << " in " << shown().toStdString();
            m_emu.clear_error_answer(QStringLiteral("posi_bus0_x_end_h"));
            break;
        }
        const qint32 gain = value("spdc_ctrl_gain");
        if (c.at == 1)
            m_emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 8, -1, QStringLiteral("r"));
        TDrehzRegDlg* w = speed_controller();
        ASSERT_TRUE(w);
        if (c.at == 0) {
            m_emu.set_error_answer(QStringLiteral("spdc_ctrl_gain"), 8, -1, QStringLiteral("w"));
            type(w->in_drehver, QStringLiteral("3"));
            ASSERT_TRUE(setup_at_rest(w));
        }
        ASSERT_TRUE(c.at == 0 ? w->in_drehver->refused() : w->in_drehver->unread());
        const int saves = count_lines(QStringLiteral("SAVE!"));
        const bool said_saved = menu_save();
        EXPECT_FALSE(said_saved) << shown().toStdString();
        EXPECT_EQ(count_lines(QStringLiteral("SAVE!")), saves + 1) << "the drive's own set is saved";
        EXPECT_TRUE(shown().contains(QStringLiteral("Parameters were saved, but without these values"))) << shown().toStdString();
        EXPECT_TRUE(shown().contains(QStringLiteral("\nSpeed controller: Gain (The drive did not take the value")) ||
                    shown().contains(QStringLiteral("\nSpeed controller: Gain (The value could not be read")))
            << shown().toStdString();
        EXPECT_EQ(saved("spdc_ctrl_gain"), gain);
        m_emu.clear_error_answer(QStringLiteral("spdc_ctrl_gain"));
        break;
    }
    case Group::save_after_refused_pointer: {
        // A drive that answers every request late (c.at ms), the homing crawl speed typed for
        // profile 2 (position set 66), its pointer write refused behind a stray "OK!" (once, or
        // for good): the window either mends it (the drive then holds the speed) or shows it as
        // not taken; the menu's save never stores a value the window showed as not taken, and
        // after a restart no other set holds anything new.
        m_emu.set_answer_delay_ms(c.at % 1000);
        const bool for_good = c.at >= 1000;
        std::vector<qint32> before;
        for (int set = 0; set < 72; ++set)
            before.push_back(in_set("posi_bus0_v_max", set));
        auto* w = open<TRefPositionDlg>("men_PP_referenzpos", "refpos");
        ASSERT_TRUE(w);
        ASSERT_TRUE(setup_at_rest(w));
        const QString pointer66 = QStringLiteral("ow:") + address("posi_bus0_pointer") + QStringLiteral(":00000042");
        auto refusing = std::make_unique<RefusedBehindLateOk>(m_emu, pointer66, for_good ? -1 : 1, 1);
        RefusedBehindLateOk* model = refusing.get();
        m_emu.add_model(std::move(refusing));
        type(w->in_n[1], QStringLiteral("250"));
        ASSERT_TRUE(run_until([&] { return model->refusals >= 1; }, 40000));
        ASSERT_TRUE(setup_at_rest(w));
        const bool told_not_taken = w->in_n[1]->refused() || w->in_n[1]->unread();
        if (for_good) {
            EXPECT_TRUE(told_not_taken) << "a set the drive never selects cannot have taken the speed";
        }
        model->disarm();
        const bool said_saved = menu_save();
        auto restart = std::make_unique<RestartAt>(QStringLiteral("or:"), 1);
        RestartAt* r = restart.get();
        m_emu.add_model(std::move(restart));
        pass(10001);
        ASSERT_TRUE(run_until([&] { return r->restarts > 0 && !m_emu.restarting(); }, 40000));
        for (int set = 0; set < 72; ++set) {
            const qint32 want = set == 66 && !told_not_taken ? 250 * 4096 : before[static_cast<std::size_t>(set)];
            EXPECT_EQ(in_set("posi_bus0_v_max", set), want)
                << "set " << set << (told_not_taken ? " (shown not taken)" : " (shown taken)")
                << (said_saved ? " (said saved)" : "") << "\n" << shown().toStdString();
        }
        if (told_not_taken) {
            EXPECT_FALSE(said_saved) << "a plain \"saved\" over a value shown not taken\n" << shown().toStdString();
        }
        m_emu.set_answer_delay_ms(0);
        break;
    }
    case Group::course_cut: {
        TForm_wegprogDlg* w = course_window();
        ASSERT_TRUE(w);
        const std::vector<std::uint32_t> old = drive_lines();
        m_emu.add_model(std::make_unique<SilentFrom>(m_emu, QStringLiteral("ow:") + address("ftd_line_course_prog"), c.at));
        // The line dead, the user tries again once the drive answers.
        int errors = 0;
        SwapService recovery(connection_services().process_error, std::function<void(bool)>([&](bool) {
                                 ++errors;
                                 m_emu.clear_faults();
                                 connection_services().reopen_com();
                             }));
        boxes.allow(QStringLiteral("No communication"));
        const std::vector<std::uint32_t> words = load_jumps(w);
        ASSERT_TRUE(run_until([&] { return shown().contains(QStringLiteral("The course program was not loaded!")); }, 400000))
            << shown().toStdString();
        EXPECT_EQ(errors, 1);
        std::vector<std::uint32_t> want = words;
        for (std::size_t n = static_cast<std::size_t>(c.at); n < want.size(); ++n)
            want[n] = old[n];
        EXPECT_EQ(drive_lines(), want);
        EXPECT_TRUE(shown().contains(QStringLiteral("The course program was not loaded!\nOf it the drive holds lines 0-%1;")
                                         .arg(c.at - 1)))
            << shown().toStdString();
        break;
    }
    }
    EXPECT_FALSE(shown().contains(QStringLiteral("TPosition_set")));
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    RestartAtEveryWriteOfAPositionSetChange, UnsavedWritesTest,
    ::testing::Values(Case{"Pointer", Group::restart_position_set, 1}, Case{"Target", Group::restart_position_set, 2}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    RestartAtEveryWriteOfThreeValues, UnsavedWritesTest,
    ::testing::Values(Case{"Gain", Group::restart_setup_window, 1}, Case{"Filter", Group::restart_setup_window, 2},
                      Case{"TimeConstant", Group::restart_setup_window, 3}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    RestartDuringACourseReadBack, UnsavedWritesTest,
    ::testing::Values(Case{"FirstLine", Group::restart_course_readback, 1}, Case{"SecondLine", Group::restart_course_readback, 2},
                      Case{"Middle", Group::restart_course_readback, 16}, Case{"LastLine", Group::restart_course_readback, 32}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    MenuSaveWithAWindowOpenAfterARefusalInDoubt, UnsavedWritesTest,
    ::testing::Values(Case{"RefusedOnce", Group::save_after_refusal, 1}, Case{"RefusedAlways", Group::save_after_refusal, -1}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    CardLoadAfterAFault, UnsavedWritesTest,
    ::testing::Values(Case{"GarbledAnswer", Group::card_load_after_fault, 0}, Case{"Restart", Group::card_load_after_fault, 1}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    MenuSaveWithAValueShownRefusedOrUnread, UnsavedWritesTest,
    ::testing::Values(Case{"Refused", Group::save_with_refused_value, 0}, Case{"Unread", Group::save_with_refused_value, 1},
                      Case{"EditorDestinationUnread", Group::save_with_refused_value, 2}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    MenuSaveAfterARefusedPointerAtALateDrive, UnsavedWritesTest,
    ::testing::Values(Case{"AtOnce", Group::save_after_refused_pointer, 0}, Case{"Late10ms", Group::save_after_refused_pointer, 10},
                      Case{"Late40ms", Group::save_after_refused_pointer, 40}, Case{"Late200ms", Group::save_after_refused_pointer, 200},
                      Case{"ForGoodLate10ms", Group::save_after_refused_pointer, 1010},
                      Case{"ForGoodLate40ms", Group::save_after_refused_pointer, 1040}),
    case_name);

INSTANTIATE_TEST_SUITE_P(CourseDownloadCutBySilence, UnsavedWritesTest,
                         ::testing::Values(Case{"AtLine10", Group::course_cut, 10}), case_name);

}  // namespace
}  // namespace tvx::test
