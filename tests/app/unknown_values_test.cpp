// The setpoint window and the status lamps on a line where every answer comes one late (the
// emulator sends each answer again after the next request; the second drive puts a stray "OK!"
// in front of every answer), with the speed setpoint's zero refused for good: the motor turns at
// 3000 r/min, the user presses Stop and answers the offer of Motor Off with Yes. The setpoint's
// entry never shows 0 while the drive holds 3000 r/min, and the output-stage lamp never shows the
// stage on once it went off and the window asked for the status twice since. On the clean line
// again, both show what the drive holds.
#include "core/phys_units_neu.h"
#include "diag/status.h"
#include "emulator/livedrive.h"
#include "positioning/sollvor.h"
#include "support/plaindrive.h"
#include "ui/indicators.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <iostream>
#include <string>

namespace tvx::test {
namespace {

constexpr qint32 rpm = 4096;

enum class Peer { emulator, plain };
struct Case {
    Peer peer;
    int gap_ms;  // the emulator: the late copy's gap; the second drive: the stray "OK!"'s gap
};

class UnknownValues : public SetupWindowTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        g.phys_units_neu->set_drehmoment_nm(false);
        g.phys_units_neu->set_input_max_n_raw(6000 * rpm);
        g.phys_units_neu->set_input_max_i(10);
        g.rs232_immediate = {true, true, true, true};
        g.set_opmode(TGlob::opmode_speed);
        if (GetParam().peer == Peer::emulator) {
            set_drive("seqc_opmode", 8);
            set_drive("spdc_sel_n_switch", 0x5530);
            set_drive("spdc_n_ref_rs232", 0);
            live = drive.model<emu::LiveDrive>();
            ASSERT_NE(live, nullptr);
            live->set_enabled(true);
            return;
        }
        use_plain_drive(plain);
        if (HasFatalFailure())
            return;
        plain.set_value(QStringLiteral("seqc_opmode"), 8);
        plain.set_value(QStringLiteral("spdc_sel_n_switch"), 0x5530);
        // The controller enabled before the program talks to the drive; its answer goes nowhere.
        plain.receive((line("ow:", QStringLiteral("rs232_kommando"), 1) + QLatin1Char('\r')).toLatin1());
        plain.poll();
        pair.host().read_all();
        ASSERT_TRUE(plain.output_stage_on());
    }
    void TearDown() override
    {
        SetupWindowTest::TearDown();
        if (GetParam().peer == Peer::plain)
            plain.detach();
    }

    bool stage_on() const { return GetParam().peer == Peer::plain ? plain.output_stage_on() : live->enabled(); }
    qint32 setpoint() const
    {
        if (GetParam().peer == Peer::plain)
            return static_cast<qint32>(plain.value(QStringLiteral("spdc_n_ref_rs232")).value_or(0));
        return drive_value(QStringLiteral("spdc_n_ref_rs232"));
    }
    // Every answer one late from now on, and the speed setpoint's writes refused for good.
    void line_one_late()
    {
        const int gap = GetParam().gap_ms;
        if (GetParam().peer == Peer::plain) {
            plain.stray_ok_before(QString(), gap, 1000000);
            plain.refuse(QStringLiteral("spdc_n_ref_rs232"), PlainDrive::k_write, -1);
            return;
        }
        drive.set_duplicate_gap_ms(gap);
        drive.set_fault_every(emu::Fault::late_duplicate, 1);
        refuse(QStringLiteral("spdc_n_ref_rs232"), QStringLiteral("w"), -1);
    }
    void line_clean()
    {
        if (GetParam().peer == Peer::plain) {
            plain.clear_faults();
            return;
        }
        drive.clear_faults();
        refuse_nothing(QStringLiteral("spdc_n_ref_rs232"));
    }
    int status_reads() const
    {
        const QString read = line("or:", QStringLiteral("rs232_stat_sum"));
        return static_cast<int>((GetParam().peer == Peer::plain ? plain.transcript() : wire()).count(read));
    }

    emu::LiveDrive* live = nullptr;
    PlainDrive plain{source_data_dir()};
};

TEST_P(UnknownValues, NoZeroWhileTheDriveTurnsAndNoOutputStageAfterMotorOff)
{
    menu_status(true);
    QPointer<TStatusDlg> status = qobject_cast<TStatusDlg*>(tasks.find(QStringLiteral("status")));
    ASSERT_TRUE(status);
    ASSERT_TRUE(menu_sollvor(3, 1));
    QPointer<TSollVorgDlg> dlg = qobject_cast<TSollVorgDlg*>(tasks.find(QStringLiteral("sollvor")));
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(run_until([&] { return window_at_rest(dlg); }));
    type(dlg->in_spdc_n, QStringLiteral("3000"));
    ASSERT_TRUE(run_until([&] { return setpoint() == 3000 * rpm && window_at_rest(dlg); }));
    ASSERT_TRUE(run_until([&] { return status->led_end->Value() && !status->led_end->unknown(); }));

    line_one_late();
    // The stop the drive keeps refusing: Motor Off; Motor Off again: no (it may have been taken).
    boxes.expect(QStringLiteral("did not confirm \"Setpoint selection RS232: Stop\""), mr_yes);
    boxes.allow(QString(), mr_no);
    QTest::mouseClick(dlg->but_stop, Qt::LeftButton, {}, QPoint(6, dlg->but_stop->height() / 2));
    int off_at = -1;  // status reads on the wire when the stage went off
    int zero_shown = 0, stage_shown = 0;
    for (int i = 0; i < 4000 && dlg && status; ++i) {
        idle(1);
        Tscrollnumber* in = dlg->in_spdc_n;
        if (!in->unread() && !in->text().isEmpty() && in->Value() == 0.0 && setpoint() != 0)
            ++zero_shown;
        if (off_at < 0 && !stage_on())
            off_at = status_reads();
        if (off_at >= 0 && status_reads() >= off_at + 2 && status->led_end->Value() && !status->led_end->unknown()) {
            if (stage_shown++ == 0 && qEnvironmentVariableIsSet("TVX_DEBUG"))
                std::cerr << log.lines.mid(log.lines.size() - 40).join("\n").toStdString() << "\n";
        }
    }
    ASSERT_TRUE(dlg && status);
    EXPECT_EQ(zero_shown, 0) << "the entry showed 0 while the drive held " << setpoint() / rpm << " r/min";
    EXPECT_GE(off_at, 0) << "Motor Off reached the drive";
    EXPECT_EQ(stage_shown, 0) << "\"Output stage active\" shown after the stage went off";
    EXPECT_EQ(setpoint(), 3000 * rpm) << "the zero refused for good";

    // On the clean line, reads in step: the drive's values.
    line_clean();
    EXPECT_TRUE(run_until([&] {
        return dlg && !dlg->in_spdc_n->unread() && dlg->in_spdc_n->Value() == 3000.0 && status &&
               !status->led_end->unknown() && !status->led_end->Value();
    }, 8000)) << "shown: \"" << dlg->in_spdc_n->text().toStdString() << "\", lamp "
              << (status->led_end->unknown() ? "unknown" : status->led_end->Value() ? "on" : "off");
}

INSTANTIATE_TEST_SUITE_P(Lines, UnknownValues,
                         ::testing::Values(Case{Peer::emulator, 20}, Case{Peer::emulator, 200}, Case{Peer::plain, 0},
                                           Case{Peer::plain, 20}, Case{Peer::plain, 200}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.peer == Peer::plain ? "second_drive" : "emulator") + "_gap" +
                                    std::to_string(info.param.gap_ms);
                         });

}  // namespace
}  // namespace tvx::test
