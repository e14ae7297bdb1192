/*
 * Gives a test its own copy of the fixture files and recording doubles for the link and the main
 * window. SetUp fills the temporary folder, remembers the process-wide data folder and title and
 * creates the link; TearDown drops the global pointer and puts both values back. In between, a
 * test may change files with write() and then call start(), which builds a TGlob on that folder
 * through factory(). What the object asks of its surroundings ends up in the fields of link and
 * main_window, where the test reads it.
 */
#pragma once
// The global state under test: a fixture folder copied into a temporary data folder, and
// doubles for what the global state asks of the layers above (the link and the main window).
#include "core/glob.h"
#include "platform/programtitle.h"
#include "platform/datafolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

using namespace tvx;

// Records what the global state asks of the layers above.
class FakeLink : public TGlobLink {
public:
    std::uint8_t mode = 3;
    std::map<QString, std::pair<std::int32_t, std::int32_t>> limits;
    QStringList resets;
    std::vector<int> loaded_languages;
    std::uint8_t language = 0;
    std::int32_t pos_max = 0;

    std::uint8_t com_mode(const TGlob&) const override { return mode; }
    // An unknown name returns false and leaves min and max as they were.
    bool get_limits(TGlob&, const QString& name, std::int32_t& min, std::int32_t& max) override
    {
        auto it = limits.find(name);
        if (it == limits.end())
            return false;
        min = it->second.first;
        max = it->second.second;
        return true;
    }
    // Changes an existing entry and adds none. The unsigned value is stored as signed, so
    // 0xFFFFFFFF becomes -1.
    bool set_limit(TGlob&, const QString& name, std::uint32_t value, bool upper) override
    {
        auto it = limits.find(name);
        if (it == limits.end())
            return false;
        (upper ? it->second.second : it->second.first) = static_cast<std::int32_t>(value);
        return true;
    }
    void reset_task(TGlob&, const QString& name) override { resets << name; }
    void load_language(TGlob&, std::uint8_t l) override
    {
        loaded_languages.push_back(l);
        language = l;
    }
    std::uint8_t get_language(const TGlob&) const override { return language; }
    std::int32_t get_pos_max(const TGlob&) const override { return pos_max; }
};

class FakeMainWindow : public TGlobMainWindow {
public:
    std::vector<bool> expert_menu;
    void set_expert_menu(bool on) override { expert_menu.push_back(on); }
};

const QStringList k_required = {"logo.sys", "motor.ini", "paraset.ini", "borders.ini", "commobj.ini", "kxe.ini"};

class GlobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        const QDir fixture(test::fixtures_dir() + "/glob/complete");
        for (const QString& name : fixture.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixture.filePath(name), folder + "/" + name));
        // QFile::copy takes over the permissions of the source, so copies of a read-only fixture
        // would refuse later writes without this.
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::setPermissions(folder + "/" + name, QFile::permissions(folder + "/" + name) | QFile::WriteOwner);
        // Read before set_data_folder replaces it; afterwards the temporary path would be saved as
        // the value to restore.
        previous_folder = data_folder();
        set_data_folder(folder);
        previous_title = program_title();
        link = std::make_shared<FakeLink>();
    }
    void TearDown() override
    {
        set_glob(nullptr);
        set_data_folder(previous_folder);
        set_program_title(previous_title);
    }

    QString path(const QString& name) const { return folder + "/" + name; }
    void write(const QString& name, const QByteArray& text) { test::write_file(path(name), text); }
    QByteArray read(const QString& name) const { return test::read_file(path(name)); }

    // main_window is handed over as a plain pointer, so a TGlob built from this must not outlive
    // the fixture.
    TGlobFactory factory()
    {
        TGlobFactory f;
        f.link = link;
        f.main_window = &main_window;
        return f;
    }
    std::unique_ptr<TGlob> start() { return std::make_unique<TGlob>(factory(), folder); }

    test::ScriptedBoxes boxes;
    QTemporaryDir dir;
    QString folder;
    QString previous_folder;
    QString previous_title;
    std::shared_ptr<FakeLink> link;
    FakeMainWindow main_window;
};

}  // namespace
