// The batch export as a user's script runs it: a work folder in, the information table out,
// with the phones requested through the embedded browser from a fake operator site.
#include "FakeSite.h"
#include "PhonesIni.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Runs the program while this process keeps serving the fake site.
int RunServing(const QString &workDir, const QStringList &args, int timeoutMs) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), workDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), workDir + QStringLiteral("/config"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(VELLORA_EXE), args);
    if (!p.waitForStarted()) return -1;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitCode();
}

TCustomOperatorParsing Between(const char *before, const char *after) {
    TCustomOperatorParsing r;
    r.Enabled = true;
    r.StrBefore = QString::fromUtf8(before);
    r.StrAfter = QString::fromUtf8(after);
    return r;
}
}  // namespace

TEST(BatchExport, CustomOperatorPhonesAreRequestedAndListed) {
    QTemporaryDir dir(QStringLiteral(VELLORA_BUILD_DIR) + QStringLiteral("/wd-XXXXXX"));
    const QString work = dir.path() + u'/';
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    // A page with scripts of its own, as operator pages have.
    site.Route(QStringLiteral("/account"), [](const FakeSite::Request &r) {
        FakeSite::Response resp;
        const QString login = r.QueryValue(QStringLiteral("login"));
        const QString amount = login == u"9160000001" ? QStringLiteral("123.45") : QStringLiteral("-7.5");
        resp.Body = ToCp1251(QStringLiteral("<html><head><script>var x = 1;</script></head><body>"
                                            "<p>Баланс: <b>%1</b> руб.</p><p>Тариф: <i>Лёгкий</i></p></body></html>")
                                 .arg(amount));
        return resp;
    });
    {
        QFile f(work + QStringLiteral("Options.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Connection]\r\ncbExecAfterRun=0\r\n");
    }
    TempWorkDir scratch;  // clean phone arrays for building the phones file
    for (int slot : {1, 2}) {
        TPhonePointer &p = PhonePointer(slot);
        p.Monitor = true;
        p.Number = slot == 1 ? QStringLiteral("9160000001") : QStringLiteral("9160000002");
        p.Password = QStringLiteral("p&ss=1");
        p.Alias = slot == 1 ? QStringLiteral("Мама") : QStringLiteral("Папа");
        p.Region = QStringLiteral("Custom");
        p.CustomOperator.URL = site.Url(QStringLiteral("/account"));
        p.CustomOperator.QueryString = QStringLiteral("login=[login]&pwd=[password]");
        p.CustomOperator.UseGet = true;
        p.CustomOperator.Balance = Between("<b>", "</b>");
        p.CustomOperator.AnyStr = Between("<i>", "</i>");
    }
    SavePhonesInfoToIni(work + QStringLiteral("phones.ini"), PhoneSlotCount);

    const QString out = work + QStringLiteral("info.txt");
    EXPECT_EQ(RunServing(dir.path(), {QStringLiteral("WorkDir=") + dir.path(), QStringLiteral("/OutFile=") + out,
                                      QStringLiteral("/UseHistory=Yes")}, 240000), 0);
    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 6) << text.toStdString();
    const QStringList head = lines[3].split(u'\t');
    const QStringList a = lines[4].split(u'\t'), b = lines[5].split(u'\t');
    const int bal = int(head.indexOf(QStringLiteral("Balance"))), any = int(head.indexOf(QStringLiteral("AnyString")));
    ASSERT_GT(bal, 0);
    EXPECT_EQ(a[0], QStringLiteral("1"));
    EXPECT_EQ(a[bal], QStringLiteral("123.4500")) << lines[4].toStdString();
    EXPECT_EQ(a[any], QStringLiteral("Лёгкий"));
    EXPECT_EQ(b[bal], QStringLiteral("-7.5000")) << lines[5].toStdString();
    // The password reached the site whole, the login in the query.
    ASSERT_GE(site.Hits(QStringLiteral("/account")), 2);
    EXPECT_EQ(site.RequestsTo(QStringLiteral("/account")).first().QueryValue(QStringLiteral("pwd")), QStringLiteral("p&ss=1"));
    // Each successful request left a history row.
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("BalanceHistory.sqlite")));
}
