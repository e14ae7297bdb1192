// The operator's actual values against the drive emulator: the A and B profiles read at the
// start with the pointer put back, the travel times on a table of profiles, a changed profile
// taken on the next pass, the position panel outside positioning, and nothing read offline.
#include "zuba/istwert_zuba.h"

#include "zubatestkit.h"

#include <QFrame>
#include <QLabel>

namespace tvx::test {
namespace {

constexpr qint32 k_turn = 65536;
constexpr qint32 rpm(double v) { return static_cast<qint32>(v * 4096); }
constexpr qint32 rps2(double v) { return static_cast<qint32>(v * 15360); }
constexpr qint32 ms(double v) { return static_cast<qint32>(v * 10000); }

class IstwertZubaTest : public ZubaWindowTest {
protected:
    void open()
    {
        menu_istanzeige_zuba(true);
        dlg = qobject_cast<TIstwert_zuba*>(tasks.find(QStringLiteral("istanzeige_zuba")));
        ASSERT_TRUE(dlg);
    }
    TIstwert_zuba* dlg = nullptr;
};

// A profile: target, speed, acceleration, deceleration, start delay, jerk-free time.
using Profile = std::array<qint32, 6>;

// Every caption of the panels has the room its text needs in each language: none is cut.
TEST_F(IstwertZubaTest, EveryCaptionFitsInEachLanguage)
{
    g.param_mode = TGlob::param_offline;
    open();
    dlg->arrange_panels(true);
    for (std::uint8_t language : {0, 1, 2}) {
        texts.load_language(language);
        dlg->set_strings();
        int captions = 0;
        for (const QLabel* l : dlg->findChildren<QLabel*>()) {
            if (!l->objectName().startsWith(QLatin1String("lab_")))
                continue;
            ++captions;
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\" language " << int(language);
        }
        EXPECT_EQ(captions, 9);
    }
}

TEST_F(IstwertZubaTest, TravelTimesOnATableOfProfiles)
{
    struct Case {
        const char* what;
        Profile a, b;
        const char* a_to_b;
        const char* b_to_a;
    };
    const Case cases[] = {
        // 10 turns; B at 600 r/min with 0.5 s start delay, A at 1200 r/min; A's jerk-free 0.1 s.
        {"trapezoids", {0, rpm(1200), rps2(100), rps2(100), 0, ms(100)},
         {10 * k_turn, rpm(600), rps2(100), rps2(100), ms(500), 0}, "1.70 sec", "0.80 sec"},
        {"equal positions", {k_turn, rpm(1200), rps2(100), rps2(100), 0, ms(100)},
         {k_turn, rpm(600), rps2(100), rps2(100), ms(500), 0}, "0.60 sec", "0.10 sec"},
        {"B without speed", {0, rpm(1200), rps2(100), rps2(100), 0, ms(100)},
         {10 * k_turn, 0, rps2(100), rps2(100), ms(500), 0}, "??", "0.80 sec"},
        {"A without deceleration", {0, rpm(1200), rps2(100), 0, 0, 0},
         {10 * k_turn, rpm(600), rps2(100), rps2(100), 0, 0}, "1.10 sec", "??"},
    };
    g.param_mode = TGlob::param_offline;  // the window only computes here
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < 6; ++i) {
            g.zuba_profiles[i] = c.a[i];
            g.zuba_profiles[i + 6] = c.b[i];
        }
        dlg->show_travel_times();
        EXPECT_EQ(dlg->lab1_time_a_b->text(), QLatin1String(c.a_to_b));
        EXPECT_EQ(dlg->lab1_time_b_a->text(), QLatin1String(c.b_to_a));
    }
}

TEST_F(IstwertZubaTest, ProfilesAreReadAtTheStartAndThePointerPutBack)
{
    // Sets 62 and 63 share their driving profile (64 positions with 4 profiles).
    const Profile a{0, rpm(1200), rps2(100), rps2(100), ms(500), ms(100)};
    const Profile b{10 * k_turn, rpm(1200), rps2(100), rps2(100), ms(500), ms(100)};
    const char* fields[] = {"posi_bus0_x_end_h", "posi_bus0_v_max", "posi_bus0_a_acc", "posi_bus0_a_dec",
                            "posi_bus0_start_delay", "posi_bus0_a_acc_jerkfree"};
    for (std::size_t i = 0; i < 6; ++i) {
        set_drive_in_set(fields[i], 62, a[i]);
        set_drive_in_set(fields[i], 63, b[i]);
    }
    set_drive("posi_bus0_pointer", 7);
    open();
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update; }));
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.zuba_profiles[i], a[i]) << i;
        EXPECT_EQ(g.zuba_profiles[i + 6], b[i]) << i;
    }
    EXPECT_EQ(drive_value("posi_bus0_pointer"), 7);
    const QString ptr = QStringLiteral("OW:") + address(QStringLiteral("posi_bus0_pointer"));
    EXPECT_EQ(wire().filter(ptr, Qt::CaseInsensitive).size(), 3);
    EXPECT_EQ(dlg->lab1_time_a_b->text(), QStringLiteral("1.30 sec"));
    EXPECT_EQ(dlg->lab1_time_b_a->text(), QStringLiteral("1.30 sec"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Actual values"));

    // The target positions change B's speed: the next pass shows it.
    g.zuba_profiles[7] = rpm(600);
    g.zuba_profiles_changed = true;
    ASSERT_TRUE(run_until([&] { return !g.zuba_profiles_changed; }));
    EXPECT_EQ(dlg->lab1_time_a_b->text(), QStringLiteral("1.70 sec"));

    // Outside positioning the position panel goes and the I²t panel moves up.
    EXPECT_FALSE(dlg->pan_pos->isHidden());
    g.set_opmode(TGlob::opmode_speed);
    ASSERT_TRUE(run_until([&] { return dlg->pan_pos->isHidden(); }));
    EXPECT_EQ(dlg->pan_iit->y(), dlg->pan_curr->y() + dlg->pan_curr->height() + 4);
    EXPECT_EQ(dlg->pan_ZK_volt->y(), dlg->pan_iit->y() + dlg->pan_iit->height() + 4);
    ASSERT_TRUE(run_until([&] { return !dlg->lab1_ZK_volt->text().isEmpty(); }));
    EXPECT_TRUE(dlg->lab1_ZK_volt->text().endsWith(QLatin1String(" V")));
}

// The wire from the opening on, whatever the number of idle passes between the requests: the
// two profiles with the pointer put back, then pass after pass over the values.
TEST_F(IstwertZubaTest, RequestsInTheirOrder)
{
    set_drive("posi_bus0_pointer", 7);
    clear_wire();
    open();
    idle(400);
    const auto r = [&](const char* name) { return "or:" + address(QLatin1String(name)); };
    const QString ptr = "ow:" + address(QStringLiteral("posi_bus0_pointer")) + ":";
    QStringList expected{r("posi_bus0_pointer")};
    for (const char* set : {"0000003E", "0000003F"}) {
        expected << ptr + set;
        for (const char* name : {"posi_bus0_x_end_h", "posi_bus0_v_max", "posi_bus0_a_acc", "posi_bus0_a_dec",
                                 "posi_bus0_start_delay", "posi_bus0_a_acc_jerkfree", "posi_bus0_ctrl"})
            expected << r(name);
    }
    expected << ptr + "00000007";
    QStringList pass;
    for (const char* name : {"ssel_n_act_disp", "ssel_n_ref", "currc_i_q_act", "psel_x_act", "currc_iit_mot_level",
                             "currc_iit_pwr_level", "ioh_uzk_volt"})
        pass << r(name);
    const QStringList lines = wire();
    ASSERT_GE(lines.size(), expected.size() + 3 * pass.size()) << lines.join(' ').toStdString();
    while (expected.size() < lines.size())
        expected << pass;
    EXPECT_EQ(lines, expected.mid(0, lines.size()));
}

TEST_F(IstwertZubaTest, OfflineNothingIsReadAndThePointerStays)
{
    g.param_mode = TGlob::param_offline;
    open();
    idle(40);
    EXPECT_EQ(wire(), QStringList());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Actual values not available!"));
    EXPECT_EQ(dlg->height(), 0);
}

}  // namespace
}  // namespace tvx::test
