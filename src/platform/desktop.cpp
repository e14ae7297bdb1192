/*
 * Checks a file path, web address or mail address, turns it into a URL and passes it to one shared
 * opening step. Input the checks refuse returns false without reaching that step.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace tvx {

namespace {
std::function<bool(const QUrl&)> g_opener;

bool open(const QUrl& url)
{
    if (g_opener)
        return g_opener(url);
    return QDesktopServices::openUrl(url);
}
}  // namespace

bool desktop_open_file(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    return open(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

bool desktop_open_url(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty())
        return false;
    // The guess can give other schemes than http: "ftp.example.org" becomes an ftp URL, which the
    // scheme test below turns away.
    QUrl url = QUrl::fromUserInput(a);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // Only web addresses here; anything else would let a data file start another program.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return false;
    return open(url);
}

bool desktop_open_mail(const QString& address)
{
    QString a = address.trimmed();
    // The scheme is set separately below, so a typed prefix of seven characters is cut first;
    // "MAILTO:a@b" leaves "a@b".
    if (a.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        a = a.mid(7);
    if (a.isEmpty() || !a.contains(QLatin1Char('@')))
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(a);
    return open(url);
}

void set_desktop_opener(std::function<bool(const QUrl&)> opener) { g_opener = std::move(opener); }

}  // namespace tvx
