// Every window on the setup engine against a drive that says no, in the real main window with
// the limits it loads itself, worked by keyboard: a value whose first read the drive refused is
// never written (not by a change elsewhere, not by Cancel's restore), a refused write keeps OK
// from confirming and is named, and a refused confirmation keeps the window open.
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "diag/diagopeners.h"
#include "diag/fehler.h"
#include "support/inputkeys.h"
#include "testbed_fixture.h"
#include "ui/openers.h"
#include "ui/setupform.h"
#include "ui/tasklist.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

// The windows that read, write and restore through the engine: the menu item that opens each,
// and its task name.
struct Window {
    const char* item;
    const char* task;
};
const Window k_windows[] = {
    {"men_PG_bremse", "autobremse"},     {"men_PR_lagereg", "lagereg"},
    {"men_P_meldungen", "meldung"},      {"men_PG_endschalter", "endschl"},
    {"men_B_rampen", "sollrampe"},       {"men_PR_stromreg", "stromreg"},
    {"men_PR_drehzahlreg", "drehdlg"},   {"men_PG_zwischenkreis", "zwischenkreis"},
    {"men_PG_temperatur", "temperatur"},
    {"men_P_Sicherheitsparameter", "Securitydlg"},
    {"men_PP_positionierung", "pos_control"},
    {"men_PP_referenzpos", "refpos"},    {"men_B_Inkrement", "sync_incremental"},
    {"men_PF_canopen", "canopen"},       {"men_PG_winkelgeber", "winkldlg"},
    {"men_PG_reglerfreigabe", "rglogdlg"}, {"men_PI_analogOUT", "analogOUT"},
    {"men_B_sollwerte", "soll"},
};

class RefusalTest : public TestbedFixture, public ::testing::WithParamInterface<Window> {
public:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        start_shown(Panel::live, Level::expert);
        if (HasFatalFailure())
            return;
        // The communication error window tells of each refusal while a window holds the line.
        boxes.allow(get_text(tx::error_when_reading_communication_1720));
        boxes.allow(get_text(tx::error_when_reading_communication_1721));
        boxes.allow(get_text(tx::error_when_writing_of_1722));
        // Questions a window may ask on the way (the output stage, a save): answered Yes.
        boxes.allow(get_text(1202), mr_yes);
        boxes.allow(get_text(1781), mr_yes);
        boxes.allow(get_text(1782), mr_yes);
    }

    TSetupForm* open(const QString& task)
    {
        QAction* item = main->action(QLatin1String(GetParam().item));
        if (!item)
            return nullptr;
        item->trigger();
        auto* w = dynamic_cast<TSetupForm*>(main->g().tasklist->find(task));
        if (!w)
            return nullptr;
        run_until([&] { return w->get_state() == prog_update && !w->busy(); }, 20000);
        return w;
    }
    bool closed(const QString& task)
    {
        const bool gone = run_until([&] { return main->g().tasklist->find(task) == nullptr; }, 20000);
        flush_events();
        return gone;
    }
    QString address(const QString& object) const
    {
        return Format(QStringLiteral("%04X"), static_cast<std::uint32_t>(main->g().commproc->get_KO_adr(object)));
    }
    qint32 drive(const QString& object) const
    {
        qint32 v = 0;
        m_emu.value(object, &v);
        return v;
    }
    // Presses a button of the window by keys: Tab to it, then Space.
    static void press(QPushButton* button)
    {
        ASSERT_TRUE(tab_to(button));
        QTest::keyClick(button, Qt::Key_Space);
    }
    static QPushButton* ok_button(QWidget* w)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == get_text(tx::ok_1169).remove(QLatin1Char('&')) && b->isVisibleTo(w))
                return b;
        return nullptr;
    }
    bool wrote(const QString& object)
    {
        // With or without the module prefix ("ow:2:0E01:...").
        const QRegularExpression write(QStringLiteral("^ow:(\\d:)?") + address(object) + QLatin1Char(':'),
                                       QRegularExpression::CaseInsensitiveOption);
        for (const QString& l : m_emu.transcript())
            if (write.match(l).hasMatch())
                return true;
        return false;
    }

    // The values with an input that the first read reads; `reachable`: only those whose input
    // a user can reach now.
    static std::vector<int> usable(TSetupForm* w, bool reachable = true)
    {
        std::vector<int> r;
        for (int i = 0; i < static_cast<int>(w->values().size()); ++i) {
            const TSetupValue& v = w->values()[static_cast<std::size_t>(i)];
            TDriveInput* in = w->bound_input(i);
            if (!in || v.object.isEmpty() || (!reachable && !(v.read_set || v.intern_online)))
                continue;
            QWidget* widget = in->input_widget();
            if (!reachable || (widget->isEnabled() && widget->isVisibleTo(w)))
                r.push_back(i);
        }
        return r;
    }
    static bool changeable(TDriveInput* in) { return key_changeable(in); }
    // The user changes the input by keys and confirms it (the focus is in it).
    static void change(TDriveInput* in) { key_other_value(in); }

    static std::string describe(TSetupForm* w)
    {
        QStringList d;
        for (int i = 0; i < static_cast<int>(w->values().size()); ++i)
            if (TDriveInput* in = w->bound_input(i))
                d << w->values()[static_cast<std::size_t>(i)].object + QLatin1Char('/') +
                         QLatin1String(in->input_widget()->metaObject()->className()) +
                         (in->input_widget()->isEnabled() ? QString() : QStringLiteral("(off)")) +
                         (in->input_widget()->isVisibleTo(w) ? QString() : QStringLiteral("(hidden)"));
        return d.join(QLatin1Char(' ')).toStdString();
    }
    void settle(TSetupForm* w)
    {
        run_until([&] { return w->settled(); }, 20000);
    }
};

// The value whose first read fails, and another value the user changes (false: the window has
// no pair to try).
struct Pair {
    int unread = -1;
    int changed = -1;
};

Pair choose(TSetupForm* w)
{
    Pair p;
    for (int i : RefusalTest::usable(w))
        if (RefusalTest::changeable(w->bound_input(i))) {
            p.changed = i;
            break;
        }
    if (p.changed < 0)
        return p;
    const QString& changed = w->values()[static_cast<std::size_t>(p.changed)].object;
    for (int i : RefusalTest::usable(w, false))
        if (w->values()[static_cast<std::size_t>(i)].object.compare(changed, Qt::CaseInsensitive) != 0) {
            p.unread = i;
            break;
        }
    return p;
}

TEST_P(RefusalTest, AValueNeverReadIsNeitherWrittenNorRestoredAndOkNamesIt)
{
    const QString task = QLatin1String(GetParam().task);
    // Once as the drive gives everything, to learn the window's values.
    TSetupForm* w = open(task);
    ASSERT_NE(w, nullptr) << GetParam().task;
    ASSERT_EQ(w->get_state(), prog_update);
    const Pair p = choose(w);
    ASSERT_GE(p.changed, 0) << GetParam().task << ": no input a key can change among " << describe(w);
    if (p.unread < 0)
        GTEST_SKIP() << GetParam().task << " has no second value";
    const TSetupValue unread = w->values()[static_cast<std::size_t>(p.unread)];
    const QString changed_object = w->values()[static_cast<std::size_t>(p.changed)].object;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    ASSERT_TRUE(closed(task)) << GetParam().task;

    // Now the drive refuses the first read of one value.
    m_emu.set_error_answer(unread.object, 8, 1, unread.intern_online ? QStringLiteral("i") : QStringLiteral("r"));
    w = open(task);
    ASSERT_NE(w, nullptr);
    TDriveInput* in = w->bound_input(p.unread);
    EXPECT_TRUE(w->value_unread(p.unread)) << GetParam().task << " " << unread.object.toStdString();
    EXPECT_TRUE(in->unread());
    EXPECT_FALSE(in->input_widget()->isEnabled()) << "an unread value cannot be edited";
    EXPECT_FALSE(in->input_widget()->toolTip().isEmpty()) << "the reason is its tip";
    if (auto* e = qobject_cast<QLineEdit*>(in->input_widget())) {
        EXPECT_TRUE(e->text().isEmpty()) << "no number from an error answer: " << e->text().toStdString();
    }

    // The user changes another value.
    QWidget* target = key_target(w->bound_input(p.changed));
    ASSERT_TRUE(tab_to(target)) << GetParam().task << ": Tab never reaches " << changed_object.toStdString() << " in "
                                << describe(w);
    change(w->bound_input(p.changed));
    settle(w);
    ASSERT_TRUE(wrote(changed_object)) << GetParam().task << ": the change of " << changed_object.toStdString()
                                       << " was not written, focus in "
                                       << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "-")
                                       << " wire " << m_emu.transcript().mid(m_emu.transcript().size() - 12).join(QLatin1Char(' ')).toStdString();

    // OK cannot confirm: it names the value that could not be read, the window stays.
    if (w->commissioning_bits() != 0) {
        boxes.expect(own_text(own::step_not_confirmed_values).section(QLatin1Char('\n'), 0, 0));
        QPushButton* ok = ok_button(w);
        ASSERT_NE(ok, nullptr);
        press(ok);
        run_until([&] { return boxes.all_consumed(); }, 2000);
        EXPECT_TRUE(boxes.all_consumed()) << GetParam().task;
        ASSERT_NE(main->g().tasklist->find(task), nullptr) << GetParam().task << " closed without its step";
    }

    // Cancel puts back only what was read.
    m_emu.clear_transcript();
    boxes.allow(get_text(tx::old_values_restored_51));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    ASSERT_TRUE(closed(task)) << GetParam().task;
    EXPECT_TRUE(wrote(changed_object)) << GetParam().task << ": the changed value was not restored";
    EXPECT_FALSE(wrote(unread.object)) << GetParam().task << " wrote " << unread.object.toStdString() << ", never read";
}

TEST_P(RefusalTest, ARefusedWriteIsShownAndOkDoesNotConfirm)
{
    const QString task = QLatin1String(GetParam().task);
    TSetupForm* w = open(task);
    ASSERT_NE(w, nullptr);
    const Pair p = choose(w);
    ASSERT_GE(p.changed, 0);
    const QString object = w->values()[static_cast<std::size_t>(p.changed)].object;
    m_emu.set_error_answer(object, 8, 1, QStringLiteral("w"));
    TDriveInput* in = w->bound_input(p.changed);
    ASSERT_TRUE(tab_to(key_target(in)));
    change(in);
    settle(w);
    EXPECT_TRUE(w->value_refused(p.changed)) << GetParam().task << " " << object.toStdString() << " wire "
                                             << m_emu.transcript().mid(m_emu.transcript().size() - 10).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(in->refused());
    EXPECT_FALSE(in->input_widget()->toolTip().isEmpty());

    // Also where OK confirms no step: it stays open and names the value.
    const qint32 commissioning = drive(QStringLiteral("srvc_commiss_state"));
    boxes.expect(own_text(own::step_not_confirmed_values).section(QLatin1Char('\n'), 0, 0));
    press(ok_button(w));
    run_until([&] { return boxes.all_consumed(); }, 2000);
    EXPECT_TRUE(boxes.all_consumed()) << GetParam().task;
    EXPECT_NE(main->g().tasklist->find(task), nullptr);
    EXPECT_EQ(drive(QStringLiteral("srvc_commiss_state")), commissioning);
    EXPECT_TRUE(boxes.shown_texts().join(QLatin1Char(' ')).contains(w->value_caption(p.changed)))
        << GetParam().task << ": the message does not name " << w->value_caption(p.changed).toStdString();
}

TEST_P(RefusalTest, ARefusedConfirmationKeepsTheWindowOpen)
{
    const QString task = QLatin1String(GetParam().task);
    TSetupForm* w = open(task);
    ASSERT_NE(w, nullptr);
    if (w->commissioning_bits() == 0)
        GTEST_SKIP() << GetParam().task << " confirms no step";
    const qint32 before = drive(QStringLiteral("srvc_commiss_state"));
    m_emu.set_error_answer(QStringLiteral("srvc_commiss_state"), 8, 1, QStringLiteral("w"));
    boxes.expect(own_text(own::step_not_confirmed).section(QLatin1Char(':'), 0, 0));
    press(ok_button(w));
    run_until([&] { return boxes.all_consumed(); }, 5000);
    EXPECT_TRUE(boxes.all_consumed()) << GetParam().task;
    EXPECT_NE(main->g().tasklist->find(task), nullptr) << GetParam().task << " closed with its step unconfirmed";
    EXPECT_EQ(drive(QStringLiteral("srvc_commiss_state")), before);
    // A second OK, with the drive taking it, confirms and closes.
    press(ok_button(w));
    EXPECT_TRUE(closed(task)) << GetParam().task;
}

// The communication error window tells of a refused read without taking the keyboard from
// the window the user opened: Escape still cancels that window.
class RefusalErrorWindowTest : public TestbedFixture {};

TEST_F(RefusalErrorWindowTest, TheErrorWindowShowsARefusedReadAndLeavesTheKeyboardWhereItWas)
{
    start_shown(Panel::quiet, Level::expert);
    ASSERT_FALSE(HasFatalFailure());
    // The real error window in place of the quiet stand-in.
    close_placeholder_window(QStringLiteral("fehler"));
    register_diag_openers();
    open_task(QStringLiteral("fehler"), true);
    auto* errors = dynamic_cast<TFehlerDlg*>(main->g().tasklist->find(QStringLiteral("fehler")));
    ASSERT_NE(errors, nullptr);
    run_until([&] { return errors->get_state() == prog_update; }, 5000);

    // The brake window: its first value's first read refused.
    open_task(QStringLiteral("autobremse"));
    auto* w = dynamic_cast<TSetupForm*>(main->g().tasklist->find(QStringLiteral("autobremse")));
    ASSERT_NE(w, nullptr);
    const QString object = w->values().front().object;
    run_until([&] { return w->get_state() == prog_update && !w->busy(); }, 20000);
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_TRUE(closed("autobremse"));
    // The main window the user works in, active again after the close.
    QApplication::setActiveWindow(main.get());
    qint32 before = 0;
    m_emu.value(object, &before);
    m_emu.set_error_answer(object, 8, 1, QStringLiteral("r"));
    open_task(QStringLiteral("autobremse"));
    w = dynamic_cast<TSetupForm*>(main->g().tasklist->find(QStringLiteral("autobremse")));
    ASSERT_NE(w, nullptr);
    run_until([&] { return w->get_state() == prog_update && w->what_ctr == 0 && !errors->minimized(); }, 20000);
    flush_events();
    EXPECT_FALSE(errors->minimized()) << "the refusal is shown";
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(w->isAncestorOf(focus)) << "the focus went to " << focus->objectName().toStdString();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(closed("autobremse")) << "Escape no longer cancels the window";
    qint32 after = 0;
    m_emu.value(object, &after);
    EXPECT_EQ(after, before) << "the value never read was not written";
}

INSTANTIATE_TEST_SUITE_P(EngineWindows, RefusalTest, ::testing::ValuesIn(k_windows),
                         [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.task); });

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// Every window the opener registry opens, in each language, against a drive that refuses the
// first read of every object once: the boxes on the way name values as the user knows them (no
// object-table name or description, no "ADR =" of the table, no bare address such as "$0E00")
// and carry no text of the language table in English where the language says it otherwise.
class BoxLanguageTest : public TestbedFixture, public ::testing::WithParamInterface<int> {};

TEST_P(BoxLanguageTest, BoxesOfARefusingDriveSpeakTheLanguageAndNameNoTableNames)
{
    const int language = GetParam();
    start_shown(Panel::quiet, Level::expert);
    ASSERT_FALSE(HasFatalFailure());
    // English texts of the table that the language says otherwise (long enough not to be a
    // word both share).
    main->set_language(1);
    QStringList english;
    for (int i = 1; i <= 2200; ++i)
        english << get_text(i).remove(QLatin1Char('&')).trimmed();
    main->set_language(static_cast<std::uint8_t>(language));
    QStringList foreign;
    for (int i = 1; i <= 2200; ++i) {
        const QString en = english[i - 1];
        const QString here = get_text(i).remove(QLatin1Char('&')).trimmed();
        if (en.size() >= 14 && en != here && !here.contains(en))
            foreign << en;
    }
    if (language != 1) {
        ASSERT_GT(foreign.size(), 500);
    }
    // The object table's names and its descriptions of more than one word.
    TCommblock* block = main->g().commproc->commblock();
    ASSERT_NE(block, nullptr);
    QSet<QString> names;
    QStringList descriptions;
    std::vector<QString> objects;
    const auto add = [&](const tCommObject& o) {
        names.insert(o.name.toLower());
        objects.push_back(o.name);
        if (const QString d = o.descriptor.trimmed(); d.contains(QLatin1Char(' ')) && !descriptions.contains(d))
            descriptions << d;
    };
    for (int i = 0; i < block->normal_count(); ++i)
        add(block->normal_at(i));
    for (int i = 0; i < block->rs232_count(); ++i)
        add(block->rs232_at(i));
    for (int i = 0; i < block->pos_count(); ++i)
        add(block->pos_at(0, i));
    boxes.allow(QString(), mr_cancel);  // every box is looked at below, whatever it asks

    const QStringList actions{"firmw", "trans", "mot_id", "first"};
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_]+"));
    static const QRegularExpression address(QStringLiteral("\\$[0-9A-Fa-f]{3,4}\\b"));
    QStringList failures;
    int windows = 0;
    for (const QString& task : openers().tasks()) {
        if (actions.contains(task) || main->g().tasklist->task_exists(task))
            continue;
        const std::size_t from = boxes.shown().size();
        for (const QString& o : objects)
            m_emu.set_error_answer(o, 8, 1, QStringLiteral("ri"));
        open_closing_dialogs(task);
        if (tUpdateForm* w = main->g().tasklist->find(task)) {
            ++windows;
            run_until([&] { return w->get_state() == prog_update; }, 20000);
            for (int i = 0; i < 20; ++i)
                pass(5);
            main->g().tasklist->close_task(task);
            run_until([&] { return main->g().tasklist->find(task) == nullptr; }, 20000);
        }
        flush_events();
        m_emu.clear_faults();
        for (std::size_t i = from; i < boxes.shown().size(); ++i) {
            const QString& text = boxes.shown()[i].text;
            QStringList wrong;
            for (auto it = word.globalMatch(text); it.hasNext();)
                if (const QString w = it.next().captured(0); names.contains(w.toLower()) && !wrong.contains(w))
                    wrong << w;
            for (const QString& d : std::as_const(descriptions))
                if (text.contains(d, Qt::CaseInsensitive))
                    wrong << d;
            if (text.contains(QLatin1String("ADR =")))
                wrong << QStringLiteral("ADR =");
            for (auto it = address.globalMatch(text); it.hasNext();)
                wrong << it.next().captured(0);
            for (const QString& en : std::as_const(foreign))
                if (text.contains(en))
                    wrong << QStringLiteral("\"%1\"").arg(en);
            if (!wrong.isEmpty())
                failures << QStringLiteral("%1: %2 in: %3").arg(task, wrong.join(QStringLiteral(", ")),
                                                                QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
    }
    EXPECT_GE(windows, 30);
    // The refused reads were told (the windows that hold the line show them in a box).
    EXPECT_GT(boxes.shown().size(), std::size_t{10});
    failures.removeDuplicates();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, BoxLanguageTest, ::testing::Values(0, 1, 2), [](const ::testing::TestParamInfo<int>& info) {
    return std::string(info.param == 0 ? "de" : info.param == 1 ? "en" : "fr");
});

}  // namespace
}  // namespace tvx::test
