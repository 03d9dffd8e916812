// The engine on fake sites that answer as real ones do: error pages with their real HTTP
// status, sign-in data that must reach the site as typed, the services page that depends on
// the settings as "Options.ini" holds them, and the page body read again in the engine's own
// serialization.
#include "FlowTestFixture.h"
#include "IniFile.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "common.h"
#include "Win1251.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"9241234567"_s;
// Every sign that means something in a form body or an address, a blank and a Cyrillic
// letter.
const QString Secret = u"p&w=1+2%3 x#ё"_s;

class EngineFaultsTest : public FlowTestFixture {
protected:
    EngineFaultsTest() : FlowTestFixture(Login, Secret) {}
    std::string Diagnostics() const { return FlowTestFixture::Diagnostics(14); }
    // Loads an "Options.ini" text through the program's own loader.
    void LoadOptions(const QString &text) {
        TIniFile ini;
        ini.LoadFromText(text);
        LoadIniFile(ini);
        ::Setup().SetText(TSetting::edTimeOutMinutes, u"3"_s);
    }
};

// A site that answers the sign-in with an error status and its own page: the page is
// classified at once by what it says, not left to run out of time.
TEST_F(EngineFaultsTest, ErrorStatusPagesAreClassifiedAtOnce) {
    struct TCase {
        const char *What;
        int HttpStatus;
        QString Page;
        quint8 Status;
        QString Error;
    };
    const QList<TCase> cases{
        {"500", 500, u"<html><body><h1>Internal Server Error</h1></body></html>"_s, StatusFailed,
         u"Internal Server Error"_s},
        {"503", 503, u"<html><body>Server is too busy</body></html>"_s, StatusFailed, u"система временно недоступна"_s},
        {"401", 401, u"<html><body>Ошибка аутентификации</body></html>"_s, StatusRefused, u"Ошибка аутентификации"_s},
        {"403 with the site's own message", 403, u"<html><body><!--[error]-->Доступ закрыт<!--[/error]--></body></html>"_s,
         StatusRefused, u"Доступ закрыт"_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        site.ClearRequests();
        IssaSite([&](const FakeSite::Request &) {
            FakeSite::Response r = FakeSite::Html(ToCp1251(c.Page));
            r.Status = c.HttpStatus;
            return r;
        });
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Balance = Money::FromRaw(10000);
        // A time-out long enough that only classifying the page ends the request in time.
        session.TimeOutOverrideMs = 60000;
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.ErrorMsg, c.Error) << Diagnostics();
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Balance, Money::FromRaw(10000));
        EXPECT_TRUE(LogHas(u"Сайт ответил кодом HTTP %1"_s.arg(c.HttpStatus)));
        EXPECT_EQ(site.RequestsTo(issaPath).size(), 2);
    }
}

// The sign-in data of an address with placeholders (rule 40) and of a form body (rule 42),
// for operators of the user's own custom operators file, reach the site as typed: "&", "=",
// "+", "%", "#", a blank and a Cyrillic letter (as its Windows-1251 byte), each in its own
// field.
TEST_F(EngineFaultsTest, SignInDataReachesTheSiteAsTyped) {
    // The user keeps an own "servers.ini": the debug marker in the configuration folder.
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QDir().mkpath(QFileInfo(DebugFlagPath()).absolutePath());
    QFile flag(DebugFlagPath());
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    QFile servers(WorkDir() + u"servers.ini"_s);
    ASSERT_TRUE(servers.open(QIODevice::WriteOnly));
    servers.write(ToCp1251(u"[Тест: адрес с данными]\r\nShortName=T40\r\n"
                           u"LoginURL=%1/cgi-bin/balance.cgi?login=<%%PhoneNumber%%>&pass=<%%Password%%>\r\n"
                           u"[Тест: форма]\r\nShortName=T42\r\nLoginURL=%1/form\r\n"
                           u"LoginStr=phone=<%%PhoneNumber%%>&password=<%%Password%%>\r\n"_s.arg(site.Root())
                              .replace(u"%%"_s, u"%"_s)));
    servers.close();
    ResetCustomOperators();

    struct TCase {
        const char *What;
        QString Region;
        QString Path;
        QString LoginField, PasswordField;
        bool Post;
    };
    const QList<TCase> cases{
        {"address with placeholders", u"T40"_s, u"/cgi-bin/balance.cgi"_s, u"login"_s, u"pass"_s, false},
        {"form body", u"T42"_s, u"/form"_s, u"phone"_s, u"password"_s, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        site.ClearRequests();
        PhonePointer(1).Region = c.Region;
        ASSERT_EQ(GetIssaUrlByPhoneID(1).ShortName, c.Region);
        // The site ends the request with a message of its own once it has the data.
        site.Route(c.Path, [](const FakeSite::Request &) {
            return FakeSite::Html("<html><body><!--[error]-->received<!--[/error]--></body></html>");
        });
        ResetIssaResult(IssaArray(1));
        session.RequestInfoForPhoneID(1, 0);
        EXPECT_EQ(IssaArray(1).ErrorMsg, u"received"_s) << Diagnostics();
        const QList<FakeSite::Request> hits = site.RequestsTo(c.Path);
        ASSERT_EQ(hits.size(), 1);
        const FakeSite::Request &h = hits[0];
        EXPECT_EQ(h.Method, c.Post ? "POST" : "GET");
        // The field as the site reads it: split at "&", "+" a blank, %XX a byte.
        auto field = [](const QByteArray &encoded, const QString &name) {
            for (QByteArray pair : encoded.split('&'))
                if (pair.startsWith(name.toLatin1() + '=')) {
                    pair = pair.mid(name.size() + 1);
                    pair.replace('+', ' ');
                    return QByteArray::fromPercentEncoding(pair);
                }
            return QByteArray("(absent)");
        };
        const QByteArray fields = c.Post ? h.Body : h.Query;
        EXPECT_EQ(field(fields, c.LoginField), Login.toLatin1());
        EXPECT_EQ(field(fields, c.PasswordField), ToCp1251(Secret)) << fields.toStdString();
    }
    PhonePointer(1).Region = u"AKOS"_s;
    ResetCustomOperators();
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The services page of the MTS assistant is loaded only when the services list is on in the
// settings ("Options.ini", column switch "cbUslugiOn" checked or automatic) and due; with
// the list off the account page is read at once.
TEST_F(EngineFaultsTest, ServicesPageFollowsTheServicesListSetting) {
    struct TCase {
        const char *What;
        QString Options;
        bool ServicesPage;
    };
    const QList<TCase> cases{
        {"list off", u"[Hint Window]\r\ncbUslugiOn=0\r\n"_s, false},
        {"list on", u"[Hint Window]\r\ncbUslugiOn=1\r\n"_s, true},
        {"list automatic", u"[Hint Window]\r\ncbUslugiOn=2\r\n"_s, true},
        {"no setting: off by default", QString(), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        LoadOptions(c.Options);
        CloseServicesStore();  // no services list read yet: the list is due whenever it is shown
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaSite([](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/selfcare/welcome.aspx"_s); });
        site.Page(u"/selfcare/welcome.aspx"_s, "<html><body><a href=\"product.aspx\">x</a></body></html>");
        for (const QString &path : {u"/selfcare/account-status.aspx"_s, u"/selfcare/product-view.aspx"_s})
            site.Page(path, "<html><body>page</body></html>");
        session.RequestInfoForPhoneID(1, 0);
        EXPECT_EQ(site.Hits(u"/selfcare/account-status.aspx"_s), 1) << Diagnostics();
        EXPECT_EQ(site.Hits(u"/selfcare/product-view.aspx"_s), c.ServicesPage ? 1 : 0);
        EXPECT_EQ(LogHas(u"Вид страницы: 28"_s), true);
    }
}

// A services list read less than a day ago (its stamp in the services store "UslugiOn.ini")
// is not due: the account page is read at once; a day later it is due again.
TEST_F(EngineFaultsTest, ServicesListReadTodayIsNotAskedAgain) {
    LoadOptions(u"[Hint Window]\r\ncbUslugiOn=1\r\n"_s);
    for (const bool readToday : {true, false}) {
        SCOPED_TRACE(readToday);
        const TDateTime stamp = readToday ? Now() - 0.5 : Now() - 1.5;
        QFile store(WorkDir() + u"UslugiOn.ini"_s);
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(ToCp1251(u"[LastRequest]\r\n%1=%2\r\n"_s.arg(Login, DateTimeToStamp(stamp))));
        store.close();
        OpenServicesStore(store.fileName());  // as the program opens it at start-up
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaSite([](const FakeSite::Request &) { return FakeSite::RedirectTo(u"/selfcare/welcome.aspx"_s); });
        site.Page(u"/selfcare/welcome.aspx"_s, "<html><body>x</body></html>");
        for (const QString &path : {u"/selfcare/account-status.aspx"_s, u"/selfcare/product-view.aspx"_s})
            site.Page(path, "<html><body>page</body></html>");
        session.RequestInfoForPhoneID(1, 0);
        EXPECT_EQ(site.Hits(u"/selfcare/product-view.aspx"_s), readToday ? 0 : 1) << Diagnostics();
    }
    CloseServicesStore();
}

}  // namespace
