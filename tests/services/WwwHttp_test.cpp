// Request parsing, the password check and the choice of the answer, without sockets.
#include "WwwHttp.h"
#include "Win1251.h"
#include <QHostAddress>
#include <gtest/gtest.h>

TEST(WwwHttpParse, CompleteRequestWithBodyAndRemainder) {
    // Content-Length 3 takes "abc" as the body, and the trailing "GET" is left unconsumed for a
    // following request on the same connection. The path comes back percent-decoded ("%20" becomes
    // a space), and the query is split off without the "?".
    const QByteArray buf = "POST /a%20b/c.XML?x=1 HTTP/1.1\r\nHost: h:1\r\nContent-Length: 3\r\n\r\nabcGET";
    TWwwRequest req;
    const TParseResult r = ParseHttpRequest(buf, THttpLimits(), req);
    ASSERT_EQ(r.Status, TParseStatus::Done);
    EXPECT_EQ(r.Consumed, buf.size() - 3);
    EXPECT_EQ(req.Method, QByteArray("POST"));
    EXPECT_EQ(req.Path, QByteArray("/a b/c.XML"));
    EXPECT_EQ(req.Query, QByteArray("x=1"));
    // The header is sent as "Host" and found as "host", so header lookup ignores case.
    EXPECT_EQ(req.Header("host"), QByteArray("h:1"));
    EXPECT_EQ(req.Body, QByteArray("abc"));
    // HTTP/1.1 with no Connection header keeps the connection alive.
    EXPECT_TRUE(req.KeepAlive);
}

TEST(WwwHttpParse, NeedsMoreUntilHeadersAndBodyAreIn) {
    const QByteArray full = "POST / HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\nabcd";
    // Every prefix shorter than the whole request, including the empty one, must ask for more
    // data.
    for (qsizetype n = 0; n < full.size(); ++n) {
        TWwwRequest req;
        const TParseResult r = ParseHttpRequest(full.left(n), THttpLimits(), req);
        ASSERT_EQ(r.Status, TParseStatus::NeedMore) << n;
        // The blank line ends 4 bytes before the end, so headers count as complete from n = size -
        // 4. That first such prefix holds 0 of the 4 body bytes.
        EXPECT_EQ(r.HeadersComplete, n >= full.size() - 4) << n;
        if (r.HeadersComplete) {
            // ExpectContinue is already set while the body is still missing.
            EXPECT_TRUE(req.ExpectContinue);
        }
    }
    TWwwRequest req;
    EXPECT_EQ(ParseHttpRequest(full, THttpLimits(), req).Status, TParseStatus::Done);
}

// HTTP/1.1 defaults to keep-alive and HTTP/1.0 to close. A Connection header overrides either, and
// "Close" in mixed case still counts.
TEST(WwwHttpParse, ConnectionRules) {
    struct {
        QByteArray Request;
        bool KeepAlive;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
    };
    for (const auto &c : cases) {
        TWwwRequest req;
        ASSERT_EQ(ParseHttpRequest(c.Request, THttpLimits(), req).Status, TParseStatus::Done);
        EXPECT_EQ(req.KeepAlive, c.KeepAlive) << c.Request.constData();
    }
}

TEST(WwwHttpParse, LimitsAreApplied) {
    THttpLimits lim;
    lim.MaxHeaderBytes = 100;
    lim.MaxBodyBytes = 10;
    lim.MaxHeaders = 2;
    TWwwRequest req;
    // This header line has no end, yet it already passes MaxHeaderBytes = 100, so 431 comes before
    // the headers finish.
    EXPECT_EQ(ParseHttpRequest("GET / HTTP/1.1\r\nX: " + QByteArray(200, 'x'), lim, req).HttpStatus, 431);
    // Three header lines exceed MaxHeaders = 2.
    EXPECT_EQ(ParseHttpRequest("GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", lim, req).HttpStatus, 431);
    // Content-Length 11 exceeds MaxBodyBytes = 10, so 413 is decided from the header alone, before
    // any body byte.
    EXPECT_EQ(ParseHttpRequest("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", lim, req).HttpStatus, 413);
    // A body of exactly MaxBodyBytes is accepted, so the limit is inclusive.
    EXPECT_EQ(ParseHttpRequest("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789", lim, req).Status,
              TParseStatus::Done);
}

TEST(WwwHttpForm, Parameters) {
    bool found = false;
    // The first "passw" wins and the later "passw=2" is ignored. "+" decodes to a space and "%26"
    // to "&".
    EXPECT_EQ(FormParameter("a=1&passw=x+y%26z&passw=2", "passw", &found), QByteArray("x y&z"));
    EXPECT_TRUE(found);
    // A bare name without "=" counts as found, with an empty value.
    EXPECT_EQ(FormParameter("passw", "passw", &found), QByteArray());
    EXPECT_TRUE(found);
    // Names must match whole: "pass" is not "passw".
    FormParameter("pass=1", "passw", &found);
    EXPECT_FALSE(found);
}

TEST(WwwPasswordCheck, MatchesBothEncodingsAndNothingElse) {
    TPasswordCheck p;
    // One stored password is accepted as either its Windows-1251 or its UTF-8 bytes.
    p.SetPassword(QStringLiteral("пароль"));
    EXPECT_TRUE(p.Matches(ToCp1251(QStringLiteral("пароль"))));
    EXPECT_TRUE(p.Matches(QStringLiteral("пароль").toUtf8()));
    // A shorter or longer value fails, so the comparison covers the whole value, not a prefix.
    EXPECT_FALSE(p.Matches(ToCp1251(QStringLiteral("парол"))));
    EXPECT_FALSE(p.Matches(ToCp1251(QStringLiteral("пароль1"))));
    EXPECT_FALSE(p.Matches(QByteArray()));
    // With no password set, only empty bytes match.
    p.SetPassword(QString());
    EXPECT_TRUE(p.Matches(QByteArray()));
    EXPECT_FALSE(p.Matches("a"));
}

TEST(WwwPasswordCheck, PathPrefix) {
    TPasswordCheck p;
    p.SetPassword(QStringLiteral("abc"));
    // A match needs "/" + password + "/" at the very start of the path; anything may follow.
    EXPECT_TRUE(p.PathMatches("/abc/"));
    EXPECT_TRUE(p.PathMatches("/abc/x/y"));
    EXPECT_FALSE(p.PathMatches("/abc"));
    EXPECT_FALSE(p.PathMatches("/x/abc/"));
    EXPECT_FALSE(p.PathMatches("abc/"));
    // "//" is the form of the empty password, so it fails while "abc" is set.
    EXPECT_FALSE(p.PathMatches("//"));
    p.SetPassword(QString());
    EXPECT_TRUE(p.PathMatches("//"));
    EXPECT_TRUE(p.PathMatches("//x"));
    // Both forms of a Cyrillic password, each followed by "/".
    p.SetPassword(QStringLiteral("пароль"));
    EXPECT_TRUE(p.PathMatches("/" + ToCp1251(QStringLiteral("пароль")) + "/"));
    EXPECT_TRUE(p.PathMatches("/" + QStringLiteral("пароль").toUtf8() + "/x.xml"));
    // The byte right after the password must be "/".
    EXPECT_FALSE(p.PathMatches("/" + ToCp1251(QStringLiteral("пароль")) + "x/"));
    EXPECT_FALSE(p.PathMatches("/" + QStringLiteral("пароль").toUtf8()));
    // Long paths of slashes or of "/x/" pieces are plain misses, and a password that holds
    // a slash is still found.
    EXPECT_FALSE(p.PathMatches(QByteArray(100000, '/')));
    // The password "a/b" needs the path to begin "/a/b/", whatever slashes follow.
    p.SetPassword(QStringLiteral("a/b"));
    EXPECT_TRUE(p.PathMatches("/a/b/" + QByteArray(100000, '/')));
    // The path "/a//a//a/..." never holds "/a/b/" at its start.
    EXPECT_FALSE(p.PathMatches(QByteArray("/a/").repeated(30000)));
}

TEST(WwwHttpParse, AddressLengthIsBound) {
    THttpLimits lim;
    TWwwRequest req;
    // The target is exactly MaxTargetBytes long ("/" plus MaxTargetBytes - 1 bytes) and passes.
    // One byte more gives 414.
    const QByteArray longest = "/" + QByteArray(lim.MaxTargetBytes - 1, 'a');
    EXPECT_EQ(ParseHttpRequest("GET " + longest + " HTTP/1.1\r\n\r\n", lim, req).Status, TParseStatus::Done);
    EXPECT_EQ(ParseHttpRequest("GET " + longest + "a HTTP/1.1\r\n\r\n", lim, req).HttpStatus, 414);
    // Known before the line ends.
    EXPECT_EQ(ParseHttpRequest("GET /" + QByteArray(5000, '/'), lim, req).HttpStatus, 414);
    EXPECT_EQ(ParseHttpRequest("GET /" + QByteArray(100, '/'), lim, req).Status, TParseStatus::NeedMore);
}

TEST(WwwSignIn, WhichRequestsAreAttempts) {
    struct {
        QByteArray Request;
        bool Attempt;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", false},
        {"GET /?passw=x HTTP/1.1\r\n\r\n", false},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", false},
        {"GET /abc HTTP/1.1\r\n\r\n", false},
        {"GET // HTTP/1.1\r\n\r\n", true},
        {"GET /abc/ HTTP/1.1\r\n\r\n", true},
        {"GET /a%2Fb HTTP/1.1\r\n\r\n", true},
        {"POST / HTTP/1.1\r\nContent-Length: 7\r\n\r\npassw=x", true},
        {"POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\npassw=", true},
        {"POST /?passw=x HTTP/1.1\r\n\r\n", true},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nother", false},
        {"POST / HTTP/1.1\r\n\r\n", false},
        {"HEAD / HTTP/1.1\r\n\r\n", false},
    };
    // GET counts as an attempt only when its decoded path has the password form. "/a%2Fb" decodes
    // to "/a/b", while "/abc" and "?passw" do not count. POST counts when "passw" appears in its
    // body or query, even if empty. Other POSTs and HEAD do not count.
    for (const auto &c : cases) {
        TWwwRequest req;
        ASSERT_EQ(ParseHttpRequest(c.Request, THttpLimits(), req).Status, TParseStatus::Done) << c.Request.constData();
        EXPECT_EQ(IsSignInAttempt(req), c.Attempt) << c.Request.constData();
    }
}

TEST(WwwSignIn, ClientKeys) {
    EXPECT_EQ(ClientKey(QHostAddress(QStringLiteral("192.168.1.5"))), QStringLiteral("192.168.1.5"));
    // An IPv4-mapped IPv6 address is keyed as the plain IPv4 address.
    EXPECT_EQ(ClientKey(QHostAddress(QStringLiteral("::ffff:192.168.1.5"))), QStringLiteral("192.168.1.5"));
    // IPv6 clients are keyed by their /64 network, so two hosts in one /64 share a key.
    EXPECT_EQ(ClientKey(QHostAddress(QStringLiteral("2001:db8:1:2:aaaa:bbbb:cccc:dddd"))),
              QStringLiteral("2001:db8:1:2::/64"));
    EXPECT_EQ(ClientKey(QHostAddress(QStringLiteral("2001:db8:1:2::7"))),
              ClientKey(QHostAddress(QStringLiteral("2001:db8:1:2:ffff::1"))));
}

TEST(WwwSignIn, GuardDelaysGrowPerAddressAndClear) {
    TSignInGuard g;
    const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2");
    // Three free, then 1, 2, 4, 8, 16 s, then at most 30 s.
    const qint64 expected[] = {0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    qint64 now = 1000;
    for (int i = 0; i < 10; ++i) {
        EXPECT_LE(g.NextCheckAt(a), now) << i;
        const TSignInGuard::TFailure f = g.Failed(a, now);
        EXPECT_EQ(f.AnswerAt - now, expected[i]) << i;
        EXPECT_EQ(f.Failures, i + 1);
        // BurstStarts is true only on the fourth failure, the first one that is delayed.
        EXPECT_EQ(f.BurstStarts, i == 3) << i;
        EXPECT_EQ(g.NextCheckAt(a), f.AnswerAt);
        // Moving the clock to AnswerAt makes the next check allowed, as the EXPECT_LE above shows.
        now = f.AnswerAt;
    }
    // Another address is not touched; a right password clears the address.
    EXPECT_EQ(g.NextCheckAt(b), 0);
    EXPECT_EQ(g.Failed(b, now).AnswerAt, now);
    // Succeeded clears the failures of a, so its next failure is free again.
    g.Succeeded(a);
    EXPECT_EQ(g.NextCheckAt(a), 0);
    EXPECT_EQ(g.Failed(a, now).AnswerAt, now);
    // A quiet quarter of an hour forgets the address.
    for (int i = 0; i < 5; ++i) now = g.Failed(b, now).AnswerAt;
    EXPECT_GT(g.Failed(b, now).AnswerAt, now);
    // ForgetMs plus one minute past the last failure forgets b, so the count restarts at 1 with no
    // delay.
    now += g.Policy().ForgetMs + 60000;
    const TSignInGuard::TFailure fresh = g.Failed(b, now);
    EXPECT_EQ(fresh.Failures, 1);
    EXPECT_EQ(fresh.AnswerAt, now);
}

TEST(WwwSignIn, GuardKeepsABoundedNumberOfAddresses) {
    TSignInGuard g;
    const int many = g.Policy().MaxAddresses + 500;
    for (int i = 0; i < many; ++i) g.Failed(QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256), i);
    EXPECT_LE(g.AddressCount(), g.Policy().MaxAddresses);
    // The newest are kept.
    EXPECT_EQ(g.Failed(QStringLiteral("10.%1.%2.1").arg((many - 1) / 256).arg((many - 1) % 256), many).Failures, 2);
}

const QByteArray kHtml = "text/html; charset=windows-1251";
const QByteArray kXml = "text/xml; charset=windows-1251";

TEST(WwwAnswer, DecisionTable) {
    TPasswordCheck p;
    p.SetPassword(QStringLiteral("abc"));
    struct {
        QByteArray Request;
        bool Info;
        QString Message;
        QByteArray Type;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", false, QString(), kHtml},
        {"GET /abc/ HTTP/1.1\r\n\r\n", true, QString(), kHtml},
        {"GET /abc/a.xml HTTP/1.1\r\n\r\n", true, QString(), kXml},
        {"GET /abc/a.xml.htm HTTP/1.1\r\n\r\n", true, QString(), kHtml},
        {"GET /x.xml/abc HTTP/1.1\r\n\r\n", false, kWrongAddress, kHtml},
        {"GET /abd/ HTTP/1.1\r\n\r\n", false, kWrongAddress, kHtml},
        {"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\npassw=abc", true, QString(), kHtml},
        {"POST /x.xml HTTP/1.1\r\nContent-Length: 9\r\n\r\npassw=abc", true, QString(), kXml},
        {"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\npassw=abd", false, kWrongPassword, kHtml},
        {"PUT /abc/ HTTP/1.1\r\n\r\n", false, kWrongPassword, kHtml},
        {"POST /?passw=abc HTTP/1.1\r\n\r\n", true, QString(), kHtml},
    };
    for (const auto &c : cases) {
        TWwwRequest req;
        ASSERT_EQ(ParseHttpRequest(c.Request, THttpLimits(), req).Status, TParseStatus::Done) << c.Request.constData();
        const TWwwAnswer a = DecideAnswer(req, p);
        EXPECT_EQ(a.InfoPage, c.Info) << c.Request.constData();
        EXPECT_EQ(a.Message, c.Message) << c.Request.constData();
        EXPECT_EQ(a.ContentType, c.Type) << c.Request.constData();
    }
}

TEST(WwwHttpResponse, HeadersOfEveryAnswer) {
    // The arguments are status, content type, body, Server value and keep-alive. Content-Length 4
    // is counted from "body", and the no-store and no-referrer headers are added to every answer.
    const QByteArray r = HttpResponse(200, "text/xml", "body", "Vellora 16.17.test", true);
    EXPECT_EQ(r, QByteArray("HTTP/1.1 200 OK\r\nServer: Vellora 16.17.test\r\nContent-Type: text/xml\r\n"
                            "Content-Length: 4\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                            "Connection: keep-alive\r\n\r\nbody"));
}
