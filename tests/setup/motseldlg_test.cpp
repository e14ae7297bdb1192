// The motor selection on real widgets against the drive emulator: the list from "motor.ini",
// the display, the write of every motor object in order with the converted values, the
// verification by read-back, the commissioning bits and the refusal of unusable entries.
#include "setup/motseldlg.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/textfile.h"
#include "emulator/writedeviation.h"
#include "setup/setupopeners.h"
#include "platform/messageservice.h"
#include "support/drivewindow.h"
#include "support/faultmodels.h"
#include "ui/openers.h"
#include "ui/tasklist.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <map>

namespace tvx::test {
namespace {

// Addresses of the motor objects in the object catalogue.
const std::pair<const char*, const char*> k_addresses[] = {
    {"0683", "eeval_enc_polp_num"}, {"0600", "enc_config"},        {"0117", "currc_i_max"},
    {"0116", "currc_i_nom"},        {"0A05", "srvc_torque_const"}, {"0684", "eeval_enc_phi_offs"},
    {"0200", "spdc_n_ref_lim_pos"}, {"0118", "currc_ctrl_gain_q"}, {"0119", "currc_ctrl_time_q"},
    {"0A0D", "srvc_u_nenn_mot"},    {"0A0E", "srvc_nenn_mot_speed"}, {"080C", "ioh_r_mot"},
    {"080D", "ioh_l_mot"},          {"0201", "spdc_ctrl_gain"},    {"0206", "spdc_ctrl_time"},
    {"0A00", "srvc_commiss_state"},
};

// The limits the program read from the drive at connection (those of the catalogue).
const std::tuple<const char*, qint32, qint32> k_limits[] = {
    {"eeval_enc_polp_num", 1, 64},          {"currc_i_max", 0, 655360},      {"currc_i_nom", 0, 327680},
    {"srvc_torque_const", 1, 409600},       {"eeval_enc_phi_offs", -2147483647, 2147483647},
    {"spdc_n_ref_lim_pos", -24576000, 24576000}, {"currc_ctrl_gain_q", 0, 65536000},
    {"currc_ctrl_time_q", 0, 100000000},    {"srvc_u_nenn_mot", 0, 52428800}, {"srvc_nenn_mot_speed", 0, 49152000},
    {"ioh_r_mot", 0, 256000},               {"ioh_l_mot", 0, 1677721600},    {"spdc_ctrl_gain", 0, 65536000},
    {"spdc_ctrl_time", 0, 100000000},
};

QString object_at(const QString& address)
{
    for (const auto& [adr, name] : k_addresses)
        if (address.compare(QLatin1String(adr), Qt::CaseInsensitive) == 0)
            return QLatin1String(name);
    return QStringLiteral("?") + address;
}

// The objects written, in order, with their values.
std::vector<std::pair<QString, qint32>> writes_of(const QStringList& lines)
{
    std::vector<std::pair<QString, qint32>> out;
    for (const QString& l : lines) {
        if (!l.startsWith(QStringLiteral("ow:"), Qt::CaseInsensitive))
            continue;
        const QStringList parts = l.split(QLatin1Char(':'));
        const QString adr = parts.value(1).right(4);
        out.emplace_back(object_at(adr), static_cast<qint32>(parts.value(2).toUInt(nullptr, 16)));
    }
    return out;
}

const char* const k_motors =
    "[motor_000]\r\nname=<b>Resolver 60</b>\r\nencoder=Resolver\r\npole_number=8\r\nw_offset_d10=0\r\n"
    "i_nenn_mA=1900\r\ni_max_mA=5700\r\nn_max=4500\r\nk_nm_per_A_1000=520\r\nphase_index=right\r\n"
    "u_nenn_mot=230\r\nnenn_mot_speed=4500\r\nr_mot_0p1mOhm=41000\r\nl_mot_0p01mH=1460\r\n"
    "currc_p=91750\r\ncurrc_i=6000\r\nspdc_p=52429\r\nspdc_i=80000\r\n"
    "[motor_001]\r\nname=SinCos big\r\nencoder=SinCos\r\npole_number=10\r\nw_offset_d10=-300\r\n"
    "i_nenn_mA=4800\r\ni_max_mA=2000\r\nn_max=3000\r\nk_nm_per_A_1000=1050\r\nphase_index=left\r\n"
    "u_nenn_mot=400\r\nnenn_mot_speed=3000\r\nr_mot_0p1mOhm=9200\r\nl_mot_0p01mH=760\r\n"
    "currc_p=131072\r\ncurrc_i=8000\r\nspdc_p=98304\r\nspdc_i=100000\r\n"
    "[motor_002]\r\nname=No encoder\r\npole_number=4\r\nw_offset_d10=900\r\n"
    "i_nenn_mA=700\r\ni_max_mA=2100\r\nn_max=3000\r\nk_nm_per_A_1000=0\r\nk_nm_per_A_100=0\r\n"
    "u_nenn_mot=48\r\nnenn_mot_speed=3000\r\nr_mot_0p1mOhm=21000\r\nl_mot_0p01mH=950\r\n"
    "currc_p=52429\r\ncurrc_i=3000\r\nspdc_p=19661\r\nspdc_i=50000\r\n"
    "[motor_003]\r\nname=Zero speed\r\nencoder=Resolver\r\npole_number=6\r\ni_nenn_mA=1000\r\ni_max_mA=3000\r\n"
    "n_max=0\r\n"
    "[motor_004]\r\nname=Lower case\r\nencoder=resolver\r\npole_number=6\r\nw_offset_d10=100\r\n"
    "i_nenn_mA=1000\r\ni_max_mA=3000\r\nn_max=3000\r\n"
    "currc_p=65536\r\ncurrc_i=5000\r\nspdc_p=32768\r\nspdc_i=70000\r\n";

class MotselTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_setup_openers();
        g.prog_folder = dir.path() + QLatin1Char('/');
        write_motors(k_motors);
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.phys_units_neu->set_input_max_n_raw(3000 * 4096);
        // The emulated drive: 5 A nominal, 10 A maximum (peak).
        g.servo_info = std::make_unique<TServoInformation>(dir.filePath(QStringLiteral("motor.ini")));
        g.servo_info->set_i_nom_dev(327680);
        g.servo_info->set_i_max_dev(655360);
        for (const auto& [name, lo, hi] : k_limits) {
            g.set_borderlimits_lw(QLatin1String(name), static_cast<std::uint32_t>(lo), false);
            g.set_borderlimits_lw(QLatin1String(name), static_cast<std::uint32_t>(hi), true);
        }
        set_drive(QStringLiteral("enc_config"), 0x00030106);  // bits the selection must keep
        set_drive(QStringLiteral("srvc_commiss_state"), 0x40100);
    }

    void write_motors(const char* text)
    {
        QFile f(dir.filePath(QStringLiteral("motor.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    TMotselDlg* open()
    {
        EXPECT_TRUE(open_task(QStringLiteral("motsel")));
        auto* w = qobject_cast<TMotselDlg*>(tasks.find(QStringLiteral("motsel")));
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(run_until([w] { return w->get_state() == prog_update; }));
        }
        return w;
    }

    void choose(TMotselDlg* w, int index)
    {
        w->cb_motor->setCurrentIndex(index);
        w->cb_motorChange();
    }
};

TEST_F(MotselTest, ListShowsNamesAsPlainTextAndNothingIsShownUntilChosen)
{
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->cb_motor->count(), 5);
    EXPECT_EQ(w->cb_motor->itemText(0), QStringLiteral("<b>Resolver 60</b>"));
    EXPECT_EQ(w->cb_motor->currentIndex(), 0);
    EXPECT_TRUE(w->lab1_encoder->text().isEmpty());
    EXPECT_FALSE(w->OKBtn->isEnabled());
    EXPECT_TRUE(w->cb_motor->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Motor selection"));
    EXPECT_EQ(w->gb_motdata->title(), QStringLiteral("Motor data:"));
    EXPECT_EQ(w->lab_currc_p->text(), QStringLiteral("Current controller Gain:"));
    // Only the encoder configuration word was read.
    ASSERT_EQ(wire().size(), 1);
    EXPECT_TRUE(wire()[0].startsWith(QStringLiteral("or:")));
}

TEST_F(MotselTest, DisplayFormats)
{
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 1);
    EXPECT_TRUE(w->OKBtn->isEnabled());
    EXPECT_EQ(w->lab1_encoder->text(), QStringLiteral("SinCos "));
    EXPECT_EQ(w->lab1_pole_number->text(), QStringLiteral("10 "));
    EXPECT_EQ(w->lab1_w_offset_d10->text(), QStringLiteral("-30.0° "));
    EXPECT_FALSE(w->lab1_w_offset_d10->isHidden());
    EXPECT_EQ(w->lab1_i_nenn->text(), QStringLiteral("4.80 A "));
    EXPECT_EQ(w->lab1_i_max->text(), QStringLiteral("2.00 A "));
    EXPECT_EQ(w->lab1_n_max->text(), QStringLiteral("3000 r/min "));
    EXPECT_EQ(w->lab1_nm_per_a->text(), QStringLiteral("1.050 Nm/A "));
    EXPECT_EQ(w->lab1_phase_index->text(), QStringLiteral("left "));
    EXPECT_EQ(w->lab1_u_mot->text(), QStringLiteral("400 V "));
    EXPECT_EQ(w->lab1_leerlauf->text(), QStringLiteral("3000 r/min "));
    EXPECT_EQ(w->Lab1_r_mot->text(), QStringLiteral("0.92 Ohm "));
    EXPECT_EQ(w->Lab1_l_mot->text(), QStringLiteral("7.600 mH "));
    EXPECT_EQ(w->lab1_currc_p->text(), QStringLiteral("2.00 "));
    EXPECT_EQ(w->lab1_currc_i->text(), QStringLiteral("0.80 ms "));
    EXPECT_EQ(w->lab1_spdc_p->text(), QStringLiteral("1.50 "));
    EXPECT_EQ(w->lab1_spdc_i->text(), QStringLiteral("10.00 ms "));
    // A motor without an offset encoder hides the offset.
    choose(w, 2);
    EXPECT_TRUE(w->lab1_w_offset_d10->isHidden());
    EXPECT_TRUE(w->lab_w_offset_d10->isHidden());
    // Nothing went to the drive.
    EXPECT_EQ(wire().size(), 1);
}

// Expected values worked by hand: currents sqrt(2) x A x 65536 (rms to peak, clipped to the
// device's 3.5355 A rms nominal and 7.0711 A rms maximum first, truncated to mA), speeds
// r/min x 4096, torque Nm/A x 4096, offset degrees x (2^31 - 1) / 180, voltage V x 65536,
// resistance ohm x 256, inductance H x 2^24.
TEST_F(MotselTest, AcceptWritesEveryObjectInOrderWithConvertedValues)
{
    struct Case {
        int index;
        std::vector<std::pair<QString, qint32>> writes;
    };
    const Case cases[] = {
        {0,
         {{"eeval_enc_polp_num", 4},
          {"enc_config", 0x00030107},  // right: bit 0 set; resolver: bit 12 clear
          {"currc_i_max", 528287},     // 5.7 A: 8.06102 A peak
          {"currc_i_nom", 176096},     // 1.9 A: 2.68701 A peak
          {"srvc_torque_const", 2130},  // 0.52 x 4096 = 2129.92
          {"eeval_enc_phi_offs", 0},
          {"spdc_n_ref_lim_pos", 18432000},
          {"currc_ctrl_gain_q", 91750},
          {"currc_ctrl_time_q", 6000},
          {"srvc_u_nenn_mot", 15073280},
          {"srvc_nenn_mot_speed", 18432000},
          {"ioh_r_mot", 1050},          // 4.1 ohm x 256 = 1049.6
          {"ioh_l_mot", 244947},        // 14.6 mH x 2^24 = 244947.0
          {"spdc_ctrl_gain", 52429},
          {"spdc_ctrl_time", 80000}}},
        {1,
         {{"eeval_enc_polp_num", 5},
          {"enc_config", 0x00031106},  // left: bit 0 clear; not a resolver: bit 12 set
          {"currc_i_max", 327631},     // both 3.535 A (nominal, truncated): 4.99930 A peak
          {"currc_i_nom", 327631},
          {"srvc_torque_const", 4301},  // 1.05 x 4096 = 4300.8
          {"eeval_enc_phi_offs", -357913941},
          {"spdc_n_ref_lim_pos", 12288000},
          {"currc_ctrl_gain_q", 131072},
          {"currc_ctrl_time_q", 8000},
          {"srvc_u_nenn_mot", 26214400},
          {"srvc_nenn_mot_speed", 12288000},
          {"ioh_r_mot", 236},           // 0.92 x 256 = 235.52
          {"ioh_l_mot", 127507},        // 7.6 mH x 2^24 = 127506.8
          {"spdc_ctrl_gain", 98304},
          {"spdc_ctrl_time", 100000}}},
        {2,
         {{"eeval_enc_polp_num", 2},
          {"enc_config", 0x00031107},  // no encoder name: bit 12 set; no offset written
          {"currc_i_max", 194632},     // 2.1 A: 2.96985 A peak
          {"currc_i_nom", 64877},      // 0.7 A: 0.98995 A peak
          {"srvc_torque_const", 4},    // no torque constant: 0.001 Nm/A
          {"spdc_n_ref_lim_pos", 12288000},
          {"currc_ctrl_gain_q", 52429},
          {"currc_ctrl_time_q", 3000},
          {"srvc_u_nenn_mot", 3145728},
          {"srvc_nenn_mot_speed", 12288000},
          {"ioh_r_mot", 538},           // 2.1 x 256 = 537.6
          {"ioh_l_mot", 159384},        // 9.5 mH x 2^24 = 159383.55
          {"spdc_ctrl_gain", 19661},
          {"spdc_ctrl_time", 50000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        set_drive(QStringLiteral("srvc_commiss_state"), 0x40100);
        TMotselDlg* w = open();
        ASSERT_NE(w, nullptr);
        choose(w, c.index);
        clear_wire();
        glob_env->resets.clear();
        g.motor_written = false;
        // Motors slower than the speed input limit lower it, with one message per Accept.
        g.phys_units_neu->set_input_max_n_raw(4500 * 4096);
        if (c.index != 0)
            boxes.expect(QStringLiteral("The input limits are adapted to the maximum motor speed!"));
        QTest::mouseClick(w->OKBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed(QStringLiteral("motsel"))) << wire().join(" ").toStdString();
        EXPECT_EQ(writes_of(wire()).size(), c.writes.size() + 1);
        auto got = writes_of(wire());
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), std::make_pair(QStringLiteral("srvc_commiss_state"), qint32{0x4017F}));
        got.pop_back();
        EXPECT_EQ(got, c.writes);
        for (const auto& [name, value] : c.writes)
            EXPECT_EQ(drive_value(name), value) << name.toStdString();
        EXPECT_EQ(drive_value(QStringLiteral("srvc_commiss_state")), 0x4017F);
        EXPECT_EQ(g.commiss_state, 0x4017Fu);
        EXPECT_TRUE(g.motor_written);
        EXPECT_EQ(boxes.shown_texts().size(), c.index == 0 ? 0 : 1) << boxes.shown_texts().join(" | ").toStdString();
        boxes.clear();
        for (const char* t : {"stromreg", "drehdlg", "winkldlg", "Securitydlg", "sollvor"})
            EXPECT_TRUE(glob_env->resets.contains(QLatin1String(t))) << t;
        EXPECT_EQ(glob_env->resets.contains(QStringLiteral("limits")), c.index != 0);
        EXPECT_EQ(g.phys_units_neu->get_input_max_n_raw(), (c.index == 0 ? 4500 : 3000) * 4096);
    }
}

// The drive keeps other values than two of the motor's: the motor is not taken, its rows
// are named, and what it wrote goes back (the two the drive will not take back are named too).
TEST_F(MotselTest, VerificationMismatchListsEveryDifferenceAndSetsNoBits)
{
    auto* deviation = drive.model<emu::WriteDeviation>();
    ASSERT_NE(deviation, nullptr);
    deviation->keep_instead(QStringLiteral("currc_i_nom"), 1000);
    deviation->keep_instead(QStringLiteral("ioh_l_mot"), 7);
    const qint32 pole_pairs = drive_value(QStringLiteral("eeval_enc_polp_num"));
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 1);
    boxes.expect(QStringLiteral("The motor \"SinCos big\" was not taken: the drive did not take Rated current, rms "
                                "value, Stator inductance."));
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed() && !w->busy(); }));
    idle(20);
    ASSERT_EQ(boxes.shown_texts().size(), 1);
    const QString said = boxes.shown_texts().front();
    EXPECT_FALSE(said.contains(QLatin1String("TMotsel"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("Stator inductance: "))) << said.toStdString();
    EXPECT_EQ(drive_value(QStringLiteral("eeval_enc_polp_num")), pole_pairs);
    EXPECT_TRUE(w->cb_motor->refused());
    EXPECT_EQ(drive_value(QStringLiteral("srvc_commiss_state")), 0x40100);
    for (const auto& [name, value] : writes_of(wire()))
        EXPECT_NE(name, QStringLiteral("srvc_commiss_state"));
    // The window stays open for another try or Quit.
    EXPECT_TRUE(w->OKBtn->isEnabled());
    deviation->clear();
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
}

// The motor is one change: the drive refuses any one of its writes (plainly, or behind a stray
// "OK!" that the window takes for the write's answer, so the refusal comes one answer late).
// Nothing of the motor is written after the refusal is seen, everything it wrote goes back, the
// drive ends on the motor it had, the user is told by the rows' captions, and the step is not
// confirmed.
TEST_F(MotselTest, ARefusedWriteOfTheMotorPutsBackEverythingItWrote)
{
    // Every value of the motor differs from the drive's (else a refused write leaves the drive
    // holding the motor's value, and the motor is taken whole).
    set_drive(QStringLiteral("spdc_n_ref_lim_pos"), 1000);
    std::map<QString, qint32> start;
    for (const auto& [a, o] : k_addresses)
        start[QLatin1String(o)] = drive_value(QLatin1String(o));
    for (const auto& [adr, name] : k_addresses) {
        if (QLatin1String(name) == QLatin1String("srvc_commiss_state"))
            continue;
        for (const bool late : {false, true}) {
            SCOPED_TRACE(std::string(name) + (late ? " behind a stray OK" : " refused"));
            // Each case on the drive as it was before the first.
            for (const auto& [o, v] : start)
                set_drive(o, v);
            const std::map<QString, qint32> before = start;
            TMotselDlg* w = open();
            ASSERT_NE(w, nullptr);
            choose(w, 1);
            auto refusing = std::make_unique<RefusedBehindLateOk>(drive, QStringLiteral("ow:") + address(QLatin1String(name)),
                                                                  1, late ? 1 : 0);
            RefusedBehindLateOk* model = refusing.get();
            drive.add_model(std::move(refusing));
            boxes.clear();
            boxes.allow(QStringLiteral("The motor \"SinCos big\" was not taken"));
            boxes.allow(QStringLiteral("The input limits are adapted"));
            clear_wire();
            g.phys_units_neu->set_input_max_n_raw(4500 * 4096);
            QTest::mouseClick(w->OKBtn, Qt::LeftButton);
            ASSERT_TRUE(run_until([&] { return !w->busy(); }, 20000)) << wire().join(" ").toStdString();
            idle(20);
            EXPECT_GT(model->refusals, 0);
            // A refused write of what the drive held already leaves it holding the whole motor.
            bool meant_held = false;
            for (const auto& [o, v] : writes_of(wire()))
                meant_held = meant_held || (o == QLatin1String(name) && v == before.at(o));
            if (meant_held) {
                QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
                run_until_closed(QStringLiteral("motsel"));
                continue;
            }
            for (const auto& [o, old] : before)
                EXPECT_EQ(drive_value(o), old) << o.toStdString() << " " << wire().join(" ").toStdString();
            const QString said = boxes.shown_texts().join(QLatin1Char('|'));
            EXPECT_TRUE(said.contains(QLatin1String("The drive holds the motor values it held before."))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("TMotsel"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String(name))) << said.toStdString();
            EXPECT_TRUE(w->cb_motor->refused());
            EXPECT_TRUE(w->OKBtn->isEnabled());
            // A motor not taken changes no input limit.
            EXPECT_EQ(g.phys_units_neu->get_input_max_n_raw(), 4500 * 4096);
            QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
            ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
        }
    }
}

// The encoder configuration and the commissioning word are shared with other windows: each is
// read fresh right before its write and only the selection's bits change; a read the drive
// refuses writes nothing.
TEST_F(MotselTest, SharedWordsAreReadFreshAndARefusedReadWritesNothing)
{
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 0);
    // Another window changes both words after the selection opened.
    set_drive(QStringLiteral("enc_config"), 0x00070106 | 0x1000);
    set_drive(QStringLiteral("srvc_commiss_state"), 0x40300);
    drive.set_error_answer(QStringLiteral("srvc_commiss_state"), emu::rc_absent, 1);
    clear_wire();
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return !w->busy(); }));
    EXPECT_TRUE(w->OKBtn->isEnabled());
    const QStringList lines = wire();
    const QString enc = address(QStringLiteral("enc_config"));
    const qsizetype enc_write = lines.indexOf(QStringLiteral("ow:%1:%2").arg(enc, QStringLiteral("00070107")));
    ASSERT_GT(enc_write, 0) << lines.join(" ").toStdString();
    EXPECT_EQ(lines[enc_write - 1], QStringLiteral("or:") + enc);
    // The refused read of the commissioning word: nothing written over it.
    const QString commiss = address(QStringLiteral("srvc_commiss_state"));
    EXPECT_EQ(lines.constLast(), QStringLiteral("or:") + commiss);
    for (const auto& [name, value] : writes_of(lines))
        EXPECT_NE(name, QStringLiteral("srvc_commiss_state"));
    EXPECT_EQ(drive_value(QStringLiteral("srvc_commiss_state")), 0x40300);
    // The window stays open; a second Accept confirms the step over the drive's present word.
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
    EXPECT_EQ(drive_value(QStringLiteral("srvc_commiss_state")), 0x4037F);
    EXPECT_EQ(drive_value(QStringLiteral("enc_config")), 0x00070107);
}

TEST_F(MotselTest, UnusableEntriesAreRefusedAndNothingIsWritten)
{
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    const qint32 limit = g.phys_units_neu->get_input_max_n_raw();
    boxes.expect(QStringLiteral("Motor \"Zero speed\" (motor_003) cannot be written: the maximum speed is not positive"));
    choose(w, 3);
    EXPECT_FALSE(w->OKBtn->isEnabled());
    // Accept anyway (a stale press): refused again, nothing written, the speed limit kept.
    boxes.expect(QStringLiteral("Zero speed"));
    w->OKBtnClick();
    idle(20);
    EXPECT_TRUE(writes_of(wire()).empty());
    EXPECT_EQ(g.phys_units_neu->get_input_max_n_raw(), limit);

    // A motor read again after the file lost it is not offered for writing.
    write_motors("[motor_000]\r\nname=Only one\r\nn_max=100\r\n");
    boxes.expect(QStringLiteral("motor_004"));
    choose(w, 4);
    EXPECT_FALSE(w->OKBtn->isEnabled());
    EXPECT_TRUE(w->lab1_encoder->text().isEmpty());
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
    EXPECT_TRUE(writes_of(wire()).empty());
}

TEST_F(MotselTest, LowerCaseResolverIsNoOffsetEncoder)
{
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 4);
    EXPECT_TRUE(w->lab1_w_offset_d10->isHidden());
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
    const auto got = writes_of(wire());
    EXPECT_EQ(got.size(), 15u);  // fourteen motor objects and the commissioning word
    for (const auto& [name, value] : got)
        EXPECT_NE(name, QStringLiteral("eeval_enc_phi_offs"));
    EXPECT_TRUE(drive_value(QStringLiteral("enc_config")) & 0x1000);
}

TEST_F(MotselTest, RangeErrorInTheFileEndsTheListWithAMessage)
{
    write_motors("[motor_000]\r\nname=Good\r\n[motor_001]\r\nname=Bad\r\ni_max_mA=-1\r\n");
    boxes.expect(QStringLiteral("Range check error: file \"motor.ini\", motor motor_001, key \"i_max_mA\""));
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cb_motor->count(), 1);
}

TEST_F(MotselTest, CancelDuringTheSequenceLetsItRunToTheEnd)
{
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 2);
    QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    idle(6);  // the write sequence has started
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
    EXPECT_EQ(writes_of(wire()).size(), 15u);  // fourteen objects and the commissioning word
    EXPECT_EQ(drive_value(QStringLiteral("srvc_commiss_state")), 0x4017F);
}

TEST_F(MotselTest, EveryShippedMotorIsWrittenAndVerifiedOnTheEmulatedDrive)
{
    QFile::remove(dir.filePath(QStringLiteral("motor.ini")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TVX_SOURCE_DATA_DIR "/motor.ini"), dir.filePath(QStringLiteral("motor.ini"))));
    boxes.allow(QStringLiteral("The input limits are adapted"));
    const int count = [&] {
        TMotselDlg* w = open();
        const int n = w ? w->cb_motor->count() : 0;
        if (w)
            w->CancelBtnClick();
        EXPECT_TRUE(run_until_closed(QStringLiteral("motsel")));
        return n;
    }();
    ASSERT_GE(count, 5);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        set_drive(QStringLiteral("srvc_commiss_state"), 0);
        TMotselDlg* w = open();
        ASSERT_NE(w, nullptr);
        choose(w, i);
        ASSERT_TRUE(w->OKBtn->isEnabled());
        QTest::mouseClick(w->OKBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
        // Verified without a difference: the motor steps are marked done.
        EXPECT_EQ(drive_value(QStringLiteral("srvc_commiss_state")), 0x7F);
    }
}

TEST_F(MotselTest, CancelClosesWithoutDriveTraffic)
{
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 0);
    clear_wire();
    QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed(QStringLiteral("motsel")));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(MotselTest, F1OpensTheHelpTopic)
{
    std::uint32_t topic = 0;
    set_help_handler([&](std::uint32_t t) { topic = t; });
    TMotselDlg* w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_F1);
    set_help_handler({});
    EXPECT_EQ(topic, 100u);
}

}  // namespace
}  // namespace tvx::test
