// The MTS requests through the real engine on a fake MTS (sign-on, personal cabinet,
// Internet assistant): what each routine asks the site for, the pages it hands to the MTS
// parser, the figures that come out, the connected-services store, and the refusals.
// Settings come from "Options.ini" text read by the program's loader.
#include "BalanceParser_MtsLkAndIp.h"
#include "BrowserTestSupport.h"
#include "FakeMtsSite.h"
#include "FlowTestFixture.h"
#include "IssaFlow.h"
#include "MtsRequests.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "common.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"9160000001"_s;
// Signs that mean something in a form body or a script string.
const QString Secret = u"p\"a\\ss&=+ %#'"_s;

class MtsBrowserTest : public FlowTestFixture {
protected:
    MtsBrowserTest() : FlowTestFixture(Login, Secret) {}
    void SetUp() override {
        FlowTestFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mts.Site().Listening());
        mts.AddAccount(Login, Secret, u"1234.56"_s);
        for (const char *key : {"MtsSso", "MtsLk", "MtsAssistant"})
            SetOperatorSiteOverride(QLatin1String(key), mts.Root() + u'/');
        UseOptions(u"[Hint Window]\r\ncbUslugiOn=1\r\n"_s);
        OpenServicesStore(work.File(ServicesStoreFileName));
    }
    void TearDown() override {
        CloseServicesStore();
        FlowTestFixture::TearDown();
    }
    // The settings as the program reads them from "Options.ini".
    static void UseOptions(const QString &text) {
        TIniFile ini;
        ini.LoadFromText(text);
        LoadIniFile(ini);
    }
    // One request of phone 1 with the operator; the record starts with figures of an
    // earlier request.
    const TIssa &Request(const QString &operatorShortName) {
        PhonePointer(1).Region = operatorShortName;
        TIssa &r = IssaArray(1);
        ResetIssaResult(r);
        r.Pages.clear();
        r.Balance = Money::FromUnits(10);
        session.RequestInfoForPhoneID(1, 0);
        return r;
    }
    int HistoryRowCount() const {
        const QList<QVariantList> rows = HistoryQuery(u"select count(*) from Phones"_s, 1);
        return rows.isEmpty() ? -1 : rows.first().first().toInt();
    }
    QString StoreFileText() const {
        QString text;
        ReadCp1251File(work.File(ServicesStoreFileName), text);
        return text;
    }
    // The sign-in post carried the login and the password as typed.
    void ExpectSignedIn() const {
        const QList<FakeSite::Request> posts = mts.SignInPosts();
        ASSERT_EQ(posts.size(), 1) << Diagnostics();
        EXPECT_EQ(posts[0].Method, "POST");
        EXPECT_EQ(posts[0].FormValue(u"IDToken1"_s), Login);
        EXPECT_EQ(posts[0].FormValue(u"IDToken2"_s), Secret);
    }
    FakeMtsSite mts;
};

// The personal cabinet: sign-in, the cabinet's first page and traffic data, the account
// gadget and the header, sign-out; the pages go to the MTS parser (kind 6).
TEST_F(MtsBrowserTest, CabinetRequestReadsEveryFigureOfTheCabinet) {
    const TIssa &r = Request(u"МтсЛК"_s);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    EXPECT_TRUE(r.Success);
    ExpectSignedIn();
    EXPECT_TRUE(LogHas(u"Вид страницы: 6"_s));
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(r.Balance2, Money::FromUnits(321));
    EXPECT_EQ(r.UserName, u"Пётр Петров"_s);
    EXPECT_EQ(r.TarifPlan, u"Smart"_s);
    EXPECT_EQ(r.LicSchet, u"278000111"_s);
    EXPECT_EQ(r.Min, 300);
    EXPECT_EQ(r.SMS, 150);
    EXPECT_EQ(r.Internet, 2048);
    EXPECT_EQ(r.BeeExpired, u"31.12.2024"_s);
    EXPECT_EQ(r.BlockStatus, u"Номер обслуживается"_s);
    EXPECT_EQ(mts.Hits(u"/api/myInternet/trafficAvailable"_s), 1);
    EXPECT_EQ(mts.Hits(u"/gadgets/ifr"_s), 1);
    EXPECT_EQ(mts.Hits(u"/profile/header"_s), 1);
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 0);
    EXPECT_GE(mts.SignOuts(), 2);  // the sign-in form, and the sign-out at the end
    // No services page: no services list, the store untouched.
    EXPECT_TRUE(r.UslugiOn.isEmpty());
    EXPECT_FALSE(QFile::exists(work.File(ServicesStoreFileName)));
    EXPECT_EQ(HistoryRowCount(), 1);
    EXPECT_TRUE(session.ClassifyDocuments);
}

// The assistant through the cabinet: its address is found in the cabinet's pages, its
// account page and, when the services list is due, its services page are read; the list
// goes to the services store. The next request within a day leaves the services page out;
// after a day it is read again.
TEST_F(MtsBrowserTest, AssistantRequestReadsTheServicesPageOnlyWhenDue) {
    const TIssa &r = Request(u"МтсM"_s);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    ExpectSignedIn();
    EXPECT_TRUE(LogHas(u"Адрес ИП: "_s + mts.Root() + u"/selfcare/"_s));
    EXPECT_TRUE(LogHas(u"Вид страницы: 65"_s));
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 1);
    EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 1);
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(r.KreditLimit, Money::FromUnits(300));
    EXPECT_EQ(r.Balance2, Money::FromUnits(250));
    EXPECT_EQ(r.SpendBalance, Money::FromRaw(1563000));
    EXPECT_EQ(r.Min, 300);
    EXPECT_EQ(r.SMS, 80);
    EXPECT_EQ(r.Internet, 1536);
    EXPECT_EQ(r.UslugiOn, GroupThousands(u"1210.50"_s) + u" [2/04]"_s);
    EXPECT_TRUE(r.UslugiOnText.isEmpty());  // the list went to the store
    const QString stamp = ServicesStore().LastRequestStamp(Login);
    EXPECT_EQ(stamp.size(), 14);
    EXPECT_NEAR(StampToDateTime(stamp, 0), Now(), 2.0 / 86400);
    const QString file = StoreFileText();
    EXPECT_TRUE(file.contains(u"[LastRequest]\r\n"_s + Login + u"="_s + stamp + u"\r\n"_s)) << file.toStdString();
    EXPECT_TRUE(file.contains(u"[List_"_s + Login + u"]\r\n<Services format=\"MTS\">\r\n"_s)) << file.toStdString();
    EXPECT_TRUE(file.contains(u"<S><Name>МТС Коннект</Name><DateOn>07.07.2021</DateOn><Cost>1200</Cost></S>"_s));

    // Within a day: the account page only; the record's summary is cleared, the store stays.
    const TIssa &second = Request(u"МтсM"_s);
    EXPECT_EQ(second.Status, StatusParsed) << Diagnostics();
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 2);
    EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 1);
    EXPECT_TRUE(second.UslugiOn.isEmpty());
    EXPECT_EQ(StoreFileText(), file);

    // A store read at start whose list is older than a day: the services page again.
    CloseServicesStore();
    QString old = file;
    old.replace(stamp, DateTimeToStamp(Now() - 1.01));
    ASSERT_TRUE(WriteCp1251FileAtomic(work.File(ServicesStoreFileName), old));
    OpenServicesStore(work.File(ServicesStoreFileName));
    const TIssa &third = Request(u"МтсM"_s);
    EXPECT_EQ(third.Status, StatusParsed) << Diagnostics();
    EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 2);
    EXPECT_EQ(third.UslugiOn, GroupThousands(u"1210.50"_s) + u" [2/04]"_s);
    EXPECT_NE(ServicesStore().LastRequestStamp(Login), DateTimeToStamp(Now() - 1.01));
    EXPECT_EQ(HistoryRowCount(), 3);
}

// The services column switched off: the services page is never loaded, the record has no
// services summary, and no store file appears.
TEST_F(MtsBrowserTest, ServicesColumnOffLeavesTheServicesPageOut) {
    UseOptions(u"[Hint Window]\r\ncbUslugiOn=0\r\n"_s);
    for (const QString op : {u"МтсM"_s, u"МтсLkIp"_s}) {
        SCOPED_TRACE(op.toStdString());
        const TIssa &r = Request(op);
        EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
        EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 0);
        EXPECT_TRUE(r.UslugiOn.isEmpty());
    }
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 2);
    EXPECT_FALSE(QFile::exists(work.File(ServicesStoreFileName)));
}

// The traffic data that cannot be read leaves only its own figure out.
TEST_F(MtsBrowserTest, TrafficDataThatFailsLeavesTheRestOfTheCabinet) {
    mts.Site().Route(u"/api/myInternet/trafficAvailable"_s, [](const FakeSite::Request &) {
        FakeSite::Response r = FakeSite::Text("{\"error\":\"busy\"}", "application/json");
        r.Status = 503;
        return r;
    });
    const TIssa &r = Request(u"МтсЛК"_s);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_TRUE(LogHas(u"Не удалось загрузить "_s + MtsTrafficAddress() + u": HTTP 503"_s)) << Diagnostics();
    EXPECT_EQ(r.Internet, 0);
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(r.Min, 300);
}

// Cabinet and assistant together: the gadget and header pages, then the assistant.
TEST_F(MtsBrowserTest, CabinetAndAssistantTogetherReadBoth) {
    const TIssa &r = Request(u"МтсLkIp"_s);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    ExpectSignedIn();
    EXPECT_TRUE(LogHas(u"Закончили запрос. Уходим в Интернет-помощник"_s));
    for (const QString &path : {u"/gadgets/ifr"_s, u"/profile/header"_s, FakeMtsSite::AccountPath, FakeMtsSite::ServicesPath})
        EXPECT_EQ(mts.Hits(path), 1) << path.toStdString();
    EXPECT_EQ(r.LicSchet, u"278000111"_s);  // from the header
    EXPECT_EQ(r.KreditLimit, Money::FromUnits(300));  // from the assistant
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(r.UslugiOn, GroupThousands(u"1210.50"_s) + u" [2/04]"_s);
    EXPECT_EQ(ServicesStore().LastRequestStamp(Login).size(), 14);
}

// "MTS Get Balance From First Page": the assistant request reads the cabinet only.
TEST_F(MtsBrowserTest, BalanceFromTheFirstPageLeavesTheAssistantOut) {
    UseOptions(u"[Hint Window]\r\ncbUslugiOn=1\r\n[PhonesInfo Form]\r\nMTS Get Balance From First Page=1\r\n"_s);
    const TIssa &r = Request(u"МтсM"_s);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 0);
    EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 0);
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(r.SMS, 150);
    EXPECT_EQ(r.Internet, 2048);
}

// Cabinet pages that name no assistant: the request hands over what it has.
TEST_F(MtsBrowserTest, NoAssistantAddressHandsOverTheCabinetPages) {
    FakeSite elsewhere;
    ASSERT_TRUE(elsewhere.Listening());
    SetOperatorSiteOverride(u"MtsAssistant"_s, elsewhere.Root() + u'/');
    const TIssa &r = Request(u"МтсM"_s);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_TRUE(LogHas(u"Адрес ИП не найден. Выходим."_s));
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 0);
    EXPECT_TRUE(elsewhere.Requests().isEmpty());
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
}

// The site refuses: a sign-in page without its form, or the captcha page after sign-in.
// Each MTS request ends with the refusal's text and status 3, signs out, keeps the earlier
// figures and stores no history row.
TEST_F(MtsBrowserTest, RefusalsEndTheRequestWithTheirText) {
    struct TCase {
        FakeMtsSite::TMode Mode;
        QString Text;
    };
    const QList<TCase> cases{
        {FakeMtsSite::TMode::SignInUnavailable, u"Сервис недоступен"_s},
        {FakeMtsSite::TMode::Captcha, u"Сервер МТС просит ввести капчу. Автоматически это сделать невозможно!"_s},
    };
    for (const TCase &c : cases) {
        for (const QString op : {u"МтсЛК"_s, u"МтсM"_s, u"МтсLkIp"_s}) {
            SCOPED_TRACE(op.toStdString() + " " + c.Text.toStdString());
            mts.Mode = c.Mode;
            mts.Site().ClearRequests();
            const TIssa &r = Request(op);
            EXPECT_EQ(r.Status, StatusRefused) << Diagnostics();
            EXPECT_EQ(r.ErrorMsg, c.Text);
            EXPECT_EQ(r.Balance, Money::FromUnits(10));
            EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 0);
            EXPECT_EQ(mts.Hits(u"/gadgets/ifr"_s), 0);
            EXPECT_GE(mts.SignOuts(), 2);
            EXPECT_TRUE(session.ClassifyDocuments);
        }
    }
    EXPECT_EQ(HistoryRowCount(), 0);
}

// The assistant page that never answers: the request ends by its time-out, with the
// time-out's page kind and text, also when the record holds a balance of the request before.
TEST_F(MtsBrowserTest, AssistantThatNeverAnswersEndsByTimeOut) {
    mts.Site().Hang(FakeMtsSite::AccountPath);
    session.TimeOutOverrideMs = 8000;
    const TIssa &r = Request(u"МтсM"_s);
    EXPECT_EQ(mts.Hits(FakeMtsSite::AccountPath), 1);
    EXPECT_EQ(mts.Hits(FakeMtsSite::ServicesPath), 0);
    EXPECT_TRUE(LogHas(u"Вид страницы: 90"_s)) << Diagnostics();
    EXPECT_EQ(HistoryRowCount(), 0);
    // The figures of before stay, and the balance they hold is no result of this request.
    EXPECT_EQ(r.Balance, Money::FromUnits(10));
    EXPECT_EQ(r.Status, StatusFailed);
    EXPECT_EQ(r.ErrorMsg, u"Время сеанса истекло"_s);
    EXPECT_TRUE(session.ClassifyDocuments);
}

// The engine's two serializations of a page (the legacy form of a quirks-mode page and
// today's form of a standards-mode page) give the parser the same figures.
TEST(MtsPageForms, QuirksAndStandardsPagesGiveTheSameFigures) {
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    QString page = FromCp1251(ReadTestData(u"parsers/mts_assistant_account.html"_s)).replace(u"{BALANCE}"_s, u"77,70"_s);
    site.Page(u"/quirks"_s, ToCp1251(page));
    site.Page(u"/standards"_s, ToCp1251(u"<!DOCTYPE html>\r\n"_s + page));
    TWebBrowser browser;
    QList<TIssa> results;
    for (const QString path : {u"/quirks"_s, u"/standards"_s}) {
        ASSERT_FALSE(LoadAndWait(browser, [&] { browser.Navigate(site.Url(path)); }).isEmpty());
        const QString html = browser.OuterHtml();
        EXPECT_EQ(html.startsWith(u"<HTML>"_s), path == u"/quirks"_s) << html.left(40).toStdString();
        TIssa r;
        ParseBalans_Mts({html}, site.Url(path), r);
        results << r;
    }
    for (const TIssa &r : results) {
        EXPECT_EQ(r.Balance, Money::FromRaw(777000));
        EXPECT_EQ(r.UserName, u"Иванов Иван Иванович"_s);
        EXPECT_EQ(r.TarifPlan, u"Red Energy"_s);
        EXPECT_EQ(r.BlockStatus, u"Активен"_s);
        EXPECT_EQ(r.Min, 250);
        EXPECT_EQ(r.SMS, 80);
        EXPECT_EQ(r.Internet, 1536);
        EXPECT_EQ(r.BeeExpired, u"15.01.2025"_s);
        EXPECT_EQ(r.KreditLimit, Money::FromUnits(300));
    }
}

// An ISSA-type site of another operator ("AKOS" of the custom operators file): sign-in form,
// then the account page, which the classification gives to the MTS parser (kind 65).
class IssaSiteTest : public FlowTestFixture {
protected:
    IssaSiteTest() : FlowTestFixture(u"4232000001"_s, u"k&e=y 1"_s) {}
};

TEST_F(IssaSiteTest, AccountPageIsReadByTheMtsParser) {
    IssaSite([](const FakeSite::Request &) {
        return FakeSite::Html(ToCp1251(FromCp1251(ReadTestData(u"parsers/issa_account.html"_s)).replace(u"{BALANCE}"_s, u"-56,40"_s)));
    });
    IssaArray(1).Balance = Money::FromUnits(10);
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusParsed) << Diagnostics();
    EXPECT_TRUE(LogHas(u"Вид страницы: 26"_s));
    EXPECT_TRUE(LogHas(u"Вид страницы: 65"_s));
    EXPECT_EQ(r.Balance, Money::FromRaw(-564000));
    EXPECT_EQ(r.UserName, u"ООО Ромашка"_s);
    EXPECT_EQ(r.TarifPlan, u"Корпоративный"_s);
    EXPECT_EQ(r.BlockStatus, u"Не заблокирован"_s);
    EXPECT_EQ(r.Min, 75);
    EXPECT_EQ(r.SMS, 40);
    EXPECT_EQ(r.Internet, 512);
    EXPECT_EQ(r.BeeExpired, u"01.03.2025"_s);
    const QList<FakeSite::Request> posts = site.RequestsTo(issaPath);
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[1].FormValue(u"mobnum"_s), u"4232000001"_s);
    EXPECT_EQ(posts[1].FormValue(u"password"_s), u"k&e=y 1"_s);
    const QList<QVariantList> rows = HistoryQuery(u"select Balance, TarifPlan from Phones"_s, 2);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), -56.4);
}

// The error pages of an ISSA-type site end the request with their text and status, keep the
// earlier figures and store nothing.
TEST_F(IssaSiteTest, ErrorPagesEndTheRequestWithTheirText) {
    struct TCase {
        const char *Fixture;
        QString Text;
        quint8 Status;
    };
    const QList<TCase> cases{
        {"issa_wrong_password.html", u"Ошибка аутентификации"_s, StatusRefused},
        {"issa_operator_message.html", u"Доступ к системе приостановлен. Обратитесь в абонентский отдел."_s, StatusRefused},
        {"issa_busy.html", u"система временно недоступна"_s, StatusFailed},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Fixture);
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Pages.clear();
        IssaArray(1).Balance = Money::FromUnits(10);
        const QByteArray page = ReadTestData(u"parsers/"_s + QLatin1String(c.Fixture));
        IssaSite([page](const FakeSite::Request &) { return FakeSite::Html(page); });
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.ErrorMsg, c.Text) << Diagnostics();
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Balance, Money::FromUnits(10));
    }
    EXPECT_TRUE(HistoryQuery(u"select Balance from Phones"_s, 1).isEmpty());
}

}  // namespace
