#pragma once
// A fresh work folder, a fake clock and an enabled history store for each test.
#include "AlterTable.h"
#include "Errors.h"
#include "HistoryDb.h"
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

    // A direct connection to the file for checks that bypass the store.
    QSqlDatabase Raw() {
        const QString name = QStringLiteral("raw_check");
        if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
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
};
