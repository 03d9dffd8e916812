// A shared history on a PostgreSQL server, as an office sets it up: "Options.ini" names the
// server in [DataBase] ConnectionString, the program runs as a batch export, and the rows of
// its requests arrive on the server.
#include "FakeSite.h"
#include "PgServer.h"
#include "Passw.h"
#include "PhonesIni.h"
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(SharedHistory, BatchExportStoresItsRowsOnTheServer) {
    VL_REQUIRE_PG();
    TPgDatabase db;
    ASSERT_TRUE(db.Error.isEmpty()) << db.Error.toStdString();
    const QByteArray password = qgetenv("PGPASSWORD");
    ProcessWorkDir wd;
    const QString work = wd.dir.path() + u'/';
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    int visit = 0;
    site.Route(QStringLiteral("/account"), [&visit](const FakeSite::Request &r) {
        FakeSite::Response resp;
        const bool first = r.QueryValue(QStringLiteral("login")) == u"9160000001";
        // The second run finds lower balances.
        const QString amount = first ? (visit++ < 1 ? QStringLiteral("123.45") : QStringLiteral("120.45"))
                                     : QStringLiteral("-7.5");
        resp.Body = ToCp1251(QStringLiteral("<html><body><p>Баланс: <b>%1</b> руб.</p></body></html>").arg(amount));
        return resp;
    });
    // The set-up line of the README, with this server's address; the password as typed.
    QString connection = db.ConnectionString();
    if (!password.isEmpty()) connection += QStringLiteral(";Password=") + QString::fromLatin1(password);
    {
        QFile f(work + QStringLiteral("Options.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Connection]\r\ncbExecAfterRun=0\r\n[DataBase]\r\nConnectionString=" + connection.toLatin1() + "\r\n");
    }
    TempWorkDir scratch;
    for (int slot : {1, 2}) {
        TPhonePointer &p = PhonePointer(slot);
        p.Monitor = true;
        p.Number = slot == 1 ? QStringLiteral("9160000001") : QStringLiteral("9160000002");
        p.Password = QStringLiteral("x");
        p.Region = QStringLiteral("Custom");
        p.CustomOperator.URL = site.Url(QStringLiteral("/account"));
        p.CustomOperator.QueryString = QStringLiteral("login=[login]");
        p.CustomOperator.UseGet = true;
        p.CustomOperator.Balance.Enabled = true;
        p.CustomOperator.Balance.StrBefore = QStringLiteral("<b>");
        p.CustomOperator.Balance.StrAfter = QStringLiteral("</b>");
    }
    SavePhonesInfoToIni(work + QStringLiteral("phones.ini"), PhoneSlotCount);
    const QStringList args{QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + work + QStringLiteral("info.txt"),
                           QStringLiteral("/UseHistory=Yes")};
    ASSERT_EQ(RunServing(wd, args, 240000), 0);

    // The table with every column, one row per successful request, and no file history.
    EXPECT_EQ(db.Scalar(QStringLiteral("select count(*) from information_schema.columns where table_name='phones'")),
              QStringLiteral("45"));
    EXPECT_EQ(db.Scalar(QStringLiteral("select string_agg(PhoneNumber || '=' || Balance, ' ' order by PhoneNumber) from Phones")),
              QStringLiteral("9160000001=123.45 9160000002=-7.5"));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("Errors.txt"))) << wd.ReadText(QStringLiteral("Errors.txt")).toStdString();
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("BalanceHistory.sqlite")));
    // The password is kept scrambled in the file and is in no file of the work folder.
    const QString settings = wd.ReadText(QStringLiteral("Options.ini"));
    if (!password.isEmpty()) {
        EXPECT_TRUE(settings.contains(QStringLiteral("ScrambledPassword="))) << settings.toStdString();
        for (const QString &name : QDir(wd.dir.path()).entryList(QDir::Files)) {
            QFile f(work + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll().contains(password)) << name.toStdString();
        }
        // The second run has only the scrambled form to go by.
        qunsetenv("PGPASSWORD");
    }
    const int code = RunServing(wd, args, 240000);
    if (!password.isEmpty()) qputenv("PGPASSWORD", password);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(db.Scalar(QStringLiteral("select string_agg(Balance::text, ' ' order by NN) from Phones where PhoneNumber='9160000001'")),
              QStringLiteral("123.45 120.45"));
    // The figures of the second request come from the server's rows.
    EXPECT_EQ(db.Scalar(QStringLiteral("select round(BalDeltaQuery::numeric, 4) from Phones where PhoneNumber='9160000001' "
                                        "order by NN desc limit 1")),
              QStringLiteral("-3"));
}
