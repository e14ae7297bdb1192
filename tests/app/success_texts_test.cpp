// Every text of the language table that tells the user something was saved, restored, loaded,
// copied, transferred or done, found by its wording in German, English and French, has a row
// here: the path that shows it, run against the drive emulator with one fault at the request
// that proves it (a refusal, a stale "OK!" before a refusal, a time-out, a restart), or why it
// is no such message. A new text of that kind without a row fails. For each path: the success
// is said only where the drive (or the file) holds what it claims, and otherwise the user is
// told what is not held.
#include "app/connectionservices.h"
#include "app/mmc_dlg.h"
#include "app/testbed.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "emulator/memorycard.h"
#include "fileio_script.h"
#include "setup/drehzregdlg.h"
#include "ui/inbox.h"
#include "support/faultmodels.h"
#include "testbed_fixture.h"
#include "ui/sprachserver.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <map>
#include <optional>
#include <set>

namespace tvx::test {
namespace {

// How a row's text reaches the user.
enum class Path {
    menu_save,       // the main window's save ("SAVE!" confirmed by "DONE"); the memory card's load too
    cancel_restore,  // a setup window's Cancel after a write
    upload,          // the drive's parameter set into a file
    wizard,          // the first-commissioning wizard after the dealer's file went in (firstdlg / wpaxfer tests)
    label,           // a window's result label, set from the drive's own answer (firmware, identification)
    no_message,      // a status name, a caption or an instruction: it reports nothing done
    unused,          // in the table, shown by no path of the program
};

struct Row {
    int text;
    Path path;
};

// The texts by their number, with the path that shows them.
const Row k_rows[] = {
    {tx::data_transferred_20, Path::upload},
    {tx::old_values_restored_51, Path::cancel_restore},
    {87, Path::unused},    // "Optimization finished"
    {320, Path::no_message},  // "Transfer the data!": a button's hint
    {tx::file_saved_596, Path::unused},  // the offline file's save: the file written whole is its finding
    {603, Path::label},    // identification ended well, some values limited: the drive's status word
    {672, Path::no_message},  // the drive's commissioning state, as the question to start the wizard anyway
    {tx::first_comissioning_done_store_678, Path::wizard},
    {679, Path::unused},   // "Parameter set saved"
    {761, Path::no_message},  // "complete(pos.)": a course-line cell
    {tx::parameters_were_saved_1164, Path::menu_save},
    {tx::controller_parameterisation_in_1037, Path::wizard},  // the commissioning word the drive gave
    {1195, Path::unused},  // "Transfer finished"
    {1242, Path::unused},  // "Identification successful"
    {1269, Path::label},   // the firmware booted: the loader's answer to "run"
    {1277, Path::label},   // identification: the drive's status word
    {1620, Path::unused},  // "Parameter set saved in the servo!"
    {1628, Path::unused},  // "Operation successful."
    {2009, Path::no_message},  // "Homing mode complete": a digital output's function
};

// The words that say something was done, per language (German, English, French), and those
// that turn a text into a question, a negation or an instruction.
struct Wording {
    QRegularExpression done;
    QRegularExpression other;
};
const Wording& wording(int language)
{
    static const auto re = [](const char* p) {
        return QRegularExpression(QString::fromUtf8(p), QRegularExpression::CaseInsensitiveOption |
                                                            QRegularExpression::UseUnicodePropertiesOption);
    };
    static const Wording w[3] = {
        {re("(gesichert|gespeichert|restauriert|übertragen!|kopiert|abgeschlossen|beendet|erfolgreich|vollständig)"),
         re("(nicht|kann|\\?|wird|dann|bitte|unvollständig)")},
        {re("\\b(saved|restored|transferred|copied|done|finished|complete|successfully|successful)\\b"),
         re("(\\bnot\\b|cannot|\\?|\\bwill\\b|\\bbeing\\b|\\bthen\\b|please)")},
        {re("(enregistré|restauré|transmises|transféré|copié|terminé|succès|réussi|complet)"),
         re("(\\bnon\\b|\\bpas\\b|\\?|\\bva\\b|\\bpuis\\b|veuillez|incomplet)")},
    };
    return w[language];
}
// The statement a text opens with (a question may follow it: "... done! Do you want ...?").
QString statement(const QString& text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[!.?]")));
    return end < 0 ? text : text.left(end + 1);
}

class SuccessTexts : public TestbedFixture {
protected:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        start();
        ASSERT_TRUE(run_until([&] { return identified(); }));
        quiet_command_panel();
        // Every box is answered as its default; what was said is looked at afterwards.
        boxes.allow(QString(), mr_yes);
    }
    int shown(const QString& text, int from = 0) const
    {
        int n = 0;
        for (const QString& t : boxes.shown_texts().mid(from))
            n += t.contains(text) ? 1 : 0;
        return n;
    }
    QString all_shown() const { return boxes.shown_texts().join(QStringLiteral(" | ")); }
    void fault_at(const QString& prefix, std::optional<RequestFault> fault, bool keep_refusing)
    {
        if (fault)
            m_emu.add_model(std::make_unique<FaultAtPrefix>(m_emu, prefix, *fault, keep_refusing ? -1 : 1));
    }
    static bool refusing(std::optional<RequestFault> f)
    {
        return f == RequestFault::refused || f == RequestFault::stale_ok_refused;
    }
};

TEST_F(SuccessTexts, EveryTextThatSaysSomethingWasDoneHasARow)
{
    std::map<int, Path> rows;
    for (const Row& r : k_rows)
        rows[r.text] = r.path;
    std::set<int> found;
    std::map<int, int> languages;  // how many languages word it as done
    TSprachServer& texts = *main->g().sprachserver;
    for (int language = 0; language < 3; ++language) {
        texts.load_language(static_cast<std::uint8_t>(language));
        const Wording& w = wording(language);
        for (int n = 1; n <= 2200; ++n) {
            const QString s = statement(get_text(n));
            if (!s.isEmpty() && w.done.match(s).hasMatch() && !w.other.match(s).hasMatch()) {
                found.insert(n);
                ++languages[n];
            }
        }
    }
    texts.load_language(TSprachServer::lang_english);
    QStringList missing, stale;
    for (int n : found)
        if (!rows.count(n))
            missing << QStringLiteral("%1 \"%2\"").arg(n).arg(get_text(n));
    for (const auto& [n, path] : rows)
        if (!found.count(n))
            stale << QString::number(n);
    EXPECT_TRUE(missing.isEmpty()) << "texts that say something was done, without a row: "
                                   << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "rows whose text no longer says so: " << stale.join(QStringLiteral(", ")).toStdString();
    // A message the program shows is worded as done in all three languages, not only in one.
    for (const auto& [n, path] : rows)
        if (path != Path::no_message && path != Path::unused) {
            EXPECT_EQ(languages[n], 3) << n;
        }
}

// ---- the paths, each with one fault at the request that proves it

class SuccessPath : public SuccessTexts, public ::testing::WithParamInterface<int> {
protected:
    std::optional<RequestFault> fault() const
    {
        return GetParam() < 0 ? std::nullopt : std::optional<RequestFault>(k_request_faults[GetParam()]);
    }
    void SetUp() override
    {
        SuccessTexts::SetUp();
        // A line that stays dead is opened again, as the user does in the error window.
        m_recovery.emplace(connection_services().process_error, std::function<void(bool)>([](bool) {
                               connection_services().reopen_com();
                           }));
    }
    void TearDown() override
    {
        m_recovery.reset();
        SuccessTexts::TearDown();
    }
    std::optional<SwapService<std::function<void(bool)>>> m_recovery;
};

// "Parameters were saved!" (the menu's save): only on "DONE"; then the drive stores the value.
TEST_P(SuccessPath, MenuSave)
{
    m_emu.set_value(QStringLiteral("spdc_ctrl_gain"), 0x34567);
    const qint32 stored_before = saved("spdc_ctrl_gain");
    ASSERT_NE(stored_before, 0x34567);
    fault_at(QStringLiteral("SAVE!"), fault(), refusing(fault()));
    const int from = static_cast<int>(boxes.shown_texts().size());
    main->action(QStringLiteral("men_DP_savepar"))->trigger();
    ASSERT_TRUE(run_until([&] { return shown(QStringLiteral("Parameters were"), from) > 0; }, 80000)) << all_shown().toStdString();
    const int said_saved = shown(get_text(tx::parameters_were_saved_1164), from);
    const int said_not = shown(QStringLiteral("Parameters were NOT saved"), from);
    EXPECT_EQ(said_saved + said_not, 1) << all_shown().toStdString();
    if (said_saved) {
        EXPECT_EQ(saved("spdc_ctrl_gain"), 0x34567) << "said saved, but the drive did not store it";
    }
    if (!fault()) {
        EXPECT_EQ(said_saved, 1);
    }
    if (refusing(fault())) {
        EXPECT_EQ(said_not, 1);
        EXPECT_EQ(saved("spdc_ctrl_gain"), stored_before);
    }
}

// "Old values are restored!" (Cancel of a setup window after a write): only when the drive
// was read holding the opening value again; else what it would not take back is named.
TEST_P(SuccessPath, CancelRestore)
{
    QAction* item = main->action(QStringLiteral("men_PR_drehzahlreg"));
    ASSERT_TRUE(item);
    item->trigger();
    auto* w = qobject_cast<TDrehzRegDlg*>(main->g().tasklist->find(QStringLiteral("drehdlg")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(setup_at_rest(w));
    const qint32 opening = value("spdc_ctrl_gain");
    w->in_drehver->setFocus();
    w->in_drehver->selectAll();
    QTest::keyClicks(w->in_drehver, QStringLiteral("3"));
    QTest::keyClick(w->in_drehver, Qt::Key_Return);
    ASSERT_TRUE(setup_at_rest(w));
    ASSERT_EQ(value("spdc_ctrl_gain"), 3 * 65536);
    fault_at(QStringLiteral("ow:") + address("spdc_ctrl_gain"), fault(), refusing(fault()));
    const int from = static_cast<int>(boxes.shown_texts().size());
    QPushButton* cancel = nullptr;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == get_text(tx::cancel_1166).remove(QLatin1Char('&')))
            cancel = b;
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return main->g().tasklist->find(QStringLiteral("drehdlg")) == nullptr; }, 80000));
    const int restored = shown(get_text(tx::old_values_restored_51), from);
    const int not_restored = shown(get_text(tx::old_values_not_restored_1396), from);
    EXPECT_EQ(restored + not_restored, 1) << all_shown().toStdString();
    if (restored) {
        EXPECT_EQ(value("spdc_ctrl_gain"), opening) << "said restored, but the drive holds another value";
    }
    if (value("spdc_ctrl_gain") != opening) {
        EXPECT_EQ(not_restored, 1);
        EXPECT_TRUE(all_shown().contains(QStringLiteral("Gain"))) << all_shown().toStdString();
    }
    if (!fault()) {
        EXPECT_EQ(restored, 1);
    }
    if (refusing(fault())) {
        EXPECT_EQ(not_restored, 1);
        EXPECT_EQ(value("spdc_ctrl_gain"), 3 * 65536);
    }
}

// "Data transferred!" (the drive's set into a file): only with every value read and the file
// written; otherwise no file.
TEST_P(SuccessPath, Upload)
{
    const QString file = m_dir.filePath(QStringLiteral("drive.DCO"));
    fault_at(QStringLiteral("or:") + address("spdc_ctrl_gain"), fault(), refusing(fault()));
    const int from = static_cast<int>(boxes.shown_texts().size());
    ModalScript script;
    answer_file_io(script, boxes, file);
    main->action(QStringLiteral("men_DP_read_servo"))->trigger();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(run_until([&] { return !main->g().tasklist->task_exists(QStringLiteral("xwpa")); }, 400000, 1));
    flush_events();
    const int said = shown(get_text(tx::data_transferred_20), from);
    if (said) {
        EXPECT_TRUE(QFileInfo::exists(file)) << "said transferred, but there is no file";
    }
    if (!QFileInfo::exists(file)) {
        EXPECT_EQ(said, 0);
    }
    if (!fault()) {
        EXPECT_EQ(said, 1) << all_shown().toStdString();
    }
    if (refusing(fault())) {
        EXPECT_EQ(said, 0) << all_shown().toStdString();
        EXPECT_FALSE(QFileInfo::exists(file)) << "a file with a value the drive did not give";
    }
}

// "Parameters were saved!" after a load from the memory card: only when the drive ran the
// load, finished it and confirmed the save; a refused start of the load saves nothing.
TEST_P(SuccessPath, CardLoad)
{
    auto* card = m_emu.model<emu::MemoryCard>();
    ASSERT_NE(card, nullptr);
    card->insert();
    m_emu.set_value(QStringLiteral("mmc_filename0"), static_cast<qint32>(emu::MemoryCard::text_word(QStringLiteral("SET0"))));
    m_emu.set_value(QStringLiteral("mmc_filename1"), static_cast<qint32>(emu::MemoryCard::text_word(QStringLiteral("0001"))));
    card->add_file(QStringLiteral("SET00001"), {{QStringLiteral("spdc_ctrl_gain"), 777}});
    ASSERT_TRUE(run_until([&] { return card->ready(); }));
    const qint32 stored_before = saved("spdc_ctrl_gain");
    main->action(QStringLiteral("men_MMC_write_servo"))->trigger();
    auto* dlg = dynamic_cast<Tmmc_dlg*>(main->g().tasklist->find(QStringLiteral("mmc")));
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(run_until([&] { return dlg->get_state() == prog_update && dlg->But_mmc_to_servo->isEnabled(); }));
    // The write that starts the load.
    fault_at(QStringLiteral("ow:") + address("seqc_opmode"), fault(), refusing(fault()));
    const int from = static_cast<int>(boxes.shown_texts().size());
    dlg->But_mmc_to_servo->click();
    run_until([&] { return shown(QStringLiteral("Parameters were"), from) > 0; }, 20000);
    const int said_saved = shown(get_text(tx::parameters_were_saved_1164), from);
    if (said_saved) {
        EXPECT_EQ(saved("spdc_ctrl_gain"), 777) << "said saved, but the drive did not store the card's value";
    }
    if (!fault()) {
        EXPECT_EQ(said_saved, 1) << all_shown().toStdString();
    }
    if (refusing(fault())) {
        EXPECT_EQ(said_saved, 0) << all_shown().toStdString();
        EXPECT_EQ(saved("spdc_ctrl_gain"), stored_before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SuccessPath, ::testing::Range(-1, 4), [](const auto& info) { return fault_case_name(info.param); });

}  // namespace
}  // namespace tvx::test
