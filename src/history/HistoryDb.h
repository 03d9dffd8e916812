#pragma once
// Access to the history database through Qt SQL.
//
// By default the history is one SQLite file in the work folder, "BalanceHistory.sqlite".
// The setting "ConnectionString" ([DataBase] in the settings file) may name another engine
// through a Qt SQL driver. Its form is a list of key=value pairs separated by ";", keys
// compared without regard to case:
//
//   Driver=QPSQL;Host=db.example.org;Port=5432;Database=vellora;User=monitor;Password=...
//
// Keys: "Driver" (a Qt SQL driver name, required), "Host" (or "Server"), "Port",
// "Database" (or "Data Source"), "User" (or "User ID", "UID"), "Password" (or "PWD"),
// "Options" (the driver's connect options). Other keys are ignored. The empty setting means
// the default SQLite file; cHistoryConnectionString2() then gives
// "Driver=QSQLITE;Data Source=<path>".
//
// The server's password is kept scrambled in the settings file as
// "ScrambledPassword=<hexadecimal>" (the scramble of Passw.h, the same as the other
// passwords); a plain "Password=" written there by hand is replaced with that form at the
// next start (ScrambleHistoryPassword). Without either key the engine's own sources apply
// (for PostgreSQL: PGPASSWORD, ~/.pgpass). The password is never written to the log.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>

class QSqlQuery;

// File names in the work folder: the history file and the older name taken over once.
QString HistoryFileName();     // "BalanceHistory.sqlite"
QString OldHistoryFileName();  // "Kestrova.sqlite"

// The full path of the history file; on its first call of a run takes over the old file
// name and creates the empty database when no file exists. Kept for the rest of the run.
QString cPathToHistoryBase();
// Forgets the resolved path (a new work folder in tests).
void ResetHistoryBasePath();

// The connection string in force: [DataBase] "ConnectionString" of the in-memory settings
// file, read anew at every use, or the default one when it is empty.
QString cHistoryConnectionString2();

// The SQL expression for "now" as a day count since 30.12.1899 (the program's date form),
// chosen by the engine of the connection string in force.
QString SqlNowFunction();
QString SqlNowFunction(const QString &connectionString);

struct THistoryConnection {
    QString Driver;       // Qt SQL driver name ("QSQLITE", "QPSQL", …)
    QString Host;
    int Port = -1;
    QString Database;     // file path for SQLite
    QString User;
    QString Password;
    QString Options;
    bool IsSqlite() const { return Driver == QLatin1String("QSQLITE"); }
    bool IsPostgres() const { return Driver == QLatin1String("QPSQL"); }
};
// Parses a connection string; throws VlError on a string without a driver.
THistoryConnection ParseConnectionString(const QString &connectionString);

// True when the connection string names a database server (any engine but SQLite's file).
bool IsServerConnection(const QString &connectionString);
// True when the connection string names a SQLite file that does not exist; never for a server.
bool HistoryFileMissing(const QString &connectionString);

// A plain "Password=" (or "PWD=") in [DataBase] "ConnectionString" of the in-memory settings
// file is replaced with its scramble ("ScrambledPassword=…") and the file is written at once.
// True when the setting was changed. Errors go to the error journal.
bool ScrambleHistoryPassword();

// Opens (or returns the already open) connection of that name. SQLite connections run in
// WAL mode with a short busy time-out. Throws VlError with the engine's message.
QSqlDatabase OpenHistoryConnection(const QString &connectionName, const QString &connectionString);
// PostgreSQL: takes the transaction-scoped lock that serializes the layout changes of all
// programs sharing the server (table creation, added columns, indexes). Must run inside a
// transaction; nothing on other engines. The server's notices about objects that exist
// already are not sent for the rest of that transaction.
void LockHistoryLayout(QSqlDatabase &db);
// A server connection that failed: true when it is open and answers again (reopened when it
// had been lost); false when the server cannot be reached.
bool ReconnectHistoryServer(QSqlDatabase &db);
// Closes and removes the named connection; nothing when it does not exist.
void CloseHistoryConnection(const QString &connectionName);

// Appends a line to the error journal; a journal that cannot be written goes to the log.
void JournalHistoryError(const QString &text);

// Prepares and runs a statement with positional values; throws VlError carrying the
// engine's message.
void ExecSql(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
