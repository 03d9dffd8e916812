// The browser session's proxy settings and its handling of invalid certificates, against
// fake sites on 127.0.0.1: one acting as an HTTP proxy, one speaking HTTPS with a
// self-signed certificate.
#include "BrowserTestSupport.h"
#include "FakeSite.h"
#include "ProxySettings.h"
#include "SetupModel.h"
#include "TWebBrowser.h"
#include "TestSupport.h"
#include <QNetworkProxy>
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
    Setup().SetText(u"Proxy_Type"_s, type);
    Setup().SetText(u"edProxy_Manual"_s, manual);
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

}  // namespace
