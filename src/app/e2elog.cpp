#include "app/e2elog.h"

#include <QFile>
#include <QTextStream>

#include <cstdlib>

namespace tvx {

namespace {
QString log_path()
{
    static const QString path = QString::fromLocal8Bit(std::getenv("TVX_E2E_LOG"));
    return path;
}
}  // namespace

bool e2e_active() { return !log_path().isEmpty(); }

void e2e_event(const QString& line)
{
    if (!e2e_active())
        return;
    QFile f(log_path());
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    QString one = line;
    one.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextStream(&f) << one << '\n';
}

E2EMessageService::E2EMessageService()
{
    const QString rules = QString::fromLocal8Bit(std::getenv("TVX_E2E_ANSWERS"));
    for (const QString& r : rules.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = r.lastIndexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        bool ok = false;
        const int result = r.mid(eq + 1).toInt(&ok);
        if (ok)
            m_rules.push_back({r.left(eq), result});
    }
}

int E2EMessageService::show(const MessageRequest& request)
{
    int result = mr_ok;
    bool chosen = false;
    for (const Rule& r : m_rules)
        if (request.text.contains(r.part)) {
            result = r.result;
            chosen = true;
            break;
        }
    if (!chosen && !request.buttons.empty()) {
        result = request.buttons.front().result;
        for (const MessageButton& b : request.buttons)
            if (b.is_default) {
                result = b.result;
                break;
            }
    }
    e2e_event(QStringLiteral("box: %1 -> %2").arg(request.text).arg(result));
    return result;
}

QString E2EMessageService::open_file_name(const FileDialogRequest& request)
{
    const QString file = QString::fromLocal8Bit(std::getenv("TVX_E2E_FILE"));
    e2e_event(QStringLiteral("open file dialog: %1 -> %2").arg(request.title, file));
    return file;
}

QString E2EMessageService::save_file_name(const FileDialogRequest& request)
{
    e2e_event(QStringLiteral("save file dialog: %1 -> cancelled").arg(request.title));
    return {};
}

QString E2EMessageService::existing_folder(const FileDialogRequest& request)
{
    e2e_event(QStringLiteral("folder dialog: %1 -> cancelled").arg(request.title));
    return {};
}

}  // namespace tvx
