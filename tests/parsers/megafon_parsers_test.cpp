// The Megafon family of page parsers on fixture pages.
#include "BalanceParser_IFon.h"
#include "BalanceParser_IFon_2.h"
#include "BalanceParser_MegafonCentr.h"
#include "BalanceParser_MegafonCentrSever.h"
#include "BalanceParser_MegafonCentrYug.h"
#include "BalanceParser_MegafonCentr_XML.h"
#include "BalanceParser_MegafonDV.h"
#include "BalanceParser_MegafonDV_XML.h"
#include "BalanceParser_MegafonKV.h"
#include "BalanceParser_MegafonLight.h"
#include "BalanceParser_MegafonNewLK.h"
#include "BalanceParser_MegafonPV.h"
#include "BalanceParser_MegafonSZ.h"
#include "BalanceParser_MegafonSib.h"
#include "BalanceParser_MegafonSib_XML.h"
#include "BalanceParser_MegafonUral.h"
#include "BalanceParser_MegafonVolga.h"
#include "BalanceParser_MegafonVolga_XML.h"
#include "BalanceParser_MegafonXML.h"
#include "BalanceParser_MegafonXML2.h"
#include "Errors.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QDir>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using ParseFn = std::function<void(const QString &, TIssa &)>;

// A missing or empty fixture is reported as a non-fatal failure, and the test still goes on with
// an empty page.
QString Fixture(const QString &file) {
    const QByteArray bytes = ReadTestData(u"parsers/"_s + file);
    EXPECT_FALSE(bytes.isEmpty()) << file.toStdString();
    // the personal cabinets are UTF-8 sites, the rest Windows-1251
    if (file.startsWith(u"megafon_newlk"_s) || file.startsWith(u"megafon_ifon2"_s)) return QString::fromUtf8(bytes);
    return FromCp1251(bytes);
}

// One parser under test, looked up by name, called through a single-page signature, and with the
// text its escaping VlError messages must start with.
struct TParserEntry {
    const char *name;
    QString prefix;  // what its failures begin with
    ParseFn parse;
};

const std::vector<TParserEntry> &AllMegafonParsers() {
    // Built once on first call. The lambdas adapt other shapes to one page: the page-list member
    // gets the text alone or followed by the second cabinet fixture, and "IFon_2Misread" feeds a
    // UTF-8 page decoded as Windows-1251.
    static const std::vector<TParserEntry> list = {
        {"MegafonXml", u"BalanceParser_MegafonXML.ParseBalance_MegafonXml -- > "_s, ParseBalance_MegafonXml},
        {"MegafonXml2", u"BalanceParser_MegafonXML2.ParseBalance_MegafonXml2 -- > "_s, ParseBalance_MegafonXml2},
        {"MegafonNewLK", u"ParseBalance_MegafonNewLK -- > "_s,
         [](const QString &t, TIssa &r) { ParseBalance_MegafonNewLK(QStringList{t}, r); }},
        {"MegafonNewLKPages", u"ParseBalance_MegafonNewLK -- > "_s,
         [](const QString &t, TIssa &r) {
             // The given text is the first page, and the second fixture page is read from disk on
             // every call.
             ParseBalance_MegafonNewLK(QStringList{t, Fixture(u"megafon_newlk_2.html"_s)}, r);
         }},
        {"IFon_2Misread", u"BalanceParser_IFon_2.ParseBalance_IFon_2 -- > "_s,
         [](const QString &t, TIssa &r) { ParseBalance_IFon_2(FromCp1251(t.toUtf8()), r); }},
        {"MegafonLight", u"BalanceParser_MegafonLight.ParseBalans_MegafonLight -- > "_s, ParseBalans_MegafonLight},
        {"IFon", u"BalanceParser_IFon.ParseBalance_IFon -- > "_s, ParseBalance_IFon},
        {"IFon_2", u"BalanceParser_IFon_2.ParseBalance_IFon_2 -- > "_s, ParseBalance_IFon_2},
        {"MegafonSib", u"BalanceParser_MegafonSib.ParseBalance_MegafonSib -- > "_s, ParseBalance_MegafonSib},
        {"MegafonVolgaXml", u"BalanceParser_MegafonVolga_XML.ParseBalance_MegafonVolgaXml -- > "_s,
         ParseBalance_MegafonVolgaXml},
        {"MegafonVolga", u"ParseBalance_MegafonVolga -- > "_s, ParseBalance_MegafonVolga},
        {"MegafonDV", u"BalanceParser_MegafonDV.ParseBalance_MegafonDV -- > "_s, ParseBalance_MegafonDV},
        {"MegafonDVXml", u"BalanceParser_MegafonDV_XML.ParseBalance_MegafonDVXml -- > "_s, ParseBalance_MegafonDVXml},
        {"MegafonPV", u"BalanceParser_MegafonPV.ParseBalance_MegafonPV -- > "_s, ParseBalance_MegafonPV},
        {"MegafonCentr", u"BalanceParser_MegafonCentr.ParseBalance_MegafonCentr -- > "_s, ParseBalance_MegafonCentr},
        {"MegafonCentrSSever", u"ParseBalance_MegafonCentrSSever -- > "_s, ParseBalance_MegafonCentrSSever},
        {"MegafonCentrYug", u"BalanceParser_MegafonCentrYug.ParseBalance_MegafonCentrYug -- > "_s,
         ParseBalance_MegafonCentrYug},
        {"MegafonKV", u"BalanceParser_MegafonKV.ParseBalance_MegafonKV -- > "_s, ParseBalance_MegafonKV},
        {"MegafonUral", u"ParseBalance_MegafonUral -- > "_s, ParseBalance_MegafonUral},
        {"MegafonSZ", u"BalanceParser_MegafonSZ.ParseBalance_MegafonSZ -- > "_s, ParseBalance_MegafonSZ},
        {"MegafonSibXml", u"BalanceParser_MegafonSib_XML.ParseBalance_MegafonSibXml -- > "_s,
         ParseBalance_MegafonSibXml},
        {"MegafonCentrXml", u"BalanceParser_MegafonCentr_XML.ParseBalance_MegafonCentrXml -- > "_s,
         ParseBalance_MegafonCentrXml},
    };
    return list;
}

// This is a linear search by exact name. An unknown name throws std::runtime_error, which is not a
// VlError, so it is not caught by the tests' handlers.
const TParserEntry &Parser(const char *name) {
    for (const auto &p : AllMegafonParsers())
        if (qstrcmp(p.name, name) == 0) return p;
    throw std::runtime_error(name);
}

// A figure of the record as text, by its field name.
QString Field(const TIssa &r, const QString &name) {
    // Text figures are returned as stored.
    if (name == u"LicSchet") return r.LicSchet;
    if (name == u"UserName") return r.UserName;
    if (name == u"PhoneReal") return r.PhoneReal;
    if (name == u"TarifPlan") return r.TarifPlan;
    if (name == u"BlockStatus") return r.BlockStatus;
    if (name == u"BeeExpired") return r.BeeExpired;
    // Money is formatted to four places, so a parsed 150.25 compares as "150.2500".
    if (name == u"Balance") return r.Balance.ToString(4);
    if (name == u"Balance2") return r.Balance2.ToString(4);
    if (name == u"SpendBalance") return r.SpendBalance.ToString(4);
    if (name == u"KreditLimit") return r.KreditLimit.ToString(4);
    if (name == u"Min") return QString::number(r.Min);
    if (name == u"Seconds") return QString::number(r.Seconds);
    if (name == u"SMS") return QString::number(r.SMS);
    // Internet is also fixed to four decimals, so 512.5 compares as "512.5000".
    if (name == u"Internet") return QString::number(r.Internet, 'f', 4);
    if (name == u"TurnOff") return QString::number(r.TurnOff);
    if (name == u"Success") return r.Success ? u"1"_s : u"0"_s;
    // An unknown or misspelled field name gives text that matches no expected value, so the typo
    // shows up as a failure rather than a silent pass.
    return u"<unknown field "_s + name + u'>';
}

// Only the listed fields are checked; any field a case does not name may hold anything.
struct TFixtureCase {
    const char *parser;
    const char16_t *file;
    std::vector<std::pair<const char16_t *, const char16_t *>> expected;
};

class MegafonFixtureTest : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(MegafonFixtureTest, GivesTheFigures) {
    const TFixtureCase &c = GetParam();
    TIssa r;
    // Balance3 is set beforehand so the check below proves the parser resets earlier figures.
    // Pages is preset so it proves the parser leaves the page list untouched.
    r.Balance3 = Money::FromUnits(1);  // any figure from before is reset
    r.Pages = QStringList{u"kept"_s};
    Parser(c.parser).parse(Fixture(QString::fromUtf16(c.file)), r);
    EXPECT_EQ(r.Status, StatusParsed);
    EXPECT_EQ(r.ErrorMsg, u""_s);
    EXPECT_TRUE(r.Balance3.IsZero());
    EXPECT_EQ(r.Pages, QStringList{u"kept"_s});
    // The parser and field names are streamed so a failure shows which case and which figure
    // differ.
    for (const auto &[field, value] : c.expected)
        EXPECT_EQ(Field(r, QString::fromUtf16(field)), QString::fromUtf16(value))
            << c.parser << " " << QString::fromUtf16(field).toStdString();
}

// Each TFixtureCase becomes its own test instance. The comments inside the list record which
// reading rule each fixture pins down.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, MegafonFixtureTest,
    ::testing::Values(
        // the first <VOLUME_AVAILABLE> of the reply is taken for the minutes, even an SMS pack's
        TFixtureCase{"MegafonXml", u"megafon_xml_moscow.xml",
                     {{u"LicSchet", u"123456789"}, {u"UserName", u"Иванов Иван"}, {u"Balance", u"150.2500"},
                      {u"TarifPlan", u"Все включено"}, {u"SpendBalance", u"42.1000"}, {u"BlockStatus", u"Не активный"},
                      {u"Min", u"37"}, {u"SMS", u"37"}, {u"Internet", u"512.5000"}, {u"Success", u"1"}}},
        TFixtureCase{"MegafonXml", u"megafon_xml_moscow2.xml",
                     {{u"LicSchet", u"987"}, {u"UserName", u"Петров"}, {u"Balance", u"-12.5000"},
                      {u"BlockStatus", u"Активен"}, {u"SpendBalance", u"12.5000"}, {u"Min", u"120"}, {u"SMS", u"44"},
                      {u"Internet", u"2.7500"}, {u"Success", u"1"}}},
        TFixtureCase{"MegafonVolgaXml", u"megafon_volga.xml",
                     {{u"LicSchet", u"5551"}, {u"UserName", u"Волгина Ольга"}, {u"Balance", u"88.8000"},
                      {u"TarifPlan", u"Поволжье"}, {u"SpendBalance", u"7.5000"}, {u"BlockStatus", u"Активный"},
                      {u"SMS", u"15"}, {u"Min", u"200"}, {u"Internet", u"1024.5000"}}},
        TFixtureCase{"MegafonDVXml", u"megafon_dv.xml",
                     {{u"LicSchet", u"DV-1"}, {u"UserName", u"Дальний Восток"}, {u"SMS", u"12"},
                      {u"Balance", u"55.5000"}, {u"Min", u"10"}, {u"Seconds", u"15"}, {u"TarifPlan", u"ДВ Базовый"},
                      {u"Internet", u"1536.2500"}}},
        TFixtureCase{"MegafonKV", u"megafon_kv.xml",
                     {{u"LicSchet", u"KV-7"}, {u"UserName", u"Алиев Руслан"}, {u"Balance", u"250.5000"},
                      {u"Balance2", u"10.2500"}, {u"SpendBalance", u"33.3000"}, {u"BeeExpired", u"2030-01-31"},
                      {u"BlockStatus", u"Активен"}, {u"TarifPlan", u"Кавказ Плюс"}}},
        TFixtureCase{"MegafonSZ", u"megafon_sz.xml",
                     {{u"LicSchet", u"SZ-42"}, {u"UserName", u"Северова Мария"}, {u"Balance", u"120.7500"},
                      {u"SpendBalance", u"15.5000"}, {u"BlockStatus", u"Активен"}, {u"TarifPlan", u"Северо-Запад"},
                      {u"SMS", u"25"}}},
        TFixtureCase{"MegafonSibXml", u"megafon_sib.xml",
                     {{u"LicSchet", u"SIB-1"}, {u"UserName", u"Сибиряк"}, {u"Balance", u"64.1000"},
                      {u"Balance2", u"0.0000"}, {u"BeeExpired", u""}, {u"SpendBalance", u"3.3000"},
                      {u"TarifPlan", u"Сибирь"}, {u"Min", u"150"}, {u"SMS", u"9"}, {u"Internet", u"600.0000"}}},
        TFixtureCase{"MegafonCentrXml", u"megafon_centr.xml",
                     {{u"LicSchet", u"C-3"}, {u"UserName", u"Центральный"}, {u"Balance", u"12.3400"},
                      {u"SpendBalance", u"1.5000"}, {u"BlockStatus", u"Активен"}, {u"TarifPlan", u"Центр"},
                      {u"Internet", u"300.0000"}}},
        TFixtureCase{"MegafonXml2", u"megafon_xml2.html",
                     {{u"Balance", u"345.6700"}, {u"SpendBalance", u"123.4500"}, {u"TarifPlan", u"Мобильный"},
                      {u"Balance2", u"77.5000"}}},
        TFixtureCase{"MegafonNewLKPages", u"megafon_newlk_1.html",
                     {{u"Balance", u"-1234.5000"}, {u"Balance2", u"350.0000"}, {u"KreditLimit", u"500.0000"},
                      {u"UserName", u"Иван Петров"}, {u"TarifPlan", u"Включайся! Общайся"}, {u"Min", u"75"},
                      {u"Internet", u"3.5000"}, {u"SMS", u"40"}, {u"BlockStatus", u"Заблокирован"}}},
        TFixtureCase{"IFon", u"megafon_ifon.xml",
                     {{u"UserName", u"Сидоров Сидор"}, {u"PhoneReal", u"79211234567"}, {u"LicSchet", u"55501"},
                      {u"Balance", u"77.7000"}, {u"TarifPlan", u"Тариф Лайт"}, {u"BlockStatus", u"Активен"}}},
        TFixtureCase{"IFon_2", u"megafon_ifon2.html",
                     {{u"Balance", u"245.8000"}, {u"Balance2", u"120.0000"}, {u"SpendBalance", u"35.5000"},
                      {u"TarifPlan", u"Тариф «Всё»"}}},
        TFixtureCase{"IFon_2Misread", u"megafon_ifon2.html",
                     {{u"Balance", u"245.8000"}, {u"TarifPlan", u"Тариф «Всё»"}}},
        TFixtureCase{"MegafonSib", u"megafon_sib.html",
                     {{u"UserName", u"Кузнецов Пётр"}, {u"LicSchet", u"70012345"}, {u"Balance", u"312.4000"},
                      {u"TarifPlan", u"Сибирь Стандарт"}, {u"Min", u"145"}}},
        TFixtureCase{"MegafonVolga", u"megafon_volga.html",
                     {{u"UserName", u"Смирнова Анна"}, {u"LicSchet", u"40012345"}, {u"Balance", u"1005.2000"},
                      {u"KreditLimit", u"300.0000"}, {u"BlockStatus", u"Активен"}, {u"SpendBalance", u"12.3000"},
                      {u"TarifPlan", u"Волга Лайт"}}},
        // every rule first only: the second "Баланс" block is not read
        TFixtureCase{"MegafonDV", u"megafon_dv.html",
                     {{u"UserName", u"Дальневосточный Д."}, {u"LicSchet", u"2500123"}, {u"Balance", u"-45.6000"},
                      {u"SMS", u"17"}, {u"TarifPlan", u"ДВ Оптимальный"}, {u"BlockStatus", u"Активный"},
                      {u"Min", u"123"}, {u"Seconds", u"45"}}},
        TFixtureCase{"MegafonPV", u"megafon_pv.html",
                     {{u"UserName", u"Приволжская Вера"}, {u"LicSchet", u"PV-555"}, {u"Balance", u"1500.7500"},
                      {u"TarifPlan", u"Приволжье"}, {u"BlockStatus", u"Активен"}}},
        // the balance is read while still 0: the zero row is passed over
        TFixtureCase{"MegafonCentr", u"megafon_centr.html",
                     {{u"UserName", u"Центров Ц."}, {u"LicSchet", u"C-100"}, {u"Balance", u"210.5000"},
                      {u"TarifPlan", u"Центр Мини"}, {u"BlockStatus", u"Активен"}}},
        TFixtureCase{"MegafonCentrSSever", u"megafon_centr_sever.html",
                     {{u"UserName", u"Северный Семён"}, {u"LicSchet", u"7788"}, {u"PhoneReal", u"+79215550011"},
                      {u"Balance", u"1234.5600"}, {u"TarifPlan", u"Север Лайт"}}},
        TFixtureCase{"MegafonCentrYug", u"megafon_centr_yug.html",
                     {{u"UserName", u"Южанин Юрий"}, {u"LicSchet", u"Y-77"}, {u"Balance", u"88.9000"},
                      {u"TarifPlan", u"Юг Безлимит"}, {u"BlockStatus", u"Заблокирован"}}},
        // the "not good" balance overrides the good one
        TFixtureCase{"MegafonUral", u"megafon_ural.html",
                     {{u"UserName", u"Уральский Урал"}, {u"LicSchet", u"U-12"}, {u"Balance", u"-20.5000"},
                      {u"KreditLimit", u"150.0000"}, {u"TarifPlan", u"Урал Про"}}}));

// Raw money is in ten-thousandths: -1234.50 is -12345000 and 350 is 3500000.
TEST(MegafonNewLKTest, JoinsTheLoadedPages) {
    TIssa r;
    ParseBalance_MegafonNewLK({Fixture(u"megafon_newlk_1.html"_s), Fixture(u"megafon_newlk_2.html"_s)}, r);
    EXPECT_EQ(r.Balance.v, -12345000);
    EXPECT_EQ(r.Balance2.v, 3500000);
    EXPECT_EQ(r.Min, 75);
    EXPECT_EQ(r.SMS, 40);
    EXPECT_EQ(r.Status, StatusParsed);
}

// A captcha image on the first page refuses the whole request, even though the second page holds
// figures. The balance of 5 set beforehand must be cleared.
TEST(MegafonNewLKTest, CaptchaIsRefused) {
    TIssa r;
    r.Balance = Money::FromUnits(5);
    ParseBalance_MegafonNewLK({u"<img src=/captcha.png>"_s, Fixture(u"megafon_newlk_1.html"_s)}, r);
    EXPECT_EQ(r.ErrorMsg,
              u"Личный кабинет показал графический защитный код (капчу). Распознать автоматически - невозможно!"_s);
    EXPECT_EQ(r.Status, StatusRefused);
    EXPECT_TRUE(r.Balance.IsZero());
    EXPECT_FALSE(r.Success);
}

TEST(MegafonNewLKTest, SignedMoney) {
    // The first case uses the Unicode minus sign, a space as thousands separator and a decimal
    // comma, and gives -1234.50, that is -12345000. Empty, blank and non-numeric text all give 0.
    const struct { QString text; qint64 raw; } cases[] = {
        {u"−1 234,50 ₽"_s, -12345000}, {u"150.25 р"_s, 1502500}, {u"+5"_s, -50000},
        {u""_s, 0}, {u"  "_s, 0}, {u"12"_s, 120000}, {u"абв"_s, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(ParseSignedMoney(c.text).v, c.raw) << c.text.toStdString();
}

TEST(MegafonLightTest, BalanceExpiryAndDaysLeft) {
    // Pinning the clock makes the day counts below fixed from run to run.
    FakeClock clock(QDateTime(QDate(2030, 1, 1), QTime(12, 0)));
    TIssa r;
    ParseBalans_MegafonLight(Fixture(u"megafon_light.html"_s), r);
    // 1234500 raw is 123.45.
    EXPECT_EQ(r.Balance.v, 1234500);
    EXPECT_EQ(r.BeeExpired, u"2030-01-31"_s);
    EXPECT_EQ(r.TarifPlan, u"Легкий"_s);
    EXPECT_EQ(r.TurnOff, 29);

    // no balance comment: the INFO cell, negated for a debt
    ParseBalans_MegafonLight(u"<p>Ваша задолженность</p><td class=\"INFO\">50,5 руб</td>"_s, r);
    EXPECT_EQ(r.Balance.v, -505000);
    ParseBalans_MegafonLight(u"<td class=\"INFO\">50,5 руб</td>"_s, r);
    EXPECT_EQ(r.Balance.v, 505000);

    EXPECT_EQ(MegafonLightDaysLeft(u"25.12.2029 00:00:00"_s), 7);
    // An out-of-range month, a two-digit year and empty text all give 0; only the full dd.MM.yyyy
    // form with a time yields a count.
    EXPECT_EQ(MegafonLightDaysLeft(u"2029-13-01"_s), 0);
    EXPECT_EQ(MegafonLightDaysLeft(u"31.01.30"_s), 0);
    EXPECT_EQ(MegafonLightDaysLeft(u""_s), 0);
}

TEST(MegafonCentrSeverTest, CommaIsNotADecimalPoint) {
    TIssa r;
    // A decimal comma is not read, so "1234,56" leaves the balance at zero. The phone is taken
    // only at exactly 12 characters, like "+79215550011", so "12345" is dropped.
    ParseBalance_MegafonCentrSSever(u"<TD>Состояние баланса</TD>\r\n<TD>1234,56 руб.</TD>\r\n<BR>Тел: 12345<BR>"_s, r);
    EXPECT_TRUE(r.Balance.IsZero());
    EXPECT_EQ(r.PhoneReal, u""_s);  // not 12 characters
}

// --- the service-guide error rule ----------------------------------------------------------

struct TErrorCase {
    // The parser name is looked up through Parser().
    const char *parser;
    // The reply page fed to the parser.
    const char16_t *reply;
    // nullptr expects the full robot text, the token "denied" expects the shorter denial text, and
    // anything else is the literal message expected.
    const char16_t *message;
};

TEST(MegafonErrorRuleTest, Table) {
    // Two Russian messages are expected back: the full one for the English robot-login error, and
    // a shorter one for the Russian denial.
    const QString robot = u"Доступ для автоматизированных систем запрещен.\r\n"
                          u"Вам надо подключить эту услугу через Сервис-Гид или обратиться в абонентскую службу"_s;
    const QString denied = u"Доступ автоматизированным системам запрещен\r\nВам надо подключить эту услугу через Сервис-Гид"_s;
    // The first four rows map the English error to the robot text, whether it comes in ERROR or
    // ERROR_MESSAGE. Three XML members keep it verbatim, the Russian denial maps to the short
    // text, and any other error text passes through unchanged.
    const TErrorCase cases[] = {
        {"MegafonXml", u"<ERROR>Robot login is not allowed</ERROR><BALANCE>5</BALANCE>", nullptr},
        {"MegafonVolgaXml", u"<ERROR>Robot login is not allowed</ERROR>", nullptr},
        {"MegafonKV", u"<BALANCE>0</BALANCE><ERROR_MESSAGE>Robot login is not allowed</ERROR_MESSAGE>", nullptr},
        {"MegafonSZ", u"<ERROR_MESSAGE>Robot login is not allowed</ERROR_MESSAGE>", nullptr},
        // the three that stop after the second step keep the text as it came
        {"MegafonDVXml", u"<ERROR>Robot login is not allowed</ERROR>", u"Robot login is not allowed"},
        {"MegafonSibXml", u"<ERROR>Robot login is not allowed</ERROR>", u"Robot login is not allowed"},
        {"MegafonCentrXml", u"<ERROR>Robot login is not allowed</ERROR>", u"Robot login is not allowed"},
        {"MegafonXml", u"<ERROR>Доступ автоматизированным системам запрещен</ERROR>", u"denied"},
        {"MegafonCentrXml", u"<ERROR>Доступ автоматизированным системам запрещен</ERROR>", u"denied"},
        {"MegafonXml", u"<ERROR>Неверный пароль</ERROR>", u"Неверный пароль"},
    };
    for (const TErrorCase &c : cases) {
        TIssa r;
        // Figures are set beforehand so each row also proves a refusal clears them.
        r.Balance = Money::FromUnits(10);
        r.Min = 5;
        Parser(c.parser).parse(QString::fromUtf16(c.reply), r);
        const QString expected = c.message == nullptr ? robot
                                 : QString::fromUtf16(c.message) == u"denied" ? denied
                                                                               : QString::fromUtf16(c.message);
        EXPECT_EQ(r.ErrorMsg, expected) << c.parser;
        EXPECT_EQ(r.Status, StatusRefused) << c.parser;
        EXPECT_TRUE(r.Balance.IsZero()) << c.parser;
        EXPECT_EQ(r.Min, 0) << c.parser;
        EXPECT_FALSE(r.Success) << c.parser;
    }
    // the late rule applies only while the balance is 0
    TIssa r;
    // The balance of 3 is read before the error element, and the error rule acts only while the
    // balance is still zero. So the reply parses, and the balance becomes 3 × 10000 = 30000 raw.
    ParseBalance_MegafonSZ(u"<BALANCE>3</BALANCE><ERROR_MESSAGE>Ошибка</ERROR_MESSAGE>"_s, r);
    EXPECT_EQ(r.ErrorMsg, u""_s);
    EXPECT_EQ(r.Status, StatusParsed);
    EXPECT_EQ(r.Balance.v, 30000);
}

// r is reused across three replies. An active flag of 1 with STATUS 1 on the next line gives the
// Russian word for active. With no balance in the reply, Success stays false.
TEST(MegafonXmlTest, StatusRules) {
    TIssa r;
    ParseBalance_MegafonXml(u"<IS_ACTIVE_OR_LOCKED>1</IS_ACTIVE_OR_LOCKED>\r\n<STATUS>1</STATUS>"_s, r);
    EXPECT_EQ(r.BlockStatus, u"Активный"_s);
    EXPECT_FALSE(r.Success);  // no balance
    ParseBalance_MegafonXml(u"<IS_ACTIVE_OR_LOCKED>1</IS_ACTIVE_OR_LOCKED><STATUS>0</STATUS>"_s, r);
    EXPECT_EQ(r.BlockStatus, u"0"_s);  // not on the next line: the plain status text
    // An empty CLIENT_ACCOUNT is passed over and ACCOUNT supplies the account number, "7".
    ParseBalance_MegafonXml(u"<STATUS>Заблокирован</STATUS><CLIENT_ACCOUNT></CLIENT_ACCOUNT><ACCOUNT>7</ACCOUNT>"_s, r);
    EXPECT_EQ(r.BlockStatus, u"Заблокирован"_s);
    EXPECT_EQ(r.LicSchet, u"7"_s);
}

// --- the XML document member --------------------------------------------------------------

TEST(IFonTest, ErrorRepliesKeepThePreviousFigures) {
    // Each row is missing one level of the reply or carries an error element, and each gives its
    // own refusal message.
    const struct { QString reply, message; } cases[] = {
        {u"<root><other/></root>"_s, u"not found node \"context1\""_s},
        {u"<root><context1><x/></context1></root>"_s, u"not found node \"data\""_s},
        {u"<root><context1><data><authorize reason=\"Неверный пароль\"/></data></context1></root>"_s,
         u"Неверный пароль"_s},
        {u"<root><context1><data><locked/></data></context1></root>"_s, u"locked"_s},
        {u"<root><context1><data><item name=\"info\"/></data></context1></root>"_s, u"Неправильный формат данных"_s},
        {u"<root><context1><data><item name=\"data\"><X/></item></data></context1></root>"_s,
         u"Неправильный формат данных"_s},
    };
    for (const auto &c : cases) {
        TIssa r;
        // These figures must survive the refusal unchanged, unlike the service-guide error rule
        // above, which clears them.
        r.Balance = Money::FromUnits(42);
        r.UserName = u"Прежний"_s;
        ParseBalance_IFon(c.reply, r);
        EXPECT_EQ(r.ErrorMsg, c.message);
        EXPECT_EQ(r.Status, StatusRefused);
        EXPECT_EQ(r.Balance, Money::FromUnits(42));
        EXPECT_EQ(r.UserName, u"Прежний"_s);
    }
    // an authorize element without a reason is no error
    TIssa ok;
    // An empty reason attribute is no error. NAME wins over C_NAME for the user name, and
    // C_ACCOUNT supplies the account number.
    ParseBalance_IFon(u"<root><context1><data><authorize reason=\"\"/><item name=\"data\"><ABONENT>"
                      u"<NAME>Имя</NAME><C_NAME>Другое</C_NAME><C_ACCOUNT>9</C_ACCOUNT></ABONENT></item>"
                      u"</data></context1></root>"_s,
                      ok);
    EXPECT_EQ(ok.Status, StatusParsed);
    EXPECT_EQ(ok.UserName, u"Имя"_s);
    EXPECT_EQ(ok.LicSchet, u"9"_s);
}

// Unclosed XML is not a refusal: it throws, and the message carries the member's prefix.
TEST(IFonTest, MalformedXmlRaisesWithPrefix) {
    TIssa r;
    try {
        ParseBalance_IFon(u"<root><context1>"_s, r);
        // This line is reached only if the parser returned without throwing.
        FAIL() << "no error";
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"BalanceParser_IFon.ParseBalance_IFon -- > "_s)) << e.Message().toStdString();
    }
}

// --- bad input: every member, every fixture, cut pages, random bytes --------------------------

TEST(MegafonBadInputTest, NeverCrashesAndKeepsTheContract) {
    // The seed pages are a null string, a bare tag and three NUL characters.
    QStringList pages{QString(), u"<html>"_s, u"\0\0\0"_s};
    const QDir dir(TestDataPath(u"parsers"_s));
    for (const QString &f : dir.entryList(QDir::Files)) {
        const QString t = Fixture(f);
        // Each fixture is added whole, as its first half, and from its first third onward, so
        // every parser sees pages cut at the end and at the start.
        pages << t << t.left(t.size() / 2) << t.mid(t.size() / 3);
    }
    // A fixed seed makes the 30 random pages the same on every run.
    QRandomGenerator gen(20240607);
    for (int i = 0; i < 30; ++i) {
        // Each random page is 0 to 3999 bytes, decoded as Windows-1251.
        QByteArray junk(int(gen.bounded(4000)), Qt::Uninitialized);
        for (char &b : junk) b = char(gen.bounded(256));
        pages << FromCp1251(junk);
    }
    // Every member is run against every page: 33 pages plus 3 for each fixture file.
    for (const auto &p : AllMegafonParsers()) {
        for (const QString &page : pages) {
            TIssa r;
            try {
                p.parse(page, r);
                // These checks are the contract. The status must be one of the three, a parsed
                // record carries no message, and a VlError must start with the member's own
                // prefix. Any other exception escapes the handler.
                EXPECT_TRUE(r.Status == StatusParsed || r.Status == StatusRefused || r.Status == StatusFailed) << p.name;
                if (r.Status == StatusParsed) {
                    EXPECT_TRUE(r.ErrorMsg.isEmpty()) << p.name;
                }
            } catch (const VlError &e) {
                EXPECT_TRUE(e.Message().startsWith(p.prefix)) << p.name << ": " << e.Message().toStdString();
            }
        }
    }
}

}  // namespace

namespace {

TEST(MegafonLineScanTest, ShortPagesGiveAnEmptyRecord) {
    // These are the five members that read values from the lines below a label.
    const char *lineScanners[] = {"MegafonSib", "MegafonDV", "MegafonCentr", "MegafonCentrSSever", "MegafonCentrYug"};
    // labels with nothing below them: the look-ahead reads the padding lines
    const QString page = u"<TD>Клиент</TD><TD>Баланс</TD><TD>Текущий тарифный план</TD><SELECT>"_s;
    for (const char *name : lineScanners) {
        TIssa r;
        // A stale name is set beforehand to show that these members clear the field when the line
        // below the label has no value.
        r.UserName = u"Прежний"_s;
        Parser(name).parse(page, r);
        EXPECT_EQ(r.Status, StatusParsed) << name;
        EXPECT_EQ(r.ErrorMsg, u""_s) << name;
        EXPECT_EQ(r.UserName, u""_s) << name;
        EXPECT_TRUE(r.Balance.IsZero()) << name;
        EXPECT_EQ(r.TarifPlan, u""_s) << name;
    }
}

}  // namespace
