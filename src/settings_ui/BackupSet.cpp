/*
 * Saves and restores the backup set between the work folder and a chosen folder, always writing a
 * file under a hidden temporary name in the destination folder and renaming that over the target.
 * HistoryPlace reads the connection-string option and decides whether the history database is a
 * SQLite file that takes part, or a server database that is left out with a note. SaveBackup
 * copies one file at a time and stops at the first failure. RestoreBackup first stages copies of
 * every file it finds, then checks and writes the history database, and only after that renames
 * the staged files into place.
 */
#include "BackupSet.h"
#include "Errors.h"
#include "HistoryBackup.h"
#include "HistoryDb.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
// Adds a slash unless one is already there, so paths can be built by concatenation: "/data" and
// "/data/" both give "/data/".
QString Slash(const QString &dir) { return dir.endsWith(u'/') ? dir : dir + u'/'; }

// Compares canonical paths, so links and "." or ".." parts cannot hide that two paths name the
// same folder; a folder that does not exist has an empty canonical path and never counts as the
// same.
bool SameFolder(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

// Builds a hidden temporary in the destination folder: "/data" and "phones.ini" give
// "/data/.phones.ini.vl-copy". Because it sits beside the target, the final rename stays on one
// file system.
QString TempName(const QString &dir, const QString &name) { return Slash(dir) + u"."_s + name + u".vl-copy"_s; }

// A whole copy of a plain file at `to` (which must not exist).
void CopyPlain(const QString &from, const QString &to) {
    // A temporary left over from an earlier run is removed first, because QFile::copy does not
    // overwrite an existing file; a partial copy is removed again before the error is thrown.
    QFile::remove(to);
    QFile src(from);
    if (!src.copy(to)) {
        QFile::remove(to);
        throw VlError(src.errorString());
    }
}

// Uses the C rename rather than QFile::rename because it replaces an existing target; the errno
// text becomes the error message.
void RenameOver(const QString &from, const QString &to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw VlError(QString::fromLocal8Bit(std::strerror(errno)));
}

QString ServerNote() {
    return u"История запросов хранится на сервере базы данных и в резервную копию не входит: "
           u"её сохраняют средствами сервера."_s;
}
}  // namespace

QStringList BackupSetFiles() {
    return {HistoryFileName(), u"Options.ini"_s, u"phones.ini"_s, u"Plugins.ini"_s, u"servers.ini"_s,
            ServicesStoreFileName};
}

// An empty option means the default file in the work folder. A parse failure is not thrown on; it
// becomes a note carrying the parser's message, so the backup still goes ahead without the
// history.
THistoryPlace HistoryPlace(const QString &workDir) {
    THistoryPlace place;
    const QString configured = OptionText(TOption::ConnectionString).trimmed();
    if (configured.isEmpty()) {
        place.SqliteFile = Slash(workDir) + HistoryFileName();
        return place;
    }
    try {
        const THistoryConnection c = ParseConnectionString(configured);
        // A SQLite connection without a database name is handled like a server: the history is
        // left out with the server note.
        if (c.IsSqlite() && !c.Database.isEmpty()) place.SqliteFile = c.Database;
        else place.ServerNote = ServerNote();
    } catch (...) {
        place.ServerNote = u"История запросов в резервную копию не входит: строка подключения к базе данных "
                           u"не разобрана ("_s + ExceptionMessage(std::current_exception()) + u")."_s;
    }
    return place;
}

TBackupOutcome SaveBackup(const QString &workDir, const QString &folder) {
    TBackupOutcome out;
    if (SameFolder(workDir, folder)) {
        out.Error = u"Резервную копию нельзя сохранить в рабочую папку программы. Выберите другую папку."_s;
        return out;
    }
    if (!QFileInfo(folder).isDir()) {
        out.Error = u"Папка не найдена: "_s + folder;
        return out;
    }
    // Resolved once, so every file in the loop uses the same decision about the history.
    const THistoryPlace history = HistoryPlace(workDir);
    for (const QString &name : BackupSetFiles()) {
        const bool isHistory = name == HistoryFileName();
        // History kept on a server is skipped with a note, not an error; out.Note is where the
        // caller learns of it.
        if (isHistory && history.SqliteFile.isEmpty()) {
            out.Note = history.ServerNote;
            Log(out.Note);
            continue;
        }
        const QString from = isHistory ? history.SqliteFile : Slash(workDir) + name;
        // Files missing from the work folder are skipped without a message and are not listed in
        // out.Files.
        if (!QFileInfo(from).isFile()) continue;
        const QString tmp = TempName(folder, name);
        try {
            if (isHistory) {
                // CopySqliteDatabase writes into tmp, so any stale temporary is removed first;
                // CopyPlain removes it on its own.
                QFile::remove(tmp);
                CopySqliteDatabase(from, tmp);
            } else {
                CopyPlain(from, tmp);
            }
            RenameOver(tmp, Slash(folder) + name);
        } catch (...) {
            QFile::remove(tmp);
            out.Error = u"Произошла ошибка при копировании файла "_s + name + u": "_s +
                        ExceptionMessage(std::current_exception());
            Log(out.Error, true);
            return out;
        }
        out.Files << name;
    }
    Log(u"Резервная копия сохранена в "_s + QDir::toNativeSeparators(folder) + u": "_s + out.Files.join(u", "_s));
    return out;
}

// The folder is not checked with isDir here: a folder that does not exist holds none of the files
// and ends in the "no backup files" error below.
TBackupOutcome RestoreBackup(const QString &folder, const QString &workDir) {
    TBackupOutcome out;
    if (SameFolder(workDir, folder)) {
        out.Error = u"Это рабочая папка программы, а не папка резервной копии. Выберите другую папку."_s;
        return out;
    }
    const THistoryPlace history = HistoryPlace(workDir);
    struct TStaged {
        QString Name, Temp, Target;
    };
    QList<TStaged> staged;
    // Deletes every staged temporary, so a restore that fails before the renames leaves no stray
    // copies in the work folder.
    auto dropStaged = [&] {
        for (const TStaged &s : staged) QFile::remove(s.Temp);
    };
    QString historyBackup;
    bool any = false;
    // Must be called only from inside a catch block, since it reads std::current_exception for the
    // message.
    auto fail = [&](const QString &name) {
        dropStaged();
        out.Error = u"Произошла ошибка при восстановления файла "_s + name + u": "_s +
                    ExceptionMessage(std::current_exception());
        Log(out.Error, true);
    };
    for (const QString &name : BackupSetFiles()) {
        const QString from = Slash(folder) + name;
        if (!QFileInfo(from).isFile()) continue;
        any = true;
        // The history file is only remembered here, so a failure while staging the plain files
        // stops before the database is checked or touched.
        if (name == HistoryFileName()) {
            historyBackup = from;  // checked and copied once the other files are
            continue;
        }
        try {
            const QString target = Slash(workDir) + name;
            const QString tmp = TempName(workDir, name);
            CopyPlain(from, tmp);
            staged.append({name, tmp, target});
        } catch (...) {
            fail(name);
            return out;
        }
    }
    // any also counts the history file, so a folder holding only the history file is still
    // accepted as a backup.
    if (!any) {
        out.Error = u"В папке "_s + QDir::toNativeSeparators(folder) + u" нет файлов резервной копии ("_s +
                    BackupSetFiles().join(u", "_s) + u")."_s;
        return out;
    }
    // A backup's history file is ignored when the current setting keeps the history on a server.
    if (!historyBackup.isEmpty() && history.SqliteFile.isEmpty()) {
        out.Note = history.ServerNote;
        Log(out.Note);
        historyBackup.clear();
    }
    if (!historyBackup.isEmpty()) {
        try {
            // The backup's database is checked before any current file is replaced; a failed check
            // aborts the restore through fail.
            CheckHistoryDatabaseFile(historyBackup);
            if (!QFileInfo(history.SqliteFile).isFile()) {
                // No live database: the file is put in place like the others.
                const QString tmp = TempName(QFileInfo(history.SqliteFile).absolutePath(), HistoryFileName());
                CopyPlain(historyBackup, tmp);
                // Prepended so that this rename runs before those of the plain files.
                staged.prepend({HistoryFileName(), tmp, history.SqliteFile});
                historyBackup.clear();
            }
        } catch (...) {
            fail(HistoryFileName());
            return out;
        }
    }
    // Every copy is complete: now the current files are replaced.
    if (!historyBackup.isEmpty()) {
        // Reached only when a live database file exists; it is written here, before the staged
        // files are renamed.
        try {
            // Into the live database as one transaction: its open connections stay valid.
            CopySqliteDatabase(historyBackup, history.SqliteFile);
        } catch (...) {
            fail(HistoryFileName());
            return out;
        }
        out.Files << HistoryFileName();
    }
    // Renames in staged order, and each name is added to out.Files as soon as its rename succeeds.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        try {
            RenameOver(staged[i].Temp, staged[i].Target);
            out.Files << staged[i].Name;
        } catch (...) {
            // The temporaries from the failing entry onward are deleted; files renamed before it
            // remain in place.
            for (qsizetype j = i; j < staged.size(); ++j) QFile::remove(staged[j].Temp);
            out.Error = u"Произошла ошибка при восстановления файла "_s + staged[i].Name + u": "_s +
                        ExceptionMessage(std::current_exception());
            Log(out.Error, true);
            return out;
        }
    }
    Log(u"Восстановлено из резервной копии "_s + QDir::toNativeSeparators(folder) + u": "_s + out.Files.join(u", "_s));
    return out;
}
