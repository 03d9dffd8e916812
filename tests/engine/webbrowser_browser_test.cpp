// The browser control and its synchronous bridge against a fake site.
#include "BrowserTestSupport.h"
#include "Errors.h"
#include <QRegularExpression>
#include "FakeSite.h"
#include "Globals.h"
#include "TestSupport.h"
#include "TWebBrowser.h"
#include "Win1251.h"
#include "common.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class WebBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stop request lives in the global run flags, and a bridge call fails with the stop
        // message while it is set. Resetting the flags here keeps a flag left set by one test from
        // failing the next test's calls.
        RunFlags() = TRunFlags();
        // Begin each test with no cookies left from an earlier test: the cookie test shows that
        // after EndSession the site gets no Cookie header.
        ASSERT_TRUE(TWebBrowser::EndSession());
        // Every address comes from site.Url, so nothing can be loaded unless the fake site is
        // listening.
        ASSERT_TRUE(site.Listening());
    }
    // Reset the flags again so nothing a test sets reaches tests in other suites.
    void TearDown() override { RunFlags() = TRunFlags(); }
    // Navigate to a path on the fake site and block in LoadAndWait until the load ends. The tests
    // treat an empty result as a failed load and compare a non-empty one with the address they
    // expect to reach.
    QString Load(const QString &path) {
        return LoadAndWait(browser, [&] { browser.Navigate(site.Url(path)); });
    }
    FakeSite site;
    TWebBrowser browser;
};

TEST_F(WebBrowserTest, BridgeRoundTripIsMeasured) {
    site.Page(u"/p"_s, "<html><body>x</body></html>");
    // For a blank page, LoadAndWait returns the reached address exactly as "about:blank".
    ASSERT_EQ(LoadAndWait(browser, [&] { browser.Navigate(u"about:blank"_s); }), u"about:blank"_s);
    ASSERT_FALSE(Load(u"/p"_s).isEmpty());
    // perCall is the total time in nanoseconds divided by 1e6 (giving ms) and then by n. For
    // example, 400,000,000 ns for 200 calls is 400 ms, or 2 ms per call.
    const int n = 200;
    QElapsedTimer t;
    t.start();
    // Each call evaluates "1+i" in the page and converts the result with toInt. For i = 7 the page
    // gets "1+7" and must return 8, so a wrong or stale reply fails the loop at once.
    for (int i = 0; i < n; ++i) ASSERT_EQ(browser.EvalHelper(QStringLiteral("1+%1").arg(i)).toInt(), 1 + i);
    const double perCall = double(t.nsecsElapsed()) / 1e6 / n;
    std::printf("[ figures  ] bridge round trip: %.3f ms per call (%d calls)\n", perCall, n);
    // The bound is a full second per call, so only a gross slowdown fails the test; the printed
    // figure is there to be read.
    EXPECT_LT(perCall, 1000.0);
}

}  // namespace

namespace {

using namespace Qt::StringLiterals;

// Reuses the base fixture unchanged; the tests are only grouped under another name.
class WebBrowserPages : public WebBrowserTest {};

// The quirks-mode page comes out in the legacy form: upper-case tags, plain-word values
// unquoted, others quoted, empty values as the bare name, no-break spaces as "&nbsp;",
// CR LF line breaks; the page's Windows-1251 text arrives decoded.
TEST_F(WebBrowserPages, QuirksPageSerializesInLegacyForm) {
    site.Page(u"/q"_s, ReadTestData(u"engine/quirks_login.html"_s));
    ASSERT_FALSE(Load(u"/q"_s).isEmpty());
    // Taken right after the load, before any script or form step could change the page.
    const QString outer = browser.OuterHtml();
    const QString expected = QString::fromUtf8(
        "<HTML><HEAD><TITLE>Личный кабинет</TITLE></HEAD>\r\n"
        "<BODY bgcolor=#ffffff>\r\n"
        "<FORM name=loginForm action=\"/auth\" method=post>\r\n"
        "<INPUT type=text name=\"ctl00$Main:login\" id=login value>\r\n"
        "<INPUT type=password name=pass value>\r\n"
        "<INPUT type=checkbox name=remember checked>\r\n"
        "<A href=\"/help page.html\" class=link>Помощь&nbsp;сайта</A>\r\n"
        "<INPUT type=submit value=\"Войти\">\r\n"
        "</FORM>\r\n"
        "<P>Баланс:&nbsp;<B>123.45</B> руб.</P>\r\n\r\n\r\n</BODY></HTML>");
    // Compared as std::string so that a mismatch prints as readable text in the failure.
    EXPECT_EQ(outer.toStdString(), expected.toStdString());
    // InnerText carries the no-break space as the character U+00A0, while OuterHtml writes it as
    // "&nbsp;".
    EXPECT_TRUE(browser.InnerText().contains(QString::fromUtf8("Баланс:\u00a0123.45 руб.")));
}

TEST_F(WebBrowserPages, StandardsPageSerializesInTodaysForm) {
    // Served with an explicit UTF-8 content type, unlike the quirks page.
    site.Page(u"/s"_s, ReadTestData(u"engine/standards_result.html"_s), "text/html; charset=utf-8");
    ASSERT_FALSE(Load(u"/s"_s).isEmpty());
    const QString expected = QString::fromUtf8(
        "<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Кабинет</title></head>\r\n"
        "<body>\r\n"
        "<div class=\"balance\" data-x=\"a b\">Баланс: <span id=\"bal\">-7.50</span>&nbsp;руб.</div>\r\n\r\n\r\n"
        "</body></html>");
    // In this form tags are lower-case and every attribute value is quoted, but lines still break
    // with CR LF.
    EXPECT_EQ(browser.OuterHtml().toStdString(), expected.toStdString());
    // The source text keeps the doctype and the no-break space as a character.
    const QString source = browser.SourceText();
    EXPECT_TRUE(source.startsWith(u"<!DOCTYPE html>\r\n<html"_s)) << source.toStdString();
    EXPECT_TRUE(source.contains(QString::fromUtf8("</span>\u00a0руб."))) << source.toStdString();
    // trimmed() drops the whitespace around the body's text; the no-break space inside the text is
    // kept.
    EXPECT_EQ(browser.BodyText().trimmed(), QString::fromUtf8("Баланс: -7.50\u00a0руб."));
}

TEST_F(WebBrowserPages, XmlReplyIsHandedOverAsXmlText) {
    // The "text/xml" type is what makes the page an XML document, as IsXmlDocument then reports.
    site.Page(u"/x"_s, ReadTestData(u"engine/reply.xml"_s), "text/xml");
    ASSERT_FALSE(Load(u"/x"_s).isEmpty());
    EXPECT_TRUE(browser.IsXmlDocument());
    const QString xml = QString::fromUtf8("<BALANCE><SUM>42.10</SUM><NAME>Абонент</NAME></BALANCE>");
    EXPECT_EQ(browser.OuterHtml().toStdString(), xml.toStdString());
    // The expected InnerText of the XML reply is the same markup with two spaces in front.
    EXPECT_EQ(browser.InnerText().toStdString(), (u"  "_s + xml).toStdString());
}

// Elements by name (with "$" and ":"), id, tag index and form index; values, checks, submit.
TEST_F(WebBrowserPages, FormIsFilledAndSubmittedWithPageScriptsOff) {
    site.Page(u"/q"_s, ReadTestData(u"engine/quirks_login.html"_s));
    // The route answers the form's POST to "/auth" so that the submit below has a page to complete
    // on.
    site.Route(u"/auth"_s, [](const FakeSite::Request &) { return FakeSite::Html("<html><body>ok</body></html>"); });
    browser.SetScriptsEnabled(false);
    ASSERT_FALSE(Load(u"/q"_s).isEmpty());
    const TElementRef login = TElementRef::ByKey(u"ctl00$Main:login"_s);
    ASSERT_TRUE(browser.ElementExists(login));
    EXPECT_TRUE(browser.ElementExists(TElementRef::ByKey(u"login"_s)));  // by id
    EXPECT_FALSE(browser.ElementExists(TElementRef::ByKey(u"nothing"_s)));
    // The value mixes quotes, a backslash and "</script>", so reading it back intact (the login is
    // the first input, tag index 0) shows the text crosses the bridge unchanged.
    browser.SetElementValue(login, QString::fromUtf8("9161234567 \"'\\</script>"));
    EXPECT_EQ(browser.ElementValue(TElementRef::ByTag(u"input"_s, 0)), QString::fromUtf8("9161234567 \"'\\</script>"));
    // Form 0, element 1 is the password input. The value holds "&" and "=", which must be encoded
    // in the posted body rather than split it.
    browser.SetElementValue(TElementRef::ByFormIndex(0, 1), QString::fromUtf8("пароль&x=1"));
    EXPECT_TRUE(browser.ElementChecked(TElementRef::ByKey(u"remember"_s)));
    browser.SetElementChecked(TElementRef::ByKey(u"remember"_s), false);
    EXPECT_FALSE(browser.ElementChecked(TElementRef::ByKey(u"remember"_s)));
    try {
        // A missing element raises VlError, and the message names the key in quotes.
        browser.ElementValue(TElementRef::ByKey(u"nothing"_s));
        ADD_FAILURE() << "a missing element must raise";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8("Не найден элемент \"nothing\""))) << e.Message().toStdString();
    }
    // Passing an element of the form submits the whole form; LoadAndWait returns the address the
    // POST lands on.
    const QString done = LoadAndWait(browser, [&] { browser.SubmitForm(login); });
    EXPECT_EQ(done, site.Url(u"/auth"_s));
    ASSERT_EQ(site.Hits(u"/auth"_s), 1);
    const FakeSite::Request post = site.RequestsTo(u"/auth"_s).first();
    EXPECT_EQ(post.Method, "POST");
    // The page is Windows-1251, so the form goes in Windows-1251.
    EXPECT_EQ(FromCp1251(QByteArray::fromPercentEncoding(
                  QByteArray(post.Body).replace('+', ' ').split('&').value(1).mid(5))),
              QString::fromUtf8("пароль&x=1"));
    // FormValue gives a null QString for a field the body does not have.
    EXPECT_EQ(post.FormValue(u"remember"_s), QString());
    EXPECT_FALSE(post.Body.contains("remember"));
}

TEST_F(WebBrowserPages, PostBodyHeadersAndNoCacheFlagsReachTheSite) {
    site.Route(u"/post"_s, [](const FakeSite::Request &) { return FakeSite::Html("<html><body>posted</body></html>"); });
    const QByteArray body = "user=1&pswd=2";
    ASSERT_FALSE(LoadAndWait(browser, [&] {
        browser.Navigate(site.Url(u"/post"_s), TWebBrowser::navNoReadFromCache | TWebBrowser::navNoWriteToCache, body,
                         u"Content-Type: application/x-www-form-urlencoded\n\r"_s);
    }).isEmpty());
    ASSERT_EQ(site.Hits(u"/post"_s), 1);
    const FakeSite::Request r = site.RequestsTo(u"/post"_s).first();
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Body, body);
    // Header is looked up by its lower-case name.
    EXPECT_EQ(r.Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Header("cache-control"), "no-cache");
    // With no agent set, the request carries DefaultUserAgent, sent as Latin-1 bytes.
    EXPECT_EQ(r.Header("user-agent"), TWebBrowser::DefaultUserAgent().toLatin1());
}

TEST_F(WebBrowserPages, CookiesAreReadAssignedAndEndWithTheSession) {
    site.Route(u"/c"_s, [](const FakeSite::Request &) {
        // The route sets the cookie "sid" on its reply.
        return FakeSite::Html("<html><body>c</body></html>").SetCookie("sid=abc");
    });
    ASSERT_FALSE(Load(u"/c"_s).isEmpty());
    EXPECT_EQ(browser.Cookie(), u"sid=abc"_s);
    // The Path attribute is taken by SetCookie, but Cookie() returns only the name=value pairs,
    // joined with "; ".
    browser.SetCookie(u"extra=1; Path=/"_s);
    EXPECT_EQ(browser.Cookie(), u"sid=abc; extra=1"_s);
    ASSERT_FALSE(Load(u"/c"_s).isEmpty());
    // The cookie assigned in the page is sent back to the site on the next request.
    EXPECT_EQ(site.RequestsTo(u"/c"_s).last().CookieValue("extra"), "1");
    // Ending the session drops both cookies, so the request to "/n" carries no Cookie header;
    // Header returns an empty QByteArray for a header that is absent.
    ASSERT_TRUE(TWebBrowser::EndSession());
    site.Page(u"/n"_s, "<html><body>n</body></html>");
    ASSERT_FALSE(Load(u"/n"_s).isEmpty());
    EXPECT_EQ(site.RequestsTo(u"/n"_s).last().Header("cookie"), QByteArray());
}

TEST_F(WebBrowserPages, ScriptStatementsRunInThePageAndReportTheirErrors) {
    site.Page(u"/j"_s, "<html><body><script>var counter = 1;</script></body></html>");
    ASSERT_FALSE(Load(u"/j"_s).isEmpty());
    // ExecScript runs in the page's global scope and sees the page's own "counter": 1 + 41 = 42.
    // The result is written to the title because ExecScript returns nothing, and it is read back
    // through EvalHelper.
    browser.ExecScript(u"counter = counter + 41; document.title = String(counter)"_s);
    EXPECT_EQ(browser.EvalHelper(u"document.title"_s).toString(), u"42"_s);
    try {
        browser.ExecScript(u"noSuchFunction()"_s);
        ADD_FAILURE() << "a failing statement must raise";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().contains(u"noSuchFunction"_s)) << e.Message().toStdString();
    }
    EXPECT_THROW(browser.ExecScript(u"this is not script"_s), VlError);
}

}  // namespace

namespace {

using namespace Qt::StringLiterals;

// Reuses the base fixture unchanged; this groups the tests about events the browser raises.
class WebBrowserEvents : public WebBrowserTest {};

TEST_F(WebBrowserEvents, NewWindowsAreRefusedOrOpenedInPlace) {
    site.Page(u"/popup"_s, "<html><body><a id=go target=_blank href=\"/other\">x</a></body></html>");
    site.Page(u"/other"_s, "<html><body>other</body></html>");
    QStringList refused;
    // Only the refused address is kept; the signal's int argument is not used here.
    QObject::connect(&browser, &TWebBrowser::NewWindowRefused, [&](int, const QString &a) { refused << a; });
    ASSERT_FALSE(Load(u"/popup"_s).isEmpty());
    browser.ClickElement(TElementRef::ByKey(u"go"_s));
    // PumpUntil runs the event loop until the condition holds and returns false if it gives up.
    ASSERT_TRUE(PumpUntil([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused, QStringList{site.Url(u"/other"_s)});
    // The refusal leaves the browser on the page it was on, and "/other" is never requested.
    EXPECT_EQ(browser.LocationUrl(), site.Url(u"/popup"_s));
    EXPECT_EQ(site.Hits(u"/other"_s), 0);
    // In place: the same page goes to the address instead.
    browser.NewWindowInPlace = true;
    const QString done = LoadAndWait(browser, [&] { browser.ClickElement(TElementRef::ByKey(u"go"_s)); });
    EXPECT_EQ(done, site.Url(u"/other"_s));
    EXPECT_EQ(refused.size(), 2);
}

TEST_F(WebBrowserEvents, AlertsConfirmsAndPromptsAreSuppressed) {
    // The script calls all three dialogs and puts the values returned by confirm and prompt into
    // the title.
    site.Page(u"/a"_s, "<html><body><script>alert('one'); document.title = confirm('two') + ':' + prompt('three', 'x');</script></body></html>");
    QList<QPair<int, QString>> dialogs;
    QObject::connect(&browser, &TWebBrowser::DialogSuppressed, [&](int k, const QString &t) { dialogs.append({k, t}); });
    ASSERT_FALSE(Load(u"/a"_s).isEmpty());
    // Every dialog is reported with kind 1 and its own text, in the order the script calls them.
    const QList<QPair<int, QString>> expected{{1, u"one"_s}, {1, u"two"_s}, {1, u"three"_s}};
    EXPECT_EQ(dialogs, expected);
    // A suppressed confirm returns false and a suppressed prompt returns null, hence "false:null".
    EXPECT_EQ(browser.EvalHelper(u"document.title"_s).toString(), u"false:null"_s);
}

TEST_F(WebBrowserEvents, DownloadsAreRefusedAndNothingIsSaved) {
    TempWorkDir work;
    site.Page(u"/d"_s, "<html><body><a id=get href=\"/file.bin\">get</a></body></html>");
    // The site serves 4096 bytes at this address under the file name "file.bin".
    site.Download(u"/file.bin"_s, QByteArray(4096, 'z'), u"file.bin"_s);
    QStringList refused;
    QObject::connect(&browser, &TWebBrowser::DownloadRefused, [&](const QString &a) { refused << a; });
    ASSERT_FALSE(Load(u"/d"_s).isEmpty());
    browser.ClickElement(TElementRef::ByKey(u"get"_s));
    ASSERT_TRUE(PumpUntil([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused, QStringList{site.Url(u"/file.bin"_s)});
    EXPECT_EQ(browser.LocationUrl(), site.Url(u"/d"_s));
    // Neither the temporary work folder nor the home Downloads folder receives the file.
    EXPECT_TRUE(QDir(work.Path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir::homePath() + u"/Downloads/file.bin"_s));
}

// A page that never answers: the stop ends the navigation without a document-complete.
TEST_F(WebBrowserEvents, StoppedNavigationReportsNothing) {
    site.Hang(u"/never"_s);
    site.Page(u"/p"_s, "<html><body>p</body></html>");
    int completed = 0, failed = 0;
    QObject::connect(&browser, &TWebBrowser::DocumentComplete, [&] { ++completed; });
    QObject::connect(&browser, &TWebBrowser::NavigationFailed, [&] { ++failed; });
    browser.Navigate(site.Url(u"/never"_s));
    // Wait until the request has reached the site, so the navigation is still in flight when Stop
    // is called.
    ASSERT_TRUE(PumpUntil([&] { return site.Hits(u"/never"_s) == 1; }));
    EXPECT_TRUE(browser.Busy());
    browser.Stop();
    // Busy clears once the stop has taken effect.
    ASSERT_TRUE(PumpUntil([&] { return !browser.Busy(); }));
    // The next navigation completes, and only it is reported.
    ASSERT_EQ(Load(u"/p"_s), site.Url(u"/p"_s));
    // The counters run over the whole test. One completion (from "/p") and no failure means the
    // stopped navigation raised neither event.
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(failed, 0);
}

// The bridge ends on its time-out, on stop and on a new navigation, each with its own text.
TEST_F(WebBrowserEvents, BridgeEndsOnTimeoutStopAndNavigation) {
    site.Page(u"/p"_s, "<html><body>p</body></html>");
    site.Hang(u"/never"_s);
    ASSERT_FALSE(Load(u"/p"_s).isEmpty());
    // Each case sets one condition in arrange; expected is a piece of the error text that
    // condition must produce.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString expected;
    };
    const QList<Case> cases{
        {"time-out", [&] { browser.ScriptTimeoutMs = 1; }, u"Нет ответа страницы на команду в течение 1 мс"_s},
        {"stop", [&] { RunFlags().StopRequest = true; }, u"Запрос остановлен пользователем"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both limits are reset before each case, so only the case's own arrange can end the call.
        browser.ScriptTimeoutMs = 30000;
        RunFlags().StopRequest = false;
        c.arrange();
        try {
            // A loop that never ends: only the bridge's own limits end the call.
            browser.EvalHelper(u"(function(){ var t = Date.now(); while (Date.now() - t < 300) {} return 1; })()"_s);
            ADD_FAILURE() << "the call must fail";
        } catch (const VlError &e) {
            EXPECT_TRUE(e.Message().contains(c.expected)) << e.Message().toStdString();
        }
    }
    // Restore both limits, so only the navigation can fail the next read.
    browser.ScriptTimeoutMs = 30000;
    RunFlags().StopRequest = false;
    // A navigation that starts while a read waits fails the read.
    const QString marker = u"vl_nav_"_s;
    // The zero-delay timer queues the navigation on the event loop. The navigation runs while
    // EvalHelper is still waiting for its reply, and that fails the read with its own text.
    QTimer::singleShot(0, &browser, [&] { browser.Navigate(site.Url(u"/never"_s)); });
    try {
        browser.EvalHelper(u"(function(){ var t = Date.now(); while (Date.now() - t < 500) {} return 1; })()"_s);
        ADD_FAILURE() << "the read must fail";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().contains(u"новой навигацией"_s)) << e.Message().toStdString();
    }
    // Stop the navigation to "/never", which the site never answers, so it is not left in flight
    // when the test ends.
    browser.Stop();
}

}  // namespace

namespace {
using namespace Qt::StringLiterals;

// Handlers of document-complete read the page while the event loop runs under them.
TEST_F(WebBrowserTest, PageIsReadInsideTheDocumentCompleteHandler) {
    site.Page(u"/p"_s, "<html><body>inside</body></html>");
    QString text;
    // Wait(20) runs the event loop inside the handler, so the body is read from a nested loop.
    QObject::connect(&browser, &TWebBrowser::DocumentComplete, [&] {
        Wait(20);
        text = browser.BodyText();
    });
    ASSERT_FALSE(Load(u"/p"_s).isEmpty());
    // The second argument raises PumpUntil's limit.
    ASSERT_TRUE(PumpUntil([&] { return !text.isEmpty(); }, 40000));
    EXPECT_EQ(text, u"inside"_s);
    // Also from a queued call.
    text.clear();
    // A queued call reads the page from the event loop itself rather than from a signal handler.
    QMetaObject::invokeMethod(&browser, [&] { text = browser.BodyText(); }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return !text.isEmpty(); }, 40000));
    EXPECT_EQ(text, u"inside"_s);
}
}  // namespace

namespace {

using namespace Qt::StringLiterals;

// Settle detection: a page is taken once nothing in it has happened for the quiet time, never
// before a request of its own is answered, and at the limit when it never comes to rest.
TEST_F(WebBrowserPages, PageIsTakenWhenSettledAndAtTheLimitWhenNot) {
    site.Route(u"/slow"_s, [](const FakeSite::Request &) {
        FakeSite::Response r = FakeSite::Text("answered", "text/plain");
        // The 600 ms delay falls inside the 1500 ms limit but well past the 100 ms quiet time, so
        // a page that asks for it settles only once the answer is in.
        r.DelayMs = 600;
        return r;
    });
    site.Hang(u"/never"_s);
    // "%1" is replaced with the path to ask for; the response text is written into the "o"
    // paragraph when it loads.
    const QByteArray ask = "<script>var x=new XMLHttpRequest();x.open('GET','%1');"
                           "x.onload=function(){document.getElementById('o').textContent=x.responseText;};x.send();</script>";
    struct TCase {
        const char *What;
        QByteArray Page;
        bool Settles;
        QString Text;  // the start of the body's text once taken
    };
    const QList<TCase> cases{
        {"still page", "<html><body><p id=o>still</p></body></html>", true, u"still"_s},
        {"request answered later", "<html><body><p id=o>asked</p>" + QByteArray(ask).replace("%1", "/slow") + "</body></html>",
         true, u"answered"_s},
        {"fetch answered later",
         "<html><body><p id=o>asked</p><script>fetch('/slow').then(function(r){return r.text();})"
         ".then(function(t){document.getElementById('o').textContent=t;});</script></body></html>",
         true, u"answered"_s},
        {"request never answered", "<html><body><p id=o>asked</p>" + QByteArray(ask).replace("%1", "/never") + "</body></html>",
         false, u"asked"_s},
        // (A page without a window gets its timers slowed to one a second; messages are not.)
        {"page changing all the time",
         "<html><body><p id=o>0</p><script>var n=0,last=0,c=new MessageChannel();c.port1.onmessage=function(){"
         "var t=Date.now();if(t-last>20){last=t;document.getElementById('o').textContent='changing '+(++n%2);}"
         "c.port2.postMessage(0);};c.port2.postMessage(0);</script></body></html>",
         false, u"changing"_s},
    };
    // Settle tracking is turned on once, before the first load, and stays on for every case and
    // for the scripts-off load below.
    browser.TrackSettling();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        site.Page(u"/case"_s, c.Page);
        ASSERT_FALSE(Load(u"/case"_s).isEmpty());
        QElapsedTimer t;
        t.start();
        // WaitSettled(1500, 100) waits at most 1500 ms for 100 ms of quiet. It returns true when
        // the page settles and false when the limit is reached.
        EXPECT_EQ(browser.WaitSettled(1500, 100), c.Settles);
        const qint64 took = t.elapsed();
        EXPECT_GE(took, 100);  // never shorter than the quiet time
        if (!c.Settles) EXPECT_GE(took, 1490);  // the limit (the program's clock counts whole milliseconds)
        // The body shows which page was taken. For "request answered later" and "fetch answered
        // later" the answer has already replaced "asked"; when the request is never answered,
        // "asked" is still there.
        EXPECT_TRUE(browser.BodyText().trimmed().startsWith(c.Text)) << browser.BodyText().toStdString();
    }
    // Without scripts nothing in the page can change it: the quiet time is enough.
    browser.SetScriptsEnabled(false);
    site.Page(u"/case"_s, "<html><body><p id=o>still</p></body></html>");
    ASSERT_FALSE(Load(u"/case"_s).isEmpty());
    EXPECT_TRUE(browser.WaitSettled(1500, 100));
}

}  // namespace
