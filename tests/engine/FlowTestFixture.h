#pragma once
// A request of phone 1 through the generic flow on a fake site, with the history store
// present: the generic ISSA entry ("AKOS") points at the site, the fixed waits are scaled
// down, and the engine's log and the error journal are at hand for failure messages.
#include "AlterTable.h"
#include "CustomOperators.h"
#include "FakeSite.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "RequestSession.h"
#include "SetupModel.h"
#include "StoreMDB.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>

class FlowTestFixture : public ::testing::Test {
protected:
    FlowTestFixture(QString login, QString secret) : m_login(std::move(login)), m_secret(std::move(secret)) {}

    void SetUp() override {
        using namespace Qt::StringLiterals;
        ASSERT_TRUE(site.Listening());
        ResetHistoryBasePath();
        unical_ChangeStaticOperators();
        ResetCustomOperators();
        ClearOperatorOverrides();
        TPhonePointer &p = PhonePointer(1);
        p.Monitor = true;
        p.Number = m_login;
        p.Password = m_secret;
        p.Region = u"AKOS"_s;
        ::Setup().SetText(TSetting::edTimeOutMinutes, u"3"_s);
        CreateLogger(work.File(u"engine.log.txt"_s), true, true);
        ASSERT_TRUE(InitHistoryStore(false));
        ASSERT_TRUE(AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2()));
        CreateMdbStore();
        ASSERT_NE(MdbStore(), nullptr);
        session.WaitPercent = 2;  // the fixed waits scaled down
        session.TimeOutOverrideMs = 30000;
    }
    void TearDown() override {
        DestroyMdbStore();
        ClearOperatorOverrides();
        ResetCustomOperators();
        DestroyLogger();
        RunFlags() = TRunFlags();
        ResetHistoryBasePath();
    }

    // The generic ISSA entry on the fake site: its sign-in page, and the form's post
    // answered by `afterPost`.
    void IssaSite(const std::function<FakeSite::Response(const FakeSite::Request &)> &afterPost) {
        using namespace Qt::StringLiterals;
        SetOperatorOverride(u"AKOS"_s, site.Root() + u'/');
        issaPath = QUrl(GetIssaUrlByShortName(u"AKOS"_s).LoginURL).path();
        site.Route(issaPath, [afterPost](const FakeSite::Request &r) {
            if (r.Method == "POST") return afterPost(r);
            return FakeSite::Html(ReadTestData(u"engine/issa/signin.html"_s));
        });
    }

    // The rows of a query on the history file, each with its `columns` values.
    QList<QVariantList> HistoryQuery(const QString &sql, int columns) const {
        QList<QVariantList> rows;
        const QString name = QStringLiteral("flow_test_rows");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(cPathToHistoryBase());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < columns; ++i) row << q.value(i);
                rows << row;
            }
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    bool LogHas(const QString &part) const {
        for (const QString &l : session.LogLines())
            if (l.contains(part)) return true;
        return false;
    }
    // The phone's error, the error journal and the newest lines of the engine's log.
    std::string Diagnostics(int logLines = 20) const {
        QFile errors(ErrorsFilePath());
        const QString journal = errors.open(QIODevice::ReadOnly) ? FromCp1251(errors.readAll()) : QString();
        return (IssaArray(1).ErrorMsg + QStringLiteral("\n") + journal + session.LogLines().mid(0, logLines).join(u'\n'))
            .toStdString();
    }

    TempWorkDir work;
    FakeSite site;
    TRequestSession session;
    QString issaPath;

private:
    QString m_login, m_secret;
};
