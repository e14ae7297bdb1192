/*
 * Picks the folder that holds the program's data and builds paths into it. The choice hands back
 * either a folder or an error text and stores nothing itself: data_path sees a folder only after
 * set_data_folder has been called with it. The per-user folder is filled by copying only while it
 * lacks logo.sys, so that file serves as the mark of a folder already set up.
 */
#include "platform/datafolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tvx {

namespace {
QString g_folder;

// Copies the installed files that the user's folder lacks; existing files stay as they are.
bool fill_from(const QString& source, const QString& target)
{
    QDir src(source);
    if (!src.exists())
        return false;
    if (!QDir().mkpath(target))
        return false;
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // The relative path keeps subfolders: a/b.dat under the source lands at a/b.dat under the
        // target, and its parent must be created first because QFile::copy makes no directories.
        const QString rel = src.relativeFilePath(from);
        const QString to = target + QLatin1Char('/') + rel;
        if (QFile::exists(to))
            continue;
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFile::copy(from, to))
            return false;
        // The installed copy is read-only; the user's copy must be writable.
        QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner | QFile::ReadOwner);
    }
    return true;
}
}  // namespace

QString user_data_folder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset, since it would depend on the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/torvanex"));
}

DataFolderChoice choose_data_folder(const QString& option_dir, const QString& exe_dir, const QString& installed_copy)
{
    DataFolderChoice c;
    if (!option_dir.isEmpty()) {
        const QFileInfo fi(option_dir);
        // A folder named explicitly is final: if it is missing the result is an error, not a fall
        // back to the other places.
        if (!fi.isDir())
            c.error = QStringLiteral("data folder not found: %1").arg(option_dir);
        else
            c.folder = QDir::cleanPath(fi.absoluteFilePath());
        return c;
    }
    if (!exe_dir.isEmpty() && QFileInfo::exists(exe_dir + QStringLiteral("/logo.sys"))) {
        c.folder = QDir::cleanPath(QFileInfo(exe_dir).absoluteFilePath());
        return c;
    }
    const QString user = user_data_folder();
    if (!QFileInfo::exists(user + QStringLiteral("/logo.sys"))) {
        if (installed_copy.isEmpty() || !fill_from(installed_copy, user)) {
            c.error = QStringLiteral("cannot set up the data folder %1").arg(user);
            return c;
        }
    }
    c.folder = user;
    return c;
}

const QString& data_folder() { return g_folder; }

void set_data_folder(const QString& folder) { g_folder = QDir::cleanPath(folder); }

QString data_path(const QString& name)
{
    // Until a folder is set the name comes back unchanged and so resolves against the working
    // directory.
    if (g_folder.isEmpty())
        return name;
    return g_folder + QLatin1Char('/') + name;
}

}  // namespace tvx
