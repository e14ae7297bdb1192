#pragma once
// The program folder: where the data files live and where the program writes its own files.
#include <QString>
#include <QStringList>

namespace tvx {

struct DataFolderChoice {
    QString folder;   // absolute, without trailing slash
    QString error;    // set when no usable folder was found
};

// Decides the folder: `--data-dir DIR` when given; else the executable's folder when it holds
// "logo.sys" (a build tree); else the per-user folder ($XDG_DATA_HOME/torvanex or
// ~/.local/share/torvanex), filled from `installed_copy` on first start.
DataFolderChoice choose_data_folder(const QString& option_dir, const QString& exe_dir, const QString& installed_copy);

// The folder chosen at start (set once by main or by tests).
const QString& data_folder();
void set_data_folder(const QString& folder);
// A file inside the data folder. `name` must be a plain file name or relative path inside it.
QString data_path(const QString& name);

// The per-user folder as the desktop defines it.
QString user_data_folder();

}  // namespace tvx
