// The built-in web server answering real HTTP requests on 127.0.0.1.
#include "Errors.h"
#include "InfoPage.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "WWWModule.h"
#include "Win1251.h"
#include "WwwServer.h"
#include "WwwTestClient.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// The opening bytes of every sign-in page: an XML declaration naming windows-1251, then <html>,
// with CRLF line ends. Tests use it to recognise a sign-in reply without comparing the whole body.
const QByteArray kSignInStart = "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n<html>\r\n";
// The tests treat this substring's presence as proof that the info page was served, and its
// absence as proof that it was not.
const QByteArray kTableMark = "<table id=\"InfoTable\"";
// The Content-Type the server sends for HTML pages; kXml below is the one for the info.xml path.
// Both name windows-1251 because bodies go out in that charset.
const QByteArray kHtml = "text/html; charset=windows-1251";
const QByteArray kXml = "text/xml; charset=windows-1251";

// Pages are built as QString but sent in Windows-1251, so expected bodies are converted the same
// way before a byte-for-byte comparison.
QByteArray Cp(const QString &s) { return ToCp1251(s); }

// Each test gets a fresh server that listens on a port chosen by the system. The password is "abc"
// and record 1 holds the values the page checks look for.
class WWWTest : public ::testing::Test {
protected:
    // Settings are written before Configure because Configure reads them. ASSERT_NE stops the test
    // if no port was bound.
    void SetUp() override {
        ::Setup().SetChecked(TSetting::cbWWWEnabled, true);
        ::Setup().SetText(TSetting::edWWWPort, QStringLiteral("0"));
        ::Setup().SetText(TSetting::edWWWPassword, QStringLiteral("abc"));
        ::Setup().SetChecked(TSetting::cbMarkIfBalance, false);
        ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, false);
        PhonePointer(1).Monitor = true;
        TIssa &r = IssaArray(1);
        // The alias carries markup and quotes and the user name an ampersand, so
        // HostileAliasesAreShownAsText can check that each is escaped.
        r.Alias = QStringLiteral("<script>alert(\"x\")</script>");
        r.UserName = QStringLiteral("Иванов & сын");
        // 12.5 is the balance the snapshot tests look for before changing it to 7.25.
        r.Balance = Money::FromDouble(12.5);
        r.LastQueryTime = EncodeDateTime(2024, 1, 2, 3, 4, 5);
        r.Success = true;
        // Port "0" lets the system pick the port, so it is read back only after Configure has
        // bound it.
        www.Configure();
        port = www.Port();
        ASSERT_NE(port, 0);
    }
    QByteArray HostLine() const { return "127.0.0.1:" + QByteArray::number(port); }

    // Members are destroyed in reverse order, so www goes before the temporary directory it may
    // write into.
    TempWorkDir dir;
    TdmWWW www;
    // Tests that call Configure again must refresh this, since a new bind can give a different
    // port.
    quint16 port = 0;
};

// Every reply carries these three headers, error replies included (the bad-request test calls this
// too).
void ExpectCommonHeaders(const THttpReply &r) {
    EXPECT_EQ(r.Header("Server"), QByteArray("Vellora 16.17.test"));
    EXPECT_EQ(r.Header("Cache-Control"), QByteArray("no-store"));
    EXPECT_EQ(r.Header("Referrer-Policy"), QByteArray("no-referrer"));
}

}  // namespace

TEST_F(WWWTest, GetRootReturnsTheSignInForm) {
    const THttpReply r = TWwwTestClient::Get(port, "/");
    ASSERT_TRUE(r.Complete);
    EXPECT_EQ(r.Status, 200);
    ExpectCommonHeaders(r);
    EXPECT_EQ(r.Header("Content-Type"), kHtml);
    // The body must match exactly, with no message. The <font> check below confirms that the
    // message element only appears when there is a message.
    EXPECT_EQ(r.Body, Cp(BuildSignInPage(QString())));
    // The form posts back to wherever the page came from.
    EXPECT_TRUE(r.Body.contains("<form action=\"/\" method=\"POST\">\r\n"));
    EXPECT_FALSE(r.Body.contains("<font"));
}

// Only the exact password opens the table. Each failing body below gets the sign-in form carrying
// the wrong-password message.
TEST_F(WWWTest, PostedPasswordRightGivesTableWrongGivesFormWithMessage) {
    const THttpReply ok = TWwwTestClient::Post(port, "/", "passw=abc");
    ASSERT_TRUE(ok.Complete);
    EXPECT_EQ(ok.Status, 200);
    ExpectCommonHeaders(ok);
    EXPECT_EQ(ok.Body, Cp(BuildInfoPage()));
    EXPECT_EQ(ok.Header("Content-Type"), kHtml);

    // The failing bodies are: one character off, a prefix, one character too long, an empty value,
    // the right value under another field name, and no body at all.
    for (const QByteArray &body : {QByteArray("passw=abd"), QByteArray("passw=ab"), QByteArray("passw=abcd"),
                                   QByteArray("passw="), QByteArray("other=abc"), QByteArray()}) {
        const THttpReply bad = TWwwTestClient::Post(port, "/", body);
        ASSERT_TRUE(bad.Complete) << body.constData();
        EXPECT_EQ(bad.Body, Cp(BuildSignInPage(QStringLiteral("Неправильный пароль!"))))
            << body.constData();
        // The message sits in a red, smaller font element on its own CRLF-terminated line.
        EXPECT_TRUE(bad.Body.contains(Cp(u"  <font color=\"#FF0000\" size=\"-1\">Неправильный пароль!</font><br />\r\n"_qs)));
    }
}

// A password with Cyrillic letters and a space must work both posted and in the path. Configure is
// rerun so the new password takes effect, and the port is refreshed.
TEST_F(WWWTest, PostFromARealClientWithCyrillicPassword) {
    ::Setup().SetText(TSetting::edWWWPassword, QStringLiteral("пароль 1"));
    www.Configure();
    port = www.Port();
    QNetworkAccessManager nam;
    // The sign-in form posts in the page's charset (Windows-1251).
    const QByteArray form = "passw=" + Cp(QStringLiteral("пароль 1")).toPercentEncoding();
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    QNetworkReply *reply = nam.post(req, form);
    // The local event loop runs this thread's events until the reply finishes. As later tests
    // show, the page is built on this thread, so a blocking wait would stall it.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), Cp(BuildInfoPage()));
    EXPECT_EQ(reply->rawHeader("Cache-Control"), QByteArray("no-store"));
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), kHtml);
    reply->deleteLater();
    // A browser's address bar sends the path in UTF-8.
    const THttpReply byPath = TWwwTestClient::Get(port, "/" + QStringLiteral("пароль 1").toUtf8().toPercentEncoding() + "/");
    EXPECT_TRUE(byPath.Body.contains(kTableMark));
}

// One GET case: the path, whether the info page is expected (otherwise the wrong-address form),
// and the expected Content-Type.
struct TPathCase {
    const char *Path;
    bool Table;
    QByteArray ContentType;
};

// Reuses WWWTest's SetUp, so every case runs against password "abc".
class WWWPathTest : public WWWTest, public ::testing::WithParamInterface<TPathCase> {};

TEST_P(WWWPathTest, GetPath) {
    const TPathCase &c = GetParam();
    const THttpReply r = TWwwTestClient::Get(port, c.Path);
    ASSERT_TRUE(r.Complete);
    EXPECT_EQ(r.Status, 200);
    ExpectCommonHeaders(r);
    EXPECT_EQ(r.Header("Content-Type"), c.ContentType);
    if (c.Table) {
        EXPECT_EQ(r.Body, Cp(BuildInfoPage()));
    } else {
        // A wrong address is still answered with status 200: the sign-in form carrying the
        // wrong-address message.
        EXPECT_EQ(r.Body, Cp(BuildSignInPage(QStringLiteral("Неправильный адрес!"))));
    }
}

// The password must be the whole first segment and be followed by a slash. Anything after that
// slash, a query included, still opens the table. "info.xml" in any letter case selects XML, even
// when the password is wrong. "%61" decodes to "a", and the comparison is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Paths, WWWPathTest,
                         ::testing::Values(TPathCase{"/abc/", true, kHtml},
                                           TPathCase{"/abc/info.xml", true, kXml},
                                           TPathCase{"/abc/INFO.XML", true, kXml},
                                           TPathCase{"/abc/x/y.htm?z=1", true, kHtml},
                                           TPathCase{"/%61bc/", true, kHtml},
                                           TPathCase{"/abd/", false, kHtml},
                                           TPathCase{"/abd/info.xml", false, kXml},
                                           TPathCase{"/abc", false, kHtml},
                                           TPathCase{"/ab/c/", false, kHtml},
                                           TPathCase{"/ABC/", false, kHtml},
                                           TPathCase{"//", false, kHtml},
                                           TPathCase{"/x/abc/", false, kHtml}));

// With an empty password, the path "//" is an empty first segment followed by a slash and opens
// the table. "/" alone still gives the form.
TEST_F(WWWTest, EmptyPasswordOpensTheTableAtDoubleSlash) {
    ::Setup().SetText(TSetting::edWWWPassword, QString());
    www.Configure();
    port = www.Port();
    EXPECT_EQ(TWwwTestClient::Get(port, "//").Body, Cp(BuildInfoPage()));
    EXPECT_EQ(TWwwTestClient::Get(port, "/").Body, Cp(BuildSignInPage(QString())));
}

// A slash inside the password is matched as part of it: the whole "a/b" must be followed by a
// slash, and the prefix "/a/" is not enough.
TEST_F(WWWTest, PasswordWithSlashInPath) {
    ::Setup().SetText(TSetting::edWWWPassword, QStringLiteral("a/b"));
    www.Configure();
    port = www.Port();
    EXPECT_TRUE(TWwwTestClient::Get(port, "/a/b/").Body.contains(kTableMark));
    EXPECT_FALSE(TWwwTestClient::Get(port, "/a/").Body.contains(kTableMark));
}

// A query on the root is not a sign-in; the password is only read from a POST body.
TEST_F(WWWTest, GetRootWithQueryIsTheSignInForm) {
    const THttpReply r = TWwwTestClient::Get(port, "/?passw=abc");
    EXPECT_EQ(r.Body, Cp(BuildSignInPage(QString())));
}

// <, >, quotes and & in record fields come out as entities, so no markup from the records reaches
// the page.
TEST_F(WWWTest, HostileAliasesAreShownAsText) {
    const THttpReply r = TWwwTestClient::Get(port, "/abc/");
    ASSERT_TRUE(r.Complete);
    EXPECT_FALSE(r.Body.contains("<script>"));
    EXPECT_TRUE(r.Body.contains("      <td id=\"Alias\">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;</td>\r\n"));
    EXPECT_TRUE(r.Body.contains(Cp(u"      <td id=\"UserName\">Иванов &amp; сын</td>\r\n"_qs)));
}

// The Host value is never echoed: the form's action is always "/" and no request header text
// appears in the body.
TEST_F(WWWTest, HostHeaderNeverReachesTheForm) {
    // Whatever host the client names, or none, the form is the same and posts to "/".
    for (const QByteArray &request :
         {QByteArray("GET / HTTP/1.1\r\nHost: x\"><script>alert(1)</script>\r\nConnection: close\r\n\r\n"),
          QByteArray("GET / HTTP/1.1\r\nHost: evil.example:81\r\nConnection: close\r\n\r\n"),
          QByteArray("GET / HTTP/1.0\r\n\r\n")}) {
        const THttpReply r = TWwwTestClient::Request(port, request);
        ASSERT_TRUE(r.Complete) << request.constData();
        EXPECT_EQ(r.Body, Cp(BuildSignInPage(QString()))) << request.constData();
        EXPECT_FALSE(r.Body.contains("script")) << request.constData();
        EXPECT_FALSE(r.Body.contains("evil")) << request.constData();
    }
    // An HTTP/1.0 request without keep-alive ends with the server closing the connection or
    // announcing Connection: close.
    const THttpReply old = TWwwTestClient::Request(port, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(old.Closed || old.Header("Connection") == "close");
}

TEST_F(WWWTest, PageFollowsTheRecordsOfTheMoment) {
    // Timeouts are changed on the server's own thread. A page age of 0 forbids reusing any page
    // built before a request arrived.
    RunOnServerThread(www.Server(), [s = www.Server()] {
        TWwwServerTimeouts t;
        t.MaxPageAgeMs = 0;  // every request waits for a page built after it arrived
        s->SetTimeouts(t);
    });
    EXPECT_TRUE(TWwwTestClient::Get(port, "/abc/").Body.contains("<td id=\"Balance\">12.5</td>"));
    // Changing the record between the two requests must show in the second page, since no snapshot
    // may be reused.
    IssaArray(1).Balance = Money::FromDouble(7.25);
    EXPECT_TRUE(TWwwTestClient::Get(port, "/abc/").Body.contains("<td id=\"Balance\">7.25</td>"));
}

TEST_F(WWWTest, RecentPageIsServedFromItsSnapshot) {
    // Both limits are 600000 ms (ten minutes), so within the test the first built page is reused
    // for every request.
    RunOnServerThread(www.Server(), [s = www.Server()] {
        TWwwServerTimeouts t;
        t.MaxPageAgeMs = 600000;
        t.MinBuildIntervalMs = 600000;
        s->SetTimeouts(t);
    });
    const QByteArray before = TWwwTestClient::Get(port, "/abc/").Body;
    EXPECT_TRUE(before.contains("<td id=\"Balance\">12.5</td>"));
    IssaArray(1).Balance = Money::FromDouble(7.25);
    // The balance changed, yet the bytes are identical, so the page came from the snapshot.
    EXPECT_EQ(TWwwTestClient::Get(port, "/abc/").Body, before);
    // Saving the settings starts afresh.
    www.Configure();
    port = www.Port();
    EXPECT_TRUE(TWwwTestClient::Get(port, "/abc/").Body.contains("<td id=\"Balance\">7.25</td>"));
}

TEST_F(WWWTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
    TWwwTestClient c(port);
    ASSERT_TRUE(c.Connect());
    const QByteArray host = "Host: " + HostLine() + "\r\n";
    // Three requests go in one write. The POST's Content-Length of 9 is the length of "passw=abc",
    // so the server must split them at the right boundaries and answer in order.
    c.Send("GET /abc/ HTTP/1.1\r\n" + host + "\r\nGET / HTTP/1.1\r\n" + host + "\r\nPOST / HTTP/1.1\r\n" + host +
           "Content-Length: 9\r\n\r\npassw=abc");
    const THttpReply a = c.Receive(), b = c.Receive(), d = c.Receive();
    EXPECT_TRUE(a.Body.contains(kTableMark));
    EXPECT_EQ(a.Header("Connection"), QByteArray("keep-alive"));
    EXPECT_TRUE(b.Body.startsWith(kSignInStart));
    EXPECT_FALSE(b.Body.contains(kTableMark));
    EXPECT_TRUE(d.Body.contains(kTableMark));
    // Three answers on one HTTP/1.1 connection, with no Connection: close asked for, must leave
    // the connection open.
    EXPECT_FALSE(d.Closed);
}

// Thirty connections ask for the table at the same moment; each must receive the complete page.
TEST_F(WWWTest, ManyConcurrentRequestsShareBuildsAndAllGetThePage) {
    std::vector<std::unique_ptr<TWwwTestClient>> clients;
    for (int i = 0; i < 30; ++i) {
        clients.push_back(std::make_unique<TWwwTestClient>(port));
        ASSERT_TRUE(clients.back()->Connect());
    }
    for (auto &c : clients) c->Send("GET /abc/ HTTP/1.1\r\nHost: h\r\n\r\n");
    const QByteArray page = Cp(BuildInfoPage());
    for (auto &c : clients) EXPECT_EQ(c->Receive().Body, page);
}

TEST_F(WWWTest, HeadAnswersWithoutBody) {
    TWwwTestClient c(port);
    ASSERT_TRUE(c.Connect());
    ::Setup().SetText(TSetting::edWWWPassword, QString());
    c.Send("HEAD / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    const THttpReply r = c.Receive(10000, true);
    ASSERT_TRUE(r.Complete);
    EXPECT_EQ(r.Status, 200);
    // A HEAD reply has no body yet announces the length a GET would get. An empty Leftover after
    // closing shows no body bytes followed the headers.
    EXPECT_TRUE(r.Body.isEmpty());
    EXPECT_GT(r.Header("Content-Length").toInt(), 0);
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_TRUE(c.Leftover().isEmpty());
}

// The server must send the interim 100 status before the body is sent; only then does the client
// send the body and get the final page.
TEST_F(WWWTest, ExpectContinueIsAnswered) {
    TWwwTestClient c(port);
    ASSERT_TRUE(c.Connect());
    c.Send("POST / HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 9\r\n\r\n");
    const THttpReply cont = c.Receive(10000, false, true);
    EXPECT_EQ(cont.Status, 100);
    c.Send("passw=abc");
    EXPECT_TRUE(c.Receive().Body.contains(kTableMark));
}

// Name labels the generated test and its failure messages; Status is the error code the raw
// Request must produce.
struct TBadRequestCase {
    const char *Name;
    QByteArray Request;
    int Status;
};

class WWWBadRequestTest : public WWWTest, public ::testing::WithParamInterface<TBadRequestCase> {};

// Each malformed request gets its error status and Connection: close, then the server closes the
// connection. A fresh request afterwards shows that serving goes on.
TEST_P(WWWBadRequestTest, AnsweredWithAnErrorAndClosed) {
    const TBadRequestCase &c = GetParam();
    TWwwTestClient client(port);
    ASSERT_TRUE(client.Connect());
    client.Send(c.Request);
    const THttpReply r = client.Receive();
    ASSERT_TRUE(r.Complete) << c.Name;
    EXPECT_EQ(r.Status, c.Status) << c.Name;
    EXPECT_EQ(r.Header("Connection"), QByteArray("close"));
    ExpectCommonHeaders(r);
    EXPECT_TRUE(client.WaitClosed()) << c.Name;
    // The server is still serving.
    EXPECT_TRUE(TWwwTestClient::Get(port, "/").Body.startsWith(kSignInStart));
}

// 505 is for an unsupported version, 501 for chunked bodies and 413 when the announced length is
// too big (9 bytes pass, 70000 do not). 431 is for oversized headers, even when the header block
// never ends. LF-only line ends, folded lines, duplicate Content-Length or Host, and a negative
// length give 400.
INSTANTIATE_TEST_SUITE_P(
    Malformed, WWWBadRequestTest,
    ::testing::Values(
        TBadRequestCase{"Garbage", "hello there\r\n\r\n", 400},
        TBadRequestCase{"NoVersion", "GET /\r\n\r\n", 400},
        TBadRequestCase{"BadVersion", "GET / HTTP/2.0\r\n\r\n", 505},
        TBadRequestCase{"BadTarget", "GET abc HTTP/1.1\r\n\r\n", 400},
        TBadRequestCase{"BadHeader", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400},
        TBadRequestCase{"FoldedHeader", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400},
        TBadRequestCase{"BareLf", "GET / HTTP/1.1\nHost: h\n\n\r\n\r\n", 400},
        TBadRequestCase{"BadLength", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
        TBadRequestCase{"TwoLengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        TBadRequestCase{"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        TBadRequestCase{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 501},
        TBadRequestCase{"HugeBodyAnnounced", "POST / HTTP/1.1\r\nContent-Length: 10000000000\r\n\r\npassw=", 413},
        TBadRequestCase{"BodyOverLimit", "POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", 413},
        TBadRequestCase{"HugeHeaders", "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n", 431},
        TBadRequestCase{"EndlessHeaders", "GET / HTTP/1.1\r\nX: " + QByteArray(40000, 'a'), 431}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(WWWTest, SlowClientIsCutOffAfterTheRequestTimeout) {
    // With both request timeouts at 300 ms, a request whose headers never end gets a 408 and the
    // connection is closed.
    RunOnServerThread(www.Server(), [s = www.Server()] {
        TWwwServerTimeouts t;
        t.FirstRequestMs = 300;
        t.RequestMs = 300;
        s->SetTimeouts(t);
    });
    TWwwTestClient c(port);
    ASSERT_TRUE(c.Connect());
    c.Send("GET /abc/ HTTP/1.1\r\nHost: h\r\n");  // the request never ends
    const THttpReply r = c.Receive(10000);
    EXPECT_EQ(r.Status, 408);
    EXPECT_TRUE(c.WaitClosed());
}

TEST_F(WWWTest, IdleConnectionIsClosed) {
    // A connection idle before its first request, or after an answer, is closed once its timeout
    // runs out. An empty Leftover shows nothing is sent at that close.
    RunOnServerThread(www.Server(), [s = www.Server()] {
        TWwwServerTimeouts t;
        t.FirstRequestMs = 300;
        t.IdleMs = 300;
        s->SetTimeouts(t);
    });
    // A new connection that never sends a request.
    TWwwTestClient c(port);
    ASSERT_TRUE(c.Connect());
    EXPECT_TRUE(c.WaitClosed(10000));
    EXPECT_TRUE(c.Leftover().isEmpty());
    // A kept-alive connection after its answer.
    TWwwTestClient k(port);
    ASSERT_TRUE(k.Connect());
    k.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(k.Receive().Status, 200);
    EXPECT_TRUE(k.WaitClosed(10000));
    EXPECT_TRUE(k.Leftover().isEmpty());
}

// The first request's time is counted from the connection, so the steady trickle of header lines
// does not extend it. The bound 1400 allows slack below the 1500 ms setting.
TEST_F(WWWTest, FirstRequestHasItsTimeFromTheConnectionOn) {
    RunOnServerThread(www.Server(), [s = www.Server()] {
        TWwwServerTimeouts t;
        t.FirstRequestMs = 1500;
        s->SetTimeouts(t);
    });
    // A header line every 200 ms keeps the request going, but not past the time allowed.
    TWwwTestClient c(port);
    ASSERT_TRUE(c.Connect());
    QElapsedTimer since;
    since.start();
    c.Send("GET / HTTP/1.1\r\n");
    THttpReply r;
    while (!r.Complete && since.elapsed() < 10000) {
        c.Send("X-Wait: a\r\n");
        r = c.Receive(200);
    }
    EXPECT_EQ(r.Status, 408);
    EXPECT_GE(since.elapsed(), 1400);
    EXPECT_TRUE(c.WaitClosed());
}

TEST_F(WWWTest, AtTheLimitTheOldestIdleConnectionMakesRoom) {
    // With room for two connections, a third one closes the oldest idle connection (a) and b keeps
    // working.
    RunOnServerThread(www.Server(), [s = www.Server()] { s->SetMaxConnections(2); });
    TWwwTestClient a(port), b(port), c(port);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(b.Connect());
    // Both are known to the server before the third arrives; a is the older.
    a.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(a.Receive().Status, 200);
    b.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(b.Receive().Status, 200);
    ASSERT_TRUE(c.Connect());
    c.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(c.Receive().Status, 200);
    EXPECT_TRUE(a.WaitClosed());
    b.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(b.Receive().Status, 200);
}

TEST_F(WWWTest, AtTheLimitABusyConnectionKeepsItsPlace) {
    RunOnServerThread(www.Server(), [s = www.Server()] { s->SetMaxConnections(1); });
    // PageWanted is counted with a direct connection, so the count rises on the server thread
    // itself. This thread is not running events, so it cannot answer the page request.
    std::atomic<int> builds{0};
    const QMetaObject::Connection counting = QObject::connect(
        www.Server(), &TWwwServer::PageWanted, www.Server(), [&builds] { ++builds; }, Qt::DirectConnection);
    // This (the UI) thread does not run its events, so the page it is asked for waits.
    QTcpSocket busy;
    busy.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(busy.waitForConnected(5000));
    busy.write("GET /abc/ HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(busy.waitForBytesWritten(5000));
    // Waits up to 5 s (500 x 10 ms) for the build request.
    for (int i = 0; i < 500 && builds == 0; ++i) QThread::msleep(10);
    ASSERT_EQ(builds, 1);
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(late.waitForConnected(5000));
    late.write("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    // At the limit of one, the only connection is busy, so it is not closed for the newcomer. The
    // late connection gets no bytes and is closed instead.
    EXPECT_FALSE(late.waitForReadyRead(3000) && late.bytesAvailable() > 0);
    EXPECT_EQ(late.state(), QAbstractSocket::UnconnectedState);
    // The busy one gets its page.
    QByteArray raw = busy.readAll();
    THttpReply r;
    QElapsedTimer waited;
    waited.start();
    // processEvents lets this thread build the wanted page, after which the busy connection
    // receives it.
    while (!TakeHttpReply(raw, r) && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);  // builds the page
        busy.waitForReadyRead(20);
        raw += busy.readAll();
    }
    EXPECT_TRUE(r.Body.contains(kTableMark));
    // The lambda captures the local counter by reference, so it is disconnected before the counter
    // goes out of scope.
    QObject::disconnect(counting);
}

// Disabled, the server stops listening, reports port 0 and the old port refuses connections.
TEST_F(WWWTest, ServerIsOffWhenDisabled) {
    ::Setup().SetChecked(TSetting::cbWWWEnabled, false);
    www.Configure();
    EXPECT_FALSE(www.IsListening());
    EXPECT_EQ(www.Port(), 0);
    TWwwTestClient c(port);
    c.Socket().connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(c.Socket().waitForConnected(2000));
}

// The probe takes a free port from the system and releases it, so the new setting names a port
// that was just free.
TEST_F(WWWTest, MovesToANewPortWhenThePortChangesAndSettingsAreSaved) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 newPort = probe.serverPort();
    probe.close();
    ::Setup().SetText(TSetting::edWWWPort, QString::number(newPort));
    www.Configure();
    EXPECT_EQ(www.Port(), newPort);
    EXPECT_TRUE(TWwwTestClient::Get(newPort, "/").Body.startsWith(kSignInStart));
    // After moving, the old port no longer accepts connections.
    TWwwTestClient old(port);
    old.Socket().connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(old.Socket().waitForConnected(2000));
}

// A port that does not parse as a number is treated like "0": the system picks one.
TEST_F(WWWTest, PortThatIsNotANumberMeansAnyFreePort) {
    ::Setup().SetText(TSetting::edWWWPort, QStringLiteral("eighty"));
    www.Configure();
    EXPECT_TRUE(www.IsListening());
    EXPECT_NE(www.Port(), 0);
}

// Listening on any address occupies the port for loopback too, so Configure must throw a VlError
// with this prefix and leave the server off. 70000 does not fit a port number and also throws.
TEST_F(WWWTest, TakenPortMakesConfigurationFail) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    ::Setup().SetText(TSetting::edWWWPort, QString::number(taken.serverPort()));
    try {
        www.Configure();
        FAIL() << "no failure";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TdmWWW.Configure -- > Не удалось открыть порт ")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(www.IsListening());
    ::Setup().SetText(TSetting::edWWWPort, QStringLiteral("70000"));
    EXPECT_THROW(www.Configure(), VlError);
}

// The password goes in both right and wrong paths, posts and a request with a bad version.
// "Secret7" is a prefix of every variant used, so one check covers them all. The log is read only
// after the logger is destroyed, and the marker proves lines were written.
TEST_F(WWWTest, PasswordNeverReachesTheLog) {
    const QString logFile = dir.File(QStringLiteral("www.log.txt"));
    CreateLogger(logFile, true, true);
    ::Setup().SetText(TSetting::edWWWPassword, QStringLiteral("Secret77"));
    www.Configure();
    port = www.Port();
    TWwwTestClient::Get(port, "/Secret77/");
    TWwwTestClient::Get(port, "/Secret78/");
    TWwwTestClient::Post(port, "/", "passw=Secret77");
    TWwwTestClient::Post(port, "/", "passw=Secret7");
    TWwwTestClient::Request(port, "GET /Secret77/ HTTP/9.9\r\n\r\n");
    Log(QStringLiteral("marker"), false);
    DestroyLogger();
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    EXPECT_TRUE(log.contains("marker"));
    EXPECT_FALSE(log.contains("Secret7"));
}

TEST_F(WWWTest, PageNotBuiltInTimeAnswersServiceUnavailable) {
    // The page must be built within 200 ms. The blocking waits below keep this thread from
    // building it, so the server answers 503.
    RunOnServerThread(www.Server(), [s = www.Server()] {
        TWwwServerTimeouts t;
        t.PageBuildMs = 200;
        s->SetTimeouts(t);
    });
    // This (the UI) thread stays busy: the blocking wait does not run the page build.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("GET /abc/ HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(s.waitForBytesWritten(5000));
    QByteArray raw;
    THttpReply r;
    while (!TakeHttpReply(raw, r) && s.waitForReadyRead(5000)) raw += s.readAll();
    ASSERT_TRUE(r.Complete);
    EXPECT_EQ(r.Status, 503);
    // The late page is dropped; the server answers the next request normally.
    EXPECT_TRUE(TWwwTestClient::Get(port, "/abc/").Body.contains(kTableMark));
}
