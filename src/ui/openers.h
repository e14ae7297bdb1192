#pragma once
// Windows open each other by task name. Every dialog folder registers the openers of its
// windows (its menu_<task> functions) once at start-up; afterwards any window, and the main
// window's menus, open a window with open_task("limits") or open_task("modat", 0) without
// knowing, or including, the folder the window lives in.
//
// The arguments of open_task must have the opener's own parameter types: an opener of an int
// is called with an int, one of a bool with a bool, one of a QString with a QString. A call
// that does not fit is reported and opens nothing, as does a task nobody registered.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace tvx {

class TOpenerRegistry {
public:
    // Registers the opener of `task` for `folder` (task names compare as the task list
    // compares them). The same folder replaces its own entry, so registering twice is
    // harmless; false, and nothing changes, when another folder holds the task already.
    // An opener returns nothing or whether it opened the window.
    // `typical`: the arguments the program usually opens the window with (see open_usual);
    // without them each parameter takes its plain value (0, true for "open", an empty text).
    template <class R, class... Args, class... Typical>
    bool add(const QString& folder, const QString& task, R (*opener)(Args...), Typical... typical)
    {
        static_assert(std::is_void_v<R> || std::is_same_v<R, bool>,
                      "an opener returns nothing or whether it opened the window");
        static_assert(sizeof...(Typical) == 0 || sizeof...(Typical) == sizeof...(Args),
                      "the typical arguments are all the opener's arguments");
        const auto call = [opener](std::decay_t<Args>... args) {
            if constexpr (std::is_void_v<R>) {
                opener(args...);
                return true;
            } else {
                return opener(args...);
            }
        };
        std::function<bool()> usual;
        if constexpr (sizeof...(Typical) > 0)
            usual = [call, typical...] { return call(static_cast<std::decay_t<Args>>(typical)...); };
        return add_function<std::decay_t<Args>...>(folder, task, call, std::move(usual));
    }

    // The same for any callable with the given parameter types (test doubles, lambdas).
    template <class... Args>
    bool add_function(const QString& folder, const QString& task,
                      std::type_identity_t<std::function<bool(Args...)>> opener, std::function<bool()> usual = {})
    {
        static_assert((std::is_same_v<Args, std::decay_t<Args>> && ...), "parameters are taken by value");
        auto shared = std::make_shared<std::function<bool(Args...)>>(std::move(opener));
        if (!usual)
            usual = [shared] { return (*shared)(plain_argument<Args>()...); };
        return insert(folder, task, typeid(Signature<Args...>), shared, std::move(usual));
    }

    // Opens the window of `task` as the program usually does, whatever its opener's parameters:
    // for what walks over every registered window (the checks of every window against a drive
    // that says no). False as open() gives false.
    bool open_usual(const QString& task);

    // Opens the window of `task` with the opener's arguments. False when no opener is
    // registered or the arguments do not fit it (both reported as a fatal error), or when the
    // opener itself says no (the window was open already, or may not open now).
    template <class... Args>
    bool open(const QString& task, Args... args)
    {
        // A copy, so an opener that registers or removes openers cannot pull it away.
        const Entry entry = lookup(task);
        if (!entry.opener) {
            // A window the program knows but that no folder provides stands in, whatever the
            // arguments; a folder that registers the window later takes it over.
            if (m_fallback && m_fallback(task))
                return true;
            report_missing(task);
            return false;
        }
        if (entry.signature != std::type_index(typeid(Signature<Args...>))) {
            report_mismatch(task);
            return false;
        }
        return (*static_cast<std::function<bool(Args...)>*>(entry.opener.get()))(std::move(args)...);
    }

    bool contains(const QString& task) const;
    // The folder that registered the task; empty when none did.
    QString folder_of(const QString& task) const;
    // Every registered task name, normalised and sorted.
    QStringList tasks() const;
    void remove(const QString& task);
    void clear();

    // Asked with the task name when no opener is registered for it; true when it opened (a
    // stand-in for) the window. Registered openers always come first.
    void set_fallback(std::function<bool(const QString& task)> fallback) { m_fallback = std::move(fallback); }

private:
    template <class... Args>
    struct Signature {};

    template <class T>
    static T plain_argument()
    {
        if constexpr (std::is_same_v<T, bool>)
            return true;
        else
            return T{};
    }

    struct Entry {
        QString folder;
        std::type_index signature = typeid(void);
        std::shared_ptr<void> opener;
        std::function<bool()> usual;
    };

    bool insert(const QString& folder, const QString& task, std::type_index signature, std::shared_ptr<void> opener,
                std::function<bool()> usual);
    Entry lookup(const QString& task) const;
    static void report_missing(const QString& task);
    static void report_mismatch(const QString& task);

    QHash<QString, Entry> m_entries;
    std::function<bool(const QString&)> m_fallback;
};

// The program's one registry.
TOpenerRegistry& openers();

// Opens a window by task name through the registry (see TOpenerRegistry::open).
template <class... Args>
bool open_task(const QString& task, Args... args)
{
    return openers().open(task, std::move(args)...);
}

}  // namespace tvx
