#pragma once
// What the benchmarks of the running program share: finding the program, its data folder
// (the shipped files, the line's rate preferred, every actual-value panel shown), its CPU time
// and the lines of its test log.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <chrono>

namespace bench {

inline double now_s()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

inline QString find_program()
{
    const QString env = qEnvironmentVariable("TVX_PROGRAM");
    if (!env.isEmpty())
        return env;
    const QDir here(QCoreApplication::applicationDirPath());
    const QString candidate = here.filePath(QStringLiteral("../bin/torvanex"));
    return QFileInfo(candidate).isExecutable() ? QFileInfo(candidate).canonicalFilePath() : QString();
}

// CPU seconds (user + system) the process has used so far; -1 when unknown.
inline double process_cpu_seconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

inline bool copy_data(const QString& target)
{
    QDir().mkpath(target);
    for (const char* name : {"logo.sys", "motor.ini", "paraset.ini", "borders.ini", "commobj.ini", "kxe.ini", "oszi20.ini"}) {
        const QString to = target + QLatin1Char('/') + QLatin1String(name);
        if (!QFile::copy(QStringLiteral(TVX_SOURCE_DATA_DIR "/") + QLatin1String(name), to))
            return false;
        QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner);
    }
    // The program prefers the line's rate.
    QFile ini(target + QStringLiteral("/kxe.ini"));
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = ini.readAll();
    ini.close();
    text.replace("BAUDRATE_PREF=9600", "BAUDRATE_PREF=115200");
    // Every panel of the actual-values window (the effective power has nothing to read).
    for (const char* key : {"men_speed", "men_mom", "men_curr", "men_rpos", "men_temp", "men_pos", "men_iit",
                            "men_zwikreis"})
        text.replace(QByteArray(key) + "=0", QByteArray(key) + "=1");
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ini.write(text);
    return true;
}

inline QByteArray read_log(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool log_has(const QString& path, const char* part)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(part);
}

}  // namespace bench
