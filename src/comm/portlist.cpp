/*
 * Builds the list of serial ports from directory entries alone and converts between a port's path,
 * its list text and its stored setting. machine_ports first takes the by-id links and notes the
 * kernel name behind each, then adds the tty class entries that pass the device check and were not
 * noted, so a port with a stable name does not come again under its kernel name. path_of cuts off
 * what display_text appends.
 */
#include "comm/portlist.h"

#include "core/formatter.h"
#include "core/glob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace tvx {

namespace {

// An unreadable file and an empty one both give an empty string, which is_real_port takes as no
// port; trimming drops the line end, so the type compares equal to "0".
QString read_small_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(64)).trimmed();
}

// A tty class entry is a serial port when a device stands behind it. The 8250 driver makes
// an entry for every possible on-board port; only those with a UART type other than 0
// (PORT_UNKNOWN) exist.
bool is_real_port(const QString& sys_entry, const QString& name)
{
    if (!QFileInfo(sys_entry + QStringLiteral("/device")).exists())
        return false;
    if (name.startsWith(QLatin1String("ttyS"))) {
        const QString type = read_small_file(sys_entry + QStringLiteral("/type"));
        return !type.isEmpty() && type != QLatin1String("0");
    }
    return true;
}

// "ttyUSB2" before "ttyUSB10": runs of digits compare by value.
bool natural_less(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ie = i;
            int je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            // Leading zeros do not count: "tty01" and "tty1" rank equal, and the stable sort then
            // keeps them in the order they came.
            const qulonglong x = a.mid(i, ie - i).toULongLong();
            const qulonglong y = b.mid(j, je - j).toULongLong();
            if (x != y)
                return x < y;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

void sort_natural(std::vector<TPortEntry>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const TPortEntry& a, const TPortEntry& b) { return natural_less(a.path, b.path); });
}

}  // namespace

std::vector<TPortEntry> TPortList::machine_ports(const Roots& roots)
{
    std::vector<TPortEntry> by_id;
    QSet<QString> covered;  // kernel names reached through a by-id link
    const QDir id_dir(roots.by_id);
    for (const QFileInfo& fi : id_dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fi.symLinkTarget();
        // An entry that is no link counts under its own file name.
        const QString kernel = QFileInfo(target.isEmpty() ? fi.absoluteFilePath() : target).fileName();
        covered.insert(kernel);
        by_id.push_back({fi.absoluteFilePath(), kernel});
    }
    sort_natural(by_id);

    std::vector<TPortEntry> kernel;
    const QDir sys_dir(roots.sys_tty);
    for (const QString& name : sys_dir.entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (covered.contains(name))
            continue;
        if (!is_real_port(sys_dir.filePath(name), name))
            continue;
        kernel.push_back({roots.dev + QLatin1Char('/') + name, name});
    }
    sort_natural(kernel);

    by_id.insert(by_id.end(), kernel.begin(), kernel.end());
    return by_id;
}

QString TPortList::display_text(const TPortEntry& entry)
{
    const QString base = QFileInfo(entry.path).fileName();
    // Kernel ports show the bare path, as their description is its last part; a by-id entry gets
    // its kernel name added, as in "  (ttyUSB0)".
    if (entry.description.isEmpty() || entry.description == base)
        return entry.path;
    return entry.path + QStringLiteral("  (") + entry.description + QLatin1Char(')');
}

QString TPortList::path_of(const QString& text)
{
    QString t = text.trimmed();
    // A list text carries the description after two blanks.
    const int cut = t.indexOf(QLatin1String("  ("));
    // Both marks are needed, so a typed path that merely contains two blanks and a bracket stays
    // whole unless it also ends in ")".
    if (cut > 0 && t.endsWith(QLatin1Char(')')))
        t = t.left(cut);
    return t.trimmed();
}

// ---------------------------------------------------------------- the port setting

QString com_port_path(const TGlob& g)
{
    const QString v = g.com_port.trimmed();
    bool number = false;
    const int n = v.toInt(&number);
    // Stored numbers count from 1 and ttyS from 0: "3" gives /dev/ttyS2, while 0 and negative
    // numbers give the default.
    if (number)
        return n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString::fromLatin1(k_default_port_path);
    return v.isEmpty() ? QString::fromLatin1(k_default_port_path) : v;
}

void set_com_port_path(TGlob& g, const QString& path) { g.com_port = path; }

QString port_format(const QString& text, const QString& path)
{
    QString t = text;
    // The longer form goes first, or its colon would stay behind the path.
    t.replace(QLatin1String("COM%d:"), QLatin1String("%s"));
    t.replace(QLatin1String("COM%d"), QLatin1String("%s"));
    return Format(t, path);
}

QString port_format(const QString& text, const QString& path, int number)
{
    QString t = text;
    // Only the port's placeholder becomes %s: "COM%d: %d" turns into "%s %d", so path and number
    // are taken in that order.
    t.replace(QLatin1String("COM%d:"), QLatin1String("%s"));
    t.replace(QLatin1String("COM%d"), QLatin1String("%s"));
    return Format(t, path, number);
}

}  // namespace tvx
