// What the current-controller, speed-controller and power-stage windows have in common, on
// real widgets against the drive emulator, one table row per window: the lines of the first
// read in the order of each window, a changed input written at once and read back, an entry
// typed while its earlier value was written, Cancel with and without a write, OK.
#include "setup/drehzregdlg.h"
#include "setup/endstufedlg.h"
#include "setup/lageregdlg.h"
#include "setup/meldungdlg.h"
#include "setup/stromreglerdlg.h"
#include "ui/inbox.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace tvx::test {
namespace {

// One line on the wire: command, object, value (-1: none).
struct Line {
    const char* cmd;
    const char* object;
    std::int64_t value = -1;
};

struct WindowCase {
    const char* name;
    const char* task;
    std::function<bool()> open;
    std::vector<Line> first_read;
    // The user changes the window's first input (entry 1 or 2).
    std::function<void(TSetupForm*, int entry)> change;
    std::vector<Line> write_1;    // the write and read-back of entry 1
    std::vector<Line> write_2;    // the first line of the write of entry 2
    std::vector<Line> restore;    // Cancel after entry 1
    std::uint32_t bits;
    int help_topic;  // 0: the window has none
    // The edit of the window's first input, its object, a text typed there and what the
    // drive gets for it (none: the input is no edit).
    std::function<QLineEdit*(TSetupForm*)> edit = {};
    const char* edit_object = nullptr;
    const char* typed = nullptr;
    std::int64_t typed_raw = 0;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

void type_gain(TInbox* field, int entry) { type_into(field, entry == 1 ? "2" : "3"); }

const WindowCase k_windows[] = {
    {"CurrentController",
     "stromreg",
     [] { return menu_stromreg(0); },
     {{"or:", "currc_ctrl_gain_q"},
      {"oi:", "currc_ctrl_gain_q"},
      {"or:", "currc_ctrl_time_q"},
      {"oi:", "currc_ctrl_time_q"},
      {"on:", "currc_ctrl_time_q"},
      {"ox:", "currc_ctrl_time_q"},
      {"on:", "currc_ctrl_gain_q"},
      {"ox:", "currc_ctrl_gain_q"}},
     [](TSetupForm* w, int entry) { type_gain(static_cast<TStromreglerdlg*>(w)->in_verstaerkung, entry); },
     {{"ow:", "currc_ctrl_gain_q", 0x20000},
      {"or:", "currc_ctrl_gain_q"},
      {"ow:", "currc_ctrl_gain_d", 0x20000},
      {"on:", "currc_ctrl_time_q"},
      {"ox:", "currc_ctrl_time_q"},
      {"oi:", "currc_ctrl_gain_q"},
      {"oi:", "currc_ctrl_time_q"}},
     {{"ow:", "currc_ctrl_gain_q", 0x30000}},
     {{"ow:", "currc_ctrl_gain_q", 65536},
      {"or:", "currc_ctrl_gain_q"},
      {"ow:", "currc_ctrl_gain_d", 65536},
      {"ow:", "currc_ctrl_time_q", 100000},
      {"or:", "currc_ctrl_time_q"},
      {"ow:", "currc_ctrl_time_d", 100000}},
     0x100,
     2,
     [](TSetupForm* w) -> QLineEdit* { return static_cast<TStromreglerdlg*>(w)->in_verstaerkung; },
     "currc_ctrl_gain_q",
     "4",
     0x40000},
    {"SpeedController",
     "drehdlg",
     [] { return menu_drehdlg(0); },
     {{"or:", "spdc_ctrl_gain"},
      {"oi:", "spdc_ctrl_gain"},
      {"or:", "spdc_ctrl_time"},
      {"oi:", "spdc_ctrl_time"},
      {"or:", "ssel_time_c_n_act_filter"},
      {"oi:", "ssel_time_c_n_act_filter"},
      {"on:", "spdc_ctrl_time"},
      {"ox:", "spdc_ctrl_time"},
      {"on:", "spdc_ctrl_gain"},
      {"ox:", "spdc_ctrl_gain"}},
     [](TSetupForm* w, int entry) { type_gain(static_cast<TDrehzRegDlg*>(w)->in_drehver, entry); },
     {{"ow:", "spdc_ctrl_gain", 0x20000},
      {"on:", "spdc_ctrl_time"},
      {"ox:", "spdc_ctrl_time"},
      {"oi:", "spdc_ctrl_gain"},
      {"oi:", "spdc_ctrl_time"}},
     {{"ow:", "spdc_ctrl_gain", 0x30000}},
     {{"ow:", "spdc_ctrl_gain", 65536}, {"ow:", "spdc_ctrl_time", 100000}, {"ow:", "ssel_time_c_n_act_filter", 100000}},
     0x800,
     32,
     [](TSetupForm* w) -> QLineEdit* { return static_cast<TDrehzRegDlg*>(w)->in_drehver; },
     "spdc_ctrl_gain",
     "3.5",
     0x38000},
    {"PowerStage",
     "endstu",
     [] { return menu_endstu(); },
     {{"or:", "currc_ctrl"}, {"or:", "rs232_para_sw_mem"}},
     [](TSetupForm* w, int entry) {
         auto* group = static_cast<TendstufeDlg*>(w)->urg_takt;
         group->button(entry == 1 ? 1 : 0)->click();
     },
     {{"or:", "currc_ctrl"},
      {"ow:", "currc_ctrl", 0x105},
      {"or:", "rs232_para_sw_mem"},
      {"ow:", "rs232_para_sw_mem", 0x4},
      {"or:", "currc_ctrl"}},
     {{"ow:", "currc_ctrl", 0x005}},
     {{"or:", "currc_ctrl"}, {"ow:", "currc_ctrl", 0x005}},
     0,
     26},
    {"PositionController",
     "lagereg",
     [] { return menu_lagereg(0); },
     {{"or:", "posc_ctrl_gain"}, {"oi:", "posc_ctrl_gain"}, {"or:", "posc_n_lim_pos"}, {"or:", "posc_x_dead_rng_pos"}},
     [](TSetupForm* w, int entry) { type_gain(static_cast<TLageregDlg*>(w)->in_verstaerkung, entry); },
     {{"ow:", "posc_ctrl_gain", 0x20000}, {"oi:", "posc_ctrl_gain"}},
     {{"ow:", "posc_ctrl_gain", 0x30000}},
     {{"ow:", "posc_ctrl_gain", 65536}, {"ow:", "posc_x_dead_rng_pos", 0}, {"ow:", "posc_n_lim_pos", 12288000}},
     0x1000,
     35,
     [](TSetupForm* w) -> QLineEdit* { return static_cast<TLageregDlg*>(w)->in_verstaerkung; },
     "posc_ctrl_gain",
     "4",
     0x40000},
    {"SignalThresholds",
     "meldung",
     [] { return menu_meldung(5); },
     {{"or:", "spdc_n_target_speed"},
      {"or:", "spdc_n_target_win_speed"},
      {"or:", "posc_x_target_win_pos"},
      {"or:", "posc_x_target_time"},
      {"oi:", "posc_x_target_time"},
      {"or:", "posc_x_diff_lim_pos"},
      {"or:", "posc_x_diff_time"},
      {"oi:", "posc_x_diff_time"}},
     [](TSetupForm* w, int entry) {
         type_into(static_cast<TForm_Meldung*>(w)->in_schlepp_time, entry == 1 ? "2.5" : "3");
     },
     {{"ow:", "posc_x_diff_time", 25000}, {"oi:", "posc_x_diff_time"}},
     {{"ow:", "posc_x_diff_time", 30000}},
     {{"ow:", "posc_x_target_win_pos", 0},
      {"ow:", "posc_x_target_time", 100000},
      {"ow:", "posc_x_diff_lim_pos", 0},
      {"ow:", "posc_x_diff_time", 100000},
      {"ow:", "spdc_n_target_speed", 12288000},
      {"ow:", "spdc_n_target_win_speed", 12288000}},
     0,
     0,
     [](TSetupForm* w) -> QLineEdit* { return static_cast<TForm_Meldung*>(w)->in_schlepp_time; },
     "posc_x_diff_time",
     "2.5",
     25000},
};

class ControllerWindows : public SetupWindowTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        set_drive("currc_ctrl", 0x005);
        set_drive("srvc_commiss_state", 0);
        set_drive("rs232_para_sw_mem", 0);
        g.device_support->set_para_sw_mem(true);
        g.device_support->set_platform(TDevice_support::platform_quembar);
    }
    QStringList lines(const std::vector<Line>& want) const
    {
        QStringList out;
        for (const Line& l : want)
            out << line(l.cmd, QString::fromLatin1(l.object), l.value);
        return out;
    }
    TSetupForm* window() const { return qobject_cast<TSetupForm*>(tasks.find(GetParam().task)); }
    static bool at_rest(TSetupForm* w)
    {
        if (!w || w->get_state() != prog_update || w->what_ctr != 0)
            return false;
        // An entry not yet written is work still to do.
        for (QWidget* c : w->findChildren<QWidget*>())
            if (auto* in = dynamic_cast<TDriveInput*>(c); in && in->changed())
                return false;
        return std::none_of(w->reread_pending.begin(), w->reread_pending.end(), [](bool p) { return p; });
    }
    TSetupForm* open()
    {
        EXPECT_TRUE(GetParam().open());
        TSetupForm* w = window();
        EXPECT_TRUE(w);
        settle(w);
        return w;
    }
    // The window becomes the active one, as the user's click on it makes it.
    static void activate(QWidget* w)
    {
        w->window()->activateWindow();
        QApplication::setActiveWindow(w->window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w->window()));
    }
    void settle(TSetupForm* w)
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(w); }));
    }
};

TEST_P(ControllerWindows, FirstReadGoesOutInTheWindowsOrder)
{
    TSetupForm* w = open();
    EXPECT_EQ(wire(), lines(GetParam().first_read));
    EXPECT_FALSE(w->written);
    EXPECT_EQ(w->help_topic(), GetParam().help_topic);
}

// Read, the window is ready for typing in its first input, and its internal values stand on
// the money green of every internal-value panel.
TEST_P(ControllerWindows, FirstInputHasTheFocusAndInternalValuesStandOnMoneyGreen)
{
    TSetupForm* w = open();
    ASSERT_TRUE(w);
    // An edit takes the focus (a group of choices has none of its own).
    if (GetParam().edit) {
        QWidget* focus = w->focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_NE(dynamic_cast<TDriveInput*>(focus), nullptr) << focus->objectName().toStdString();
        // The controllers' first input is their gain.
        if (QLatin1String(GetParam().task) != QLatin1String("meldung")) {
            EXPECT_EQ(focus, GetParam().edit(w));
        }
    }
    for (TActPanel* panel : w->findChildren<TActPanel*>())
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(192, 220, 192)) << panel->objectName().toStdString();
}

TEST_P(ControllerWindows, OpeningTwiceShowsTheOpenWindow)
{
    TSetupForm* w = open();
    EXPECT_FALSE(GetParam().open());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window(), w);
    EXPECT_EQ(tasks.count(), 2);
}

TEST_P(ControllerWindows, ChangedInputIsWrittenAtOnceAndReadBack)
{
    TSetupForm* w = open();
    drive.clear_transcript();
    GetParam().change(w, 1);
    settle(w);
    EXPECT_EQ(wire(), lines(GetParam().write_1));
    EXPECT_TRUE(w->written);
}

TEST_P(ControllerWindows, EntryTypedWhileTheWriteRunsIsWrittenNext)
{
    TSetupForm* w = open();
    drive.clear_transcript();
    GetParam().change(w, 1);
    ASSERT_TRUE(run_until([&] { return wire().size() == 2; }));
    GetParam().change(w, 2);
    settle(w);
    // The second entry goes out after the first, and the read-back comes last.
    const QStringList write_1 = lines(GetParam().write_1);
    const QString first = *std::find_if(write_1.begin(), write_1.end(), [](const QString& l) { return l.startsWith("ow:"); });
    const QString second = lines(GetParam().write_2).first();
    const QStringList all = wire();
    EXPECT_GT(all.lastIndexOf(second), all.indexOf(first)) << all.join(" ").toStdString();
    EXPECT_EQ(all.last(), write_1.last()) << all.join(" ").toStdString();
}

TEST_P(ControllerWindows, CancelWithoutAWriteClosesWithoutTrafficOrBox)
{
    TSetupForm* w = open();
    drive.clear_transcript();
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed(GetParam().task));
    EXPECT_TRUE(wire().isEmpty());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_P(ControllerWindows, CancelAfterAWriteRestoresEveryValue)
{
    TSetupForm* w = open();
    GetParam().change(w, 1);
    settle(w);
    drive.clear_transcript();
    boxes.expect("Old values are restored!");
    w->CancelBtnClick();
    ASSERT_TRUE(run_until_closed(GetParam().task));
    QStringList want = with_read_back(lines(GetParam().restore));
    // A change that set the save/reset marker takes it back with it once the rest is back: the
    // word read fresh, the bit put back, read back, and read for the program's copy.
    if (const QString marker = line("or:", "rs232_para_sw_mem"); lines(GetParam().write_1).contains(marker))
        want << marker << line("ow:", "rs232_para_sw_mem", 0) << marker << marker;
    EXPECT_EQ(wire(), want);
}

TEST_P(ControllerWindows, OkConfirmsTheWindowsBits)
{
    for (const qint32 before : {0x0003, 0x4903}) {
        set_drive("srvc_commiss_state", before);
        TSetupForm* w = open();
        drive.clear_transcript();
        w->OKBtnClick();
        ASSERT_TRUE(run_until_closed(GetParam().task));
        const std::uint32_t bits = GetParam().bits;
        if (!bits) {
            EXPECT_TRUE(wire().isEmpty());
            continue;
        }
        const qint32 after = before | static_cast<qint32>(bits);
        EXPECT_EQ(wire(), (QStringList{line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", after)}));
        EXPECT_EQ(drive_value("srvc_commiss_state"), after);
        EXPECT_EQ(g.commiss_state, static_cast<std::uint32_t>(after));
    }
}

// The user types a value and, without Enter, presses OK: by its letter (the focus stays in
// the edit) or with the mouse. The value is written before the window's step is confirmed.
TEST_P(ControllerWindows, OkTakesTheValueBeingTyped)
{
    if (!GetParam().edit)
        GTEST_SKIP() << "the window's first input is no edit";
    for (const bool by_mouse : {false, true}) {
        SCOPED_TRACE(by_mouse ? "mouse" : "Alt+O");
        set_drive("srvc_commiss_state", 0);
        set_drive(GetParam().edit_object, static_cast<qint32>(GetParam().typed_raw / 2));
        TSetupForm* w = open();
        ASSERT_TRUE(w);
        QLineEdit* field = GetParam().edit(w);
        QPushButton* ok = nullptr;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove('&') == "OK")
                ok = b;
        ASSERT_TRUE(ok);
        activate(w);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, GetParam().typed);
        drive.clear_transcript();
        if (by_mouse)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(field, Qt::Key_O, Qt::AltModifier);
        // The button's letter clicks it as the user sees it, a moment later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->ok_request; }, 2000));
        ASSERT_TRUE(run_until_closed(GetParam().task));
        const QStringList all = wire();
        const QString value_write = line("ow:", GetParam().edit_object, GetParam().typed_raw);
        EXPECT_EQ(drive_value(GetParam().edit_object), GetParam().typed_raw);
        ASSERT_TRUE(all.contains(value_write)) << all.join(" ").toStdString();
        const qint32 confirmed = static_cast<qint32>(GetParam().bits);
        if (!confirmed)
            continue;
        EXPECT_GT(all.indexOf(line("ow:", "srvc_commiss_state", confirmed)), all.indexOf(value_write))
            << all.join(" ").toStdString();
        EXPECT_EQ(drive_value("srvc_commiss_state"), confirmed);
    }
}

// A value the drive refuses is not confirmed: OK stays undone and the window stays open.
TEST_P(ControllerWindows, OkIsDroppedWhenTheDriveRefusesTheValueBeingTyped)
{
    if (!GetParam().edit)
        GTEST_SKIP() << "the window's first input is no edit";
    set_drive("srvc_commiss_state", 0);
    TSetupForm* w = open();
    ASSERT_TRUE(w);
    QLineEdit* field = GetParam().edit(w);
    activate(w);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, GetParam().typed);
    drive.set_error_answer(GetParam().edit_object, 3, 1);
    boxes.allow(QString());
    QTest::keyClick(field, Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->ok_request; }, 2000));
    settle(w);
    idle(20);
    EXPECT_EQ(window(), w) << "the window stays open";
    EXPECT_FALSE(w->ok_request);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0);
    if (GetParam().bits) {
        EXPECT_FALSE(wire().contains(line("ow:", "srvc_commiss_state", GetParam().bits)));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ControllerWindows, ::testing::ValuesIn(k_windows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupWindowTest, CurrentAndSpeedControllerConfirmedAtOnceBothKeepTheirBits)
{
    set_drive("srvc_commiss_state", 0);
    ASSERT_TRUE(menu_stromreg(0));
    ASSERT_TRUE(menu_drehdlg(0));
    auto* a = qobject_cast<TSetupForm*>(tasks.find("stromreg"));
    auto* b = qobject_cast<TSetupForm*>(tasks.find("drehdlg"));
    ASSERT_TRUE(run_until([&] { return a->get_state() == prog_update && b->get_state() == prog_update; }));
    a->OKBtnClick();
    b->OKBtnClick();
    ASSERT_TRUE(run_until_closed("stromreg"));
    ASSERT_TRUE(run_until_closed("drehdlg"));
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x900);
    EXPECT_EQ(g.commiss_state, 0x900u);
}

}  // namespace
}  // namespace tvx::test
