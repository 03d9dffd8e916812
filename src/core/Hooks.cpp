/*
 * Logs, once per distinct text for the run, that owed hook work is unavailable in this build.
 */
#include "Hooks.h"
#include <QSet>

void LogOwedOnce(const QString &what) {
    static QSet<QString> logged;
    if (logged.contains(what)) return;
    logged.insert(what);
    Log(what + QStringLiteral(": недоступно в этой сборке"));
}
