// Every value a setup window can name in a message (a refused write, a value that could not be
// read, OK that cannot confirm) is named in the user's language: in German, English and French,
// over every window the opener registry opens, no name holds an object's internal name or the
// object table's English description, and no two values of one window share a name.
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "core/gettext.h"
#include "platform/messageservice.h"
#include "testbed_fixture.h"
#include "ui/openers.h"
#include "ui/rowcaption.h"
#include "ui/setupform.h"
#include "ui/tasklist.h"

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tvx::test {
namespace {

class ValueNames : public TestbedFixture, public ::testing::WithParamInterface<const char*> {
public:
    void SetUp() override
    {
        TestbedFixture::SetUp();
        edit_settings([](IniFile& ini) {
            ini.write_string(QStringLiteral("allg"), QStringLiteral("sprache"), QLatin1String(GetParam()));
        });
        // Whatever a window asks on the way is answered Cancel: its names are what counts.
        m_previous = &message_service();
        m_boxes = std::make_unique<ScriptedMessageService>([](const QString&) {});
        set_message_service(m_boxes.get());
        start_shown(Panel::quiet, Level::expert);
    }
    void TearDown() override
    {
        set_message_service(m_previous);
        TestbedFixture::TearDown();
    }

    // What a name must not hold: internal object names and the table's descriptions.
    QStringList foreign_words(const QString& name) const
    {
        QStringList found;
        TCommblock* b = main->g().commproc->commblock();
        static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_]+"));
        std::set<QString> names;
        std::vector<QString> descriptions;
        const auto add = [&](const tCommObject& o) {
            names.insert(o.name.toLower());
            if (!o.descriptor.trimmed().isEmpty())
                descriptions.push_back(o.descriptor.trimmed());
        };
        for (int i = 0; i < b->normal_count(); ++i)
            add(b->normal_at(i));
        for (int i = 0; i < b->rs232_count(); ++i)
            add(b->rs232_at(i));
        for (int i = 0; i < b->pos_count(); ++i)
            add(b->pos_at(0, i));
        for (auto it = word.globalMatch(name); it.hasNext();) {
            const QString w = it.next().captured(0);
            if (w.contains(QLatin1Char('_')) && names.count(w.toLower()))
                found << w;
        }
        for (const QString& d : descriptions)
            if (name.contains(d, Qt::CaseInsensitive))
                found << d;
        return found;
    }

    tUpdateForm* open(const QString& task)
    {
        open_closing_dialogs(task);
        tUpdateForm* w = main->g().tasklist->find(task);
        if (!w || w->main_form)
            return nullptr;
        auto* s = dynamic_cast<TSetupForm*>(w);
        run_until([&] { return !main->g().tasklist->find(task) || (s ? s->get_state() == prog_update && !s->busy() : true); },
                  4000);
        return main->g().tasklist->find(task);
    }
    void close(const QString& task)
    {
        if (tUpdateForm* w = main->g().tasklist->find(task)) {
            // As the user ends it: Escape presses its Cancel.
            QWidget* f = QApplication::focusWidget();
            QTest::keyClick(f && w->isAncestorOf(f) ? f : static_cast<QWidget*>(w), Qt::Key_Escape);
            run_until([&] { return main->g().tasklist->find(task) == nullptr; }, 4000);
            flush_events();
        }
        remove_window(task);
    }

private:
    MessageService* m_previous = nullptr;
    std::unique_ptr<ScriptedMessageService> m_boxes;
};

TEST_P(ValueNames, EveryValueOfEveryWindowHasANameOfItsOwnInTheUsersLanguage)
{
    QStringList failures;
    QStringList covered;
    static const QRegularExpression address(QStringLiteral("\\$[0-9A-Fa-f]{3,4}\\b"));
    const QStringList only = qEnvironmentVariable("TVX_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& task : openers().tasks()) {
        if (!only.isEmpty() && !only.contains(task))
            continue;
        auto* w = dynamic_cast<TSetupForm*>(open(task));
        if (!w) {
            close(task);
            continue;
        }
        covered << task;
        // name -> the object it names first and its input (values one input shows are one
        // setting to the user and share its caption)
        std::map<QString, std::pair<QString, TDriveInput*>> named;
        for (int i = 0; i < static_cast<int>(w->values().size()); ++i) {
            const TSetupValue& v = w->values()[static_cast<std::size_t>(i)];
            if (v.object.isEmpty())
                continue;
            const QString name = w->value_caption(i);
            if (name.trimmed().isEmpty())
                failures << QStringLiteral("%1 / %2: no name").arg(task, v.object);
            if (const QStringList f = foreign_words(name); !f.isEmpty())
                failures << QStringLiteral("%1 / %2: named \"%3\"").arg(task, v.object, name);
            // An address names nothing the user knows: a window's value has its row, a language
            // text or the program's own name.
            if (name.contains(address))
                failures << QStringLiteral("%1 / %2: named by its address \"%3\"").arg(task, v.object, name);
            const QString key = name.toLower() + QLatin1Char('#') + QString::number(v.pos_set);
            TDriveInput* in = w->bound_input(i);
            const auto [it, fresh] = named.emplace(key, std::make_pair(v.object, in));
            if (!fresh && it->second.first.compare(v.object, Qt::CaseInsensitive) != 0 && (!in || in != it->second.second))
                failures << QStringLiteral("%1 / %2 and %3: both named \"%4\"").arg(task, it->second.first, v.object, name);
        }
        close(task);
    }
    RecordProperty("windows", covered.join(QLatin1Char(' ')).toStdString());
    EXPECT_GE(covered.size(), 15) << covered.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " names:\n  " << failures.join(QStringLiteral("\n  ")).toStdString();
}

// A value no window shows is named in the user's language too, never by the table's words.
TEST_P(ValueNames, AValueNoInputShowsIsNamedByTheProgram)
{
    TCommblock* b = main->g().commproc->commblock();
    QStringList failures;
    for (int i = 0; i < b->normal_count(); ++i) {
        const tCommObject& o = b->normal_at(i);
        const QString name = value_name(o.name);
        if (name.isEmpty() || !foreign_words(name).isEmpty())
            failures << o.name + QStringLiteral(": \"") + name + QLatin1Char('"');
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ValueNames, ::testing::Values("deutsch", "englisch", "franzoesisch"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tvx::test
