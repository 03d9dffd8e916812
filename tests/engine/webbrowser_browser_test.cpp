// The browser control and its synchronous bridge against a fake site.
#include "BrowserTestSupport.h"
#include "FakeSite.h"
#include "Globals.h"
#include "TestSupport.h"
#include "TWebBrowser.h"
#include "Win1251.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class WebBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags() = TRunFlags();
        TWebBrowser::EndSession();
        ASSERT_TRUE(site.Listening());
    }
    void TearDown() override { RunFlags() = TRunFlags(); }
    QString Load(const QString &path) {
        return LoadAndWait(browser, [&] { browser.Navigate(site.Url(path)); });
    }
    FakeSite site;
    TWebBrowser browser;
};

TEST_F(WebBrowserTest, BridgeRoundTripIsMeasured) {
    site.Page(u"/p"_s, "<html><body>x</body></html>");
    ASSERT_FALSE(Load(u"/p"_s).isEmpty());
    const int n = 200;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) ASSERT_EQ(browser.EvalHelper(QStringLiteral("1+%1").arg(i)).toInt(), 1 + i);
    const double perCall = double(t.nsecsElapsed()) / 1e6 / n;
    std::printf("[ figures  ] bridge round trip: %.3f ms per call (%d calls)\n", perCall, n);
    EXPECT_LT(perCall, 1000.0);
}

}  // namespace
