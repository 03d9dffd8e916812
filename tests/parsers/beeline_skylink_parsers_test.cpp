// The Beeline and Skylink page parsers on fixture pages shaped like the sites' pages, one
// table of small pages for their rules, the connected-services summary, the operator's
// message of the St Petersburg service, and bad input of every kind.
#include "BalanceParser_Bee.h"
#include "BalanceParser_BeeCorp.h"
#include "BalanceParser_BeeNewLK.h"
#include "BalanceParser_NewBee.h"
#include "BalanceParser_SkyE.h"
#include "BalanceParser_SkyKr.h"
#include "BalanceParser_SkyLink.h"
#include "BalanceParser_SkyM.h"
#include "BalanceParser_SkyP2.h"
#include "BalanceParser_SkyP3.h"
#include "BalanceParser_SkylinkSpb.h"
#include "Errors.h"
#include "ParserHooks.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QDir>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure messages.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The sites' own encodings: the personal cabinets in UTF-8, the rest in Windows-1251.
QString Page(const QString &file) {
    // Reads the fixture's raw bytes from the test data folder, under the "parsers" subfolder.
    const QByteArray bytes = ReadTestData(u"parsers/"_s + file);
    // A missing or empty fixture is reported with its name. The page is still decoded and
    // returned, so the case fails on its figures rather than stopping here.
    EXPECT_FALSE(bytes.isEmpty()) << file.toStdString();
    // The file name's prefix picks the decoding. Only the beenew_, skyp2_ and skyp3_ pages are
    // read as UTF-8; every other fixture goes through the Windows-1251 decoder.
    if (file.startsWith(u"beenew_"_s) || file.startsWith(u"skyp2_"_s) || file.startsWith(u"skyp3_"_s))
        return QString::fromUtf8(bytes);
    return FromCp1251(bytes);
}

// Every member takes the request's pages (the last is the current page) and its address, as
// the engine gives them: the record holds the pages, the text members read the current one.
using ParseFn = std::function<void(const QStringList &pages, const QString &address, TIssa &r)>;

// Pairs a member's name with how to run it. The name is what the tables refer to; Member() looks
// it up by exact string.
struct TMember {
    const char *name;
    // The bad-input tests require every VlError a member throws to start with this text.
    QString prefix;  // what its failures begin with
    // Each member is wrapped in one common signature, so the tables and the bad-input loop can
    // call them all the same way.
    ParseFn parse;
};

// Adapts a parser that reads one page. Only the last page of the request is passed on, and the
// address is dropped.
ParseFn OnCurrent(void (*fn)(const QString &, TIssa &)) {
    // QStringList::value returns an empty string for an index out of range. So an empty request
    // gives the parser an empty page rather than a failed index.
    return [fn](const QStringList &pages, const QString &, TIssa &r) { fn(pages.value(pages.size() - 1), r); };
}
// Adapts a parser that reads the whole list of pages but not the address.
ParseFn OnPages(void (*fn)(const QStringList &, TIssa &)) {
    return [fn](const QStringList &pages, const QString &, TIssa &r) { fn(pages, r); };
}

// Built once, on first call, and shared by every test. The bad-input test runs each entry in list
// order.
const std::vector<TMember> &Members() {
    // One entry per parser entry point, plus BeeNew2Minutes, which chains two of them on one
    // record.
    static const std::vector<TMember> list = {
        {"Bee", u"BalanceParser_Bee.ParseBalans_Bee -- > "_s, OnCurrent(&ParseBalans_Bee)},
        {"BeeNew1", u"BalanceParser_NewBee.ParseBalans_BeeNew1 -- > "_s, OnCurrent(&ParseBalans_BeeNew1)},
        {"BeeNew2", u"BalanceParser_NewBee.ParseBalans_BeeNew2 -- > "_s, OnCurrent(&ParseBalans_BeeNew2)},
        // the financial page is the one before the unbilled calls, as the corporate flow loads them
        {"BeeNew2Minutes", u"BalanceParser_NewBee."_s,
         [](const QStringList &pages, const QString &, TIssa &r) {
             // With a single page, index size-2 is -1, so value() gives the balance parser an
             // empty page and the minutes still come from that one page.
             ParseBalans_BeeNew2(pages.value(pages.size() - 2), r);
             // The minutes are parsed after the balance into the same record, so they add to
             // whatever the financial page already set.
             ParseMinutes_BeeNew2(pages.value(pages.size() - 1), r);
         }},
        {"BeeNew3", u"BalanceParser_NewBee.ParseBalans_BeeNew3 -- > "_s,
         [](const QStringList &pages, const QString &address, TIssa &r) { ParseBalans_BeeNew3(pages, address, r); }},
        {"Contract", u"BalanceParser_NewBee.ParseContract_NewBee -- > "_s, OnCurrent(&ParseContract_NewBee)},
        {"Services", u"BalanceParser_NewBee.ParseServices_NewBee -- > "_s, OnCurrent(&ParseServices_NewBee)},
        {"BeeCorp", u"BalanceParser_BeeCorp.ParseBalance_BeeCorp -- > "_s, OnPages(&ParseBalance_BeeCorp)},
        {"BeeNewLK", u"ParseBalance_BeeNewLK -- > "_s, OnPages(&ParseBalance_BeeNewLK)},
        {"SkylinkXml", u"ParseBalance_SkylinkXml -- > "_s, OnCurrent(&ParseBalance_SkylinkXml)},
        {"SkylinkSpb", u"BalanceParser_SkylinkSpb.ParseBalance_SkylinkSpb -- > "_s, OnCurrent(&ParseBalance_SkylinkSpb)},
        {"SkyPoint", u"BalanceParser_SkyE.ParseBalance_SkyPoint -- > "_s, OnCurrent(&ParseBalance_SkyPoint)},
        {"SkyM", u"BalanceParser_SkyM.ParseBalance_SkyM -- > "_s, OnPages(&ParseBalance_SkyM)},
        {"SkyMMinutes", u"BalanceParser_SkyM.ParseSkyMMinutes -- > "_s, OnCurrent(&ParseSkyMMinutes)},
        {"SkyP2", u"BalanceParser_SkyP2.ParseBalance_SkyP2 -- > "_s, OnPages(&ParseBalance_SkyP2)},
        {"SkyP3", u"BalanceParser_SkyP3.ParseBalance_SkyP3 -- > "_s, OnPages(&ParseBalance_SkyP3)},
        {"SkyKr", u"BalanceParser_SkyKr.ParseBalance_SkyKr -- > "_s, OnCurrent(&ParseBalance_SkyKr)},
    };
    // The reference stays valid for the whole run because the vector is a function-local static.
    return list;
}

// A linear search by name, with no duplicates in the list to choose between.
const TMember &Member(const char *name) {
    for (const TMember &m : Members())
        if (qstrcmp(m.name, name) == 0) return m;
    // An unknown member name is a mistake in a test table. The exception makes Google Test report
    // it as an error rather than checking nothing.
    throw std::runtime_error(name);
}

// Runs a member the way the engine does: the record holds the request's pages.
void ParseAs(const char *member, const QStringList &pages, TIssa &r, const QString &address = QString()) {
    // The record gets the pages before the parser runs, as the engine does, since some members
    // read pages through the record rather than the argument.
    r.Pages = pages;
    // The address is forwarded. Only BeeNew3 uses it; the adapters drop it for every other member.
    Member(member).parse(pages, address, r);
}

// Turns a named record field into text so every expectation is a string comparison. Money fields
// use four decimals, counts use plain integers, and doubles use fixed four-decimal notation, so
// 12.34 reads "12.3400".
QString Field(const TIssa &r, const QString &name) {
    if (name == u"LicSchet") return r.LicSchet;
    if (name == u"Contract") return r.Contract;
    if (name == u"UserName") return r.UserName;
    if (name == u"PhoneReal") return r.PhoneReal;
    if (name == u"TarifPlan") return r.TarifPlan;
    if (name == u"BlockStatus") return r.BlockStatus;
    if (name == u"BeeExpired") return r.BeeExpired;
    if (name == u"Currenc") return r.Currenc;
    if (name == u"TurnOffStr") return r.TurnOffStr;
    if (name == u"UslugiOn") return r.UslugiOn;
    if (name == u"UslugiOnText") return r.UslugiOnText;
    // Money is printed through its own ToString with four places, so the expected texts carry
    // exactly four decimals, as in "-1520.7500".
    if (name == u"Balance") return r.Balance.ToString(4);
    if (name == u"Min") return QString::number(r.Min);
    if (name == u"Seconds") return QString::number(r.Seconds);
    if (name == u"SMS") return QString::number(r.SMS);
    if (name == u"TurnOff") return QString::number(r.TurnOff);
    // The 'f' format with precision 4 prints 2048.5 as "2048.5000", matching how the tables write
    // the figures.
    if (name == u"Internet") return QString::number(r.Internet, 'f', 4);
    if (name == u"USDRate") return QString::number(r.USDRate, 'f', 4);
    if (name == u"Average") return QString::number(r.Average, 'f', 4);
    if (name == u"Recomend") return QString::number(r.Recomend, 'f', 4);
    if (name == u"SpendMin") return QString::number(r.SpendMin, 'f', 4);
    if (name == u"SMS_RUB") return QString::number(r.SMS_RUB, 'f', 4);
    if (name == u"InternetRUB") return QString::number(r.InternetRUB, 'f', 4);
    if (name == u"ErrorMsg") return r.ErrorMsg;
    if (name == u"Status") return QString::number(r.Status);
    if (name == u"Success") return r.Success ? u"1"_s : u"0"_s;
    // An unknown field name yields a marker that can never equal an expected value, so a misspelt
    // field fails its case instead of passing silently.
    return u"<unknown field "_s + name + u'>';
}

using TExpected = std::vector<std::pair<const char16_t *, const char16_t *>>;

// Checks only the fields a case lists. Any other field of the record may hold anything. Each
// failure names the case and the field.
void ExpectFields(const TIssa &r, const TExpected &expected, const std::string &what) {
    for (const auto &[field, value] : expected)
        EXPECT_EQ(Field(r, QString::fromUtf16(field)), QString::fromUtf16(value))
            << what << " " << QString::fromUtf16(field).toStdString();
}

// BeeNew3 reads the connected services only when the request's address is this one. The test at
// the end of BeelineServices checks this against another address.
const QString ServicesAddress = u"https://uslugi.beeline.ru/VIPLoadPrepaidCtnServiceManagementAction.do?vl_no_cache=12"_s;
// The list the services page yields, one S element per service, costs to two decimals, rows joined
// by CRLF. The summary "(30/7) [2/4]" follows from it: the cost sums are 0+30+0+0=30 and
// 5.5+1.5+0+0=7, and two of the four services cost anything.
const QString ConnectedServices =
    u"<Services format=\"BeeLine\">\r\n"
    u"<S><Name>Мобильный Интернет (0/5,50)</Name><Cost1>0.00</Cost1><Cost2>5.50</Cost2></S>\r\n"
    u"<S><Name>Автоответчик (30/1.5)</Name><Cost1>30.00</Cost1><Cost2>1.50</Cost2></S>\r\n"
    u"<S><Name>Кто звонил (0/0)</Name><Cost1>0.00</Cost1><Cost2>0.00</Cost2></S>\r\n"
    u"<S><Name>Переадресация вызова</Name><Cost1>0.00</Cost1><Cost2>0.00</Cost2></S>\r\n"
    u"</Services>"_s;

// --- the fixture pages ------------------------------------------------------------------------

struct TFixtureCase {
    // The member's name as listed in Members().
    const char *member;
    // The last file is the current page for members that read one page; for multi-page members the
    // index matters.
    std::vector<const char16_t *> files;  // the request's pages, in load order
    // Null means no address, passed as a null QString.
    const char16_t *address;
    TExpected expected;
};

// Google Test calls this to print a failing parameter, so failures show the member and its files
// instead of raw bytes.
void PrintTo(const TFixtureCase &c, std::ostream *os) {
    *os << c.member;
    for (const char16_t *f : c.files) *os << ' ' << QString::fromUtf16(f).toStdString();
}

// Holds no state; each instantiated case is one TFixtureCase.
class FixturePagesTest : public ::testing::TestWithParam<TFixtureCase> {};

// Decodes the listed fixtures in order, runs the member on a fresh record, and compares the listed
// fields.
TEST_P(FixturePagesTest, GiveEveryFigureThePagesHold) {
    const TFixtureCase &c = GetParam();
    QStringList pages;
    for (const char16_t *f : c.files) pages << Page(QString::fromUtf16(f));
    // A fresh record per case, so no figure carries over between cases.
    TIssa r;
    r.Balance3 = Money::FromUnits(1);  // a figure from before is reset
    // The record starts as running; cases that expect Status "0", "2" or "3" show that the parser
    // sets the final status itself.
    r.Status = StatusRunning;
    // A null address in the case becomes a null QString, which only BeeNew3 reads.
    ParseAs(c.member, pages, r, c.address ? QString::fromUtf16(c.address) : QString());
    // The parser must leave the request's pages in the record unchanged.
    EXPECT_EQ(r.Pages, pages);  // the pages stay with the record
    // The member's name labels each failing field.
    ExpectFields(r, c.expected, c.member);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FixturePagesTest,
    ::testing::Values(
        // older self-service summary: the first balance label that reads non-zero, first names only
        TFixtureCase{"Bee", {u"bee_summary.html"}, nullptr,
                     {{u"Balance", u"12.3400"}, {u"ErrorMsg", u""}, {u"Status", u"0"},
                      {u"UserName", u"Иванов Иван Иванович"}, {u"TarifPlan", u"Би+ Классика"},
                      {u"BlockStatus", u"Активен"}, {u"USDRate", u"28.5000"}, {u"BeeExpired", u"31.12.2030"},
                      {u"Min", u"12"}, {u"Seconds", u"30"}}},
        // corporate subscriber's profile; the contract comes from the second page (the menu)
        TFixtureCase{"BeeNew1", {u"bee_ecare_login.html", u"bee_corp_menu.html", u"bee_corp_profile_rub.html"}, nullptr,
                     {{u"Balance", u"1234.5600"}, {u"ErrorMsg", u""}, {u"Status", u"0"}, {u"BeeExpired", u"31.12.2030"},
                      {u"Internet", u"2048.5000"}, {u"TarifPlan", u"Бизнес Безлимит"}, {u"BlockStatus", u"Активен"},
                      {u"UserName", u"ООО Ромашка"}, {u"LicSchet", u"К-2030/17"}}},
        // Ukrainian profile: hryvnia, an expiry text that is not 10 characters long, the bonus traffic
        TFixtureCase{"BeeNew1", {u"bee_profile_uah.html"}, nullptr,
                     {{u"Balance", u"-12.5000"}, {u"ErrorMsg", u""}, {u"BeeExpired", u""}, {u"Internet", u"300.0000"},
                      {u"TarifPlan", u"Бізнес Оптимальний"}, {u"BlockStatus", u"Активний"}, {u"UserName", u""}}},
        // a contract without this subscriber
        TFixtureCase{"BeeNew1", {u"bee_ecare_login.html", u"bee_corp_menu.html", u"bee_corp_profile_none.html"}, nullptr,
                     {{u"Balance", u"0.0000"}, {u"ErrorMsg", u"Ошибка БиОфис: Нет записей"}, {u"Status", u"2"},
                      {u"Success", u"0"}, {u"UserName", u"ООО Ромашка"}}},
        // corporate postpaid: the financial page, then its unbilled calls into the same record
        TFixtureCase{"BeeNew2Minutes",
                     {u"bee_ecare_login.html", u"bee_corp_billing_menu.html", u"bee_corp_finance.html",
                      u"bee_corp_unbilled_calls.html"},
                     nullptr,
                     {{u"Balance", u"-1520.7500"}, {u"ErrorMsg", u""}, {u"Status", u"0"}, {u"UserName", u"ООО Ромашка"},
                      {u"LicSchet", u"К-2030/17"}, {u"TarifPlan", u"Бизнес Безлимит 500"}, {u"Min", u"123"},
                      {u"SMS", u"87"}}},
        // VIP prepaid, all five pages: the refreshed balance wins, the services page is read
        TFixtureCase{"BeeNew3",
                     {u"bee_ecare_login.html", u"bee_vip_balance.html", u"bee_vip_refreshed.html", u"bee_vip_financial.html",
                      u"bee_vip_services.html"},
                     u"https://uslugi.beeline.ru/VIPLoadPrepaidCtnServiceManagementAction.do?vl_no_cache=12",
                     {{u"Balance", u"1152.3500"}, {u"Currenc", u"Рубли"}, {u"ErrorMsg", u""}, {u"Status", u"0"},
                      {u"UserName", u"Петров Пётр Петрович"}, {u"LicSchet", u"123456789"},
                      {u"TarifPlan", u"Добро пожаловать"}, {u"BlockStatus", u"Активен"}, {u"Internet", u"10240.5000"},
                      {u"SMS", u"45"}, {u"UslugiOn", u"(30/7) [2/4]"}}},
        // "only the balance": three pages, the refreshed balance page is current, no services
        TFixtureCase{"BeeNew3", {u"bee_ecare_login.html", u"bee_vip_balance.html", u"bee_vip_refreshed.html"},
                     u"https://uslugi.beeline.ru/vip/prepaid/refreshedPrepaidBalance.jsp?vl_no_cache=5",
                     {{u"Balance", u"1152.3500"}, {u"ErrorMsg", u""}, {u"UslugiOn", u""}, {u"UslugiOnText", u""},
                      {u"UserName", u""}}},
        TFixtureCase{"BeeNew3", {u"bee_ecare_login.html", u"bee_vip_balance.html"}, u"x",
                     {{u"Balance", u"0.0000"}, {u"ErrorMsg", u"Количество полученных страниц меньше 3-х"},
                      {u"Status", u"2"}, {u"Success", u"0"}}},
        // the corporate request's four pages
        TFixtureCase{"BeeCorp",
                     {u"bee_ecare_login.html", u"beecorp_billing.html", u"bee_corp_unbilled_filter.html",
                      u"beecorp_charges.html"},
                     nullptr,
                     {{u"Balance", u"1234.5000"}, {u"ErrorMsg", u""}, {u"Status", u"0"}, {u"UserName", u"ООО Ромашка"},
                      {u"LicSchet", u"0123456789"}}},
        TFixtureCase{"BeeCorp",
                     {u"bee_ecare_login.html", u"beecorp_billing.html", u"bee_corp_unbilled_filter.html",
                      u"beecorp_charges_empty.html"},
                     nullptr,
                     {{u"Balance", u"0.0000"}, {u"ErrorMsg", u"Баланс недоступен"}, {u"Status", u"2"},
                      {u"UserName", u"ООО Ромашка"}, {u"LicSchet", u"0123456789"}}},
        TFixtureCase{"BeeNewLK", {u"beenew_login.html", u"beenew_cabinet.html"}, nullptr,
                     {{u"Balance", u"1250.7500"}, {u"TarifPlan", u"Всё за 500"}, {u"ErrorMsg", u""}, {u"Status", u"0"}}},
        TFixtureCase{"SkylinkXml", {u"sky_balance_rec.xml"}, nullptr,
                     {{u"Balance", u"345.6700"}, {u"TurnOffStr", u"20.01.2031"}, {u"Average", u"3.0000"},
                      {u"Min", u"120"}, {u"Internet", u"512.0000"}, {u"ErrorMsg", u""}, {u"Status", u"0"}}},
        TFixtureCase{"SkylinkSpb", {u"skyspb.xml"}, nullptr,
                     {{u"UserName", u"Смирнов Сергей Сергеевич"}, {u"PhoneReal", u"79011234567"},
                      {u"LicSchet", u"SPB-100200"}, {u"Contract", u"Д-55/2030"}, {u"TarifPlan", u"Питер Лайт"},
                      {u"BlockStatus", u"Активен"}, {u"Balance", u"210.4000"}, {u"Min", u"300"},
                      {u"SpendMin", u"45.5000"}, {u"SMS", u"12"}, {u"SMS_RUB", u"6.5000"}, {u"Internet", u"2048.0000"},
                      {u"InternetRUB", u"15.2500"}, {u"ErrorMsg", u""}, {u"Status", u"0"}}},
        TFixtureCase{"SkyPoint", {u"skye.html"}, nullptr,
                     {{u"UserName", u"Кузнецов Кирилл"}, {u"LicSchet", u"E-777001"}, {u"TarifPlan", u"Урал Стандарт"},
                      {u"USDRate", u"29.1000"}, {u"Balance", u"512.3000"}, {u"Average", u"15.2500"},
                      {u"Recomend", u"300.0000"}, {u"TurnOff", u"34"}, {u"Internet", u"250.5000"}, {u"Status", u"0"}}},
        // every short reply read by itself, the service address passed over
        TFixtureCase{"SkyM",
                     {u"skym_opercode.xml", u"skym_servaddress.xml", u"skym_balance.xml", u"skym_username.xml",
                      u"skym_tarifplan.xml", u"skym_average.xml", u"skym_mininternet.xml"},
                     nullptr,
                     {{u"Balance", u"678.9000"}, {u"UserName", u"Орлова Ольга"}, {u"TarifPlan", u"Скай Москва 300"},
                      {u"Average", u"22.5000"}, {u"Internet", u"100.5000"}, {u"Min", u"18"}, {u"Seconds", u"15"},
                      {u"ErrorMsg", u""}, {u"Status", u"0"}}},
        TFixtureCase{"SkyP2", {u"skyp2_login.html", u"skyp2_account.html", u"skyp2_login.html"}, nullptr,
                     {{u"Balance", u"478.9000"}, {u"ErrorMsg", u""}, {u"Status", u"0"}}},
        TFixtureCase{"SkyP2", {u"skyp2_login.html", u"skyp2_account.html"}, nullptr,
                     {{u"Balance", u"0.0000"},
                      {u"ErrorMsg", u"Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код"},
                      {u"Status", u"3"}}},
        TFixtureCase{"SkyP3", {u"skyp2_login.html", u"skyp3_cabinet.html"}, nullptr,
                     {{u"Balance", u"1234.5600"}, {u"LicSchet", u"0987654"}, {u"TarifPlan", u"Скайлинк Безлимит"},
                      {u"BlockStatus", u"Не заблокирован"}, {u"UserName", u"Орлов Олег"}, {u"Status", u"0"}}},
        TFixtureCase{"SkyKr", {u"skykr.html"}, nullptr,
                     {{u"Balance", u"256.4000"}, {u"Internet", u"1024.5000"}, {u"Status", u"0"}}}));

// The services page read directly gives both the full list and its summary. The VIP member gives
// the same list only when the address names the service management action.
TEST(BeelineServices, TheServicesPageGivesTheListAndTheSummary) {
    TIssa r;
    // A single page, so it is also the current page for the text member.
    ParseAs("Services", {Page(u"bee_vip_services.html"_s)}, r);
    EXPECT_EQ(r.UslugiOnText, ConnectedServices);
    // "(30/7)" is the sums of the two cost columns; "[2/4]" is the paid services over all services
    // listed.
    EXPECT_EQ(r.UslugiOn, u"(30/7) [2/4]"_s);
    // the same list through the VIP member on the services page
    TIssa vip;
    // Four pages with the services page last; BeeNew3 needs at least three, as the too-few case in
    // the fixture table shows.
    const QStringList pages{Page(u"bee_ecare_login.html"_s), Page(u"bee_vip_balance.html"_s),
                            Page(u"bee_vip_refreshed.html"_s), Page(u"bee_vip_services.html"_s)};
    // The services address makes BeeNew3 read the current page as the services page.
    ParseAs("BeeNew3", pages, vip, ServicesAddress);
    EXPECT_EQ(vip.UslugiOnText, ConnectedServices);
    // on any other page of the service the services are not read
    TIssa other;
    // The same pages at another address. The services are not read, and both fields stay empty on
    // a fresh record.
    ParseAs("BeeNew3", pages, other, u"https://uslugi.beeline.ru/VIPLoadPrepaidCtnFinancialInfoAction.do"_s);
    EXPECT_EQ(other.UslugiOnText, u""_s);
    EXPECT_EQ(other.UslugiOn, u""_s);
}

// --- one table of small pages for the rules ------------------------------------------------------

struct TRuleCase {
    const char *what;
    const char *member;
    std::vector<const char16_t *> pages;
    const char16_t *address;
    TExpected expected;
};

// The anchor that opens each service's name in the services page. The CostsAndSummary pages are
// built from it, the name and optional cost pair following up to the closing A tag.
const QString Link = u"<A title=\"Описание услуги в новом окне\" href=\"/s\" target=_blank>"_s;

// Runs small hand-written pages through the members to pin single rules: which label wins, which
// line holds the value, which failure text and status come out. Each case names its rule in its
// first field.
TEST(BeelineSkylinkRules, Table) {
    // For example, the SkyMMinutes case adds 1'45' and 0'45' to get 1 minute 90 seconds, and the
    // expected 2 minutes 30 seconds shows the 90 seconds carrying into the minutes. The BeeCorp
    // cases show the charges page must be the fourth of exactly four pages.
    const TRuleCase cases[] = {
        // --- older self-service summary ---
        {"money left wins while the balance is 0", "Bee",
         {u"<SPAN id=_ctl0_lMoneyLeft>5,5</SPAN>\r\n<SPAN id=_ctl0_lCredit>7</SPAN>\r\n<SPAN id=_ctl0_lBalance>9</SPAN>"},
         nullptr, {{u"Balance", u"5.5000"}, {u"ErrorMsg", u""}}},
        {"the balance label when the others are missing", "Bee", {u"<SPAN id=_ctl0_lBalance>-3,25</SPAN>"}, nullptr,
         {{u"Balance", u"-3.2500"}, {u"ErrorMsg", u""}}},
        {"no balance label leaves the failure text, status untouched", "Bee",
         {u"<SPAN id=_ctl0_lName>Имя</SPAN>\r\n<SPAN id=_ctl0_lMinutesUSD>2,25</SPAN>"}, nullptr,
         {{u"ErrorMsg", u"Не удалось получить баланс"}, {u"Status", u"0"}, {u"UserName", u"Имя"}, {u"Min", u"2"},
          {u"Seconds", u"15"}}},
        {"every expiry line counts, the last wins", "Bee",
         {u"<SPAN id=_ctl0_lMoneyExpire>01.01.2030</SPAN>\r\n<SPAN id=_ctl0_lMoneyExpire>02.02.2030</SPAN>"}, nullptr,
         {{u"BeeExpired", u"02.02.2030"}}},
        // --- subscriber profile ---
        {"dollars: the balance from the next line", "BeeNew1", {u"<TD>Доллары</TD>\r\n<TD>15,5</TD>\r\n<TD>01.02.2031</TD>"},
         nullptr, {{u"Balance", u"15.5000"}, {u"BeeExpired", u"01.02.2031"}, {u"ErrorMsg", u""}}},
        {"tenge", "BeeNew1", {u"<TD>тенге</TD>\r\n<TD>2 500</TD>\r\n<TD></TD>"}, nullptr,
         {{u"Balance", u"2500.0000"}, {u"ErrorMsg", u""}}},
        {"a sum that is no number leaves the failure text", "BeeNew1", {u"<TD>Рубли</TD>\r\n<TD>н/д</TD>\r\n<TD>x</TD>"},
         nullptr, {{u"Balance", u"0.0000"}, {u"ErrorMsg", u"Не удалось получить баланс"}, {u"Status", u"0"}}},
        {"the traffic label must be the whole line", "BeeNew1", {u" <TD>Internet</TD>\r\n<TD>Кб</TD>\r\n<TD>77</TD>"}, nullptr,
         {{u"Internet", u"0.0000"}}},
        {"status label with a colon", "BeeNew1", {u"<TD>Статус:</TD>\r\n<TD>Заблокирован</TD>"}, nullptr,
         {{u"BlockStatus", u"Заблокирован"}}},
        // --- financial page ---
        {"no current balance", "BeeNew2", {u"<TD>Начислено</TD>\r\n<TD>10</TD>"}, nullptr,
         {{u"ErrorMsg", u"Не удалось получить баланс"}, {u"Balance", u"0.0000"}}},
        {"every current balance line counts", "BeeNew2",
         {u"<TD>Текущий баланс</TD>\r\n<TD>1,5</TD>\r\n<TD>Текущий баланс</TD>\r\n<TD>2,5</TD>"}, nullptr,
         {{u"Balance", u"2.5000"}, {u"ErrorMsg", u""}}},
        // --- VIP prepaid ---
        {"dollars on the balance line", "BeeNew3",
         {u"<p>1</p>", u"<p>2</p>", u"<TD class=tabred>12,50&nbsp;долл.</TD>"}, u"x",
         {{u"Balance", u"12.5000"}, {u"Currenc", u"Доллары"}, {u"ErrorMsg", u""}}},
        {"no balance line keeps its own failure text", "BeeNew3", {u"<p>1</p>", u"<p>2</p>", u"<p>3</p>"}, u"x",
         {{u"ErrorMsg", u"Ошибка получения баланса"}, {u"Status", u"0"}}},
        {"the UM.INTERNET row and the status label", "BeeNew3",
         {u"<p>1</p>", u"<p>2</p>",
          u"<TD>Internet</TD>\r\n<TD>UM.INTERNET</TD>\r\n<TD>1 024,5</TD>\r\n<TD>Статус:</TD>\r\n<TD>Активен</TD>"},
         u"x", {{u"Internet", u"1024.5000"}, {u"BlockStatus", u"Активен"}}},
        {"the SMS balance is read once", "BeeNew3",
         {u"<p>1</p>", u"<p>2</p>",
          u"<TD>SMS-баланс</TD>\r\n<TD>Сообщения</TD>\r\n<TD>10</TD>\r\n<TD>SMS-баланс</TD>\r\n<TD>Сообщения</TD>\r\n<TD>20</TD>"},
         u"x", {{u"SMS", u"10"}}},
        // --- contract page ---
        {"contract name and number from the lines below their labels", "Contract",
         {u"<TD>Название Договора</TD>\r\n<TD>ЗАО Вектор</TD>\r\n<TD>Номер Договора</TD>\r\n<TD>777</TD>"}, nullptr,
         {{u"UserName", u"ЗАО Вектор"}, {u"LicSchet", u"777"}}},
        // --- corporate request ---
        {"three pages are too few", "BeeCorp", {u"1", u"2", u"3"}, nullptr,
         {{u"ErrorMsg", u"Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код"}, {u"Status", u"3"},
          {u"UserName", u""}}},
        {"the account after the entity as the page writes it", "BeeCorp",
         {u"1", u"<P>Финансовая информация для&nbsp;<B>55501</B>, договор 7</P>", u"3",
          u"Общая сумма начислений</td><td>5</td>"},
         nullptr, {{u"LicSchet", u"55501"}, {u"Balance", u"5.0000"}}},
        {"the account after a no-break space", "BeeCorp",
         {u"1", u"<P>Финансовая информация для\u00a0<B>55502</B>, договор 7</P>", u"3", u"x"}, nullptr,
         {{u"LicSchet", u"55502"}, {u"ErrorMsg", u"Баланс недоступен"}}},
        {"no account marker: the page's text up to its first comma, as it always was", "BeeCorp",
         {u"1", u"<P>Счёт 7, договор</P>", u"3", u"x"}, nullptr, {{u"LicSchet", u"Счёт 7"}}},
        {"five pages are too many", "BeeCorp",
         {u"1", u"2", u"3", u"Общая сумма начислений</td><td>5</td>", u"5"}, nullptr,
         {{u"Balance", u"0.0000"}, {u"Status", u"3"}}},
        // --- Skylink balance service ---
        {"an error code without its text", "SkylinkXml", {u"<BALANCE_REC><RET_CODE>1</RET_CODE></BALANCE_REC>"}, nullptr,
         {{u"ErrorMsg", u"Проверьте номер телефона и пароль"}, {u"Status", u"3"}}},
        {"no debit: the dates are not kept", "SkylinkXml",
         {u"<BALANCE_REC><BALANCE>5</BALANCE><BLOCK_DATE>01.01.2031</BLOCK_DATE><DATE>02.01.2031</DATE></BALANCE_REC>"}, nullptr,
         {{u"Balance", u"5.0000"}, {u"TurnOffStr", u""}, {u"Status", u"0"}}},
        {"the blocking date when there is no date", "SkylinkXml",
         {u"<BALANCE_REC><RET_CODE>0</RET_CODE><BLOCK_DATE>01.01.2031</BLOCK_DATE><DEBIT>30</DEBIT></BALANCE_REC>"}, nullptr,
         {{u"TurnOffStr", u"01.01.2031"}, {u"Average", u"1.0000"}}},
        // --- Skylink St Petersburg ---
        {"an error element", "SkylinkSpb", {u"<SKYSPB><ERROR>Абонент не найден</ERROR></SKYSPB>"}, nullptr,
         {{u"ErrorMsg", u"Абонент не найден"}, {u"Status", u"3"}}},
        // --- Skylink Yekaterinburg ---
        {"the actual balance and the average speed", "SkyPoint",
         {u"<P>Актуальный баланс</P>\r\n<P>77,70 руб.</P>\r\n"
          u"<P>Средняя скорость расходования средств по лицевому счету в день</P>\r\n<P>3,50 руб.</P>"},
         nullptr, {{u"Balance", u"77.7000"}, {u"Average", u"3.5000"}}},
        {"plain labels count with their letter case", "SkyPoint", {u"<P>актуальный баланс</P>\r\n<P>77,70 руб.</P>"}, nullptr,
         {{u"Balance", u"0.0000"}}},
        {"turn-off in so many days, read while not known", "SkyPoint",
         {u"<P>Отключение ожидается менее, чем через 5 дней</P>\r\n<P>ожидается менее, чем через 9 дней</P>"}, nullptr,
         {{u"TurnOff", u"5"}}},
        {"traffic in megabytes as the program spells it", "SkyPoint",
         {u"<TD>Трафик</TD>\r\n<TD>12,5 (мeгабайт)</TD>"}, nullptr, {{u"Internet", u"12.5000"}}},
        {"traffic spelt with a Cyrillic e is not that rule", "SkyPoint",
         {u"<TD>Трафик</TD>\r\n<TD>12,5 (мегабайт)</TD>"}, nullptr, {{u"Internet", u"0.0000"}}},
        // --- Skylink Moscow ---
        {"the Cyrillic OK is no error", "SkyM",
         {u"<OperCode><ERR_MSG>ОК</ERR_MSG></OperCode>", u"<Balance><BALANCE>4</BALANCE></Balance>"}, nullptr,
         {{u"ErrorMsg", u""}, {u"Balance", u"4.0000"}}},
        {"another message ends the reading", "SkyM",
         {u"<Balance><BALANCE>4</BALANCE></Balance>", u"<OperCode><ERR_MSG>Неверный пароль</ERR_MSG></OperCode>",
          u"<UserName><CLIENT_NAME>Имя</CLIENT_NAME></UserName>"},
         nullptr,
         {{u"ErrorMsg", u"Неверный пароль"}, {u"Status", u"3"}, {u"Success", u"0"}, {u"UserName", u""},
          {u"Balance", u"4.0000"}}},
        {"an operation code without a message", "SkyM",
         {u"<OperCode><ERR_CODE>5</ERR_CODE></OperCode>", u"<Balance><BALANCE>4</BALANCE></Balance>"}, nullptr,
         {{u"ErrorMsg", u""}, {u"Balance", u"4.0000"}}},
        {"a page naming nothing is passed over", "SkyM", {u"<Other><BALANCE>4</BALANCE></Other>"}, nullptr,
         {{u"Balance", u"0.0000"}, {u"Status", u"0"}}},
        {"ninety seconds become one more minute", "SkyMMinutes",
         {u"<PARAMNAME_ENGL>A_MIN</PARAMNAME_ENGL>\r\n<X/>\r\n<VALUE>1'45'</VALUE>\r\n"
          u"<PARAMNAME_ENGL>B_MIN</PARAMNAME_ENGL>\r\n<X/>\r\n<VALUE>0'45'</VALUE>"},
         nullptr, {{u"Min", u"2"}, {u"Seconds", u"30"}}},
        // --- Skylink, other regions: the page read is the second one ---
        {"the balance line on the first page only", "SkyP2",
         {u"<span id=\"ctl00_pageContent_TabContainer1_TabPanel1_lb_bal\">Баланс: <b>5 руб.</b></span>", u"<p>2</p>",
          u"<p>3</p>"},
         nullptr, {{u"Balance", u"0.0000"}, {u"Status", u"0"}}},
    };
    // Each case runs on a fresh record with no preset status, so Status "0" in a case means the
    // member left the default.
    for (const TRuleCase &c : cases) {
        QStringList pages;
        for (const char16_t *p : c.pages) pages << QString::fromUtf16(p);
        TIssa r;
        // A null address becomes a null QString, as in the fixture table; the BeeNew3 cases pass
        // "x", which is not the services address.
        ParseAs(c.member, pages, r, c.address ? QString::fromUtf16(c.address) : QString());
        ExpectFields(r, c.expected, c.what);
    }
}

// First the cost pair read from a service's name, then the summary and list built from small
// services pages.
TEST(BeelineServices, CostsAndSummary) {
    // Each row is a service name and the two costs expected from it. Only the first parenthesised
    // group counts: "(1/2) (3/4)" gives 1 and 2. A non-numeric first group gives 0 and 0 even when
    // a numeric pair follows, and an empty second cost reads as 0.
    const struct {
        QString text;
        double cost1, cost2;
    } costs[] = {
        {u"Услуга (0/5,50)"_s, 0, 5.5}, {u"Услуга (1.5/2)"_s, 1.5, 2}, {u"Услуга"_s, 0, 0},
        {u"Услуга (пакет)"_s, 0, 0},    {u"Услуга (5/)"_s, 5, 0},      {u"Услуга (пакет) (1/2)"_s, 0, 0},
        {u"Услуга (1/2) (3/4)"_s, 1, 2},
    };
    // The outputs start at -1, so a case expecting 0 proves the function wrote the zero rather
    // than leaving the value untouched.
    for (const auto &c : costs) {
        // Both outputs are preset to -1 so that a cost the function skips cannot pass as 0 by
        // accident.
        double a = -1, b = -1;
        ParseCosts_NewBee(c.text, a, b);
        EXPECT_EQ(a, c.cost1) << c.text.toStdString();
        EXPECT_EQ(b, c.cost2) << c.text.toStdString();
    }
    // The heading that ends the connected services on the page. Without it the page is taken to
    // hold no services.
    const QString heading = u"<H3>Список доступных для подключения услуг</H3>"_s;
    // Each page with the summary and list it must give. An empty list means only the summary is
    // checked. For "sums with at most two decimals", 1.2 + 0.15 gives 1.35 and 0 + 0 gives 0, so
    // the summary is "(1.35/0) [2/2]".
    const struct {
        const char *what;
        QString page;
        QString summary;
        QString list;
    } pages[] = {
        {"all free: the count alone", Link + u"А</A>\r\n"_s + Link + u"Б (0/0)</A>\r\n"_s + heading, u"[2]"_s,
         u"<Services format=\"BeeLine\">\r\n<S><Name>А</Name><Cost1>0.00</Cost1><Cost2>0.00</Cost2></S>\r\n"
         u"<S><Name>Б (0/0)</Name><Cost1>0.00</Cost1><Cost2>0.00</Cost2></S>\r\n</Services>"_s},
        {"sums with at most two decimals", Link + u"А (1.2/0)</A>\r\n"_s + Link + u"Б (0.15/0)</A>\r\n"_s + heading,
         u"(1.35/0) [2/2]"_s, QString()},
        {"trailing zeros and point removed", Link + u"А (1.25/2)</A>\r\n"_s + Link + u"Б (0.25/2)</A>\r\n"_s + heading,
         u"(1.5/4) [2/2]"_s, QString()},
        {"no heading: no services", Link + u"А (1/1)</A>"_s, u"(прежнее)"_s, u"прежний"_s},
        {"only after the full list's marker", Link + u"А (1/1)</A><A id=ex_serv_full></A>"_s + Link + u"Б (2/0)</A>"_s + heading +
             Link + u"В (3/3)</A>"_s,
         u"(2/0) [1/1]"_s, QString()},
    };
    // A fresh record per page, with the services fields preset to known text.
    for (const auto &c : pages) {
        TIssa r;
        // The preset texts show which pages leave the fields alone: a page without the heading
        // keeps "(прежнее)" and "прежний".
        r.UslugiOn = u"(прежнее)"_s;
        r.UslugiOnText = u"прежний"_s;
        ParseAs("Services", {c.page}, r);
        EXPECT_EQ(r.UslugiOn, c.summary) << c.what;
        // Only rows that give a list compare it; the others pin the summary alone.
        if (!c.list.isEmpty()) {
            EXPECT_EQ(r.UslugiOnText, c.list) << c.what;
        }
    }
}

// Reads minutes and seconds written as minutes'seconds' and adds them to the counters passed in.
TEST(SkylinkMoscow, MinutesPairs) {
    const struct {
        QString text;
        qint32 min, sec;
    } cases[] = {{u"12'30'"_s, 12, 30}, {u"7"_s, 7, 0}, {u"'15'"_s, 0, 15}, {u"x'y'"_s, 0, 0}, {u"3'0''5"_s, 3, 5}};
    // Both counters start at 1, so "12'30'" must leave 13 and 31. A lone number is minutes only;
    // text that is no number adds nothing.
    for (const auto &c : cases) {
        qint32 m = 1, s = 1;  // the pair is added
        ParseMinutesPair(c.text, m, s);
        EXPECT_EQ(m, c.min + 1) << c.text.toStdString();
        EXPECT_EQ(s, c.sec + 1) << c.text.toStdString();
    }
}

// --- error replies keep the figures from before -------------------------------------------------

TEST(SkylinkReplies, ErrorRepliesKeepThePreviousFigures) {
    // Each reply reports an error. For SkylinkSpb, the ERROR element comes before a balance
    // element that must not be read.
    const struct {
        const char *member;
        QString reply;
        QString message;
    } cases[] = {
        {"SkylinkXml", Page(u"sky_balance_rec_error.xml"_s), u"Неверный ПИН-код. Проверьте номер телефона и пароль!"_s},
        {"SkylinkSpb", u"<SKYSPB><ERROR>Сервис недоступен</ERROR><GET_BALANCE><BALANCE_RUB>1</BALANCE_RUB></GET_BALANCE></SKYSPB>"_s,
         u"Сервис недоступен"_s},
    };
    // A record holding earlier figures, to show an error reply changes only the message and the
    // status.
    for (const auto &c : cases) {
        TIssa r;
        // A balance of 42 that must survive the error reply; the SkylinkSpb reply carries a
        // balance of 1 that must not replace it.
        r.Balance = Money::FromUnits(42);
        r.UserName = u"Прежний"_s;
        ParseAs(c.member, {c.reply}, r);
        EXPECT_EQ(r.ErrorMsg, c.message) << c.member;
        // Both members mark an error reply as refused rather than failed.
        EXPECT_EQ(r.Status, StatusRefused) << c.member;
        EXPECT_EQ(r.Balance, Money::FromUnits(42)) << c.member;
        EXPECT_EQ(r.UserName, u"Прежний"_s) << c.member;
    }
}

// --- the St Petersburg service's message and new address ------------------------------------------

TEST(SkylinkStPetersburg, MessageShownOncePerTextAndAddressKept) {
    // Kept alive for the whole test, so the settings the parser writes belong to this test's
    // working folder.
    TempWorkDir wd;
    // Cleared first, so a message stored by an earlier run cannot count as already shown.
    OptionsIni().Clear();
    QStringList shown;
    // The hook is saved, replaced with one that records each message, and restored at the end, so
    // no dialog appears and later tests see the old hook.
    const auto saved = ParserHooks().ShowOperatorMessage;
    // Each call is recorded as "caption: text", so one comparison checks both.
    ParserHooks().ShowOperatorMessage = [&](const QString &caption, const QString &text) { shown << caption + u": "_s + text; };
    const QString reply = Page(u"skyspb.xml"_s);
    TIssa r;
    // The first run shows the message and stores its text. The second run on the same reply must
    // find it stored and show nothing.
    ParseAs("SkylinkSpb", {reply}, r);
    // Same reply again; the count checked after the upper-case run must still be one.
    ParseAs("SkylinkSpb", {reply}, r);
    // the same text in other letters is no new message
    QString upper = reply;
    // The stored text is compared without letter case, so an upper-case greeting is the same
    // message.
    upper.replace(u"Уважаемый абонент!"_s, u"УВАЖАЕМЫЙ АБОНЕНТ!"_s);
    ParseAs("SkylinkSpb", {upper}, r);
    // Three runs, one message shown; ASSERT stops here, because shown[0] below would be out of
    // range if nothing was shown.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], u"Сообщение от оператора Скайлинк-С.Петербург: Уважаемый абонент! С 1 февраля изменяется адрес сервиса."_s);
    // The shown text is stored under Nerovald/CompanyMessage, which is what later runs compare
    // against.
    EXPECT_EQ(OptionsIni().ReadString(u"Nerovald"_s, u"CompanyMessage"_s, QString()),
              u"Уважаемый абонент! С 1 февраля изменяется адрес сервиса."_s);
    // The service's new address is stored in encoded form, not as the reply wrote it.
    EXPECT_EQ(OptionsIni().ReadString(u"Nerovald"_s, u"NewUrl"_s, QString()), u"9E9D"_s);
    // Pins the decoder on a known short value, independent of the reply.
    EXPECT_EQ(SkylinkSpbDecodeAddress(u"9E9D"_s), u"ab"_s);
    // Encoding then decoding must give back an address with non-ASCII host letters and a query
    // string unchanged.
    EXPECT_EQ(SkylinkSpbDecodeAddress(SkylinkSpbEncodeAddress(u"https://спб.skylink.ru/?a=1"_s)), u"https://спб.skylink.ru/?a=1"_s);

    // a new text is shown; a message with line breaks stays on one line of the settings file
    QString multi = reply;
    // A different text with CRLF breaks and a line shaped like an INI section header and key.
    multi.replace(u"Уважаемый абонент! С 1 февраля изменяется адрес сервиса."_s,
                  u"Новое сообщение\r\n[Connection]\r\nProxy=evil"_s);
    // The text differs from the stored one, so it must be shown.
    ParseAs("SkylinkSpb", {multi}, r);
    ASSERT_EQ(shown.size(), 2);
    // (an XML reader gives a line break as a line feed)
    EXPECT_EQ(shown[1], u"Сообщение от оператора Скайлинк-С.Петербург: Новое сообщение\n[Connection]\nProxy=evil"_s);
    // The settings are written out as text and read back, to check what a fresh load of the file
    // would see.
    TIniFile reread;
    reread.LoadFromText(OptionsIni().ToText());
    EXPECT_EQ(reread.ReadString(u"Nerovald"_s, u"CompanyMessage"_s, QString()),
              u"Новое сообщение [Connection] Proxy=evil"_s);
    // The line breaks were stored as spaces, so the section-like line stays inside the value and
    // never becomes its own section.
    EXPECT_FALSE(reread.SectionExists(u"Connection"_s));
    // and it is not shown again on the next request
    ParseAs("SkylinkSpb", {multi}, r);
    EXPECT_EQ(shown.size(), 2);
    // Restored only on this path. The cleared settings leave nothing for later tests.
    ParserHooks().ShowOperatorMessage = saved;
    OptionsIni().Clear();
}

// --- the corporate request's charges for 0, 1 and 300 subscribers --------------------------------

QString ChargesPage(int subscribers) {
    // Builds a charges page for the corporate request: one row per subscriber, then the total, or
    // a no-data paragraph when there are none.
    QString rows;
    // Sums are kept in whole kopecks so the total is exact and prints as rubles and two-digit
    // kopecks.
    qint64 total = 0;  // in kopecks
    for (int i = 0; i < subscribers; ++i) {
        // Row i is 1000 + 37i kopecks: 10,00 for the first, 10,37 for the second.
        const qint64 k = 1000 + i * 37;
        total += k;
        // The phone column is 9 followed by a nine-digit, zero-padded number, and the sum is
        // written with a comma and two kopeck digits, as the site writes it.
        rows += u"<tr><td>Абонент %1</td><td>9%2</td><td>%3,%4</td></tr>\r\n"_s.arg(i + 1)
                    .arg(30000000 + i, 9, 10, QLatin1Char('0'))
                    .arg(k / 100)
                    .arg(k % 100, 2, 10, QLatin1Char('0'));
    }
    // With no subscribers the page has no total line, which the member reports as "Баланс
    // недоступен" with status failed.
    const QString tail = subscribers == 0
                             ? u"<p>Нет данных о начислениях</p>\r\n"_s
                             : u"<table class=total><tr><td>Общая сумма начислений</td><td>%1,%2</td></tr></table>\r\n"_s
                                   .arg(total / 100)
                                   .arg(total % 100, 2, 10, QLatin1Char('0'));
    // The tree paragraph carries the entity name, which the member reads as UserName in every
    // case.
    return u"<html><body>\r\n<p class=tree>Содержимое дерева:&nbsp;<b>ООО Ромашка</b></p>\r\n<table class=charges>\r\n"_s +
           rows + u"</table>\r\n"_s + tail + u"</body></html>\r\n"_s;
}

// For 300 subscribers the total is 300·1000 + 37·(0+…+299) = 300000 + 37·44850 = 1959450 kopecks,
// which is 19594.50 rubles. One subscriber gives 1000 kopecks, so 10.00.
TEST(BeelineCorporate, ChargesOfNoneOneAndThreeHundredSubscribers) {
    // Each row is the subscriber count, the expected balance, error text and status.
    const struct {
        int subscribers;
        const char16_t *balance;
        const char16_t *error;
        quint8 status;
    } cases[] = {{0, u"0.0000", u"Баланс недоступен", StatusFailed},
                 {1, u"10.0000", u"", StatusParsed},
                 {300, u"19594.5000", u"", StatusParsed}};
    // The same first three fixture pages each time; only the generated charges page, the fourth
    // and current, differs.
    for (const auto &c : cases) {
        TIssa r;
        ParseAs("BeeCorp", {Page(u"bee_ecare_login.html"_s), Page(u"beecorp_billing.html"_s), Page(u"bee_corp_unbilled_filter.html"_s),
                        ChargesPage(c.subscribers)},
            r);
        // The balance comes from the total line; the failed case leaves it at zero.
        EXPECT_EQ(r.Balance.ToString(4), QString::fromUtf16(c.balance)) << c.subscribers;
        EXPECT_EQ(r.ErrorMsg, QString::fromUtf16(c.error)) << c.subscribers;
        EXPECT_EQ(r.Status, c.status) << c.subscribers;
        EXPECT_EQ(r.UserName, u"ООО Ромашка"_s) << c.subscribers;
    }
}

// --- bad input: every member, every fixture, cut pages, random bytes --------------------------------

TEST(BeelineSkylinkBadInput, NeverCrashesAndKeepsTheContract) {
    // Hand-made hostile pages: empty, bare tags, NUL characters, an unclosed XML root, a cost pair
    // too large for a double, a value past double range, and minute counts far beyond 32 bits.
    QStringList pages{QString(), u"<html>"_s, u"\0\0\0"_s, u"<?xml version=\"1.0\"?><BALANCE_REC>"_s,
                      u"<A title=\"Описание услуги в новом окне\">(9999999999999999999999/1e999)<H3>Список доступных для подключения услуг"_s,
                      u"<TD class=tabred>1e400</TD>"_s, u"<SPAN id=_ctl0_lMinutes>99999999999999</SPAN>"_s,
                      u"<PARAMNAME_ENGL>X_MIN</PARAMNAME_ENGL>\r\n\r\n99999999999'99999999999'"_s};
    // Every fixture beginning with bee or sky is used as well.
    const QDir dir(TestDataPath(u"parsers"_s));
    // Each fixture is added three times: whole, cut to its first half, and from its first third
    // on, so parsers meet pages that end or begin mid-element.
    for (const QString &f : dir.entryList({u"bee*"_s, u"sky*"_s}, QDir::Files)) {
        const QString t = Page(f);
        // For a page of 9 characters: the whole 9, the first 4, and the last 6 from index 3.
        pages << t << t.left(t.size() / 2) << t.mid(t.size() / 3);
    }
    // A fixed seed, so the random pages are the same on every run and a failure can be repeated.
    QRandomGenerator gen(20240611);
    for (int i = 0; i < 30; ++i) {
        // Up to 3999 random bytes each, decoded as Windows-1251 as the engine would decode a
        // site's reply.
        QByteArray junk(int(gen.bounded(4000)), Qt::Uninitialized);
        for (char &b : junk) b = char(gen.bounded(256));
        pages << FromCp1251(junk);
    }
    // Every member meets every page, so each parser is run on pages meant for the others too.
    for (const TMember &m : Members()) {
        for (int i = 0; i < pages.size(); ++i) {
            // a request of one to five pages ending with this one
            QStringList request;
            // The window starts at the last multiple of five at or below i, so it holds 1 to 5
            // pages ending with page i. For i = 7 it is pages 5, 6 and 7.
            for (int k = qMax(0, i - int(i % 5)); k <= i; ++k) request << pages[k];
            TIssa r;
            // A member either returns with a final status or throws VlError; any other exception
            // escapes and fails the test.
            try {
                ParseAs(m.name, request, r, ServicesAddress);
                // After a return the status must be one of the three final values, never left as
                // running.
                EXPECT_TRUE(r.Status == StatusParsed || r.Status == StatusRefused || r.Status == StatusFailed) << m.name;
                // A result that is not parsed must explain itself with a non-empty message.
                if (r.Status != StatusParsed) {
                    EXPECT_FALSE(r.ErrorMsg.isEmpty()) << m.name;
                }
            } catch (const VlError &e) {
                // A thrown error must carry the member's prefix; BeeNew2Minutes' shorter prefix
                // covers errors from both of its functions.
                EXPECT_TRUE(e.Message().startsWith(m.prefix)) << m.name << ": " << e.Message().toStdString();
            }
        }
    }
}

// An unclosed XML document must make both XML members throw rather than return.
TEST(BeelineSkylinkBadInput, MalformedXmlRaisesWithThePrefix) {
    for (const char *member : {"SkylinkXml", "SkylinkSpb"}) {
        TIssa r;
        r.Balance = Money::FromUnits(3);
        try {
            // The XML ends inside BALANCE, so the reader cannot finish the document.
            ParseAs(member, {u"<BALANCE_REC><BALANCE>1"_s}, r);
            // Reached only when no exception was thrown.
            FAIL() << member << ": no error";
        } catch (const VlError &e) {
            // The message must begin with that member's own prefix.
            EXPECT_TRUE(e.Message().startsWith(Member(member).prefix)) << e.Message().toStdString();
        }
    }
}

// UTF-8 pages wrongly decoded as Windows-1251 must still give the same figures as the correctly
// decoded fixtures, 478.90 and 1234.56.
TEST(BeelineSkylinkBadInput, PagesInUtf8ReadAsWindows1251AreReadAgain) {
    const QByteArray account = ReadTestData(u"parsers/skyp2_account.html"_s);
    const QByteArray cabinet = ReadTestData(u"parsers/skyp3_cabinet.html"_s);
    TIssa p2, p3;
    // SkyP2 reads the second of three pages; the fixture table shows that two pages give a
    // refusal.
    ParseAs("SkyP2", {u"1"_s, FromCp1251(account), u"3"_s}, p2);
    // Compared in Money's raw units, the same figure the fixture table expects as "478.9000".
    EXPECT_EQ(p2.Balance, Money::FromRaw(4789000));
    // SkyP3 given the mis-decoded cabinet alone; the tariff name must also come back in proper
    // Cyrillic.
    ParseAs("SkyP3", {FromCp1251(cabinet)}, p3);
    EXPECT_EQ(p3.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(p3.TarifPlan, u"Скайлинк Безлимит"_s);
}

}  // namespace
