// Decisions the program takes on the drive's status word, with every read of that word refused
// (plainly, or behind a stale "OK!") while the output stage is on: the question that depends on
// it is asked, or the action is refused with the reason named in the user's language; nothing
// that depends on it ("SAVE!", "INIT!", a new operating mode) goes out unasked, and the drive
// keeps its output stage. Each decision also once with the status readable: the same question.
#include "core/gettext.h"
#include "core/device_support.h"
#include "core/statusregister.h"
#include "emulator/livedrive.h"
#include "emulator/memorycard.h"
#include "io/can_dravikdlg.h"
#include "support/faultmodels.h"
#include "testbed_fixture.h"
#include "ui/rowcaption.h"
#include "ui/sprachserver.h"
#include "ui/updatecontrols.h"

#include <QAbstractButton>
#include <QAction>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tvx::test {
namespace {

class UnreadStatus;

// One decision on the status word: what the user does, and what must not go out unless the
// question was answered Yes.
struct Decision {
    const char* name;
    // Prepares the window the decision is taken in (before the fault comes).
    std::function<void(UnreadStatus&)> prepare;
    // What the user does; the boxes it brings are scripted in `expect_boxes`.
    std::function<void(UnreadStatus&)> act;
    // The boxes, in order, with the answers that decline.
    std::function<void(UnreadStatus&, bool status_read)> expect_boxes;
    // What must not be on the line afterwards.
    std::function<QStringList(UnreadStatus&)> forbidden;
    // What the boxes said, checked afterwards (optional).
    std::function<void(UnreadStatus&, bool status_read)> check = {};
};

// -1: the status word is readable.
struct StatusCase {
    int decision;
    int fault;
    int language;
};

class UnreadStatus : public TestbedFixture, public ::testing::WithParamInterface<StatusCase> {
public:
    static const std::vector<Decision>& decisions();
    static std::vector<StatusCase> cases()
    {
        std::vector<StatusCase> out;
        const int languages[] = {TSprachServer::lang_german, TSprachServer::lang_english, TSprachServer::lang_french};
        int n = 0;
        for (int d = 0; d < static_cast<int>(decisions().size()); ++d)
            for (int f : {-1, 0, 1})  // readable, refused, stale "OK!" before the refusal
                out.push_back({d, f, languages[n++ % 3]});
        return out;
    }

    void SetUp() override
    {
        TestbedFixture::SetUp();
        m_emu.set_value(QStringLiteral("seqc_opmode"), 16);
        start_shown(Panel::live, Level::expert);
        if (HasFatalFailure())
            return;
        main->set_language(static_cast<std::uint8_t>(GetParam().language));
        // The communication error window tells of each refusal.
        boxes.allow(get_text(tx::error_when_reading_communication_1720));
        boxes.allow(get_text(tx::error_when_reading_communication_1721));
        live = m_emu.model<emu::LiveDrive>();
        ASSERT_NE(live, nullptr);
        live->set_enabled(true);
        live->set_status_bit(15, true);
    }

    // The status word's reads from now on get the case's fault, every one.
    void refuse_status_reads()
    {
        const int f = GetParam().fault;
        if (f < 0)
            return;
        auto model = std::make_unique<FaultAtPrefix>(m_emu, QStringLiteral("or:") + address("rs232_stat_sum"),
                                                     k_request_faults[f], -1);
        faults = model.get();
        m_emu.add_model(std::move(model));
    }
    // Passes until the drive was asked for the status word `n` more times.
    void status_asked(int n)
    {
        const QString read = QStringLiteral("or:") + address("rs232_stat_sum");
        const auto asked = [&] { return static_cast<int>(m_emu.transcript().filter(read, Qt::CaseInsensitive).size()); };
        const int from = asked();
        run_until([&] { return asked() >= from + n; }, 20000);
    }
    bool on_line(const QString& line) const
    {
        for (const QString& l : m_emu.transcript())
            if (l.compare(line, Qt::CaseInsensitive) == 0 || l.startsWith(line, Qt::CaseInsensitive))
                return true;
        return false;
    }
    QString write_of(const char* object) const { return QStringLiteral("ow:") + address(object) + QLatin1Char(':'); }
    QAbstractButton* panel_button(const char* name) const
    {
        tUpdateForm* panel = main->g().tasklist->find(QStringLiteral("kommand"));
        return panel ? panel->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
    }

    emu::LiveDrive* live = nullptr;
    FaultAtPrefix* faults = nullptr;
    QPointer<Tcan_dravikDlg> dravik;
};

const std::vector<Decision>& UnreadStatus::decisions()
{
    static const std::vector<Decision> list = {
        {"SaveParameters", nullptr,
         [](UnreadStatus& t) { t.main->action(QStringLiteral("men_DP_savepar"))->trigger(); },
         [](UnreadStatus& t, bool) { t.boxes.expect(get_text(tx::attention_controller_active_1202), mr_no); },
         [](UnreadStatus&) { return QStringList{QStringLiteral("SAVE!")}; }},
        {"SecondCanProtocolSaveAndReset",
         [](UnreadStatus& t) {
             ASSERT_TRUE(openers().open_usual(QStringLiteral("can_dravik")));
             t.dravik = qobject_cast<Tcan_dravikDlg*>(t.main->g().tasklist->find(QStringLiteral("can_dravik")));
             ASSERT_NE(t.dravik, nullptr);
             ASSERT_TRUE(t.run_until([&] { return t.dravik->get_state() == prog_update && !t.dravik->busy(); }, 20000));
             t.dravik->ucb_add_din->click();
             ASSERT_TRUE(t.run_until([&] { return !t.dravik->busy(); }, 20000));
         },
         [](UnreadStatus& t) { t.dravik->OKBtnClick(); },
         [](UnreadStatus& t, bool status_read) {
             t.boxes.expect(QStringLiteral("' SAVE ' "), mr_yes);
             t.boxes.expect(get_text(tx::attention_controller_active_1202), mr_no);
             // Unread, the window's own status value keeps its OK from confirming the step too:
             // it names the status word.
             if (!status_read)
                 t.boxes.allow(value_name(QStringLiteral("rs232_stat_sum")));
         },
         [](UnreadStatus&) { return QStringList{QStringLiteral("SAVE!"), QStringLiteral("RESET!")}; }},
        {"DefaultParameters", nullptr,
         [](UnreadStatus& t) { t.main->action(QStringLiteral("men_DP_default_servo"))->trigger(); },
         [](UnreadStatus& t, bool status_read) {
             t.boxes.allow(get_text(tx::all_parameters_replaced_by_1029), mr_yes);
             t.boxes.allow(get_text(tx::mmc_active_execution_of_1027), mr_yes);
             t.boxes.expect(get_text(tx::action_needs_ca_20_1689));
             // Readable, the output stage is on: the user is asked to switch it off (Abort); unread,
             // nothing is sent and the status word is named.
             if (status_read)
                 t.boxes.expect(get_text(tx::disable_output_stage_now_1651), mr_abort);
             else
                 t.boxes.expect(value_name(QStringLiteral("rs232_stat_sum")));
         },
         [](UnreadStatus&) { return QStringList{QStringLiteral("INIT!")}; }},
        {"CommandPanelOperatingMode", nullptr,
         [](UnreadStatus& t) {
             QAbstractButton* speed = t.panel_button("urb_nreg");
             ASSERT_NE(speed, nullptr);
             speed->click();
         },
         [](UnreadStatus& t, bool) { t.boxes.expect(get_text(tx::caution_servo_controller_enabled_1203), mr_no); },
         [](UnreadStatus& t) { return QStringList{t.write_of("seqc_opmode")}; }},
        // Whether the memory card takes over at the reset is read from the status word: unread,
        // the question does not say either way; it says that it could not be read.
        {"ResetQuestion",
         [](UnreadStatus& t) {
             // An edition with memory cards; a configured card, initialised in the drive: it
             // would take over.
             t.main->g().device_support->set_platform(TDevice_support::platform_quembar);
             ASSERT_TRUE(t.main->g().has_feature(0));
             auto* card = t.m_emu.model<emu::MemoryCard>();
             ASSERT_NE(card, nullptr);
             card->insert();
             t.m_emu.set_value(QStringLiteral("mmc_conf"), 1);
             const TStatusregister& r = *t.main->g().statusregister;
             ASSERT_TRUE(t.run_until([&] { return r.mmc_conf_known() && r.mmc_configured() && r.stat_sum_known() &&
                                                  r.mmc_initialised(); }, 20000));
         },
         [](UnreadStatus& t) { t.main->action(QStringLiteral("men_D_reset"))->trigger(); },
         [](UnreadStatus& t, bool) { t.boxes.expect(QString(), mr_no); },
         [](UnreadStatus&) { return QStringList{QStringLiteral("RESET!")}; },
         [](UnreadStatus& t, bool status_read) {
             ASSERT_FALSE(t.boxes.shown_texts().isEmpty());
             const QString said = t.boxes.shown_texts().constLast();
             const QString plain = get_text(tx::servo_will_be_reset_1036);
             const QString card = get_text(tx::mmc_active_execution_of_1027);
             if (status_read) {
                 EXPECT_EQ(said, card);
             } else {
                 EXPECT_TRUE(said.startsWith(plain + QLatin1Char('\n'))) << said.toStdString();
                 EXPECT_GT(said.size(), plain.size() + 20) << "the card's part is named";
             }
         }},
    };
    return list;
}

TEST_P(UnreadStatus, TheQuestionIsAskedOrTheActionRefusedAndNothingGoesOutUnasked)
{
    const Decision& d = decisions()[static_cast<std::size_t>(GetParam().decision)];
    const bool readable = GetParam().fault < 0;
    // The panel has seen the drive's status with the output stage on.
    status_asked(2);
    if (d.prepare) {
        d.prepare(*this);
        ASSERT_FALSE(HasFatalFailure());
    }
    refuse_status_reads();
    status_asked(2);
    if (!readable) {
        ASSERT_NE(faults, nullptr);
        ASSERT_GT(faults->hits, 0);
        EXPECT_FALSE(main->g().statusregister->stat_sum_known()) << "a refused status read is no value";
    }
    m_emu.clear_transcript();
    d.expect_boxes(*this, readable);
    d.act(*this);
    ASSERT_TRUE(run_until([&] { return boxes.all_consumed(); }, 20000)) << boxes.shown_texts().join('|').toStdString();
    run_until([] { return false; }, 500);
    for (const QString& line : d.forbidden(*this))
        EXPECT_FALSE(on_line(line)) << line.toStdString() << " went out: " << m_emu.transcript().join(' ').toStdString();
    if (d.check)
        d.check(*this, readable);
    // The drive keeps its output stage, its set and its mode.
    EXPECT_TRUE(live->enabled());
    EXPECT_EQ(value("seqc_opmode") & 0x1E, 16);
    // No internal name in what was said.
    for (const QString& text : boxes.shown_texts())
        EXPECT_FALSE(text.contains(QStringLiteral("rs232_stat_sum"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Decisions, UnreadStatus, ::testing::ValuesIn(UnreadStatus::cases()),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                             const StatusCase& c = info.param;
                             const std::string lang = c.language == TSprachServer::lang_german    ? "de"
                                                      : c.language == TSprachServer::lang_english ? "en"
                                                                                                   : "fr";
                             return std::string(UnreadStatus::decisions()[static_cast<std::size_t>(c.decision)].name) +
                                    "_" + (c.fault < 0 ? std::string("readable") : fault_name(k_request_faults[c.fault])) +
                                    "_" + lang;
                         });

}  // namespace
}  // namespace tvx::test
