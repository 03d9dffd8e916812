// The Beeline and Skylink requests on fake operator sites through the real engine, from the
// settings files as users write them ("Options.ini", "phones.ini", "servers.ini"): the
// personal cabinet, the corporate request, the e-care service's prepaid, corporate and
// postpaid customers, the Skylink sign-ins; what each site is asked for, the figures that
// reach the phone's record, the connected-services store, and the refusals.
#include "BeelineSkylinkSites.h"
#include "BrowserTestSupport.h"
#include "CustomOperators.h"
#include "FlowTestFixture.h"
#include "IssaFlow.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "common.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure messages.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(u", "_s).toStdString() << '}'; }

namespace {

const QString Login = u"9031234567"_s;
// Signs that mean something in a form body and in a script string.
const QString Secret = u"p&a'ss\"w=1+2"_s;

// The operators that have no entry of their own in the operator list are given by the user's
// custom operators file (kept as written while "debug.flg" exists).
const QString ServersIni = uR"(
[Билайн: Корпоративный]
ShortName=BeeС
LoginURL=https://uslugi.beeline.ru/corp/
[Билайн: Управление услугами]
ShortName=BeeUsl
LoginURL=https://uslugi.beeline.ru/
[Скайлинк: Москва (вариант 1)]
ShortName=SkyM
LoginURL=SkyM
[Скайлинк: Москва (вариант 2)]
ShortName=SkyM2
LoginURL=SkyM2
[Скайлинк: Другие регионы]
ShortName=SkyP2
LoginURL=SkyP2
[Скайлинк: Екатеринбург]
ShortName=SkyE
LoginURL=https://issa.skylink-ekb.ru/issa/cgi-bin/cgi.exe?function=is_newlog
[Скайлинк: Личный кабинет]
ShortName=SkyP
LoginURL=https://www.skylink.ru/
[SkyLink: Краснодар]
ShortName=SkyKr
LoginURL=https://stat.skylink-krasnodar.ru/?Action=Default
LoginStr=PhoneNumber=<%PhoneNumber%>&PinCode=<%Password%>&LogOn=1
)"_s;

const QString OptionsBase = u"[Connection]\r\nTimeOutMinutes=3\r\n[Hint Window]\r\ncbUslugiOn=1\r\n"_s;

class BeelineSkylinkTest : public FlowTestFixture {
protected:
    BeelineSkylinkTest() : FlowTestFixture(Login, Secret) {}
    void SetUp() override {
        FlowTestFixture::SetUp();
        if (HasFatalFailure()) return;
        // "debug.flg" lives in this test's own configuration folder
        m_home = qgetenv("HOME");
        qputenv("HOME", work.Path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        QDir().mkpath(QFileInfo(DebugFlagPath()).absolutePath());
        QFile flag(DebugFlagPath());
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
        flag.close();
        WriteFile(ServersIniPath(), ToCp1251(ServersIni));
        ResetCustomOperators();
        LoadCustomOperators();
        LoadSettings(OptionsBase);
        OpenServicesStore(WorkDir() + ServicesStoreFileName);  // as the program opens it at start
        PointOperatorsAtTheFakeSites();
        sites.EcareCustomers.insert(Login, u"prepaid"_s);
        sites.Subscriber = Login;
    }
    void TearDown() override {
        QFile::remove(DebugFlagPath());
        CloseServicesStore();
        OptionsIni().Clear();
        qputenv("HOME", m_home);
        FlowTestFixture::TearDown();
    }
    QByteArray m_home;
    static void WriteFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The settings file as the program loads it.
    static void LoadSettings(const QString &optionsIni) {
        OptionsIni().LoadFromText(optionsIni);
        LoadIniFile();
    }
    // Phone 1 of the given operator, from the phone list's file.
    void UsePhone(const QString &shortName) {
        const QString path = work.File(u"phones.ini"_s);
        WriteFile(path, ToCp1251(u"[Phone] #1\r\nRegion=%1\r\nMonitor=TRUE\r\nNumber=%2\r\nPassword=%3\r\n"_s.arg(
                                shortName, Login, EncodePass(Secret))));
        ASSERT_TRUE(LoadPhonesInfoFromIni(path, PhoneSlotCount));
        ASSERT_EQ(PhonePointer(1).Region, shortName);
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
    }
    static QStringList PathsAsked(const FakeSite &s) {
        QStringList paths;
        for (const FakeSite::Request &r : s.Requests())
            if (r.Path != "/favicon.ico" && !r.Path.startsWith("/img/")) paths << QString::fromUtf8(r.Method + ' ' + r.Path);
        return paths;
    }
    std::string Diagnostics() const { return FlowTestFixture::Diagnostics(30); }
    // Every operator site the requests go to is one of the fake sites.
    void PointOperatorsAtTheFakeSites() {
        ASSERT_TRUE(sites.Listening());
        SetOperatorSiteOverride(u"BeelineCabinet"_s, sites.Cabinet.Root() + u'/');
        SetOperatorSiteOverride(u"BeelineCorporate"_s, sites.Ecare.Root() + u'/');
        SetOperatorOverride(u"BeeС"_s, sites.Corporate.Root() + u'/');
        SetOperatorSiteOverride(u"SkylinkRegions"_s, sites.Regions.Root() + u'/');
        SetOperatorSiteOverride(u"SkylinkEkb"_s, sites.Ekb.Root() + u'/');
        SetOperatorSiteOverride(u"Skylink"_s, sites.SkylinkCabinet.Root() + u'/');
        SetOperatorSiteOverride(u"Kuban"_s, sites.Kuban.Root() + u'/');
    }
    TBeelineSkylinkSites sites{Secret};
    int HistoryRowCount() const {
        const QList<QVariantList> rows = HistoryQuery(u"select count(*) from Phones"_s, 1);
        return rows.isEmpty() ? -1 : rows.first().first().toInt();
    }
};

// --- Beeline personal cabinet ---------------------------------------------------------------------

// Sign-out, the sign-in page, the form with the login and password, the cabinet read once its
// scripts have drawn it, sign-out; the cabinet's figures go to the phone's record.
TEST_F(BeelineSkylinkTest, BeelineCabinetSignsInWaitsForTheCabinetAndSignsOut) {
    UsePhone(u"BeeNew"_s);
    // The wait for the cabinet's scripts is long enough for a page's timer even when the page
    // engine runs the timers of a page nobody looks at once a second.
    session.WaitPercent = 10;
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.ErrorMsg, u""_s) << Diagnostics();
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.Balance, Money::FromRaw(12507500));
    EXPECT_EQ(r.TarifPlan, u"Всё за 500"_s);
    EXPECT_EQ(PathsAsked(sites.Cabinet),
              (QStringList{u"GET /logout/"_s, u"GET /login/"_s, u"POST /login/"_s, u"GET /cabinet/"_s, u"GET /logout/"_s}));
    const QList<FakeSite::Request> form = sites.Cabinet.RequestsTo(u"/login/"_s);
    ASSERT_EQ(form.size(), 2);
    EXPECT_EQ(form[1].FormValue(u"login"_s), Login);
    EXPECT_EQ(form[1].FormValue(u"password"_s), Secret);
    ASSERT_EQ(r.Pages.size(), 3) << r.Pages.join(u"\n----\n"_s).toStdString();  // sign-out, sign-in, the cabinet as drawn
    EXPECT_TRUE(r.Pages[2].contains(u"1 250,75"_s)) << r.Pages[2].toStdString();
    for (const QString &line : {u"Сначала выходим из ЛК"_s, u"Ждем всю динамику"_s, u"Уходим на парсинг"_s, u"Вид страницы: 9"_s})
        EXPECT_TRUE(LogHas(line)) << line.toStdString();
    EXPECT_EQ(HistoryRowCount(), 1);
}

// --- Beeline corporate request of its own -----------------------------------------------------------

// The corporate service's four pages (sign-in, billing, unbilled calls, unbilled charges),
// for a contract of 0, 1 and 300 subscribers.
TEST_F(BeelineSkylinkTest, BeelineCorporateRequestReadsItsFourPages) {
    UsePhone(u"BeeС"_s);
    const struct {
        int Subscribers;
        qint64 Balance;
        const char16_t *Error;
    } cases[] = {{0, 0, u"Баланс недоступен"}, {1, 100000, u""}, {300, 195945000, u""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Subscribers);
        sites.ChargedSubscribers = c.Subscribers;
        sites.Corporate.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        IssaArray(1).Balance = Money::FromRaw(70000);
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.ErrorMsg, QString::fromUtf16(c.Error)) << Diagnostics();
        EXPECT_EQ(r.Balance, Money::FromRaw(c.Subscribers == 0 ? 70000 : c.Balance));  // a failure keeps the figures
        if (c.Subscribers > 0) {
            EXPECT_EQ(r.UserName, u"ООО Ромашка"_s);
            EXPECT_EQ(r.LicSchet, u"0123456789"_s);
            EXPECT_EQ(r.Status, StatusParsed);
        } else {
            EXPECT_EQ(r.Status, StatusFailed);
        }
        EXPECT_EQ(PathsAsked(sites.Corporate),
                  (QStringList{u"GET /corp/"_s, u"POST /ecareLogin.do"_s, u"GET /corp/navigateMenu.do"_s,
                               u"GET /corp/navigateMenu.do"_s, u"GET /loadUnbilledAction.do"_s, u"POST /unbilledCalls.do"_s}));
        const QList<FakeSite::Request> login = sites.Corporate.RequestsTo(u"/ecareLogin.do"_s);
        ASSERT_EQ(login.size(), 1);
        EXPECT_EQ(login[0].FormValue(u"userName"_s), Login);
        EXPECT_EQ(login[0].FormValue(u"password"_s), Secret);
        EXPECT_EQ(sites.Corporate.RequestsTo(u"/corp/navigateMenu.do"_s).last().QueryValue(u"_navigation_primaryMenu"_s),
                  u"billing"_s);
        EXPECT_EQ(sites.Corporate.RequestsTo(u"/loadUnbilledAction.do"_s).value(0).QueryValue(u"_navigation_secondaryMenu"_s),
                  u"billing.unbilledCalls"_s);
        EXPECT_TRUE(LogHas(u"Вид страницы: 8"_s));
    }
    EXPECT_EQ(HistoryRowCount(), 2);
}

// --- the e-care service: prepaid, corporate subscriber, postpaid -----------------------------------

// A prepaid customer: the balance page, the refreshed balance, the financial page and the
// services page; the figures of all of them, the services summary in the record and the
// list in the services store. Asked again the same day, the services page is not due.
TEST_F(BeelineSkylinkTest, BeelinePrepaidCustomerWithTheConnectedServices) {
    UsePhone(u"BeeUsl"_s);
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.ErrorMsg, u""_s) << Diagnostics();
    EXPECT_EQ(r.Balance, Money::FromRaw(11523500));
    EXPECT_EQ(r.Currenc, u"Рубли"_s);
    EXPECT_EQ(r.UserName, u"Петров Пётр Петрович"_s);
    EXPECT_EQ(r.LicSchet, u"123456789"_s);
    EXPECT_EQ(r.TarifPlan, u"Добро пожаловать"_s);
    EXPECT_EQ(r.BlockStatus, u"Активен"_s);
    EXPECT_EQ(r.Internet, 10240.5);
    EXPECT_EQ(r.SMS, 45);
    EXPECT_EQ(r.UslugiOn, u"(30/7) [2/4]"_s);
    EXPECT_EQ(r.UslugiOnText, u""_s);  // it went to the store
    for (const int kind : {73, 77, 79, 80, 78}) EXPECT_TRUE(LogHas(u"Вид страницы: %1"_s.arg(kind))) << kind;
    // the store: the time of reading and the list, as the services window reads them
    QString store;
    ASSERT_TRUE(ReadCp1251File(work.File(u"UslugiOn.ini"_s), store));
    EXPECT_TRUE(store.contains(u"[List_9031234567]\r\n<Services format=\"BeeLine\">\r\n"
                               u"<S><Name>Мобильный Интернет (0/5,50)</Name><Cost1>0.00</Cost1><Cost2>5.50</Cost2></S>\r\n"_s))
        << store.toStdString();
    EXPECT_TRUE(store.contains(u"<S><Name>Переадресация вызова</Name><Cost1>0.00</Cost1><Cost2>0.00</Cost2></S>\r\n</Services>"_s));
    EXPECT_GT(ServicesListLastRequest(Login), Now() - 1.0 / 24);
    EXPECT_FALSE(ServicesListDue(Login));
    EXPECT_EQ(sites.Ecare.Hits(u"/VIPLoadPrepaidCtnServiceManagementAction.do"_s), 1);

    // the same day: the financial page is the last one, the summary is not kept
    sites.Ecare.ClearRequests();
    ResetIssaResult(IssaArray(1));
    IssaArray(1).Pages.clear();
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(r.ErrorMsg, u""_s) << Diagnostics();
    EXPECT_EQ(r.Balance, Money::FromRaw(11523500));
    EXPECT_EQ(r.UserName, u"Петров Пётр Петрович"_s);
    EXPECT_EQ(r.UslugiOn, u""_s);
    EXPECT_EQ(sites.Ecare.Hits(u"/VIPLoadPrepaidCtnFinancialInfoAction.do"_s), 1);
    EXPECT_EQ(sites.Ecare.Hits(u"/VIPLoadPrepaidCtnServiceManagementAction.do"_s), 0);
    QString again;
    ASSERT_TRUE(ReadCp1251File(work.File(u"UslugiOn.ini"_s), again));
    EXPECT_EQ(again, store);  // the list stays as it was read
    EXPECT_EQ(HistoryRowCount(), 2);
}

// "BeeLine GetOnlyBalance" in the settings file: the refreshed balance is the result page.
TEST_F(BeelineSkylinkTest, BeelineOnlyBalanceSettingStopsAtTheRefreshedBalance) {
    LoadSettings(OptionsBase + u"[PhonesInfo Form]\r\nBeeLine GetOnlyBalance=1\r\n"_s);
    UsePhone(u"BeeUsl"_s);
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.ErrorMsg, u""_s) << Diagnostics();
    EXPECT_EQ(r.Balance, Money::FromRaw(11523500));
    EXPECT_EQ(r.UserName, u""_s);
    EXPECT_EQ(r.Pages.size(), 3);
    EXPECT_EQ(sites.Ecare.Hits(u"/vip/prepaid/refreshedPrepaidBalance.jsp"_s), 1);
    EXPECT_EQ(sites.Ecare.Hits(u"/VIPLoadPrepaidCtnFinancialInfoAction.do"_s), 0);
    EXPECT_EQ(sites.Ecare.Hits(u"/VIPLoadPrepaidCtnServiceManagementAction.do"_s), 0);
    EXPECT_FALSE(QFile::exists(work.File(u"UslugiOn.ini"_s)));
}

// A corporate subscriber is chosen from the contract's list by the phone's login: a list of
// 0, 1 and 300 subscribers.
TEST_F(BeelineSkylinkTest, BeelineCorporateSubscriberOfNoneOneAndThreeHundred) {
    sites.EcareCustomers.insert(Login, u"corporate"_s);
    UsePhone(u"BeeUsl"_s);
    for (const int count : {0, 1, 300}) {
        SCOPED_TRACE(count);
        sites.Subscribers = count;
        sites.Ecare.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        IssaArray(1).Balance = Money::FromRaw(5000);
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        const QList<FakeSite::Request> chosen = sites.Ecare.RequestsTo(u"/SubscriberProfileFilterSwitchingAction.do"_s);
        ASSERT_EQ(chosen.size(), 1) << Diagnostics();
        EXPECT_EQ(chosen[0].QueryValue(u"sel"_s), u"subscriberListExt=CellClick=viewLinkStr=%1 "_s.arg(Login));
        if (count == 0) {
            EXPECT_EQ(r.ErrorMsg, u"Ошибка БиОфис: Нет записей"_s) << Diagnostics();
            EXPECT_EQ(r.Status, StatusFailed);
            EXPECT_EQ(r.Balance, Money::FromRaw(5000));
        } else {
            EXPECT_EQ(r.ErrorMsg, u""_s) << Diagnostics();
            EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
            EXPECT_EQ(r.BeeExpired, u"31.12.2030"_s);
            EXPECT_EQ(r.Internet, 2048.5);
            EXPECT_EQ(r.TarifPlan, u"Бизнес Безлимит"_s);
            EXPECT_EQ(r.BlockStatus, u"Активен"_s);
            EXPECT_EQ(r.UserName, u"ООО Ромашка"_s);  // the contract's name from the menu page
            EXPECT_EQ(r.LicSchet, u"К-2030/17"_s);
        }
        for (const int kind : {73, 74, 75, 76}) EXPECT_TRUE(LogHas(u"Вид страницы: %1"_s.arg(kind))) << kind;
    }
    EXPECT_EQ(HistoryRowCount(), 2);
}

// A postpaid contract: the billing menu, the financial page, then its unbilled calls with the
// included minutes and SMS.
TEST_F(BeelineSkylinkTest, BeelinePostpaidFinancialPageAndUnbilledCalls) {
    sites.EcareCustomers.insert(Login, u"postpaid"_s);
    UsePhone(u"BeeUsl"_s);
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.ErrorMsg, u""_s) << Diagnostics();
    EXPECT_EQ(r.Balance, Money::FromRaw(-15207500));
    EXPECT_EQ(r.UserName, u"ООО Ромашка"_s);
    EXPECT_EQ(r.LicSchet, u"К-2030/17"_s);
    EXPECT_EQ(r.TarifPlan, u"Бизнес Безлимит 500"_s);
    EXPECT_EQ(r.Min, 123);
    EXPECT_EQ(r.SMS, 87);
    EXPECT_EQ(sites.Ecare.RequestsTo(u"/unbilledCalls.do"_s).value(0).FormValue(u"filterType"_s), u"unusedInclusive"_s);
    for (const int kind : {73, 81, 82}) EXPECT_TRUE(LogHas(u"Вид страницы: %1"_s.arg(kind))) << kind;
    EXPECT_EQ(HistoryRowCount(), 1);
}

// A wrong password: the service says so, the request is refused and the figures stay.
TEST_F(BeelineSkylinkTest, BeelineWrongPasswordIsRefused) {
    UsePhone(u"BeeUsl"_s);
    PhonePointer(1).Password = u"wrong"_s;
    IssaArray(1).Balance = Money::FromRaw(5000);
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.ErrorMsg, u"Ошибка аутентификации"_s) << Diagnostics();
    EXPECT_EQ(r.Status, StatusRefused);
    EXPECT_EQ(r.Balance, Money::FromRaw(5000));
    EXPECT_EQ(sites.Ecare.Hits(u"/vip/prepaid/balance.jsp"_s), 0);
    EXPECT_EQ(HistoryRowCount(), 0);
}

// --- Skylink ----------------------------------------------------------------------------------------

// Every Skylink sign-in: the regional page (also with the page's scripts off, and on the
// Yekaterinburg site of its own), the cabinet's two sign-in forms, and the Krasnodar
// statistics service of the default operators file; each with the figures of its result page.
TEST_F(BeelineSkylinkTest, SkylinkSignInsReachTheirResultPages) {
    const QStringList regional{u"GET /login_form.aspx"_s, u"POST /login_form.aspx"_s, u"GET /account.aspx"_s,
                               u"GET /abandon.aspx"_s};
    const QStringList cabinet{u"GET /"_s, u"POST /"_s, u"GET /cabinet.aspx"_s};
    const struct {
        const char16_t *ShortName;
        FakeSite *Site;
        const char16_t *Form;  // the cabinet's sign-in page
        QStringList Paths;
        int Kind;
        qint64 Balance;
    } cases[] = {
        {u"SkyP2", &sites.Regions, nullptr, regional, 13, 4789000},
        {u"SkyM", &sites.Regions, nullptr, regional, 13, 4789000},
        {u"SkyE", &sites.Ekb, nullptr, regional, 13, 4789000},
        {u"SkyM2", &sites.SkylinkCabinet, u"skylink_lk_login.html", cabinet, 14, 12345600},
        {u"SkyP", &sites.SkylinkCabinet, u"skylink_lk_login_new.html", cabinet, 14, 12345600},
        {u"SkyKr", &sites.Kuban, nullptr, {u"POST /"_s, u"GET /"_s}, 64, 2564000},
    };
    for (const auto &c : cases) {
        const QString shortName = QString::fromUtf16(c.ShortName);
        SCOPED_TRACE(shortName.toStdString());
        for (FakeSite *s : {&sites.Regions, &sites.Ekb, &sites.SkylinkCabinet, &sites.Kuban}) s->ClearRequests();
        if (c.Form) sites.CabinetSignIn = QString::fromUtf16(c.Form);
        UsePhone(shortName);
        const int logBefore = int(session.LogLines().size());
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.ErrorMsg, u""_s) << Diagnostics();
        EXPECT_EQ(r.Balance, Money::FromRaw(c.Balance));
        EXPECT_EQ(PathsAsked(*c.Site), c.Paths);
        bool kindSeen = false;
        for (const QString &l : session.LogLines().mid(0, int(session.LogLines().size()) - logBefore))
            kindSeen = kindSeen || l.endsWith(u"Вид страницы: %1"_s.arg(c.Kind));
        EXPECT_TRUE(kindSeen) << Diagnostics();
        if (c.Kind == 14) {
            EXPECT_EQ(r.LicSchet, u"0987654"_s);
            EXPECT_EQ(r.TarifPlan, u"Скайлинк Безлимит"_s);
            EXPECT_EQ(r.BlockStatus, u"Не заблокирован"_s);
            EXPECT_EQ(r.UserName, u"Орлов Олег"_s);
        }
        if (c.Kind == 64) {
            EXPECT_EQ(r.Internet, 1024.5);
            EXPECT_EQ(sites.Kuban.RequestsTo(u"/"_s).value(0).FormValue(u"PhoneNumber"_s), Login);
            EXPECT_EQ(sites.Kuban.RequestsTo(u"/"_s).value(1).QueryValue(u"Action"_s), u"GetBalance"_s);
        }
    }
}

// Stopped between its steps, a routine gives up without a result and leaves the engine
// classifying documents again.
TEST_F(BeelineSkylinkTest, RoutineStoppedBetweenStepsEndsWithoutAResult) {
    sites.Cabinet.Route(u"/login/"_s, [](const FakeSite::Request &) {
        RunFlags().StopRequest = true;  // the user stops the request while the sign-in page loads
        return FakeSite::Html(TBeelineSkylinkSites::Data(u"beenew_login.html"_s), "utf-8");
    });
    UsePhone(u"BeeNew"_s);
    IssaArray(1).Balance = Money::FromRaw(5000);
    session.RequestInfoForPhoneID(1, 0);
    RunFlags().StopRequest = false;
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.ErrorMsg, u"Запрос остановлен пользователем"_s) << Diagnostics();
    EXPECT_EQ(r.Status, StatusFailed);
    EXPECT_EQ(r.Balance, Money::FromRaw(5000));
    EXPECT_TRUE(session.ClassifyDocuments);
    EXPECT_EQ(sites.Cabinet.Hits(u"/cabinet/"_s), 0);
    EXPECT_FALSE(LogHas(u"Уходим на парсинг"_s));
}

}  // namespace
