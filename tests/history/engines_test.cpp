// The history on both engines from one table of cases: the SQLite file and a PostgreSQL
// server named by [DataBase] ConnectionString; and what only a shared server has (several
// programs at once, a server that goes away, its password in the settings file).
#include "HistoryFixture.h"
#include "HistoryRows.h"
#include "HistorySql.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "TLogger.h"
#include "Win1251.h"
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

namespace {

QStringList Columns(QSqlDatabase db) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("select * from Phones limit 0"))) << q.lastError().text().toStdString();
    QStringList names;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i).toLower();
    return names;
}

class BothEngines : public OnePhoneEngineTest {
protected:
    int Rows() { return Scalar(QStringLiteral("select count(*) from Phones")).toInt(); }
};

TEST_P(BothEngines, FirstStartBuildsTheLayoutAndMigratesOnce) {
    ASSERT_TRUE(InitHistoryStore(false));
    EXPECT_EQ(Columns(Raw()).size(), 15);
    const QStringList added = AddNewColumns(cHistoryConnectionString2(), QStringLiteral("Phones"), PhonesColumnList());
    ASSERT_EQ(added.size(), 30);
    EXPECT_EQ(added.first(), QStringLiteral("Contract char(50)"));
    EXPECT_EQ(added.last(), QStringLiteral("InternetRUB double"));
    Raw().close();
    QStringList expected;
    for (const QString &e : PhonesColumnList()) expected << e.section(u'=', 0, 0).toLower();
    QStringList got = Columns(Raw());
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    // A second start changes nothing.
    EXPECT_TRUE(InitHistoryStore(false));
    EXPECT_TRUE(AddNewColumns(cHistoryConnectionString2(), QStringLiteral("Phones"), PhonesColumnList()).isEmpty());
    EXPECT_TRUE(AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2()));
    EXPECT_EQ(Columns(Raw()).size(), 45);
    EXPECT_FALSE(ErrorsText().contains(QStringLiteral("невозможно")));
}

TEST_P(BothEngines, StoredRowLoadsBackTheSame) {
    MakeFullDatabase();
    CreateMdbStore();
    TIssa r;
    r.PhoneNumber = phone;
    r.LicSchet = QString(70, u'л');  // a login longer than the column's nominal width
    r.UserName = QStringLiteral("Пётр");
    r.TarifPlan = QStringLiteral("Тариф");
    r.Balance = Money::FromRaw(-12345678);  // -1234.5678
    r.Balance2 = Money::FromRaw(5);
    r.KreditLimit = Money::FromUnits(300);
    r.Min = 40000;  // beyond a 16-bit whole number
    r.SMS = 12;
    r.Internet = 1.25;
    r.Currenc = QStringLiteral("RUB");
    r.TurnOffStr = QStringLiteral("через 3 дня");
    r.Success = true;
    MdbStore()->CalcFiguresAndSave(r, 1);
    EXPECT_EQ(Scalar(QStringLiteral("select QueryDateTime from Phones")).toDouble(), Now());
    DestroyMdbStore();
    ClearIssa(IssaArray(1));
    CreateMdbStore();
    MdbStore()->LoadHistoryInformation();
    const TIssa &l = IssaArray(1);
    EXPECT_EQ(l.LicSchet, r.LicSchet);
    EXPECT_EQ(l.UserName, r.UserName);
    EXPECT_EQ(l.TarifPlan, r.TarifPlan);
    EXPECT_EQ(l.Balance, r.Balance);
    EXPECT_EQ(l.Balance2, r.Balance2);
    EXPECT_EQ(l.KreditLimit, r.KreditLimit);
    EXPECT_EQ(l.Min, 40000);
    EXPECT_EQ(l.SMS, 12);
    EXPECT_EQ(l.Internet, 1.25);
    EXPECT_EQ(l.Currenc, r.Currenc);
    EXPECT_EQ(l.TurnOffStr, r.TurnOffStr);
    EXPECT_EQ(l.LastQueryTime, Now());
    EXPECT_TRUE(l.Success);
}

TEST_P(BothEngines, HistoryWindowReadsAndDeletes) {
    MakeFullDatabase();
    const TDateTime now = Now();
    const QString quote = QStringLiteral("it's");
    AddRow(quote, now - 10, 100);
    AddRow(quote, now - 2, 90);
    AddRow(quote, now - 1, 80);
    AddRow(QStringLiteral("other"), now - 1.5, 50);
    AddRow(QStringLiteral("other"), now - 0.5, 20);
    THistoryQuery q;
    const THistoryRows all = q.PhoneRows(quote, THistoryPeriod::All, 0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Balance, 80);  // newest first
    EXPECT_EQ(all[2].Balance, 100);
    EXPECT_EQ(all[0].QueryDateTime, now - 1);
    EXPECT_EQ(q.PhoneRows(quote, THistoryPeriod::LastDays, 5).size(), 2u);
    EXPECT_EQ(q.PhoneRows(quote, THistoryPeriod::LastRequests, 1).size(), 1u);
    const auto points = q.Balances(5, {quote, QStringLiteral("other")});
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.front().Balance, 90);  // oldest first (two days ago)
    const std::vector<double> spent = SpendingPerPhone(points, {quote, QStringLiteral("other")});
    EXPECT_EQ(spent, (std::vector<double>{10, 30}));
    EXPECT_EQ(q.Balances(std::nullopt, {quote}).size(), 3u);
    EXPECT_TRUE(q.DeleteRow(all[0].NN));
    EXPECT_FALSE(q.DeleteRow(all[0].NN));
    EXPECT_EQ(q.DeleteOlderThan(5), 1);
    EXPECT_EQ(q.PhoneRows(quote, THistoryPeriod::All, 0).size(), 1u);
    EXPECT_EQ(q.DeleteAll(), 3);
    EXPECT_EQ(Rows(), 0);
}

// The statements that take "now" from the engine's clock count days the same way on both.
TEST_P(BothEngines, EngineClockCountsDays) {
    MakeFullDatabase();
    const TDateTime realNow = DateTimeFromQt(QDateTime::currentDateTime());
    AddRow(phone, realNow - 10, 100);
    AddRow(phone, realNow - 2, 90);
    auto count = [&](const TSql &s) {
        QSqlQuery q(Raw());
        ExecSql(q, s.Text, s.Values);
        int n = 0;
        while (q.next()) ++n;
        return n;
    };
    EXPECT_EQ(count(HistorySql::Q13(phone, 5)), 1);
    EXPECT_EQ(count(HistorySql::Q10(QStringLiteral("Balance"), phone, 30)), 2);
    EXPECT_EQ(count(HistorySql::Q14(5, {phone})), 1);
    QSqlQuery del(Raw());
    const TSql s = HistorySql::Q18(5);
    ExecSql(del, s.Text, s.Values);
    EXPECT_EQ(del.numRowsAffected(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select Balance from Phones")).toDouble(), 90);
}

TEST_P(BothEngines, CompactionKeepsTheRows) {
    MakeFullDatabase();
    Raw().transaction();
    for (int i = 0; i < 600; ++i) AddRow(QStringLiteral("p%1").arg(i % 7), Now() - i / 100.0, i);
    Raw().commit();
    Exec(QStringLiteral("delete from Phones where NN % 2 = 0"));
    const double sum = Scalar(QStringLiteral("select sum(Balance) from Phones")).toDouble();
    Raw().close();
    QSqlDatabase::removeDatabase(QStringLiteral("raw_check"));
    EXPECT_GT(HistorySizeBytes(cHistoryConnectionString2()), 0);
    CompactHistory(cHistoryConnectionString2());
    EXPECT_EQ(Rows(), 300);
    EXPECT_EQ(Scalar(QStringLiteral("select sum(Balance) from Phones")).toDouble(), sum);
}

INSTANTIATE_TEST_SUITE_P(Engines, BothEngines, VL_ON_BOTH_ENGINES);

// ---------------------------------------------------------------- the server only

class ServerTest : public BothEngines {};

// Two programs starting together against one server: the second waits for the first and
// finds the columns there.
TEST_P(ServerTest, MigrationsStartingTogetherDoNotCollide) {
    ASSERT_TRUE(InitHistoryStore(false));
    const QString cs = cHistoryConnectionString2();
    // The test holds the layout lock, so both programs are at the same point when it lets go.
    QSqlDatabase holder = Raw();
    ASSERT_TRUE(holder.transaction());
    LockHistoryLayout(holder);
    QString errors[2];
    std::thread t[2];
    for (int i = 0; i < 2; ++i)
        t[i] = std::thread([&, i] {
            try {
                AlterTablePhonesIfNeed(QString(), cs);
            } catch (...) {
                errors[i] = ExceptionMessage(std::current_exception());
            }
        });
    for (int wait = 0; wait < 3000; ++wait) {
        if (pg->Scalar(QStringLiteral("select count(*) from pg_locks where locktype='advisory' and not granted")) ==
            QLatin1String("2"))
            break;
        QThread::msleep(10);
    }
    EXPECT_EQ(pg->Scalar(QStringLiteral("select count(*) from pg_locks where locktype='advisory' and not granted")),
              QStringLiteral("2"));
    ASSERT_TRUE(holder.commit());
    for (auto &th : t) th.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());
    EXPECT_EQ(pg->Scalar(QStringLiteral("select count(*) from information_schema.columns where table_name='phones'")),
              QStringLiteral("45"));
    EXPECT_EQ(pg->Scalar(QStringLiteral("select count(*) from pg_indexes where tablename='phones'")), QStringLiteral("5"));
}

// A monitor that loses the server goes on; the results of the requests in between are kept
// and reach the server, once each and in order, when it answers again.
TEST_P(ServerTest, LostServerKeepsTheRowsUntilItIsBack) {
    TTcpRelay relay(PgHost(), PgPort());
    ASSERT_GT(relay.Port(), 0);
    UseSettings(QStringLiteral("[DataBase]\r\nConnectionString=") + pg->ConnectionString(QStringLiteral("127.0.0.1"), relay.Port()) +
                QStringLiteral("\r\n"));
    MakeFullDatabase();
    CreateMdbStore();
    auto balances = [&] {
        return pg->Scalar(QStringLiteral("select string_agg(Balance::text, ',' order by NN) from Phones"));
    };
    QTemporaryDir logDir;
    CreateLogger(logDir.filePath(QStringLiteral("history.log.txt")), true, true);
    struct DropLogger {
        ~DropLogger() { DestroyLogger(); }
    } dropLogger;
    auto logText = [&] {
        QFile f(logDir.filePath(QStringLiteral("history.log.txt")));
        return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();  // the log is in cp1251
    };
    Request(100);
    EXPECT_EQ(balances(), QStringLiteral("100"));
    relay.Cut();
    clock->Advance(3600 * 1000);
    EXPECT_NO_THROW(Request(90));
    clock->Advance(3600 * 1000);
    EXPECT_NO_THROW(Request(80));
    EXPECT_EQ(balances(), QStringLiteral("100"));
    // The log says the server is away and how many results wait in memory.
    EXPECT_TRUE(logText().contains(QStringLiteral("сервер истории недоступен"))) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("хранятся в памяти до его возвращения, строк: 2")))
        << logText().toStdString();
    relay.Restore();
    clock->Advance(3600 * 1000);
    const TIssa r = Request(70);
    EXPECT_EQ(balances(), QStringLiteral("100,90,80,70"));
    EXPECT_DOUBLE_EQ(r.BalDeltaQuery, -10);  // the kept rows were there before the figures
    EXPECT_TRUE(logText().contains(QStringLiteral("сервер истории снова доступен"))) << logText().toStdString();
    // The server ends the connection (a restart): the next request reconnects, nothing lost.
    pg->Scalar(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                              "where datname=current_database() and pid<>pg_backend_pid()"));
    clock->Advance(3600 * 1000);
    EXPECT_NO_THROW(Request(65));
    EXPECT_EQ(balances(), QStringLiteral("100,90,80,70,65"));
    // A row the server refuses is an error, not a lost server: nothing is kept for later.
    Exec(QStringLiteral("alter table Phones add constraint positive check (Balance > 0)"));
    EXPECT_THROW(Request(-1), VlError);
    Exec(QStringLiteral("alter table Phones drop constraint positive"));
    Request(60);
    EXPECT_EQ(balances(), QStringLiteral("100,90,80,70,65,60"));
}

// The password in the settings file is stored scrambled; the engine's own sources apply
// without one; a wrong one disables the history and is named nowhere.
TEST_P(ServerTest, PasswordInTheSettingsFileIsScrambled) {
    const QByteArray password = qgetenv("PGPASSWORD");
    if (password.isEmpty()) GTEST_SKIP() << "the test server takes no password";
    qunsetenv("PGPASSWORD");
    struct Restore {
        QByteArray v;
        ~Restore() { qputenv("PGPASSWORD", v); }
    } restore{password};
    // Without any password the server refuses.
    EXPECT_FALSE(InitHistoryStore(false));
    UseSettings(QStringLiteral("[DataBase]\r\nConnectionString = ") + pg->ConnectionString() + QStringLiteral(";Password=") +
                QString::fromLatin1(password) + QStringLiteral("\r\n"));
    // A run that leaves the history alone (the ban, a batch export without it) scrambles too.
    EXPECT_FALSE(InitHistoryStore(true));
    EXPECT_FALSE(SettingsOnDisk().contains(QString::fromLatin1(password)));
    ASSERT_TRUE(InitHistoryStore(false));
    const QString disk = SettingsOnDisk();
    EXPECT_FALSE(disk.contains(QString::fromLatin1(password))) << disk.toStdString();
    const qsizetype at = disk.indexOf(QStringLiteral("ScrambledPassword="));
    ASSERT_GE(at, 0) << disk.toStdString();
    const QString scramble = disk.mid(at + 18).section(u';', 0, 0).trimmed();
    EXPECT_EQ(DecodePass(scramble), QString::fromLatin1(password));
    // The next start reads the scrambled form.
    OpenOptionsIni(work->File(QStringLiteral("Options.ini")));
    EXPECT_TRUE(InitHistoryStore(false));
    EXPECT_EQ(SettingsOnDisk(), disk);
    // A wrong password: the history is off and the journal gives the reason, not the password.
    UseSettings(QStringLiteral("[DataBase]\r\nConnectionString=") + pg->ConnectionString() +
                QStringLiteral(";Password=Wrong-Secret-42\r\n"));
    EXPECT_FALSE(InitHistoryStore(false));
    EXPECT_TRUE(ErrorsText().contains(QStringLiteral("Ведение истории баланса невозможно"))) << ErrorsText().toStdString();
    EXPECT_FALSE(ErrorsText().contains(QStringLiteral("Wrong-Secret-42")));
    EXPECT_FALSE(SettingsOnDisk().contains(QStringLiteral("Wrong-Secret-42")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerTest, ::testing::Values(TEngine::Postgres), EngineName);

}  // namespace
