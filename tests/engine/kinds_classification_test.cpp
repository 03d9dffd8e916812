// Page classification over small fixture pages (tests/data/engine/kinds, Windows-1251) and
// inline texts: every reachable kind, the rule order, the error checks and their messages.
#include "OperatorAddresses.h"
#include "TestSupport.h"
#include "WhatKindOfFile.h"
#include "Win1251.h"
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixed site names, so the table does not depend on the operator directory.
const TKindSites &Sites() {
    // Built once, on the first call, by a lambda that runs right away. The reference it returns
    // points at static storage, so the pointer kept in TKindContext::Sites stays valid for every
    // test.
    static const TKindSites s = [] {
        TKindSites k;
        k.MotivDomain = u"motiv.test"_s;
        k.MobillDomain = u"mobill.ru"_s;
        // A full address with a path, not just a host. The NwRobotExactAddress row gives kind 54
        // for the same address with the host in capitals and the path in lower case, so this
        // comparison ignores case.
        k.MegafonNwRobotUrl = u"https://sg.nw.test/ROBOTS/SC_TRAY_INFO"_s;
        k.MtsTatarstanHost = u"tatar.mts.test"_s;
        k.SantelHost = u"issa.santel.test"_s;
        k.BmTelecomDomain = u"bm.test"_s;
        k.KubanHost = u"kuban.test"_s;
        // Host plus path with no scheme. The UralAccount row needs the personal.html fixture at
        // this address to get kind 45 from rule 40.
        k.MegafonUralAccount = u"sg.ural.test/MGFEKT/WWW/ACCOUNT_INFO"_s;
        k.MegafonDvHost = u"sg.dv.test"_s;
        k.MegafonSibHost = u"sg.sib.test"_s;
        k.MegafonVolgaHost = u"sg.volga.test"_s;
        k.MegafonUralHost = u"sg.ural.test"_s;
        k.MegafonNwHost = u"sg.nw.test"_s;
        k.MegafonCentrHost = u"sg.centr.test"_s;
        k.MegafonMoscowHost = u"sg.moscow.test"_s;
        // The shop host lies inside MegafonCentrDomain below. The CentrShopBeforeCentrSite row
        // expects rule 49, so the shop host must be tested before the domain's rule 50.
        k.MegafonCentrShopHost = u"shop.centr-site.test"_s;
        k.MegafonCentrDomain = u"centr-site.test"_s;
        k.BeelineRuHost = u"uslugi.bee.ru.test"_s;
        k.BeelineUaHost = u"uslugi.bee.ua.test"_s;
        k.BeelineKzHost = u"uslugi.bee.kz.test"_s;
        // A full root with a scheme. The SmartsAstrakhan row writes the whole address in capitals
        // and still expects kind 25.
        k.SmartsAstrakhanUrl = u"https://issa.astrakhan.test/"_s;
        k.SmartsIvanovoHost = u"issa.ivanovo.test"_s;
        k.MegafonLightRoot = u"https://lite.test/"_s;
        return k;
    }();
    return s;
}

// One row of the table is one WhatKindOfFile call together with everything it is expected to
// return. Kind 0 means no kind was found. A row can name a rule and still expect kind 0: SibOther
// expects rule 42 with kind 0, so that rule decided and gave no kind.
struct KindCase {
    const char *Name;
    // When this is set, PageOf reads the fixture and ignores Page.
    const char *Fixture;     // file under engine/kinds, or nullptr
    const char16_t *Page;    // inline page when there is no fixture
    const char16_t *Address;
    int Kind;
    int Rule;                // first-part rule that decided (0: none)
    // A lower-case letter naming the error check. It is compared with a null QChar when it is 0.
    // When set, Kind holds the error kind, while Rule still holds whatever the first part decided.
    char Check;              // error check that replaced the kind, or 0
    const char16_t *Pending; // PendingError that is set, or nullptr
};

// Google Test prints a failing parameter through this operator, so a failure shows the row name
// instead of a dump of its bytes.
std::ostream &operator<<(std::ostream &os, const KindCase &c) { return os << c.Name; }

// Fixture bytes are decoded as Windows-1251 through FromCp1251. Inline pages are read as UTF-16.
QString PageOf(const KindCase &c) {
    if (c.Fixture) {
        const QByteArray bytes = ReadTestData(u"engine/kinds/"_s + QLatin1String(c.Fixture));
        // This check is non-fatal. A missing or empty fixture is reported with its file name, and
        // the row still runs on an empty page.
        EXPECT_FALSE(bytes.isEmpty()) << c.Fixture;
        return FromCp1251(bytes);
    }
    return QString::fromUtf16(c.Page);
}

const KindCase Cases[] = {
    // address rules and tags
    {"TMobile", nullptr, u"", u"https://my.T-Mobile.com/x", 1, 1, 0, nullptr},
    {"Motiv", nullptr, u"", u"https://lk.MOTIV.test/", 2, 2, 0, nullptr},
    {"MobillPage", "mobill.html", nullptr, u"http://any.test/", 3, 3, 0, nullptr},
    {"AlterPhone", "alterphone.html", nullptr, u"http://any.test/", 32, 4, 0, nullptr},
    {"AlterPhoneBeforeSkyE", "skye_alterphone.html", nullptr, u"http://any.test/", 32, 4, 0, nullptr},
    {"SkyE", "skye.html", nullptr, u"http://any.test/", 31, 5, 0, nullptr},
    {"IUrl", "iurl.xml", nullptr, u"http://any.test/", 23, 6, 0, nullptr},
    {"LanBAnyCase", nullptr, u"", u"lanb", 21, 7, 0, nullptr},
    {"SkyM", nullptr, u"", u"SkyM", 20, 8, 0, nullptr},
    {"SkyM2", nullptr, u"", u"skym2", 20, 8, 0, nullptr},
    {"MGTS", nullptr, u"", u"MGTS", 4, 9, 0, nullptr},
    {"SKYPE", nullptr, u"", u"SKYPE", 5, 10, 0, nullptr},
    {"MtsLK", nullptr, u"", u"MtsLK", 6, 11, 0, nullptr},
    {"MtsLKTagBeforePersonPage", "person.html", nullptr, u"MtsLK", 6, 11, 0, nullptr},
    {"MtsIP", nullptr, u"", u"MtsIP", 65, 12, 0, nullptr},
    {"MtsLkAndIp", nullptr, u"", u"MtsLkAndIp", 7, 13, 0, nullptr},
    {"MtsLkExactCaseOnly", nullptr, u"", u"mtslk", 0, 0, 0, nullptr},
    {"BeeCorporate", nullptr, u"", u"BeeС", 8, 14, 0, nullptr},
    {"BeeWithLatinCIsNoTag", nullptr, u"", u"BeeC", 0, 0, 0, nullptr},
    {"BeeNew", nullptr, u"", u"BeeNew", 9, 15, 0, nullptr},
    {"Tele2", nullptr, u"", u"Tele2", 10, 16, 0, nullptr},
    {"UTEL", nullptr, u"", u"UTEL", 11, 17, 0, nullptr},
    {"Velcom", nullptr, u"", u"Velcom", 12, 18, 0, nullptr},
    {"SkyP2", nullptr, u"", u"SkyP2", 13, 19, 0, nullptr},
    {"MgfAll", nullptr, u"", u"MgfAll", 34, 20, 0, nullptr},
    {"MgfM2BeforeMgfM", nullptr, u"", u"MgfM2", 35, 21, 0, nullptr},
    {"MgfLK", nullptr, u"", u"MgfLK", 38, 22, 0, nullptr},
    {"MgfM", nullptr, u"", u"MgfM", 36, 23, 0, nullptr},
    {"MgfKV", nullptr, u"", u"MgfKV", 30, 24, 0, nullptr},
    {"SkyP3", nullptr, u"", u"SkyP3", 14, 25, 0, nullptr},
    {"Custom", nullptr, u"", u"Custom", 22, 26, 0, nullptr},
    {"IssaPlugin", nullptr, u"", u"IssaPlugin", 24, 27, 0, nullptr},
    {"NwRobotExactAddress", nullptr, u"", u"https://SG.NW.TEST/robots/sc_tray_info", 54, 28, 0, nullptr},
    {"IFon2", nullptr, u"", u"iFon2", 55, 29, 0, nullptr},
    {"PersonGif", "person.html", nullptr, u"http://any.test/", 65, 30, 0, nullptr},
    {"Tatarstan", nullptr, u"", u"https://tatar.mts.test/a", 67, 31, 0, nullptr},
    {"Santel", nullptr, u"", u"https://issa.santel.test/a", 67, 31, 0, nullptr},
    {"VirtualBalanceAnyCase", "virtual_balance.html", nullptr, u"http://any.test/", 65, 32, 0, nullptr},
    {"BmTelecomLogin", nullptr, u"", u"https://bm.test/login.php?x=1", 66, 33, 0, nullptr},
    {"Dwarf", "dwarf.xml", nullptr, u"http://any.test/", 57, 34, 0, nullptr},
    {"Skyspb", "skyspb.xml", nullptr, u"http://any.test/", 58, 35, 0, nullptr},
    {"Kuban", nullptr, u"", u"https://kuban.test/issa?Action=GetBalance", 64, 36, 0, nullptr},
    {"BalanceRec", "balance_rec.xml", nullptr, u"http://any.test/", 56, 37, 0, nullptr},
    {"MobifonGo2Page", "go2page.html", nullptr, u"https://x.test/mobifon/userdata/personal/", 52, 38, 0, nullptr},
    {"MobifonPersonal", "personal.html", nullptr, u"https://x.test/mobifon/personal/", 51, 38, 0, nullptr},
    {"AccountInfo", "account_info.html", nullptr, u"https://x.test/SIB/WWW/ACCOUNT_INFO", 39, 39, 0, nullptr},
    {"UralAccount", "personal.html", nullptr, u"https://sg.ural.test/MGFEKT/WWW/ACCOUNT_INFO", 45, 40, 0, nullptr},
    {"DvTray", nullptr, u"", u"https://sg.dv.test/ROBOTS/SC_TRAY_INFO", 41, 41, 0, nullptr},
    {"DvPage", nullptr, u"", u"https://sg.dv.test/SCWWW/", 40, 41, 0, nullptr},
    {"DvTrayExactCaseOnly", nullptr, u"", u"https://sg.dv.test/robots/sc_tray_info", 40, 41, 0, nullptr},
    {"SibTray", nullptr, u"", u"https://sg.sib.test/ROBOTS/SC_TRAY_INFO", 47, 42, 0, nullptr},
    {"SibOther", nullptr, u"", u"https://sg.sib.test/", 0, 42, 0, nullptr},
    {"VolgaTray", nullptr, u"", u"https://sg.volga.test/ROBOTS/SC_TRAY_INFO", 42, 43, 0, nullptr},
    {"VolgaPage", nullptr, u"", u"https://sg.volga.test/", 43, 43, 0, nullptr},
    {"VolgaXmlTag", nullptr, u"", u"MgfVolgaXML", 42, 44, 0, nullptr},
    {"UralTray", nullptr, u"", u"https://sg.ural.test/ROBOTS/SC_TRAY_INFO", 44, 45, 0, nullptr},
    {"UralPage", nullptr, u"", u"https://sg.ural.test/", 45, 45, 0, nullptr},
    {"NwTrayOtherPath", nullptr, u"", u"https://sg.nw.test/X/SC_TRAY_INFO", 46, 46, 0, nullptr},
    {"NwOther", nullptr, u"", u"https://sg.nw.test/", 0, 46, 0, nullptr},
    {"CentrTray", nullptr, u"", u"https://sg.centr.test/ROBOTS/SC_TRAY_INFO", 48, 47, 0, nullptr},
    {"Moscow", nullptr, u"", u"https://sg.moscow.test/", 49, 48, 0, nullptr},
    {"CentrShopBeforeCentrSite", nullptr, u"", u"https://shop.centr-site.test/", 53, 49, 0, nullptr},
    {"CentrSite", nullptr, u"", u"https://www.centr-site.test/", 50, 50, 0, nullptr},
    {"ProductView", nullptr, u"", u"https://ihelper.test/product-view.aspx", 65, 51, 0, nullptr},
    {"Product2View", nullptr, u"", u"https://ihelper.test/product-2-view.aspx", 65, 51, 0, nullptr},
    {"AccountStatus", nullptr, u"", u"https://ihelper.test/account-status.aspx", 28, 52, 0, nullptr},
    {"IsLoginStopsRules", "issa_login.html", nullptr, u"https://issa.test/cgi-bin/cgi.exe?function=is_login", 0, 53, 0,
     nullptr},
    // Beeline sub-table
    {"BeeServices", nullptr, u"", u"https://uslugi.bee.ru.test/VIPLoadPrepaidCtnServiceManagementAction.do", 78, 54, 0,
     nullptr},
    {"BeeFinancial", nullptr, u"", u"https://uslugi.bee.ua.test/VIPLoadPrepaidCtnFinancialInfoAction.do", 80, 54, 0,
     nullptr},
    {"BeePrepaidSum", "bee_prepaid_sum.html", nullptr, u"https://uslugi.bee.kz.test/x.do", 77, 54, 0, nullptr},
    {"BeeRefreshed", nullptr, u"", u"https://uslugi.bee.ru.test/vip/prepaid/refreshedPrepaidBalance.jsp", 79, 54, 0,
     nullptr},
    {"BeeEcareLogin", "bee_ecare_login.html", nullptr, u"https://uslugi.bee.ru.test/", 73, 54, 0, nullptr},
    {"BeeMenuFinanceBalance", "bee_menu_finance_balance.html", nullptr, u"https://uslugi.bee.ru.test/navigateMenu.do",
     82, 54, 0, nullptr},
    {"BeeMenuFinance", "bee_menu_finance.html", nullptr, u"https://uslugi.bee.ru.test/navigateMenu.do", 81, 54, 0,
     nullptr},
    {"BeeMenu", "bee_menu.html", nullptr, u"https://uslugi.bee.ru.test/navigateMenu.do", 74, 54, 0, nullptr},
    {"BeeFilter", nullptr, u"", u"https://uslugi.bee.ru.test/OnLoadSubscriberProfileFilterAction.do", 75, 54, 0,
     nullptr},
    {"BeeSubscriber", nullptr, u"", u"https://uslugi.bee.ru.test/SubscriberProfileFilterSwitchingAction.do", 76, 54, 0,
     nullptr},
    {"BeeOther", "unknown.html", nullptr, u"https://uslugi.bee.ru.test/other.do", 0, 54, 0, nullptr},
    // page rules
    {"ErrorOccurredAnyCase", "error_generic.html", nullptr, u"http://any.test/", 72, 55, 0, nullptr},
    {"Waiting", "waiting.html", nullptr, u"http://any.test/", 69, 56, 0, nullptr},
    {"WaitingShortOnMainAspx", "waiting_short.html", nullptr, u"http://any.test/main.aspx", 69, 56, 0, nullptr},
    {"WaitingShortElsewhere", "waiting_short.html", nullptr, u"http://any.test/other.aspx", 0, 0, 0, nullptr},
    {"CheckingPassword", "checking_password.html", nullptr, u"http://any.test/", 69, 56, 0, nullptr},
    {"SessionEnded", "session_ended.html", nullptr, u"http://any.test/", 71, 57, 0, nullptr},
    {"BeeMainLogin", "bee_main_login.html", nullptr, u"http://bee.test/main.aspx", 68, 58, 0, nullptr},
    {"BeeSummary", "bee_summary.html", nullptr, u"http://bee.test/main.aspx", 70, 59, 0, nullptr},
    {"Sonet", "sonet.xml", nullptr, u"http://any.test/", 83, 60, 0, nullptr},
    {"SmartsAstrakhan", nullptr, u"", u"HTTPS://ISSA.ASTRAKHAN.TEST/", 25, 61, 0, nullptr},
    {"SmartsIvanovo", nullptr, u"", u"https://issa.ivanovo.test/login", 25, 61, 0, nullptr},
    {"IssaLogin", "issa_login.html", nullptr, u"https://issa.test/cgi-bin/cgi.exe?function=is_newlog", 26, 62, 0,
     nullptr},
    {"AssistantLogin", "assistant_login.html", nullptr, u"https://ihelper.test/selfcare/", 26, 62, 0, nullptr},
    {"PhoneNumberEditAnyCase", nullptr, u"<input name=PHONENUMBEREDIT>", u"http://x.test/", 26, 62, 0, nullptr},
    {"Welcome", "unknown.html", nullptr, u"https://ihelper.test/welcome.aspx", 27, 63, 0, nullptr},
    {"BashLogin", "bash_login.html", nullptr, u"http://any.test/", 33, 64, 0, nullptr},
    {"VelloraForm", "vellora_form.html", nullptr, u"http://any.test/", 59, 65, 0, nullptr},
    {"Kyivstar", nullptr, u"", u"https://my.KYIVSTAR.ua/", 63, 66, 0, nullptr},
    {"ShGsm", "shgsm.xml", nullptr, u"http://any.test/", 60, 67, 0, nullptr},
    {"YarGsm", "yargsm.xml", nullptr, u"http://any.test/", 61, 68, 0, nullptr},
    // light site
    {"LightLogout", "light_tarif.html", nullptr, u"https://lite.test/logout.html", 19, 69, 0, nullptr},
    {"LightMenu", "light_menu.html", nullptr, u"https://lite.test/work.html", 16, 69, 0, nullptr},
    {"LightMenuMarkedIsNoMenu", "light_menu_marked.html", nullptr, u"https://lite.test/work.html", 0, 69, 0, nullptr},
    {"LightEnter", "light_enter.html", nullptr, u"https://lite.test/work.html", 15, 69, 0, nullptr},
    {"LightInput", "light_input.html", nullptr, u"https://lite.test/work.html", 17, 69, 0, nullptr},
    {"LightTarif", "light_tarif.html", nullptr, u"https://lite.test/work.html", 18, 69, 0, nullptr},
    {"LightError", "light_error.html", nullptr, u"https://lite.test/work.html", 88, 69, 0, u"Неверный код доступа"},
    {"LightOtherRootIsNotLight", "light_tarif.html", nullptr, u"https://lite2.test/work.html", 0, 0, 0, nullptr},
    // nothing
    {"Unknown", "unknown.html", nullptr, u"http://any.test/", 0, 0, 0, nullptr},
    {"Empty", nullptr, u"", u"", 0, 0, 0, nullptr},
    // error checks
    {"InternalError", "internal_error.html", nullptr, u"http://any.test/", 84, 0, 'a', nullptr},
    {"InternalErrorBeatsLoginForm", "internal_error_login.html", nullptr, u"http://any.test/", 84, 62, 'a', nullptr},
    {"Unavailable", "unavailable.html", nullptr, u"http://any.test/", 85, 0, 'b', nullptr},
    {"AuthError", "auth_error.html", nullptr, u"http://any.test/", 87, 0, 'c', nullptr},
    {"OperatorMessage", "operator_message.html", nullptr, u"http://any.test/", 88, 0, 'd',
     u"Ваш номер обслуживается в другом регионе"},
    {"OperatorMessageBeatsWrongPassword", "operator_message_password.html", nullptr, u"http://any.test/", 88, 0, 'd',
     u"Доступ закрыт"},
    {"SevenDigits", "seven_digits.html", nullptr, u"http://any.test/", 87, 0, 'e', nullptr},
    {"SessionExpired", "session_expired.html", nullptr, u"https://issa.test/cgi.exe?function=is_account", 89, 0, 'f',
     nullptr},
    {"SessionExpiredWithoutFunction", "session_expired.html", nullptr, u"https://issa.test/", 0, 0, 0, nullptr},
    {"XmlError", "xml_error.html", nullptr, u"http://any.test/", 91, 0, 'h', nullptr},
    {"WrongPassword", "wrong_password.html", nullptr, u"http://any.test/", 92, 0, 'i', nullptr},
    {"WrongPassword2", "wrong_password2.html", nullptr, u"http://any.test/", 92, 0, 'i', nullptr},
    {"Blocked", "blocked.html", nullptr, u"http://any.test/", 93, 0, 'j', nullptr},
    {"BalanceUnavailable", "balance_unavailable.html", nullptr, u"http://any.test/", 88, 0, 'k', u"Баланс не доступен"},
    {"DatabaseStopped", "database_stopped.html", nullptr, u"http://any.test/", 88, 0, 'l', u"База данных недоступна"},
    {"UnknownAccountPage", "unknown.html", nullptr, u"https://issa.test/cgi.exe?function=is_account", 86, 0, 'm',
     nullptr},
    {"IsLoginAndIsAccount", "unknown.html", nullptr, u"https://issa.test/cgi.exe?function=is_login&n=is_account", 86,
     53, 'm', nullptr},
    {"IsAccountOnlyWhenNothingElse", "person.html", nullptr, u"https://issa.test/cgi.exe?function=is_account", 65, 30, 0,
     nullptr},
    {"ErrorPageOnResultTag", "wrong_password.html", nullptr, u"MgfM", 92, 23, 'i', nullptr},
};

// Empty fixture. Each row of Cases reaches the test body through GetParam().
class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, ClassifiesAsTheRulesSay) {
    const KindCase &c = GetParam();
    // Only Sites is set. TimeOutActive and PageSource keep their defaults, and the TimeOutOff and
    // Welcome tests below rely on those defaults.
    TKindContext ctx;
    ctx.Sites = &Sites();
    // The page is the first argument and the address the second. For tag rows the address is a
    // bare word such as MgfM, not a URL.
    const TKindResult r = WhatKindOfFile(PageOf(c), QString::fromUtf16(c.Address), ctx);
    EXPECT_EQ(r.Kind, c.Kind);
    EXPECT_EQ(r.Rule, c.Rule);
    // Maps the row's char onto the QChar the result uses. The value 0 becomes a null QChar,
    // meaning no check fired.
    EXPECT_EQ(r.ErrorCheck, c.Check ? QChar(QLatin1Char(c.Check)) : QChar());
    // The flag must be set exactly when the row gives a text. The text is compared only in that
    // case.
    EXPECT_EQ(r.SetPendingError, c.Pending != nullptr);
    if (c.Pending) {
        EXPECT_EQ(r.PendingError, QString::fromUtf16(c.Pending));
    }
    // No row of the table navigates or sets the services variant. Those results come only from the
    // Kuban and Welcome tests below.
    EXPECT_TRUE(r.NavigateTo.isEmpty());
    // Stays false here even for the Welcome row, because this context leaves PageSource unset.
    EXPECT_FALSE(r.SetServicesVariant);
}

// Each row's Name becomes the test's name. Google Test needs these names to be unique and made
// only of letters, digits and underscores, which every name in Cases is.
INSTANTIATE_TEST_SUITE_P(Kinds, KindTable, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.Name); });

// With TimeOutActive off, check g fires and sets kind 90 whatever the address. This holds for a
// tag that would otherwise give 36, for a plain address, and for an is_account address.
TEST(Kinds, TimeOutOffGivesKind90WhateverThePage) {
    TKindContext ctx;
    ctx.Sites = &Sites();
    ctx.TimeOutActive = false;
    for (const char16_t *address : {u"MgfM", u"http://any.test/", u"https://issa.test/cgi.exe?function=is_account"}) {
        const TKindResult r = WhatKindOfFile(u"<html>ok</html>"_s, QString::fromUtf16(address), ctx);
        EXPECT_EQ(r.Kind, 90) << QString::fromUtf16(address).toStdString();
        EXPECT_EQ(r.ErrorCheck, u'g');
    }
    // the checks before g still win
    const TKindResult early = WhatKindOfFile(u"Internal Server Error"_s, u"MgfM"_s, ctx);
    // The text "Internal Server Error" trips check a, which runs before g, so kind 84 stays even
    // with the timeout off.
    EXPECT_EQ(early.Kind, 84);
    // the checks after g do not
    const TKindResult late = WhatKindOfFile(u"Пароль неверен"_s, u"MgfM"_s, ctx);
    // This page does not keep a later check's kind: g runs first and sets 90.
    EXPECT_EQ(late.Kind, 90);
}

// The Kuban rule, fed the default page, gives no kind. Instead it asks the caller to wait and then
// load the balance page.
TEST(Kinds, KubanDefaultPageAsksForTheBalancePage) {
    TKindContext ctx;
    ctx.Sites = &Sites();
    // The address holds action=default and an extra parameter, x=1.
    const TKindResult r = WhatKindOfFile(u"<html></html>"_s, u"https://kuban.test/issa/main.asp?action=default&x=1"_s, ctx);
    EXPECT_EQ(r.Kind, 0);
    EXPECT_EQ(r.Rule, 36);
    EXPECT_EQ(r.WaitBeforeNavigateMs, 1000);
    // The new address keeps the scheme, host and path of the one given. The query becomes just
    // Action=GetBalance, so "main.asp?action=default&x=1" turns into "main.asp?Action=GetBalance".
    EXPECT_EQ(r.NavigateTo, u"https://kuban.test/issa/main.asp?Action=GetBalance"_s);
}

TEST(Kinds, WelcomePageSetsTheServicesVariantFromThePageSource) {
    TKindContext ctx;
    ctx.Sites = &Sites();
    // PageSource, not the page text, is searched for the services link.
    ctx.PageSource = u"<a href=\"product-2-view.aspx\">Услуги</a>"_s;
    TKindResult r = WhatKindOfFile(u"<html></html>"_s, u"https://ihelper.test/welcome.aspx"_s, ctx);
    EXPECT_EQ(r.Kind, 27);
    EXPECT_TRUE(r.SetServicesVariant);
    // the page text is not what counts, and the search is exact-case
    ctx.PageSource = u"<a href=\"PRODUCT-2-VIEW.ASPX\">"_s;
    // Here the page text holds the lower-case link while PageSource holds it only in capitals.
    // Kind 27 still comes from the welcome address, but the variant flag stays off.
    r = WhatKindOfFile(u"product-2-view.aspx"_s, u"https://ihelper.test/welcome.aspx"_s, ctx);
    EXPECT_EQ(r.Kind, 27);
    EXPECT_FALSE(r.SetServicesVariant);
}

TEST(Kinds, EmptySiteNamesNeverMatch) {
    // Every site name keeps its default value. Neither an arbitrary address nor null page and
    // address may reach a site rule.
    const TKindSites none;
    TKindContext ctx;
    ctx.Sites = &none;
    EXPECT_EQ(WhatKindOfFile(u"<html>x</html>"_s, u"https://anything.test/"_s, ctx).Kind, 0);
    EXPECT_EQ(WhatKindOfFile(QString(), QString(), ctx).Kind, 0);
}

TEST(Kinds, DefaultSitesFollowTheDirectoryRedirections) {
    // Clears any overrides left from other tests, so DefaultKindSites sees only the three set
    // here.
    ClearOperatorOverrides();
    SetOperatorSiteOverride(u"Kuban"_s, u"http://127.0.0.1:8123/"_s);
    SetOperatorSiteOverride(u"MegafonLight"_s, u"http://127.0.0.1:8124/"_s);
    SetOperatorSiteOverride(u"MegafonNwSg"_s, u"http://127.0.0.1:8125/"_s);
    // Built from the operator directory with the overrides applied, unlike the fixed Sites()
    // table.
    const TKindSites s = DefaultKindSites();
    EXPECT_EQ(s.KubanHost, u"127.0.0.1:8123"_s);
    // The light root keeps the whole override, scheme and trailing slash included.
    EXPECT_EQ(s.MegafonLightRoot, u"http://127.0.0.1:8124/"_s);
    // Sites is left unset here, and the test expects the default sites built from the overrides to
    // be used.
    TKindContext ctx;  // default sites
    EXPECT_EQ(WhatKindOfFile(u"<html></html>"_s, u"http://127.0.0.1:8123/issa"_s, ctx).Kind, 64);
    EXPECT_EQ(WhatKindOfFile(u"<!--[Tarif]-->"_s, u"http://127.0.0.1:8124/work.html"_s, ctx).Kind, 18);
    // An empty page at the overridden root plus ROBOTS/SC_TRAY_INFO gives the NW robot kind 54.
    EXPECT_EQ(WhatKindOfFile(QString(), u"http://127.0.0.1:8125/ROBOTS/SC_TRAY_INFO"_s, ctx).Kind, 54);
    // Clears the overrides again, so later tests and the check below see the directory's real
    // roots.
    ClearOperatorOverrides();
    const TKindSites real = DefaultKindSites();
    // The real Kuban host is compared with what QUrl::host() gives for the real root.
    EXPECT_EQ(real.KubanHost, QUrl(OperatorSiteRealRoot(u"Kuban"_s)).host());
    EXPECT_EQ(real.MegafonLightRoot, OperatorSiteRealRoot(u"MegafonLight"_s));
}

TEST(Kinds, KindSets) {
    // Kinds expected to count as plain text. The preformatted set below holds all of these plus
    // 24, 34 and 35.
    const QList<int> plain{30, 32, 36, 41, 42, 44, 46, 47, 48, 54, 57, 58, 60, 61, 83};
    const QList<int> pre{24, 32, 34, 35, 36, 41, 42, 44, 46, 47, 48, 54, 57, 58, 60, 61, 83};
    QList<int> finishing;
    // Finishing kinds are built from ranges plus single values. 15 to 17, 19, 23, 25 to 29, 33,
    // 52, 59, 62, 68, 69, 71 to 75, 77, 79 to 81 and every error kind are left out.
    for (int k = 1; k <= 14; ++k) finishing << k;
    finishing << 18 << 20 << 21 << 22 << 24 << 30 << 31 << 32;
    for (int k = 34; k <= 51; ++k) finishing << k;
    for (int k = 53; k <= 58; ++k) finishing << k;
    finishing << 60 << 61 << 63 << 64 << 65 << 66 << 67 << 70 << 76 << 78 << 82 << 83;
    // Runs from -1 to 94, one step past each end of the kinds used here, so no set may reach
    // outside that range.
    for (int k = -1; k <= 94; ++k) {
        EXPECT_EQ(IsPlainTextKind(k), plain.contains(k)) << k;
        EXPECT_EQ(IsPreformattedKind(k), pre.contains(k)) << k;
        EXPECT_EQ(IsFinishingKind(k), finishing.contains(k)) << k;
        // The error kinds form the one contiguous range 84 to 93. This covers every kind the
        // error-check rows and the timeout test expect.
        EXPECT_EQ(IsErrorKind(k), k >= 84 && k <= 93) << k;
    }
}

// A page of several megabytes that matches nothing (the worst case: every rule searches the
// whole text) is classified, and one that matches late still gives its kind.
TEST(Kinds, LargePagesAreClassified) {
    QString big;
    // Reserving first keeps the repeated appends from growing the buffer again and again.
    big.reserve(3'000'000);
    while (big.size() < 3'000'000) big += u"<tr><td>Строка таблицы с текстом</td><td>12.34</td></tr>\r\n"_s;
    TKindContext ctx;
    ctx.Sites = &Sites();
    // A page that matches nothing still gives kind 0.
    EXPECT_EQ(WhatKindOfFile(big, u"http://any.test/"_s, ctx).Kind, 0);
    // The text added at the very end must still be found. It gives kind 93, the same kind the
    // Blocked row expects from check j.
    EXPECT_EQ(WhatKindOfFile(big + u"Пользователь заблокирован"_s, u"http://any.test/"_s, ctx).Kind, 93);
}

}  // namespace
