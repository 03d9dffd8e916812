/*
 * Locates, describes and opens the history database through Qt SQL. cPathToHistoryBase resolves
 * the default SQLite file once per run; on that first call it takes over a file of the old name
 * and creates an empty database when no file exists. cHistoryConnectionString2 prefers the
 * configured string and otherwise builds a SQLite one from that path. ParseConnectionString turns
 * a string into a THistoryConnection, which OpenHistoryConnection, IsServerConnection and
 * HistoryFileMissing build on. Open connections live by name in Qt's registry, are reused through
 * OpenHistoryConnection and removed with CloseHistoryConnection, while ExecSql and
 * JournalHistoryError carry engine errors as VlError or into the error journal.
 */
#include "HistoryDb.h"
#include "Passw.h"
#include "AlterTable.h"
#include "Errors.h"
#include "Globals.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "common.h"
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

QString HistoryFileName() { return QStringLiteral("BalanceHistory.sqlite"); }
QString OldHistoryFileName() { return QStringLiteral("Kestrova.sqlite"); }

namespace {
// A function-local static that holds the resolved path for the rest of the run; empty means not
// yet resolved, and ResetHistoryBasePath empties it so the next call resolves again.
QString &ResolvedPath() {
    static QString path;
    return path;
}
}  // namespace

void ResetHistoryBasePath() { ResolvedPath().clear(); }

QString cPathToHistoryBase() {
    return Guarded(QStringLiteral("common.cPathToHistoryBase"), []() -> QString {
        QString &resolved = ResolvedPath();
        // Only the first call of a run, or the first after ResetHistoryBasePath, looks at the
        // disk; later calls return the stored path even if the files change.
        if (!resolved.isEmpty()) return resolved;
        const QString oldPath = WorkDir() + OldHistoryFileName();
        const QString newPath = WorkDir() + HistoryFileName();
        if (QFileInfo::exists(oldPath)) {
            // The old file replaces the new one; it is removed only once the copy is whole.
            const QString tmp = newPath + QStringLiteral(".takeover");
            // A leftover copy from an interrupted takeover is removed first, because QFile::copy
            // does not overwrite an existing target.
            QFile::remove(tmp);
            if (QFile::copy(oldPath, tmp)) {
                // QFile::rename also refuses an existing target, so the new file goes first; the
                // old file is deleted only after the rename succeeded, so a failure at any step
                // leaves it for the next run to try again.
                QFile::remove(newPath);
                if (QFile::rename(tmp, newPath)) QFile::remove(oldPath);
                else QFile::remove(tmp);
            }
        }
        if (!QFileInfo::exists(newPath)) {
            try {
                // A failure to create the file is journaled, not thrown: the path is still stored
                // and returned, and a later OpenHistoryConnection reports the file as missing.
                CreateEmptyHistoryDatabase(newPath);
            } catch (...) {
                JournalHistoryError(QStringLiteral("cPathToHistoryBase: ") +
                                    ExceptionMessage(std::current_exception()));
            }
        }
        resolved = newPath;
        return resolved;
    });
}

QString cHistoryConnectionString2() {
    return Guarded(QStringLiteral("common.cHistoryConnectionString2"), []() -> QString {
        // Read anew from the in-memory settings file: the start-up probe runs before the
        // settings model is loaded.
        const QString configured = OptionText(TOption::ConnectionString).trimmed();
        // Any non-blank setting wins, so the default file is resolved, and possibly created, only
        // when nothing is configured.
        if (!configured.isEmpty()) return configured;
        return QStringLiteral("Driver=QSQLITE;Data Source=%1").arg(cPathToHistoryBase());
    });
}

THistoryConnection ParseConnectionString(const QString &connectionString) {
    THistoryConnection c;
    // Example: "Driver=qsqlite; Data Source = C:\h.sqlite;;x" gives Driver "QSQLITE" and Database
    // "C:\h.sqlite"; the empty piece is skipped and "x", having no "=", is ignored. A key given
    // twice keeps its last value.
    const QStringList parts = connectionString.split(u';', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1).trimmed();
        // The driver is upper-cased so IsSqlite and IsPostgres match however it was typed; a port
        // that is not a number reads as 0 and is then never set on the connection.
        if (key == u"driver") c.Driver = value.toUpper();
        else if (key == u"host" || key == u"server") c.Host = value;
        else if (key == u"port") c.Port = value.toInt();
        else if (key == u"database" || key == u"data source") c.Database = value;
        else if (key == u"user" || key == u"user id" || key == u"uid") c.User = value;
        else if (key == u"password" || key == u"pwd") c.Password = value;
        else if (key == u"scrambledpassword")
            c.Password = DecodePassOrEmpty(value, QStringLiteral("[DataBase] ConnectionString"));
        else if (key == u"options") c.Options = value;
    }
    if (c.Driver.isEmpty())
        throw VlError(QStringLiteral("В строке подключения к базе данных не указан драйвер (Driver=)"));
    return c;
}

bool IsServerConnection(const QString &connectionString) {
    try {
        // A string that cannot be parsed (no driver) counts as not a server.
        return !ParseConnectionString(connectionString).IsSqlite();
    } catch (...) {
        return false;
    }
}

bool HistoryFileMissing(const QString &connectionString) {
    try {
        const THistoryConnection c = ParseConnectionString(connectionString);
        // An empty Data Source counts as missing; a string that cannot be parsed gives false
        // instead of throwing.
        return c.IsSqlite() && (c.Database.isEmpty() || !QFileInfo::exists(c.Database));
    } catch (...) {
        return false;
    }
}

bool ScrambleHistoryPassword() {
    const QString configured = OptionText(TOption::ConnectionString);
    // Split without skipping empty pieces so the other pairs are written back as they stood; empty
    // pieces, including those left by an empty password, are dropped before joining.
    QStringList parts = configured.split(u';');
    bool changed = false;
    for (QString &part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = part.left(eq).trimmed().toLower();
        if (key != u"password" && key != u"pwd") continue;
        const QString value = part.mid(eq + 1).trimmed();
        // Example: "Driver=QPSQL;Password=abc" becomes "Driver=QPSQL;ScrambledPassword=" followed
        // by the scramble of "abc"; a "Password=" with nothing after it is dropped.
        part = value.isEmpty() ? QString() : QStringLiteral("ScrambledPassword=") + EncodePass(value);
        changed = true;
    }
    if (!changed) return false;
    parts.removeAll(QString());
    SetOptionText(TOption::ConnectionString, parts.join(u';'));
    // The in-memory setting has already changed, so the result is true even when the settings file
    // cannot be written; that failure only reaches the error journal.
    try {
        WriteOptionsIni();
        Log(QStringLiteral("База данных: пароль сервера в строке подключения заменён скрытой формой"));
    } catch (...) {
        JournalHistoryError(ExceptionMessage(std::current_exception()));
    }
    return true;
}

QString SqlNowFunction(const QString &connectionString) {
    // Day counts since 30.12.1899 in local time, as the program stores QueryDateTime.
    if (connectionString.contains(QLatin1String("SQLOLEDB")))
        return QStringLiteral("(CAST(getdate() AS float)+2)");
    if (connectionString.contains(QLatin1String("QPSQL"), Qt::CaseInsensitive))
        return QStringLiteral(
            "(EXTRACT(EPOCH FROM (LOCALTIMESTAMP - TIMESTAMP '1899-12-30 00:00:00'))/86400.0)");
    // Any other engine is taken to be SQLite: julianday of 1899-12-30 00:00 is 2415018.5, so the
    // result is 0 at that moment and 1.5 at noon of the next day.
    return QStringLiteral("(julianday('now','localtime')-2415018.5)");
}

QString SqlNowFunction() { return SqlNowFunction(cHistoryConnectionString2()); }

static QString EngineMessage(const QSqlError &e) {
    QString text = e.text().trimmed();
    // A driver may report an empty text; the generic message keeps the thrown VlError from being
    // blank.
    if (text.isEmpty()) text = QStringLiteral("ошибка базы данных");
    return text;
}

QSqlDatabase OpenHistoryConnection(const QString &connectionName, const QString &connectionString) {
    // A registered name is reused as it is: connectionString is then ignored, and a closed
    // connection is reopened with the settings it was created with.
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen()) return db;
        if (db.open()) return db;
        throw VlError(EngineMessage(db.lastError()));
    }
    const THistoryConnection c = ParseConnectionString(connectionString);
    if (!QSqlDatabase::isDriverAvailable(c.Driver))
        throw VlError(QStringLiteral("Драйвер базы данных недоступен: ") + c.Driver);
    // addDatabase registers the name before anything is known to work, so each failure below must
    // unregister it again.
    QSqlDatabase db = QSqlDatabase::addDatabase(c.Driver, connectionName);
    db.setDatabaseName(c.Database);
    if (!c.Host.isEmpty()) db.setHostName(c.Host);
    if (c.Port > 0) db.setPort(c.Port);
    if (!c.User.isEmpty()) db.setUserName(c.User);
    if (!c.Password.isEmpty()) db.setPassword(c.Password);
    QString options = c.Options;
    if (c.IsSqlite()) {
        if (c.Database.isEmpty() || !QFileInfo::exists(c.Database)) {
            // The engine would create an empty file; a missing file is an error here.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw VlError(QStringLiteral("Файл базы данных не найден: ") + c.Database);
        }
        if (!options.isEmpty()) options += u';';
        // Appended after any user options: a writer holding the lock makes a statement wait up to
        // 500 ms instead of failing at once.
        options += QStringLiteral("QSQLITE_BUSY_TIMEOUT=500");
    } else if (c.IsPostgres() && !options.contains(QLatin1String("connect_timeout"), Qt::CaseInsensitive)) {
        // A server that does not answer holds the request thread for no longer than this.
        if (!options.isEmpty()) options += u';';
        // Added only when the user's Options do not set connect_timeout themselves; the value is
        // in seconds.
        options += QStringLiteral("connect_timeout=5");
    }
    if (!options.isEmpty()) db.setConnectOptions(options);
    if (!db.open()) {
        const QString msg = EngineMessage(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw VlError(msg);
    }
    if (c.IsSqlite()) {
        QSqlQuery q(db);
        // WAL: every insert is its own committed transaction and a crash of the program
        // loses at most the row being written.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
            q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            const QString msg = q.lastError().isValid()
                                    ? EngineMessage(q.lastError())
                                    : QStringLiteral("Не удалось включить журнал WAL (файл только для чтения?)");
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw VlError(msg);
        }
        q.finish();
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.finish();
        // Reads through the memory map: the per-phone lookups of a large file cost no
        // system call each.
        q.exec(QStringLiteral("PRAGMA mmap_size=268435456"));
        q.finish();
        // A negative cache_size is a size in KiB (here 8192 KiB per connection), not a count of
        // pages.
        q.exec(QStringLiteral("PRAGMA cache_size=-8192"));
    }
    return db;
}

void LockHistoryLayout(QSqlDatabase &db) {
    // Only the QPSQL driver takes a lock; every other driver returns at once.
    if (db.driverName() != QLatin1String("QPSQL")) return;
    QSqlQuery q(db);
    // One key for the program's layout changes; released with the transaction.
    ExecSql(q, QStringLiteral("select pg_advisory_xact_lock(7623001)"));
    // "already exists, skipping" of the IF NOT EXISTS statements is no news.
    ExecSql(q, QStringLiteral("set local client_min_messages = warning"));
}

bool ReconnectHistoryServer(QSqlDatabase &db) {
    // A connection that still answers "select 1" is kept as it is.
    if (db.isOpen()) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select 1")) && q.next()) return true;
    }
    // Closing first makes open() start a new session instead of reporting the stale one as open.
    db.close();
    if (!db.open()) return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("select 1")) && q.next();
}

void CloseHistoryConnection(const QString &connectionName) {
    if (!QSqlDatabase::contains(connectionName)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void ExecSql(QSqlQuery &query, const QString &sql, const QVariantList &values) {
    // A statement without values runs as it is: a server cannot prepare layout changes
    // (CREATE, ALTER) or maintenance (VACUUM).
    if (values.isEmpty()) {
        if (!query.exec(sql)) throw VlError(EngineMessage(query.lastError()));
        return;
    }
    // Values bind by position in list order, one per placeholder of the statement.
    if (!query.prepare(sql)) throw VlError(EngineMessage(query.lastError()));
    for (const QVariant &v : values) query.addBindValue(v);
    if (!query.exec()) throw VlError(EngineMessage(query.lastError()));
}

void JournalHistoryError(const QString &text) {
    try {
        // When the journal itself cannot be written, the text goes to the log together with the
        // reason the append failed.
        AppendStringToFile(text, ErrorsFilePath());
    } catch (...) {
        Log(text + QStringLiteral(" (") + ExceptionMessage(std::current_exception()) + u')', true);
    }
}
