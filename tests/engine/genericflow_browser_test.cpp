// The engine's generic sign-in flow on fake ISSA-type sites, with the history store present:
// the sign-in form, the pages between it and the result, the result page through its real
// parser, and the pages that end a request without one.
#include "AlterTable.h"
#include "BrowserTestSupport.h"
#include "FlowTestFixture.h"
#include "CustomOperators.h"
#include "FakeSite.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "RequestSession.h"
#include "ResultCompletion.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "StoreMDB.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "IssaFlow.h"
#include "Win1251.h"
#include "common.h"
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"9241234567"_s;
// Every sign that means something in a form body.
const QString Secret = u"p&w=1+2%3 x"_s;

struct THistoryRow {
    QString PhoneNumber;
    double Balance = 0;
    QString TarifPlan;
};

class GenericFlowTest : public FlowTestFixture {
protected:
    GenericFlowTest() : FlowTestFixture(Login, Secret) {}
    std::vector<THistoryRow> HistoryRows() const {
        std::vector<THistoryRow> rows;
        for (const QVariantList &v : HistoryQuery(u"select PhoneNumber, Balance, TarifPlan from Phones order by NN"_s, 3))
            rows.push_back({v[0].toString(), v[1].toDouble(), v[2].toString()});
        return rows;
    }
    std::string Diagnostics() const { return FlowTestFixture::Diagnostics(14); }
};

// Sign-in form → result page: the form is filled in the entry's field names (the password
// with "&", "=", "+", "%" and a blank reaches the site as typed), the account page is read
// by its parser, the request is a success and leaves one history row. A site that first
// asks to wait is asked again until the account page comes.
TEST_F(GenericFlowTest, SignInToResultPageThroughItsParserLeavesOneHistoryRow) {
    const QString account = u"/SIB/WWW/ACCOUNT_INFO"_s;
    for (const int waits : {0, 2}) {
        SCOPED_TRACE(waits);
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaSite([&](const FakeSite::Request &) {
            return FakeSite::RedirectTo(account).SetCookie("ISSA_SESSION=77");
        });
        int served = 0;
        site.Route(account, [&](const FakeSite::Request &r) {
            if (r.CookieValue("ISSA_SESSION") != "77") return FakeSite::Html("<html><body>no session</body></html>");
            if (served++ < waits) return FakeSite::Html(ReadTestData(u"engine/issa/wait.html"_s));
            return FakeSite::Html(ReadTestData(u"engine/issa/account_info.html"_s));
        });
        const size_t rowsBefore = HistoryRows().size();
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
        EXPECT_TRUE(r.Success);
        EXPECT_TRUE(r.ErrorMsg.isEmpty()) << r.ErrorMsg.toStdString();
        EXPECT_EQ(r.Balance, Money::FromRaw(3124000));
        EXPECT_EQ(r.TarifPlan, u"Сибирь Стандарт"_s);
        EXPECT_EQ(r.UserName, u"Кузнецов Пётр"_s);
        EXPECT_EQ(r.LicSchet, u"70012345"_s);
        EXPECT_EQ(r.Min, 145);
        EXPECT_GT(r.LastQueryTime, 0.0);
        EXPECT_TRUE(LogHas(u"Вид страницы: 26"_s));
        EXPECT_TRUE(LogHas(u"Вид страницы: 39"_s));
        EXPECT_EQ(LogHas(u"Вид страницы: 69"_s), waits > 0);
        // sign-in page, the waiting pages, the account page
        EXPECT_EQ(r.Pages.size(), 2 + waits);

        const QList<FakeSite::Request> hits = site.RequestsTo(issaPath);
        ASSERT_EQ(hits.size(), 2);
        EXPECT_EQ(hits[0].QueryValue(u"function"_s), u"is_newlog"_s);
        EXPECT_FALSE(hits[0].QueryValue(u"vl_no_cache"_s).isEmpty());
        EXPECT_EQ(hits[1].Method, "POST");
        EXPECT_EQ(hits[1].QueryValue(u"function"_s), u"is_login"_s);
        EXPECT_EQ(hits[1].FormValue(u"mobnum"_s), Login);
        EXPECT_EQ(hits[1].FormValue(u"password"_s), Secret);

        // The waiting page was asked for again at its own address with "?r=" and the
        // no-cache parameter.
        const QList<FakeSite::Request> accountHits = site.RequestsTo(account);
        ASSERT_EQ(accountHits.size(), 1 + waits);
        for (int i = 1; i < accountHits.size(); ++i) {
            bool ok = false;
            const int n = accountHits[i].QueryValue(u"r"_s).toInt(&ok);
            EXPECT_TRUE(ok && n >= 0 && n <= 9999) << accountHits[i].Query.toStdString();
            EXPECT_FALSE(accountHits[i].QueryValue(u"vl_no_cache"_s).isEmpty());
        }

        const std::vector<THistoryRow> rows = HistoryRows();
        ASSERT_EQ(rows.size(), rowsBefore + 1);
        EXPECT_EQ(rows.back().PhoneNumber, Login);
        EXPECT_DOUBLE_EQ(rows.back().Balance, 312.40);
        EXPECT_EQ(rows.back().TarifPlan, u"Сибирь Стандарт"_s);
    }
}

// Pages that end a request without a result: the previous figures stay, no history row is
// written, and the page is kept for the user to look at.
TEST_F(GenericFlowTest, PagesWithoutAResultKeepThePreviousFigures) {
    struct TCase {
        const char *What;
        QString Fixture;
        quint8 Status;
        QString Error;
        int TimeOutMs;
    };
    const QList<TCase> cases{
        // A captcha is nothing the flow knows: the page is stored and the request runs out
        // of time.
        {"captcha", u"engine/issa/captcha.html"_s, StatusFailed, u"TimeOut: Нет информации о балансе в течение 3 минут"_s,
         2500},
        {"blocked account", u"engine/issa/blocked.html"_s, StatusRefused, u"Пользователь заблокирован!"_s, 30000},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        site.ClearRequests();
        IssaSite([&](const FakeSite::Request &) { return FakeSite::Html(ReadTestData(c.Fixture)); });
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Balance = Money::FromRaw(5550000);
        IssaArray(1).TarifPlan = u"Прежний"_s;
        IssaArray(1).LastQueryTime = 40000.5;
        session.TimeOutOverrideMs = c.TimeOutMs;
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, c.Status) << Diagnostics();
        EXPECT_EQ(r.ErrorMsg, c.Error);
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Balance, Money::FromRaw(5550000));
        EXPECT_EQ(r.TarifPlan, u"Прежний"_s);
        EXPECT_EQ(r.LastQueryTime, 40000.5);
        ASSERT_EQ(r.Pages.size(), 2);
        EXPECT_EQ(site.RequestsTo(issaPath).size(), 2);
        EXPECT_TRUE(HistoryRows().empty());
    }
}

// The Megafon light site: the entry page's sign-in menu is clicked, the login and password
// go into the input page (the login as stored) and on, the balance menu is followed, and
// the tariff page is read by its parser from the source text; each step by the light-site
// timer.
TEST_F(GenericFlowTest, LightSiteStepsReachTheTariffPage) {
    SetOperatorSiteOverride(u"MegafonLight"_s, site.Root() + u'/');
    // An entry whose first page leads to the light site.
    PhonePointer(1).Number = u"79261234567"_s;
    SetOperatorOverride(u"AKOS"_s, site.Root() + u'/');
    site.Redirect(QUrl(GetIssaUrlByShortName(u"AKOS"_s).LoginURL).path(), u"/work.html"_s);
    site.Page(u"/work.html"_s,
              "<html><body><!--[LIGHT_ENTER]--><a id=menu_AUTH href=\"/auth.html\">Enter</a></body></html>");
    site.Page(u"/auth.html"_s,
              "<html><body><!--[LIGHT_INPUT]--><form method=post action=\"/login\">"
              "<input name=user_input_1><input type=password name=user_input_2></form>"
              "<script>function jumpTo(w) { if (w == '_next') document.forms[0].submit(); }</script></body></html>");
    site.Route(u"/login"_s, [](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/menu.html"_s); });
    site.Page(u"/menu.html"_s,
              "<html><body><a href=\"javascript:jumpTo('_root/BAL')\">Balance</a>"
              "<script>function jumpTo(w) { if (w == '_root/BAL') location.href = '/bal.html'; }</script></body></html>");
    site.Page(u"/bal.html"_s, ReadTestData(u"parsers/megafon_light.html"_s));
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_EQ(r.Balance, Money::FromRaw(1234500));
    EXPECT_EQ(r.TarifPlan, u"Легкий"_s);
    for (const int kind : {15, 17, 16, 18}) EXPECT_TRUE(LogHas(u"Вид страницы: %1"_s.arg(kind))) << kind;
    const QList<FakeSite::Request> posts = site.RequestsTo(u"/login"_s);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].FormValue(u"user_input_1"_s), u"79261234567"_s);
    EXPECT_EQ(posts[0].FormValue(u"user_input_2"_s), Secret);
    EXPECT_EQ(site.Hits(u"/bal.html"_s), 1);
    EXPECT_EQ(HistoryRows().size(), 1u);
}

// The MTS Internet assistant's pages after the sign-in: the welcome page leads to the
// account page and that, while the services list is due, to the services page (the variant
// the welcome page's source links to); the MTS parser reads the pages and the services list
// goes to the services store. Not due (a list read less than a day ago): the account page
// ends the request. With "balance from the first page" the welcome page is read at once.
// Settings and the store come from their files.
TEST_F(GenericFlowTest, AssistantWelcomeAndAccountPagesLeadToTheServicesPage) {
    struct TCase {
        const char *What;
        QString WelcomeLink;
        bool FromFirstPage;
        bool ReadToday;   // the store holds a list read an hour ago
        QString LastPath;  // empty: nothing after the welcome page
    };
    const QString account = u"/selfcare/account-status.aspx"_s;
    const QList<TCase> cases{
        {"services variant", u"product-2-view.aspx"_s, false, false, u"/selfcare/product-2-view.aspx"_s},
        {"plain", u"product.aspx"_s, false, false, u"/selfcare/product-view.aspx"_s},
        {"services list not due", u"product-2-view.aspx"_s, false, true, account},
        {"balance from the first page", u"product.aspx"_s, true, false, QString()},
    };
    const QString storeFile = work.File(u"UslugiOn.ini"_s);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        TIniFile options;
        options.LoadFromText(u"[Hint Window]\r\ncbUslugiOn=1\r\n[PhonesInfo Form]\r\nMTS Get Balance From First Page=%1\r\n"_s
                                 .arg(c.FromFirstPage ? 1 : 0));
        LoadIniFile(options);
        CloseServicesStore();
        QFile::remove(storeFile);
        if (c.ReadToday)
            ASSERT_TRUE(WriteCp1251FileAtomic(storeFile, u"[LastRequest]\r\n%1=%2\r\n"_s.arg(Login, DateTimeToStamp(Now() - 1.0 / 24))));
        OpenServicesStore(storeFile);
        IssaSite([](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/selfcare/welcome.aspx"_s); });
        // The welcome page shows the balance only where it is the page to read.
        site.Page(u"/selfcare/welcome.aspx"_s,
                  ToCp1251(u"<html><body><a href=\"%1\">Услуги</a>\r\n<p>%2</p></body></html>"_s.arg(
                      c.WelcomeLink, c.FromFirstPage ? u"Баланс вашего лицевого счета равен 77,00 руб."_s : u"Добро пожаловать"_s)));
        // The account page in a form that the classification takes for the account page
        // (not for a result page of its own).
        site.Page(account, ToCp1251(FromCp1251(ReadTestData(u"parsers/mts_assistant_account.html"_s))
                                        .replace(u"{BALANCE}"_s, u"412,50"_s)
                                        .replace(u"person.gif"_s, u"user.gif"_s)
                                        .replace(u"Актуальный баланс:"_s, u"На счету"_s)));
        for (const QString &path : {u"/selfcare/product-view.aspx"_s, u"/selfcare/product-2-view.aspx"_s})
            site.Page(path, ReadTestData(u"parsers/mts_assistant_services.html"_s));
        const size_t rowsBefore = HistoryRows().size();
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
        EXPECT_EQ(r.Balance, c.LastPath.isEmpty() ? Money::FromUnits(77) : Money::FromRaw(4125000));
        EXPECT_EQ(site.Hits(account), c.LastPath.isEmpty() ? 0 : 1);
        EXPECT_EQ(site.Hits(u"/selfcare/product-view.aspx"_s), c.LastPath == u"/selfcare/product-view.aspx"_s ? 1 : 0);
        EXPECT_EQ(site.Hits(u"/selfcare/product-2-view.aspx"_s), c.LastPath == u"/selfcare/product-2-view.aspx"_s ? 1 : 0);
        const bool services = c.LastPath.contains(u"product"_s);
        EXPECT_EQ(r.UslugiOn, services ? GroupThousands(u"1210.50"_s) + u" [2/04]"_s : QString());
        EXPECT_EQ(ServicesStore().ListText(Login).contains(u"<S><Name>Кто звонил</Name>"_s), services);
        if (!c.LastPath.isEmpty() && site.Hits(c.LastPath) > 0) {
            // Both steps go without the no-cache parameter.
            EXPECT_TRUE(site.RequestsTo(c.LastPath).first().Query.isEmpty());
            EXPECT_TRUE(site.RequestsTo(account).first().Query.isEmpty());
        }
        EXPECT_EQ(HistoryRows().size(), rowsBefore + 1);
    }
    CloseServicesStore();
}

// The Beeline prepaid service: the balance page, the refreshed balance, the financial page
// and the services page follow one another, each asked for with the no-cache parameter;
// with "only the balance" the refreshed balance is read at once.
TEST_F(GenericFlowTest, BeelinePrepaidPagesFollowOneAnother) {
    SetOperatorSiteOverride(u"BeelineCorporate"_s, site.Root() + u'/');
    const QString refreshed = u"/vip/prepaid/refreshedPrepaidBalance.jsp"_s;
    const QString financial = u"/VIPLoadPrepaidCtnFinancialInfoAction.do"_s;
    const QString services = u"/VIPLoadPrepaidCtnServiceManagementAction.do"_s;
    // The services list is shown, and none has been read yet: its page is due.
    TIniFile options;
    options.LoadFromText(u"[Hint Window]\r\ncbUslugiOn=1\r\n"_s);
    LoadIniFile(options);
    for (const bool onlyBalance : {false, true}) {
        SCOPED_TRACE(onlyBalance);
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        ::Setup().SetChecked(TSetting::cbBeelineOnlyBalance, onlyBalance);
        ::Setup().SetInt(TSetting::cbUslugiOn, 1);  // the services list is on (and due: never read)
        SetOperatorOverride(u"AKOS"_s, site.Root() + u'/');
        issaPath = QUrl(GetIssaUrlByShortName(u"AKOS"_s).LoginURL).path();
        site.Redirect(issaPath, u"/vip/prepaid/start.jsp"_s);
        site.Page(u"/vip/prepaid/start.jsp"_s, ToCp1251(u"<html><body>Сумма на балансе: 10 руб.</body></html>"_s));
        for (const QString &path : {refreshed, financial, services}) site.Page(path, "<html><body>page</body></html>");
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusFailed) << Diagnostics();
        EXPECT_EQ(r.ErrorMsg, ParserMissingText(u"BalanceParser_NewBee.ParseBalans_BeeNew3"_s));
        ASSERT_EQ(site.Hits(refreshed), 1);
        EXPECT_FALSE(site.RequestsTo(refreshed).first().QueryValue(u"vl_no_cache"_s).isEmpty());
        EXPECT_EQ(site.Hits(financial), onlyBalance ? 0 : 1);
        EXPECT_EQ(site.Hits(services), onlyBalance ? 0 : 1);
        if (!onlyBalance && site.Hits(services) > 0) {
            EXPECT_FALSE(site.RequestsTo(services).first().QueryValue(u"vl_no_cache"_s).isEmpty());
        }
        for (const int kind : {77, 78}) EXPECT_TRUE(LogHas(u"Вид страницы: %1"_s.arg(kind))) << kind;
    }
}

// The Beeline corporate service: the sign-in form gets the login and password on its
// elements and is sent by the site's own call; the menu and the subscriber filter are
// followed through the site's calls up to the subscriber page, whose parser ends the request.
TEST_F(GenericFlowTest, BeelineCorporatePagesSignInAndReachTheSubscriberPage) {
    SetOperatorSiteOverride(u"BeelineCorporate"_s, site.Root() + u'/');
    SetOperatorOverride(u"AKOS"_s, site.Root() + u'/');
    site.Redirect(QUrl(GetIssaUrlByShortName(u"AKOS"_s).LoginURL).path(), u"/login.jsp"_s);
    site.Page(u"/login.jsp"_s, "<html><body><form name=EcareLoginForm method=post action=\"/doLogin\">"
                               "<input name=userName><input type=password name=password></form>"
                               "<script>function submitForm(a, b, c, d) { document.forms[c].submit(); }</script>"
                               "</body></html>");
    site.Route(u"/doLogin"_s, [](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/navigateMenu.do"_s); });
    const QByteArray linkSubmit =
        "<script>function doEcareLinkSubmit(a, b, c) { location.href = a + '?' + b; }</script>";
    site.Page(u"/navigateMenu.do"_s, "<html><body>menu" + linkSubmit + "</body></html>");
    site.Page(u"/OnLoadSubscriberProfileFilterAction.do"_s,
              "<html><body><form name=VIPSubscriberFilterForm></form><script>function resetHiddenFields(f) {}"
              "var CCUtility = {crtCtrla: function (a, b, c) {"
              " location.href = '/SubscriberProfileFilterSwitchingAction.do?sel=' + encodeURIComponent(b); }};"
              "</script></body></html>");
    site.Page(u"/SubscriberProfileFilterSwitchingAction.do"_s, "<html><body>subscriber" + linkSubmit + "</body></html>");
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusFailed) << Diagnostics();
    EXPECT_EQ(r.ErrorMsg, ParserMissingText(u"BalanceParser_NewBee.ParseBalans_BeeNew1"_s));
    const QList<FakeSite::Request> posts = site.RequestsTo(u"/doLogin"_s);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].FormValue(u"userName"_s), Login);
    EXPECT_EQ(posts[0].FormValue(u"password"_s), Secret);
    const QList<FakeSite::Request> filter = site.RequestsTo(u"/OnLoadSubscriberProfileFilterAction.do"_s);
    ASSERT_EQ(filter.size(), 1);
    EXPECT_EQ(filter[0].QueryValue(u"_navigation_thirdMenu"_s), u"services.profileManagement.subscribers"_s);
    const QList<FakeSite::Request> subscriber = site.RequestsTo(u"/SubscriberProfileFilterSwitchingAction.do"_s);
    ASSERT_EQ(subscriber.size(), 1);
    EXPECT_EQ(subscriber[0].QueryValue(u"sel"_s), u"subscriberListExt=CellClick=viewLinkStr=%1 "_s.arg(Login));
    for (const int kind : {73, 74, 75, 76}) EXPECT_TRUE(LogHas(u"Вид страницы: %1"_s.arg(kind))) << kind;
}

}  // namespace

// The MTS assistant draws its balance with scripts after the page has loaded: the engine
// reads the page again each second until the balance shows, or gives up with its text.
TEST_F(GenericFlowTest, AssistantPageStillLoadingIsReadAgainUntilTheBalanceShows) {
    struct TCase {
        const char *What;
        bool Shows;
    };
    for (const TCase &c : {TCase{"balance appears", true}, TCase{"never appears", false}}) {
        SCOPED_TRACE(c.What);
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        IssaSite([](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/selfcare/account.aspx"_s); });
        const QString script = c.Shows ? u"setTimeout(function(){var p=document.createElement('p');"
                                         u"p.textContent='\\u0411\\u0430\\u043b\\u0430\\u043d\\u0441: 10';"
                                         u"document.body.appendChild(p);}, 150);"_s
                                       : QString();
        // A fifth of the fixed waits: twenty re-reads 200 ms apart (4 s) well within the 20 s
        // time-out, so the script's balance (drawn 150 ms after loading) shows long before the
        // engine gives up, and giving up comes before the time-out.
        session.WaitPercent = 20;
        session.TimeOutOverrideMs = 20000;
        site.Page(u"/selfcare/account.aspx"_s,
                  ToCp1251(u"<html><body><img src=\"person.gif\"><input type=\"button\" id=\"ctl00_placer_btnBillingStatus\">"
                           u"<script>%1</script></body></html>"_s.arg(script)));
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_TRUE(LogHas(u"Вид страницы: 65"_s)) << Diagnostics();
        if (c.Shows) {
            // Read again until the balance showed, then handed to the MTS parser, whose rules
            // know no balance written as this page writes it.
            EXPECT_EQ(r.ErrorMsg, ZeroBalanceText()) << Diagnostics();
            bool balancePageStored = false;
            for (const QString &pg : r.Pages) balancePageStored = balancePageStored || pg.contains(u"Баланс"_s);
            EXPECT_TRUE(balancePageStored);
        } else {
            EXPECT_EQ(r.ErrorMsg, MtsAssistantUnavailableText()) << Diagnostics();
        }
        EXPECT_NE(r.Status, StatusParsed);
    }
}
