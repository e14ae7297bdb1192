// The expert bit display on real widgets against the drive emulator: the rows' halves in both
// number formats, the hidden processor-time row, the free object (search, sign display, new
// value), and the settings kept through the global state.
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "diag/bitanzeige.h"
#include "diag/diagopeners.h"
#include "support/drivewindow.h"
#include "ui/indicators.h"
#include "ui/input32.h"
#include "ui/openers.h"
#include "ui/tasklist.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace tvx::test {
namespace {

class BitanzeigeTest : public DriveWindowTest {
public:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        register_diag_openers();
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
    }

    TForm_Bitanzeige* window() const
    {
        return dynamic_cast<TForm_Bitanzeige*>(tasks.find(QStringLiteral("bitanzeige")));
    }
    TForm_Bitanzeige* open()
    {
        open_task(QStringLiteral("bitanzeige"));
        TForm_Bitanzeige* w = window();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // One pass of the whole cycle (rows, processor time, new value, free object).
    void full_pass(TForm_Bitanzeige* w)
    {
        ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update && w->what_ctr == 100; }));
        ASSERT_TRUE(run_until([&] { return w->what_ctr != 100; }));
        ASSERT_TRUE(run_until([&] { return w->what_ctr == 100; }));
    }
    // Opens the window with the free object at `number`, shown as `name`, and its direct input
    // in hexadecimal.
    TForm_Bitanzeige* open_with_input(int number, const char* name)
    {
        TForm_Bitanzeige* w = open();
        EXPECT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
        w->ucb_spy_comm_obj->setChecked(true);
        w->in_spy_comm_obj->set_Value(number);
        EXPECT_TRUE(run_until([&] { return w->Lab_spy_comm_obj->text() == QLatin1String(name); }));
        w->rb_new_hex->setChecked(true);
        full_pass(w);
        EXPECT_TRUE(w->in_new_val->isVisibleTo(w));
        return w;
    }
    TForm_Bitanzeige::Row& row(TForm_Bitanzeige* w, int n) { return w->rows[static_cast<std::size_t>(n - 1)]; }
    // Opens the window with the free object at `number` (shown as `name`) and its direct input
    // set up, the window shown and active as after the user's click on it.
    TForm_Bitanzeige* open_shown(int number, const char* name)
    {
        TForm_Bitanzeige* w = open();
        EXPECT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
        w->ucb_spy_comm_obj->setChecked(true);
        w->in_spy_comm_obj->set_Value(number);
        EXPECT_TRUE(run_until([&] { return w->Lab_spy_comm_obj->text() == QLatin1String(name) && w->input_ready(); }));
        w->show();
        w->window()->activateWindow();
        QApplication::setActiveWindow(w->window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w->window()));
        return w;
    }
    // The user clicks into a field, selects what it holds, types and presses Enter.
    static void type_into(QWidget* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, field);
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused, text);
        QTest::keyClick(focused, Qt::Key_Return);
    }
    void expect_nothing_written() const
    {
        for (const QString& line : wire())
            EXPECT_FALSE(line.startsWith("ow:")) << line.toStdString();
    }
    double speed_factor() const { return g.phys_units_neu->get_factor(u_speed); }
};

TEST_F(BitanzeigeTest, RowsShowTheirHalvesInBothFormats)
{
    set_drive("seqc_opmode", (1 << 20) | (1 << 4) | (1 << 1));
    TForm_Bitanzeige* w = open();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    row(w, 19).check->setChecked(true);
    row(w, 20).check->setChecked(true);
    w->rb_binary->setChecked(true);
    full_pass(w);
    EXPECT_EQ(row(w, 19).panel->text(), "0000 0000 0001 0000");
    EXPECT_EQ(row(w, 20).panel->text(), "0000 0000 0001 0010");
    EXPECT_TRUE(w->findChild<QLabel*>("lab_bit15_2")->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QLabel*>("Lab_hex2")->isVisibleTo(w));

    w->rb_hexdec->setChecked(true);
    full_pass(w);
    EXPECT_EQ(row(w, 19).panel->text(), "0x10    =     16");
    EXPECT_EQ(row(w, 20).panel->text(), "0x12    =     18");
    EXPECT_FALSE(w->findChild<QLabel*>("lab_bit15_2")->isVisibleTo(w));
    EXPECT_TRUE(w->findChild<QLabel*>("Lab_hex2")->isVisibleTo(w));
    EXPECT_EQ(w->findChild<QLabel*>("Lab_hex2")->text(), "hex.");
    // An unchecked row is neither shown nor read.
    EXPECT_FALSE(row(w, 1).panel->isVisibleTo(w));
    clear_wire();
    full_pass(w);
    EXPECT_FALSE(wire().contains("or:0F00"));
}

// The first and last rows of ink of a label, in the coordinates of `box`.
std::pair<int, int> ink_rows(QLabel* label, QWidget* box)
{
    const QImage img = label->grab().toImage();
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    const int top = label->mapTo(box, QPoint(0, 0)).y();
    return {first < 0 ? -1 : top + first * label->height() / std::max(1, img.height()),
            last < 0 ? -1 : top + last * label->height() / std::max(1, img.height())};
}

// "Bit 15" and "Bit 0" stand over the digits, their letters on one height.
TEST_F(BitanzeigeTest, BitHeadingsStandAtOneHeightOverTheDigits)
{
    TForm_Bitanzeige* w = open();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    w->rb_binary->setChecked(true);
    row(w, 19).check->setChecked(true);
    full_pass(w);
    w->show();
    QCoreApplication::processEvents();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        auto* bit15 = w->findChild<QLabel*>(QStringLiteral("lab_bit15_%1").arg(n));
        auto* bit0 = w->findChild<QLabel*>(QStringLiteral("lab_bit0_%1").arg(n));
        ASSERT_TRUE(bit15 && bit0);
        ASSERT_TRUE(bit15->isVisible() && bit0->isVisible());
        QWidget* box = bit15->parentWidget();
        const auto a = ink_rows(bit15, box);
        const auto b = ink_rows(bit0, box);
        ASSERT_GE(a.first, 0);
        // One baseline (no letter of either reaches below it), and the same top within a pixel.
        EXPECT_EQ(a.second, b.second);
        EXPECT_NEAR(a.first, b.first, 1);
        EXPECT_LT(bit15->geometry().right(), bit0->geometry().left());
    }
    // Over the digits of the control words' group: the panel spans from below "Bit 15" to
    // below "Bit 0".
    QWidget* panel = row(w, 19).panel;
    QWidget* box = panel->parentWidget();
    auto* bit15 = box->findChild<QLabel*>(QStringLiteral("lab_bit15_2"));
    auto* bit0 = box->findChild<QLabel*>(QStringLiteral("lab_bit0_2"));
    EXPECT_LT(bit15->geometry().bottom(), panel->geometry().top());
    EXPECT_LE(panel->geometry().left(), bit15->geometry().left() + 4);
    EXPECT_GE(panel->geometry().right(), bit0->geometry().right() - 4);
}

TEST_F(BitanzeigeTest, EnableAllAlsoReadsTheHiddenProcessorTime)
{
    TForm_Bitanzeige* w = open();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    w->but_all_checked->click();
    EXPECT_TRUE(w->ucb_main_cpu_time_remaining->isChecked());
    EXPECT_TRUE(w->ucb_spy_comm_obj->isChecked());
    for (const auto& r : w->rows)
        EXPECT_TRUE(r.check->isChecked()) << r.object;
    full_pass(w);
    for (const auto& r : w->rows)
        EXPECT_FALSE(r.panel->text().isEmpty()) << r.object;
    w->but_all_unchecked->click();
    EXPECT_FALSE(w->ucb_main_cpu_time_remaining->isChecked());
}

TEST_F(BitanzeigeTest, SignedFreeObjectAndItsSignButtons)
{
    set_drive("eeval_enc_phi_offs_2", -1);
    TForm_Bitanzeige* w = open();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    w->ucb_spy_comm_obj->setChecked(true);
    w->in_spy_comm_obj->set_Value(0x0686);
    full_pass(w);
    full_pass(w);
    EXPECT_EQ(w->Lab_spy_comm_obj->text(), "eeval_enc_phi_offs_2");
    EXPECT_EQ(w->Pan_spy_comm_obj_hex->text(), "   ffffffff (hex)");
    EXPECT_FALSE(w->plus_shown());
    EXPECT_EQ(w->Pan_spy_comm_obj_dez->text(), "         -1 (dez)");
    w->but_plus_minus->click();
    EXPECT_TRUE(w->plus_shown());
    full_pass(w);
    EXPECT_EQ(w->Pan_spy_comm_obj_dez->text(), " 4294967295 (dez)");
    // A writable object offers the direct input.
    EXPECT_TRUE(w->in_new_val->isVisibleTo(w));
}

TEST_F(BitanzeigeTest, ANumberWithoutObjectSearchesOnAndANewValueIsWritten)
{
    TForm_Bitanzeige* w = open();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    w->ucb_spy_comm_obj->setChecked(true);
    w->in_spy_comm_obj->set_Value(0x06A0);  // nothing between 0x0689 and emu_ctrl at 0x0700
    ASSERT_TRUE(run_until([&] { return w->Lab_spy_comm_obj->text() == "emu_ctrl"; }, 20000));
    EXPECT_EQ(std::lround(w->in_spy_comm_obj->Value()), 0x0700);
    full_pass(w);
    // Read-only objects get no input: rs232_stat_sum; emu_ctrl is writable.
    ASSERT_TRUE(w->in_new_val->isVisibleTo(w));
    w->rb_new_hex->setChecked(true);
    full_pass(w);
    w->in_new_val->set_Value(0x1234);
    w->in_new_val->set_changed(true);
    ASSERT_TRUE(run_until([&] { return drive_value("emu_ctrl") == 0x1234; }));

    w->in_spy_comm_obj->set_Value(0x0F00);
    ASSERT_TRUE(run_until([&] { return w->Lab_spy_comm_obj->text() == "rs232_stat_sum"; }));
    full_pass(w);
    EXPECT_FALSE(w->in_new_val->isVisibleTo(w));
}

// A value typed while another window holds the processor is written once the processor is
// free: the input keeps its change until the write was accepted.
TEST_F(BitanzeigeTest, ATypedValueIsWrittenWhenTheProcessorWasBusyAtFirst)
{
    TForm_Bitanzeige* w = open_with_input(0x0700, "emu_ctrl");
    if (HasFailure())
        return;
    const int other_window = 0;
    ASSERT_TRUE(proc.hold(&other_window));
    w->in_new_val->set_Value(0x4321);
    w->in_new_val->set_changed(true);
    idle(200);
    EXPECT_TRUE(w->in_new_val->changed());
    EXPECT_NE(drive_value("emu_ctrl"), 0x4321);
    proc.release(&other_window);
    ASSERT_TRUE(run_until([&] { return drive_value("emu_ctrl") == 0x4321; }));
    EXPECT_FALSE(w->in_new_val->changed());
}

// An address the drive has but the object table lacks: the window says the object is unknown,
// stops reading the object shown before and offers no input, so nothing typed can reach it.
TEST_F(BitanzeigeTest, AnObjectTheTableLacksIsShownAsUnknown)
{
    QByteArray table = read_file(commobj);
    ASSERT_TRUE(table.contains("adr=$0700 u"));
    table.replace("adr=$0700 u", "adr=$27F0 u");
    write_file(commobj, table);
    proc.init(QStringLiteral("00.00.01"), commobj, dir.filePath(QStringLiteral("paraset.ini")));
    set_drive("emu_enc_line_cnt", 1024);

    TForm_Bitanzeige* w = open_with_input(0x0701, "emu_enc_line_cnt");
    if (HasFailure())
        return;
    w->in_spy_comm_obj->set_Value(0x0700);
    ASSERT_TRUE(run_until([&] { return w->Lab_spy_comm_obj->text().contains("unknown"); }));
    EXPECT_EQ(w->Lab_spy_comm_obj->text(), "Object $0700 is unknown to the program");
    EXPECT_FALSE(w->in_new_val->isVisibleTo(w));
    EXPECT_FALSE(w->lab_eingabe->isVisibleTo(w));
    EXPECT_EQ(std::lround(w->in_spy_comm_obj->Value()), 0x0700);  // no search: the drive has it
    w->in_new_val->set_Value(0x99);
    w->in_new_val->set_changed(true);
    clear_wire();
    full_pass(w);
    full_pass(w);
    EXPECT_FALSE(wire().contains("or:0701"));
    expect_nothing_written();
    EXPECT_EQ(drive_value("emu_enc_line_cnt"), 1024);
}

// The number changed with Enter: from then on the direct input takes nothing until the new
// object's limits are read and its format is taken; then it shows the new object's value and
// a value typed there goes to that object in its own format.
TEST_F(BitanzeigeTest, AfterTheNumberIsChangedTheDirectInputWaitsForTheNewObject)
{
    set_drive("ioh_aout0_ko_nr", 0x0C0B);
    set_drive("spdc_n_ref_lim_pos", 12288000);
    TForm_Bitanzeige* w = open_shown(0x0805, "ioh_aout0_ko_nr");
    if (HasFailure())
        return;
    EXPECT_EQ(w->in_new_val->Viewing(), tType::Hex) << "an object without unit";
    EXPECT_TRUE(w->in_new_val->isEnabled());

    type_into(w->in_spy_comm_obj, QStringLiteral("200"));
    EXPECT_FALSE(w->in_new_val->isEnabled()) << "held at once, before the next tick";
    EXPECT_TRUE(w->in_new_val->text().isEmpty()) << w->in_new_val->text().toStdString();
    clear_wire();
    ASSERT_TRUE(run_until([&] { return w->in_new_val->isEnabled(); }));
    const QStringList seen = wire();
    EXPECT_TRUE(seen.contains(QStringLiteral("on:0200")) && seen.contains(QStringLiteral("ox:0200"))) << seen.join(' ').toStdString();
    EXPECT_EQ(w->Lab_spy_comm_obj->text(), "spdc_n_ref_lim_pos");
    EXPECT_EQ(w->in_new_val->Viewing(), tType::Fraktal);
    EXPECT_NEAR(w->in_new_val->Value(), 12288000 / speed_factor(), 0.01);

    type_into(w->in_new_val, QStringLiteral("700"));
    ASSERT_TRUE(run_until([&] { return drive_value("spdc_n_ref_lim_pos") != 12288000; }));
    EXPECT_EQ(drive_value("spdc_n_ref_lim_pos"), std::lround(700 * speed_factor()));
    EXPECT_EQ(drive_value("ioh_aout0_ko_nr"), 0x0C0B);
    EXPECT_FALSE(w->lab_new_val_refused->isVisibleTo(w));
}

// A value taken for the object shown, still waiting for the processor when the number is
// changed, is not written to either object, and the window says so.
TEST_F(BitanzeigeTest, AValueWaitingWhenTheNumberChangesIsRefusedVisibly)
{
    set_drive("ioh_aout0_ko_nr", 0x0C0B);
    set_drive("spdc_n_ref_lim_pos", 12288000);
    TForm_Bitanzeige* w = open_shown(0x0805, "ioh_aout0_ko_nr");
    if (HasFailure())
        return;
    const int other_window = 0;
    ASSERT_TRUE(proc.hold(&other_window));
    idle(5);
    type_into(w->in_new_val, QStringLiteral("123"));
    idle(20);
    type_into(w->in_spy_comm_obj, QStringLiteral("200"));
    EXPECT_TRUE(w->lab_new_val_refused->isVisibleTo(w));
    EXPECT_TRUE(w->lab_new_val_refused->text().contains(QStringLiteral("123"))) << w->lab_new_val_refused->text().toStdString();
    clear_wire();
    proc.release(&other_window);
    ASSERT_TRUE(run_until([&] { return w->input_ready() && w->Lab_spy_comm_obj->text() == "spdc_n_ref_lim_pos"; }));
    full_pass(w);
    expect_nothing_written();
    EXPECT_EQ(drive_value("ioh_aout0_ko_nr"), 0x0C0B);
    EXPECT_EQ(drive_value("spdc_n_ref_lim_pos"), 12288000);
}

// An error answer is no value: the panels stay empty in the look of a value not read with the
// refusal as their tip, the direct input stays disabled, and the next pass that reads the value shows it.
TEST_F(BitanzeigeTest, AnErrorAnswerToAReadShowsNoValue)
{
    set_drive("spdc_n_ref_lim_pos", 12288000);
    set_drive("seqc_opmode", 0x12);
    TForm_Bitanzeige* w = open_shown(0x0805, "ioh_aout0_ko_nr");
    if (HasFailure())
        return;
    row(w, 20).check->setChecked(true);
    full_pass(w);
    ASSERT_EQ(row(w, 20).panel->text(), "0x12    =     18");

    drive.set_error_answer(QStringLiteral("seqc_opmode"), 8, 1);
    ASSERT_TRUE(run_until([&] { return !row(w, 20).panel->toolTip().isEmpty(); }));
    EXPECT_TRUE(row(w, 20).panel->text().isEmpty()) << row(w, 20).panel->text().toStdString();
    EXPECT_TRUE(shows_value_unknown(row(w, 20).panel));
    EXPECT_TRUE(row(w, 20).panel->toolTip().contains("The drive refused")) << row(w, 20).panel->toolTip().toStdString();
    ASSERT_TRUE(run_until([&] { return !row(w, 20).panel->text().isEmpty(); }));
    EXPECT_EQ(row(w, 20).panel->text(), "0x12    =     18");
    EXPECT_TRUE(row(w, 20).panel->toolTip().isEmpty());
    EXPECT_FALSE(shows_value_unknown(row(w, 20).panel));

    // The existence test of the address asks as the read does: the refusal is set once the
    // window's next request is the object's read.
    w->in_spy_comm_obj->set_Value(0x0200);  // typed, not yet taken: the cycle follows the text
    ASSERT_TRUE(run_until([&] { return w->spy_object().name == "spdc_n_ref_lim_pos" && w->what_ctr == 410; }));
    drive.set_error_answer(QStringLiteral("spdc_n_ref_lim_pos"), 8, 1);
    ASSERT_TRUE(run_until([&] { return !w->Pan_spy_comm_obj_hex->toolTip().isEmpty(); }));
    for (QLabel* panel : {w->Pan_spy_comm_obj_hex, w->Pan_spy_comm_obj_dez, w->Pan_spy_comm_obj_real}) {
        EXPECT_TRUE(panel->text().isEmpty()) << panel->objectName().toStdString() << ": " << panel->text().toStdString();
        EXPECT_TRUE(shows_value_unknown(panel)) << panel->objectName().toStdString();
        EXPECT_TRUE(panel->toolTip().contains("The drive refused")) << panel->toolTip().toStdString();
    }
    EXPECT_FALSE(w->in_new_val->isEnabled());
    EXPECT_FALSE(w->input_ready());

    ASSERT_TRUE(run_until([&] { return w->input_ready(); }));
    EXPECT_EQ(w->Pan_spy_comm_obj_hex->text(), "     bb8000 (hex)");
    EXPECT_TRUE(w->Pan_spy_comm_obj_hex->toolTip().isEmpty());
    EXPECT_TRUE(w->in_new_val->isEnabled());
    EXPECT_NEAR(w->in_new_val->Value(), 12288000 / speed_factor(), 0.01);
}

TEST_F(BitanzeigeTest, SettingsComeBackAfterOk)
{
    TForm_Bitanzeige* w = open();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    row(w, 3).check->setChecked(true);
    w->rb_binary->setChecked(true);
    w->ucb_spy_comm_obj->setChecked(true);
    w->in_spy_comm_obj->set_Value(0x0700);
    w->OKBtn->click();
    ASSERT_TRUE(run_until_closed(QStringLiteral("bitanzeige")));
    const TBitDisplayOptions& b = g.bit_display_options;
    EXPECT_TRUE(b.b_bin);
    EXPECT_TRUE(b.b_spy_comm_obj);
    EXPECT_EQ(b.i_spy_comm_obj, 0x0700);

    w = open();
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update; }));
    EXPECT_TRUE(row(w, 3).check->isChecked());
    EXPECT_FALSE(row(w, 4).check->isChecked());
    EXPECT_TRUE(w->rb_binary->isChecked());
    EXPECT_EQ(std::lround(w->in_spy_comm_obj->Value()), 0x0700);
}

}  // namespace
}  // namespace tvx::test
