#pragma once
// The backup of the program's data and settings: the history database, "Options.ini",
// "phones.ini", "Plugins.ini", "servers.ini" and the connected-services store "UslugiOn.ini",
// copied from the work folder to a folder the user chooses, and back.
//
// Every file reaches its place whole: a copy goes to a temporary name beside it and is
// renamed over the old file once complete. The history database is copied through SQLite's
// online backup, so a store that keeps appending rows is copied as one consistent state, and
// is restored into the live database in one transaction. A restore first makes complete
// copies of every file it restores; only then do they replace the current files, so a failed
// restore changes nothing.
#include <QString>
#include <QStringList>

// The file names of a backup, in order.
QStringList BackupSetFiles();

// Where the history lives by the [DataBase] "ConnectionString" setting: a SQLite file (the
// work folder's "BalanceHistory.sqlite" by default), or a database server, whose history is
// not part of a backup.
struct THistoryPlace {
    QString SqliteFile;  // empty when the history is not in a SQLite file
    QString ServerNote;  // why the history is left out; empty for a SQLite file
};
THistoryPlace HistoryPlace(const QString &workDir);

struct TBackupOutcome {
    QStringList Files;  // the names copied, in order
    QString Error;      // empty on success; the message names the file
    QString Note;       // what the user should know besides (the history left out)
    bool Ok() const { return Error.isEmpty(); }
};

// Copies the set from the work folder into the folder (files already there are replaced).
// Stops at the first file that cannot be copied; the files copied before it stay.
TBackupOutcome SaveBackup(const QString &workDir, const QString &folder);
// Copies the set's files found in the folder into the work folder; on any failure nothing
// in the work folder has changed.
TBackupOutcome RestoreBackup(const QString &folder, const QString &workDir);
