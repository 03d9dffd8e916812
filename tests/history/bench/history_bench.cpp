// Speed of the history store on a large file: 1310 phones, 2 000 000 rows.
// The database is built once in $VL_BENCH_DIR (default /tmp/vl_history_bench) and reused.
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
#include <cstdio>

namespace {
constexpr int Phones = 1310;
constexpr int Rows = 2000000;

QString PhoneOf(int i) { return QStringLiteral("9%1").arg(100000000 + i); }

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
    if (QFileInfo::exists(path) && CountRows(path) >= Rows) return;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    ResetHistoryBasePath();
    SetHistoryStoreEnabled(true);
    std::fprintf(stderr, "building %d rows in %s ...\n", Rows, qPrintable(path));
    AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        db.transaction();
        const TSql ins = HistorySql::Q5();
        q.prepare(ins.Text);
        const int perPhone = Rows / Phones + 1;
        const TDateTime now = Now();
        int written = 0;
        for (int step = perPhone - 1; step >= 0 && written < Rows; --step) {
            const TDateTime when = now - step * 0.125;  // every 3 hours
            for (int p = 0; p < Phones && written < Rows; ++p, ++written) {
                const double balance = 500.0 - (perPhone - step) * 0.37 + (step % 240 == 0 ? 300 : 0);
                const QVariantList v = {PhoneOf(p), QStringLiteral("+7 900 000-00-00"), QStringLiteral("123456789012"),
                                        QStringLiteral("C-1"), QStringLiteral("Иванов Иван Иванович"), when,
                                        QStringLiteral("Тариф «Простой» без абонентской платы"), QStringLiteral("Активен"),
                                        QString(), balance, 0.0, 0.0, 12.5, 0.0, QStringLiteral("5"), balance, QStringLiteral("RUB"),
                                        0.0, -3.0, -0.37, 1, 0.0, 0.0, 0.0, 2.96, 0, QString(), 0, QString(), 168,
                                        0.0, 100, 0.0, 0.0, 300 - step % 300, 1.2, 0, 0.0, 0.0, 0.0, 1024.0, 0.0, 0.0, 90.5};
                for (int i = 0; i < v.size(); ++i) q.bindValue(i, v[i]);
                if (!q.exec()) {
                    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                    std::abort();
                }
            }
        }
        db.commit();
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

void SetUpProgram() {
    const QString dir = qEnvironmentVariableIsSet("VL_BENCH_DIR") ? qEnvironmentVariable("VL_BENCH_DIR")
                                                                   : QStringLiteral("/tmp/vl_history_bench");
    QDir().mkpath(dir);
    SetWorkDir(dir);
    BuildDatabase(QDir(dir).filePath(HistoryFileName()));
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
    for (auto _ : state) MdbStore()->LoadHistoryInformation();
    state.counters["file_MB"] = double(QFileInfo(cPathToHistoryBase()).size()) / 1e6;
}
BENCHMARK(BM_LoadHistoryInformation)->Unit(benchmark::kMillisecond);

// One successful request: the seven derived-figure reads and the insert.
void BM_FiguresAndSave(benchmark::State &state) {
    int slot = 1;
    for (auto _ : state) {
        TIssa r = IssaArray(slot);
        r.Balance = r.Balance - Money::FromDouble(0.5);
        MdbStore()->CalcFiguresAndSave(r, slot);
        benchmark::DoNotOptimize(r.RealAverage);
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
            for (int c = 0; c < 45; ++c) benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
        p = (p + 17) % Phones;
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenPhoneHistoryQ11)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_GroupedLatestRowsQ4)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SetUpProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyMdbStore();
    return 0;
}
