// Questions and choices answered by keys in the real main window against the emulator: the
// operator's choice of a way on (arrows choose, Return takes the choice), the endurance
// test's start question (Return answers Yes) with the protocol files of its series, and the
// serial setpoints' range message and their Cancel question, each way, read off the wire.
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/textfile.h"
#include "core/user_level.h"
#include "positioning/dauertest.h"
#include "positioning/sollvor.h"
#include "support/userinput.h"
#include "testbed_fixture.h"
#include "ui/inbox.h"
#include "ui/scrollnumber.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"
#include "zuba/invalid_opmode_zuba.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

constexpr qint32 rpm = 4096;
constexpr qint32 rpm_s = 256;

class KeyedAnswersTest : public TestbedFixture {
protected:
    // Opens a window through its menu item and waits until it has read the drive.
    template <class W>
    W* open(const char* item, const char* task)
    {
        QAction* action = main->action(QLatin1String(item));
        if (!action)
            return nullptr;
        action->trigger();
        auto* w = dynamic_cast<W*>(main->g().tasklist->find(QLatin1String(task)));
        if (!w)
            return nullptr;
        run_until([&] { return w->get_state() == prog_update && !w->busy(); }, 20000);
        flush_events();
        return w;
    }
    // A key to whatever has the focus, once the program has given it back after a box.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        flush_events();
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000));
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }
    static void type(const QString& text)
    {
        flush_events();
        QWidget* f = QApplication::focusWidget();
        ASSERT_TRUE(f);
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
    }
    QString write_line(const QString& object, quint32 value) const
    {
        return Format("ow:%04X:%08X", static_cast<std::uint32_t>(main->g().commproc->get_KO_adr(object)), value);
    }
    QStringList writes_since(qsizetype from) const
    {
        return m_emu.transcript().mid(from).filter(QRegularExpression(QStringLiteral("^ow:")));
    }
    qint32 drive(const char* object) const
    {
        qint32 v = 0;
        m_emu.value(QLatin1String(object), &v);
        return v;
    }
};

// The operator meets a drive in torque mode: the choice opens with its first action in the
// focus; Down chooses the next (switch to positioning) and Return takes it.
TEST_F(KeyedAnswersTest, OperatorChoiceTakesTheActionTheArrowsChose)
{
    edit_settings([](IniFile& ini) { ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), true); });
    m_emu.set_value(QStringLiteral("seqc_opmode"), 4);
    start();
    ASSERT_TRUE(main->g().zuba_mode);
    main->g().user_level->set_user_level(0);
    boxes.allow(get_text(1203), mr_yes);
    bool first_focused = false;
    QString info;
    ModalUser user({[&](QDialog& d) {
        auto* choice = qobject_cast<TInvalid_opmode_zuba*>(&d);
        ASSERT_TRUE(choice);
        QRadioButton* first = choice->urg_user_choice->button(0);
        QStyleOptionButton look;
        look.initFrom(first);
        first_focused = QApplication::focusWidget() == first && (look.state & QStyle::State_KeyboardFocusChange);
        info = choice->lab_info_text->text();
        ModalUser::keys({Qt::Key_Down, Qt::Key_Return})(d);
    }});
    ASSERT_TRUE(run_until([&] { return identified(); }));
    EXPECT_EQ(user.texts().size(), 1);
    EXPECT_TRUE(first_focused);
    // Two lines, the second without a leading blank.
    EXPECT_EQ(info, get_text(965) + QLatin1Char('\n') + get_text(967));
    EXPECT_EQ(count_lines(write_line(QStringLiteral("seqc_opmode"), 16)), 1);
    EXPECT_EQ(main->g().get_opmode(), TGlob::opmode_position);
}

// The drive refuses the switch to positioning the operator chose: the choice comes back and says
// so, in the user's language, above the actions; chosen again, the switch is taken.
TEST_F(KeyedAnswersTest, ARefusedSwitchToPositioningIsSaidWhenTheChoiceComesBack)
{
    edit_settings([](IniFile& ini) { ini.write_bool(QStringLiteral("Optionen"), QStringLiteral("ZUBA_MODE"), true); });
    m_emu.set_value(QStringLiteral("seqc_opmode"), 4);
    m_emu.set_error_answer(QStringLiteral("seqc_opmode"), 3, 1, QStringLiteral("w"));
    start();
    ASSERT_TRUE(main->g().zuba_mode);
    main->g().user_level->set_user_level(0);
    boxes.allow(get_text(1203), mr_yes);
    boxes.allow(get_text(tx::error_when_writing_of_1722));
    QStringList infos;
    const auto choose_positioning = [&](QDialog& d) {
        auto* choice = qobject_cast<TInvalid_opmode_zuba*>(&d);
        ASSERT_TRUE(choice);
        infos << choice->lab_info_text->text();
        ModalUser::keys({Qt::Key_Down, Qt::Key_Return})(d);
    };
    ModalUser user({choose_positioning, choose_positioning});
    ASSERT_TRUE(run_until([&] { return identified(); }));
    ASSERT_EQ(infos.size(), 2) << infos.join('|').toStdString();
    EXPECT_EQ(infos[0], get_text(965) + QLatin1Char('\n') + get_text(967)) << "nothing to say the first time";
    EXPECT_TRUE(infos[1].startsWith(get_text(965) + QLatin1Char('\n') + get_text(967))) << infos[1].toStdString();
    EXPECT_TRUE(infos[1].contains(QString(get_text(970)).remove(QLatin1Char('&')))) << infos[1].toStdString();
    EXPECT_TRUE(infos[1].contains(QStringLiteral("refused"))) << infos[1].toStdString();
    EXPECT_FALSE(infos[1].contains(QStringLiteral("seqc_opmode"))) << infos[1].toStdString();
    EXPECT_EQ(count_lines(write_line(QStringLiteral("seqc_opmode"), 16)), 2);
    EXPECT_EQ(drive("seqc_opmode") & 0x1E, 16);
    EXPECT_EQ(main->g().get_opmode(), TGlob::opmode_position);
}

// The endurance test: its start question in the program's own box is answered Yes by Return;
// the one-move button's move stays in a file of its own, and each series writes a new one.
TEST_F(KeyedAnswersTest, EnduranceTestStartsOnReturnAndEachSeriesHasItsOwnProtocol)
{
    m_emu.set_value(QStringLiteral("spdc_n_ref_lim_pos"), 3000 * rpm);
    ASSERT_TRUE(m_emu.set_limits(QStringLiteral("posi_bus0_a_acc"), true, 10000 * rpm_s, true, 100000 * rpm_s));
    ASSERT_TRUE(m_emu.set_limits(QStringLiteral("posi_bus0_a_dec"), true, 10000 * rpm_s, true, 100000 * rpm_s));
    m_emu.set_value(QStringLiteral("rs232_kommando"), 1);
    start_shown(Panel::live, Level::expert);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(HasFatalFailure());
    auto* dlg = open<TDauertestDlg>("men_exp_dauertest", "dauertest");
    ASSERT_TRUE(dlg);
    // Short moves: at most one turn, 0.1 s to 30 s; the focus starts in the first bound.
    ASSERT_EQ(QApplication::focusWidget(), dlg->in_max_zielpos);
    type(QStringLiteral("1"));
    ASSERT_TRUE(tab_to(dlg->in_time_min));
    type(QStringLiteral("0.1"));
    ASSERT_TRUE(tab_to(dlg->in_time_max));
    type(QStringLiteral("30"));

    ASSERT_TRUE(tab_to(dlg->but_special));
    key(Qt::Key_Space);
    const QString single = dlg->protocol_path();
    EXPECT_EQ(QFileInfo(single).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(single).fileName(), QStringLiteral("prot_1.txt"));

    RealBoxes real;
    QStringList series;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const int before = dlg->move_counter();
        const qsizetype wire_from = m_emu.transcript_size();
        // Yes has the focus, drawn as focused, and Return answers it.
        bool yes_shows_focus = false;
        ModalUser user({[&](QDialog& d) {
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            if (focused && focused->window() == &d && focused->objectName() == QLatin1String("button0")) {
                QStyleOptionButton look;
                look.initFrom(focused);
                yes_shows_focus = (look.state & QStyle::State_HasFocus) && (look.state & QStyle::State_KeyboardFocusChange);
            }
            ModalUser::keys({Qt::Key_Return})(d);
        }});
        flush_events();
        ASSERT_TRUE(tab_to(dlg->but_start));
        key(Qt::Key_Space);
        ASSERT_EQ(user.texts().size(), 1);
        EXPECT_TRUE(user.texts().front().contains(QStringLiteral("Start the endurance test?")));
        EXPECT_TRUE(yes_shows_focus);
        const QString start_line = write_line(QStringLiteral("rs232_kommando"), 33);
        // Stopped during its third move, once that has gone out.
        ASSERT_TRUE(run_until([&] { return writes_since(wire_from).filter(start_line).size() >= 3 || !dlg->series_busy(); },
                              100000, 50));
        ASSERT_TRUE(dlg->running());
        // &Stop by its letter.
        key(Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(run_until([&] { return !dlg->series_busy() && !dlg->busy(); }, 20000, 20));
        EXPECT_EQ(user.texts().size(), 1) << "no further box";
        const int moves = dlg->move_counter() - before;
        EXPECT_EQ(moves, 3);
        EXPECT_EQ(writes_since(wire_from).filter(start_line).size(), moves);
        series << dlg->protocol_path();
        EXPECT_EQ(QFileInfo(series.back()).fileName(), QStringLiteral("prot_%1.txt").arg(k + 2));
        QStringList lines;
        ASSERT_TRUE(read_text_lines(series.back(), &lines));
        ASSERT_EQ(lines.size(), 2 * moves);
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Test %1: ").arg(before + 1))) << lines.front().toStdString();
    }
    QStringList single_lines;
    ASSERT_TRUE(read_text_lines(single, &single_lines));
    ASSERT_EQ(single_lines.size(), 2);
    EXPECT_TRUE(single_lines.front().startsWith(QStringLiteral("Test 1: ")));
}

// The serial setpoints: a speed out of range is named by its caption; Cancel after a sent
// setpoint asks first. Yes sends the opening's values again and then says so; No writes
// nothing and says nothing about restoring.
TEST_F(KeyedAnswersTest, SerialSetpointsCancelAsksFirstAndSaysRestoredOnlyWhenTheyAre)
{
    m_emu.set_value(QStringLiteral("spdc_n_ref_rs232"), 20 * rpm);
    start_shown(Panel::live, Level::expert);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(HasFatalFailure());
    for (const int answer : {mr_yes, mr_no}) {
        SCOPED_TRACE(answer);
        auto* dlg = open<TSollVorgDlg>("men_b_sollvor", "sollvor");
        ASSERT_TRUE(dlg);
        ASSERT_EQ(QApplication::focusWidget(), dlg->in_spdc_n);
        boxes.expect(get_text(tx::speed_setpoint_1439) + QStringLiteral(": 99999"));
        type(QStringLiteral("99999"));
        EXPECT_TRUE(boxes.all_consumed());
        ASSERT_EQ(QApplication::focusWidget(), dlg->in_spdc_n);
        type(QStringLiteral("100"));
        ASSERT_TRUE(run_until([&] { return drive("spdc_n_ref_rs232") == 100 * rpm && !dlg->busy(); }, 5000));
        run_until([&] { return false; }, 20);

        const qsizetype wire_from = m_emu.transcript_size();
        std::vector<qsizetype> writes_at_box;
        boxes.on_show = [&](const MessageRequest&) { writes_at_box.push_back(writes_since(wire_from).size()); };
        boxes.expect(QStringLiteral("Send the values of the window's opening"), answer);
        if (answer == mr_yes)
            boxes.expect(get_text(tx::old_values_restored_51));
        key(Qt::Key_Escape);
        ASSERT_TRUE(closed("sollvor"));
        boxes.on_show = nullptr;
        EXPECT_TRUE(boxes.all_consumed());
        const QStringList writes = writes_since(wire_from);
        if (answer == mr_yes) {
            EXPECT_EQ(drive("spdc_n_ref_rs232"), 20 * rpm);
            EXPECT_TRUE(writes.contains(write_line(QStringLiteral("spdc_n_ref_rs232"), 20 * rpm)));
            // The question before any write, the notice after the last.
            EXPECT_EQ(writes_at_box, (std::vector<qsizetype>{0, writes.size()}));
        } else {
            EXPECT_EQ(drive("spdc_n_ref_rs232"), 100 * rpm);
            EXPECT_TRUE(writes.isEmpty()) << writes.join(' ').toStdString();
            EXPECT_EQ(writes_at_box, (std::vector<qsizetype>{0}));
        }
    }
}

}  // namespace
}  // namespace tvx::test
