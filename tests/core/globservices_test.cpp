// The global services: limits, messages, modes, refresh groups, mode code, digital-input
// texts, travel time, download delay, nibble helpers, save confirmation and the
// analog-monitor scale memory.
#include "core/globservices.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

#include <cmath>
#include <map>


using namespace tvx;

namespace {

class FakeLink : public TGlobLink {
public:
    std::uint8_t mode = 3;
    std::map<QString, std::pair<std::int32_t, std::int32_t>> limits;
    QStringList resets;

    std::uint8_t com_mode(const TGlob&) const override { return mode; }
    bool get_limits(TGlob&, const QString& name, std::int32_t& min, std::int32_t& max) override
    {
        auto it = limits.find(name);
        if (it == limits.end())
            return false;
        min = it->second.first;
        max = it->second.second;
        return true;
    }
    bool set_limit(TGlob&, const QString& name, std::uint32_t value, bool upper) override
    {
        auto it = limits.find(name);
        if (it == limits.end())
            return false;
        (upper ? it->second.second : it->second.first) = static_cast<std::int32_t>(value);
        return true;
    }
    void reset_task(TGlob&, const QString& name) override { resets << name; }
    void load_language(TGlob&, std::uint8_t) override {}
    std::uint8_t get_language(const TGlob&) const override { return 0; }
    std::int32_t get_pos_max(const TGlob&) const override { return 0; }
};

class FakeMainWindow : public TGlobMainWindow {
public:
    std::vector<bool> expert_menu;
    void set_expert_menu(bool on) override { expert_menu.push_back(on); }
};

// Text n reads "T<n>", except the formats the services fill in.
void install_numbered_texts()
{
    set_text_provider([](int n) {
        if (n == 1356)
            return QStringLiteral("<%s> holds the line");
        return QStringLiteral("T%1").arg(n);
    });
}

class GlobServicesTest : public ::testing::Test {
protected:
    // The text provider and the global pointer are process-wide. set_glob is needed besides the
    // member g because free functions such as confirm_param_save() and test_din_config() get no
    // TGlob as argument, yet their results depend on the link and the device support of g.
    void SetUp() override
    {
        install_numbered_texts();
        link = std::make_shared<FakeLink>();
        g.link = link;
        g.main_window = &main_window;
        set_glob(&g);
    }
    void TearDown() override
    {
        // g still exists here, since members are destroyed after TearDown, so the global pointer
        // is cleared before it could dangle. Replacing the provider by an empty one keeps the
        // numbered texts out of later tests.
        set_glob(nullptr);
        set_text_provider({});
    }

    test::ScriptedBoxes boxes;
    TGlob g;
    std::shared_ptr<FakeLink> link;
    FakeMainWindow main_window;
};

}  // namespace

// ---------------------------------------------------------------- limits

TEST_F(GlobServicesTest, LimitsComeFromTheObjectTable)
{
    // A negative lower limit shows both views of the same bits: the unsigned getter gives 2^32 - 5
    // = 0xFFFFFFFB, the signed one -5.
    link->limits["spdc_ctrl_gain"] = {-5, 70000};
    std::uint32_t lo = 1, hi = 1;
    EXPECT_TRUE(g.get_borderlimits_lw("spdc_ctrl_gain", lo, hi));
    EXPECT_EQ(lo, 0xFFFFFFFBu);
    EXPECT_EQ(hi, 70000u);
    std::int32_t slo = 0, shi = 0;
    EXPECT_TRUE(g.get_borderlimits_int("spdc_ctrl_gain", slo, shi));
    EXPECT_EQ(slo, -5);
    EXPECT_EQ(shi, 70000);
    EXPECT_TRUE(boxes.shown_texts().isEmpty());

    // The upper limit 0xFFFFFFFF is read back as -1 and thus lies below the lower limit 7. Both
    // values are expected unchanged, so the setter may not compare or swap the two sides.
    g.set_borderlimits_lw("spdc_ctrl_gain", 0xFFFFFFFFu, true);
    g.set_borderlimits_lw("spdc_ctrl_gain", 7, false);
    EXPECT_TRUE(g.get_borderlimits_int("spdc_ctrl_gain", slo, shi));
    EXPECT_EQ(slo, 7);
    EXPECT_EQ(shi, -1);
}

TEST_F(GlobServicesTest, AnUnknownObjectIsReportedAndHasNoLimits)
{
    boxes.expect("Tglob.get_borderlimits_lw : cannot find comm Object nothing_here");
    // The outputs start at 9 and FakeLink leaves them alone for an unknown name, so the zeros have
    // to come from g itself.
    std::uint32_t lo = 9, hi = 9;
    EXPECT_FALSE(g.get_borderlimits_lw("nothing_here", lo, hi));
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);

    boxes.expect("Tglob.get_borderlimits_lw : cannot find comm Object other");
    std::int32_t slo = 9, shi = 9;
    EXPECT_FALSE(g.get_borderlimits_int("other", slo, shi));
    EXPECT_EQ(slo, 0);
    EXPECT_EQ(shi, 0);

    boxes.expect("Tglob.set_borderlimits_lw : cannot find comm Object nothing_here");
    g.set_borderlimits_lw("nothing_here", 5, true);
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(GlobServicesTest, TheSimulatedFilterObjectHasZeroLimits)
{
    // The object table does hold limits for this name. Reading 0 and 0 instead of 3 and 4 proves
    // that the table is overruled, and the call still counts as a success although it shows a box.
    link->limits["sim_lage_filterD"] = {3, 4};
    boxes.expect("try to read simulated object border for sim_lage_filterD");
    std::uint32_t lo = 9, hi = 9;
    EXPECT_TRUE(g.get_borderlimits_lw("sim_lage_filterD", lo, hi));
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
}

// ---------------------------------------------------------------- messages and modes

TEST_F(GlobServicesTest, CommunicationReservedNamesTheHolder)
{
    // Three task names are replaced by a text of their own, 1358 to 1360; another name such as
    // "terminal" goes into the message as it is. A carriage return separates the two sentences.
    const std::vector<std::pair<QString, QString>> cases = {
        {"trans", "<T1358> holds the line\rT1357"},
        {"firmw.pas", "<T1359> holds the line\rT1357"},
        {"XWPA", "<T1360> holds the line\rT1357"},
        {"terminal", "<terminal> holds the line\rT1357"},
    };
    for (const auto& [task, text] : cases) {
        boxes.clear();
        boxes.expect(QString());
        g.comm_reserved_msg(task);
        EXPECT_EQ(boxes.shown_texts(), QStringList{text}) << task.toStdString();
    }
    boxes.clear();
    boxes.expect(QString());
    g.not_available_msg();
    EXPECT_EQ(boxes.shown_texts(), QStringList{"T1615"});
}

TEST_F(GlobServicesTest, ExpertItemsShowOverASerialLineOrInExpertMode)
{
    struct Case {
        std::uint8_t mode;
        bool expert;
        bool shown;
    };
    for (const Case& c : {Case{0, false, true}, Case{0, true, true}, Case{2, false, false}, Case{2, true, true},
                          Case{3, false, false}, Case{4, true, true}}) {
        link->mode = c.mode;
        g.set_expert(c.expert);
        EXPECT_EQ(g.show_expert_items(), c.shown) << int(c.mode) << c.expert;
    }
}

TEST_F(GlobServicesTest, SwitchingExpertModeOffEndsExtendedMessaging)
{
    main_window.expert_menu.clear();
    g.set_expert(true);
    g.set_exp_messaging(true);
    EXPECT_TRUE(g.get_exp_messaging());
    // Switching on what is already on must keep extended messaging; the step to off ends it. The
    // menu is told about each call, changed or not, which gives true, true, false for the three
    // calls.
    g.set_expert(true);
    EXPECT_TRUE(g.get_exp_messaging());
    g.set_expert(false);
    EXPECT_FALSE(g.get_exp_messaging());
    EXPECT_FALSE(g.get_expert());
    EXPECT_EQ(main_window.expert_menu, (std::vector<bool>{true, true, false}));
}

TEST_F(GlobServicesTest, AnalogMonitorHexSwitchesCheckTheChannel)
{
    g.set_ana_hexdisplay(1, true);
    EXPECT_FALSE(g.get_ana_hexdisplay(0));
    EXPECT_TRUE(g.get_ana_hexdisplay(1));
    // Valid channels are 0 and 1. A bad number brings a box; the setter then changes nothing, as
    // the final array comparison shows, and the getter answers false.
    boxes.expect("fatal error Tglob.set_ana_hexdisplay: bad channel number 2");
    g.set_ana_hexdisplay(2, true);
    boxes.expect("fatal error Tglob.get_ana_hexdisplay: bad channel number -1");
    EXPECT_FALSE(g.get_ana_hexdisplay(-1));
    EXPECT_EQ(g.anamon_hex, (std::array<bool, 2>{false, true}));
    EXPECT_TRUE(boxes.all_consumed());
}

TEST_F(GlobServicesTest, WarningSwitchesToggle)
{
    EXPECT_TRUE(g.get_warn_commiss());
    g.toggle_warn_commiss();
    EXPECT_FALSE(g.get_warn_commiss());
    EXPECT_TRUE(g.get_warn_test_fw());
    g.toggle_warn_test_fw();
    g.toggle_warn_test_fw();
    EXPECT_TRUE(g.get_warn_test_fw());
}

TEST_F(GlobServicesTest, DownloadDelayVariesAroundTheSetting)
{
    struct Case {
        std::int32_t setting;
        int kind;
        std::int32_t delay;
        bool valid;
    };
    // Kinds 0 to 4 add 0, +75, -75, +150 and -150 to the setting, and the result is held at 100 or
    // more: setting 200 with kind 4 would be 50 and becomes 100. An unknown kind clears valid but
    // still yields the setting with the same lower bound, so -20 with kind 9 gives 100.
    const std::vector<Case> cases = {
        {325, 0, 325, true}, {325, 1, 400, true}, {325, 2, 250, true}, {325, 3, 475, true},
        {325, 4, 175, true}, {200, 4, 100, true}, {200, 2, 125, true}, {325, 9, 325, false},
        {325, -1, 325, false}, {50, 0, 100, true}, {-20, 9, 100, false},
    };
    for (const Case& c : cases) {
        g.usb_delay = c.setting;
        // Starts as the opposite of the expected value, so a call that fails to write valid is
        // noticed.
        bool valid = !c.valid;
        EXPECT_EQ(g.get_usb_delay(c.kind, valid), c.delay) << c.setting << " kind " << c.kind;
        EXPECT_EQ(valid, c.valid);
    }
}

// ---------------------------------------------------------------- refresh groups

TEST_F(GlobServicesTest, RefreshGroupsResetTheirWindowsInOrder)
{
    struct Case {
        void (TGlob::*op)();
        QStringList names;
    };
    // Compared as whole lists, hence number, order and spelling of the names count. QString
    // compares with case, so "Securitydlg" and "securitydlg", or "refpos" and "Refpos", are
    // different names here.
    const std::vector<Case> cases = {
        {&TGlob::reset_setpoint_dialogs, {"u_ist", "sollvor", "sollanp", "soll", "sollrampe"}},
        {&TGlob::reset_unit_dialogs,
         {"istanzeige", "analogIN", "analogOUT", "sollanp", "soll", "sollvor", "limits", "position", "pos_control",
          "Securitydlg", "sollrampe", "lagereg", "winkldlg", "refpos", "meldung", "oszi", "oszi_ctrl", "modat"}},
        {&TGlob::reset_control_dialogs, {"istanzeige", "reglerkaskade", "soll", "sollvor", "analogIN"}},
        {&TGlob::reset_limit_dialogs, {"sollvor", "sollrampe", "position", "refpos", "securitydlg", "modat"}},
        {&TGlob::reset_sollvor_analogin, {"sollvor", "analogIN"}},
        {&TGlob::reset_position_refpos, {"position", "refpos"}},
        {&TGlob::reset_securitydlg, {"Securitydlg"}},
        {&TGlob::reset_pos_dialogs, {"position", "Securitydlg", "Refpos"}},
        {&TGlob::reset_pos_control, {"pos_control"}},
        {&TGlob::reset_din_display, {"digitalIN_anzeige"}},
        {&TGlob::reset_dout_din_dialogs, {"DigitalOUT_anzeige", "digitalIN"}},
        {&TGlob::reset_io_dialogs, {"digitalIN", "digitalOUT", "digitalIN_anzeige", "digitalOUT_anzeige"}},
    };
    for (const Case& c : cases) {
        link->resets.clear();
        (g.*c.op)();
        EXPECT_EQ(link->resets, c.names);
    }
}

// ---------------------------------------------------------------- mode code

TEST_F(GlobServicesTest, ModeCodeFollowsItsTable)
{
    struct Case {
        // pins is not an argument of calc_mode_code; it goes in through servo_info. The other five
        // are passed in the order of this struct with pins left out.
        bool pos, course, pins, jog, a, b;
        int code;
    };
    // The two rows without pos expect 0, even with the other five flags set. With pos and pins but
    // no course, and a and b both true, jog alone moves the code from 1 to 7; clearing a in that
    // last row gives 4.
    const std::vector<Case> cases = {
        {false, false, false, false, false, false, 0}, {false, true, true, true, true, true, 0},
        {true, true, true, false, false, true, 3},     {true, true, true, true, true, false, 6},
        {true, true, false, true, true, false, 2},     {true, true, false, false, false, true, 5},
        {true, false, true, false, true, true, 1},     {true, false, false, true, false, true, 4},
        {true, false, true, true, true, false, 7},
    };
    g.servo_info = std::make_unique<TServoInformation>(QString());
    for (const Case& c : cases) {
        g.servo_info->set_pins_used(c.pins);
        EXPECT_EQ(g.calc_mode_code(c.pos, c.course, c.jog, c.a, c.b), c.code)
            << c.pos << c.course << c.pins << c.jog << c.a << c.b;
    }
    // Without a device record the pins count as unused.
    g.servo_info.reset();
    EXPECT_EQ(g.calc_mode_code(true, true, false, true, true), 5);
}

// ---------------------------------------------------------------- digital-input texts

namespace {
// One call of get_din_text with its surroundings: platform, device and feature_word are set on
// device_support, the fields from n to dout are arguments in this order. By the rows for inputs 3
// and 4, input n is bit n - 1 of pins, so 0xB has input 3 clear and 0x7 has input 4 clear.
struct DinCase {
    int platform;
    std::uint32_t device;
    std::uint32_t feature_word;
    int n;
    std::uint32_t pins;
    bool input_pos, can_option, pos_mode, course, encoder, can_active;
    int mode;
    std::uint32_t dout;
    QString text;
};
}  // namespace

TEST_F(GlobServicesTest, DigitalInputTextsWithFeature10)
{
    const QString ia = "T190 (T532)";  // inactive-analog: "0" and blanks of text 532 removed
    // Expected for input 3 when dout is 0x0100 and for input 4 when it is 0x0001. With 0x0001,
    // input 3 keeps T2021 while its pin bit is set and drops to T190 when it is clear.
    const QString io = "T190 T166";
    // Inputs 3 and 4 in use by the encoder: the text holds even when pins is 0x0 or dout would ask
    // for io. Device 0x1133 is the exception and keeps T2021.
    const QString ie = "T190 (T496)";
    const QString ps = "T287: T1465";
    const QString hs = "T580: T1465";
    // Device 0x1133 also skips the CAN text on input 5: mode 5 with can_active gives START1 there,
    // but "T190 (CAN)" for device 0. The rows for input 7 pass pins 0x0 and still expect ps and
    // hs, so a clear bit does not force T190 there.
    const std::vector<DinCase> cases = {
        // platform 1, feature 10 through bit 0 of the feature word
        {1, 0, 1, 1, 0x0, false, false, false, false, false, false, 1, 0, ia},
        {1, 0, 1, 1, 0xF, false, false, false, false, false, false, 0, 0, "T190"},
        {1, 0, 1, 1, 0xF, false, false, false, false, false, false, 2, 0, "T2021"},
        {1, 0, 1, 1, 0xF, false, false, false, false, false, false, 6, 0, "T2042"},
        {1, 0, 1, 1, 0xF, false, false, false, false, false, false, 4, 0, "T2047"},
        {1, 0, 1, 1, 0xF, false, false, false, false, false, false, 5, 0, "T2040"},
        {1, 0, 1, 1, 0xF, false, false, false, false, false, false, 8, 0, "undefined mode"},
        {1, 0, 1, 2, 0xF, false, false, false, false, false, false, 4, 0, "T2021"},
        {1, 0, 1, 2, 0xF, false, false, false, false, false, false, 5, 0, "T2039"},
        {1, 0, 1, 2, 0xF, false, false, false, false, false, false, 7, 0, "T669"},
        {1, 0, 1, 3, 0xF, false, false, false, false, false, false, 5, 0, "T669"},
        {1, 0, 1, 3, 0xF, false, false, false, false, false, false, 6, 0, "T2040"},
        {1, 0, 1, 3, 0xF, false, false, false, false, false, false, 7, 0, "-"},
        {1, 0, 1, 4, 0xF, false, false, false, false, false, false, 2, 0, "T2042"},
        {1, 0, 1, 4, 0xF, false, false, false, false, false, false, 3, 0, "T2021"},
        {1, 0, 1, 4, 0xF, false, false, false, false, false, false, 6, 0, "START2"},
        {1, 0, 1, 4, 0xF, false, false, false, false, false, false, 7, 0, "TEACH"},
        {1, 0, 1, 5, 0xF, false, false, false, false, false, true, 5, 0, "T190 (CAN)"},
        {1, 0x1133, 1, 5, 0xF, false, false, false, false, false, true, 5, 0, "START1"},
        {1, 0, 1, 5, 0xF, false, false, false, false, false, false, 6, 0, "T2039"},
        {1, 0, 1, 5, 0xF, false, false, false, false, false, false, 7, 0, "Tipp (neg)"},
        {1, 0, 1, 6, 0xF, false, false, false, false, false, false, 5, 0, "START2"},
        {1, 0, 1, 6, 0xF, false, false, false, false, false, false, 6, 0, "START1"},
        {1, 0, 1, 6, 0xF, false, false, false, false, false, false, 7, 0, "Tipp (pos)"},
        {1, 0, 1, 6, 0xF, false, false, false, false, false, false, 9, 0, "undefined mode"},
        {1, 0, 1, 7, 0x0, false, false, false, false, false, false, 0, 0, "T190"},
        {1, 0, 1, 7, 0x0, false, false, false, false, false, false, 3, 0, ps},
        {1, 0, 1, 7, 0x0, false, false, false, false, false, false, 5, 0, hs},
        {1, 0, 1, 7, 0x0, false, false, false, false, false, false, 8, 0, "undefined mode"},
        // output-function overrides of inputs 3 and 4
        {1, 0, 1, 3, 0xF, false, false, false, false, false, false, 1, 0x0100, io},
        {1, 0, 1, 3, 0xB, false, false, false, false, false, false, 1, 0x0001, "T190"},
        {1, 0, 1, 3, 0xF, false, false, false, false, false, false, 1, 0x0001, "T2021"},
        {1, 0, 1, 4, 0xF, false, false, false, false, false, false, 1, 0x0001, io},
        {1, 0, 1, 4, 0x7, false, false, false, false, false, false, 1, 0x0100, "T190"},
        {1, 0x1133, 1, 3, 0xF, false, false, false, false, false, false, 1, 0x0100, "T2021"},
        // the encoder input wins over everything on inputs 3 and 4
        {1, 0, 1, 3, 0xF, false, false, false, false, true, false, 1, 0x0100, ie},
        {4, 0, 1, 4, 0x0, false, false, false, false, true, false, 1, 0, ie},
        {1, 0x1133, 1, 4, 0xF, false, false, false, false, true, false, 1, 0, "T2021"},
        // device 4386 reverses on input 5
        {1, 0x1122, 1, 5, 0xF, false, false, false, false, false, true, 5, 0, "T1469"},
    };
    for (const DinCase& c : cases) {
        g.device_support->set_platform(static_cast<std::uint8_t>(c.platform));
        g.device_support->set_device_type(c.device);
        g.device_support->set_support_word(0, c.feature_word);
        ASSERT_TRUE(g.device_support->support(10));
        QString text = "old";
        g.get_din_text(c.n, c.pins, c.input_pos, c.can_option, c.pos_mode, c.course, c.encoder, c.can_active,
                       c.mode, c.dout, text);
        EXPECT_EQ(text, c.text) << "platform " << c.platform << " input " << c.n << " mode " << c.mode;
    }
}

// Without feature 10, mode is 0 in every row and the flags pick the text. Input 1 on platform 3
// gives 2040 with input_pos and pos_mode, 2021 with pos_mode alone and 2020 with neither; platform
// 1 lacks feature 1 and falls back to T190. On input 5, can_active gives the CAN text on platform
// 1, while platform 3 gives 2043 for the same flags.
TEST_F(GlobServicesTest, DigitalInputTextsWithoutFeature10)
{
    const QString ia = "T190 (T532)";
    const QString io = "T190 T166";
    // Unlike with feature 10, platform 4 does not show this text: input 4 with the encoder flag
    // gives T2021 there. On platform 1 it holds even with a dout of 0x0001.
    const QString ie = "T190 (T496)";
    // Platform 3 offers feature 1 (S), platforms 1 and 4 with feature word 0 offer neither.
    const std::vector<DinCase> cases = {
        {3, 0, 0, 1, 0x0, true, false, true, false, false, false, 0, 0, ia},
        {3, 0, 0, 1, 0xF, true, false, true, false, false, false, 0, 0, "T2040"},
        {3, 0, 0, 1, 0xF, false, false, true, false, false, false, 0, 0, "T2021"},
        {3, 0, 0, 1, 0xF, false, false, false, false, false, false, 0, 0, "T2020"},
        {1, 0, 0, 1, 0xF, false, false, false, false, false, false, 0, 0, "T190"},
        {3, 0, 0, 2, 0xF, true, false, false, false, false, false, 0, 0, "T2039"},
        {3, 0, 0, 2, 0xF, false, false, false, false, false, false, 0, 0, "T2942"},
        {4, 0, 0, 2, 0xF, false, false, false, false, false, false, 0, 0, "T190"},
        {3, 0, 0, 3, 0xF, true, false, false, false, false, false, 0, 0, "T2041"},
        {3, 0, 0, 3, 0xF, false, false, false, false, false, false, 0, 0, "T511"},
        {3, 0, 0, 4, 0xF, true, false, false, false, false, false, 0, 0, "T2042"},
        {3, 0, 0, 4, 0xF, false, false, true, true, false, false, 0, 0, "T2042"},
        {3, 0, 0, 4, 0xF, false, false, true, false, false, false, 0, 0, "T2021"},
        {3, 0, 0, 4, 0xF, false, false, false, false, false, false, 0, 0, "T190"},
        {1, 0, 0, 5, 0xF, true, false, false, false, false, true, 0, 0, "T190 (CAN)"},
        {3, 0, 0, 5, 0xF, true, false, false, false, false, true, 0, 0, "T2043"},
        {3, 0, 0, 5, 0xF, false, true, true, false, false, false, 0, 0, "T2022"},
        {1, 0, 0, 5, 0xF, false, true, true, false, false, false, 0, 0, "T190"},
        {3, 0, 0, 5, 0xF, false, false, true, false, false, false, 0, 0, "T2021"},
        {3, 0, 0, 5, 0xF, false, false, false, false, false, false, 0, 0, "T1469"},
        {3, 0, 0, 6, 0xF, true, false, false, false, false, false, 0, 0, "T2044"},
        {3, 0, 0, 6, 0xF, false, false, false, false, false, false, 0, 0, "T2941"},
        {3, 0, 0, 7, 0xF, false, false, true, false, false, false, 0, 0, "T287: T1465"},
        {3, 0, 0, 7, 0xF, false, false, false, false, false, false, 0, 0, "T524"},
        {4, 0, 0, 7, 0xF, false, false, false, false, false, false, 0, 0, "T190"},
        // output-function and encoder overrides: not on platform 3; the encoder on platform 1 only
        {3, 0, 0, 3, 0xF, false, false, true, false, true, false, 0, 0x0100, "T2021"},
        {1, 0, 0, 3, 0xF, false, false, true, false, false, false, 0, 0x0100, io},
        {4, 0, 0, 4, 0x7, false, false, true, false, false, false, 0, 0x0100, "T190"},
        {4, 0, 0, 4, 0xF, false, false, true, false, true, false, 0, 0, "T2021"},
        {1, 0, 0, 4, 0xF, false, false, true, false, true, false, 0, 0x0001, ie},
    };
    for (const DinCase& c : cases) {
        g.device_support->set_platform(static_cast<std::uint8_t>(c.platform));
        g.device_support->set_device_type(c.device);
        g.device_support->set_support_word(0, c.feature_word);
        // Feature word 0 must leave feature 10 off on platforms 1, 3 and 4 alike, or the rows
        // would exercise the other table.
        ASSERT_FALSE(g.device_support->support(10));
        QString text;
        g.get_din_text(c.n, c.pins, c.input_pos, c.can_option, c.pos_mode, c.course, c.encoder, c.can_active,
                       c.mode, c.dout, text);
        EXPECT_EQ(text, c.text) << "platform " << c.platform << " input " << c.n;
    }
}

TEST_F(GlobServicesTest, InputsEightToTenAndBadNumbersOnEveryEdition)
{
    for (int platform : {1, 3, 4}) {
        g.device_support->set_platform(static_cast<std::uint8_t>(platform));
        QString text;
        // Inputs 8 and 9 get text 24 with a number counted from 0, so input 8 ends in 0 and input
        // 9 in 1.
        g.get_din_text(8, 0, false, false, false, false, false, false, 0, 0, text);
        EXPECT_EQ(text, "T24 0");
        g.get_din_text(9, 0, false, false, false, false, false, false, 0, 0, text);
        EXPECT_EQ(text, "T24 1");
        g.servo_error = false;
        g.get_din_text(10, 0, false, false, false, false, false, false, 0, 0, text);
        EXPECT_EQ(text, "T253");
        g.servo_error = true;
        g.get_din_text(10, 0, false, false, false, false, false, false, 0, 0, text);
        EXPECT_EQ(text, "T2020");
        // Valid numbers run from 1 to 10. Outside that range the text shows the number in
        // hexadecimal, 11 as 0xB.
        g.get_din_text(0, 0, false, false, false, false, false, false, 0, 0, text);
        EXPECT_EQ(text, "bad inx 0x0");
        g.get_din_text(11, 0, false, false, false, false, false, false, 0, 0, text);
        EXPECT_EQ(text, "bad inx 0xB");
    }
}

// ---------------------------------------------------------------- travel time

TEST_F(GlobServicesTest, TravelTimeOfAPositioningMove)
{
    struct Case {
        long double s, v, a, d, t1, t2;
        bool ok;
        long double time;  // result
    };
    const long double f = 10000;  // drive time units per millisecond
    // The factors turn plain units into drive units: 65536 per revolution, 245760 per r/s and
    // 15360 per r/s2. With 20 r/s2 a ramp to 10 r/s takes 0.5 s and covers 2.5 revolutions; two
    // ramps leave 5 of 10 revolutions for 0.5 s at full speed, so 1.5 * f = 15000. With different
    // ramps the peak is about 11.55 r/s, below the limit of 100, and the time is about 1.732 * f.
    const std::vector<Case> cases = {
        // ten revolutions at 10 r/s with 10 r/s2 both ways: a triangle of 2 s
        {655360, 245760 * 10, 15360 * 10, 15360 * 10, 0, 0, true, 2 * f},
        // twice the acceleration: a trapezoid of 0.5 + 0.5 + 0.5 s
        {655360, 245760 * 10, 15360 * 20, 15360 * 20, 0, 0, true, 1.5L * f},
        // the sign of the inputs does not matter
        {-655360, -245760 * 10, -15360 * 20, 15360 * 20, 0, 0, true, 1.5L * f},
        // extra times are added in drive units
        {655360, 245760 * 10, 15360 * 20, 15360 * 20, 5000, 2500, true, 1.5L * f + 7500},
        // different ramps: triangle with peak sqrt(10 / (1/20 + 1/40))
        {655360, 245760 * 100, 15360 * 10, 15360 * 20, 0, 0, true,
         (std::sqrt(10.0L / (1.0L / 20 + 1.0L / 40)) / 10 + std::sqrt(10.0L / (1.0L / 20 + 1.0L / 40)) / 20) * f},
        // no movement: zero time
        {0, 245760, 15360, 15360, 0, 0, true, 0},
        {655360, 0, 15360, 15360, 0, 0, false, 0},
        {655360, 245760, 0, 15360, 0, 0, false, 0},
        {655360, 245760, 15360, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The rows that fail, with v, a or d at 0, also expect a time of 0, so the output must be
        // written in that case too.
        long double time = 99;
        EXPECT_EQ(g.calc_pos_time(time, c.s, c.v, c.a, c.d, c.t1, c.t2), c.ok);
        EXPECT_NEAR(static_cast<double>(time), static_cast<double>(c.time), 1e-6) << static_cast<double>(c.s);
    }
}

// ---------------------------------------------------------------- nibble helpers

TEST(NibbleHelpers, GetNibble)
{
    // Fields count from 1 at the lowest nibble: field 2 of 0x1234 is 3. Field 0 gives 0xFFFFFFFF,
    // which no nibble can equal; 5 and 255 fall back to field 1. The upper 16 bits have no field
    // of their own.
    const std::vector<std::tuple<std::uint32_t, int, std::uint32_t>> cases = {
        {0x1234, 1, 4}, {0x1234, 2, 3}, {0x1234, 3, 2}, {0x1234, 4, 1},
        {0x1234, 0, 0xFFFFFFFFu}, {0x1234, 5, 4}, {0x1234, 255, 4}, {0xFFFF0000, 4, 0},
    };
    for (const auto& [word, field, value] : cases)
        EXPECT_EQ(get_nibble(word, static_cast<std::uint8_t>(field)), value) << field;
}

TEST(NibbleHelpers, SetNibble)
{
    // Field 2 of 0x1234 is cleared to 0x1204 and combined with 0x1F shifted by four bits, 0x1F0:
    // the result 0x13F4 also has the neighbouring digit changed from 2 to 3. A caller must keep
    // value below 16 to touch one field. Field 7 acts as field 1; field 0 is refused and leaves
    // the word alone.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, int, bool, std::uint32_t>> cases = {
        {0x1234, 0xA, 1, true, 0x123A}, {0x1234, 0xA, 2, true, 0x12A4}, {0x1234, 0xA, 3, true, 0x1A34},
        {0x1234, 0xA, 4, true, 0xA234}, {0x1234, 0xA, 0, false, 0x1234}, {0x1234, 0xA, 7, true, 0x123A},
        // the value is not masked: bits above the field are set too
        {0x1234, 0x1F, 2, true, 0x13F4}, {0xFFFFFFFF, 0, 3, true, 0xFFFFF0FF},
    };
    for (const auto& [word, value, field, ok, result] : cases) {
        std::uint32_t w = word;
        EXPECT_EQ(set_nibble(w, value, static_cast<std::uint8_t>(field)), ok);
        EXPECT_EQ(w, result) << std::hex << word << " " << value << " " << field;
    }
}

TEST(NibbleHelpers, MatchNibble)
{
    // The two flags stand for the given field and for any of the low four fields. 0x1234 with
    // value 3 and field 1 gives false and true, as the 3 sits in field 2. The zeros above 0x1234
    // are not found, while 0x0034 does match 0 in field 4.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, int, bool, bool>> cases = {
        {0x1234, 3, 2, true, true},  {0x1234, 3, 1, false, true}, {0x1234, 9, 1, false, false},
        {0x5555, 5, 4, true, true},  {0x1234, 3, 0, false, true}, {0x00001234, 0, 3, false, false},
        {0x0034, 0, 4, true, true},
    };
    for (const auto& [word, value, field, in_field, anywhere] : cases) {
        bool f = !in_field, a = !anywhere;
        match_nibble(word, value, f, a, static_cast<std::uint8_t>(field));
        EXPECT_EQ(f, in_field) << std::hex << word << " " << value << " " << field;
        EXPECT_EQ(a, anywhere);
    }
}

TEST_F(GlobServicesTest, EncoderInputConfiguration)
{
    // On platform 3 bit 0x80 of the first value is enough. Platform 1 also needs bit 0x10 of pins:
    // 0x80 with 0x00 is false, with 0x10 true. 0x7F fails on platform 4, so it is the top bit of
    // the byte that counts and not a value other than zero.
    const std::vector<std::tuple<int, std::uint32_t, std::uint32_t, bool>> cases = {
        {3, 0x80, 0x00, true}, {3, 0x00, 0x10, false}, {1, 0x80, 0x00, false},
        {1, 0x80, 0x10, true}, {4, 0x80, 0x10, true},  {4, 0x7F, 0x10, false},
    };
    for (const auto& [platform, emu, pins, result] : cases) {
        g.device_support->set_platform(static_cast<std::uint8_t>(platform));
        EXPECT_EQ(test_din_config(emu, pins), result) << platform << " " << emu << " " << pins;
    }
}

TEST(ArrowImages, StateAndFlagChooseTheVisibleImage)
{
    struct Image {
        bool visible = false;
        void setVisible(bool v) { visible = v; }
    };
    // State 1 shows the first image with flag 0 or 1. For the other states flag 1 shows the second
    // image, and flag 0 or 2 shows neither; in no row are both visible.
    const std::vector<std::tuple<int, int, bool, bool>> cases = {
        {1, 0, true, false}, {1, 1, true, false}, {0, 1, false, true}, {2, 1, false, true}, {0, 0, false, false},
        {0, 2, false, false},
    };
    for (const auto& [state, flag, first, second] : cases) {
        Image a{!first}, b{!second};
        show_arrow_image(&a, &b, static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(flag));
        EXPECT_EQ(a.visible, first) << state << flag;
        EXPECT_EQ(b.visible, second);
    }
}

// ---------------------------------------------------------------- save confirmation

TEST_F(GlobServicesTest, SaveConfirmationNeedsASerialLine)
{
    for (std::uint8_t mode : {1, 2, 3, 4}) {
        link->mode = mode;
        boxes.clear();
        boxes.expect(QString());
        EXPECT_FALSE(confirm_param_save());
        EXPECT_EQ(boxes.shown_texts(), QStringList{"T41"});
    }
}

TEST_F(GlobServicesTest, SaveConfirmationAsksWhileTheOutputStageIsActiveOrTheStateUnknown)
{
    link->mode = 0;
    struct Case {
        bool known;
        std::uint32_t word;
        bool asks;
        int answer;
        bool result;
    };
    // Asking takes both bits 0x8000 and 0x4000, or a state that is not known; either bit alone
    // saves without a question. answer matters in the rows that ask: mr_yes leads to true, mr_no
    // to false.
    const std::vector<Case> cases = {
        {true, 0x0000, false, 0, true},          {true, 0x4000, false, 0, true},
        {true, 0x8000, false, 0, true},          {true, 0xC000, true, mr_yes, true},
        {true, 0xC000, true, mr_no, false},      {false, 0, true, mr_yes, true},
        {false, 0, true, mr_no, false},
    };
    for (const Case& c : cases) {
        // Needed because g keeps its status word between rows: without it the rows with known =
        // false would still see 0xC000 from the row before.
        g.statusregister->invalidate();
        if (c.known)
            g.statusregister->set_stat_sum(c.word);
        boxes.clear();
        if (c.asks)
            boxes.expect("T1202", c.answer);
        EXPECT_EQ(confirm_param_save(), c.result) << c.known << " " << c.word;
        EXPECT_EQ(boxes.shown().size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(boxes.shown().front().icon, MessageIcon::warning);
        }
    }
}

TEST_F(GlobServicesTest, ALostDriveMakesTheSaveConfirmationAskAgain)
{
    link->mode = 0;
    // 0x4000 alone means no question, so the first call needs no queued reply. After drive_lost()
    // the stored word must no longer count, and the answer mr_no makes the second result differ
    // from the first.
    g.statusregister->set_stat_sum(0x4000);
    EXPECT_TRUE(confirm_param_save());
    g.drive_lost();
    boxes.expect("T1202", mr_no);
    EXPECT_FALSE(confirm_param_save());
    EXPECT_TRUE(boxes.all_consumed());
}

// ---------------------------------------------------------------- analog-monitor scales

TEST(ScaleAmon, ValuesAreReadWithEitherSeparatorAndKeptPerUnitKind)
{
    test::ScriptedBoxes boxes;
    QTemporaryDir dir;
    const QString ini = dir.filePath("kxe.ini");
    // Covers a decimal comma, a decimal point, text that is no number and a negative value. u_time
    // has no line in the file; both it and the value abc are expected to read as 0.
    test::write_file(ini, "[Optionen]\r\nCOM-PORT=2\r\n[scale_amon]\r\nu_speed=2,5\r\nu_accel=2.5\r\nu_pos=abc\r\n"
                          "u_32b=-7\r\n");
    Tscale_amon scales(ini);
    EXPECT_DOUBLE_EQ(scales.getscale(u_speed), 2.5);
    EXPECT_DOUBLE_EQ(scales.getscale(u_accel), 2.5);
    EXPECT_DOUBLE_EQ(scales.getscale(u_pos), 0.0);
    EXPECT_DOUBLE_EQ(scales.getscale(u_32b), -7.0);
    EXPECT_DOUBLE_EQ(scales.getscale(u_time), 0.0);

    // Every valid kind has its own place.
    const std::vector<int> valid = {0, 1, 5, 6, 7, 9, 12, 13, 14, 15, 16, 18, 19, 20, 21, 23, 24};
    // Sets the values for all kinds before reading one back. With 100 + kind, for example 105 for
    // kind 5, two kinds sharing a place would show the later value in the second loop.
    for (int kind : valid)
        scales.setscale(static_cast<std::uint8_t>(kind), 100.0 + kind);
    for (int kind : valid)
        EXPECT_DOUBLE_EQ(scales.getscale(static_cast<std::uint8_t>(kind)), 100.0 + kind) << kind;

    // These are the gaps between the valid numbers, plus 25 and 255 beyond the end. Each call
    // brings one box; the value 1.0 must land nowhere, as the values read back after saving are
    // still 100 + kind.
    for (int kind : {2, 3, 4, 8, 10, 11, 17, 22, 25, 255}) {
        boxes.expect("FATAL ERROR: Tscale_amon.setscale: invalid unit!");
        scales.setscale(static_cast<std::uint8_t>(kind), 1.0);
    }
    EXPECT_TRUE(boxes.all_consumed());

    ASSERT_TRUE(scales.save());
    const IniFile written(ini);
    // Keys already in the file keep their places; the others follow in their order.
    QStringList keys;
    // u_32b is skipped here and put in at index 3, because the file already has it as its fourth
    // key after u_speed, u_accel and u_pos.
    for (const char* k : Tscale_amon::keys)
        if (QString(k) != "u_32b")
            keys << k;
    keys.insert(3, "u_32b");
    EXPECT_EQ(written.keys("scale_amon"), keys);
    EXPECT_EQ(written.read_string("Optionen", "COM-PORT"), "2");
    // A second object reads the saved file, so this checks the way out and back in and not values
    // still held in memory.
    Tscale_amon again(ini);
    for (int kind : valid)
        EXPECT_DOUBLE_EQ(again.getscale(static_cast<std::uint8_t>(kind)), 100.0 + kind) << kind;
}

TEST(ScaleAmon, DestructionWritesNothing)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("kxe.ini");
    test::write_file(ini, "[scale_amon]\r\nu_speed=1\r\n");
    {
        // The inner block ends the life of scales before the file is read. setscale changed
        // u_speed to 5, so a destructor that saved would alter the bytes compared below; keeping
        // changes takes a call to save().
        Tscale_amon scales(ini);
        scales.setscale(u_speed, 5.0);
    }
    EXPECT_EQ(test::read_file(ini), QByteArray("[scale_amon]\r\nu_speed=1\r\n"));
}
