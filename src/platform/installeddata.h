#pragma once
// Where an installed program finds the read-only copy of its shipped data files.
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace tvx {

// "share/torvanex" of the program's own prefix (`exe_dir`/../share/torvanex) when it holds
// "logo.sys", so that an installation under any prefix (a package in /usr, a test's temporary
// prefix) finds its own files; else `configured`, the folder the build was set up for.
inline QString installed_data_folder(const QString& exe_dir, const QString& configured)
{
    if (!exe_dir.isEmpty()) {
        const QString beside = QDir(exe_dir).filePath(QStringLiteral("../share/torvanex"));
        if (QFileInfo::exists(beside + QStringLiteral("/logo.sys")))
            return QDir::cleanPath(QFileInfo(beside).absoluteFilePath());
    }
    return configured;
}

}  // namespace tvx
