// The I/O windows in the real main window against the emulator, opened from their menu items
// and worked by keys: the digital outputs' Cancel puts the function word back with one write,
// the analog output's minus and plus buttons are usable only when the address field is (not
// while the first read waits, also when the drive refuses a read of it), and the digital inputs window
// keeps each row inside the box whose caption names it.
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "io/analogout.h"
#include "io/digitalin.h"
#include "io/digitalout.h"
#include "testbed_fixture.h"
#include "ui/input32.h"
#include "ui/listcombobox.h"
#include "ui/tasklist.h"
#include "ui/updatecontrols.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

class IoWindowsTest : public TestbedFixture {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        start_shown();
        if (HasFatalFailure())
            return;
        // The communication error window tells of each refusal while a window holds the line.
        boxes.allow(get_text(tx::error_when_reading_communication_1720));
        boxes.allow(get_text(tx::error_when_reading_communication_1721));
    }

    // Opens the window from its menu item; with `wait`, until it has read the drive.
    template <class W>
    W* open(const char* item, const char* task, bool wait = true)
    {
        QAction* a = main->action(QLatin1String(item));
        if (!a)
            return nullptr;
        a->trigger();
        auto* w = qobject_cast<W*>(main->g().tasklist->find(QLatin1String(task)));
        if (w && wait)
            run_until([&] { return w->get_state() == prog_update && !w->busy(); }, 20000);
        return w;
    }
    void settle(TSetupForm* w) { run_until([&] { return w->settled(); }, 20000); }
    static QWidget* key_target(QWidget* fallback)
    {
        QWidget* f = QApplication::focusWidget();
        return f ? f : fallback;
    }
    QString address(const char* object) const
    {
        return Format(QStringLiteral("%04X"),
                      static_cast<std::uint32_t>(main->g().commproc->get_KO_adr(QLatin1String(object))));
    }
    // The requests of one kind ("or", "ow") for the object on the wire since the last clear.
    int requests(const char* kind, const char* object) const
    {
        const QRegularExpression re(QLatin1Char('^') + QLatin1String(kind) + QStringLiteral(":(\\d:)?") +
                                        address(object) + QStringLiteral("(:|$)"),
                                    QRegularExpression::CaseInsensitiveOption);
        int n = 0;
        for (const QString& l : m_emu.transcript())
            if (re.match(l).hasMatch())
                ++n;
        return n;
    }
    qint32 drive(const char* object) const
    {
        qint32 v = 0;
        m_emu.value(QLatin1String(object), &v);
        return v;
    }
};

TEST_F(IoWindowsTest, DigitalOutputsCancelPutsTheWordBackWithOneWrite)
{
    ASSERT_TRUE(m_emu.set_value(QStringLiteral("ioh_dout2_1_func"), 0x12340102));
    auto* w = open<TForm_DigitalOUT>("men_PI_digitalOUT", "digitalOUT");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->get_state(), prog_update);
    // The user picks another function for each output.
    ASSERT_TRUE(tab_to(w->cob_dout[0]));
    QTest::keyClick(key_target(w), Qt::Key_Down);
    settle(w);
    ASSERT_TRUE(tab_to(w->cob_dout[1]));
    QTest::keyClick(key_target(w), Qt::Key_Down);
    settle(w);
    ASSERT_EQ(static_cast<quint32>(drive("ioh_dout2_1_func")), 0x12340203u);

    m_emu.clear_transcript();
    boxes.expect(get_text(tx::old_values_restored_51));
    QTest::keyClick(key_target(w), Qt::Key_Escape);
    ASSERT_TRUE(closed("digitalOUT"));
    EXPECT_TRUE(boxes.all_consumed());
    EXPECT_EQ(static_cast<quint32>(drive("ioh_dout2_1_func")), 0x12340102u);
    // Both outputs are bytes of the one word: read fresh once, written once, then read back.
    EXPECT_EQ(m_emu.transcript().filter(QRegularExpression(QStringLiteral("^o[rw]:"))).join(QLatin1Char(' ')),
              QStringLiteral("or:%1 ow:%1:12340102 or:%1").arg(address("ioh_dout2_1_func")));
}

// The minus and plus buttons of channel 0's address field, as the first read leaves them.
struct StepButtonsCase {
    const char* name;
    const char* signal;  // the object the channel puts out
    bool refused;        // the drive refuses the first read of the channel's offset
    bool usable;
};

TEST_F(IoWindowsTest, AnalogOutputStepButtonsFollowTheAddressField)
{
    const StepButtonsCase cases[] = {
        {"a freely chosen object", "ioh_din", false, true},
        {"one of the listed signals", "ssel_n_act", false, false},
        {"a refusal in the first read", "ioh_din", true, true},
    };
    for (const StepButtonsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_emu.set_value(QStringLiteral("ioh_aout0_ko_nr"),
                                    static_cast<qint32>(main->g().commproc->get_KO_adr(QLatin1String(c.signal)))));
        if (c.refused)
            m_emu.set_error_answer(QStringLiteral("ioh_aout0_offset"), 8, 1, QStringLiteral("r"));
        auto* w = open<TForm_AnOUT>("men_PI_analogOUT", "analogOUT", false);
        ASSERT_NE(w, nullptr);
        const TForm_AnOUT::Channel& k = w->ch[0];
        // While the first read waits, nothing of the channel can be used.
        for (int i = 0; i < 3 && w->get_state() != prog_update; ++i) {
            EXPECT_FALSE(k.in_freeadr->isEnabled());
            EXPECT_FALSE(k.but_minus->isEnabled());
            EXPECT_FALSE(k.but_plus->isEnabled());
            pass(1);
        }
        ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update && !w->busy(); }, 20000));
        EXPECT_EQ(k.in_freeadr->isEnabled(), c.usable);
        EXPECT_EQ(k.but_minus->isEnabled(), c.usable);
        EXPECT_EQ(k.but_plus->isEnabled(), c.usable);
        if (c.usable) {
            // They work: a step is written to the drive.
            ASSERT_TRUE(tab_to(k.but_plus));
            m_emu.clear_transcript();
            QTest::keyClick(k.but_plus, Qt::Key_Space);
            settle(w);
            EXPECT_GE(requests("ow", "ioh_aout0_ko_nr"), 1);
            EXPECT_GT(k.in_freeadr->Value(), main->g().commproc->get_KO_adr(QLatin1String(c.signal)));
        }
        m_emu.clear_error_answer(QStringLiteral("ioh_aout0_offset"));
        boxes.allow(get_text(tx::old_values_restored_51));
        QTest::keyClick(key_target(w), Qt::Key_Escape);
        ASSERT_TRUE(closed("analogOUT"));
    }
}

// A channel number the drive would not give is not taken for 0: no complaint about an illegal
// number, no repair written, and Escape writes nothing back for it either.
TEST_F(IoWindowsTest, AnalogOutputNumberNotReadIsNeitherRepairedNorWritten)
{
    m_emu.set_error_answer(QStringLiteral("ioh_aout0_ko_nr"), 8, 1, QStringLiteral("r"));
    m_emu.clear_transcript();
    auto* w = open<TForm_AnOUT>("men_PI_analogOUT", "analogOUT", false);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(run_until([&] { return w->get_state() == prog_update && !w->busy(); }, 20000));
    EXPECT_FALSE(w->ch[0].in_freeadr->isEnabled());
    EXPECT_EQ(requests("ow", "ioh_aout0_ko_nr"), 0) << m_emu.transcript().join(QLatin1Char(' ')).toStdString();
    boxes.allow(get_text(tx::old_values_restored_51));
    QTest::keyClick(key_target(w), Qt::Key_Escape);
    ASSERT_TRUE(closed("analogOUT"));
    EXPECT_EQ(requests("ow", "ioh_aout0_ko_nr"), 0) << m_emu.transcript().join(QLatin1Char(' ')).toStdString();
    for (const QString& text : boxes.shown_texts())
        EXPECT_FALSE(text.contains(QStringLiteral("illegal"))) << text.toStdString();
}

// Where the caption of a group box stands, in the window's coordinates.
QRect caption_rect(QGroupBox* box, QWidget* window)
{
    QStyleOptionGroupBox o;
    o.initFrom(box);
    o.text = box->title();
    o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect r = box->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, box);
    return QRect(box->mapTo(window, r.topLeft()), r.size());
}

QRect in_window(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

TEST_F(IoWindowsTest, DigitalInputsRowsStandInTheBoxTheirCaptionNames)
{
    auto* w = open<TForm_DigiIN>("men_PI_digitalIN", "digitalIN");
    ASSERT_NE(w, nullptr);
    flush_events();
    QGroupBox* box = w->gb_din_func;
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(box->title() == get_text(tx::digital_inputs_0_5_2023) ||
                box->title() == get_text(tx::digital_inputs_0_3_2045))
        << box->title().toStdString();
    const QRect outer = in_window(box, w);
    const QRect caption = caption_rect(box, w);
    EXPECT_TRUE(outer.contains(caption)) << "the caption is the box's own";
    // Every input row, the switch of the analog pins and the node offset stand in the box,
    // below its caption; DIN0..DIN3 with the switch in their group.
    std::vector<QWidget*> inside{w->ucb_ain_as_din, w->cb_offset_can};
    for (int i = 0; i < 7; ++i) {
        inside.push_back(w->lab_din[i]);
        inside.push_back(w->lab_din_func[i]);
    }
    for (QWidget* x : inside) {
        ASSERT_TRUE(x->isVisible()) << x->objectName().toStdString();
        const QRect r = in_window(x, w);
        EXPECT_TRUE(outer.contains(r)) << x->objectName().toStdString() << " " << x->metaObject()->className();
        EXPECT_GE(r.top(), caption.bottom()) << x->objectName().toStdString();
    }
    const QRect din03 = in_window(w->gb_din03, w);
    for (QWidget* x : {static_cast<QWidget*>(w->ucb_ain_as_din), static_cast<QWidget*>(w->lab_din[0]),
                       static_cast<QWidget*>(w->lab_din_func[3])})
        EXPECT_TRUE(din03.contains(in_window(x, w))) << x->objectName().toStdString();
    for (int i = 4; i < 7; ++i)
        EXPECT_FALSE(din03.intersects(in_window(w->lab_din[i], w))) << i;
    QTest::keyClick(key_target(w), Qt::Key_Escape);
    EXPECT_TRUE(closed("digitalIN"));
}

}  // namespace
}  // namespace tvx::test
