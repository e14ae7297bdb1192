// Every window the opener registry opens, closed while the files its close writes cannot be
// written (a folder where nothing can be created, a full disk): no box comes up while the window
// closes or is torn down (anything that walks the widgets meanwhile would meet a window half
// gone), and after it has gone a box names every file that was not written.
#include "app/testbed.h"
#include "core/textfile.h"
#include "testbed_fixture.h"
#include "ui/openers.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QMdiSubWindow>
#include <QPointer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tvx::test {
namespace {

enum class Failure { unwritable, disk_full };

class ClosingBoxes : public TestbedFixture, public ::testing::WithParamInterface<Failure> {
protected:
    void start_with_every_window()
    {
        WindowSet set;
        set.positioning = false;
        start_with_real_windows(set);
    }

    // The files of the data folder (not those of its subfolders), by path.
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> out;
        for (const QFileInfo& f : QDir(m_dir.path()).entryInfoList(QDir::Files))
            out.insert(f.absoluteFilePath(), read_file(f.absoluteFilePath()));
        return out;
    }
    // Every file emptied: whatever a close writes then differs from what the file holds.
    void empty_files(const QMap<QString, QByteArray>& all)
    {
        for (auto it = all.begin(); it != all.end(); ++it)
            write_file(it.key(), QByteArray());
    }
    void put_back(const QMap<QString, QByteArray>& all)
    {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        fail_next_write_after(-1, 0);
        for (const QString& blocked : m_blocked)
            QDir(blocked).removeRecursively();
        m_blocked.clear();
        for (const QFileInfo& f : QDir(m_dir.path()).entryInfoList(QDir::Files))
            if (!all.contains(f.absoluteFilePath()))
                QFile::remove(f.absoluteFilePath());
        for (auto it = all.begin(); it != all.end(); ++it)
            write_file(it.key(), it.value());
    }
    // Nothing in the folder can be written: it is read-only, and (as the super-user writes into
    // read-only folders all the same) a folder stands where each file's new text would go.
    void make_unwritable(const QMap<QString, QByteArray>& all)
    {
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QString blocked = temporary_file_for(it.key());
            QDir().mkpath(blocked + QStringLiteral("/blocked"));
            m_blocked << blocked;
        }
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0555);
    }

    struct Closed {
        QStringList written;    // files whose text the close changed
        QStringList while_closing;  // boxes that came while a window of the task still existed
        QStringList after;      // boxes that came after
        bool opened = false;
    };
    // Opens `task` (unless it is open), lets its windows read the drive, then closes them with
    // `failure` in force (none: the files can be written).
    Closed open_and_close(const QString& task, std::optional<Failure> failure)
    {
        Closed out;
        QStringList opened;
        if (main->g().tasklist->find(task)) {
            opened << TTaskList::normalise(task);
        } else {
            const QStringList before = task_names();
            open_closing_dialogs(task);
            flush_events();
            for (const QString& t : task_names())
                if (!before.contains(t))
                    opened << t;
        }
        if (opened.isEmpty())
            return out;
        out.opened = true;
        for (const QString& t : opened)
            run_until([&] {
                tUpdateForm* w = main->g().tasklist->find(t);
                return !w || w->get_state() == prog_update;
            }, 20000);
        run_until([] { return false; }, 50);
        flush_events();

        QList<QPointer<QWidget>> windows;
        for (const QString& t : opened)
            if (tUpdateForm* w = main->g().tasklist->find(t)) {
                windows << w;
                if (w->parentWidget())
                    windows << w->parentWidget();
            }
        const QMap<QString, QByteArray> before = files();
        empty_files(before);
        if (failure == Failure::unwritable)
            make_unwritable(before);
        else if (failure == Failure::disk_full)
            fail_next_write_after(0, 1000000);
        m_boxes.on_show = [&](const MessageRequest& r) {
            const bool torn = std::any_of(windows.begin(), windows.end(), [](const QPointer<QWidget>& w) { return !w.isNull(); });
            (torn ? out.while_closing : out.after) << r.text;
        };
        for (const QString& t : opened)
            main->g().tasklist->close_task(t);
        // The event loop's turns as they come: work queued before the deletion goes first.
        QCoreApplication::processEvents();
        const bool gone = run_until(
            [&] {
                QCoreApplication::processEvents();
                flush_events();
                return std::all_of(windows.begin(), windows.end(), [](const QPointer<QWidget>& w) { return w.isNull(); });
            },
            2000);
        EXPECT_TRUE(gone) << task.toStdString() << ": its windows never went";
        for (int i = 0; i < 3; ++i)
            flush_events();
        m_boxes.on_show = {};
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!read_file(it.key()).isEmpty())
                out.written << it.key();
        put_back(before);
        main->req_save = main->req_reset = main->req_default_params = 0;
        run_until([&] { return identified(); });
        return out;
    }

    QStringList m_blocked;
    // Installed over the fixture's boxes for the whole walk.
    DecliningBoxes m_boxes;
};

TEST_P(ClosingBoxes, AFailedWriteOfAClosingWindowIsToldAfterItHasGoneAndNamesTheFile)
{
    ASSERT_NO_FATAL_FAILURE(start_with_every_window());
    int windows = 0;
    QMap<QString, QStringList> said;  // task -> the boxes after a failed close
    for (const QString& task : openers().tasks()) {
        SCOPED_TRACE(task.toStdString());
        // Where the close writes when it can.
        const Closed free = open_and_close(task, std::nullopt);
        if (!free.opened)
            continue;
        ++windows;
        EXPECT_TRUE(free.while_closing.isEmpty()) << free.while_closing.join(QStringLiteral(" | ")).toStdString();
        if (free.written.isEmpty())
            continue;
        const Closed failed = open_and_close(task, GetParam());
        ASSERT_TRUE(failed.opened);
        said[TTaskList::normalise(task)] = failed.after;
        EXPECT_TRUE(failed.while_closing.isEmpty())
            << "boxes while the window closed: " << failed.while_closing.join(QStringLiteral(" | ")).toStdString();
        for (const QString& file : free.written) {
            const QString name = QFileInfo(file).fileName();
            const bool named = std::any_of(failed.after.begin(), failed.after.end(),
                                           [&](const QString& text) { return text.contains(name); });
            EXPECT_TRUE(named) << name.toStdString() << " was not written and no box says so; said: "
                               << failed.after.join(QStringLiteral(" | ")).toStdString();
        }
        EXPECT_TRUE(failed.written.isEmpty()) << failed.written.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_GE(windows, 40);
    // Among them the two windows whose destructors write their settings: the analog outputs
    // keep their scales in the settings file, the scope settings have a file of their own.
    struct Found {
        const char* task;
        const char* box;
        const char* file;
    };
    for (const Found& f : {Found{"analogout", "The scales of the analog outputs could not be saved in", "kxe.ini"},
                           Found{"oszi_ctrl", "Cannot write the settings file", "oszi20.ini"}}) {
        const QStringList texts = said.value(QLatin1String(f.task));
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
            return t.contains(QLatin1String(f.box)) && t.contains(QDir(m_dir.path()).filePath(QLatin1String(f.file)));
        })) << f.task << " said: " << texts.join(QStringLiteral(" | ")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, ClosingBoxes, ::testing::Values(Failure::unwritable, Failure::disk_full),
                         [](const ::testing::TestParamInfo<Failure>& i) {
                             return std::string(i.param == Failure::unwritable ? "unwritable_folder" : "disk_full");
                         });

}  // namespace
}  // namespace tvx::test
