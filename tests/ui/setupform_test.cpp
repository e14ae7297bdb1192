// The setup-window engine on a small window of its own, against the drive emulator: the first
// read, the write of a changed input with its read-back, entries typed meanwhile, Cancel with
// and without a write, OK and the commissioning word, words shared with other windows, the
// save/reset marker, Save & Reset, a reset from outside and the help topic.
#include "ui/setupform.h"

#include "platform/messageservice.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "support/faultmodels.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tvx::test {
namespace {

const QString k_gain = QStringLiteral("spdc_ctrl_gain");
const QString k_gain_q = QStringLiteral("currc_ctrl_gain_q");
const QString k_gain_d = QStringLiteral("currc_ctrl_gain_d");
const QString k_ctrl = QStringLiteral("currc_ctrl");
const QString k_marker = QStringLiteral("rs232_para_sw_mem");
const QString k_commiss = QStringLiteral("srvc_commiss_state");

// Three values: one with its internal value and run-time limits, one written to a second
// object too, and one bit of a control word that other windows share, which takes effect
// only after Save & Reset.
class ProbeWindow : public TSetupForm {
public:
    enum : int { v_a = 0, v_b = 1, v_c = 2 };

    explicit ProbeWindow(std::uint32_t bits, std::vector<TSetupRule> rules = {})
    {
        setObjectName(QStringLiteral("ProbeWindow"));
        auto* layout = new QVBoxLayout(this);
        in_a = new TInbox(this);
        in_b = new TInbox(this);
        cb_c = new TUpdateCheckbox(this);
        lab_a = new QLabel(this);
        lab_caption = new QLabel(this);
        panel = new TActPanel(this);
        layout->addWidget(in_a);
        layout->addWidget(in_b);
        layout->addWidget(cb_c);
        layout->addWidget(panel);
        TSetupValue a;
        a.object = k_gain;
        a.read_intern = true;
        add_value(a);
        TSetupValue b;
        b.object = k_gain_q;
        b.also_written = {k_gain_d};
        add_value(b);
        TSetupValue c;
        c.object = k_ctrl;
        c.shared_mask = 0x100;
        c.needs_reset = true;
        add_value(c);
        bind_input(v_a, in_a);
        bind_input(v_b, in_b);
        bind_input(v_c, cb_c);
        set_first_read_limits({k_gain});
        set_commissioning_bits(bits);
        set_marker_bit(2);
        set_help_topic(77);
        add_internal_panel(panel);
        add_caption(this, tx::current_controller_442);
        add_caption(lab_caption, tx::ok_1169, cap_no_amp);
        if (!rules.empty())
            set_rules(rules);
    }

    void take_inputs() override
    {
        ++transfers;
        work[v_a].set = static_cast<std::uint32_t>(in_a->i64_value());
        work[v_b].set = static_cast<std::uint32_t>(in_b->i64_value());
        work[v_c].set = cb_c->isChecked() ? 0x100u : 0u;
    }
    void show_values() override
    {
        show_input(v_a, [this] { in_a->set_i64_value(work[v_a].set); });
        show_input(v_b, [this] { in_b->set_i64_value(work[v_b].set); });
        show_input(v_c, [this] { cb_c->setChecked(work[v_c].set & 0x100u); });
        lab_a->setText(QString::number(work[v_a].intern));
    }
    void set_ranges() override
    {
        std::uint32_t lo = 0, hi = 0;
        glob()->get_borderlimits_lw(k_gain, lo, hi);
        in_a->set_int_limits(lo, hi);
        in_b->set_int_limits(0, 0x7FFFFFFF);
    }

    TInbox* in_a = nullptr;
    TInbox* in_b = nullptr;
    TUpdateCheckbox* cb_c = nullptr;
    QLabel* lab_a = nullptr;
    QLabel* lab_caption = nullptr;
    TActPanel* panel = nullptr;
    int transfers = 0;
};

class SetupFormTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        set_drive(k_gain, 0x20000);
        set_drive(k_gain_q, 0x30000);
        set_drive(k_gain_d, 0x30000);
        set_drive(k_ctrl, 0x0005);
        set_drive(k_commiss, 0);
        set_drive(k_marker, 0);
        g.device_support->set_para_sw_mem(true);
        g.statusregister->set_stat_sum(0x8000);
    }

    ProbeWindow* open(const QString& task = "probe", std::uint32_t bits = 0x4000, std::vector<TSetupRule> rules = {})
    {
        auto* w = new ProbeWindow(bits, std::move(rules));
        EXPECT_TRUE(tasks.melden(w, true, task));
        settle(w);
        return w;
    }
    // The window has read everything and waits for the user.
    static bool at_rest(const ProbeWindow* w)
    {
        if (!w || w->get_state() != prog_update || w->what_ctr != 0)
            return false;
        for (bool p : w->reread_pending)
            if (p)
                return false;
        return true;
    }
    void settle(ProbeWindow* w)
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(w); }));
    }
};

TEST_F(SetupFormTest, FirstReadGoesOutInTheDeclaredOrderAndTakesTheRestorePoint)
{
    ProbeWindow* w = open();
    EXPECT_EQ(wire(), (QStringList{line("or:", k_gain), line("oi:", k_gain), line("or:", k_gain_q), line("or:", k_ctrl),
                                   line("on:", k_gain), line("ox:", k_gain), line("or:", k_marker)}));
    EXPECT_EQ(w->work[ProbeWindow::v_a].set, 0x20000u);
    EXPECT_EQ(w->work[ProbeWindow::v_c].set, 0x5u);
    EXPECT_EQ(w->saved[ProbeWindow::v_b].set, 0x30000u);
    EXPECT_EQ(w->in_a->i64_value(), 0x20000);
    EXPECT_TRUE(w->in_a->isEnabled());
    EXPECT_FALSE(w->in_a->is_Changed());
    EXPECT_FALSE(w->panel->isHidden()) << "serial: internal values are shown";
    EXPECT_EQ(w->panel->toolTip(), "internal servo value");
    EXPECT_EQ(w->windowTitle(), "Current controller");
    EXPECT_EQ(w->lab_caption->text(), "OK") << "the accelerator is removed";
    EXPECT_FALSE(w->written);
}

TEST_F(SetupFormTest, FirstReadWithoutTheMarkerFeatureLeavesTheMarkerWordAlone)
{
    g.device_support->set_para_sw_mem(false);
    open();
    EXPECT_FALSE(wire().contains(line("or:", k_marker)));
}

TEST_F(SetupFormTest, ChangedInputIsWrittenAtOnceAndReadBack)
{
    ProbeWindow* w = open();
    drive.clear_transcript();
    type(w->in_b, "262144");
    settle(w);
    // The second axis only behind the first read back held.
    EXPECT_EQ(wire(), (QStringList{line("ow:", k_gain_q, 0x40000), line("or:", k_gain_q), line("ow:", k_gain_d, 0x40000),
                                   line("or:", k_gain_q)}));
    EXPECT_EQ(drive_value(k_gain_d), 0x40000);
    EXPECT_TRUE(w->written);
    EXPECT_FALSE(w->in_b->is_Changed());
}

TEST_F(SetupFormTest, ReadBackShowsTheValueTheDriveTook)
{
    // The drive computes with gains in steps of 1/256: the read-back shows what it took.
    ProbeWindow* w = open();
    type(w->in_a, "65601");
    settle(w);
    EXPECT_EQ(drive_value(k_gain), 65601);
    EXPECT_EQ(w->work[ProbeWindow::v_a].intern, 65536u);
    EXPECT_EQ(w->lab_a->text(), "65536");
}

TEST_F(SetupFormTest, EntryTypedWhileItsValueIsWrittenIsKeptAndWrittenNext)
{
    ProbeWindow* w = open();
    drive.clear_transcript();
    type(w->in_b, "100");
    // The write is out; the user types again before the read-back has come.
    ASSERT_TRUE(run_until([&] { return wire().size() == 1; }));
    type(w->in_b, "200");
    settle(w);
    EXPECT_EQ(w->in_b->i64_value(), 200);
    EXPECT_EQ(drive_value(k_gain_q), 200);
    EXPECT_EQ(wire().mid(0, 3), (QStringList{line("ow:", k_gain_q, 100), line("or:", k_gain_q), line("ow:", k_gain_d, 100)}));
    EXPECT_TRUE(wire().contains(line("ow:", k_gain_q, 200)));
    EXPECT_EQ(wire().last(), line("or:", k_gain_q));
}

TEST_F(SetupFormTest, EntryInAnotherInputDuringAReadBackIsNotOverwritten)
{
    ProbeWindow* w = open();
    type(w->in_b, "100");
    // During the read-back of the first value the user types into the other input.
    ASSERT_TRUE(run_until([&] { return w->reread_pending[ProbeWindow::v_b] && w->what_ctr != 0; }));
    type(w->in_a, "300");
    settle(w);
    EXPECT_EQ(w->in_a->i64_value(), 300);
    EXPECT_EQ(drive_value(k_gain), 300);
}

TEST_F(SetupFormTest, CancelWithoutAWriteClosesWithoutTrafficOrBox)
{
    ProbeWindow* w = open();
    drive.clear_transcript();
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("probe"));
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SetupFormTest, CancelAfterAWriteRestoresEveryWritableValue)
{
    ProbeWindow* w = open();
    type(w->in_a, "1000");
    settle(w);
    drive.clear_transcript();
    boxes.expect("Old values are restored!");
    w->CancelBtnClick();
    EXPECT_EQ(w->in_a->i64_value(), 0x20000) << "the restore point shows at once";
    ASSERT_TRUE(run_until_closed("probe"));
    EXPECT_EQ(wire(), with_read_back({line("ow:", k_gain, 0x20000), line("ow:", k_gain_q, 0x30000), line("or:", k_gain_q),
                                   line("ow:", k_gain_d, 0x30000), line("or:", k_ctrl), line("ow:", k_ctrl, 0x5)}));
    EXPECT_EQ(drive_value(k_gain), 0x20000);
}

// A restore the drive refuses on a clean line is named with the drive's own reason (its refusal
// of the write, or of the read back), never blamed on faults on the line.
TEST_F(SetupFormTest, ARefusedRestoreIsNamedWithTheDrivesReason)
{
    struct Case {
        const char* name;
        const char* kinds;  // the requests the drive refuses from the question on
        const char* reason;
    };
    const Case cases[] = {
        {"its writes refused", "w", "The drive refused: "},
        {"its reads refused", "r", "Not read back: The drive refused: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_drive(k_gain, 0x20000);
        ProbeWindow* w = open();
        type(w->in_a, "1000");
        settle(w);
        drive.set_error_answer(k_gain, 2, -1, QString::fromLatin1(c.kinds));
        QString said;
        boxes.expect(get_text(tx::old_values_not_restored_1396));
        boxes.on_show = [&](const MessageRequest& r) { said = r.text; };
        w->CancelBtnClick();
        ASSERT_TRUE(run_until_closed("probe"));
        boxes.on_show = nullptr;
        drive.clear_error_answer(k_gain);
        EXPECT_TRUE(said.contains(QStringLiteral(": ") + QString::fromLatin1(c.reason))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("faults on the line"))) << said.toStdString();
        EXPECT_FALSE(said.contains(k_gain)) << said.toStdString();
    }
}

TEST_F(SetupFormTest, OkSetsTheWindowsBitsInTheCommissioningWord)
{
    struct Case {
        qint32 before;
        qint32 after;
    };
    for (const Case c : {Case{0x0003, 0x4003}, Case{0x4103, 0x4103}}) {
        set_drive(k_commiss, c.before);
        ProbeWindow* w = open();
        drive.clear_transcript();
        w->OKBtnClick();
        ASSERT_TRUE(run_until_closed("probe"));
        EXPECT_EQ(wire(), (QStringList{line("or:", k_commiss), line("ow:", k_commiss, c.after)}));
        EXPECT_EQ(drive_value(k_commiss), c.after);
        EXPECT_EQ(g.commiss_state, static_cast<std::uint32_t>(c.after));
    }
}

TEST_F(SetupFormTest, TwoWindowsConfirmedAtOnceBothKeepTheirBits)
{
    ProbeWindow* a = open("probe", 0x100);
    ProbeWindow* b = open("probe2", 0x800);
    a->OKBtnClick();
    b->OKBtnClick();
    ASSERT_TRUE(run_until_closed("probe"));
    ASSERT_TRUE(run_until_closed("probe2"));
    EXPECT_EQ(drive_value(k_commiss), 0x900);
    EXPECT_EQ(g.commiss_state, 0x900u);
}

TEST_F(SetupFormTest, OkWithoutBitsClosesWithoutTraffic)
{
    ProbeWindow* w = open("probe", 0);
    drive.clear_transcript();
    w->OKBtnClick();
    ASSERT_TRUE(run_until_closed("probe"));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(SetupFormTest, SharedWordKeepsWhatOtherWindowsChanged)
{
    ProbeWindow* w = open();
    // Another window set bit 1 of the word after this one read it.
    set_drive(k_ctrl, 0x0007);
    drive.clear_transcript();
    w->cb_c->setChecked(true);
    settle(w);
    EXPECT_EQ(drive_value(k_ctrl), 0x0107);
    EXPECT_EQ(wire().mid(0, 2), (QStringList{line("or:", k_ctrl), line("ow:", k_ctrl, 0x107)}));
    // Cancel writes back only this window's bit.
    set_drive(k_ctrl, 0x010F);
    boxes.expect("Old values are restored!");
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("probe"));
    EXPECT_EQ(drive_value(k_ctrl), 0x000F);
}

TEST_F(SetupFormTest, ChangeThatNeedsAResetSetsTheMarker)
{
    struct Case {
        bool feature;
        bool marker_written;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        set_drive(k_marker, 0x1);  // another window's bit
        g.save_reset_control->set_word(0);
        g.device_support->set_para_sw_mem(c.feature);
        ProbeWindow* w = open();
        drive.clear_transcript();
        w->cb_c->setChecked(true);
        settle(w);
        EXPECT_EQ(wire().contains(line("ow:", k_marker, 0x5)), c.marker_written);
        EXPECT_EQ(drive_value(k_marker), c.marker_written ? 0x5 : 0x1);
        EXPECT_TRUE(w->marker_set());
        boxes.expect("Old values are restored!");
        w->CancelBtnClick();
        ASSERT_TRUE(run_until_closed("probe"));
    }
}

// Two more values: a setting the window keeps to itself (no object: the engine neither reads
// nor writes it, the window's own read-back step takes it), and a second input of the drive
// value of v_a that shares v_a's read-back.
class OwnSettingWindow : public ProbeWindow {
public:
    enum : int { v_own = 3, v_second = 4 };

    OwnSettingWindow() : ProbeWindow(0)
    {
        cb_own = new TUpdateCheckbox(this);
        in_second = new TInbox(this);
        layout()->addWidget(cb_own);
        layout()->addWidget(in_second);
        bind_input(add_value(TSetupValue{}), cb_own);
        TSetupValue second;
        second.object = k_gain;
        second.read_set = false;
        second.reread_as = v_a;
        bind_input(add_value(second), in_second);
        set_restore_order({v_a, v_b, v_c, v_own});
    }
    void take_inputs() override
    {
        ProbeWindow::take_inputs();
        work[v_own].set = cb_own->isChecked() ? 1u : 0u;
        work[v_second].set = static_cast<std::uint32_t>(in_second->i64_value());
    }
    void set_ranges() override
    {
        ProbeWindow::set_ranges();
        in_second->set_int_limits(0, 0x7FFFFFFF);
    }
    void add_reread_steps(int value, TDriveSequence& seq) override
    {
        if (value == v_own)
            seq.local([this] { ++own_rereads; });
        else
            ProbeWindow::add_reread_steps(value, seq);
    }

    TUpdateCheckbox* cb_own = nullptr;
    TInbox* in_second = nullptr;
    int own_rereads = 0;
};

TEST_F(SetupFormTest, ASettingWithoutObjectAndAnInputSharingAReadBack)
{
    auto* w = new OwnSettingWindow;
    ASSERT_TRUE(tasks.melden(w, true, "probe"));
    settle(w);
    EXPECT_EQ(wire(), (QStringList{line("or:", k_gain), line("oi:", k_gain), line("or:", k_gain_q), line("or:", k_ctrl),
                                   line("on:", k_gain), line("ox:", k_gain), line("or:", k_marker)}));
    drive.clear_transcript();
    w->cb_own->click();
    settle(w);
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_TRUE(w->written);
    EXPECT_EQ(w->own_rereads, 1);

    type(w->in_second, "512");
    settle(w);
    EXPECT_EQ(wire(), (QStringList{line("ow:", k_gain, 512), line("oi:", k_gain)}));
    EXPECT_EQ(w->work[ProbeWindow::v_a].intern, 512u);

    drive.clear_transcript();
    boxes.expect("Old values are restored!");
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("probe"));
    EXPECT_EQ(wire(), with_read_back({line("ow:", k_gain, 0x20000), line("ow:", k_gain_q, 0x30000), line("or:", k_gain_q),
                                   line("ow:", k_gain_d, 0x30000), line("or:", k_ctrl), line("ow:", k_ctrl, 0x5)}));
}

class SaveResetWindowTest : public SetupFormTest {
protected:
    ProbeWindow* open_with_command()
    {
        return open("probe", 0x4000,
                    {TSetupRule::restoring, TSetupRule::ok, TSetupRule::save_reset, TSetupRule::inputs, TSetupRule::rereads,
                     TSetupRule::close});
    }
};

TEST_F(SaveResetWindowTest, SavesRestartsTheDriveAndReadsAgain)
{
    QPointer<ProbeWindow> w = open_with_command();
    type(w->in_a, "1000");
    settle(w);
    drive.clear_transcript();
    const int restarts = drive.restart_count();
    boxes.expect("Parameters were saved!");
    w->request_save_reset();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_read_basic; }));
    EXPECT_EQ(main->calls.count("reopen_com"), 1);
    settle(w);
    const QStringList lines = wire();
    ASSERT_GE(lines.size(), 5);
    // The output stage is read afresh right before the restart.
    EXPECT_EQ(lines.mid(0, 4),
              (QStringList{line("or:", "rs232_stat_sum"), "SAVE!", line("or:", "rs232_stat_sum"), "RESET!"}));
    EXPECT_EQ(lines[4], line("or:", k_gain)) << "the window reads the restarted drive";
    EXPECT_EQ(drive.restart_count(), restarts + 1);
    EXPECT_EQ(drive_value(k_gain), 1000) << "the saved value came back";
    EXPECT_FALSE(w->written);
    EXPECT_EQ(tasks.get_preserved(), QString());
    // Nothing to restore any more.
    drive.clear_transcript();
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("probe"));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(SaveResetWindowTest, OfflineIsRefusedWithText41)
{
    go_offline();
    QPointer<ProbeWindow> w = open_with_command();
    boxes.expect("This function needs serial communication!");
    w->request_save_reset();
    idle(20);
    EXPECT_TRUE(at_rest(w));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(SaveResetWindowTest, AnEnabledOutputStageIsAskedAboutOnTheDrivesPresentWord)
{
    // The program's copy says the output stage is off; the drive says it is on.
    g.statusregister->set_stat_sum(0x8000);
    set_drive("rs232_stat_sum", 0xC000);
    QPointer<ProbeWindow> w = open_with_command();
    drive.clear_transcript();
    boxes.expect("Controller is active", mr_no);
    w->request_save_reset();
    idle(20);
    EXPECT_TRUE(at_rest(w));
    EXPECT_EQ(wire(), QStringList{line("or:", "rs232_stat_sum")});
}

// The status read right before the restart brings no value (refused, or every answer in
// doubt behind a stray "OK!"): the saved values stay saved, but no "RESET!" goes out, and the
// user is told why.
class SaveResetStatusUnread : public SaveResetWindowTest, public ::testing::WithParamInterface<RequestFault> {};

TEST_P(SaveResetStatusUnread, NoRestartWithoutTheStatus)
{
    QPointer<ProbeWindow> w = open_with_command();
    type(w->in_a, "1000");
    settle(w);
    drive.clear_transcript();
    const int restarts = drive.restart_count();
    // The question's read passes; the one before the restart brings nothing.
    drive.add_model(std::make_unique<FaultAtPrefix>(drive, line("or:", "rs232_stat_sum"), GetParam(), -1, 1));
    boxes.allow("Error when reading communication object");  // the processor's own report
    boxes.expect("Parameters were saved!");
    boxes.expect("The parameters are saved, the drive was not restarted");
    boxes.expect("Status word: The value could not be read");
    w->request_save_reset();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    idle(40);
    EXPECT_TRUE(at_rest(w));
    EXPECT_TRUE(wire().contains("SAVE!"));
    EXPECT_FALSE(wire().contains("RESET!"));
    EXPECT_EQ(drive.restart_count(), restarts);
    EXPECT_EQ(main->calls.count("reopen_com"), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveResetStatusUnread,
                         ::testing::Values(RequestFault::refused, RequestFault::stale_ok_refused),
                         [](const auto& info) { return fault_case_name(static_cast<int>(info.param)); });

TEST_F(SetupFormTest, ResetFromOutsideReadsEverythingAgain)
{
    ProbeWindow* w = open();
    type(w->in_a, "1000");
    settle(w);
    set_drive(k_gain_q, 0x50000);
    drive.clear_transcript();
    tasks.reset_task("probe");
    settle(w);
    EXPECT_EQ(wire().first(), line("or:", k_gain));
    // What the window wrote keeps its value of the opening, and Cancel still puts it back; a
    // value it never wrote is taken as the drive has it now.
    EXPECT_TRUE(w->written);
    EXPECT_EQ(w->saved[ProbeWindow::v_a].set, 0x20000u) << "read after the window's own write: no opening value";
    EXPECT_EQ(w->saved[ProbeWindow::v_b].set, 0x50000u);
    boxes.expect("Old values are restored!");
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("probe"));
    EXPECT_EQ(drive_value(k_gain), 0x20000);
    EXPECT_EQ(drive_value(k_gain_q), 0x50000);
}

TEST_F(SetupFormTest, F1OpensTheWindowsHelpTopic)
{
    std::uint32_t topic = 0;
    set_help_handler([&](std::uint32_t t) { topic = t; });
    ProbeWindow* w = open();
    w->in_a->setFocus();
    QTest::keyClick(w->in_a, Qt::Key_F1);
    set_help_handler({});
    EXPECT_EQ(topic, 77u);
}


// ---------------------------------------------------------------- a drive that says no

// Each value of the probe window in turn refused at its first read: the unread value shows
// empty and disabled, a change of another value and Cancel write back only what was read, and
// a shared word whose read failed is never written.
TEST_F(SetupFormTest, AValueWhoseFirstReadWasRefusedIsNeverWritten)
{
    struct Case {
        QString object;
        int value;
        int changed;  // the value the user changes meanwhile
    };
    for (const Case& c : {Case{k_gain, ProbeWindow::v_a, ProbeWindow::v_b}, Case{k_gain_q, ProbeWindow::v_b, ProbeWindow::v_a},
                          Case{k_ctrl, ProbeWindow::v_c, ProbeWindow::v_a}}) {
        SCOPED_TRACE(c.object.toStdString());
        refuse(c.object, "r");
        ProbeWindow* w = open();
        TDriveInput* unread = w->bound_input(c.value);
        EXPECT_TRUE(w->value_unread(c.value));
        EXPECT_TRUE(unread->unread());
        EXPECT_FALSE(unread->input_widget()->isEnabled());
        EXPECT_TRUE(unread->input_widget()->toolTip().contains(QStringLiteral("could not be read")));
        if (auto* e = qobject_cast<QLineEdit*>(unread->input_widget())) {
            EXPECT_EQ(e->text(), QString()) << "no 0 from an error answer";
        }
        type(c.changed == ProbeWindow::v_a ? w->in_a : w->in_b, "1000");
        settle(w);
        boxes.expect("Old values are restored!");
        w->CancelBtnClick();
        ASSERT_TRUE(run_until_closed("probe"));
        ASSERT_FALSE(wire().isEmpty()) << "the changed value was restored";
        for (const QString& l : wire())
            EXPECT_FALSE(l.startsWith(line("ow:", c.object, 0).left(8))) << l.toStdString();
        set_drive(k_gain, 0x20000);
        set_drive(k_gain_q, 0x30000);
        drive.clear_transcript();
    }
}

// The read-back of the second value reads the first one too.
class SharedReadBackProbe : public ProbeWindow {
public:
    SharedReadBackProbe() : ProbeWindow(0x4000) { set_reread(v_b, {{v_b, ReadKind::value}, {v_a, ReadKind::value}}); }
};

TEST_F(SetupFormTest, ALaterReadBringsAnUnreadValueBack)
{
    refuse(k_gain, "r");
    auto* w = new SharedReadBackProbe;
    ASSERT_TRUE(tasks.melden(w, true, "probe"));
    settle(w);
    ASSERT_TRUE(w->value_unread(ProbeWindow::v_a));
    type(w->in_b, "1000");
    settle(w);
    EXPECT_FALSE(w->value_unread(ProbeWindow::v_a));
    EXPECT_TRUE(w->in_a->isEnabled());
    EXPECT_EQ(w->in_a->i64_value(), 0x20000);
    EXPECT_TRUE(w->in_a->toolTip().isEmpty());
}

TEST_F(SetupFormTest, OkNamesWhatIsUnreadOrRefusedAndConfirmsNothing)
{
    refuse(k_gain_q, "r");
    ProbeWindow* w = open();
    refuse(k_gain, "w");
    type(w->in_a, "1000");
    settle(w);
    EXPECT_TRUE(w->value_refused(ProbeWindow::v_a));
    EXPECT_TRUE(w->in_a->toolTip().contains(QStringLiteral("did not take")));
    drive.clear_transcript();
    boxes.expect("The step is not confirmed.");
    w->OKBtnClick();
    idle(20);
    EXPECT_TRUE(boxes.all_consumed());
    const QString text = boxes.shown_texts().join(QLatin1Char(' '));
    EXPECT_TRUE(text.contains(w->value_caption(ProbeWindow::v_a))) << text.toStdString();
    EXPECT_TRUE(text.contains(w->value_caption(ProbeWindow::v_b))) << text.toStdString();
    EXPECT_FALSE(wire().contains(line("ow:", k_commiss, 0x4000)));
    EXPECT_EQ(drive_value(k_commiss), 0);
    EXPECT_TRUE(at_rest(w)) << "the window stays open";
    // Once the drive takes the value, the refusal is gone (the unread one still holds OK).
    type(w->in_a, "1200");
    settle(w);
    EXPECT_FALSE(w->value_refused(ProbeWindow::v_a));
    EXPECT_TRUE(w->in_a->toolTip().isEmpty());
}

TEST_F(SetupFormTest, ARefusedConfirmationKeepsTheWindowOpenAndSaysSo)
{
    struct Case {
        const char* kinds;  // the commissioning word's read or its write refused
    };
    for (const Case c : {Case{"r"}, Case{"w"}}) {
        SCOPED_TRACE(c.kinds);
        ProbeWindow* w = open();
        refuse(k_commiss, QLatin1String(c.kinds));
        boxes.expect("The step is not confirmed");
        w->OKBtnClick();
        idle(30);
        EXPECT_TRUE(boxes.all_consumed());
        EXPECT_EQ(drive_value(k_commiss), 0);
        EXPECT_TRUE(at_rest(w));
        // Asked again with a drive that takes it: confirmed and closed.
        w->OKBtnClick();
        ASSERT_TRUE(run_until_closed("probe"));
        EXPECT_EQ(drive_value(k_commiss), 0x4000);
        set_drive(k_commiss, 0);
    }
}

TEST_F(SaveResetWindowTest, NoRestartWhileTheOutputStageStaysOn)
{
    // The output stage is still on after the save: the user is asked to disable it, and No
    // means no restart; the values are saved and the window stays usable.
    set_drive("rs232_stat_sum", 0xC000);
    QPointer<ProbeWindow> w = open_with_command();
    drive.clear_transcript();
    boxes.expect("Controller is active", mr_yes);
    boxes.expect("Parameters were saved!");
    boxes.expect("disable the output stage NOW", mr_no);
    boxes.expect("they take effect at its next restart");
    w->request_save_reset();
    run_until([&] { return boxes.all_consumed(); });
    idle(20);
    EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(wire().contains("RESET!"));
    EXPECT_TRUE(wire().contains("SAVE!"));
    EXPECT_TRUE(at_rest(w));
    EXPECT_EQ(tasks.get_preserved(), QString()) << "the others work again";
}

}  // namespace
}  // namespace tvx::test
