#pragma once
// Opening files, web addresses and mail addresses with the desktop's default program.
#include <QString>
#include <QUrl>

#include <functional>

namespace tvx {

// Opens a local file with its default program. False when the file is missing or nothing opened it.
bool desktop_open_file(const QString& path);
// Opens a web address; an address without a scheme is taken as http.
bool desktop_open_url(const QString& address);
// Opens the mail program for an address (with or without a leading "mailto:").
bool desktop_open_mail(const QString& address);

// Tests replace the opener to see what would have been opened. nullptr restores the desktop.
void set_desktop_opener(std::function<bool(const QUrl&)> opener);

}  // namespace tvx
