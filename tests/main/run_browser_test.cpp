// A run over many phones through the real engine and history store: every phone requested
// once, one history row each.
#include "AlterTable.h"
#include "CustomOperators.h"
#include "IniFile.h"
#include "OperatorAddresses.h"
#include "Passw.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "FakeSite.h"
#include "HistoryDb.h"
#include "RequestSession.h"
#include "Scheduler.h"
#include "StoreMDB.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The scheduler asks its phones through the real engine, one request session per run, with
// the engine's fixed waits shortened; `requested` counts the phones asked.
void UseRealEngine(TScheduler &scheduler, std::unique_ptr<TRequestSession> &session, int *requested) {
    // The hooks take the place of the scheduler's browser-form calls. Each lambda captures the
    // caller's unique_ptr by reference, so the test's local session must stay alive while the
    // scheduler runs.
    TSchedulerHooks &h = scheduler.Hooks();
    h.OperatorForSlot = OperatorRefOfPhone;
    h.CreateBrowserForm = [&session](int) {
        // Each CreateBrowserForm call replaces any earlier session. That one session then serves
        // every request until DestroyBrowserForm resets it.
        session = std::make_unique<TRequestSession>();
        session->WaitPercent = 2;
    };
    h.RequestInfoForPhoneID = [&session, requested](int slot, int pause) {
        // An ASSERT inside a void lambda returns only from the lambda. A request arriving with no
        // session is recorded as a failure and is neither counted nor passed on.
        ASSERT_TRUE(session);
        // The count goes up before the engine is called, so a phone whose request then fails is
        // still counted.
        ++*requested;
        session->RequestInfoForPhoneID(slot, pause);
    };
    h.BrowserFormExists = [&session] { return bool(session); };
    h.DestroyBrowserForm = [&session] { session.reset(); };
}
}  // namespace

TEST(RequestRun, FiftyPhonesLeaveFiftyHistoryRows) {
    TempWorkDir wd;
    ResetHistoryBasePath();
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    site.Route(QStringLiteral("/acc"), [](const FakeSite::Request &r) {
        FakeSite::Response resp;
        // The page echoes the query value n into both the script and the bold text. For slot 7 it
        // serves "<b>7.25</b>", and the StrBefore/StrAfter pair set below cuts out "7.25".
        resp.Body = ToCp1251(QStringLiteral("<html><head><script>var t=%1;</script></head><body>Баланс <b>%1.25</b></body></html>")
                                 .arg(r.QueryValue(QStringLiteral("n"))));
        return resp;
    });
    constexpr int kPhones = 50;
    for (int slot = 1; slot <= kPhones; ++slot) {
        TPhonePointer &p = PhonePointer(slot);
        p.Monitor = true;
        // The slot is zero-padded to two digits, giving ten-digit numbers from 9160000001 to
        // 9160000050. The distinct count at the end relies on them all being different.
        p.Number = QStringLiteral("91600000%1").arg(slot, 2, 10, QLatin1Char('0'));
        p.Password = QStringLiteral("x");
        p.Region = QStringLiteral("Custom");
        p.CustomOperator.URL = site.Url(QStringLiteral("/acc"));
        // n=slot is the value the site echoes back, which ties each page's balance to its slot.
        p.CustomOperator.QueryString = QStringLiteral("n=%1").arg(slot);
        p.CustomOperator.UseGet = true;
        p.CustomOperator.Balance.Enabled = true;
        p.CustomOperator.Balance.StrBefore = QStringLiteral("<b>");
        p.CustomOperator.Balance.StrAfter = QStringLiteral("</b>");
        IssaArray(slot).PhoneNumber = p.Number;
    }
    // The history store and its Phones table are prepared before the scheduler runs. The MDB store
    // must exist as well, or the assertion below stops the test.
    ASSERT_TRUE(InitHistoryStore(false));
    ASSERT_TRUE(AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2()));
    CreateMdbStore();
    ASSERT_NE(MdbStore(), nullptr);

    TScheduler scheduler;
    std::unique_ptr<TRequestSession> session;
    int requested = 0;
    UseRealEngine(scheduler, session, &requested);
    // Slot -1 goes with AllPhones. The checks run right after this call, so the whole run is
    // expected to finish inside it.
    scheduler.RequestInformation(TRequestMode::AllPhones, -1);

    EXPECT_EQ(requested, kPhones);
    for (int slot = 1; slot <= kPhones; ++slot) {
        EXPECT_TRUE(IssaArray(slot).Success) << slot << ": " << IssaArray(slot).ErrorMsg.toStdString();
        // The raw money value works out to four decimal places: slot 7 gives 7*10000+2500 = 72500,
        // which is 7.25, the value the page served.
        EXPECT_EQ(IssaArray(slot).Balance, Money::FromRaw(slot * 10000 + 2500)) << slot;
    }
    DestroyMdbStore();
    {
        // A named connection leaves the default connection alone. It is removed only after db has
        // gone out of scope with the block, because QSqlDatabase::removeDatabase needs every
        // handle released first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count50"));
        db.setDatabaseName(cPathToHistoryBase());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Both counts being 50 means one row per phone and no repeated number.
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*), count(distinct PhoneNumber) from Phones")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), kPhones);
        EXPECT_EQ(q.value(1).toInt(), kPhones);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count50"));
    ResetHistoryBasePath();
}

// Timers, remote signals and menu commands start requests from queued calls of the event
// loop; the engine must read pages there as well.
TEST(RequestRun, RequestStartedFromAQueuedCallReadsThePage) {
    TempWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    site.Page(QStringLiteral("/acc"), ToCp1251(QStringLiteral("<html><head><script>var a=1;</script></head><body>Баланс <b>42.5</b></body></html>")));
    TPhonePointer &p = PhonePointer(3);
    p.Monitor = true;
    p.Number = QStringLiteral("9160000003");
    p.Region = QStringLiteral("Custom");
    p.CustomOperator.URL = site.Url(QStringLiteral("/acc"));
    p.CustomOperator.UseGet = true;
    p.CustomOperator.Balance.Enabled = true;
    p.CustomOperator.Balance.StrBefore = QStringLiteral("<b>");
    p.CustomOperator.Balance.StrAfter = QStringLiteral("</b>");

    TScheduler scheduler;
    std::unique_ptr<TRequestSession> session;
    int requested = 0;
    UseRealEngine(scheduler, session, &requested);
    bool done = false;
    // With Qt::QueuedConnection the call is only posted. It runs once the loop below processes
    // events.
    QMetaObject::invokeMethod(
        &scheduler, [&] { scheduler.RequestInformation(TRequestMode::OnlyOne, 3); done = true; }, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(done);
    EXPECT_TRUE(IssaArray(3).Success) << IssaArray(3).ErrorMsg.toStdString();
    // The page's 42.5 becomes 425000 raw.
    EXPECT_EQ(IssaArray(3).Balance, Money::FromRaw(425000));
    // OnlyOne with slot 3 asks that phone alone.
    EXPECT_EQ(requested, 1);
}

// Every failed phone is asked again by the retries, also one whose site refused it (a wrong
// password), and no more than twice after the cycle's run: "cbAutoReRquest" of the settings
// file decides whether the cycle retries; the tray's retry asks the phone once more.
TEST(RequestRun, RetriesAskARefusedPhoneAtMostTwiceMore) {
    TempWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    // The operator tables are reset before AKOS is pointed at the fake site. The login path is
    // read back from the entry, so the route matches the address the engine will use.
    unical_ChangeStaticOperators();
    ResetCustomOperators();
    ClearOperatorOverrides();
    SetOperatorOverride(QStringLiteral("AKOS"), site.Root() + u'/');
    const TIssaUrlInfo entry = GetIssaUrlByShortName(QStringLiteral("AKOS"));
    const QString path = QUrl(entry.LoginURL).path();
    // The form's inputs are named from the entry's LoginName and PasswName fields.
    const QByteArray form = "<html><body><form name=f method=post action=\"/cgi-bin/cgi.exe?function=is_login\">"
                            "<input name=" + entry.LoginName.toLatin1() + "><input type=password name=" +
                            entry.PasswName.toLatin1() + "><input type=submit value=OK></form></body></html>";
    int signIns = 0;
    site.Route(path, [&](const FakeSite::Request &r) {
        // A GET returns the login form. Each POST counts one sign-in and answers with the refusal
        // page.
        if (r.Method != "POST") return FakeSite::Html(form);
        ++signIns;
        return FakeSite::Html(ToCp1251(QStringLiteral("<html><body>Пароль неверен</body></html>")));
    });
    {
        QFile f(wd.File(QStringLiteral("phones.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The password is written through EncodePass, the form LoadPhonesInfoFromIni reads.
        f.write(ToCp1251(QStringLiteral("[Phone] #1\r\nRegion = AKOS\r\nMonitor = TRUE\r\nNumber = 9160000001\r\n"
                                        "Password = %1\r\n\r\n").arg(EncodePass(QStringLiteral("wrong")))));
    }
    ASSERT_TRUE(LoadPhonesInfoFromIni(wd.File(QStringLiteral("phones.ini")), PhoneSlotCount));

    TScheduler scheduler;
    std::unique_ptr<TRequestSession> session;
    int requested = 0;
    UseRealEngine(scheduler, session, &requested);
    struct TCase {
        const char *Options;
        int SignIns;
    };
    // With retries on, the cycle signs in three times: the first attempt plus two retries. With
    // retries off it signs in once.
    for (const TCase &c : {TCase{"[Connection]\r\ncbAutoReRquest=1\r\n", 3}, TCase{"[Connection]\r\ncbAutoReRquest=0\r\n", 1}}) {
        SCOPED_TRACE(c.Options);
        TIniFile options = TIniFile::FromBytes(c.Options);
        LoadIniFile(options);
        // Only the counter is reset per case. The scheduler, the session and the phone's state
        // carry over from one case to the next.
        signIns = 0;
        scheduler.TimeForRequestIsGone();
        EXPECT_EQ(signIns, c.SignIns);
        EXPECT_EQ(IssaArray(1).Status, StatusRefused);
        // The stored message ends with "!", which the page text does not have.
        EXPECT_EQ(IssaArray(1).ErrorMsg, QStringLiteral("Пароль неверен!"));
        // After a refusal the retry item stays enabled.
        EXPECT_TRUE(scheduler.MenuStates().QueryBadEnabled);
    }
    // The tray's "retry failed attempts" (retries off) asks the refused phone once more.
    signIns = 0;
    // The options of the last case, with retries off, are still loaded here.
    scheduler.ppmQueryBadClick();
    EXPECT_EQ(signIns, 1);
    // The operator overrides and custom operators are cleared at the end, as they were at the
    // start.
    ClearOperatorOverrides();
    ResetCustomOperators();
}
