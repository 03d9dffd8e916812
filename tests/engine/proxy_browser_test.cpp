// The browser session's proxy settings and its handling of invalid certificates, against
// fake sites on 127.0.0.1: one acting as an HTTP proxy, one speaking HTTPS with a
// self-signed certificate.
#include "BrowserTestSupport.h"
#include "FakeSite.h"
#include "Globals.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "ProxySettings.h"
#include "RequestSession.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TWebBrowser.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include <QNetworkProxy>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A host name that no resolver knows (".test" is reserved): a page of it loads only
// through the proxy. Names of the local machine would bypass any proxy.
const QString OperatorHost = u"operator.vellora.test"_s;

class ProxyBrowserTest : public ::testing::Test {
protected:
    void TearDown() override { SetProxyOption(u"NoProxy"_s); }
    TempWorkDir work;
};

struct TLoad {
    bool Loaded = false;
    QString Text;
};

TLoad Load(TWebBrowser &b, const QString &address) {
    bool failed = false;
    const QString reported = LoadAndWait(b, [&] { b.Navigate(address); }, 30000, &failed);
    TLoad r;
    r.Loaded = !reported.isEmpty() && !failed;
    if (r.Loaded) r.Text = b.BodyText();
    return r;
}

void UseSettings(const QString &type, const QString &manual) {
    ::Setup().SetText(TSetting::Proxy_Type, type);
    ::Setup().SetText(TSetting::edProxy_Manual, manual);
    ApplyProxySettings();
}

TEST_F(ProxyBrowserTest, ManualProxyCarriesThePagesAndNoProxyDoesNot) {
    FakeSite proxy;
    ASSERT_TRUE(proxy.Listening());
    proxy.Page(u"/balance"_s, "<html><body>through the proxy</body></html>");
    const QString manual = u"127.0.0.1:%1"_s.arg(proxy.Port());
    const QString address = u"http://%1/balance?x=1"_s.arg(OperatorHost);

    // Each change holds for the browsers created after it: manual, none, manual again.
    UseSettings(u"Manual"_s, manual);
    {
        TWebBrowser b;
        TLoad first = Load(b, address);
        EXPECT_TRUE(first.Loaded);
        EXPECT_EQ(first.Text, u"through the proxy"_s);
        ASSERT_EQ(proxy.Hits(u"/balance"_s), 1);
        const FakeSite::Request seen = proxy.RequestsTo(u"/balance"_s).first();
        EXPECT_TRUE(seen.ViaProxy());
        EXPECT_EQ(seen.Method, "GET");
        EXPECT_EQ(seen.Target, address.toUtf8());
        EXPECT_EQ(seen.Header("host"), OperatorHost.toUtf8());
    }
    UseSettings(u"NoProxy"_s, manual);
    {
        TWebBrowser b;
        EXPECT_FALSE(Load(b, address).Loaded);
        EXPECT_FALSE(Load(b, address).Loaded);
        EXPECT_EQ(proxy.Hits(u"/balance"_s), 1);
    }
    UseSettings(u"Manual"_s, manual);
    {
        TWebBrowser b;
        TLoad third = Load(b, address);
        EXPECT_TRUE(third.Loaded);
        EXPECT_EQ(third.Text, u"through the proxy"_s);
        EXPECT_EQ(proxy.Hits(u"/balance"_s), 2);
    }
}

// "IE": the system's configuration, on Linux (without a desktop's own settings) the
// http_proxy environment variable, read when the next session starts.
TEST_F(ProxyBrowserTest, SystemSettingTakesTheEnvironmentsProxy) {
    FakeSite proxy;
    ASSERT_TRUE(proxy.Listening());
    proxy.Page(u"/balance"_s, "<html><body>system proxy</body></html>");
    const QByteArray oldValue = qgetenv("http_proxy");
    const bool hadValue = qEnvironmentVariableIsSet("http_proxy");
    const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.Port()));
    qunsetenv("XDG_CURRENT_DESKTOP");
    UseSettings(u"NoProxy"_s, QString());
    {
        TWebBrowser b;  // makes sure the next setting starts a new session
        Load(b, u"http://%1/warm-up"_s.arg(OperatorHost));
    }
    UseSettings(u"IE"_s, QString());
    TLoad loaded;
    {
        TWebBrowser b;
        loaded = Load(b, u"http://%1/balance"_s.arg(OperatorHost));
    }
    if (hadValue) qputenv("http_proxy", oldValue);
    else qunsetenv("http_proxy");
    if (!oldDesktop.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
    EXPECT_TRUE(loaded.Loaded);
    EXPECT_EQ(loaded.Text, u"system proxy"_s);
    ASSERT_EQ(proxy.Hits(u"/balance"_s), 1);
    EXPECT_TRUE(proxy.RequestsTo(u"/balance"_s).first().ViaProxy());
}

// A proxy that asks for credentials (407) gets the proxy user and password; without them
// the page is not loaded. A site's own sign-in prompt (401) behind the same proxy never
// gets them: it is cancelled and reported.
TEST_F(ProxyBrowserTest, ProxyCredentialsGoOnlyToTheProxysOwnQuestion) {
    FakeSite proxy;
    ASSERT_TRUE(proxy.Listening());
    const QByteArray expected = "Basic " + QByteArray("vl-user:p@ss:w").toBase64();
    proxy.Route(u"/balance"_s, [expected](const FakeSite::Request &r) {
        if (r.Header("proxy-authorization") == expected)
            return FakeSite::Html("<html><body>past the proxy</body></html>");
        FakeSite::Response denied = FakeSite::Html("<html><body>proxy says no</body></html>");
        denied.Status = 407;
        denied.Header("Proxy-Authenticate", "Basic realm=\"office proxy\"");
        return denied;
    });
    proxy.Route(u"/private"_s, [expected](const FakeSite::Request &r) {
        if (r.Header("proxy-authorization") != expected) {
            FakeSite::Response denied = FakeSite::Html("<html><body>proxy says no</body></html>");
            denied.Status = 407;
            denied.Header("Proxy-Authenticate", "Basic realm=\"office proxy\"");
            return denied;
        }
        FakeSite::Response denied = FakeSite::Html("<html><body>site says no</body></html>");
        denied.Status = 401;
        denied.Header("WWW-Authenticate", "Basic realm=\"operator\"");
        return denied;
    });
    UseSettings(u"Manual"_s, u"127.0.0.1:%1"_s.arg(proxy.Port()));

    {  // no proxy user set: the proxy's question is not answered
        TWebBrowser b;
        b.ProxyCredentials = [](QString &, QString &) { return false; };
        const TLoad l = Load(b, u"http://%1/balance"_s.arg(OperatorHost));
        EXPECT_FALSE(l.Text.contains(u"past the proxy"_s));
        for (const FakeSite::Request &r : proxy.RequestsTo(u"/balance"_s)) EXPECT_TRUE(r.Header("proxy-authorization").isEmpty());
    }
    UseSettings(u"NoProxy"_s, QString());  // a new session, without remembered answers
    UseSettings(u"Manual"_s, u"127.0.0.1:%1"_s.arg(proxy.Port()));
    proxy.ClearRequests();
    {
        TWebBrowser b;
        int asked = 0;
        b.ProxyCredentials = [&asked](QString &user, QString &password) {
            ++asked;
            user = u"vl-user"_s;
            password = u"p@ss:w"_s;
            return true;
        };
        QStringList refused;
        QObject::connect(&b, &TWebBrowser::AuthenticationRefused, [&](const QString &a) { refused << a; });
        const TLoad l = Load(b, u"http://%1/balance"_s.arg(OperatorHost));
        EXPECT_TRUE(l.Loaded);
        EXPECT_EQ(l.Text, u"past the proxy"_s);
        EXPECT_GE(asked, 1);

        Load(b, u"http://%1/private"_s.arg(OperatorHost));  // the cancelled prompt ends the load
        ASSERT_FALSE(proxy.RequestsTo(u"/private"_s).isEmpty());
        for (const FakeSite::Request &r : proxy.RequestsTo(u"/private"_s)) EXPECT_TRUE(r.Header("authorization").isEmpty());
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused.first().contains(u"/private"_s));
    }
}

// The address parts the browser control gets from "Proxy_Manual".
TEST(ProxyAddress, HostAndPortAreTakenFromTheManualText) {
    struct TCase {
        QString Text, Host;
        quint16 Port;
    };
    const TCase cases[] = {
        {u"proxy.example.org:3128"_s, u"proxy.example.org"_s, 3128},
        {u"proxy.example.org:abc"_s, u"proxy.example.org"_s, 8080},
        {u"proxy.example.org:"_s, u"proxy.example.org"_s, 8080},
        {u"proxy.example.org"_s, u"proxy.example.org"_s, 8080},
        {u"10.0.0.1:99999"_s, u"10.0.0.1"_s, 8080},
        {u" 10.0.0.1 : 81 "_s, u"10.0.0.1"_s, 81},
    };
    for (const TCase &c : cases) {
        const TProxyAddress a = ParseProxyAddress(c.Text);
        EXPECT_EQ(a.Host, c.Host) << c.Text.toStdString();
        EXPECT_EQ(a.Port, c.Port) << c.Text.toStdString();
    }
}

// What each setting makes of the process-wide proxy the browser engine reads.
TEST_F(ProxyBrowserTest, EachSettingSetsTheApplicationProxy) {
    UseSettings(u"Manual"_s, u"proxy.example.org:3128"_s);
    EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());
    EXPECT_EQ(QNetworkProxy::applicationProxy(), QNetworkProxy(QNetworkProxy::HttpProxy, u"proxy.example.org"_s, 3128));
    UseSettings(u"NoProxy"_s, u"proxy.example.org:3128"_s);
    EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    UseSettings(u"IE"_s, u"proxy.example.org:3128"_s);
    EXPECT_TRUE(QNetworkProxyFactory::usesSystemConfiguration());
    EXPECT_NE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    UseSettings(u"Manual"_s, QString());  // nothing typed: no proxy
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

// --- certificates ------------------------------------------------------------------------

QSslCertificate TestCertificate() {
    return QSslCertificate(ReadTestData(u"engine/tls/cert.pem"_s), QSsl::Pem);
}
QSslKey TestKey() { return QSslKey(ReadTestData(u"engine/tls/key.pem"_s), QSsl::Rsa, QSsl::Pem); }

class CertificateSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TestCertificate().isNull());
        ASSERT_TRUE(site.Listening());
        unical_ChangeStaticOperators();
        ClearOperatorOverrides();
        SetOperatorOverride(u"AKOS"_s, site.Root() + u'/');
        TPhonePointer &p = PhonePointer(1);
        p.Monitor = true;
        p.Number = u"9161234567"_s;
        p.Password = u"pw"_s;
        p.Region = u"AKOS"_s;
        ::Setup().SetText(TSetting::edTimeOutMinutes, u"3"_s);
        ::Setup().SetText(TSetting::Proxy_Type, u"NoProxy"_s);
        path = QUrl(GetIssaUrlByShortName(u"AKOS"_s).LoginURL).path();
        site.Route(path, [](const FakeSite::Request &) {
            return FakeSite::Html(ToCp1251(u"<html><body><p>Баланс: 12.34 руб.</p></body></html>"_s));
        });
        // The page processing reads the balance of the result page.
        RegisterEngineRoutine(u"ProcessReceiveDocument"_s, [](TRequestSession &s, const QStringList &a) {
            TIssa &r = IssaArray(s.CurrentPhone);
            TRequestSession::AddLoadedPage(r.Pages, a.value(0));
            if (!a.value(1).contains(u"Баланс"_s)) return;
            Money m;
            Money::TryParse(a.value(1).section(u": "_s, 1).section(u' ', 0, 0), m);
            r.Balance = m;
            r.Status = StatusParsed;
            s.RequestDone = true;
        });
    }
    void TearDown() override {
        OptionsIni().WriteString(u"Connection"_s, u"AcceptCertificateHosts"_s, QString());
        UnregisterEngineRoutine(u"ProcessReceiveDocument"_s);
        ClearOperatorOverrides();
        RunFlags() = TRunFlags();
    }
    bool LogHas(const TRequestSession &s, const QString &part) const {
        for (const QString &l : s.LogLines())
            if (l.contains(part)) return true;
        return false;
    }
    TempWorkDir work;
    FakeSite site{TestCertificate(), TestKey()};
    QString path;
};

// An invalid certificate (self-signed, no host name in it) is rejected unless its host is
// listed in "AcceptCertificateHosts"; a rejected page ends the request with the reason at
// once, not with the time-out text. The listed host loads, and taking it off the list
// makes the next session reject it again. (The order matters: the engine keeps an
// acceptance for the life of its session.)
TEST_F(CertificateSessionTest, InvalidCertificateIsRejectedUnlessTheHostIsAccepted) {
    struct TCase {
        QString Accepted;  // "AcceptCertificateHosts"
        bool Loads;
    };
    const TCase cases[] = {
        {QString(), false},
        {u"other.example.org; localhost"_s, false},
        {u"operator.example.org, 127.0.0.1"_s, true},
        {QString(), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Accepted.toStdString());
        OptionsIni().WriteString(u"Connection"_s, u"AcceptCertificateHosts"_s, c.Accepted);
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Balance = Money();
        site.ClearRequests();
        TRequestSession session;
        session.WaitPercent = 2;
        session.TimeOutOverrideMs = 20000;
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_TRUE(LogHas(session, u"На сайте предупреждение безопасности (сертификат, редирект и подобное). Код ошибки: "_s));
        if (c.Loads) {
            EXPECT_EQ(r.Status, StatusParsed) << r.ErrorMsg.toStdString();
            EXPECT_EQ(r.Balance, Money::FromRaw(123400));
            EXPECT_EQ(site.Hits(path), 1);
            EXPECT_TRUE(LogHas(session, u"Сертификат принят по настройке: 127.0.0.1 ("_s));
        } else {
            EXPECT_EQ(r.Status, StatusFailed);
            EXPECT_TRUE(r.Balance.IsZero());
            EXPECT_TRUE(r.Pages.isEmpty());
            EXPECT_EQ(site.Hits(path), 0);  // no request went over the refused connection
            EXPECT_TRUE(r.ErrorMsg.startsWith(u"Сертификат сайта 127.0.0.1 недействителен ("_s)) << r.ErrorMsg.toStdString();
            EXPECT_TRUE(r.ErrorMsg.endsWith(u"), страница не загружена. Принять сертификат этого сайта можно, указав его в "
                                            u"настройке \"AcceptCertificateHosts\" раздела [Connection]"_s))
                << r.ErrorMsg.toStdString();
            EXPECT_FALSE(RunFlags().TimedOut);
            EXPECT_TRUE(LogHas(session, u"Сертификат отклонён: 127.0.0.1 ("_s));
        }
    }
}

}  // namespace
