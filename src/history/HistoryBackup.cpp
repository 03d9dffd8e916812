#include "HistoryBackup.h"
#include "Errors.h"
#include <QFileInfo>
#include <sqlite3.h>

namespace {
// One sqlite3 handle, closed on every path out.
struct TSqliteHandle {
    sqlite3 *Db = nullptr;
    ~TSqliteHandle() {
        if (Db) sqlite3_close_v2(Db);
    }
};

void Open(TSqliteHandle &h, const QString &path, int flags) {
    const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &h.Db, flags, nullptr);
    if (rc != SQLITE_OK)
        throw VlError(QStringLiteral("%1: %2").arg(path, h.Db ? QString::fromUtf8(sqlite3_errmsg(h.Db))
                                                               : QString::fromUtf8(sqlite3_errstr(rc))));
    // A writer of the live store holds its lock only for one insert.
    sqlite3_busy_timeout(h.Db, 10000);
}
}  // namespace

void CopySqliteDatabase(const QString &from, const QString &to) {
    if (!QFileInfo(from).isFile()) throw VlError(QStringLiteral("Файл базы данных не найден: ") + from);
    const bool newFile = !QFileInfo::exists(to);
    TSqliteHandle src, dst;
    // Read-write only so a database in WAL mode can be read while its writers run.
    Open(src, from, SQLITE_OPEN_READWRITE);
    Open(dst, to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup *b = sqlite3_backup_init(dst.Db, "main", src.Db, "main");
    if (!b) throw VlError(QStringLiteral("%1: %2").arg(to, QString::fromUtf8(sqlite3_errmsg(dst.Db))));
    // All pages in one step: the source's read transaction covers the whole copy, so rows
    // appended meanwhile by other connections (the store runs in WAL mode and keeps writing)
    // do not restart it.
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 100; ++tries) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw VlError(QStringLiteral("%1: %2").arg(to, rc == SQLITE_OK ? QStringLiteral("копия не завершена")
                                                                        : QString::fromUtf8(sqlite3_errstr(rc))));
    // A new copy is one self-contained file (the live store's WAL mode stays with the store).
    if (newFile) sqlite3_exec(dst.Db, "pragma journal_mode=DELETE", nullptr, nullptr, nullptr);
}

void CheckHistoryDatabaseFile(const QString &path) {
    if (!QFileInfo(path).isFile()) throw VlError(QStringLiteral("Файл базы данных не найден: ") + path);
    TSqliteHandle h;
    Open(h, path, SQLITE_OPEN_READWRITE);
    sqlite3_stmt *st = nullptr;
    const char *sql = "select count(*) from sqlite_master where type = 'table' and name = 'Phones'";
    int rc = sqlite3_prepare_v2(h.Db, sql, -1, &st, nullptr);
    bool found = false;
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) found = sqlite3_column_int(st, 0) > 0;
    const QString err = QString::fromUtf8(sqlite3_errmsg(h.Db));
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) throw VlError(QStringLiteral("%1: %2").arg(path, err));
    if (!found) throw VlError(QStringLiteral("%1: в файле нет таблицы истории Phones").arg(path));
    rc = sqlite3_prepare_v2(h.Db, "pragma quick_check", -1, &st, nullptr);
    QString check;
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        check = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (check != QLatin1String("ok"))
        throw VlError(QStringLiteral("%1: файл базы данных повреждён (%2)").arg(path, check.isEmpty() ? err : check));
}
