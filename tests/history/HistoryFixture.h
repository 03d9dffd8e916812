#pragma once
// A fresh work folder, a fake clock and an enabled history store for each test.
#include "AlterTable.h"
#include "Errors.h"
#include "HistoryDb.h"
#include "PgServer.h"
#include "PhoneRecords.h"
#include "SettingsFiles.h"
#include "StoreMDB.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        work = std::make_unique<TempWorkDir>();
        clock = std::make_unique<FakeClock>(QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0)));
        ResetHistoryBasePath();
        SetHistoryStoreEnabled(true);
    }
    void TearDown() override {
        DestroyMdbStore();
        SetHistoryWarningHandler(nullptr);
        for (const QString &n : QSqlDatabase::connectionNames()) QSqlDatabase::removeDatabase(n);
        ResetHistoryBasePath();
        SetHistoryStoreEnabled(false);
        clock.reset();
        work.reset();
    }

    QString DbPath() const { return work->File(HistoryFileName()); }

    // A ready database: created and brought to the full layout.
    void MakeFullDatabase() {
        ASSERT_TRUE(InitHistoryStore(false));
        AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
    }

    // A direct connection to the file (or the server) for checks that bypass the store.
    QSqlDatabase Raw() {
        const QString name = QStringLiteral("raw_check");
        if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
        if (!serverConnection.isEmpty()) return OpenHistoryConnection(name, serverConnection);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(DbPath());
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }
    QVariant Scalar(const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(Raw());
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    void Exec(const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(Raw());
        if (values.isEmpty()) {  // layout changes cannot be prepared on a server
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            return;
        }
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // One row of a phone at a moment (days before the fake now) with a balance and minutes.
    void AddRow(const QString &phone, TDateTime when, double balance, int minutes = 0) {
        Exec(QStringLiteral("insert into Phones (PhoneNumber, QueryDateTime, Balance, Minutes) values (?, ?, ?, ?)"),
             {phone, when, balance, minutes});
    }
    QString ErrorsText() const {
        QFile f(work->File(QStringLiteral("Errors.txt")));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return FromCp1251(f.readAll());
    }

    std::unique_ptr<TempWorkDir> work;
    std::unique_ptr<FakeClock> clock;
    QString serverConnection;  // the test's server database, empty for the SQLite file
};

// The same cases on both engines: the SQLite file in the work folder, and a fresh database
// on the test run's PostgreSQL server named by [DataBase] ConnectionString of "Options.ini".
enum class TEngine { Sqlite, Postgres };

inline std::string EngineName(const ::testing::TestParamInfo<TEngine> &info) {
    return info.param == TEngine::Sqlite ? "SQLite" : "PostgreSQL";
}
#define VL_ON_BOTH_ENGINES ::testing::Values(TEngine::Sqlite, TEngine::Postgres), EngineName

class EngineTest : public HistoryTest, public ::testing::WithParamInterface<TEngine> {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        if (GetParam() != TEngine::Postgres) return;
        VL_REQUIRE_PG();
        pg = std::make_unique<TPgDatabase>();
        ASSERT_TRUE(pg->Error.isEmpty()) << pg->Error.toStdString();
        serverConnection = pg->ConnectionString();
        UseSettings(QStringLiteral("[DataBase]\r\nConnectionString=") + serverConnection + QStringLiteral("\r\n"));
    }
    void TearDown() override {
        HistoryTest::TearDown();
        OptionsIni().LoadFromText(QString());
        pg.reset();
    }
    bool OnServer() const { return GetParam() == TEngine::Postgres; }
    // "Options.ini" of the work folder with this text, loaded by the program's loader.
    void UseSettings(const QString &text) {
        const QString path = work->File(QStringLiteral("Options.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1());
        f.close();
        OpenOptionsIni(path);
    }
    QString SettingsOnDisk() const {
        QFile f(work->File(QStringLiteral("Options.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    std::unique_ptr<TPgDatabase> pg;
};

// Phone 1 monitored with one number, and a successful request of it through the store.
class OnePhoneEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        PhonePointer(1).Monitor = true;
        PhonePointer(1).Number = phone;
    }
    // A successful request of the phone now with this balance and minutes.
    TIssa Request(double balance, int minutes = 0) {
        TIssa r;
        r.PhoneNumber = phone;
        r.Balance = Money::FromDouble(balance);
        r.Min = minutes;
        r.Success = true;
        MdbStore()->CalcFiguresAndSave(r, 1);
        return r;
    }
    const QString phone = QStringLiteral("9001234567");
};
