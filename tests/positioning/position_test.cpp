// The position-set editor on real widgets against the drive emulator: the full read, the set
// choice and its acceptance rules, the control word, writing a value and GO with the emulated
// motor moving there, another window selecting sets at the same time, and Cancel.
#include "positioning/position.h"

#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/phys_units_neu.h"
#include "emulator/drivemotion.h"
#include "positioning/positioningopeners.h"
#include "othersetwindow.h"
#include "support/drivewindow.h"
#include "comm/drivesequence.h"
#include "support/faultmodels.h"
#include "ui/inbox.h"
#include "ui/updatecontrols.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <limits>
#include <map>

namespace tvx::test {
namespace {

// A request line without a value.
constexpr qint64 k_no_value = std::numeric_limits<qint64>::min();

class PositionTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_positioning_openers();
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        // As the main window sets them after the connection.
        g.phys_units_neu->set_input_max_n(6000);
        g.phys_units_neu->set_input_max_a(100000);
    }
    void open()
    {
        menu_position();
        dlg = qobject_cast<TZielPosDlg*>(tasks.find(QStringLiteral("position")));
        ASSERT_TRUE(dlg);
        settle();
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return dlg->idle_now(); }, 5000)) << "state " << int(dlg->get_state());
    }
    static void type(TInbox* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void choose(int set)
    {
        dlg->list_selpos->setCurrentRow(set);
        emit dlg->list_selpos->itemClicked(dlg->list_selpos->item(set));
        settle();
    }

    QPointer<TZielPosDlg> dlg;
};

TEST_F(PositionTest, FullReadShowsTheSetAndWritesOnlyTheSelectionMode)
{
    set_drive("posi_bus0_pointer", 5);
    set_drive("pos_sel_parameter", 2);
    set_drive_in_set("posi_bus0_x_end_h", 5, 3 * 65536);
    set_drive_in_set("posi_bus0_i_cfact", 5, 77);
    open();
    EXPECT_EQ(dlg->record().set, 5u);
    EXPECT_EQ(dlg->list_selpos->currentRow(), 5);
    EXPECT_EQ(dlg->list_selpos->count(), 64);
    EXPECT_EQ(dlg->in_zielpos->i64_value(), 3 * 65536);
    EXPECT_EQ(dlg->record().cfact, 77u);
    EXPECT_EQ(drive_value("pos_sel_parameter"), 1);
    EXPECT_EQ(dlg->gb_speed->title(), QStringLiteral("Speed (0..15)"));
    EXPECT_EQ(dlg->gb_zielpos->title(), QStringLiteral("Destination: 5  "));
    EXPECT_EQ(wire().filter(QStringLiteral("OW:"), Qt::CaseInsensitive).size(), 1) << wire().join(' ').toStdString();
}

// The full read reads the fields in their order and the limits of the six objects whose
// limits the drive changes at run time, in their order, and no others; the teach switching
// time only on a device with jog and teach.
TEST_F(PositionTest, FullReadReadsTheFieldsAndOnlyTheRunTimeLimits)
{
    for (const bool teach : {false, true}) {
        SCOPED_TRACE(teach);
        if (teach) {
            g.device_support->set_platform(TDevice_support::platform_kvl2);
            g.device_support->set_support_word(0, 1);
        }
        clear_wire();
        open();
        QStringList limits, reads;
        for (const QString& l : wire()) {
            if (l.startsWith(QStringLiteral("on:")) || l.startsWith(QStringLiteral("ox:")))
                limits << l;
            else if (l.startsWith(QStringLiteral("or:")))
                reads << l;
        }
        QStringList want;
        for (const char* n : {"posi_bus0_a_acc", "posi_bus0_a_dec", "posi_bus0_v_max", "posi_bus0_v_end",
                              "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree"})
            want << QStringLiteral("on:") + address(QLatin1String(n)) << QStringLiteral("ox:") + address(QLatin1String(n));
        EXPECT_EQ(limits, want);
        EXPECT_EQ(reads.contains(QStringLiteral("or:") + address(QStringLiteral("ioh_ignore_time"))), teach);
        // The fields in their order, the software limits between the speeds and the jerk-free times.
        QStringList fields;
        for (const char* n : {"posi_bus0_ctrl", "posi_bus0_x_trig", "posi_bus0_start_delay", "posi_bus0_x_end_h",
                              "posi_bus0_v_max", "posi_bus0_v_end", "posi_bus0_a_acc", "posi_bus0_a_dec",
                              "ipo_sw_lim_neg", "ipo_sw_lim_pos", "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree"})
            fields << QStringLiteral("or:") + address(QLatin1String(n));
        QStringList got;
        for (const QString& r : reads)
            if (fields.contains(r))
                got << r;
        EXPECT_EQ(got, fields);
        dlg->close_request = true;
        ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    }
}

// Every request of the window's jobs, in order: the first read, a field with its read-back, a
// field whose change moves another's limits, the control word read fresh, GO, another set's
// read and Cancel putting back the set it wrote.
TEST_F(PositionTest, RequestsOfEachJobInOrder)
{
    auto line = [&](const char* command, const char* name, qint64 value = k_no_value) {
        QString l = QLatin1String(command) + address(QLatin1String(name));
        if (value != k_no_value)
            l += QLatin1Char(':') + QString::number(static_cast<quint32>(value), 16).toUpper().rightJustified(8, QLatin1Char('0'));
        return l;
    };
    const char* const fields[] = {"posi_bus0_ctrl", "posi_bus0_x_trig", "posi_bus0_start_delay", "posi_bus0_x_end_h"};
    auto reads_of_a_set = [&] {
        QStringList l;
        for (const char* n : fields)
            l << line("or:", n);
        for (const char* n : {"posi_bus0_v_max", "posi_bus0_v_end", "posi_bus0_a_acc", "posi_bus0_a_dec"})
            l << line("or:", n) << line("oi:", n);
        for (const char* n : {"ipo_sw_lim_neg", "ipo_sw_lim_pos", "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree",
                              "posi_bus0_i_cfact"})
            l << line("or:", n);
        for (const char* n : {"posi_bus0_a_acc", "posi_bus0_a_dec", "posi_bus0_v_max", "posi_bus0_v_end",
                              "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree"})
            l << line("on:", n) << line("ox:", n);
        return l;
    };
    set_drive("posi_bus0_pointer", 5);
    set_drive("pos_sel_parameter", 2);
    set_drive_in_set("posi_bus0_ctrl", 5, 0x1234);
    set_drive_in_set("posi_bus0_x_end_h", 5, 3 * 65536);
    set_drive_in_set("posi_bus0_v_max", 5, 4096 * 1000);
    set_drive_in_set("posi_bus0_i_cfact", 5, 77);
    std::map<QString, qint32> before;
    for (const char* n : {"posi_bus0_ctrl", "posi_bus0_x_trig", "posi_bus0_start_delay", "posi_bus0_x_end_h",
                          "posi_bus0_v_max", "posi_bus0_v_end", "posi_bus0_a_acc", "posi_bus0_a_dec",
                          "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree", "posi_bus0_i_cfact"})
        before[QLatin1String(n)] = drive_value_in_set(QLatin1String(n), 5);
    clear_wire();
    open();
    EXPECT_EQ(wire(), QStringList({line("or:", "posi_bus0_pointer"), line("or:", "pos_sel_parameter"),
                                   line("ow:", "pos_sel_parameter", 1)}) + reads_of_a_set());

    clear_wire();
    type(dlg->in_zielpos, QStringLiteral("12"));
    settle();
    // The pointer's "OK!" alone is no proof: it is read before the write behind it.
    EXPECT_EQ(wire(), (QStringList{line("ow:", "posi_bus0_pointer", 5), line("or:", "posi_bus0_pointer"),
                                   line("ow:", "posi_bus0_x_end_h", 12 * 65536), line("or:", "posi_bus0_x_end_h")}));

    clear_wire();
    type(dlg->in_v_prof, QStringLiteral("1500"));
    settle();
    EXPECT_EQ(wire(), (QStringList{line("ow:", "posi_bus0_pointer", 5), line("or:", "posi_bus0_pointer"),
                                   line("ow:", "posi_bus0_v_max", 4096 * 1500),
                                   line("or:", "posi_bus0_v_max"), line("oi:", "posi_bus0_v_max"),
                                   line("on:", "posi_bus0_a_acc"), line("ox:", "posi_bus0_a_acc")}));

    clear_wire();
    dlg->rg_pos->button(0)->click();  // relative
    settle();
    EXPECT_EQ(wire(), (QStringList{line("ow:", "posi_bus0_pointer", 5), line("or:", "posi_bus0_ctrl"),
                                   line("ow:", "posi_bus0_ctrl", 0x1234 | 0x80), line("or:", "posi_bus0_ctrl")}));

    clear_wire();
    dlg->but_go->click();
    settle();
    EXPECT_EQ(wire(), QStringList{line("ow:", "rs232_kommando", 5 * 65536 + 33)});

    clear_wire();
    choose(6);
    EXPECT_EQ(wire(), QStringList({line("ow:", "posi_bus0_pointer", 6), line("or:", "posi_bus0_pointer"),
                                   line("ow:", "pos_sel_parameter", 1)}) + reads_of_a_set());

    clear_wire();
    boxes.expect(QStringLiteral("Old values are restored!"));
    dlg->but_cancel->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    QStringList restore = {line("ow:", "posi_bus0_pointer", 5), line("or:", "posi_bus0_pointer")};
    for (const char* n : {"posi_bus0_ctrl", "posi_bus0_x_trig", "posi_bus0_start_delay", "posi_bus0_x_end_h",
                          "posi_bus0_v_max", "posi_bus0_v_end", "posi_bus0_a_acc", "posi_bus0_a_dec",
                          "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree", "posi_bus0_i_cfact"})
        restore << line("ow:", n, before[QLatin1String(n)]);
    restore << line("ow:", "posi_bus0_pointer", 5) << line("ow:", "pos_sel_parameter", 2);
    EXPECT_EQ(wire().mid(0, restore.size()), restore);
    // Then each field read back in its set (the pointer read first, to be put back after).
    QStringList read_back = {line("or:", "posi_bus0_pointer")};
    for (const char* n : {"posi_bus0_ctrl", "posi_bus0_x_trig", "posi_bus0_start_delay", "posi_bus0_x_end_h",
                          "posi_bus0_v_max", "posi_bus0_v_end", "posi_bus0_a_acc", "posi_bus0_a_dec",
                          "posi_bus0_a_acc_jerkfree", "posi_bus0_a_dec_jerkfree", "posi_bus0_i_cfact"})
        read_back << line("ow:", "posi_bus0_pointer", 5) << line("or:", n);
    // The selection mode, and the pointer put back as it was found.
    read_back << line("ow:", "posi_bus0_pointer", 5) << line("or:", "pos_sel_parameter") << line("ow:", "posi_bus0_pointer", 5);
    EXPECT_EQ(wire().mid(restore.size()), read_back);
}

TEST_F(PositionTest, SetNumbersTheWindowDoesNotAcceptBecomeSetZero)
{
    struct Case {
        qint32 pointer;
        quint32 conf;
        quint32 shown;
    };
    for (const Case c : {Case{66, 0, 0}, Case{69, 0, 0}, Case{20, 0x8000, 0}, Case{64, 0, 64}, Case{70, 0, 70}, Case{63, 0, 63}}) {
        SCOPED_TRACE(c.pointer);
        g.stat_conf2 = c.conf;
        set_drive("posi_bus0_pointer", c.pointer);
        open();
        EXPECT_EQ(dlg->record().set, c.shown);
        EXPECT_EQ(drive_value("posi_bus0_pointer"), static_cast<qint32>(c.shown));
        EXPECT_EQ(dlg->list_selpos->count(), c.conf ? 16 : 64);
        EXPECT_EQ(dlg->but_go->isEnabled(), c.shown != 64);
        dlg->but_ok->click();
        ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    }
}

// The drive does not give its set pointer (for good) as the window opens: the fields behind it
// would be a set nobody knows, so none is read or shown chosen, nothing is written, OK names
// what it could not read (by the captions the user sees), and GO starts nothing. A set the user
// then chooses, and the drive takes, is known by that choice and read as usual; Cancel after a
// change of it puts that set back and says that the set chosen before could not be put back.
TEST_F(PositionTest, APointerNotReadAtTheOpeningShowsNoSetAndWritesNothingUntilOneIsChosen)
{
    set_drive("posi_bus0_pointer", 20);
    set_drive_in_set("posi_bus0_v_max", 20, 4096 * 3000);
    set_drive_in_set("posi_bus0_v_max", 5, 4096 * 1000);
    refuse("posi_bus0_pointer", "r", 1000);
    boxes.allow(QStringLiteral("Error when reading communication object"));
    clear_wire();
    open();
    EXPECT_EQ(dlg->list_selpos->currentRow(), -1);
    EXPECT_FALSE(dlg->but_go->isEnabled());
    EXPECT_TRUE(dlg->in_v_prof->unread());
    EXPECT_TRUE(wire().filter(QStringLiteral("ow:") + address(QStringLiteral("posi_bus0_pointer")), Qt::CaseInsensitive).isEmpty())
        << wire().join(' ').toStdString();
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 20);
    boxes.expect(QStringLiteral("The step is not confirmed"));
    dlg->but_ok->click();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    settle();
    ASSERT_TRUE(tasks.find(QStringLiteral("position")));
    const QString listed = boxes.shown_texts().join(QLatin1Char('|'));
    for (const char* raw : {"rg_pos", "rg_start", "posi_bus0"})
        EXPECT_FALSE(listed.contains(QLatin1String(raw))) << listed.toStdString();

    choose(5);
    EXPECT_EQ(dlg->record().set, 5u);
    EXPECT_EQ(dlg->record().v_max, 4096 * 1000);
    EXPECT_FALSE(dlg->in_v_prof->unread());
    EXPECT_TRUE(dlg->but_go->isEnabled());
    // (A write behind the pointer waits for the drive to show it: the pointer is read again.)
    refuse_nothing(QStringLiteral("posi_bus0_pointer"));
    type(dlg->in_v_prof, QStringLiteral("2500"));
    settle();
    ASSERT_EQ(drive_value_in_set("posi_bus0_v_max", 5), 4096 * 2500);
    boxes.allow(QString());
    dlg->but_cancel->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
    EXPECT_TRUE(shown.contains(own_text(own::no_opening_value))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(get_text(51))) << shown.toStdString();
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 5), 4096 * 1000);
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 20), 4096 * 3000);
}

// The set's control word not read at the opening: its options show nothing of it, OK names
// them and confirms nothing, and Cancel writes no word the window never had.
TEST_F(PositionTest, AControlWordNotReadShowsNoOptionsAndIsNeverWritten)
{
    set_drive("posi_bus0_pointer", 5);
    set_drive_in_set("posi_bus0_ctrl", 5, 0x0480);
    refuse("posi_bus0_ctrl", "r", 1);
    boxes.allow(QStringLiteral("Error when reading communication object"));
    open();
    for (TDriveInput* in : std::initializer_list<TDriveInput*>{dlg->rg_pos, dlg->rg_start, dlg->ucb_sync})
        EXPECT_TRUE(in->unread()) << in->input_widget()->objectName().toStdString();
    EXPECT_FALSE(dlg->in_zielpos->unread());
    boxes.expect(QStringLiteral("The step is not confirmed"));
    dlg->but_ok->click();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    settle();
    const QString said = boxes.shown_texts().join(QLatin1Char('|'));
    EXPECT_TRUE(said.contains(QStringLiteral("Not read:\n"))) << said.toStdString();
    EXPECT_TRUE(said.contains(dlg->ucb_sync->text().remove(QLatin1Char('&')).trimmed())) << said.toStdString();
    ASSERT_TRUE(tasks.find(QStringLiteral("position")));
    clear_wire();
    type(dlg->in_zielpos, QStringLiteral("7"));
    settle();
    dlg->but_cancel->click();
    boxes.allow(QString());
    ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    EXPECT_FALSE(wire().contains(QStringLiteral("ow:") + address(QStringLiteral("posi_bus0_ctrl")) + QStringLiteral(":00000000")))
        << wire().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(drive_value_in_set("posi_bus0_ctrl", 5), 0x0480);
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 5), 0);
}

TEST_F(PositionTest, ControlWordKeepsTheBitsTheWindowDoesNotShow)
{
    set_drive("posi_bus0_pointer", 3);
    set_drive_in_set("posi_bus0_ctrl", 3, 0x1234);  // start 0 (ignore), mode 0 (absolute), bit 5 set, foreign bits
    open();
    EXPECT_EQ(dlg->rg_pos->ItemIndex(), 2);
    EXPECT_EQ(dlg->rg_start->ItemIndex(), 0);
    dlg->rg_pos->button(0)->click();  // relative
    settle();
    EXPECT_EQ(drive_value_in_set("posi_bus0_ctrl", 3), 0x1234 | 0x80);
    EXPECT_EQ(dlg->record().ctrl, 0x1234u | 0x80u);
}

TEST_F(PositionTest, EditedSetIsStartedAndTheMotorMovesThere)
{
    set_drive("posi_bus0_pointer", 2);
    auto* motion = drive.model<emu::DriveMotion>();
    ASSERT_TRUE(motion);
    set_drive("rs232_kommando", 1);  // controller enable
    ASSERT_TRUE(motion->controller_enabled());
    open();
    type(dlg->in_zielpos, QStringLiteral("12"));
    settle();
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 2), 12 * 65536);

    dlg->but_go->click();
    settle();
    EXPECT_EQ(motion->commands().back(), 2u * 65536 + 33);
    EXPECT_FALSE(drive_value("rs232_stat_sum") & (1 << 5));
    ASSERT_TRUE(run_until([&] { return !motion->moving(); }, 5000));
    EXPECT_EQ(drive_value("psel_x_act"), 12 * 65536);
    EXPECT_TRUE(drive_value("rs232_stat_sum") & (1 << 5));
}

TEST_F(PositionTest, AnotherWindowSelectingSetsNeverGetsItsFieldIntoThisSet)
{
    set_drive("posi_bus0_pointer", 5);
    auto* other = new OtherSetWindow(40, QStringLiteral("posi_bus0_x_end_h"), [](int n) { return 999000 + n; });
    ASSERT_TRUE(tasks.melden(other, true, QStringLiteral("other_sets")));
    open();
    std::map<int, int> typed;
    for (int i = 0; i < 6; ++i) {
        const int set = i % 2 ? 6 : 5;
        choose(set);
        type(dlg->in_zielpos, QString::number(i + 1));
        settle();
        typed[set] = i + 1;
        for (const auto& [s, turns] : typed)
            EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", s), turns * 65536) << "set " << s;
    }
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 7), 0);
    EXPECT_GT(drive_value_in_set("posi_bus0_x_end_h", 40), 999000);
    EXPECT_GT(other->count(), 10);
    tasks.close_task(QStringLiteral("other_sets"));
}

TEST_F(PositionTest, PendingEditGoesToItsOwnSetWhenTheChoiceChanges)
{
    set_drive("posi_bus0_pointer", 1);
    open();
    dlg->in_zielpos->setFocus();
    dlg->in_zielpos->selectAll();
    QTest::keyClicks(dlg->in_zielpos, QStringLiteral("7"));
    QTest::keyClick(dlg->in_zielpos, Qt::Key_Return);
    // The choice changes before the window's next step.
    dlg->list_selpos->setCurrentRow(9);
    emit dlg->list_selpos->itemClicked(dlg->list_selpos->item(9));
    settle();
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 1), 7 * 65536);
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 9), 0);
    EXPECT_EQ(dlg->record().set, 9u);
}

TEST_F(PositionTest, CancelRestoresEverySetItTouchedIntoThatSet)
{
    set_drive("posi_bus0_pointer", 2);
    set_drive("pos_sel_parameter", 3);
    set_drive_in_set("posi_bus0_x_end_h", 2, 100);
    set_drive_in_set("posi_bus0_x_end_h", 20, 200);
    set_drive_in_set("posi_bus0_v_max", 2, 4096 * 1000);   // shared by sets 0..15
    set_drive_in_set("posi_bus0_v_max", 20, 4096 * 2000);  // shared by sets 16..31
    set_drive_in_set("posi_bus0_i_cfact", 2, 5);
    open();
    type(dlg->in_zielpos, QStringLiteral("1"));
    settle();
    type(dlg->in_v_prof, QStringLiteral("1500"));
    settle();
    choose(20);
    type(dlg->in_zielpos, QStringLiteral("2"));
    settle();
    choose(3);  // same group as set 2: reads the speed set 2 wrote
    type(dlg->in_v_prof, QStringLiteral("500"));
    settle();
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 2), 4096 * 500);

    boxes.expect(QStringLiteral("Old values are restored!"));
    dlg->but_cancel->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 2), 100);
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 20), 200);
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 3), 0);
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 2), 4096 * 1000);
    EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 20), 4096 * 2000);
    EXPECT_EQ(drive_value_in_set("posi_bus0_i_cfact", 2), 5);
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 2);
    EXPECT_EQ(drive_value("pos_sel_parameter"), 3);
}

TEST_F(PositionTest, GoAndCopyOutsideTheirModes)
{
    open();
    g.param_mode = TGlob::param_offline;
    boxes.expect(QStringLiteral("This function needs serial communication!"));
    dlg->but_go->click();
    boxes.expect(QStringLiteral("Sorry: This function is not available yet!"));
    dlg->but_copy->click();
    settle();
    EXPECT_EQ(wire().filter(QStringLiteral("0F12"), Qt::CaseInsensitive), QStringList());
}

TEST_F(PositionTest, CanRadioSelectsSixtyFourAndDisablesProfileAndGo)
{
    set_drive("posi_bus0_pointer", 4);
    open();
    dlg->urb_selpos_CAN->click();
    settle();
    EXPECT_EQ(dlg->record().set, 64u);
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 64);
    EXPECT_FALSE(dlg->gb_speed->isEnabled());
    EXPECT_FALSE(dlg->rg_pos->isEnabled());
    EXPECT_FALSE(dlg->but_go->isEnabled());
    EXPECT_FALSE(dlg->list_selpos->isEnabled());
}

TEST_F(PositionTest, ClosedDuringTheFirstReadingWritesBackOnlyWhatItRead)
{
    set_drive("posi_bus0_pointer", 4);
    set_drive("pos_sel_parameter", 2);
    menu_position();
    dlg = qobject_cast<TZielPosDlg*>(tasks.find(QStringLiteral("position")));
    ASSERT_TRUE(dlg);
    // The selection mode has been read and 1 written, but the set's fields not yet.
    ASSERT_TRUE(run_until([&] { return wire().filter(QStringLiteral(":1400"), Qt::CaseInsensitive).size() >= 2; }));
    dlg->close_request = true;
    ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    EXPECT_EQ(drive_value("pos_sel_parameter"), 2);
    EXPECT_FALSE(tasks.exclusive());
}

TEST_F(PositionTest, JogAndTeachSetShowsTheSwitchingTimeInPlaceOfTheTarget)
{
    g.device_support->set_platform(TDevice_support::platform_kvl2);
    g.device_support->set_support_word(0, 1);
    set_drive("posi_bus0_pointer", 70);
    set_drive("ioh_ignore_time", 250000);  // 25 ms
    open();
    EXPECT_TRUE(dlg->urb_selpos_tipp->isChecked());
    EXPECT_FALSE(dlg->pages->isTabVisible(dlg->pages->indexOf(dlg->tab_settings)));
    EXPECT_TRUE(dlg->gb_ignore_time->isVisibleTo(dlg));
    EXPECT_FALSE(dlg->gb_zielpos->isVisibleTo(dlg));
    EXPECT_EQ(dlg->in_ignore_time->i64_value(), 250000);
    EXPECT_TRUE(dlg->gb_speed->isEnabled());
    EXPECT_FALSE(dlg->rg_pos->isEnabled());
    EXPECT_TRUE(dlg->but_go->isEnabled());
}

// A stray "OK!" (an earlier request's late answer) passes for the answer to the selection of
// set 6, which the drive refuses, while another window has selected set 5: the line out of
// step puts the selection in doubt, so nothing typed for set 6 goes behind it (set 5 keeps its
// own target). The selection is written again; when the drive takes it the target goes into
// set 6 and OK closes; while the drive keeps refusing set 6 nothing is written, OK names the
// target and the window stays.
struct SelectionRefused {
    const char* name;
    int times;  // how often the drive refuses the selection of set 6 (-1: always)
};

class PositionLateOkTest : public PositionTest, public ::testing::WithParamInterface<SelectionRefused> {};

TEST_P(PositionLateOkTest, NothingTypedForASetGoesBehindASelectionInDoubt)
{
    const SelectionRefused& c = GetParam();
    set_drive("posi_bus0_pointer", 5);
    open();
    type(dlg->in_zielpos, QStringLiteral("3"));
    settle();
    choose(6);
    set_drive("posi_bus0_pointer", 5);  // another window's selection
    auto model = std::make_unique<RefusedBehindLateOk>(
        drive, QStringLiteral("ow:") + address(QStringLiteral("posi_bus0_pointer")) + QStringLiteral(":00000006"), c.times);
    RefusedBehindLateOk* refusing = model.get();
    drive.add_model(std::move(model));
    type(dlg->in_zielpos, QStringLiteral("4"));
    settle();
    ASSERT_GE(refusing->refusals, 1);
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 5), 3 * 65536) << "nothing went into the set another window selected";
    if (c.times < 0)
        boxes.expect(QStringLiteral(" (position set 6)\n"));
    dlg->but_ok->click();
    if (c.times < 0) {
        ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
        settle();
        const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
        // The value's write never went out: named as not sent, not as refused by the drive.
        EXPECT_TRUE(shown.contains(QStringLiteral("Not sent:\n"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Not taken by the drive:\n"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("(position set 5)"))) << shown.toStdString();
        EXPECT_TRUE(tasks.find(QStringLiteral("position")));
        EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 6), 0);
    } else {
        ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
        EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 6), 4 * 65536);
    }
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 5), 3 * 65536);
}

INSTANTIATE_TEST_SUITE_P(Selection, PositionLateOkTest,
                         ::testing::Values(SelectionRefused{"Once", 1}, SelectionRefused{"Always", -1}),
                         [](const auto& info) { return std::string(info.param.name); });


// The drive refuses the set's selection, from the change's write (a typed target or an option
// of the control word) on or only from Cancel on, every time or once, plainly or behind a stale
// "OK!". Cancel reads the pointer back and calls the old values restored only when the drive
// holds the pointer, the set's values and the selection mode as the window found them;
// otherwise the box names what of the set is not restored.
struct SelectionRefusedAtCancel {
    const char* name;
    bool from_the_write;  // refused from the change's write on, else only from Cancel on
    int times;            // refusals (-1: every one)
    bool option = false;  // the change is an option of the control word, else a typed target
    int behind_late = 1;  // refusals behind a stale "OK!" (the others plain)
};

class PositionCancelSelectionTest : public PositionTest, public ::testing::WithParamInterface<SelectionRefusedAtCancel> {};

TEST_P(PositionCancelSelectionTest, RestoredOnlyAsReadBack)
{
    const SelectionRefusedAtCancel& c = GetParam();
    const QString pointer = QStringLiteral("posi_bus0_pointer");
    set_drive(pointer, 5);
    set_drive("pos_sel_parameter", 2);
    set_drive_in_set("posi_bus0_x_end_h", 5, 3 * 65536);
    set_drive_in_set("posi_bus0_ctrl", 5, 0x0400);
    open();
    auto arm = [&] {
        auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:") + address(pointer), c.times, c.behind_late);
        RefusedBehindLateOk* refusing = model.get();
        drive.add_model(std::move(model));
        return refusing;
    };
    RefusedBehindLateOk* refusing = c.from_the_write ? arm() : nullptr;
    boxes.allow(QString());  // every box is noted; what they say is judged below
    if (c.option)
        dlg->rg_pos->button(0)->click();  // relative
    else
        type(dlg->in_zielpos, QStringLiteral("12"));
    settle();
    if (!refusing)
        refusing = arm();
    clear_wire();
    dlg->but_cancel->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
    EXPECT_GE(refusing->refusals, 1);
    const QStringList after = wire();
    EXPECT_TRUE(after.contains(QStringLiteral("or:") + address(pointer))) << "the pointer was read back: "
                                                                           << after.join(QLatin1Char(' ')).toStdString();
    const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
    const bool held = drive_value(pointer) == 5 && drive_value("pos_sel_parameter") == 2 &&
                      drive_value_in_set("posi_bus0_x_end_h", 5) == 3 * 65536 &&
                      drive_value_in_set("posi_bus0_ctrl", 5) == 0x0400;
    const bool restored = shown.contains(get_text(51));
    if (restored) {
        EXPECT_TRUE(held) << "called restored while the drive holds pointer " << drive_value(pointer) << ", target "
                          << drive_value_in_set("posi_bus0_x_end_h", 5) << ", control word "
                          << drive_value_in_set("posi_bus0_ctrl", 5);
    } else {
        EXPECT_TRUE(shown.contains(get_text(1396))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("(position set 5)"))) << shown.toStdString();
    }
    // The window never changed the drive's pointer for good: it ends where it was found.
    EXPECT_EQ(drive_value(pointer), 5);
    if (c.from_the_write) {
        // Nothing went behind the refused selection.
        EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 5), 3 * 65536);
        EXPECT_EQ(drive_value_in_set("posi_bus0_ctrl", 5), 0x0400);
    }
    // A selection refused once is taken at last: the restore puts the set back.
    if (c.times > 0)
        EXPECT_TRUE(restored) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Selection, PositionCancelSelectionTest,
                         ::testing::Values(SelectionRefusedAtCancel{"FromTheWriteForGood", true, -1},
                                           SelectionRefusedAtCancel{"FromTheWriteOnce", true, 1},
                                           SelectionRefusedAtCancel{"AtCancelForGood", false, -1},
                                           SelectionRefusedAtCancel{"AtCancelOnce", false, 1},
                                           SelectionRefusedAtCancel{"OptionFromTheWriteForGood", true, -1, true},
                                           SelectionRefusedAtCancel{"OptionFromTheWriteOnce", true, 1, true},
                                           SelectionRefusedAtCancel{"OptionAtCancelForGood", false, -1, true},
                                           SelectionRefusedAtCancel{"OptionAtCancelOnce", false, 1, true},
                                           SelectionRefusedAtCancel{"PlainFromTheWriteOnce", true, 1, false, 0},
                                           SelectionRefusedAtCancel{"PlainAtCancelOnce", false, 1, false, 0},
                                           SelectionRefusedAtCancel{"PlainOptionAtCancelOnce", false, 1, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value typed into one set, then another set chosen whose selection the drive refuses (at
// once or behind a stale "OK!"): Cancel still puts the first set back and reads it back, or
// names it; "restored" only with the drive holding the old value.
TEST_F(PositionTest, CancelAfterARefusedChoiceOfAnotherSetStillRestoresTheFirst)
{
    for (const int behind_late : {0, 1}) {
        SCOPED_TRACE(behind_late);
        set_drive("posi_bus0_pointer", 20);
        set_drive_in_set("posi_bus0_v_max", 20, 4096 * 3000);
        open();
        type(dlg->in_v_prof, QStringLiteral("2500"));
        settle();
        ASSERT_EQ(drive_value_in_set("posi_bus0_v_max", 20), 4096 * 2500);
        auto model = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:") + address("posi_bus0_pointer") +
                                                                      QStringLiteral(":00000019"),
                                                           1, behind_late);
        RefusedBehindLateOk& refusing = *model;
        drive.add_model(std::move(model));
        boxes.allow(QString());
        choose(25);
        EXPECT_EQ(refusing.refusals, 1);
        clear_wire();
        dlg->but_cancel->click();
        ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
        const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
        if (shown.contains(get_text(51))) {
            EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 20), 4096 * 3000) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.contains(QStringLiteral("(position set 20)"))) << shown.toStdString();
        }
        EXPECT_EQ(drive_value_in_set("posi_bus0_v_max", 20), 4096 * 3000) << "a plain refusal, taken at the restore" << wire().join(QLatin1Char(' ')).toStdString();
        refusing.disarm();
        boxes.clear();
    }
}

// A drive that restarts in the middle of a change with set 7 selected (its pointer is 0
// afterwards), or whose answer to the selection stays out: nothing of set 7 goes into set 0 —
// not the change, not the synchronisation option's control word read fresh and written, not
// Cancel's restore — and set 7 ends as it was. A typed value the drive never got is named
// when the line gives out before its write.
struct MidChange {
    const char* name;
    bool sync;          // the synchronisation option instead of a typed target
    // "restart" at the change's write; "reset" or "closed" (the windows reset, or this one closed
    // by the program) while the selection is unanswered
    const char* fault;
};

class PositionMidChangeTest : public PositionTest, public ::testing::WithParamInterface<MidChange> {
protected:
    // The values as the drive keeps them across its restart.
    void save()
    {
        TDriveSequence seq;
        bool done = false;
        int me = 0;
        seq.command(QStringLiteral("SAVE!"), TimeoutClass{3}, [&](bool confirmed, const QString&) { done = confirmed; });
        run_until([&] { return seq.step(proc, &me) != TDriveSequence::Status::running; });
        ASSERT_TRUE(done);
    }
};

TEST_P(PositionMidChangeTest, NothingOfSetSevenGoesIntoSetZero)
{
    const MidChange& c = GetParam();
    set_drive("stat_conf2_1", 0x8000);  // every set its own values
    set_drive_in_set("posi_bus0_x_end_h", 7, 5 * 65536);
    set_drive_in_set("posi_bus0_x_end_h", 0, 1 * 65536);
    set_drive_in_set("posi_bus0_ctrl", 7, 0x0001);
    set_drive_in_set("posi_bus0_ctrl", 0, 0x0000);
    set_drive("posi_bus0_pointer", 7);
    save();
    open();
    ASSERT_EQ(dlg->record().set, 7u);
    auto model = std::make_unique<FaultAtLine>(drive);
    FaultAtLine* fault = model.get();
    drive.add_model(std::move(model));
    drive.set_restart_ms(200);
    const bool restart = QLatin1String(c.fault) == QLatin1String("restart");
    const QString changed = c.sync ? QStringLiteral("posi_bus0_ctrl") : QStringLiteral("posi_bus0_x_end_h");
    if (restart)
        fault->arm(QStringLiteral("ow:") + address(changed), emu::Fault::reset_mid_answer);
    else
        fault->arm(QStringLiteral("ow:") + address(QStringLiteral("posi_bus0_pointer")), emu::Fault::silence);
    if (c.sync)
        dlg->ucb_sync->click();
    else
        type(dlg->in_zielpos, QStringLiteral("9"));
    if (restart) {
        settle();
        ASSERT_FALSE(fault->armed());
        ASSERT_GE(drive.restart_count(), 1) << "the drive restarted in the middle of the change";
        boxes.expect(get_text(51));
        dlg->but_cancel->click();
        ASSERT_TRUE(run_until_closed(QStringLiteral("position")));
        EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 7), 5 * 65536);
        EXPECT_EQ(drive_value_in_set("posi_bus0_ctrl", 7), 0x0001);
    } else {
        // The selection's answer does not come; the line gives out and the windows are reset.
        ASSERT_TRUE(run_until([&] { return !fault->armed() && proc.state() == com_wait; }));
        boxes.expect(QStringLiteral("Not written into the drive:\n"));
        if (QLatin1String(c.fault) == QLatin1String("closed")) {
            tasks.close_task(QStringLiteral("position"));
            ASSERT_TRUE(run_until_closed(QStringLiteral("position")));  // told once it has gone
        } else
            tasks.reset_all();
        EXPECT_TRUE(boxes.all_consumed());
        const QString shown = boxes.shown_texts().join(QLatin1Char('|'));
        EXPECT_TRUE(shown.contains(QStringLiteral("(position set 7)"))) << shown.toStdString();
    }
    EXPECT_EQ(drive_value_in_set("posi_bus0_x_end_h", 0), 1 * 65536);
    EXPECT_EQ(drive_value_in_set("posi_bus0_ctrl", 0), 0x0000);
}

INSTANTIATE_TEST_SUITE_P(Faults, PositionMidChangeTest,
                         ::testing::Values(MidChange{"RestartAtTargetThenCancel", false, "restart"},
                                           MidChange{"RestartAtSyncOptionThenCancel", true, "restart"},
                                           MidChange{"SelectionUnansweredThenReset", false, "reset"},
                                           MidChange{"SelectionUnansweredThenClosed", false, "closed"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
