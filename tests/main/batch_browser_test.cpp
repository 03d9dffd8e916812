// The batch export as a user's script runs it: a work folder in, the information table out,
// with the phones requested through the embedded browser from a fake operator site.
#include "FakeSite.h"
#include "Passw.h"
#include "ProcessSupport.h"
#include "PhonesIni.h"
#include "TestSupport.h"
#include "Globals.h"
#include "UnicalNames.h"
#include "SettingsFiles.h"
#include "Scheduler.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <cstdio>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
TCustomOperatorParsing Between(const char *before, const char *after) {
    TCustomOperatorParsing r;
    r.Enabled = true;
    r.StrBefore = QString::fromUtf8(before);
    r.StrAfter = QString::fromUtf8(after);
    return r;
}

// A monitored phone of the "Custom" operator: a GET of url with the query, the balance between
// <b> and </b>, password "pw".
TPhonePointer &CustomPhone(int slot, const QString &number, const QString &url, const QString &query) {
    TPhonePointer &p = PhonePointer(slot);
    p.Monitor = true;
    p.Number = number;
    p.Password = QStringLiteral("pw");
    p.Region = QStringLiteral("Custom");
    p.CustomOperator.URL = url;
    p.CustomOperator.QueryString = query;
    p.CustomOperator.UseGet = true;
    p.CustomOperator.Balance = Between("<b>", "</b>");
    return p;
}
}  // namespace

TEST(BatchExport, CustomOperatorPhonesAreRequestedAndListed) {
    ProcessWorkDir wd;
    const QString work = wd.dir.path() + u'/';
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
    EXPECT_EQ(RunServing(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out,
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

// "[Requests] SettleDetection=1" in "Options.ini": the engine takes a page as soon as it has
// settled instead of after the fixed waits. The page asks the site for more with a request that
// the site answers only after 800 ms: with settle detection the next phone is still asked only
// after that answer (the page was not taken while the request was pending), yet well before the
// fixed waits (2 s after the page, 0.5 s pause) would have let it; without the key the fixed
// waits hold. Both runs list the same figures.
TEST(BatchExport, SettleDetectionTakesSettledPagesWithoutTheFixedWaits) {
    struct TMode {
        const char *Name;
        const char *Options;
        bool Settle;
    };
    const TMode modes[] = {
        {"fixed waits", "[Connection]\r\ncbExecAfterRun=0\r\n", false},
        {"settle detection", "[Connection]\r\ncbExecAfterRun=0\r\n[Requests]\r\nSettleDetection=1\r\n", true},
    };
    QStringList tables;
    for (const TMode &mode : modes) {
        SCOPED_TRACE(mode.Name);
        ProcessWorkDir wd;
        const QString work = wd.dir.path() + u'/';
        FakeSite site;
        ASSERT_TRUE(site.Listening());
        site.Route(QStringLiteral("/account"), [](const FakeSite::Request &r) {
            const QString login = r.QueryValue(QStringLiteral("login"));
            return FakeSite::Html(ToCp1251(
                QStringLiteral("<html><body><p>Баланс: <b>%1</b> руб.</p><p id=more>…</p><script>"
                               "var x = new XMLHttpRequest(); x.open('GET', '/more?login=%2');"
                               "x.onload = function() { document.getElementById('more').textContent = x.responseText; };"
                               "x.send();</script></body></html>")
                    .arg(login.endsWith(u'1') ? QStringLiteral("123.45") : QStringLiteral("-7.5"), login)));
        });
        site.Route(QStringLiteral("/more"), [](const FakeSite::Request &) {
            FakeSite::Response r = FakeSite::Text("Тариф: Лёгкий", "text/plain; charset=utf-8");
            r.DelayMs = 800;
            return r;
        });
        wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(mode.Options));
        TempWorkDir scratch;
        for (int slot : {1, 2, 3}) {
            CustomPhone(slot, QStringLiteral("916000000%1").arg(slot), site.Url(QStringLiteral("/account")),
                        QStringLiteral("login=[login]&pwd=[password]"));
        }
        SavePhonesInfoToIni(work + QStringLiteral("phones.ini"), PhoneSlotCount);
        const QString out = work + QStringLiteral("info.txt");
        ASSERT_EQ(RunServing(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out}, 240000), 0);

        QString text;
        ASSERT_TRUE(ReadCp1251File(out, text));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 7) << text.toStdString();
        const QStringList head = lines[3].split(u'\t');
        const int bal = int(head.indexOf(QStringLiteral("Balance")));
        ASSERT_GT(bal, 0);
        QString figures;
        for (int i = 4; i <= 6; ++i) figures += lines[i].split(u'\t').value(0) + u'=' + lines[i].split(u'\t').value(bal) + u';';
        tables << figures;

        const QList<FakeSite::Request> pages = site.RequestsTo(QStringLiteral("/account"));
        const QList<FakeSite::Request> more = site.RequestsTo(QStringLiteral("/more"));
        ASSERT_EQ(pages.size(), 3);
        ASSERT_EQ(more.size(), 3);
        for (int i = 1; i < 3; ++i) {
            // The page of the phone before was taken only after its pending request had been
            // answered.
            EXPECT_GE(pages[i].AtMs, more[i - 1].AtMs + 800) << i;
            const qint64 gap = pages[i].AtMs - pages[i - 1].AtMs;
            std::printf("[ figures  ] %s: phone %d asked %lld ms after phone %d\n", mode.Name, i + 1, qlonglong(gap), i);
            if (mode.Settle) {
                EXPECT_LT(gap, 2500) << i;  // about 0.8 s of the site's own and the settling
            } else {
                EXPECT_GE(gap, 2500) << i;  // 2 s after the page and the 0.5 s pause at least
            }
        }
    }
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(tables[1], QStringLiteral("1=123.4500;2=-7.5000;3=-7.5000;"));
}

// "[Requests] Sessions=3" with "SignInsPerOperator=2": the phones of the run are asked by
// three request sessions at once, a site never sees more than two of them at a time and never
// one account twice at a time, and the results are stored one at a time in slot order.
// Site A (phones 1 to 4; 1 and 3 are one account) holds its first two answers until the third
// session asks site B (phones 5 and 6): that happens only when two sessions on site A and one
// on site B run at once (otherwise the hold ends after 20 s and the test fails). Every answer of
// site A comes 300 ms late at least; site B answers at once.
TEST(BatchExport, SessionsAskPhonesAtOnceAndStoreTheResultsInSlotOrder) {
    ProcessWorkDir wd;
    const QString work = wd.dir.path() + u'/';
    FakeSite siteA, siteB;
    ASSERT_TRUE(siteA.Listening());
    ASSERT_TRUE(siteB.Listening());
    int arrivedA = 0, arrivedB = 0, onA = 0, mostOnA = 0;
    bool threeAtOnce = false;
    QMap<QString, int> accountOnA;
    int mostOfOneAccount = 0;
    const auto balanceOf = [](const QString &login) { return QStringLiteral("%1.25").arg(login.right(1).toInt() * 100); };
    siteA.Route(QStringLiteral("/account"), [&](const FakeSite::Request &r) {
        const QString login = r.QueryValue(QStringLiteral("login"));
        const int index = arrivedA++;
        mostOnA = qMax(mostOnA, ++onA);
        mostOfOneAccount = qMax(mostOfOneAccount, ++accountOnA[login]);
        FakeSite::Response resp = FakeSite::Html(
            ToCp1251(QStringLiteral("<html><body><p>Баланс: <b>%1</b> руб.</p></body></html>").arg(balanceOf(login))));
        QElapsedTimer since;
        since.start();
        resp.DelayMs = 20000;
        resp.ReleaseWhen = [&, index, login, since] {
            if (since.elapsed() < 300) return false;
            if (index < 2 && (arrivedA < 2 || arrivedB < 1)) return false;
            if (index < 2) threeAtOnce = true;
            --onA;
            --accountOnA[login];
            return true;
        };
        return resp;
    });
    siteB.Route(QStringLiteral("/account"), [&](const FakeSite::Request &r) {
        ++arrivedB;
        return FakeSite::Html(ToCp1251(
            QStringLiteral("<html><body><p>Баланс: <b>%1</b> руб.</p></body></html>").arg(balanceOf(r.QueryValue(QStringLiteral("login"))))));
    });
    wd.Write(QStringLiteral("Options.ini"),
             QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n[Requests]\r\nSessions=3\r\nSignInsPerOperator=2\r\n"));
    const QStringList logins = {u"9160000001"_s, u"9160000002"_s, u"9160000001"_s, u"9160000004"_s,
                                u"9160000005"_s, u"9160000006"_s};
    {
        TempWorkDir scratch;
        for (int slot = 1; slot <= 6; ++slot) {
            CustomPhone(slot, logins[slot - 1], (slot <= 4 ? siteA : siteB).Url(QStringLiteral("/account")),
                        QStringLiteral("login=[login]&pwd=[password]"))
                .Alias = QStringLiteral("Телефон %1").arg(slot);
        }
        SavePhonesInfoToIni(work + QStringLiteral("phones.ini"), PhoneSlotCount);
    }
    const QString out = work + QStringLiteral("info.txt");
    ASSERT_EQ(RunServing(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out,
                              QStringLiteral("/UseHistory=Yes")}, 240000), 0);

    EXPECT_TRUE(threeAtOnce) << "the two sites were not asked by three sessions at once";
    EXPECT_EQ(mostOnA, 2);           // the sign-in limit of a site
    EXPECT_EQ(mostOfOneAccount, 1);  // one account is never asked twice at once
    EXPECT_EQ(siteA.Hits(QStringLiteral("/account")), 4);
    EXPECT_EQ(siteB.Hits(QStringLiteral("/account")), 2);
    EXPECT_TRUE(wd.Log().contains(QStringLiteral("Запрос 6 телефонов в 3 сеансах"))) << wd.Log().toStdString();

    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 10) << text.toStdString();
    const QStringList head = lines[3].split(u'\t');
    const int bal = int(head.indexOf(QStringLiteral("Balance")));
    ASSERT_GT(bal, 0);
    for (int slot = 1; slot <= 6; ++slot) {
        const QStringList row = lines[3 + slot].split(u'\t');
        EXPECT_EQ(row.value(0), QString::number(slot));
        EXPECT_EQ(row.value(bal), balanceOf(logins[slot - 1]) + u"00"_s) << lines[3 + slot].toStdString();
    }
    // One history row per phone, stored in slot order whatever order the answers came in.
    QStringList rows;
    for (const QStringList &row : SqliteRows(work + u"BalanceHistory.sqlite"_s, u"select PhoneNumber from Phones order by NN"_s))
        rows << row[0];
    EXPECT_EQ(rows, logins);
}

namespace {
// "Options.ini" of the runs with two request sessions, both allowed on one site at a time.
const char kTwoSessions[] = "[Connection]\r\ncbExecAfterRun=0\r\n[Requests]\r\nSessions=2\r\nSignInsPerOperator=2\r\n";

// The request sessions running for a work folder (processes of the program in that mode).
int SessionProcesses(const QString &workDir) {
    int n = 0;
    for (const QFileInfo &fi : QDir(u"/proc"_s).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(fi.filePath() + u"/cmdline"_s);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray cmd = f.readAll();
        if (cmd.contains("/RequestWorker") && cmd.contains(workDir.toLocal8Bit())) ++n;
    }
    return n;
}
}  // namespace

// The tray program asks its phones in two sessions (a remote "QueryNow"); the site never
// answers. A remote "Close" during the run ends the program in order, and its sessions with it.
TEST(RequestSessions, CloseDuringARunEndsTheProgramAndItsSessions) {
    ProcessWorkDir wd;
    const QString work = wd.dir.path() + u'/';
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    site.Hang(QStringLiteral("/account"));
    wd.Write(QStringLiteral("Options.ini"),
             QString::fromLatin1(kTwoSessions));
    {
        TempWorkDir scratch;
        for (int slot = 1; slot <= 4; ++slot)
            CustomPhone(slot, QStringLiteral("916000000%1").arg(slot), site.Url(QStringLiteral("/account")), u"login=[login]"_s);
        SavePhonesInfoToIni(work + QStringLiteral("phones.ini"), PhoneSlotCount);
    }
    QProcess tray;
    ASSERT_TRUE(StartTrayInstance(tray, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, wd.OwnExe()));
    ASSERT_TRUE(Serve([&] { return wd.Log().contains(QStringLiteral("Загрузка истории баланса")); }, 30000));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("QueryNow")}, nullptr, 30000, wd.OwnExe()), 0);
    ASSERT_TRUE(Serve([&] { return site.Hits(QStringLiteral("/account")) >= 2; }, 60000)) << wd.Log().toStdString();
    EXPECT_EQ(SessionProcesses(wd.dir.path()), 2);
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("Close")}, nullptr, 30000, wd.OwnExe()), 0);
    ASSERT_TRUE(Serve([&] { return tray.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(tray.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tray.exitCode(), 0);
    EXPECT_TRUE(Serve([&] { return SessionProcesses(wd.dir.path()) == 0; }, 15000));
    EXPECT_EQ(site.Hits(QStringLiteral("/account")), 2);  // the phones not handed out were not asked
    const QString log = wd.Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Штатное завершение работы"))) << log.toStdString();
    QString text;
    ASSERT_TRUE(ReadCp1251File(wd.File(QStringLiteral("Options.ini")), text));
    EXPECT_TRUE(text.contains(QStringLiteral("Sessions=2")));  // the settings kept on the way out
}

// Both sessions of a run end while they ask phones 1 and 2 (killed; their site never answers):
// those two phones fail with the reason in "Errors.txt", and the program asks phones 3 and 4
// itself.
TEST(RequestSessions, SessionsThatEndFailOnlyTheirPhonesAndTheProgramAsksTheRest) {
    ProcessWorkDir wd;
    const QString work = wd.dir.path() + u'/';
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    site.Route(QStringLiteral("/account"), [](const FakeSite::Request &r) {
        const QString login = r.QueryValue(QStringLiteral("login"));
        FakeSite::Response resp = FakeSite::Html(
            ToCp1251(QStringLiteral("<html><body><p>Баланс: <b>%1.00</b> руб.</p></body></html>").arg(login.right(1))));
        resp.Hang = login.endsWith(u'1') || login.endsWith(u'2');
        return resp;
    });
    wd.Write(QStringLiteral("Options.ini"),
             QString::fromLatin1(kTwoSessions));
    {
        TempWorkDir scratch;
        for (int slot = 1; slot <= 4; ++slot)
            CustomPhone(slot, QStringLiteral("916000000%1").arg(slot), site.Url(QStringLiteral("/account")), u"login=[login]"_s);
        SavePhonesInfoToIni(work + QStringLiteral("phones.ini"), PhoneSlotCount);
    }
    const QString out = work + QStringLiteral("info.txt");
    QProcess batch;
    batch.setProcessEnvironment(ProcessEnv(wd));
    batch.start(wd.OwnExe(), {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out});
    ASSERT_TRUE(batch.waitForStarted());
    ASSERT_TRUE(Serve([&] { return site.Hits(QStringLiteral("/account")) >= 2 && SessionProcesses(wd.dir.path()) == 2; }, 60000))
        << wd.Log().toStdString();
    QProcess::execute(u"pkill"_s, {u"-KILL"_s, u"-f"_s, u"/RequestWorker WorkDir="_s + wd.dir.path()});
    ASSERT_TRUE(Serve([&] { return batch.state() == QProcess::NotRunning; }, 120000)) << wd.Log().toStdString();
    EXPECT_EQ(batch.exitCode(), 0);

    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 8) << text.toStdString();
    const int bal = int(lines[3].split(u'\t').indexOf(QStringLiteral("Balance")));
    ASSERT_GT(bal, 0);
    EXPECT_EQ(lines[4].split(u'\t').value(bal), QString()) << lines[4].toStdString();
    EXPECT_EQ(lines[5].split(u'\t').value(bal), QString()) << lines[5].toStdString();
    EXPECT_EQ(lines[6].split(u'\t').value(bal), u"3.0000"_s) << lines[6].toStdString();
    EXPECT_EQ(lines[7].split(u'\t').value(bal), u"4.0000"_s) << lines[7].toStdString();
    const QString log = wd.Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Сеансов запроса не осталось"))) << log.toStdString();
    EXPECT_EQ(wd.ReadText(QStringLiteral("Errors.txt")).count(QStringLiteral("сеанс запроса прерван")), 2);
}

// "Остановить запрос" while two sessions ask phones 1 and 2 of a site that never answers: both
// requests end as stopped by the user, phones 3 and 4 are not asked, the menus come back and
// the sessions end.
TEST(RequestSessions, StopEndsTheSessionsRequestsAsStoppedByTheUser) {
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    site.Hang(QStringLiteral("/account"));
    TempWorkDir scratch;
    {
        QFile f(scratch.File(u"Options.ini"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTwoSessions);
    }
    for (int slot = 1; slot <= 4; ++slot)
        CustomPhone(slot, QStringLiteral("916000000%1").arg(slot), site.Url(QStringLiteral("/account")), u"login=[login]"_s);
    SavePhonesInfoToIni(scratch.File(u"phones.ini"_s), PhoneSlotCount);
    OpenOptionsIni(scratch.File(u"Options.ini"_s));
    LoadIniFile();

    TScheduler scheduler;
    TSchedulerHooks &h = scheduler.Hooks();
    h.OperatorForSlot = [](int) { return TOperatorRef{u"Custom"_s, QString()}; };
    h.RequestSessionCommand = [&] {
        return QStringList{QStringLiteral(VELLORA_EXE), u"/RequestWorker"_s, u"WorkDir="_s + scratch.Path()};
    };
    QList<bool> menusOn;
    h.ApplyMenuStates = [&](const TMenuStates &m) { menusOn << m.QueryNowEnabled; };
    QTimer stopper;
    bool stopped = false;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (stopped || site.Hits(QStringLiteral("/account")) < 2) return;
        stopped = true;
        scheduler.ppmStopRequestClick();
    });
    stopper.start(50);
    scheduler.RequestInformation(TRequestMode::AllPhones, -1);

    EXPECT_TRUE(stopped);
    EXPECT_EQ(site.Hits(QStringLiteral("/account")), 2);
    for (int slot : {1, 2}) {
        EXPECT_FALSE(IssaArray(slot).Success) << slot;
        EXPECT_EQ(IssaArray(slot).Status, StatusFailed) << slot;
        EXPECT_EQ(IssaArray(slot).ErrorMsg, u"Запрос остановлен пользователем"_s) << slot;
    }
    for (int slot : {3, 4}) EXPECT_NE(IssaArray(slot).Status, StatusRunning) << slot;
    EXPECT_FALSE(RunFlags().RequestRunning);
    ASSERT_FALSE(menusOn.isEmpty());
    EXPECT_FALSE(menusOn.first());  // off while the run went
    EXPECT_TRUE(menusOn.last());    // back after it
    EXPECT_EQ(SessionProcesses(scratch.Path()), 0);
}

// Custom phones written by hand in "phones.ini", asked by the batch export from a Windows-1251
// site whose page breaks its lines with CR LF and holds a no-break space byte:
// - a marker copied from the reply as the site sends it ("<TD class=bal>") is found, and the
//   no-break space between the thousands is read as the site sent it;
// - "(?-s)Баланс: (.*)" stops before the CR of the CR LF line break, and "$" under "(?m)"
//   matches before a CR LF;
// - a POST whose query holds Cyrillic text and a password with "&", "=", "+", "%", "#", a
//   blank and "ё" reaches the site in Windows-1251 bytes, each field whole.
TEST(BatchExport, CustomRulesReadTheReplyAsTheSiteSentIt) {
    ProcessWorkDir wd;
    const QString work = wd.dir.path() + u'/';
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    const QString secret = QStringLiteral("p&w=1+2%3 x#ё");
    const QByteArray page = ToCp1251(QStringLiteral("<!DOCTYPE html>\r\n<HTML><BODY>\r\n<TABLE><TR><TD class=bal>1")) + QByteArray("\xA0") +
                            ToCp1251(QStringLiteral("234,50</TD></TR></TABLE>\r\nБаланс: 12.50\r\nТариф: Лёгкий\r\n"
                                                    "</BODY></HTML>\r\n"));
    site.Route(QStringLiteral("/get"), [&](const FakeSite::Request &) {
        FakeSite::Response r;
        r.Body = page;
        return r;
    });
    QByteArray posted;
    site.Route(QStringLiteral("/post"), [&](const FakeSite::Request &r) {
        posted = r.Body;
        FakeSite::Response resp;
        const bool whole = r.FormBytes(QStringLiteral("p")) == ToCp1251(secret) &&
                           r.FormBytes(QStringLiteral("act")) == ToCp1251(QStringLiteral("Баланс")) &&
                           r.FormBytes(QStringLiteral("l")) == "9160000003";
        resp.Body = ToCp1251(whole ? QStringLiteral("<html><body>Баланс: 77.70\r\n</body></html>")
                                   : QStringLiteral("<html><body>Баланс: нет\r\n</body></html>"));
        return resp;
    });
    {
        QFile f(work + QStringLiteral("Options.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Connection]\r\ncbExecAfterRun=0\r\n");
    }
    const QString phones = QStringLiteral(
                               "[Phone] #1\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9160000001\r\nPassword=%1\r\n"
                               "Custom_URL=%2/get\r\nCustom_RequestMethod=GET\r\n"
                               "Custom_BalanceEnabled=1\r\nCustom_BalanceParseMethod=RegExpr\r\n"
                               "Custom_BalanceRegExpr=(?-s)Баланс: (.*)\r\n"
                               "Custom_InternetEnabled=1\r\nCustom_InternetStrBefore=<TD class=bal>\r\n"
                               "Custom_InternetStrAfter=</TD>\r\n"
                               "Custom_AnyStrEnabled=1\r\nCustom_AnyStrParseMethod=RegExpr\r\n"
                               "Custom_AnyStrRegExpr=(?m-s)Тариф: (.*)$\r\n"
                               "[Phone] #2\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9160000003\r\nPassword=%1\r\n"
                               "Custom_URL=%2/post\r\nCustom_RequestMethod=POST\r\n"
                               "Custom_QueryString=act=Баланс&l=[login]&p=[password]\r\n"
                               "Custom_BalanceEnabled=1\r\nCustom_BalanceParseMethod=RegExpr\r\n"
                               "Custom_BalanceRegExpr=(?-s)Баланс: (.*)\r\n")
                               .arg(EncodePass(secret), site.Root());
    {
        QFile f(work + QStringLiteral("phones.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp1251(phones));
    }
    const QString out = work + QStringLiteral("info.txt");
    EXPECT_EQ(RunServing(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out,
                              QStringLiteral("/UseHistory=No")}, 240000), 0);
    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 6) << text.toStdString();
    const QStringList head = lines[3].split(u'\t');
    const QStringList a = lines[4].split(u'\t'), b = lines[5].split(u'\t');
    const int bal = int(head.indexOf(QStringLiteral("Balance"))), inet = int(head.indexOf(QStringLiteral("Internet"))),
              any = int(head.indexOf(QStringLiteral("AnyString")));
    ASSERT_GT(bal, 0);
    ASSERT_GT(inet, 0);
    ASSERT_GT(any, 0);
    EXPECT_EQ(a[bal], QStringLiteral("12.5000")) << lines[4].toStdString();
    EXPECT_TRUE(a[inet].startsWith(QStringLiteral("1234.5"))) << lines[4].toStdString();
    EXPECT_EQ(a[any], QStringLiteral("Лёгкий")) << lines[4].toStdString();
    EXPECT_EQ(b[bal], QStringLiteral("77.7000")) << lines[5].toStdString() << "\nposted: " << posted.toStdString();
}

// The one-phone request of a script asks the operator, login and password of its command
// line, also when a phone list exists (it is not loaded again over them), and only when the
// list's first phone is monitored; the phone list itself is left as it was.
TEST(OnePhoneRequest, AsksThePhoneOfTheCommandLine) {
    ProcessWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    site.Route(QStringLiteral("/bal"), [](const FakeSite::Request &r) {
        const QString amount = r.QueryValue(QStringLiteral("l")) == u"9035550002" ? QStringLiteral("12,50") : QStringLiteral("1,00");
        return FakeSite::Html(ToCp1251(QStringLiteral("<html><body><p>Баланс: %1 руб.</p></body></html>").arg(amount)));
    });
    wd.Write(QStringLiteral("Options.ini"), QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n"));
    auto phones = [&](bool monitor) {
        wd.Write(QStringLiteral("phones.ini"),
                 QStringLiteral("[Phone] #1\r\nRegion = Custom\r\n%1Number = 9161110001\r\nPassword = %2\r\n"
                                "Custom_URL = %3\r\nCustom_QueryString = l=[login]\r\nCustom_RequestMethod = GET\r\n"
                                "Custom_BalanceStrBefore = Баланс:\r\nCustom_BalanceStrAfter = руб\r\n"
                                "Custom_BalanceEnabled = 1\r\n\r\n")
                     .arg(monitor ? QStringLiteral("Monitor = TRUE\r\n") : QString(), EncodePass(QStringLiteral("old")),
                          site.Url(QStringLiteral("/bal"))));
    };
    const QStringList args{QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("function=QueryOnePhone"),
                           QStringLiteral("Operator=Custom"), QStringLiteral("Login=9035550002"), QStringLiteral("Password=new")};
    phones(true);
    const QByteArray list = wd.ReadBytes(QStringLiteral("phones.ini"));
    QByteArray err;
    EXPECT_EQ(RunServing(wd, args, 120000, &err), 0) << err.constData();
    const QList<FakeSite::Request> asked = site.RequestsTo(QStringLiteral("/bal"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().QueryValue(QStringLiteral("l")), QStringLiteral("9035550002"));
    EXPECT_EQ(wd.ReadBytes(QStringLiteral("phones.ini")), list);

    // The first phone of the list is not monitored: nothing is asked, and the caller is told why.
    phones(false);
    EXPECT_EQ(RunServing(wd, args, 60000, &err), 1);
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("не отмечен для опроса"))) << err.constData();
    EXPECT_EQ(site.RequestsTo(QStringLiteral("/bal")).size(), 1);
}
