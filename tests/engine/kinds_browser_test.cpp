// The page kinds of the generic sign-in flow whose action drives the site, on fake sites:
// what each action makes the site see (the page's own function called, the next page asked
// for, the sign-out), the cookies it leaves, and how the request ends.
#include "AlterTable.h"
#include "BrowserTestSupport.h"
#include "FlowTestFixture.h"
#include "CustomOperators.h"
#include "Errors.h"
#include "FakeSite.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "IssaFlow.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "RequestSession.h"
#include "ResultCompletion.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "StoreMDB.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include "common.h"
#include <QFile>
#include <QNetworkCookie>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"9241234567"_s;
const QString Secret = u"k1nd&s=7"_s;

QByteArray Fixture(const char *name) { return ReadTestData(u"engine/kinds/"_s + QLatin1String(name)); }

struct TCookieSeen {
    QByteArray Name;
    QByteArray Value;
    QString Path;
};

class KindsBrowserTest : public FlowTestFixture {
protected:
    KindsBrowserTest() : FlowTestFixture(Login, Secret) {}
    void SetUp() override {
        FlowTestFixture::SetUp();
        if (HasFatalFailure()) return;
        savedHooks = EngineHooks();
        // The completion refreshes the phones window once the kind's action is done and
        // before the browser is stopped: the moment to look at what the action left.
        EngineHooks().RefreshPhonesWindow = [this] {
            if (IssaArray(1).Status == StatusRunning || !afterAction) return;
            const std::function<void()> f = std::move(afterAction);
            afterAction = nullptr;
            f();
        };
        cookieWatch = QObject::connect(session.Browser().Page()->profile()->cookieStore(),
                                       &QWebEngineCookieStore::cookieAdded, &site,
                                       [this](const QNetworkCookie &c) { cookies.push_back({c.name(), c.value(), c.path()}); });
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
    }
    void TearDown() override {
        QObject::disconnect(cookieWatch);  // the cookie list goes before the session
        EngineHooks() = savedHooks;
        SetKindParser(82, {});
        OptionsIni().DeleteKey(u"Hidden"_s, u"ByBlockStatus"_s);
        FlowTestFixture::TearDown();
    }
    // The ISSA entry's first page sends the browser straight on to `address`.
    void FirstPageGoesTo(const QString &address) {
        SetOperatorOverride(u"AKOS"_s, site.Root() + u'/');
        issaPath = QUrl(GetIssaUrlByShortName(u"AKOS"_s).LoginURL).path();
        site.Redirect(issaPath, address);
    }
    int HistoryRowCount() const {
        const QList<QVariantList> rows = HistoryQuery(u"select count(*) from Phones"_s, 1);
        return rows.isEmpty() ? -1 : rows.first().first().toInt();
    }
    double LastHistoryBalance() const {
        const QList<QVariantList> rows = HistoryQuery(u"select Balance from Phones order by NN desc"_s, 1);
        return rows.isEmpty() ? -1 : rows.first().first().toDouble();
    }
    // The page kinds the engine logged, oldest first.
    QList<int> KindsLogged() const {
        QList<int> kinds;
        const QString mark = u"Вид страницы: "_s;
        for (const QString &l : session.LogLines()) {
            const int at = l.indexOf(mark);
            if (at >= 0) kinds.prepend(l.mid(at + mark.size()).toInt());
        }
        return kinds;
    }
    // The kinds logged begin with `expected`; any page classified after them is one that a
    // sign-out step loaded while the request was ending (kind 0).
    void ExpectKinds(const QList<int> &expected) const {
        const QList<int> logged = KindsLogged();
        EXPECT_EQ(logged.mid(0, expected.size()), expected) << Diagnostics();
        for (int i = int(expected.size()); i < logged.size(); ++i) EXPECT_EQ(logged[i], 0) << i;
    }
    // The paths the site was asked for, in order (the browser's icon requests left out).
    static QStringList PathsAsked(const FakeSite &s) {
        QStringList paths;
        for (const FakeSite::Request &r : s.Requests())
            if (r.Path != "/favicon.ico") paths << QString::fromUtf8(r.Path);
        return paths;
    }
    static bool AnyPageHas(const QStringList &pages, const QString &text) {
        for (const QString &p : pages)
            if (p.contains(text)) return true;
        return false;
    }

    std::vector<TCookieSeen> cookies;
    std::function<void()> afterAction;
    TEngineHooks savedHooks;
    QMetaObject::Connection cookieWatch;
};

// Kind 52: the Megafon personal page that offers go2Page() is left by calling that function
// of the page (the page does not call it itself); the form it sends leads to the personal
// page without it (kind 51), which its parser reads: a success with one history row.
TEST_F(KindsBrowserTest, PersonalPageIsLeftThroughItsOwnGo2PageAndTheNextPageIsParsed) {
    IssaSite([](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/mobifon/userdata/personal"_s); });
    site.Page(u"/mobifon/userdata/personal"_s, Fixture("site_mobifon_go2page.html"));
    site.Page(u"/mobifon/personal/balance"_s, Fixture("site_mobifon_balance.html"));
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(r.TarifPlan, u"Север Лайт"_s);
    EXPECT_EQ(KindsLogged(), (QList<int>{26, 52, 51}));
    // The site saw the post that go2Page() makes, with the value the function sets.
    const QList<FakeSite::Request> sent = site.RequestsTo(u"/mobifon/personal/balance"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Method, "POST");
    EXPECT_EQ(sent[0].FormValue(u"step"_s), u"go2Page"_s);
    EXPECT_EQ(site.Hits(u"/mobifon/userdata/personal"_s), 1);
    EXPECT_EQ(r.Pages.size(), 3);
    EXPECT_EQ(HistoryRowCount(), 1);
    EXPECT_DOUBLE_EQ(LastHistoryBalance(), 1234.56);
}

// Kind 54: the North-West Megafon robot reply is read by its parser, then the session
// cookie "JSESSIONID" of the reply's path is set to "null": the store holds it, and the
// next request from the page carries "null" instead of the site's session.
TEST_F(KindsBrowserTest, RobotReplyIsParsedThenItsSessionCookieIsNull) {
    FakeSite robot;
    ASSERT_TRUE(robot.Listening());
    SetOperatorSiteOverride(u"MegafonNwSg"_s, robot.Root() + u'/');
    FirstPageGoesTo(robot.Url(u"/ROBOTS/SC_TRAY_INFO"_s));
    robot.Route(u"/ROBOTS/SC_TRAY_INFO"_s, [](const FakeSite::Request &) {
        FakeSite::Response reply = FakeSite::Text(Fixture("site_nw_robot.xml"), "text/xml; charset=windows-1251");
        reply.SetCookie("JSESSIONID=a1b2c3", "Path=/ROBOTS");
        return reply;
    });
    robot.Page(u"/ROBOTS/next"_s, "<ok/>", "text/xml");
    QString cookieAfter, probeError;
    bool stored = false;
    afterAction = [&] {
        stored = PumpUntil(
            [&] {
                for (const TCookieSeen &c : cookies)
                    if (c.Name == "JSESSIONID" && c.Value == "null") return true;
                return false;
            },
            10000);
        try {
            cookieAfter = session.GetCookieValue(u"JSESSIONID"_s);
            session.Browser().ExecScript(
                u"var x = new XMLHttpRequest(); x.open('GET', '/ROBOTS/next', false); x.send(null);"_s);
        } catch (...) {
            probeError = ExceptionMessage(std::current_exception());
        }
    };
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_EQ(r.Balance, Money::FromRaw(777000));
    EXPECT_EQ(r.TarifPlan, u"Тариф Лайт"_s);
    EXPECT_EQ(r.UserName, u"Сидоров Сидор"_s);
    EXPECT_EQ(KindsLogged(), (QList<int>{54}));
    EXPECT_EQ(HistoryRowCount(), 1);
    // The reply is kept as the text the parser read.
    ASSERT_EQ(r.Pages.size(), 1);
    EXPECT_TRUE(r.Pages[0].startsWith(u"<pre>\r\n"_s));
    EXPECT_TRUE(r.Pages[0].contains(u"&lt;BALANCE&gt;77.7&lt;/BALANCE&gt;"_s)) << r.Pages[0].toStdString();

    ASSERT_FALSE(afterAction) << "the completion did not run";
    EXPECT_TRUE(probeError.isEmpty()) << probeError.toStdString();
    EXPECT_TRUE(stored);
    for (const TCookieSeen &c : cookies)
        if (c.Name == "JSESSIONID" && c.Value == "null") {
            EXPECT_EQ(c.Path, u"/ROBOTS"_s);
        }
    EXPECT_EQ(cookieAfter, u"null"_s);
    const QList<FakeSite::Request> next = robot.RequestsTo(u"/ROBOTS/next"_s);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].CookieValue("JSESSIONID"), "null");
    EXPECT_FALSE(next[0].Header("cookie").contains("a1b2c3")) << next[0].Header("cookie").toStdString();
}

// Kind 70: after the waiting page (kind 69, which keeps its address) the Beeline summary
// page is handed to its parser, and then the engine signs out at the kept address with
// "?part=exit" and the no-cache parameter.
TEST_F(KindsBrowserTest, BeelineSummaryIsParsedThenSignsOutAtTheKeptAddress) {
    const QString main = u"/bee/main.aspx"_s;
    IssaSite([&](const FakeSite::Request &) { return FakeSite::RedirectTo(main); });
    int served = 0;
    site.Route(main, [&](const FakeSite::Request &r) {
        if (r.QueryValue(u"part"_s) == u"exit"_s) return FakeSite::Html("<html><body>bye</body></html>");
        return FakeSite::Html(Fixture(served++ == 0 ? "site_bee_waiting.html" : "site_bee_summary.html"));
    });
    IssaArray(1).Balance = Money::FromRaw(990000);
    IssaArray(1).LastQueryTime = 41000.25;
    bool exitSeen = false;
    afterAction = [&] {
        exitSeen = PumpUntil(
            [&] {
                for (const FakeSite::Request &q : site.RequestsTo(main))
                    if (q.QueryValue(u"part"_s) == u"exit"_s) return true;
                return false;
            },
            10000);
    };
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    // The parse ran (the Beeline summary parser arrives with its own part) and the request
    // ended with it.
    EXPECT_EQ(r.ErrorMsg, ParserMissingText(u"BalanceParser_Bee.ParseBalans_Bee"_s)) << Diagnostics();
    EXPECT_EQ(r.Status, StatusFailed);
    EXPECT_EQ(r.Balance, Money::FromRaw(990000));
    EXPECT_EQ(r.LastQueryTime, 41000.25);
    ExpectKinds({26, 69, 70});
    EXPECT_TRUE(exitSeen);
    const QList<FakeSite::Request> hits = site.RequestsTo(main);
    ASSERT_EQ(hits.size(), 3);
    EXPECT_TRUE(hits[0].Query.isEmpty());
    EXPECT_FALSE(hits[1].QueryValue(u"r"_s).isEmpty());
    EXPECT_EQ(hits[2].QueryValue(u"part"_s), u"exit"_s);
    EXPECT_TRUE(hits[2].Query.startsWith("part=exit&")) << hits[2].Query.toStdString();
    EXPECT_FALSE(hits[2].QueryValue(u"vl_no_cache"_s).isEmpty());
    EXPECT_EQ(HistoryRowCount(), 0);
}

// Kind 71: the Beeline page saying the session has ended gives both session cookies one
// new identifier (24 characters of 0-9 and a-z, path "/"), new on every such page, and
// ends the request at once: nothing more is asked of the site, the previous figures stay.
TEST_F(KindsBrowserTest, BeelineSessionEndedGivesNewSessionCookiesAndEndsTheRequest) {
    const QByteArray old = "oldsession00000000000000";
    IssaSite([&](const FakeSite::Request &) {
        return FakeSite::RedirectTo(u"/bee/main.aspx"_s).SetCookie("ASP.NET_SessionId=" + old);
    });
    site.Page(u"/bee/main.aspx"_s, Fixture("site_bee_session_ended.html"));
    QList<QByteArray> identifiers;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        site.ClearRequests();
        cookies.clear();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        IssaArray(1).Balance = Money::FromRaw(5550000);
        IssaArray(1).LastQueryTime = 40000.5;
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusFailed) << Diagnostics();
        EXPECT_FALSE(r.ErrorMsg.contains(u"TimeOut"_s)) << r.ErrorMsg.toStdString();
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Balance, Money::FromRaw(5550000));
        EXPECT_EQ(r.LastQueryTime, 40000.5);
        EXPECT_EQ(KindsLogged().mid(KindsLogged().size() - 2), (QList<int>{26, 71}));
        EXPECT_EQ(PathsAsked(site), (QStringList{issaPath, issaPath, u"/bee/main.aspx"_s}));
        // The cookies as the browser's store got them.
        auto fresh = [&](const QByteArray &name) {
            for (const TCookieSeen &c : cookies)
                if (c.Name == name && c.Value != old) return c;
            return TCookieSeen();
        };
        ASSERT_TRUE(PumpUntil([&] { return !fresh("ASP.NET_SessionId").Name.isEmpty() && !fresh("beeofficeV").Name.isEmpty(); },
                              10000));
        const TCookieSeen asp = fresh("ASP.NET_SessionId");
        const TCookieSeen bee = fresh("beeofficeV");
        EXPECT_EQ(asp.Value, bee.Value);
        EXPECT_EQ(asp.Value.size(), 24);
        for (const char ch : asp.Value) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')) << ch;
        EXPECT_EQ(asp.Path, u"/"_s);
        EXPECT_EQ(bee.Path, u"/"_s);
        identifiers << asp.Value;
    }
    ASSERT_EQ(identifiers.size(), 2);
    EXPECT_NE(identifiers[0], identifiers[1]);
    EXPECT_EQ(HistoryRowCount(), 0);
}

// Kinds 81 and 82: the corporate menu without the balance is left through the site's
// doEcareLinkSubmit with the payment menu; the financial page goes to its parser, then its
// unbilled calls are opened through the site's menu and filter (those pages are not
// classified), the calls page's body joins the page list, and the engine signs out. With
// the financial parser not built the request fails and the record (its page list too) is
// the one from before the action; with a parser plugged in, the calls page is kept.
TEST_F(KindsBrowserTest, CorporateMenuLeadsToTheFinancialPageAndItsUnbilledCalls) {
    SetOperatorSiteOverride(u"BeelineCorporate"_s, site.Root() + u'/');
    site.Route(u"/navigateMenu.do"_s, [](const FakeSite::Request &r) {
        const bool payment = r.QueryValue(u"_navigation_secondaryMenu"_s) == u"billing.payment"_s;
        return FakeSite::Html(Fixture(payment ? "site_corp_finance.html" : "site_corp_menu.html"));
    });
    site.Page(u"/loadUnbilledAction.do"_s, Fixture("site_corp_unbilled_filter.html"));
    site.Page(u"/unbilledCalls.do"_s, Fixture("site_corp_unbilled_calls.html"));
    site.Page(u"/logout.do"_s, "<html><body>bye</body></html>");
    for (const bool parserBuilt : {false, true}) {
        SCOPED_TRACE(parserBuilt ? "financial parser plugged in" : "financial parser not built");
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        IssaArray(1).Balance = Money::FromRaw(70000);
        FirstPageGoesTo(u"/navigateMenu.do"_s);
        QStringList parsed;  // the texts the financial parser was given
        if (parserBuilt) {
            SetKindParser(82, [&](const TParseInputs &in, TIssa &r) {
                parsed << in.ParseText;
                r.Status = StatusParsed;
                r.ErrorMsg.clear();
                r.Balance = in.ParseText.contains(u"Текущий баланс: 150,00"_s) ? Money::FromRaw(1500000) : Money();
            });
        }
        const int logBefore = int(session.LogLines().size());
        bool logoutSeen = false;
        afterAction = [&] { logoutSeen = PumpUntil([&] { return site.Hits(u"/logout.do"_s) > 0; }, 10000); };
        session.RequestInfoForPhoneID(1, 0);
        SetKindParser(82, {});
        const TIssa &r = IssaArray(1);
        EXPECT_TRUE(logoutSeen);
        QList<int> kinds;
        for (const QString &l : session.LogLines().mid(0, int(session.LogLines().size()) - logBefore))
            if (l.contains(u"Вид страницы: "_s)) kinds.prepend(l.section(u"Вид страницы: "_s, 1).toInt());
        ASSERT_GE(kinds.size(), 2) << Diagnostics();
        EXPECT_EQ(kinds.mid(0, 2), (QList<int>{81, 82}));
        for (int i = 2; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], 0);  // the sign-out page, if it came in time

        EXPECT_EQ(PathsAsked(site), (QStringList{issaPath, u"/navigateMenu.do"_s, u"/navigateMenu.do"_s,
                                                 u"/loadUnbilledAction.do"_s, u"/unbilledCalls.do"_s, u"/logout.do"_s}));
        const QList<FakeSite::Request> menu = site.RequestsTo(u"/navigateMenu.do"_s);
        ASSERT_EQ(menu.size(), 2);
        EXPECT_EQ(menu[1].QueryValue(u"_navigation_secondaryMenu"_s), u"billing.payment"_s);
        const QList<FakeSite::Request> unbilled = site.RequestsTo(u"/loadUnbilledAction.do"_s);
        ASSERT_EQ(unbilled.size(), 1);
        EXPECT_EQ(unbilled[0].QueryValue(u"_navigation_secondaryMenu"_s), u"billing.unbilledCalls"_s);
        const QList<FakeSite::Request> filter = site.RequestsTo(u"/unbilledCalls.do"_s);
        ASSERT_EQ(filter.size(), 1);
        EXPECT_EQ(filter[0].Method, "POST");
        EXPECT_EQ(filter[0].FormValue(u"filterType"_s), u"unusedInclusive"_s);
        EXPECT_EQ(filter[0].FormValue(u"page"_s), u"unbilled"_s);
        EXPECT_TRUE(LogHas(u"ParseMinutes_BeeNew2"_s));

        // The menu and the financial page are kept; the filter page never is.
        ASSERT_GE(r.Pages.size(), 2);
        EXPECT_TRUE(r.Pages[0].contains(u"billing.payment"_s));
        EXPECT_TRUE(r.Pages[1].contains(u"Текущий баланс"_s));
        EXPECT_FALSE(AnyPageHas(r.Pages, u"SubscriberFilterForm"_s));
        if (!parserBuilt) {
            EXPECT_EQ(r.ErrorMsg, ParserMissingText(u"BalanceParser_NewBee.ParseBalans_BeeNew2"_s)) << Diagnostics();
            EXPECT_EQ(r.Status, StatusFailed);
            EXPECT_EQ(r.Balance, Money::FromRaw(70000));
            EXPECT_FALSE(AnyPageHas(r.Pages, u"Неоплаченные звонки"_s));
            EXPECT_EQ(HistoryRowCount(), 0);
        } else {
            EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
            EXPECT_EQ(r.Balance, Money::FromRaw(1500000));
            ASSERT_EQ(parsed.size(), 1);
            EXPECT_TRUE(parsed[0].contains(u"Финансовая информация"_s));
            ASSERT_GE(r.Pages.size(), 3);
            // the body in the engine's own serialization (a legacy page: upper-case tags)
            EXPECT_TRUE(r.Pages[2].startsWith(u"<BODY"_s)) << r.Pages[2].toStdString();
            EXPECT_TRUE(r.Pages[2].contains(u"Неоплаченные звонки"_s));
            EXPECT_TRUE(r.Pages[2].contains(u"37 мин."_s));
            EXPECT_EQ(HistoryRowCount(), 1);
        }
    }
}

// The MTS Belarus assistant's account page (kind 65), with the blocking status asked for:
// its tariffs page is loaded with the no-cache parameter (not classified on its own) and
// its body goes with the account page to the parser. Without the setting, or on another
// assistant's account page, nothing more is loaded.
TEST_F(KindsBrowserTest, MtsBelarusAccountPageTakesTheTariffsPageAlong) {
    FakeSite elsewhere;
    ASSERT_TRUE(elsewhere.Listening());
    struct TCase {
        const char *What;
        bool Belarus;
        bool Option;
    };
    for (const TCase &c : {TCase{"Belarus, blocking status on", true, true}, TCase{"setting off", true, false},
                           TCase{"another assistant", false, true}}) {
        SCOPED_TRACE(c.What);
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        OptionsIni().WriteBool(u"Hidden"_s, u"ByBlockStatus"_s, c.Option);
        SetOperatorSiteOverride(u"MtsBelarusAssistant"_s, (c.Belarus ? site.Root() : elsewhere.Root()) + u'/');
        IssaSite([](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/account-status.aspx"_s); });
        site.Page(u"/account-status.aspx"_s, Fixture("site_mts_by_account.html"));
        site.Page(u"/tariffs-and-services.aspx"_s, Fixture("site_mts_by_tariffs.html"));
        const int logBefore = int(session.LogLines().size());
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        // The MTS parser knows no balance written as these pages write it.
        EXPECT_EQ(r.ErrorMsg, ZeroBalanceText()) << Diagnostics();
        // Only the sign-in page and the account page were classified.
        QList<int> kinds;
        for (const QString &l : session.LogLines().mid(0, int(session.LogLines().size()) - logBefore))
            if (l.contains(u"Вид страницы: "_s)) kinds.prepend(l.section(u"Вид страницы: "_s, 1).toInt());
        EXPECT_EQ(kinds, (QList<int>{26, 65}));
        const bool taken = c.Belarus && c.Option;
        const QList<FakeSite::Request> tariffs = site.RequestsTo(u"/tariffs-and-services.aspx"_s);
        ASSERT_EQ(tariffs.size(), taken ? 1 : 0);
        ASSERT_FALSE(r.Pages.isEmpty());
        const QString last = r.Pages.last();
        EXPECT_TRUE(last.contains(u"Баланс: 25,00"_s));
        EXPECT_EQ(last.contains(u"Статус блокировки: Заблокирован"_s), taken) << last.toStdString();
        EXPECT_FALSE(AnyPageHas(r.Pages.mid(0, r.Pages.size() - 1), u"Статус блокировки"_s));
        if (taken) {
            EXPECT_FALSE(tariffs[0].QueryValue(u"vl_no_cache"_s).isEmpty());
            EXPECT_LT(last.indexOf(u"Баланс: 25,00"_s), last.indexOf(u"Статус блокировки"_s));
        }
    }
}

}  // namespace
