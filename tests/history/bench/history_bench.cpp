// Speed of the history store on a large database: 1310 phones, 2 000 000 rows.
// SQLite: the file is built once in $VL_BENCH_DIR (default /tmp/vl_history_bench) and reused.
// PostgreSQL: with VL_BENCH_PG=1 the rows are built once in database "vl_bench" of the server
// that libpq's variables name (PGHOST, PGPORT, PGUSER, PGPASSWORD), e.g. under pg_virtualenv.
//
//   bench_history                          the figures
//   bench_history --concurrent=10000       two processes of this program store 10 000 rows
//                                          each at the same time; exits 1 unless all arrive
#include "AlterTable.h"
#include "DerivedFigures.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "HistorySql.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "StoreMDB.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QProcess>
#include "HistoryRows.h"
#include "SettingsFiles.h"
#include <cstdio>

namespace {
constexpr int Phones = 1310;
constexpr int Rows = 2000000;

// Phone i is "9" followed by 100000000+i, so i = 0 gives "9100000000". Every phone has ten digits
// up to i = 899999999.
QString PhoneOf(int i) { return QStringLiteral("9%1").arg(100000000 + i); }

// Returns −1 when the file cannot be opened or the count fails. The inner block drops the
// connection handle before removeDatabase, which Qt requires so the connection is not still in
// use.
qint64 CountRows(const QString &path) {
    qint64 n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select count(*) from Phones")) && q.next()) n = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

void BuildDatabase(const QString &path) {
    // A file that already holds at least Rows rows is reused as it is.
    if (QFileInfo::exists(path) && CountRows(path) >= Rows) return;
    QFile::remove(path);
    // The journal files go too, so an old log is not applied to the new file.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    ResetHistoryBasePath();
    SetHistoryStoreEnabled(true);
    std::fprintf(stderr, "building %d rows in %s ...\n", Rows, qPrintable(path));
    // Creates the table in its full layout before the rows are inserted.
    AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        // Synchronous writes are off and everything goes in one transaction, to keep the build
        // short.
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        db.transaction();
        // Q5's insert is bound by position, so the values below must follow its column order.
        const TSql ins = HistorySql::Q5();
        q.prepare(ins.Text);
        // 2000000/1310 = 1526, plus 1 gives 1527 steps per phone. 1527 × 1310 = 2000370, so the
        // cap on written stops the newest step (step 0) after 940 phones.
        const int perPhone = Rows / Phones + 1;
        const TDateTime now = Now();
        int written = 0;
        for (int step = perPhone - 1; step >= 0 && written < Rows; --step) {
            // The oldest row is 1526 × 0.125 = 190.75 days before now.
            const TDateTime when = now - step * 0.125;  // every 3 hours
            for (int p = 0; p < Phones && written < Rows; ++p, ++written) {
                // The balance falls by 0.37 per step and jumps by 300 on every 240th step.
                const double balance = 500.0 - (perPhone - step) * 0.37 + (step % 240 == 0 ? 300 : 0);
                const QVariantList v = {PhoneOf(p), QStringLiteral("+7 900 000-00-00"), QStringLiteral("123456789012"),
                                        QStringLiteral("C-1"), QStringLiteral("Иванов Иван Иванович"), when,
                                        QStringLiteral("Тариф «Простой» без абонентской платы"), QStringLiteral("Активен"),
                                        QString(), balance, 0.0, 0.0, 12.5, 0.0, QStringLiteral("5"), balance, QStringLiteral("RUB"),
                                        0.0, -3.0, -0.37, 1, 0.0, 0.0, 0.0, 2.96, 0, QString(), 0, QString(), 168,
                                        0.0, 100, 0.0, 0.0, 300 - step % 300, 1.2, 0, 0.0, 0.0, 0.0, 1024.0, 0.0, 0.0, 90.5};
                for (int i = 0; i < v.size(); ++i) q.bindValue(i, v[i]);
                // Any failed insert ends the run, so a half-built file is never left as finished.
                if (!q.exec()) {
                    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                    std::abort();
                }
            }
        }
        db.commit();
        // Folds the write-ahead log into the file and empties it, so the reused file stands alone.
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

bool OnServer() { return qEnvironmentVariable("VL_BENCH_PG") == QLatin1String("1"); }

// Builds the connection from libpq's variables with their usual defaults. No password is placed in
// the string.
QString ServerConnection(const QString &database) {
    return QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4")
        .arg(qEnvironmentVariable("PGHOST", QStringLiteral("localhost")))
        .arg(qEnvironmentVariable("PGPORT", QStringLiteral("5432")))
        .arg(database, qEnvironmentVariable("PGUSER", QStringLiteral("postgres")));
}

// Runs one statement that yields a number, or returns −1 and prints the error.
qint64 ServerScalar(const QString &database, const QString &sql) {
    qint64 n = -1;
    {
        QSqlDatabase db = OpenHistoryConnection(QStringLiteral("scalar"), ServerConnection(database));
        QSqlQuery q(db);
        if (q.exec(sql) && q.next()) n = q.value(0).toLongLong();
        else std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    }
    CloseHistoryConnection(QStringLiteral("scalar"));
    return n;
}

// The same rows as the file's, made by the server itself (2 000 000 single inserts through the
// network would only measure the building).
void BuildServerDatabase() {
    // Creates vl_bench only when the server does not have it yet.
    if (ServerScalar(QStringLiteral("postgres"), QStringLiteral("select count(*) from pg_database where datname='vl_bench'")) == 0)
        ServerScalar(QStringLiteral("postgres"), QStringLiteral("create database vl_bench"));
    // Points the program's settings at vl_bench so that the store opens on the server.
    OptionsIni().LoadFromText(QStringLiteral("[DataBase]\r\nConnectionString=") + ServerConnection(QStringLiteral("vl_bench")) +
                              QStringLiteral("\r\n"));
    SetHistoryStoreEnabled(true);
    if (!InitHistoryStore(false)) std::abort();
    AlterTablePhonesIfNeed(QString(), cHistoryConnectionString2());
    // A database that already holds enough rows is reused.
    if (ServerScalar(QStringLiteral("vl_bench"), QStringLiteral("select count(*) from Phones")) >= Rows) return;
    std::fprintf(stderr, "building %d rows on the server ...\n", Rows);
    const int perPhone = Rows / Phones + 1;
    // The server makes the same rows from two series: steps from perPhone−1 down to 0, across
    // phones 0 to Phones−1. They come in the file's order and stop at Rows, so step 0 again has
    // 940 phones. The doubled percent signs survive the argument filling and are turned back into
    // single modulo signs afterwards.
    const QString sql = QStringLiteral(
        "insert into Phones (PhoneNumber, PhoneReal, LicSchet, Contract, UserName, QueryDateTime, TarifPlan, BlockStatus, "
        "AnyString, Balance, Balance2, Balance3, SpendBalance, KreditLimit, UslugiOn, BalanceRUB, Currenc, ObPlat, BalDelta, "
        "BalDeltaQuery, NoChangeDays, MinDelta, MinDeltaQuery, Average, RealAverage, JeansExpired, BeeExpired, TurnOff, "
        "TurnOffStr, CalcTurnOff, Recomend, SMS, SMS_USD, SMS_RUB, Minutes, MinAverage, Seconds, SpendMin, MinSonet, "
        "MinLocal, Internet, InternetUSD, InternetRUB, USDRate) "
        "select '9' || (100000000 + p), '+7 900 000-00-00', '123456789012', 'C-1', 'Иванов Иван Иванович', "
        "%1 - step * 0.125, 'Тариф «Простой» без абонентской платы', 'Активен', '', "
        "500.0 - (%2 - step) * 0.37 + (case when step %% 240 = 0 then 300 else 0 end), 0, 0, 12.5, 0, '5', "
        "500.0 - (%2 - step) * 0.37, 'RUB', 0, -3.0, -0.37, 1, 0, 0, 0, 2.96, 0, '', 0, '', 168, 0, 100, 0, 0, "
        "300 - step %% 300, 1.2, 0, 0, 0, 0, 1024.0, 0, 0, 90.5 "
        "from generate_series(%3, 0, -1) step, generate_series(0, %4) p "
        "order by step desc, p limit %5")
                            .arg(QString::number(Now(), 'f', 8))
                            .arg(perPhone)
                            .arg(perPhone - 1)
                            .arg(Phones - 1)
                            .arg(Rows)
                            .replace(QStringLiteral("%%"), QStringLiteral("%"));
    QSqlDatabase db = OpenHistoryConnection(QStringLiteral("fill"), cHistoryConnectionString2());
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::abort();
    }
    // Refreshes the planner's statistics after the bulk load.
    q.exec(QStringLiteral("VACUUM ANALYZE Phones"));
    // The query and the handle are dropped before the connection is closed, so it is no longer in
    // use.
    q = QSqlQuery();
    db = QSqlDatabase();
    CloseHistoryConnection(QStringLiteral("fill"));
}

void SetUpProgram() {
    if (OnServer()) {
        BuildServerDatabase();
        // Slot i watches phone i−1, so all 1310 built phones are monitored.
        for (int i = 1; i <= Phones; ++i) {
            PhonePointer(i).Monitor = true;
            PhonePointer(i).Number = PhoneOf(i - 1);
        }
        Setup().SetInt(TSetting::cbRefreshTime, 0);
        CreateMdbStore();
        return;
    }
    // The folder comes from VL_BENCH_DIR, or else the default.
    const QString dir = qEnvironmentVariableIsSet("VL_BENCH_DIR") ? qEnvironmentVariable("VL_BENCH_DIR")
                                                                   : QStringLiteral("/tmp/vl_history_bench");
    QDir().mkpath(dir);
    SetWorkDir(dir);
    BuildDatabase(QDir(dir).filePath(HistoryFileName()));
    // Called again after BuildDatabase, which itself resets and enables the store.
    ResetHistoryBasePath();
    if (!InitHistoryStore(false)) {
        std::fprintf(stderr, "history store disabled\n");
        std::abort();
    }
    AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
    for (int i = 1; i <= Phones; ++i) {
        PhonePointer(i).Monitor = true;
        PhonePointer(i).Number = PhoneOf(i - 1);
    }
    Setup().SetInt(TSetting::cbRefreshTime, 0);
    CreateMdbStore();
}

void BM_LoadHistoryInformation(benchmark::State &state) {
    // Each iteration loads the history information anew. The MB counter reports the database size
    // once the runs are over.
    for (auto _ : state) MdbStore()->LoadHistoryInformation();
    state.counters["MB"] = double(HistorySizeBytes(cHistoryConnectionString2())) / 1e6;
}
BENCHMARK(BM_LoadHistoryInformation)->Unit(benchmark::kMillisecond);

// One successful request: the seven derived-figure reads and the insert.
void BM_FiguresAndSave(benchmark::State &state) {
    int slot = 1;
    for (auto _ : state) {
        // A copy of the slot's current record with its balance lowered by 0.5, so each save stores
        // a new balance.
        TIssa r = IssaArray(slot);
        r.Balance = r.Balance - Money::FromDouble(0.5);
        MdbStore()->CalcFiguresAndSave(r, slot);
        benchmark::DoNotOptimize(r.RealAverage);
        // Cycles slots 1 to 1310: after slot 1310 comes 1310 % 1310 + 1 = 1.
        slot = slot % Phones + 1;
    }
}
BENCHMARK(BM_FiguresAndSave)->Unit(benchmark::kMillisecond);

void BM_SaveOnly(benchmark::State &state) {
    int slot = 1;
    for (auto _ : state) {
        MdbStore()->SaveIssaToMdb(IssaArray(slot));
        slot = slot % Phones + 1;
    }
}
BENCHMARK(BM_SaveOnly)->Unit(benchmark::kMillisecond);

// The history window opening one phone: every row with every column (Q11).
void BM_OpenPhoneHistoryQ11(benchmark::State &state) {
    // One connection is opened for the whole run, so the timing covers only the statement and
    // reading its rows.
    QSqlDatabase db = OpenHistoryConnection(QStringLiteral("bench_q11"), cHistoryConnectionString2());
    int p = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const TSql s = HistorySql::Q11(PhoneOf(p));
        ExecSql(q, s.Text, s.Values);
        rows = 0;
        while (q.next()) {
            // Every column of every row is read, to cost what the window pays.
            for (int c = 0; c < 45; ++c) benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
        // Steps of 17 stay in 0 to 1309. Since 17 shares no factor with 1310, every phone is
        // visited before any repeats.
        p = (p + 17) % Phones;
    }
    // Reports the row count of the last phone opened.
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenPhoneHistoryQ11)->Unit(benchmark::kMillisecond);

// The history window opening one phone (all of its rows) through its own connection.
void BM_OpenPhoneHistoryWindow(benchmark::State &state) {
    int p = 0;
    size_t rows = 0;
    for (auto _ : state) {
        THistoryQuery q;  // a new window: nothing held from before
        // Every row of the phone, with no limit on the period.
        rows = q.PhoneRows(PhoneOf(p), THistoryPeriod::All, 0).size();
        p = (p + 17) % Phones;
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenPhoneHistoryWindow)->Unit(benchmark::kMillisecond);

// For comparison: the latest row of every phone in one grouped statement.
void BM_GroupedLatestRowsQ4(benchmark::State &state) {
    QSqlDatabase db = OpenHistoryConnection(QStringLiteral("bench_q4"), cHistoryConnectionString2());
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        ExecSql(q, HistorySql::Q4().Text);
        int n = 0;
        while (q.next()) ++n;
        benchmark::DoNotOptimize(n);
    }
}
// The run is fixed at three iterations instead of letting the library choose the count.
BENCHMARK(BM_GroupedLatestRowsQ4)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

// One of the two storing processes: count rows of phone "<tag>" through the program's store.
int StoreRows(const QString &tag, int count) {
    // The child opens the same store the parent set up, either on the server or in the same
    // folder.
    if (OnServer()) {
        OptionsIni().LoadFromText(QStringLiteral("[DataBase]\r\nConnectionString=") +
                                  ServerConnection(QStringLiteral("vl_bench")) + QStringLiteral("\r\n"));
    } else {
        SetWorkDir(qEnvironmentVariable("VL_BENCH_DIR", QStringLiteral("/tmp/vl_history_bench")));
    }
    // Exit code 2 means the store did not start, 1 means some saves threw, and 0 means every save
    // went through.
    if (!InitHistoryStore(false)) return 2;
    AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
    CreateMdbStore();
    TIssa r;
    r.PhoneNumber = tag;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        // Balance i makes each row distinct, which RowsOf relies on.
        r.Balance = Money::FromUnits(i);
        try {
            MdbStore()->SaveIssaToMdb(r);
        } catch (...) {
            ++failed;
        }
    }
    DestroyMdbStore();
    if (failed) std::fprintf(stderr, "%s: %d rows refused\n", qPrintable(tag), failed);
    return failed ? 1 : 0;
}

qint64 RowsOf(const QString &tag) {
    // Counting distinct balances counts each stored row once, even if a save was repeated.
    const QString sql = QStringLiteral("select count(distinct Balance) from Phones where PhoneNumber='%1'").arg(tag);
    if (OnServer()) return ServerScalar(QStringLiteral("vl_bench"), sql);
    qint64 n = -1;
    {
        QSqlDatabase db = OpenHistoryConnection(QStringLiteral("rows"), cHistoryConnectionString2());
        QSqlQuery q(db);
        if (q.exec(sql) && q.next()) n = q.value(0).toLongLong();
    }
    CloseHistoryConnection(QStringLiteral("rows"));
    return n;
}

// Two processes at once, each storing count rows of its own phone; every row must arrive once.
int Concurrent(int count) {
    // The current milliseconds make the tags unique to this run, so rows from earlier runs are not
    // counted.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QStringList tags = {QStringLiteral("conc-a-") + run, QStringLiteral("conc-b-") + run};
    QElapsedTimer timer;
    timer.start();
    QProcess p[2];
    for (int i = 0; i < 2; ++i) {
        // The children's output goes straight to this process's console.
        p[i].setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same program again. main sends "--store" straight to StoreRows.
        p[i].start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--store=%1").arg(count), QStringLiteral("--tag=") + tags[i]});
    }
    bool ok = true;
    // ok is tested last, so both children are waited for even after one of them fails.
    for (QProcess &child : p) ok = child.waitForFinished(-1) && child.exitCode() == 0 && ok;
    const double seconds = double(timer.elapsed()) / 1000.0;
    const qint64 a = RowsOf(tags[0]), b = RowsOf(tags[1]);
    // On the server every row of both tags is counted, duplicates included. On SQLite the two
    // distinct counts are added.
    const qint64 total = OnServer() ? ServerScalar(QStringLiteral("vl_bench"),
                                                    QStringLiteral("select count(*) from Phones where PhoneNumber in ('%1','%2')")
                                                        .arg(tags[0], tags[1]))
                                    : a + b;
    std::printf("%s: 2 processes x %d rows at once: %lld + %lld distinct rows arrived (%lld in all) in %.2f s\n",
                OnServer() ? "PostgreSQL" : "SQLite", count, (long long)a, (long long)b, (long long)total, seconds);
    // Succeeds only if both children exited with 0, each phone has exactly count distinct
    // balances, and the total is 2 × count.
    return ok && a == count && b == count && total == 2 * count ? 0 : 1;
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int store = 0, concurrent = 0;
    QString tag;
    for (const QString &a : app.arguments()) {
        // The offsets 8, 6 and 13 are the lengths of the three prefixes.
        if (a.startsWith(QLatin1String("--store="))) store = a.mid(8).toInt();
        else if (a.startsWith(QLatin1String("--tag="))) tag = a.mid(6);
        else if (a.startsWith(QLatin1String("--concurrent="))) concurrent = a.mid(13).toInt();
    }
    // A storing child skips the setup and the benchmarks.
    if (store > 0) return StoreRows(tag, store);
    SetUpProgram();
    if (concurrent > 0) {
        // The parent releases its store before the children start writing.
        DestroyMdbStore();
        return Concurrent(concurrent);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyMdbStore();
    return 0;
}
