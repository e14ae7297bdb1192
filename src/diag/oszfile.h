#pragma once
// The oscilloscope settings model. It persists in "oszi20.ini" in the program folder; the
// global state creates the one instance at start-up, and the settings are read only when the
// oscilloscope is first opened.
#include "core/inifile.h"

#include <QString>

namespace tvx {

class TOszFile {
public:
    // `folder`: the program folder with a trailing "/". Opens the settings file there without
    // reading it.
    explicit TOszFile(const QString& folder);

    const QString& file_name() const { return m_file_name; }
    IniFile& ini() { return m_ini; }

    // Set at creation; cleared once the settings have been read from the file.
    bool needs_read = true;
    // Cleared while the settings dialog makes its first reading, set when it has finished.
    bool settings_ready = false;

private:
    QString m_file_name;
    IniFile m_ini;
};

}  // namespace tvx
