// The motor-temperature window against the emulated drive: the sensor bits of the I/O control
// word (only these bits change), the threshold in sixteenths of a degree, Cancel and OK.
#include "setup/temperaturdlg.h"
#include "support/faultmodels.h"
#include "ui/scrollnumber.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QPushButton>

namespace tvx::test {
namespace {

class TemperaturTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // Bits 0 and 8 belong to other windows.
        set_drive("ioh_control", 0x101 | 0x60);
        set_drive("ioh_mot_temp_max", 1920);
        set_drive("srvc_commiss_state", 0x3);
    }
    void open()
    {
        ASSERT_TRUE(menu_temperatur(0));
        dlg = qobject_cast<TForm_Temperatur*>(tasks.find("temperatur"));
        ASSERT_TRUE(dlg);
        settle();
    }
    bool at_rest()
    {
        if (!dlg || dlg->get_state() != prog_update || dlg->what_ctr != 0)
            return false;
        if (dlg->urg_sensor->is_changed() || dlg->in_temp_max->is_Changed() || dlg->ucb_analog_typ->is_changed())
            return false;
        for (bool b : dlg->reread_pending)
            if (b)
                return false;
        return true;
    }
    void settle()
    {
        idle(2);
        ASSERT_TRUE(run_until([&] { return at_rest(); }));
    }

    QPointer<TForm_Temperatur> dlg;
};

TEST_F(TemperaturTest, FirstReadShowsSensorTypeAndThreshold)
{
    open();
    EXPECT_EQ(wire().mid(0, 2), (QStringList{line("or:", "ioh_control"), line("or:", "ioh_mot_temp_max")}));
    EXPECT_EQ(dlg->windowTitle(), "Temperature monitoring");
    EXPECT_EQ(dlg->urg_sensor->ItemIndex(), 1);
    EXPECT_EQ(dlg->ucb_analog_typ->count(), 4);
    EXPECT_EQ(dlg->ucb_analog_typ->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(dlg->in_temp_max->Value(), 120.0);
    EXPECT_TRUE(dlg->in_temp_max->isEnabled());
    EXPECT_TRUE(dlg->HelpBtn->isHidden());
}

struct SensorCase {
    const char* name;
    std::uint32_t before;
    int kind;      // -1: unchanged
    int type;      // -1: unchanged
    std::uint32_t after;
};

class TemperaturSensorTest : public TemperaturTest, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(TemperaturSensorTest, ChangeWritesOnlyTheSensorBits)
{
    const SensorCase& c = GetParam();
    set_drive("ioh_control", static_cast<qint32>(c.before));
    open();
    clear_wire();
    if (c.kind >= 0) {
        dlg->urg_sensor->button(c.kind)->click();
        settle();
    }
    if (c.type >= 0) {
        dlg->ucb_analog_typ->setCurrentIndex(c.type);
        settle();
    }
    EXPECT_EQ(static_cast<std::uint32_t>(drive_value("ioh_control")), c.after);
    EXPECT_TRUE(wire().contains(line("ow:", "ioh_control", c.after)));
    EXPECT_FALSE(dlg->ucb_analog_typ->is_changed());
}

// The type list offers the four types only while an analogue sensor is chosen.
struct TypeListCase {
    const char* name;
    std::uint32_t word;
    QStringList items;
    int position;
    bool enabled;
};

class TemperaturTypeListTest : public TemperaturTest, public ::testing::WithParamInterface<TypeListCase> {};

TEST_P(TemperaturTypeListTest, ListFollowsTheSensorKind)
{
    const TypeListCase& c = GetParam();
    set_drive("ioh_control", static_cast<qint32>(c.word));
    open();
    QStringList items;
    for (int i = 0; i < dlg->ucb_analog_typ->count(); ++i)
        items << dlg->ucb_analog_typ->itemText(i);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(dlg->ucb_analog_typ->currentIndex(), c.position);
    EXPECT_EQ(dlg->ucb_analog_typ->isEnabled(), c.enabled);
}

const QStringList k_four_types{"KTY 81/82-210/220/250", "KTY 81/82-110/120/150", "KTY 83-110/120/150", "KTY 84-130/150"};

INSTANTIATE_TEST_SUITE_P(Cases, TemperaturTypeListTest,
                         ::testing::Values(TypeListCase{"NoSensor", 0x101, {"KTY 82"}, 0, false},
                                           TypeListCase{"Digital", 0x181, {"KTY 82"}, 0, false},
                                           TypeListCase{"AnalogThirdType", 0x101 | 0x40, k_four_types, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, TemperaturSensorTest,
                         ::testing::Values(SensorCase{"AnalogToDigital", 0x101 | 0x50, 2, -1, 0x101 | 0x80},
                                           SensorCase{"NoneToAnalogFirstType", 0x101, 1, -1, 0x101 | 0x60},
                                           SensorCase{"AnalogTypeChange", 0x101 | 0x60, -1, 3, 0x101 | 0x70},
                                           SensorCase{"DigitalToNone", 0x181, 0, -1, 0x101}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemperaturTest, ThresholdIsWrittenInSixteenthsAndReadBack)
{
    open();
    clear_wire();
    type(dlg->in_temp_max, "85.5");
    settle();
    EXPECT_EQ(drive_value("ioh_mot_temp_max"), 1368);
    EXPECT_EQ(wire(), (QStringList{line("ow:", "ioh_mot_temp_max", 1368), line("or:", "ioh_mot_temp_max")}));
    EXPECT_DOUBLE_EQ(dlg->in_temp_max->Value(), 85.5);
}

TEST_F(TemperaturTest, AnOpenTypeListWritesNothingUntilItCloses)
{
    open();
    dlg->show();
    clear_wire();
    dlg->ucb_analog_typ->showPopup();
    ASSERT_TRUE(dlg->ucb_analog_typ->view()->isVisible());
    dlg->ucb_analog_typ->setCurrentIndex(2);
    idle(10);
    EXPECT_TRUE(wire().isEmpty());
    dlg->ucb_analog_typ->hidePopup();
    settle();
    EXPECT_EQ(drive_value("ioh_control"), 0x101 | 0x40);
}

TEST_F(TemperaturTest, CancelWritesTheOpeningValuesBack)
{
    open();
    dlg->urg_sensor->button(2)->click();
    settle();
    type(dlg->in_temp_max, "90");
    settle();
    // Another window changes its bit meanwhile.
    set_drive("ioh_control", 0x101 | 0x80 | 0x2);
    clear_wire();
    boxes.expect("Old values are restored!");
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("temperatur"));
    EXPECT_EQ(drive_value("ioh_control"), 0x101 | 0x60 | 0x2);
    EXPECT_EQ(drive_value("ioh_mot_temp_max"), 1920);
    // The word once (read fresh for the other windows' bits), then the threshold.
    EXPECT_EQ(wire(), with_read_back({line("or:", "ioh_control"), line("ow:", "ioh_control", 0x101 | 0x60 | 0x2),
                                      line("ow:", "ioh_mot_temp_max", 1920)}));
}

TEST_F(TemperaturTest, CancelWithoutChangeClosesWithoutTraffic)
{
    open();
    clear_wire();
    dlg->CancelBtnClick();
    ASSERT_TRUE(run_until_closed("temperatur"));
    EXPECT_TRUE(wire().isEmpty());
}

TEST_F(TemperaturTest, OkSetsBit9OfTheCommissioningWord)
{
    open();
    clear_wire();
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until_closed("temperatur"));
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x203);
    EXPECT_EQ(wire(), (QStringList{line("or:", "srvc_commiss_state"), line("ow:", "srvc_commiss_state", 0x203)}));
}

// A stray "OK!" (an earlier request's late answer) passes for the answer to a write the drive
// refuses, and the refusal comes one answer late. OK first reads back what was written since
// the line was last in step, writes the difference again and, as the drive refuses it again,
// names it by its row's caption and confirms nothing: the drive keeps its value and the
// commissioning word. A value written before that the drive holds is not written again.
struct LateOkCase {
    const char* name;
    const char* refused;  // the object whose write the drive refuses
    qint64 value;         // the value it refuses
    const char* caption;  // how OK names it
    qint32 kept;          // what the drive keeps of it
};

class TemperaturLateOkTest : public TemperaturTest, public ::testing::WithParamInterface<LateOkCase> {};

TEST_P(TemperaturLateOkTest, OkReadsBackNamesTheRefusalAndConfirmsNothing)
{
    const LateOkCase& c = GetParam();
    open();
    // The analog type first, taken on a clean line.
    dlg->ucb_analog_typ->setCurrentIndex(2);
    settle();
    const qint32 control = drive_value("ioh_control");
    auto model = std::make_unique<RefusedBehindLateOk>(drive, line("ow:", QString::fromLatin1(c.refused), c.value));
    RefusedBehindLateOk* refusing = model.get();
    drive.add_model(std::move(model));
    if (QLatin1String(c.refused) == QLatin1String("ioh_mot_temp_max"))
        type(dlg->in_temp_max, "85.5");
    else
        dlg->urg_sensor->button(2)->click();
    settle();
    ASSERT_EQ(refusing->refusals, 1);
    // The window took the stray "OK!" for the drive's: no refusal is known yet.
    EXPECT_FALSE(dlg->value_refused(0) || dlg->value_refused(1));
    clear_wire();
    boxes.expect(QStringLiteral("The step is not confirmed.\nNot taken by the drive:\n") + QLatin1String(c.caption) +
                 QLatin1Char('\n'));
    dlg->OKBtnClick();
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    settle();
    EXPECT_EQ(refusing->refusals, 2);
    EXPECT_EQ(drive_value(QString::fromLatin1(c.refused)), c.kept);
    EXPECT_EQ(drive_value("srvc_commiss_state"), 0x3);
    EXPECT_FALSE(wire().contains(line("ow:", "srvc_commiss_state", 0x203)));
    EXPECT_TRUE(wire().contains(line("or:", QString::fromLatin1(c.refused))));
    if (QLatin1String(c.refused) == QLatin1String("ioh_mot_temp_max")) {
        // The type the drive holds is not written again.
        EXPECT_TRUE(wire().filter(QStringLiteral("ow:") + line("or:", "ioh_control").mid(3)).isEmpty());
        EXPECT_EQ(drive_value("ioh_control"), control);
    }
    EXPECT_TRUE(tasks.find("temperatur"));
    // The refusal stays with the value: OK names it again, without asking the drive.
    clear_wire();
    dlg->OKBtnClick();
    boxes.expect(QStringLiteral("The step is not confirmed."));
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }));
    EXPECT_TRUE(wire().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Writes, TemperaturLateOkTest,
                         ::testing::Values(LateOkCase{"Threshold", "ioh_mot_temp_max", 1368, "Temperature threshold", 1920},
                                           LateOkCase{"SensorBits", "ioh_control", 0x101 | 0x80, "Motor temperature", 0x101 | 0x40}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
