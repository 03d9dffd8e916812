// Request parsing, the password check and the choice of the answer, without sockets.
#include "WwwHttp.h"
#include "Win1251.h"
#include <gtest/gtest.h>

TEST(WwwHttpParse, CompleteRequestWithBodyAndRemainder) {
    const QByteArray buf = "POST /a%20b/c.XML?x=1 HTTP/1.1\r\nHost: h:1\r\nContent-Length: 3\r\n\r\nabcGET";
    TWwwRequest req;
    const TParseResult r = ParseHttpRequest(buf, THttpLimits(), req);
    ASSERT_EQ(r.Status, TParseStatus::Done);
    EXPECT_EQ(r.Consumed, buf.size() - 3);
    EXPECT_EQ(req.Method, QByteArray("POST"));
    EXPECT_EQ(req.Path, QByteArray("/a b/c.XML"));
    EXPECT_EQ(req.Query, QByteArray("x=1"));
    EXPECT_EQ(req.Header("host"), QByteArray("h:1"));
    EXPECT_EQ(req.Body, QByteArray("abc"));
    EXPECT_TRUE(req.KeepAlive);
}

TEST(WwwHttpParse, NeedsMoreUntilHeadersAndBodyAreIn) {
    const QByteArray full = "POST / HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\nabcd";
    for (qsizetype n = 0; n < full.size(); ++n) {
        TWwwRequest req;
        const TParseResult r = ParseHttpRequest(full.left(n), THttpLimits(), req);
        ASSERT_EQ(r.Status, TParseStatus::NeedMore) << n;
        EXPECT_EQ(r.HeadersComplete, n >= full.size() - 4) << n;
        if (r.HeadersComplete) {
            EXPECT_TRUE(req.ExpectContinue);
        }
    }
    TWwwRequest req;
    EXPECT_EQ(ParseHttpRequest(full, THttpLimits(), req).Status, TParseStatus::Done);
}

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
    EXPECT_EQ(ParseHttpRequest("GET / HTTP/1.1\r\nX: " + QByteArray(200, 'x'), lim, req).HttpStatus, 431);
    EXPECT_EQ(ParseHttpRequest("GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", lim, req).HttpStatus, 431);
    EXPECT_EQ(ParseHttpRequest("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", lim, req).HttpStatus, 413);
    EXPECT_EQ(ParseHttpRequest("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789", lim, req).Status,
              TParseStatus::Done);
}

TEST(WwwHttpForm, Parameters) {
    bool found = false;
    EXPECT_EQ(FormParameter("a=1&passw=x+y%26z&passw=2", "passw", &found), QByteArray("x y&z"));
    EXPECT_TRUE(found);
    EXPECT_EQ(FormParameter("passw", "passw", &found), QByteArray());
    EXPECT_TRUE(found);
    FormParameter("pass=1", "passw", &found);
    EXPECT_FALSE(found);
}

TEST(WwwPasswordCheck, MatchesBothEncodingsAndNothingElse) {
    TPasswordCheck p;
    p.SetPassword(QStringLiteral("пароль"));
    EXPECT_TRUE(p.Matches(ToCp1251(QStringLiteral("пароль"))));
    EXPECT_TRUE(p.Matches(QStringLiteral("пароль").toUtf8()));
    EXPECT_FALSE(p.Matches(ToCp1251(QStringLiteral("парол"))));
    EXPECT_FALSE(p.Matches(ToCp1251(QStringLiteral("пароль1"))));
    EXPECT_FALSE(p.Matches(QByteArray()));
    p.SetPassword(QString());
    EXPECT_TRUE(p.Matches(QByteArray()));
    EXPECT_FALSE(p.Matches("a"));
}

TEST(WwwPasswordCheck, PathPrefix) {
    TPasswordCheck p;
    p.SetPassword(QStringLiteral("abc"));
    EXPECT_TRUE(p.PathMatches("/abc/"));
    EXPECT_TRUE(p.PathMatches("/abc/x/y"));
    EXPECT_FALSE(p.PathMatches("/abc"));
    EXPECT_FALSE(p.PathMatches("/x/abc/"));
    EXPECT_FALSE(p.PathMatches("abc/"));
    EXPECT_FALSE(p.PathMatches("//"));
    p.SetPassword(QString());
    EXPECT_TRUE(p.PathMatches("//"));
    EXPECT_TRUE(p.PathMatches("//x"));
}

TEST(WwwAnswer, DecisionTable) {
    TPasswordCheck p;
    p.SetPassword(QStringLiteral("abc"));
    struct {
        QByteArray Request;
        bool Info;
        QString Message;
        QByteArray Type;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", false, QString(), "text/html"},
        {"GET /abc/ HTTP/1.1\r\n\r\n", true, QString(), "text/html"},
        {"GET /abc/a.xml HTTP/1.1\r\n\r\n", true, QString(), "text/xml"},
        {"GET /abc/a.xml.htm HTTP/1.1\r\n\r\n", true, QString(), "text/html"},
        {"GET /x.xml/abc HTTP/1.1\r\n\r\n", false, kWrongAddress, "text/html"},
        {"GET /abd/ HTTP/1.1\r\n\r\n", false, kWrongAddress, "text/html"},
        {"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\npassw=abc", true, QString(), "text/html"},
        {"POST /x.xml HTTP/1.1\r\nContent-Length: 9\r\n\r\npassw=abc", true, QString(), "text/xml"},
        {"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\npassw=abd", false, kWrongPassword, "text/html"},
        {"PUT /abc/ HTTP/1.1\r\n\r\n", false, kWrongPassword, "text/html"},
        {"POST /?passw=abc HTTP/1.1\r\n\r\n", true, QString(), "text/html"},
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
    const QByteArray r = HttpResponse(200, "text/xml", "body", "Vellora 16.17.test", true);
    EXPECT_EQ(r, QByteArray("HTTP/1.1 200 OK\r\nServer: Vellora 16.17.test\r\nContent-Type: text/xml\r\n"
                            "Content-Length: 4\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                            "Connection: keep-alive\r\n\r\nbody"));
}
