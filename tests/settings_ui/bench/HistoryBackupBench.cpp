// How long the backup of a history of 2 million rows takes while the store keeps appending
// rows from another thread (its own connection, one committed insert per row, as the history
// store writes), and that the copy is one consistent state: a readable database whose row
// count lies between the counts before and after the backup.
// Run: build/tests/settings_ui/bench_history_backup [rows]
#include "BackupSet.h"
#include "Globals.h"
#include "HistoryBackup.h"
#include "HistoryDb.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>

namespace {
// Returns the row count of Phones, or -1 when the query fails. The inner block destroys the query
// and the handle before the named connection is closed.
qint64 CountRows(const QString &file, const QString &name) {
    qint64 n = -1;
    {
        QSqlDatabase db = OpenHistoryConnection(name, QStringLiteral("Driver=QSQLITE;Data Source=") + file);
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select count(*) from Phones")) && q.next()) n = q.value(0).toLongLong();
    }
    CloseHistoryConnection(name);
    return n;
}

// Fills the store's table quickly: one transaction, one prepared statement.
bool Fill(const QString &file, int rows) {
    // Uses the SQLite C API directly instead of Qt, so two million rows go through one prepared
    // statement.
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    // All rows go into one transaction. Without it, every insert would be committed and synced on
    // its own.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into Phones (QueryDateTime, LicSchet, PhoneNumber, UserName, Balance, ObPlat, "
                       "BalDelta, Average, TurnOff, Recomend, SMS, Minutes, USDRate) "
                       "values (?, ' ', ?, 'Абонент', ?, 0, ?, 1.5, 30, 0, 0, 100, 0)",
                       -1, &st, nullptr);
    // When prepare failed, st stays null, the loop is skipped and false is returned.
    bool ok = st != nullptr;
    for (int i = 0; ok && i < rows; ++i) {
        // Cycles through 1310 numbers: row 0 and row 1310 both get 9160000000.
        const QByteArray phone = QByteArray::number(9160000000LL + i % 1310);
        // QueryDateTime rises by 1 every 1310 rows, so row 1310 gets 45001.0.
        sqlite3_bind_double(st, 1, 45000.0 + i / 1310.0);
        // SQLITE_TRANSIENT makes SQLite copy the text, because phone is destroyed at the end of
        // each iteration.
        sqlite3_bind_text(st, 2, phone.constData(), int(phone.size()), SQLITE_TRANSIENT);
        // Balance runs from 100 to 100 + 976 * 0.25 = 344 and then repeats.
        sqlite3_bind_double(st, 3, 100.0 + (i % 977) * 0.25);
        sqlite3_bind_double(st, 4, -0.5);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // Commits only when every step returned SQLITE_DONE. Otherwise the database is closed with the
    // transaction still open, and SQLite rolls it back.
    ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric argument converts to 0 rows.
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 2000000;
    TempWorkDir work;
    ResetHistoryBasePath();
    const QString file = cPathToHistoryBase();
    // The store's connection mode (WAL) is set by its first connection.
    if (CountRows(file, QStringLiteral("bench-probe")) != 0) {
        std::fprintf(stderr, "history database not created\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!Fill(file, rows)) {
        std::fprintf(stderr, "filling failed\n");
        return 1;
    }
    std::printf("history: %d rows, %.1f MB, filled in %.1f s\n", rows, QFileInfo(file).size() / 1048576.0,
                t.elapsed() / 1000.0);

    // The store keeps appending rows on its own connection in another thread.
    std::atomic<bool> stop{false};
    std::atomic<qint64> inserted{0}, failed{0};
    // Qt database connections are used only in the thread that made them, so the writer opens its
    // own named connection inside the thread.
    QThread *writer = QThread::create([&] {
        {
            QSqlDatabase db = OpenHistoryConnection(QStringLiteral("bench-writer"),
                                                    QStringLiteral("Driver=QSQLITE;Data Source=") + file);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into Phones (QueryDateTime, PhoneNumber, Balance) values (?, ?, ?)"));
            qint64 i = 0;
            while (!stop.load()) {
                q.addBindValue(46000.0 + i * 0.0001);
                q.addBindValue(QStringLiteral("9169999999"));
                q.addBindValue(double(i % 1000));
                // Every exec runs outside any explicit transaction, so each row is committed by
                // itself, as the store writes.
                if (q.exec()) ++inserted;
                else ++failed;
                ++i;
            }
        }
        CloseHistoryConnection(QStringLiteral("bench-writer"));
    });
    writer->start();
    while (inserted.load() < 200) QThread::msleep(5);  // the writer is running

    QTemporaryDir folder;
    // The copy must hold at least this many rows, the live count as the backup starts, and at most
    // the count at its end.
    const qint64 before = rows + inserted.load();
    t.restart();
    // Backs up the whole work folder into the temporary folder, while the writer keeps inserting.
    const TBackupOutcome out = SaveBackup(WorkDir(), folder.path());
    const double seconds = t.elapsed() / 1000.0;
    const qint64 duringEnd = inserted.load();
    const qint64 after = rows + duringEnd;
    QThread::msleep(200);  // and it goes on after the copy
    // The writer is stopped and joined before it is deleted, because its lambda refers to stop,
    // inserted, failed and file on this stack.
    stop = true;
    writer->wait();
    delete writer;
    if (!out.Ok()) {
        std::fprintf(stderr, "backup failed: %s\n", out.Error.toUtf8().constData());
        return 1;
    }
    const QString copy = folder.filePath(HistoryFileName());
    try {
        // An exception from the check means the copy is not a readable, sound database.
        CheckHistoryDatabaseFile(copy);
    } catch (...) {
        std::fprintf(stderr, "the copy is not a sound database\n");
        return 1;
    }
    const qint64 copied = CountRows(copy, QStringLiteral("bench-copy"));
    // After the writer has stopped, the live store must hold exactly the filled rows plus every
    // counted insert.
    const qint64 total = CountRows(file, QStringLiteral("bench-live"));
    std::printf("backup: %.2f s, copy %.1f MB with %lld rows (live store had %lld at the start, %lld at the end "
                "of the backup, %lld now)\n",
                seconds, QFileInfo(copy).size() / 1048576.0, (long long)copied, (long long)before, (long long)after,
                (long long)total);
    std::printf("writer: %lld rows appended during the run (%lld while the backup ran), %lld failed inserts\n",
                (long long)inserted.load(), (long long)(duringEnd - (before - rows)), (long long)failed.load());
    // Fails when the copy falls outside [before, after] or when the live count does not match. Any
    // refused insert also turns the verdict into FAULT.
    const bool consistent = copied >= before && copied <= after && total == rows + inserted.load();
    std::printf("%s\n", consistent && failed.load() == 0 ? "consistent copy, no insert refused" : "FAULT");
    return consistent && failed.load() == 0 ? 0 : 1;
}
