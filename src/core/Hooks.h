#pragma once
// Hook tables: where one part of the program calls work that another part provides (the
// scheduler calls the request engine, mail and plugins; the settings loader calls the web
// server; the engine calls the tray). A table is declared from one list of its entries, so
// the program can tell, for every entry, whether it is wired, and a start-up check reports
// an entry nobody set instead of skipping it without a word.
//
//   #define VL_EXAMPLE_HOOKS(X) X(Refresh, void()) X(Count, int(const QString &name))
//   struct TExampleHooks { VL_HOOK_TABLE(VL_EXAMPLE_HOOKS) };
//
// Work that this build does not offer yet is wired with OweHook(): the entry is set, answers
// its type's empty value and logs once "<what>: недоступно в этой сборке".
#include "TLogger.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <type_traits>

// The callable an owed entry holds; recognised by its type (TOwedCall<Sig>).
template <class Sig>
struct TOwedCall;
// Logs "<what>: недоступно в этой сборке" the first time in the run for each what.
void LogOwedOnce(const QString &what);

template <class R, class... A>
struct TOwedCall<R(A...)> {
    QString What;
    R operator()(A...) const {
        LogOwedOnce(What);
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

template <class Sig>
void OweHook(std::function<Sig> &hook, const QString &what) {
    hook = TOwedCall<Sig>{what};
}

template <class Sig>
bool HookIsOwed(const std::function<Sig> &hook) {
    return hook && hook.template target<TOwedCall<Sig>>() != nullptr;
}

// Set to work this build does: what menus and windows offer to the user.
template <class Sig>
bool HookLive(const std::function<Sig> &hook) {
    return hook && !HookIsOwed(hook);
}
inline bool HookLive(bool on) { return on; }

#define VL_HOOK_MEMBER(name, ...) std::function<__VA_ARGS__> name;
#define VL_HOOK_NAME(name, ...) out << QStringLiteral(#name);
#define VL_HOOK_UNSET(name, ...) \
    if (!name) out << QStringLiteral(#name);
#define VL_HOOK_OWED(name, ...) \
    if (HookIsOwed(name)) out << QStringLiteral(#name);

// Declares the entries of a table and three queries over them: every entry's name in the
// list's order, the entries nobody set, and the entries wired with OweHook().
#define VL_HOOK_TABLE(LIST)                                       \
    LIST(VL_HOOK_MEMBER)                                          \
    static QStringList EntryNames() {                             \
        QStringList out;                                          \
        LIST(VL_HOOK_NAME)                                        \
        return out;                                               \
    }                                                             \
    QStringList UnsetEntries() const {                            \
        QStringList out;                                          \
        LIST(VL_HOOK_UNSET)                                       \
        return out;                                               \
    }                                                             \
    QStringList OwedEntries() const {                             \
        QStringList out;                                          \
        LIST(VL_HOOK_OWED)                                        \
        return out;                                               \
    }

// One table's state for the start-up check and the wiring report.
struct THookTableState {
    QString Table;
    QStringList Entries;  // in the table's order
    QStringList Unset;
    QStringList Owed;
};

template <class T>
THookTableState HookTableState(const QString &table, const T &hooks) {
    return THookTableState{table, T::EntryNames(), hooks.UnsetEntries(), hooks.OwedEntries()};
}
