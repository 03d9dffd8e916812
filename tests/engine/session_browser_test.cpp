// One phone's request through the engine against fake operator sites.
#include "BrowserTestSupport.h"
#include "CustomOperators.h"
#include "Errors.h"
#include "FakeSite.h"
#include "Globals.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "RequestSession.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include "common.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"9161234567"_s;
const QString Secret = u"s3cr&t pw"_s;

// The sign-in page of an ISSA-type site, its form post and the result page.
const QByteArray SignInPage =
    "<html><head><title>ISSA</title></head><body>"
    "<form name=f method=post action=\"/cgi-bin/cgi.exe?function=is_login\">"
    "<input name=mobnum><input type=password name=Password><input type=submit value=OK>"
    "</form></body></html>";

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.Listening());
        unical_ChangeStaticOperators();
        ResetCustomOperators();
        ClearOperatorOverrides();
        SetOperatorOverride(u"AKOS"_s, site.Root() + u'/');
        TPhonePointer &p = PhonePointer(1);
        p.Monitor = true;
        p.Number = Login;
        p.Password = Secret;
        p.Region = u"AKOS"_s;
        ::Setup().SetText(TSetting::edTimeOutMinutes, u"3"_s);
        CreateLogger(work.File(u"engine.log.txt"_s), true, true);
        session.WaitPercent = 2;  // the fixed waits scaled down
        session.TimeOutOverrideMs = 20000;
        path = QUrl(GetIssaUrlByShortName(u"AKOS"_s).LoginURL).path();
    }
    void TearDown() override {
        for (const QString &n : registered) UnregisterEngineRoutine(n);
        ClearOperatorOverrides();
        ResetCustomOperators();
        DestroyLogger();
        RunFlags() = TRunFlags();
    }
    void Register(const QString &name, TEngineRoutine r) {
        RegisterEngineRoutine(name, std::move(r));
        registered << name;
    }
    // A page processing that stands in for the generic flow: fills the sign-in form with
    // the engine's primitives, and reads the result page.
    void RegisterSignInFlow() {
        Register(u"ProcessReceiveDocument"_s, [](TRequestSession &s, const QStringList &a) {
            TIssa &r = IssaArray(s.CurrentPhone);
            TRequestSession::AddLoadedPage(r.Pages, a.value(0));
            if (a.value(0).contains(u"NAME=f"_s, Qt::CaseInsensitive)) {
                s.Browser().SetElementValue(TElementRef::ByKey(u"mobnum"_s), CleanLogin(s.CurrentEntry.Login));
                s.Browser().SetElementValue(TElementRef::ByKey(u"Password"_s), s.CurrentEntry.Password);
                s.JS(u"document.forms[0].submit()"_s);
            } else if (a.value(1).contains(u"Баланс"_s)) {
                Money m;
                Money::TryParse(a.value(1).section(u": "_s, 1).section(u' ', 0, 0), m);
                r.Balance = m;
                r.Status = StatusParsed;
                s.RequestDone = true;
            }
        });
    }
    std::function<void()> SignInSite() {
        return [this] {
            site.Route(path, [](const FakeSite::Request &r) {
                if (r.Method == "POST") return FakeSite::RedirectTo(u"/result"_s).SetCookie("SESSION=42");
                return FakeSite::Html(SignInPage);
            });
            site.Route(u"/result"_s, [](const FakeSite::Request &r) {
                if (r.CookieValue("SESSION") != "42") return FakeSite::Html("<html><body>Нет сессии</body></html>");
                return FakeSite::Html(ToCp1251(u"<html><body><p>Баланс: 123.45 руб.</p></body></html>"_s));
            });
        };
    }
    bool LogHas(const QString &part) const {
        for (const QString &l : session.LogLines())
            if (l.contains(part)) return true;
        return false;
    }

    TempWorkDir work;
    FakeSite site;
    TRequestSession session;
    QString path;
    QStringList registered;
};

TEST_F(SessionTest, SignInFormPostAndResultPageGiveTheBalance) {
    SignInSite()();
    RegisterSignInFlow();
    session.RequestInfoForPhoneID(1, 0);
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusParsed) << r.ErrorMsg.toStdString() << "\n"
                                      << session.LogLines().join(u'\n').toStdString();
    EXPECT_EQ(r.Balance, Money::FromRaw(1234500));
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    ASSERT_EQ(r.Pages.size(), 2);
    EXPECT_TRUE(r.Pages[0].startsWith(u"<HTML><HEAD><TITLE>ISSA</TITLE></HEAD><BODY><FORM name=f method=post"_s))
        << r.Pages[0].toStdString();
    EXPECT_TRUE(r.Pages[1].contains(u"<P>Баланс: 123.45 руб.</P>"_s)) << r.Pages[1].toStdString();
    // The first page was asked for with the no-cache parameter; the form went as a POST.
    const QList<FakeSite::Request> hits = site.RequestsTo(path);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_TRUE(hits[0].QueryValue(u"vl_no_cache"_s).toInt() < 1000000);
    EXPECT_EQ(hits[0].QueryValue(u"function"_s), u"is_newlog"_s);
    EXPECT_EQ(hits[1].Method, "POST");
    EXPECT_EQ(hits[1].FormValue(u"mobnum"_s), Login);
    EXPECT_EQ(FromCp1251(QByteArray::fromPercentEncoding(QByteArray(hits[1].Body).replace('+', ' ').split('=').last())),
              Secret);
    EXPECT_TRUE(LogHas(u"Загружен URL: "_s + site.Url(u"/result"_s)));
    EXPECT_TRUE(LogHas(u"Ожидается URL: "_s));
    // The session ended with the request: its cookie is not sent again.
    site.Page(u"/after"_s, "<html><body>a</body></html>");
    ASSERT_FALSE(LoadAndWait(session.Browser(), [&] { session.Browser().Navigate(site.Url(u"/after"_s)); }).isEmpty());
    EXPECT_EQ(site.RequestsTo(u"/after"_s).first().Header("cookie"), QByteArray());
}

// A request whose site never answers ends with the time-out text; one stopped by the user
// with the stop text; both leave the next request free to run.
TEST_F(SessionTest, TimeOutAndStopEndTheRequestWithTheirTexts) {
    site.Hang(path);
    RegisterSignInFlow();
    session.TimeOutOverrideMs = 1500;
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).Status, StatusFailed);
    EXPECT_EQ(IssaArray(1).ErrorMsg.toStdString(), "TimeOut: Нет информации о балансе в течение 3 минут");
    EXPECT_TRUE(RunFlags().TimedOut);

    // Stop: the site sets the stop flag when the page is asked for, as the user's command would.
    ResetIssaResult(IssaArray(1));
    site.Route(path, [](const FakeSite::Request &) {
        RunFlags().StopRequest = true;
        FakeSite::Response r;
        r.Hang = true;
        return r;
    });
    QElapsedTimer t;
    t.start();
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_EQ(IssaArray(1).Status, StatusFailed);
    EXPECT_EQ(IssaArray(1).ErrorMsg.toStdString(), "Запрос остановлен пользователем");
    EXPECT_FALSE(RunFlags().TimedOut);

    // The next phone runs.
    RunFlags().StopRequest = false;
    SignInSite()();
    ResetIssaResult(IssaArray(1));
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).Status, StatusParsed) << IssaArray(1).ErrorMsg.toStdString();
}

TEST_F(SessionTest, StopBeforeTheCallChangesNothing) {
    IssaArray(1).ErrorMsg = u"old"_s;
    IssaArray(1).Status = StatusParsed;
    RunFlags().StopRequest = true;
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).ErrorMsg, u"old"_s);
    EXPECT_EQ(IssaArray(1).Status, StatusParsed);
    EXPECT_EQ(site.Requests().size(), 0);
}

// Pages with scripts of their own are read and parsed like plain ones: the reads of the
// document-complete handler get their answers (a stalled read would end the request by
// its time-out instead).
TEST_F(SessionTest, PagesWithTheirOwnScriptsAreReadAndParsed) {
    const QList<QPair<const char *, QString>> pages{
        {"script in the head", u"<html><head><script>var x = 1;</script></head><body><p>Баланс: 77.50 руб.</p></body></html>"_s},
        {"script in the body", u"<html><body><script>var x = 1;</script><p>Баланс: 77.50 руб.</p></body></html>"_s},
        {"alert", u"<html><body><script>alert('a');</script><p>Баланс: 77.50 руб.</p></body></html>"_s},
        {"window.open", u"<html><body><script>window.open('/popup');</script><p>Баланс: 77.50 руб.</p></body></html>"_s},
        {"window.open and alert", u"<html><body><script>window.open('/popup'); alert('b');</script><p>Баланс: 77.50 руб.</p></body></html>"_s},
        {"two alerts", u"<html><body><script>alert('c'); alert('d');</script><p>Баланс: 77.50 руб.</p></body></html>"_s},
        {"alert and window.open", u"<html><body><script>alert('e'); window.open('/popup');</script><p>Баланс: 77.50 руб.</p></body></html>"_s},
        {"script after the text", u"<html><body><p>Баланс: 77.50 руб.</p><script>var y = 2;</script></body></html>"_s},
    };
    RegisterSignInFlow();
    for (const auto &[what, html] : pages) {
        SCOPED_TRACE(what);
        site.Route(path, [html](const FakeSite::Request &) { return FakeSite::Html(ToCp1251(html)); });
        ResetIssaResult(IssaArray(1));
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusParsed) << r.ErrorMsg.toStdString() << "\n"
                                          << session.LogLines().mid(0, 8).join(u'\n').toStdString();
        EXPECT_EQ(r.Balance, Money::FromRaw(775000));
        ASSERT_EQ(r.Pages.size(), 1);
        EXPECT_TRUE(r.Pages[0].contains(u"<SCRIPT>"_s)) << r.Pages[0].toStdString();
    }
}

// New windows and page dialogs during a request are refused, logged, and the request goes on.
TEST_F(SessionTest, NewWindowsAreRefusedAndDialogsSuppressed) {
    site.Route(path, [](const FakeSite::Request &) {
        // Served as Windows-1251, as the site's header says.
        return FakeSite::Html(ToCp1251(u"<html><body><script>window.open('/popup'); alert('Внимание');</script>"
                                       u"<p>Баланс: 5.00 руб.</p></body></html>"_s));
    });
    RegisterSignInFlow();
    session.TimeOutOverrideMs = 5000;
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).Status, StatusParsed) << IssaArray(1).ErrorMsg.toStdString() << "\n"
                                                 << session.LogLines().join(u'\n').toStdString();
    EXPECT_EQ(IssaArray(1).Balance, Money::FromRaw(50000));
    EXPECT_TRUE(LogHas(u"Пресечена попытка открыть новое окно (метод 3)"_s));
    EXPECT_TRUE(LogHas(u"Пресечена попытка открыть диалог 1"_s));
    EXPECT_EQ(site.Hits(u"/popup"_s), 0);
}

// The engine's own document processing on an ISSA-type site: the sign-in form is filled
// in the entry's field names and submitted; a page of the site's error ends the request with
// status 3 and the site's message, the previous figures kept.
TEST_F(SessionTest, GenericFlowSignsInAndEndsOnTheSitesError) {
    const TIssaUrlInfo entry = GetIssaUrlByShortName(u"AKOS"_s);
    ASSERT_FALSE(entry.LoginName.isEmpty());
    const QByteArray form = "<html><body><form name=f method=post action=\"/cgi-bin/cgi.exe?function=is_login\">"
                            "<input name=mobnum_marker type=hidden><input name=" + entry.LoginName.toLatin1() +
                            "><input type=password name=" + entry.PasswName.toLatin1() +
                            "><input type=submit value=OK></form></body></html>";
    const QList<QPair<QString, QPair<QString, QString>>> errors{
        {u"<html><body>Пароль неверен</body></html>"_s, {u"Пароль неверен!"_s, QString()}},
        {u"<html><body><!--[error]--> Услуга закрыта <!--[/error]--></body></html>"_s, {u"Услуга закрыта"_s, QString()}},
    };
    for (const auto &[errorPage, expected] : errors) {
        SCOPED_TRACE(errorPage.toStdString());
        site.ClearRequests();
        site.Route(path, [form, errorPage](const FakeSite::Request &r) {
            if (r.Method == "POST") return FakeSite::Html(ToCp1251(errorPage));
            return FakeSite::Html(form);
        });
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Balance = Money::FromRaw(990000);
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusRefused) << r.ErrorMsg.toStdString() << "\n"
                                           << session.LogLines().mid(0, 10).join(u'\n').toStdString();
        EXPECT_EQ(r.ErrorMsg, expected.first);
        EXPECT_EQ(r.Balance, Money::FromRaw(990000));
        const QList<FakeSite::Request> hits = site.RequestsTo(path);
        ASSERT_EQ(hits.size(), 2);
        EXPECT_EQ(hits[1].Method, "POST");
        EXPECT_EQ(hits[1].FormValue(entry.LoginName), Login);
        EXPECT_EQ(hits[1].FormValue(entry.PasswName), Secret);
    }
}

// Routines of later parts are reached through the table; a missing one says so.
TEST_F(SessionTest, MissingRoutineEndsWithItsName) {
    // A script plugin's operator: its routine is registered by the plugin part at start,
    // which is not in the engine's own table.
    PluginOperators() = {{u"PlugA"_s, u"Плагин А"_s, u"a.jsvl"_s}};
    PhonePointer(1).Region = u"PlugA"_s;
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).Status, StatusFailed);
    EXPECT_EQ(IssaArray(1).ErrorMsg, RoutineMissingText(u"RequestIssaPluginJS"_s));
    EXPECT_EQ(IssaArray(1).ErrorMsg.toStdString(),
              "Способ запроса \"RequestIssaPluginJS\" в этой версии программы ещё не реализован");
    PluginOperators().clear();
}

// The phone's own operator: asked by GET (the query after the address) or POST (the query
// as the body), the reply page (with a script of its own) parsed by the phone's rules and
// completed as a success.
TEST_F(SessionTest, CustomOperatorIsAskedAndItsReplyParsed) {
    site.Route(u"/custom"_s, [](const FakeSite::Request &) {
        return FakeSite::Html(ToCp1251(
            u"<html><head><script>var x = 1;</script></head><body><p>Баланс: 77,50 руб.</p></body></html>"_s));
    });
    for (const bool get : {true, false}) {
        SCOPED_TRACE(get ? "GET" : "POST");
        site.ClearRequests();
        TPhonePointer &p = PhonePointer(1);
        p.Region = u"Custom"_s;
        p.CustomOperator = TCustomOperator();
        p.CustomOperator.URL = site.Url(u"/custom"_s);
        p.CustomOperator.QueryString = u"login=[login]&pass=[password]"_s;
        p.CustomOperator.UseGet = get;
        p.CustomOperator.Balance.Enabled = true;
        p.CustomOperator.Balance.StrBefore = u"Баланс: "_s;
        p.CustomOperator.Balance.StrAfter = u" руб"_s;
        ResetIssaResult(IssaArray(1));
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusParsed) << r.ErrorMsg.toStdString() << "\n"
                                          << session.LogLines().mid(0, 8).join(u'\n').toStdString();
        EXPECT_TRUE(r.Success);
        EXPECT_TRUE(r.ErrorMsg.isEmpty()) << r.ErrorMsg.toStdString();
        EXPECT_EQ(r.Balance, Money::FromRaw(775000));
        EXPECT_TRUE(LogHas(u"Вид страницы: 22"_s));
        const QList<FakeSite::Request> hits = site.RequestsTo(u"/custom"_s);
        ASSERT_EQ(hits.size(), 1);
        EXPECT_EQ(hits[0].Method, get ? QByteArray("GET") : QByteArray("POST"));
        const QString login = get ? hits[0].QueryValue(u"login"_s) : hits[0].FormValue(u"login"_s);
        const QString pass = get ? hits[0].QueryValue(u"pass"_s) : hits[0].FormValue(u"pass"_s);
        EXPECT_EQ(login, Login);
        EXPECT_EQ(pass, Secret);  // "&" and the blank reach the site as typed
    }
}

// A plugin operator: ".JSVL" in capitals takes the script plugin path, a shared object
// (".so", also ".dll") the library path; any other extension starts nothing and the request
// ends by its time-out. (The plugin routines themselves are not part of the engine.)
TEST_F(SessionTest, PluginExtensionChoosesThePathIgnoringCase) {
    PluginOperators() = {{u"PlugA"_s, u"Плагин А"_s, u"a.JSVL"_s}, {u"PlugT"_s, u"Плагин Т"_s, u"t.txt"_s},
                         {u"PlugS"_s, u"Плагин С"_s, u"lib/op.So"_s}};
    PhonePointer(1).Region = u"PlugA"_s;
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).ErrorMsg, RoutineMissingText(u"RequestIssaPluginJS"_s));
    PhonePointer(1).Region = u"PlugS"_s;
    ResetIssaResult(IssaArray(1));
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).ErrorMsg, RoutineMissingText(u"RequestIssaPluginDLL"_s));
    TIssaUrlInfo so = GetIssaUrlByShortName(u"PlugS"_s);
    so.Login = u"9161234567 #01"_s;
    so.Password = u"p\"w"_s;
    const TRoutineChoice c = SelectRoutine(so);
    EXPECT_EQ(c.Routine, u"RequestIssaPluginDLL"_s);
    EXPECT_EQ(c.Args, (QStringList{AbsolutePath(u"lib/op.So"_s), u"9161234567"_s, u"p\"w"_s}));
    PhonePointer(1).Region = u"PlugT"_s;
    ResetIssaResult(IssaArray(1));
    session.TimeOutOverrideMs = 800;
    session.RequestInfoForPhoneID(1, 0);
    EXPECT_EQ(IssaArray(1).ErrorMsg.toStdString(), "TimeOut: Нет информации о балансе в течение 3 минут");
    PluginOperators().clear();
}

// Secrets stay out of the logs: the password in an address, a post body or a failing
// statement is masked in the engine's log list and the program log.
TEST_F(SessionTest, PasswordsAreMaskedInLogs) {
    SignInSite()();
    Register(u"ProcessReceiveDocument"_s, [](TRequestSession &s, const QStringList &) {
        s.AddLogLine(u"Адрес: https://x/?p="_s + QString::fromLatin1(QUrl::toPercentEncoding(s.CurrentEntry.Password)));
        try {
            s.JS(u"login('"_s + EscapeJs(s.CurrentEntry.Password) + u"'"_s);  // does not compile
        } catch (const VlError &e) {
            s.AddLogLine(e.Message());
        }
        s.RequestDone = true;
    });
    session.RequestInfoForPhoneID(1, 0);
    const QString all = session.LogLines().join(u'\n');
    EXPECT_TRUE(all.contains(u"Ошибка при выполнении команды: login('***'"_s)) << all.toStdString();
    EXPECT_TRUE(all.contains(u"Адрес: https://x/?p=***"_s)) << all.toStdString();
    EXPECT_FALSE(all.contains(Secret));
    QFile log(work.File(u"engine.log.txt"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = FromCp1251(log.readAll());
    EXPECT_FALSE(text.contains(Secret));
    EXPECT_FALSE(text.contains(QString::fromLatin1(QUrl::toPercentEncoding(Secret))));
}

// The per-phone overhead against a site that answers at once, with the fixed waits scaled
// down, next to a bare load of the same pages.
TEST_F(SessionTest, OverheadPerPhoneIsMeasured) {
    SignInSite()();
    RegisterSignInFlow();
    const int n = 5;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        ResetIssaResult(IssaArray(1));
        session.RequestInfoForPhoneID(1, 0);
        ASSERT_EQ(IssaArray(1).Status, StatusParsed);
    }
    const double perPhone = double(t.elapsed()) / n;
    // The same three loads (sign-in page, post, result) with nothing around them.
    TWebBrowser bare;
    t.restart();
    for (int i = 0; i < n; ++i) {
        ASSERT_FALSE(LoadAndWait(bare, [&] { bare.Navigate(site.Url(path)); }).isEmpty());
        ASSERT_FALSE(LoadAndWait(bare, [&] { bare.SubmitForm(TElementRef::ByKey(u"mobnum"_s)); }).isEmpty());
        TWebBrowser::EndSession();
    }
    const double barePerPhone = double(t.elapsed()) / n;
    std::printf("[ figures  ] per phone: engine %.0f ms (fixed waits at %d%%), bare loads %.0f ms\n", perPhone,
                session.WaitPercent, barePerPhone);
    if (qEnvironmentVariableIsSet("VL_ENGINE_BENCH")) {
        // With the waits as the program has them.
        session.WaitPercent = 100;
        ResetIssaResult(IssaArray(1));
        t.restart();
        session.RequestInfoForPhoneID(1, 0);
        ASSERT_EQ(IssaArray(1).Status, StatusParsed);
        std::printf("[ figures  ] per phone with the full waits: %lld ms\n", t.elapsed());
    }
    EXPECT_GT(perPhone, 0.0);
}

}  // namespace

namespace {

// Resident memory (kB) of this process and every process below it.
qint64 TreeRssKb(qint64 pid) {
    qint64 total = 0;
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) total += line.mid(6).trimmed().split(' ').value(0).toLongLong();
    QFile children(u"/proc/%1/task/%1/children"_s.arg(pid));
    if (children.open(QIODevice::ReadOnly))
        for (const QByteArray &c : children.readAll().split(' '))
            if (!c.trimmed().isEmpty()) total += TreeRssKb(c.trimmed().toLongLong());
    return total;
}

// Memory after 10 and after 200 requests, each in a fresh session as the scheduler does it.
// Long: runs only when VL_ENGINE_BENCH is set.
TEST_F(SessionTest, MemoryDoesNotGrowWithRequests) {
    if (!qEnvironmentVariableIsSet("VL_ENGINE_BENCH")) GTEST_SKIP() << "set VL_ENGINE_BENCH to run";
    SignInSite()();
    RegisterSignInFlow();
    qint64 after10 = 0;
    for (int i = 1; i <= 200; ++i) {
        auto s = std::make_unique<TRequestSession>();
        s->WaitPercent = 2;
        ResetIssaResult(IssaArray(1));
        s->RequestInfoForPhoneID(1, 0);
        ASSERT_EQ(IssaArray(1).Status, StatusParsed);
        s.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == 10) after10 = TreeRssKb(QCoreApplication::applicationPid());
    }
    const qint64 after200 = TreeRssKb(QCoreApplication::applicationPid());
    std::printf("[ figures  ] resident memory of the process tree: %lld kB after 10, %lld kB after 200 requests\n",
                after10, after200);
    EXPECT_LT(after200, after10 + after10 / 4);
}

}  // namespace
