// Script plugins requested through the real engine: a plugin file in the work folder named in
// "Operators.ini", a phone on it in "phones.ini", the engine's browser on fake sites.
#include "PluginTestSupport.h"
#include "TWebBrowser.h"
#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

namespace {

class ScriptPlugin : public PluginWorkFolder {};

// What a script reports becomes the phone's figures: the balance as exact money, texts as
// they are; an unknown name is only marked in the report; two pages plus the report page.
TEST_F(ScriptPlugin, ResponsesBecomeTheRecordAndTheReport) {
    UseScriptPlugin(u"response.Balance = \"12.50\";\r\nresponse.UserName = \"Иван Петров\";\r\n"
                    "response.Min = 30; response.Sec = \"15\"; response.Internet = 1.5;\r\n"
                    "response.Foo = \"x\";\r\nresponse.pages.push(\"<p>один</p>\");\r\nresponse.pages.push(\"<p>два</p>\");\r\n"_s);
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusParsed) << r.ErrorMsg.toStdString() << EngineLog().toStdString();
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.Balance, Money::FromRaw(125000));
    EXPECT_EQ(r.UserName, u"Иван Петров"_s);
    EXPECT_EQ(r.Min, 30);
    EXPECT_EQ(r.Seconds, 15);
    EXPECT_DOUBLE_EQ(r.Internet, 1.5);
    EXPECT_GT(r.LastQueryTime, 0);
    ASSERT_EQ(r.Pages.size(), 3);
    EXPECT_EQ(r.Pages[0], u"<p>один</p>"_s);
    EXPECT_EQ(r.Pages[1], u"<p>два</p>"_s);
    const QString report = r.Pages[2];
    EXPECT_TRUE(report.contains(u"<tr><td><b>Название</b></td><td>Тестовый плагин</td></tr>"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"<tr><td>Balance</td><td>12.50</td><td>&nbsp;</td></tr>"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"<tr><td>UserName</td><td>Иван Петров</td><td>&nbsp;</td></tr>"_s));
    EXPECT_TRUE(report.contains(u"<tr><td>Foo</td><td>x</td><td><font color=\"red\">Неизвестный параметр</font></td></tr>"_s));
    EXPECT_TRUE(report.contains(u"<tr><td>pages[0]</td><td>11 байт</td>"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"<tr><td>pages[1]</td><td>10 байт</td>"_s));
    EXPECT_FALSE(report.contains(u"<td>pages</td>"_s));
    EXPECT_TRUE(boxes.isEmpty());
}

// Login, password and the last request time reach the script as values, whatever they hold:
// quotes, backslashes, "</script>" and line breaks cannot change the script.
TEST_F(ScriptPlugin, RequestValuesAreValuesNotScript) {
    const QString password = u"a\"b'c\\d</script><script>response.Balance=666</script>\r\nx"_s;
    const QString login = u"916\"; response.Balance = 777; //"_s;
    UseScriptPlugin(u"response.AnyString = request.passwValue;\r\nresponse.UserName = request.loginValue;\r\n"
                    "response.TarifPlan = request.lastRequest + \"|\" + request.infoWindowVisible;\r\n"
                    "response.Balance = 1;\r\n"_s,
                    login + u" #02"_s, password);
    IssaArray(1).LastQueryTime = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Balance, Money::FromUnits(1)) << r.ErrorMsg.toStdString();
    EXPECT_EQ(r.AnyString.toStdString(), password.toStdString());
    EXPECT_EQ(r.UserName, login);  // without the duplicate-login suffix, without escapes
    EXPECT_EQ(r.TarifPlan, u"20240305140709|false"_s);

    // Line separators too (a phones file cannot hold them; a request may).
    TJSPlugin plugin;
    plugin.LoadPluginFile(work.File(u"plugin.jsvl"_s));
    TPluginRequest request;
    request.passwValue = u"x\u2028y\u2029z\n\"';"_s;
    TIssa record;
    plugin.RunScript(&session.Browser(), nullptr, nullptr, false, true, true, record, request, nullptr, nullptr);
    EXPECT_EQ(record.AnyString, request.passwValue);
}

// A page that never completes: WaitBrowser(1) gives false after about a second and sets the
// time-out flag; the script goes on and reports.
TEST_F(ScriptPlugin, WaitBrowserTimesOut) {
    site.Hang(u"/never"_s);
    UseScriptPlugin(u"external.Navigate(\"%1\");\r\nvar ok = external.WaitBrowser(1);\r\n"
                    "response.AnyString = ok + \",\" + external.TimeOut();\r\nresponse.Balance = 3;\r\n"_s.arg(
                        site.Url(u"/never"_s)));
    const qint64 ms = Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.AnyString, u"false,true"_s) << r.ErrorMsg.toStdString();
    EXPECT_EQ(r.Balance, Money::FromUnits(3));
    EXPECT_LT(ms, 20000);
}

// A syntax error: with Silent on (the engine) no box is shown and nothing is reported; the
// log names the line. With Silent off the plugin error box shows line and character.
TEST_F(ScriptPlugin, SyntaxErrorSilentAndNotSilent) {
    UseScriptPlugin(u"response.Balance = 5;\r\nvar broken = ;\r\n"_s);
    IssaArray(1).Balance = Money::FromUnits(42);
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Balance, Money::FromUnits(42));  // nothing reported: the previous figures stay
    ASSERT_EQ(r.Pages.size(), 1);                // only the report page
    EXPECT_FALSE(r.Pages[0].contains(u"<tr><td>Balance"_s));
    EXPECT_TRUE(LogText().contains(u"Ошибка плагина \"Тестовый плагин\""_s)) << LogText().toStdString();

    TJSPlugin plugin;
    plugin.LoadPluginFile(work.File(u"plugin.jsvl"_s));
    TIssa record;
    bool stop = false;
    plugin.RunScript(&session.Browser(), &stop, nullptr, false, true, false, record, TPluginRequest(), nullptr, nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"Ошибка: При выполнении плагина произошла ошибка: \r\n"_s)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(u"\r\n\r\nLine: 2\r\nChar: 14\r\nCode: SyntaxError\r\nURL: about:blank"_s))
        << boxes[0].toStdString();
    EXPECT_TRUE(record.Balance.IsZero());
}

// AddResponse needs exactly two arguments: one gives the two-variables error, which the
// script may catch; uncaught, it reaches the error rule.
TEST_F(ScriptPlugin, AddResponseArity) {
    UseScriptPlugin(u"try { external.AddResponse(\"x\"); } catch (e) { response.AnyString = e.message; }\r\n"
                    "try { external.addresponse(\"a\", \"b\", \"c\"); } catch (e) { response.TarifPlan = e.message; }\r\n"
                    "external.AddResponse(\"Balance\", \"99\");\r\nresponse.Balance = 4;\r\n"_s);
    Request();
    const TIssa &r = IssaArray(1);
    const QString text = u"Внутренняя ошибка получения результатов работы плагина. Должно быть две переменных!"_s;
    EXPECT_EQ(r.AnyString, text);
    EXPECT_EQ(r.TarifPlan, text);
    // Outside the collection of results AddResponse records nothing.
    EXPECT_EQ(r.Balance, Money::FromUnits(4));

    TJSPlugin plugin;
    WriteCp1251(work.File(u"arity.jsvl"_s), PluginText(u"external.AddResponse(\"only\");"_s));
    plugin.LoadPluginFile(work.File(u"arity.jsvl"_s));
    TIssa record;
    plugin.RunScript(&session.Browser(), nullptr, nullptr, false, true, false, record, TPluginRequest(), nullptr, nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(text)) << boxes[0].toStdString();
}

// A value that is no number: a box (when not silent) and the log name the variable; that
// field stays as it was, the others are taken.
TEST_F(ScriptPlugin, ValueThatIsNoNumber) {
    WriteCp1251(work.File(u"conv.jsvl"_s),
                PluginText(u"response.Balance = \"двенадцать\"; response.Min = \"7\"; response.SMS = \"1.5\";"_s));
    TJSPlugin plugin;
    plugin.LoadPluginFile(work.File(u"conv.jsvl"_s));
    TIssa record;
    plugin.RunScript(&session.Browser(), nullptr, nullptr, false, true, false, record, TPluginRequest(), nullptr, nullptr);
    EXPECT_TRUE(record.Balance.IsZero());
    EXPECT_EQ(record.Min, 7);
    EXPECT_EQ(record.SMS, 0);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith(u"Ошибка: При получении ответа из плагина по переменной \"Balance\" произошла ошибка: \r\n"_s))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].contains(u"\"SMS\""_s));
}

// A script that never ends is interrupted at the request's time-out: the engine ends the
// request with the time-out text, the previous figures stay, and the program kept serving
// its events the whole time.
TEST_F(ScriptPlugin, EndlessLoopEndsAtTheTimeOut) {
    UseScriptPlugin(u"response.Balance = 5;\r\nvar n = 0;\r\nwhile (true) { n++; }\r\n"_s);
    IssaArray(1).Balance = Money::FromUnits(42);
    session.TimeOutOverrideMs = 1500;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    const qint64 ms = Request();
    tick.stop();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusFailed);
    EXPECT_TRUE(r.ErrorMsg.contains(u"TimeOut: Нет информации о балансе в течение 3 минут"_s)) << r.ErrorMsg.toStdString();
    EXPECT_EQ(r.Balance, Money::FromUnits(42));
    EXPECT_LT(ms, 15000);
    EXPECT_GE(ticks, 15) << "the program's events were not served while the script looped";
    EXPECT_TRUE(LogText().contains(u"прерван"_s));

    // The stop command ends it the same way.
    session.TimeOutOverrideMs = 60000;
    QTimer::singleShot(700, [] { RunFlags().StopRequest = true; });
    const qint64 stopped = Request();
    EXPECT_LT(stopped, 15000);
    EXPECT_TRUE(IssaArray(1).ErrorMsg.contains(u"Запрос остановлен пользователем"_s)) << IssaArray(1).ErrorMsg.toStdString();
}

// "document" is the working browser's current page, also after navigations; an element
// taken from an earlier page is refused with a clear error; page functions can be called.
TEST_F(ScriptPlugin, DocumentFollowsTheLivePage) {
    site.Page(u"/a"_s, "<html><head><title>A</title><script>function twice(x){return x*2;}</script></head>"
                       "<body><b id=\"v\">первая</b><form id=\"f\" action=\"/b\" method=\"post\">"
                       "<input name=\"q\" id=\"q\"></form></body></html>",
              "text/html; charset=utf-8");
    site.Route(u"/b"_s, [](const FakeSite::Request &r) {
        return FakeSite::Html(ToCp1251(u"<html><head><title>B</title></head><body><i id=\"got\">%1</i></body></html>"_s.arg(
            r.FormValue(u"q"_s).toHtmlEscaped())));
    });
    UseScriptPlugin(u"var d = document;\r\n"
                    "external.Navigate(\"%1\"); external.WaitBrowser(20);\r\n"
                    "var v = document.getElementById(\"v\");\r\n"
                    "response.UserName = d.title + \":\" + v.innerText + \":\" + document.parentWindow.twice(21);\r\n"
                    "document.getElementById(\"q\").value = \"з\\\"на'чение&\";\r\n"
                    "document.forms[0].submit(); external.WaitBrowser(20);\r\n"
                    "response.TarifPlan = d.title + \":\" + document.getElementById(\"got\").innerText;\r\n"
                    "try { v.innerText; response.AnyString = \"no error\"; } catch (e) { response.AnyString = e.message; }\r\n"
                    "response.BlockStatus = external.Location() + \"|\" + (external.Source().indexOf(\"<title>B</title>\") >= 0);\r\n"
                    "response.Balance = 1;\r\n"_s.arg(site.Url(u"/a"_s)));
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.UserName, u"A:первая:42"_s) << r.ErrorMsg.toStdString() << LogText().toStdString();
    EXPECT_EQ(r.TarifPlan, u"B:з\"на'чение&"_s);
    EXPECT_TRUE(r.AnyString.contains(u"браузер перешёл на другую страницу"_s)) << r.AnyString.toStdString();
    EXPECT_EQ(r.BlockStatus, site.Url(u"/b"_s) + u"|true"_s);
}

// getXmlHttp: requests beside the browser with the browser's cookies; the user agent a
// plugin sets is the engine's again after the request; ShowMessage reaches the message
// window; ActiveX objects give a clear script error.
TEST_F(ScriptPlugin, XmlHttpUserAgentMessageAndActiveX) {
    site.Route(u"/in"_s, [](const FakeSite::Request &) {
        FakeSite::Response resp = FakeSite::Html("<html><body>signed in</body></html>");
        resp.SetCookie("sid=s3cr3t");
        return resp;
    });
    site.Route(u"/api"_s, [](const FakeSite::Request &r) {
        FakeSite::Response resp =
            FakeSite::Text("{\"sid\":\"" + r.CookieValue("sid") + "\",\"ua\":\"" + r.Header("user-agent") + "\"}",
                           "application/json; charset=utf-8");
        resp.SetCookie("late=1");
        return resp;
    });
    site.Route(u"/cookies"_s, [](const FakeSite::Request &r) {
        return FakeSite::Html("<html><body id=\"c\">" + r.Header("cookie") + "</body></html>");
    });
    UseScriptPlugin(u"external.userAgent(\"PluginAgent/1.0\");\r\n"
                    "external.Navigate(\"%1\"); external.WaitBrowser(20);\r\n"
                    "var x = external.GetXmlHttp(); x.open(\"GET\", \"/api\", false); x.send(null);\r\n"
                    "var j = JSON.parse(x.responseText);\r\n"
                    "response.UserName = x.status + \":\" + j.sid + \":\" + j.ua;\r\n"
                    "external.Navigate(\"%2\"); external.WaitBrowser(20);\r\n"
                    "response.TarifPlan = document.getElementById(\"c\").innerText;\r\n"
                    "try { external.newActiveXObject(\"Msxml2.XMLHTTP\"); } catch (e) { response.AnyString = e.message; }\r\n"
                    "external.ShowMessage(\"<b>Привет</b>\", 320, 240);\r\n"
                    "response.Balance = 1;\r\n"_s.arg(site.Url(u"/in"_s), site.Url(u"/cookies"_s)));
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.UserName, u"200:s3cr3t:PluginAgent/1.0"_s) << r.ErrorMsg.toStdString() << LogText().toStdString();
    // The cookie the XML HTTP reply set went back to the browser.
    EXPECT_TRUE(r.TarifPlan.contains(u"late=1"_s)) << r.TarifPlan.toStdString();
    EXPECT_TRUE(r.AnyString.contains(u"ActiveX"_s)) << r.AnyString.toStdString();
    EXPECT_EQ(messages, QStringList{u"<b>Привет</b> -1,-1 320x240"_s});
    EXPECT_EQ(TWebBrowser::SessionProfile()->httpUserAgent(), TWebBrowser::DefaultUserAgent());
}

// The rest of the interface: Sleep waits, frames can be switched off and on, the page's
// texts, the code-page helpers, the flags, the log file of a plugin.
TEST_F(ScriptPlugin, SleepFramesTextsAndHelpers) {
    site.Page(u"/framed"_s, "<html><body><p id=\"p\">main</p><iframe src=\"/frame\"></iframe></body></html>");
    site.Page(u"/frame"_s, "<html><body>inner</body></html>");
    const QString logFile = QCoreApplication::applicationDirPath() + u"/PluginSaveToLogFile.txt"_s;
    QFile::remove(logFile);
    UseScriptPlugin(u"var t0 = Date.now(); external.Sleep(300); var slept = Date.now() - t0;\r\n"
                    "var off = external.EnableFrames(false);\r\n"
                    "external.Navigate(\"%1\"); external.WaitBrowser(20);\r\n"
                    "response.SMS = slept >= 290 ? 1 : 0;\r\n"
                    "response.UserName = off + \",\" + external.enableframes() + \",\" + external.IsDebugMode() + \",\" + "
                    "external.Canceled() + \",\" + external.TimeOut();\r\n"
                    "response.TarifPlan = external.innerText().replace(/\\s+/g, \" \").trim() + \"|\" + "
                    "(external.outerHTML().indexOf('id=\"p\"') >= 0 || external.outerHTML().indexOf('id=p') >= 0);\r\n"
                    "response.AnyString = external.Utf8ToAnsi(external.AnsiToUtf8(\"Привет, ИЙ\")) + \"|\" + "
                    "external.AnsiToUtf8(\"Ж\").length;\r\n"
                    "external.EnableFrames(true); external.Navigate(\"%1\"); external.WaitBrowser(20);\r\n"
                    "external.SaveStrToLogFile(\"запись плагина\");\r\n"
                    "response.Balance = 1;\r\n"_s.arg(site.Url(u"/framed"_s)));
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.SMS, 1) << r.ErrorMsg.toStdString() << LogText().toStdString();
    EXPECT_EQ(r.UserName, u"false,false,false,false,false"_s);
    EXPECT_EQ(r.TarifPlan, u"main|true"_s);
    EXPECT_EQ(r.AnyString, u"Привет, ИЙ|2"_s);
    // The frame was asked for only after frames were switched on again.
    EXPECT_EQ(site.Hits(u"/framed"_s), 2);
    EXPECT_EQ(site.Hits(u"/frame"_s), 1);
    EXPECT_EQ(ReadText(logFile), u"запись плагина"_s);
    QFile::remove(logFile);
}

// SetTimeOut restarts the request's time-out: a script that loops after setting one second
// ends after about a second, not at the request's own limit.
TEST_F(ScriptPlugin, SetTimeOutRestartsTheRequestTimer) {
    UseScriptPlugin(u"external.SetTimeOut(1);\r\nwhile (true) {}\r\n"_s);
    session.TimeOutOverrideMs = 120000;
    const qint64 ms = Request();
    EXPECT_LT(ms, 15000);
    EXPECT_TRUE(IssaArray(1).ErrorMsg.contains(u"TimeOut:"_s)) << IssaArray(1).ErrorMsg.toStdString();
}

// A page that opens a new window: the address is shown in the working browser itself.
// The empty page the run starts on is a document too.
TEST_F(ScriptPlugin, NewWindowOpensInPlace) {
    site.Page(u"/opener"_s, "<html><body><a id=\"a\" href=\"/popup\" target=\"_blank\">open</a></body></html>");
    site.Page(u"/popup"_s, "<html><head><title>Popup</title></head><body>popup</body></html>");
    UseScriptPlugin(u"response.LicSchet = document.URL + \"|\" + document.body.innerHTML;\r\n"
                    "external.Navigate(\"%1\"); external.WaitBrowser(20);\r\n"
                    "document.getElementById(\"a\").click(); external.WaitBrowser(20);\r\n"
                    "response.UserName = document.title + \"|\" + external.Location();\r\n"
                    "response.Balance = 1;\r\n"_s.arg(site.Url(u"/opener"_s)));
    const qint64 ms = Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.LicSchet, u"about:blank|"_s) << r.ErrorMsg.toStdString() << LogText().toStdString();
    EXPECT_EQ(r.UserName, u"Popup|"_s + site.Url(u"/popup"_s));
    EXPECT_LT(ms, 20000);
}

// A plugin file without an empty line has no body: running it reports nothing.
TEST_F(ScriptPlugin, FileWithoutEmptyLineHasNoBody) {
    WriteCp1251(work.File(u"nobody.jsvl"_s), u"// FullName : Без тела\r\n// ShortName : NoBody\r\nresponse.Balance = 9;\r\n"_s);
    TJSPlugin plugin;
    plugin.LoadPluginFile(work.File(u"nobody.jsvl"_s));
    EXPECT_TRUE(plugin.Body.isEmpty());
    TIssa record;
    QStringList reports;
    PluginHooks().ShowReport = [&](const QString &html, QObject *) { reports << html; };
    plugin.RunScript(&session.Browser(), nullptr, nullptr, true, true, false, record, TPluginRequest(), nullptr, nullptr);
    EXPECT_TRUE(record.Balance.IsZero());
    ASSERT_EQ(record.Pages.size(), 1);
    EXPECT_TRUE(boxes.isEmpty());
    // Shown to the user when asked for and not silent (a test run of the plugin editor).
    EXPECT_EQ(reports, QStringList{record.Pages[0]});
    plugin.RunScript(&session.Browser(), nullptr, nullptr, true, true, true, record, TPluginRequest(), nullptr, nullptr);
    EXPECT_EQ(reports.size(), 1);
}

}  // namespace
