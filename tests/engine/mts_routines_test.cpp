// The MTS requests' decisions that need no browser: the addresses they ask for, the
// Internet assistant's address found in the stored pages, and when the services list is due
// (settings from "Options.ini" text, the store from its file, the program's clock).
#include "IssaFlow.h"
#include "MtsRequests.h"
#include "OperatorAddresses.h"
#include "ServicesStore.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "Win1251.h"
#include "common.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MtsRoutines, AddressesFollowTheOperatorSites) {
    ClearOperatorOverrides();
    EXPECT_EQ(MtsSignOutAddress(), u"https://login.mts.ru/amserver/UI/Logout?ForceAuth=true"_s);
    EXPECT_EQ(MtsHeaderAddress(), u"https://login.mts.ru/profile/header"_s);
    EXPECT_EQ(MtsCabinetRoot(), u"https://lk.ssl.mts.ru/"_s);
    EXPECT_EQ(MtsTrafficAddress(), u"https://lk.ssl.mts.ru/api/myInternet/trafficAvailable"_s);
    EXPECT_TRUE(MtsGadgetAddress().startsWith(u"https://login.mts.ru/"_s));
    EXPECT_TRUE(MtsGadgetAddress().contains(u"url=https%3A%2F%2Flogin.mts.ru%2Fgadgets%2Fmts-my-account.xml"_s));
    SetOperatorSiteOverride(u"MtsSso"_s, u"http://127.0.0.1:5001/"_s);
    SetOperatorSiteOverride(u"MtsLk"_s, u"http://127.0.0.1:5002/"_s);
    EXPECT_EQ(MtsSignOutAddress(), u"http://127.0.0.1:5001/amserver/UI/Logout?ForceAuth=true"_s);
    EXPECT_EQ(MtsTrafficAddress(), u"http://127.0.0.1:5002/api/myInternet/trafficAvailable"_s);
    ClearOperatorOverrides();
}

// The assistant's address the pages mention most often wins; on a tie, the one found first;
// regional hosts count; a match of 50 characters or more does not.
TEST(MtsRoutines, AssistantAddressIsTheOneMentionedMostOften) {
    ClearOperatorOverrides();
    const QString main = u"https://ihelper.mts.ru/selfcare/"_s;
    const QString nw = u"https://ihelper.nw.mts.ru/selfcare/"_s;
    struct TCase {
        const char *What;
        QString Pages;
        QString Address;
    };
    auto a = [](const QString &url) { return u"<A href=\"%1\">помощник</A>\r\n"_s.arg(url); };
    const QList<TCase> cases{
        {"three against one", a(nw) + a(main) + a(main) + a(main), main},
        {"one against three", a(main) + a(nw) + a(nw) + a(nw), nw},
        {"tie: the first found", a(nw) + a(main) + a(main) + a(nw), nw},
        {"http and upper case", u"<a href=HTTP://IHELPER.MTS.RU/selfcare/>x</a>"_s, u"HTTP://IHELPER.MTS.RU/selfcare/"_s},
        {"too long", a(u"https://ihelper.a-very-long-regional-name.of.the.mts.ru/selfcare/"_s), QString()},
        {"other sites", a(u"https://www.mts.ru/selfcare/"_s) + a(u"https://ihelper.mts.by/selfcare/"_s), QString()},
        {"nothing", QString(), QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(FindMtsAssistantAddress(c.Pages), c.Address);
    }
    // A redirected assistant (the fake sites of the tests) is found at its own root.
    SetOperatorSiteOverride(u"MtsAssistant"_s, u"http://127.0.0.1:5003/"_s);
    EXPECT_EQ(FindMtsAssistantAddress(a(u"http://127.0.0.1:5003/selfcare/"_s) + a(main)), u"http://127.0.0.1:5003/selfcare/"_s);
    ClearOperatorOverrides();
}

// The services list is due when its column is shown (or automatic) and the store has no
// reading of the login, or one a whole day old.
TEST(MtsRoutines, ServicesListDueFromSettingsAndStore) {
    TempWorkDir wd;
    FakeClock clock(QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0)));
    const QString storeFile = wd.File(ServicesStoreFileName);
    ASSERT_TRUE(WriteCp1251FileAtomic(storeFile, u"[LastRequest]\r\nfresh=20240315000000\r\nday=20240314120000\r\n"
                                                 u"almost=20240314120001\r\n"_s));
    OpenServicesStore(storeFile);
    struct TCase {
        const char *Options;
        QString Login;
        bool Due;
    };
    const QList<TCase> cases{
        {"[Hint Window]\r\ncbUslugiOn=1\r\n", u"never"_s, true},
        {"[Hint Window]\r\ncbUslugiOn=1\r\n", u"fresh"_s, false},
        {"[Hint Window]\r\ncbUslugiOn=1\r\n", u"day"_s, true},
        {"[Hint Window]\r\ncbUslugiOn=1\r\n", u"almost"_s, false},
        {"[Hint Window]\r\ncbUslugiOn=2\r\n", u"never"_s, true},
        {"[Hint Window]\r\ncbUslugiOn=0\r\n", u"never"_s, false},
        {"", u"never"_s, false},  // the column's default is hidden
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Options) + c.Login.toStdString());
        TIniFile ini;
        ini.LoadFromText(QString::fromUtf8(c.Options));
        LoadIniFile(ini);
        EXPECT_EQ(ServicesListDue(c.Login), c.Due);
    }
    CloseServicesStore();
}
