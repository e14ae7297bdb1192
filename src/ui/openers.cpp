/*
 * Maps normalised task names to the entries that open their windows. insert decides by folder
 * whether a registration is accepted; afterwards lookup hands out entry copies, from which open
 * and open_usual run the stored callable. Storing, finding and removing all normalise the name
 * first, so spellings that normalise alike share one entry.
 */
#include "ui/openers.h"

#include "core/msgdlg.h"
#include "ui/tasklist.h"

#include <algorithm>

namespace tvx {

bool TOpenerRegistry::insert(const QString& folder, const QString& task, std::type_index signature,
                             std::shared_ptr<void> opener, std::function<bool()> usual)
{
    const QString key = TTaskList::normalise(task);
    const auto it = m_entries.constFind(key);
    if (it != m_entries.cend() && it->folder != folder) {
        // Two folders claiming one task is a wiring fault; the first keeps it.
        error_msg(QStringLiteral("fatal error: task \"%1\" of folder %2 is registered by folder %3 already")
                      .arg(task, folder, it->folder));
        return false;
    }
    m_entries.insert(key, Entry{folder, signature, std::move(opener), std::move(usual)});
    return true;
}

TOpenerRegistry::Entry TOpenerRegistry::lookup(const QString& task) const
{
    // An unknown task gives a default Entry with a null opener, an empty usual and an empty
    // folder; callers test those instead of a separate flag.
    return m_entries.value(TTaskList::normalise(task));
}

bool TOpenerRegistry::contains(const QString& task) const
{
    return m_entries.contains(TTaskList::normalise(task));
}

bool TOpenerRegistry::open_usual(const QString& task)
{
    const Entry entry = lookup(task);
    if (!entry.usual) {
        report_missing(task);
        return false;
    }
    return entry.usual();
}

QString TOpenerRegistry::folder_of(const QString& task) const { return lookup(task).folder; }

QStringList TOpenerRegistry::tasks() const
{
    QStringList names = m_entries.keys();
    // QHash keeps no order, so sorting makes the list the same from call to call.
    std::sort(names.begin(), names.end());
    return names;
}

void TOpenerRegistry::remove(const QString& task) { m_entries.remove(TTaskList::normalise(task)); }

void TOpenerRegistry::clear() { m_entries.clear(); }

void TOpenerRegistry::report_missing(const QString& task)
{
    error_msg(QStringLiteral("fatal error: no window is registered for task \"%1\"").arg(task));
}

void TOpenerRegistry::report_mismatch(const QString& task)
{
    error_msg(QStringLiteral("fatal error: the window of task \"%1\" was opened with arguments it does not take")
                  .arg(task));
}

TOpenerRegistry& openers()
{
    static TOpenerRegistry registry;
    return registry;
}

}  // namespace tvx
