// The analog-outputs window against the emulated drive: the first read in its order, numbers
// the drive lacks repaired after the user is told, signals chosen with their scale and offset
// in the signal's unit, the search past absent numbers, the position scaling of channel 0
// with scale and mask, the scale memory in the settings file, OK right after typing, Cancel.
#include "core/device_support.h"
#include "core/globservices.h"
#include "core/inifile.h"
#include "core/phys_units_neu.h"
#include "io/analogout.h"
#include "ui/inbox.h"
#include "ui/input32.h"
#include "ui/setupwindow_testkit.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace tvx::test {
namespace {

// Mouse clicks and typed keys work the analog-outputs window against an emulated drive, and the
// tests then compare the exact order of request lines, the drive's values and the widgets. SetUp()
// loads the drive with known start values, open() starts the window and waits for its first read,
// and choose() or type() followed by rest() makes one change and lets it finish. The feature bit,
// the platform and the drive's values have to be set before open(), since the first read depends
// on them. Message boxes are announced before the action that raises them, and clear_wire() marks
// where the checked part of the transcript begins.
constexpr int k_feature12_bit = 1u << 2;

class AnalogOutTest : public SetupWindowTest {
protected:
    // The values set here are the reference for the whole suite: the first-read test expects them
    // in the window, and the Cancel test expects them back in the drive.
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function, so this stops the
        // rest from running on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The scale memory is built anew from the settings file for each test, so scales
        // remembered by one test cannot reach the next through this object.
        g.scale_amon = std::make_unique<Tscale_amon>(g.ini_name);
        set_drive("ioh_aout0_ko_nr", adr("ssel_n_act"));
        set_drive("ioh_aout1_ko_nr", adr("currc_i_q_act"));
        set_drive("ioh_aout0_scale", 1228800);
        set_drive("ioh_aout1_scale", 131072);
        // Offsets are in units of 1/65536: 6554 is about 0.1, and -65536 below is exactly -1.
        set_drive("ioh_aout0_offset", 6554);
        set_drive("ioh_aout1_offset", -65536);
        set_drive("ioh_ko_mask_amon0", 0x10000000);
        set_drive("ioh_control", 0x40);  // another window's bit
        set_drive("ioh_aout_range", 10 * 65536);
        clear_wire();
    }
    // Sets or clears just the one bit of the support word and leaves the other features as they
    // were. Call it before open(), because the window's first read has two more requests with this
    // feature.
    void feature12(bool on)
    {
        const std::uint32_t word = g.device_support->get_support_word();
        g.device_support->set_support_word(0, on ? word | k_feature12_bit : word & ~k_feature12_bit);
        // Confirms that bit 2 of word 0 really is what has_feature(12) looks at; otherwise both
        // halves of a test would run the same case unnoticed.
        ASSERT_EQ(g.has_feature(12), on);
    }
    // Looks up the object's address by name as hexadecimal text and turns it into the number that
    // the drive stores as an output's signal.
    qint32 adr(const char* name) const { return static_cast<qint32>(address(QLatin1String(name)).toUInt(nullptr, 16)); }
    // Can be called again once the window has closed, or with another channel. The window is
    // fetched from the task list by name, since the menu function hands nothing back here.
    void open(int channel = 0)
    {
        menu_analogOUT(channel);
        dlg = qobject_cast<TForm_AnOUT*>(tasks.find("analogOUT"));
        ASSERT_TRUE(dlg);
        rest();
    }
    // Until nothing runs, no input holds a change and no read-back is pending.
    void rest()
    {
        // Two passes go first, so that settled() is not asked before the window has had a turn to
        // pick up the change just made.
        idle(2);
        ASSERT_TRUE(run_until([&] { return dlg->settled(); }));
    }
    // Events are processed after the switch, so that the page is laid out before a simulated click
    // aims at one of its widgets.
    void show_page(int c)
    {
        dlg->select_page(c);
        QApplication::processEvents();
    }
    // There is no range check: c must be a valid index into ch, and a negative one would become a
    // huge index through the cast.
    TForm_AnOUT::Channel& page(int c) { return dlg->ch[static_cast<std::size_t>(c)]; }
    // Selects a signal the way a user does, by a real click on a visible button, and returns only
    // when the writes and read-backs it caused are done.
    void choose(int c, int index)
    {
        show_page(c);
        // On the round mark, where a short caption still takes the click.
        QRadioButton* b = page(c).rg_analogmon->button(index);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        // Catches a click that missed the button, which would otherwise show up later as a
        // puzzling difference on the wire.
        ASSERT_EQ(page(c).rg_analogmon->ItemIndex(), index);
        rest();
    }
    // Pads to four digits, as the wire lines have it: 0x10F becomes "010F". Longer numbers are not
    // cut.
    static QString hex4(qint32 a) { return QString::number(a, 16).toUpper().rightJustified(4, QLatin1Char('0')); }
    // An existence test is a plain read of the number itself. It is built from the number and not
    // from a name, because some of the tested numbers have no name.
    QString exists_line(qint32 a) const { return QStringLiteral("or:") + hex4(a); }
    // The drive's value is the shown value times this factor, so the tests divide by it to predict
    // a display and multiply by it to predict a write.
    double factor(int kind) const { return g.phys_units_neu->get_factor(kind); }

    // Becomes null by itself when the window is destroyed, so it does not dangle between closing
    // and the next open().
    QPointer<TForm_AnOUT> dlg;
};

// Feature 12 adds two requests to the first read: the mask of channel 0 after its offset, and a
// second read of the control word after the scales.
TEST_F(AnalogOutTest, FirstReadInItsOrderAndTheChannelsShown)
{
    for (bool f12 : {true, false}) {
        SCOPED_TRACE(f12 ? "with feature 12" : "without feature 12");
        feature12(f12);
        // The window of the previous round has left its own lines, which must not count for this
        // one.
        clear_wire();
        open();
        QStringList first{line("or:", "ioh_aout0_ko_nr"), line("or:", "ioh_aout0_offset")};
        if (f12)
            first << line("or:", "ioh_KO_mask_amon0");
        // Both signal numbers are tested for existence only after all of them have been read,
        // which is why these two lines stand behind the control word.
        first << line("or:", "ioh_aout1_ko_nr") << line("or:", "ioh_aout1_offset") << line("or:", "ioh_control")
              << exists_line(adr("ssel_n_act")) << exists_line(adr("currc_i_q_act"));
        // A scale takes three requests in a row, and channel 0 is finished before channel 1
        // begins.
        for (const char* scale : {"ioh_aout0_scale", "ioh_aout1_scale"})
            first << line("on:", scale) << line("ox:", scale) << line("or:", scale);
        if (f12)
            first << line("or:", "ioh_control");
        first << line("or:", "ioh_aout_range");
        EXPECT_EQ(wire(), first);
        EXPECT_EQ(dlg->windowTitle(), "Analog outputs");
        EXPECT_EQ(dlg->tabs->tabText(0), "Channel 0");
        EXPECT_EQ(page(0).rg_analogmon->ItemIndex(), 1);  // speed, actual value (raw)
        EXPECT_EQ(page(1).rg_analogmon->ItemIndex(), 7);  // active current, actual value
        EXPECT_EQ(page(0).in_skal->PostString(), " " + g.phys_units_neu->get_unit_string(quantity_n));
        EXPECT_NEAR(static_cast<double>(page(0).in_skal->Value()), 1228800 / factor(u_speed), 1e-9);
        EXPECT_EQ(page(1).in_skal->PostString(), " A");
        EXPECT_NEAR(static_cast<double>(page(1).in_skal->Value()), 131072 / factor(u_curr), 1e-9);
        EXPECT_EQ(page(1).in_offset->i64_value(), -65536);
        EXPECT_EQ(page(0).lab_skal->text(), "10 Volt is equal to:");
        EXPECT_FALSE(page(0).in_freeadr->isEnabled());  // only for a freely chosen object
        EXPECT_FALSE(page(0).ucb_begrenz->isChecked());
        // No box may have come up during an opening where everything fits.
        ASSERT_TRUE(boxes.all_consumed());
        QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed("analogOUT"));
        // Cancel without a change leaves the bit that belongs to another window in place.
        EXPECT_EQ(drive_value("ioh_control"), 0x40);
    }
}

// Channel 1 holds a number unknown to both sides. The window has to report it, write the null
// object exactly once, leave channel 0 alone and find nothing to repair the next time.
TEST_F(AnalogOutTest, ANumberTheDriveLacksIsRepairedOnceAfterTheUserIsTold)
{
    feature12(false);
    set_drive("ioh_aout1_ko_nr", 0x7777);  // neither the drive nor the program knows it
    // Both boxes come up during open(), so they are queued here, in the order in which they
    // appear.
    boxes.expect("Service information: 2 in TForm_AnOut.ser_update: illegal Ko-Number");
    boxes.expect("Analog output 1: the drive has no object 7777 (hex). The output is set to the null object.");
    open();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(drive_value("ioh_aout1_ko_nr"), adr("commh_null"));
    EXPECT_EQ(wire().count(line("ow:", "ioh_aout1_ko_nr", adr("commh_null"))), 1);
    const QStringList first = wire();
    // Built without a value, so as a prefix it matches a write of any number to channel 0.
    const QString write0 = line("ow:", "ioh_aout0_ko_nr");
    EXPECT_TRUE(std::none_of(first.begin(), first.end(), [&](const QString& l) { return l.startsWith(write0); }));
    // The null object is the fixed voltage: no scaling.
    EXPECT_EQ(page(1).rg_analogmon->ItemIndex(), TForm_AnOUT::k_fixed);
    EXPECT_TRUE(page(1).gb_skal->isHidden());
    EXPECT_EQ(page(1).gb_offset->title(), "Fixed voltage value");
    // Nothing left to repair at the next opening.
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    // OK and not Cancel, so that the repaired number stays in the drive for the second opening.
    ASSERT_TRUE(run_until_closed("analogOUT"));
    clear_wire();
    open();
    EXPECT_TRUE(boxes.all_consumed());
    const QStringList again = wire();
    EXPECT_TRUE(std::none_of(again.begin(), again.end(), [](const QString& l) { return l.startsWith("ow:"); }));
}

// The cases run in one open window and build on each other: each channel changes its signal twice,
// and the last choice on each is what the reopening at the end must show.
TEST_F(AnalogOutTest, ASignalChosenTakesItsScaleAndOffsetInItsOwnUnit)
{
    feature12(false);
    struct Case {
        int channel, index;
        const char* object;
        const char* unit;
        int kind;
        const char* scale;
    };
    const Case cases[] = {
        {1, 14, "ioh_uzk_volt", " V", u_volt, "100"},
        {1, 9, "currc_i_d_act", " A", u_curr, "2.5"},
        {0, 13, "posc_x_diff_32b", "", u_pos, "12"},
        {0, 12, "eeval_enc_phi", " \u00B0", u_rotor_win, "90"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        clear_wire();
        choose(c.channel, c.index);
        const QString ko = QStringLiteral("ioh_aout%1_ko_nr").arg(c.channel);
        const QString scale = QStringLiteral("ioh_aout%1_scale").arg(c.channel);
        const QString offset = QStringLiteral("ioh_aout%1_offset").arg(c.channel);
        // The number is checked with the drive, written, read back with the scale.
        EXPECT_EQ(wire(), (QStringList{exists_line(adr(c.object)), line("ow:", ko, adr(c.object)), line("on:", scale),
                                       line("ox:", scale), line("or:", ko), line("or:", scale)}));
        EXPECT_EQ(drive_value(ko), adr(c.object));
        // The unit for positions is not fixed here, so only the leading space is checked and the
        // empty unit in the table is not compared.
        if (c.kind == u_pos)
            EXPECT_TRUE(page(c.channel).in_skal->PostString().startsWith(" "));
        else
            EXPECT_EQ(page(c.channel).in_skal->PostString(), c.unit);
        clear_wire();
        type(page(c.channel).in_skal, c.scale);
        rest();
        // The same rounding to the nearest integer as the window must use, so 2.5 A is expected as
        // 2.5 times the current factor, rounded.
        const auto expected = static_cast<qint32>(std::llround(QString::fromLatin1(c.scale).toDouble() * factor(c.kind)));
        EXPECT_EQ(drive_value(scale), expected);
        EXPECT_EQ(wire(), (QStringList{line("ow:", scale, expected), line("or:", scale)}));
        type(page(c.channel).in_offset, "-1.5");
        rest();
        // -1.5 * 65536 = -98304. The offset has this fixed scaling whatever the signal's unit is.
        EXPECT_EQ(drive_value(offset), -98304);
    }
    // The choice comes back from the number at the next opening.
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("analogOUT"));
    open();
    // Index 12 was the last choice on channel 0 and index 9 the last on channel 1.
    EXPECT_EQ(page(0).rg_analogmon->ItemIndex(), 12);
    EXPECT_EQ(page(1).rg_analogmon->ItemIndex(), 9);
}

// A typed number that cannot be used sends the window searching for a neighbour. The direction
// comes from comparing the typed number with the last accepted one, so the cases depend on their
// order.
TEST_F(AnalogOutTest, ATypedNumberTheDriveLacksIsSearchedPast)
{
    feature12(false);
    const qint32 null = adr("commh_null");
    struct Case {
        const char* what;
        const char* typed;
        std::vector<qint32> absent;
        std::vector<qint32> asked;  // the existence tests, in order
        qint32 taken;
    };
    // Each case starts from the number the one before it took. 0810 lies above 080C, so 0810, 0811
    // and 0812 are asked in turn; 080B is passed over without asking the drive; after FFFE no
    // further number is tried and the null object is taken.
    const Case cases[] = {
        {"below the last number: downwards", "010F", {0x010F, 0x010E}, {0x010F, 0x010E, 0x010D}, 0x010D},
        {"the own scale object does not count", "080B", {}, {0x080C}, 0x080C},  // above 010D: upwards
        {"above the last number: upwards", "0810", {0x0810, 0x0811}, {0x0810, 0x0811, 0x0812}, 0x0812},
        {"at the end of the range: the null object", "FFFE", {}, {0xFFFE}, null},
    };
    open();
    // The free choice unlocks the number field and starts on the null object, which is the last
    // accepted number for the first case.
    choose(1, TForm_AnOUT::k_free);
    EXPECT_EQ(drive_value("ioh_aout1_ko_nr"), null);
    ASSERT_TRUE(page(1).in_freeadr->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the absent numbers of one case from carrying over into the next.
        drive.clear_faults();
        for (qint32 a : c.absent)
            drive.set_absent_address(static_cast<quint16>(a));
        clear_wire();
        type(page(1).in_freeadr, c.typed);
        rest();
        QStringList expected;
        for (qint32 a : c.asked)
            expected << exists_line(a);
        // However long the search was, there is one write, of the number found, followed by the
        // usual read-back.
        expected << line("ow:", "ioh_aout1_ko_nr", c.taken) << line("on:", "ioh_aout1_scale")
                 << line("ox:", "ioh_aout1_scale") << line("or:", "ioh_aout1_ko_nr") << line("or:", "ioh_aout1_scale");
        EXPECT_EQ(wire(), expected);
        EXPECT_EQ(drive_value("ioh_aout1_ko_nr"), c.taken);
        // This is the value the next search takes its direction from.
        EXPECT_EQ(dlg->last_accepted(1), c.taken);
        // The field shows the number without leading zeros, "10D (hex)", unlike the padded "010D"
        // on the wire.
        EXPECT_EQ(page(1).in_freeadr->text(), QString::number(c.taken, 16).toUpper() + " (hex)");
    }
}

// The drive confirms 7001 although the program has no entry for it. The user is told, with two
// different codes, but the number is written all the same.
TEST_F(AnalogOutTest, ANumberOnlyTheDriveKnowsIsReportedAndKept)
{
    feature12(false);
    drive.set_unknown_addresses_exist(true);
    open();
    choose(0, TForm_AnOUT::k_free);
    // Queued only after the free choice was made, so a box during the opening or the choice would
    // not be mistaken for one of these.
    boxes.expect("Service information: 3 in TForm_AnOut.ser_update: illegal Ko-Number");
    boxes.expect("Service information: 5 in TForm_AnOut.ser_update: illegal Ko-Number");
    type(page(0).in_freeadr, "7001");
    rest();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(drive_value("ioh_aout0_ko_nr"), 0x7001);
}

// With feature 12 a position signal on channel 0 is scaled by a mask together with the scale, and
// a bit in the shared control word tells the drive so.
TEST_F(AnalogOutTest, PositionSignalsOfChannel0AreScaledByScaleAndMask)
{
    feature12(true);
    open();
    clear_wire();
    choose(0, 13);  // following error
    EXPECT_TRUE(dlg->position_mode());
    const QStringList w = wire();
    // The number first (a refused number stops the change there), then the position bit
    // (only this window's bits of the shared word), the mask under its second spelling at the
    // same address, the start scale and mask, and then the scale written again from the value
    // shown.
    const QString mask_adr = line("or:", "ioh_KO_mask_amon0").mid(3);
    EXPECT_EQ(line("or:", "ioh_ko_mask_amon0"), line("or:", "ioh_KO_mask_amon0"));
    // 0x440 is the other window's 0x40 plus the position bit 0x400.
    const int ctrl = static_cast<int>(w.indexOf(line("ow:", "ioh_control", 0x440)));
    const int number = static_cast<int>(w.indexOf(line("ow:", "ioh_aout0_ko_nr", adr("posc_x_diff_32b"))));
    const int start_scale = static_cast<int>(w.indexOf(line("ow:", "ioh_aout0_scale", 0x40000000)));
    const int start_mask = static_cast<int>(w.indexOf(line("ow:", "ioh_ko_mask_amon0", 0x3FFFC00)));
    // indexOf gives -1 for a missing line. With the number found, the chain of greater-than checks
    // below also proves that the other lines are there.
    EXPECT_GE(number, 0);
    EXPECT_GT(ctrl, number);
    EXPECT_GT(start_scale, ctrl);
    EXPECT_EQ(start_mask, start_scale + 1);
    // Looks at three bits only: 0x400 and 0x40 must be set and 0x1 must be clear.
    EXPECT_EQ(drive_value("ioh_control") & 0x441, 0x440);

    // A shown scale v with v * 2^32 / factor = 0x4000: the mask doubles twice.
    struct Case {
        double raw;  // v * 2^32 / factor
        quint32 mask, scale;
    };
    // The mask starts as raw and doubles until it reaches 0x10000, while the scale starts at
    // 0x80000000 and halves with each doubling. 0x4000 becomes 0x8000 and then 0x10000, so the
    // scale ends at 0x20000000. Values from 0x10000 upwards are used as they are.
    const Case cases[] = {{0x4000, 0x10000, 0x20000000}, {0x10000, 0x10000, 0x80000000}, {0x123456, 0x123456, 0x80000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        // The formula of the struct solved for v, so that the window arrives at exactly this raw
        // value.
        const double v = c.raw * factor(u_pos) / 4294967296.0;
        // The value is set directly, since typed text would round it. The changed flag then makes
        // the window treat it as an entry.
        page(0).in_skal->set_Value(v);
        page(0).in_skal->set_changed(true);
        rest();
        // Compared as unsigned, because a scale of 0x80000000 would be negative as a qint32.
        EXPECT_EQ(static_cast<quint32>(drive_value("ioh_ko_mask_amon0")), c.mask);
        EXPECT_EQ(static_cast<quint32>(drive_value("ioh_aout0_scale")), c.scale);
        // The tolerance is relative for values above 1 and absolute below.
        EXPECT_NEAR(static_cast<double>(page(0).in_skal->Value()), v, 1e-9 * std::max(1.0, v));
    }

    // The overflow box of channel 1 keeps the position bit as written.
    show_page(1);
    QTest::mouseClick(page(1).ucb_begrenz, Qt::LeftButton);
    rest();
    // 0x440 with the overflow bit 0x2 of channel 1 added.
    EXPECT_EQ(drive_value("ioh_control"), 0x442);
}

// The opening itself repairs a mask that contradicts the signal. Only the mask is put right: the
// signal number and the scale stay as the drive had them.
TEST_F(AnalogOutTest, AMaskThatDoesNotFitIsCorrectedAtOpening)
{
    feature12(true);
    set_drive("ioh_ko_mask_amon0", 0x12345);  // a speed signal needs the plain mask
    boxes.expect("The scaling for analogue channel 0 is corrected.");
    open();
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(static_cast<quint32>(drive_value("ioh_ko_mask_amon0")), 0x10000000u);
    EXPECT_EQ(drive_value("ioh_aout0_ko_nr"), adr("ssel_n_act"));
    EXPECT_EQ(drive_value("ioh_aout0_scale"), 1228800);
}

// Saving may change the scale section only. Comments, CRLF line ends, the order of the sections
// and a byte that is not valid UTF-8 have to survive.
TEST_F(AnalogOutTest, ScalesAreRememberedPerUnitAndOtherSettingsKeptByteForByte)
{
    feature12(false);
    // \xE4 is a single Latin-1 byte, which reading and writing the file as UTF-8 would alter. The
    // scale has a decimal comma and must be read as 3.5.
    const QByteArray before = "; settings\r\n[Optionen]\r\nanamon_hex_1=1\r\ncomment=M\xE4rz\r\n"
                              "[scale_amon]\r\nu_volt=3,5\r\n";
    {
        QFile f(g.ini_name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    g.set_ana_hexdisplay(1, true);
    // Built again because the object from SetUp() was made before this file was written.
    g.scale_amon = std::make_unique<Tscale_amon>(g.ini_name);
    open();
    // Channel 1 on the null object, of the kind "none", in the hexadecimal view.
    choose(1, TForm_AnOUT::k_free);
    EXPECT_EQ(page(1).in_skal->PostString(), " (hex)");
    EXPECT_EQ(page(1).in_skal->Viewing(), tInboxView::view_uhex_32);
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("analogOUT"));

    // The next run reads what this one kept.
    Tscale_amon next(g.ini_name);
    // Channel 0 showed a speed and channel 1 a current at the opening. Both are remembered,
    // although channel 1 had moved to the null object before OK.
    EXPECT_DOUBLE_EQ(next.getscale(u_speed), 1228800 / factor(u_speed));
    EXPECT_DOUBLE_EQ(next.getscale(u_curr), 131072 / factor(u_curr));
    // No channel showed a voltage, so the value from the old file is carried over.
    EXPECT_DOUBLE_EQ(next.getscale(u_volt), 3.5);
    QFile f(g.ini_name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // Compared only up to the section header, since the lines below it are rewritten.
    EXPECT_TRUE(after.startsWith("; settings\r\n[Optionen]\r\nanamon_hex_1=1\r\ncomment=M\xE4rz\r\n[scale_amon]\r\n"));
}

// Nothing is awaited between the last key and OK. The window has to notice the unsent entry itself
// and write it before it closes.
TEST_F(AnalogOutTest, OkRightAfterTypingWritesFirst)
{
    feature12(false);
    open();
    show_page(1);
    QLineEdit* field = page(1).in_offset;
    // A field takes the keyboard focus only in an active window, and without the focus this would
    // not be the situation of a user still typing.
    dlg->window()->activateWindow();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, "2");
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("analogOUT"));
    // 2 * 65536.
    EXPECT_EQ(drive_value("ioh_aout1_offset"), 131072);
}

// Only channel 1 is changed, yet the restore writes the opening values of both channels, and with
// feature 12 the mask goes back between the number and the scale of channel 0.
TEST_F(AnalogOutTest, CancelWritesBackWhatWasThereInItsOrder)
{
    for (bool f12 : {false, true}) {
        SCOPED_TRACE(f12 ? "with feature 12" : "without feature 12");
        feature12(f12);
        open();
        choose(1, 14);
        type(page(1).in_offset, "1");
        rest();
        clear_wire();
        boxes.expect("Old values are restored!");
        QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed("analogOUT"));
        QStringList restore{line("ow:", "ioh_aout0_ko_nr", adr("ssel_n_act"))};
        if (f12)
            restore << line("ow:", "ioh_KO_mask_amon0", 0x10000000);
        // The bits of both channels in the control word go back with one write of it.
        restore << line("ow:", "ioh_aout0_scale", 1228800) << line("ow:", "ioh_aout0_offset", 6554)
                << line("or:", "ioh_control") << line("ow:", "ioh_control", 0x40)
                << line("ow:", "ioh_aout1_ko_nr", adr("currc_i_q_act")) << line("ow:", "ioh_aout1_scale", 131072)
                << line("ow:", "ioh_aout1_offset", static_cast<quint32>(-65536));
        // Each restoring write is followed by its read-back, which the helper adds to the list.
        EXPECT_EQ(wire(), with_read_back(restore));
        EXPECT_EQ(drive_value("ioh_aout1_ko_nr"), adr("currc_i_q_act"));
        EXPECT_EQ(drive_value("ioh_aout1_offset"), -65536);
    }
}

TEST_F(AnalogOutTest, TheControlWordIsWrittenOnlyAsTheDriveGaveIt)
{
    // With feature 12 the opening reads the control word twice: a first read refused leaves
    // the second to bring it. Without the drive's word the window writes none of its bits,
    // neither with a change of the channel nor with Cancel's restore.
    struct Case {
        const char* what;
        bool f12;
        int refusals;
        bool known;
    };
    // With feature 12 one refusal still leaves a good read and two use up both; without it a
    // single refusal is enough to leave the word unknown.
    const Case cases[] = {
        {"feature 12, the first of the two reads refused", true, 1, true},
        {"feature 12, both reads refused", true, 2, false},
        {"without feature 12, its one read refused", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The other window's 0x40 together with the bits 0x1 and 0x2, so losing any of them would
        // show at the end.
        set_drive("ioh_control", 0x43);
        feature12(c.f12);
        refuse(QStringLiteral("ioh_control"), QStringLiteral("r"), c.refusals);
        open();
        // The window marks the value as unread exactly when none of its reads got through.
        EXPECT_EQ(dlg->value_unread(TForm_AnOUT::value_of(0, TForm_AnOUT::v_ctrl)), !c.known);
        // A position signal on channel 0 (its bit in the word, with feature 12), a signal on
        // channel 1, then Cancel.
        choose(0, 4);
        choose(1, 14);
        // Permitted but not demanded, unlike expect(), since this test is about the control word
        // and not about the notice.
        boxes.allow("Old values are restored!");
        QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
        ASSERT_TRUE(run_until_closed("analogOUT"));
        // Matches a write of any value to the control word, in upper or lower case.
        const bool written = !wire().filter(QStringLiteral("ow:") + address(QStringLiteral("ioh_control")), Qt::CaseInsensitive).isEmpty();
        EXPECT_EQ(written, c.known) << wire().join(QLatin1Char(' ')).toStdString();
        // Holds in both situations: a known word is changed and then restored, an unknown one is
        // never touched.
        EXPECT_EQ(drive_value("ioh_control"), 0x43) << "the drive keeps its word";
        refuse_nothing(QStringLiteral("ioh_control"));
        clear_wire();
    }
}

// Leaving by Escape keeps the shown scales for the next opening, although the drive receives no
// write.
TEST_F(AnalogOutTest, EscapeLeavesWithoutWritingAndSavesTheScales)
{
    open();
    QTest::keyClick(page(0).in_skal, Qt::Key_Escape);
    ASSERT_TRUE(run_until_closed("analogOUT"));
    const QStringList w = wire();
    EXPECT_TRUE(std::none_of(w.begin(), w.end(), [](const QString& l) { return l.startsWith("ow:"); }));
    EXPECT_FALSE(setting("u_speed").isEmpty());
}

TEST_F(AnalogOutTest, OpensOnThePageAskedForAndChannel1OnlyWhereTheDriveHasIt)
{
    open(1);
    EXPECT_EQ(dlg->tabs->currentIndex(), 1);
    // Asking for the window while it is open switches its page and does not create a second one.
    menu_analogOUT(0);
    EXPECT_EQ(dlg->tabs->currentIndex(), 0);
    boxes.expect("Form_AnOut.menu_analogOUT CASE ERROR i_kanal");
    // Channel 5 does not exist: the call reports it, and the window stays as it was with channel 1
    // still available.
    menu_analogOUT(5);
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_TRUE(dlg->tabs->isTabVisible(1));
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    ASSERT_TRUE(run_until_closed("analogOUT"));
    // The platform is changed between two openings, because the window decides when it opens which
    // tabs it shows.
    g.device_support->set_platform(TDevice_support::platform_kvl2);
    open();
    EXPECT_FALSE(dlg->tabs->isTabVisible(1));
    EXPECT_EQ(dlg->windowTitle(), "Analog output");
}

// The two mappings have to undo each other for each index, or a saved choice would come back as a
// different signal.
TEST_F(AnalogOutTest, ChoiceIndexMapsToNumbersAndBack)
{
    open();
    for (int i = 0; i < TForm_AnOUT::k_items; ++i) {
        SCOPED_TRACE(i);
        const std::int64_t nr = TForm_AnOUT::rg_inx_2_konr(i);
        ASSERT_GE(nr, 0);
        // The free choice starts on the null object, which reads back as the fixed voltage.
        EXPECT_EQ(TForm_AnOUT::konr_2_rg_inx(static_cast<std::uint32_t>(nr)), i == TForm_AnOUT::k_free ? TForm_AnOUT::k_fixed : i);
    }
    // Each channel's own offset object also counts as the fixed voltage, while a number that is in
    // no list falls to the free choice.
    EXPECT_EQ(TForm_AnOUT::konr_2_rg_inx(static_cast<std::uint32_t>(adr("ioh_aout1_offset"))), TForm_AnOUT::k_fixed);
    EXPECT_EQ(TForm_AnOUT::konr_2_rg_inx(static_cast<std::uint32_t>(adr("ioh_aout0_ko_nr"))), TForm_AnOUT::k_free);
    boxes.expect("Service information: 9 in TForm_AnOut.rg_inx_2_konr: groupboxitemindex out of range");
    // An index outside the list gives -1 and a service message, so callers have to check for a
    // negative result before using it as a number.
    EXPECT_EQ(TForm_AnOUT::rg_inx_2_konr(17), -1);
}

}  // namespace
}  // namespace tvx::test
