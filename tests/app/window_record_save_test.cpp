// The menu's save after a window left the drive other than the user was last shown, in the real
// main window against the drive emulator and the second drive (written from the protocol alone): the current controller's change is refused on its
// second axis, putting the first axis back is refused as well, a line fault follows, then the
// menu's save. It names the value; a plain "Parameters were saved!" only when the drive holds what
// every window shows.
#include "app/testbed.h"
#include "comm/commproc.h"
#include "setup/stromreglerdlg.h"
#include "support/faultmodels.h"
#include "support/plaindrive.h"
#include "testbed_fixture.h"
#include "ui/inbox.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

struct SaveCase {
    const char* name;
    bool close_first;  // the window is closed (Cancel) before the save
    bool plain;        // the second drive instead of the emulator
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class WindowRecordSaveTest : public TestbedFixture, public ::testing::WithParamInterface<SaveCase> {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        if (GetParam().plain) {
            ASSERT_EQ(plain.load_error(), QString());
            m_emu.detach();
            plain.set_clock([this] { return m_clock.now() * 1000; });
            plain.set_error_letter(PlainDrive::Letter::vary);
            plain.attach([this](const QByteArray& b) { return m_pair.device().write(b); }, [this] { return m_pair.host().baud(); });
            on_pass = [this] {
                const QByteArray in = m_pair.device().read_all();
                if (!in.isEmpty())
                    plain.receive(in);
                plain.poll();
                // Once the change's first write has gone out, every later write of it is refused.
                if (!m_refuse_after.isEmpty() && plain.transcript().filter(m_refuse_after).size() > 0) {
                    plain.refuse(m_refuse_object, PlainDrive::k_write, -1);
                    m_refuse_after.clear();
                }
            };
        }
        start_shown(Panel::quiet, Level::expert);
        if (HasFatalFailure())
            return;
        boxes.allow(QString());
    }
    void TearDown() override
    {
        TestbedFixture::TearDown();
        if (GetParam().plain)
            plain.detach();
    }
    qint32 held(const char* object)
    {
        if (GetParam().plain)
            return static_cast<qint32>(plain.value(QLatin1String(object)).value_or(0xDEADBEEF));
        qint32 v = 0;
        m_emu.value(QLatin1String(object), &v);
        return v;
    }
    void put(const char* object, qint32 v)
    {
        if (GetParam().plain)
            plain.set_value(QLatin1String(object), static_cast<std::uint32_t>(v));
        else
            m_emu.set_value(QLatin1String(object), v);
    }
    // Every write of the object refused, the first one excepted.
    void refuse_after_the_first(const char* object)
    {
        if (GetParam().plain) {
            m_refuse_object = QLatin1String(object);
            m_refuse_after = QStringLiteral("ow:") + address(object) + QLatin1Char(':');
        } else {
            m_emu.add_model(std::make_unique<FaultAtPrefix>(m_emu, QStringLiteral("ow:") + address(object),
                                                            RequestFault::refused, -1, 1));
        }
    }
    void refuse_writes(const char* object)
    {
        if (GetParam().plain)
            plain.refuse(QLatin1String(object), PlainDrive::k_write, -1);
        else
            m_emu.set_error_answer(QLatin1String(object), 8, -1, QStringLiteral("w"));
    }
    // A line fault: garbage in place of the next answer.
    void line_fault()
    {
        TCommProc& p = *main->g().commproc;
        const std::uint64_t faults = p.line_fault_count();
        if (GetParam().plain)
            plain.stray_ok_before(QString(), 0, 1);
        else
            m_emu.inject(emu::Fault::garbage);
        std::uint32_t v = 0;
        std::int32_t step = 0;
        for (int i = 0; i < 20 && p.line_fault_count() == faults; ++i) {
            if (!run_until([&] { return p.state() == com_idle && !p.holder(); }, 20000))
                break;
            if (p.read_c_obj(&m_reader, step, QStringLiteral("rs232_stat_sum")))
                run_until([&] { return p.read_c_obj_ok(step, v) || p.state() == com_idle; }, 20000);
        }
        EXPECT_NE(p.line_fault_count(), faults);
    }

    PlainDrive plain{source_data_dir()};
    QString m_refuse_object;
    QString m_refuse_after;
    int m_reader = 0;
    // The current controller from its menu, both gains at 1.0, at rest (null when it is not).
    TStromreglerdlg* open_current_controller()
    {
        put("currc_ctrl_gain_q", 0x10000);
        put("currc_ctrl_gain_d", 0x10000);
        main->action(QStringLiteral("men_PR_stromreg"))->trigger();
        auto* w = qobject_cast<TStromreglerdlg*>(main->g().tasklist->find(QStringLiteral("stromreg")));
        return w && setup_at_rest(w) ? w : nullptr;
    }
    // The menu's save; what it said of it.
    QString menu_save()
    {
        const int before = static_cast<int>(boxes.shown_texts().size());
        main->req_save = 1;
        run_until([&] { return main->req_save == 0; }, 20000);
        const auto said = [&] { return boxes.shown_texts().mid(before).join(QLatin1Char('|')); };
        run_until([&] { return said().contains(QStringLiteral("Parameters were")) || said().contains(QStringLiteral("not saved")); }, 80000);
        return said();
    }
};

TEST_P(WindowRecordSaveTest, TheSaveNamesTheGainTheDriveHoldsOnOneAxisOnly)
{
    const SaveCase& c = GetParam();
    TStromreglerdlg* w = open_current_controller();
    ASSERT_TRUE(w);
    // d refused at the change, and every later write of q (the put-back) refused as well.
    refuse_writes("currc_ctrl_gain_d");
    refuse_after_the_first("currc_ctrl_gain_q");
    w->in_verstaerkung->setFocus();
    w->in_verstaerkung->selectAll();
    QTest::keyClicks(w->in_verstaerkung, QStringLiteral("2"));
    QTest::keyClick(w->in_verstaerkung, Qt::Key_Return);
    ASSERT_TRUE(setup_at_rest(w));
    ASSERT_NE(held("currc_ctrl_gain_q"), held("currc_ctrl_gain_d")) << "the case needs the axes left unequal";

    if (c.close_first) {
        QTest::keyClick(w, Qt::Key_Escape);
        ASSERT_TRUE(closed("stromreg"));
    }
    line_fault();

    const QString said = menu_save();

    if (held("currc_ctrl_gain_q") != held("currc_ctrl_gain_d")) {
        EXPECT_FALSE(said.contains(QStringLiteral("Parameters were saved!")) && !said.contains(QStringLiteral("Gain")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Gain"))) << said.toStdString();
    }
}

// Cancel's restore of the gain refused for good, the first refusal behind a stray "OK!" that the
// window takes for the write's own answer: the window says the old values are not restored. The
// drive then takes writes again and the menu's save follows: it names the gain while the drive
// holds another gain than the window opened on, and says plainly that the parameters were saved
// when the drive holds it again (its check of the unsaved writes writes it back and reads it).
TEST_P(WindowRecordSaveTest, TheSaveNamesTheGainOnlyWhileTheDriveHoldsAnother)
{
    const SaveCase& c = GetParam();
    TStromreglerdlg* w = open_current_controller();
    ASSERT_TRUE(w);
    w->in_verstaerkung->setFocus();
    w->in_verstaerkung->selectAll();
    QTest::keyClicks(w->in_verstaerkung, QStringLiteral("2"));
    QTest::keyClick(w->in_verstaerkung, Qt::Key_Return);
    ASSERT_TRUE(setup_at_rest(w));
    ASSERT_NE(held("currc_ctrl_gain_q"), 0x10000) << "the change went in";
    RefusedBehindLateOk* refuser = nullptr;
    if (c.plain) {
        plain.stray_ok_before(QStringLiteral("currc_ctrl_gain_q"), 20, 1);
        plain.refuse(QStringLiteral("currc_ctrl_gain_q"), PlainDrive::k_write, -1);
    } else {
        m_emu.set_stray_ok_gap_ms(20);
        auto model = std::make_unique<RefusedBehindLateOk>(m_emu, QStringLiteral("ow:") + address("currc_ctrl_gain_q"), -1, 1);
        refuser = model.get();
        m_emu.add_model(std::move(model));
    }
    const int boxes_before = static_cast<int>(boxes.shown_texts().size());
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return boxes.shown_texts().mid(boxes_before).join(QLatin1Char('|')).contains(QStringLiteral("not restored")); }, 40000));
    for (int i = 0; i < 200; ++i)
        pass(5);
    if (c.plain)
        plain.clear_faults();
    else
        refuser->disarm();
    // The window that stayed open with its mark is closed first, or left open for the save.
    if (c.close_first && main->g().tasklist->find(QStringLiteral("stromreg"))) {
        QTest::keyClick(w, Qt::Key_Escape);
        ASSERT_TRUE(closed("stromreg"));
    }

    const QString said = menu_save();

    const bool opening = held("currc_ctrl_gain_q") == 0x10000 && held("currc_ctrl_gain_d") == 0x10000;
    if (opening) {
        EXPECT_TRUE(said.contains(QStringLiteral("Parameters were saved!"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Gain"))) << said.toStdString();
    } else {
        EXPECT_TRUE(said.contains(QStringLiteral("Gain"))) << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, WindowRecordSaveTest,
                         ::testing::Values(SaveCase{"WindowOpen", false, false}, SaveCase{"WindowClosed", true, false},
                                           SaveCase{"WindowOpenSecondDrive", false, true},
                                           SaveCase{"WindowClosedSecondDrive", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test
