// The page parsers of the other operators (Motiv, SMARTS, Sonet, MTS regional sites, MGTS,
// Skype, TELE2, Utel, Velcom, Kyivstar, LANBilling, Alterphone, T-Mobile) on fixture pages.
#include "BalanceParser_AltPh.h"
#include "BalanceParser_Emkah.h"
#include "BalanceParser_Kyivstar.h"
#include "BalanceParser_LanB.h"
#include "BalanceParser_MGTS.h"
#include "BalanceParser_Motiv.h"
#include "BalanceParser_MtsAlania.h"
#include "BalanceParser_SKYPE.h"
#include "BalanceParser_ShupkarXML.h"
#include "BalanceParser_SonetXml.h"
#include "BalanceParser_TMobile.h"
#include "BalanceParser_Tatarstan.h"
#include "BalanceParser_Tele2.h"
#include "BalanceParser_UTEL.h"
#include "BalanceParser_Velcom.h"
#include "BalanceParser_YarGSM.h"
#include "Errors.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The sites that write UTF-8; the others write Windows-1251.
bool Utf8Fixture(const QString &file) {
    return file.startsWith(u"tele2_"_s) || file.startsWith(u"skype_"_s) || file.startsWith(u"lanbilling_"_s);
}

QString Fixture(const QString &file) {
    const QByteArray bytes = ReadTestData(u"parsers/"_s + file);
    EXPECT_FALSE(bytes.isEmpty()) << file.toStdString();
    return Utf8Fixture(file) ? QString::fromUtf8(bytes) : FromCp1251(bytes);
}

// The page of a UTF-8 site as a program reads it that takes its bytes for Windows-1251 letters.
QString Misread(const QString &file) { return FromCp1251(ReadTestData(u"parsers/"_s + file)); }

// Every parser takes the loaded pages here; the page-text parsers get the first one.
using ParseFn = std::function<void(const QStringList &, TIssa &)>;
ParseFn OnText(void (*fn)(const QString &, TIssa &)) {
    return [fn](const QStringList &pages, TIssa &r) { fn(pages.value(0), r); };
}

struct TParserEntry {
    const char *name;
    QString prefix;  // what its failures begin with
    ParseFn parse;
};

const std::vector<TParserEntry> &AllParsers() {
    static const std::vector<TParserEntry> list = {
        {"TMobile", u"BalanceParser_TMobile.ParseBalance_TMobile -- > "_s, OnText(ParseBalance_TMobile)},
        {"Motiv", u"ParseBalance_Motiv -- > "_s, ParseBalance_Motiv},
        {"MtsAlania", u"BalanceParser_MtsAlania.ParseBalance_MtsAlania -- > "_s, OnText(ParseBalance_MtsAlania)},
        {"MGTS", u"BalanceParser_MGTS.ParseBalance_MGTS -- > "_s, ParseBalance_MGTS},
        {"SKYPE", u"BalanceParser_SKYPE.ParseBalance_SKYPE -- > "_s, ParseBalance_SKYPE},
        {"Tele2", u"BalanceParser_Tele2.ParseBalance_Tele2 -- > "_s, ParseBalance_Tele2},
        {"UTEL", u"BalanceParser_UTEL.ParseBalance_UTEL -- > "_s, ParseBalance_UTEL},
        {"Velcom", u"BalanceParser_Velcom.ParseBalance_Velcom -- > "_s, ParseBalance_Velcom},
        {"LanB", u"BalanceParser_LanB.ParseBalance_LanB -- > "_s,
         [](const QStringList &pages, TIssa &r) { ParseBalance_LanB(pages, u"B-200"_s, r); }},
        {"LanBOld", u"BalanceParser_LanB.ParseBalance_LanBOld -- > "_s, ParseBalance_LanBOld},
        {"AltPh", u"BalanceParser_AltPh.ParseBalance_AltPh -- > "_s, OnText(ParseBalance_AltPh)},
        {"Emkah", u"BalanceParser_Emkah.ParseBalance_EmkahXml -- > "_s, OnText(ParseBalance_EmkahXml)},
        {"ShupkarXml", u"BalanceParser_ShupkarXML.ParseBalance_ShupkarXml -- > "_s, OnText(ParseBalance_ShupkarXml)},
        {"YarGSM", u"BalanceParser_YarGSM.ParseBalance_YarGSM -- > "_s, OnText(ParseBalance_YarGSM)},
        {"Kyivstar", u"BalanceParser_Kyivstar.ParseBalance_Kyivstar -- > "_s, ParseBalance_Kyivstar},
        {"Tatarstan", u"BalanceParser_Tatarstan.ParseBalans_Tatarstan -- > "_s, OnText(ParseBalans_Tatarstan)},
        {"SonetXml", u"BalanceParser_SonetXml.ParseBalance_SonetXml -- > "_s, OnText(ParseBalance_SonetXml)},
    };
    return list;
}

const TParserEntry &Parser(const char *name) {
    for (const auto &p : AllParsers())
        if (qstrcmp(p.name, name) == 0) return p;
    throw std::runtime_error(name);
}

// A figure of the record as text, by its field name.
QString Field(const TIssa &r, const QString &name) {
    if (name == u"LicSchet") return r.LicSchet;
    if (name == u"UserName") return r.UserName;
    if (name == u"TarifPlan") return r.TarifPlan;
    if (name == u"BlockStatus") return r.BlockStatus;
    if (name == u"BeeExpired") return r.BeeExpired;
    if (name == u"Currenc") return r.Currenc;
    if (name == u"Balance") return r.Balance.ToString(4);
    if (name == u"SpendBalance") return r.SpendBalance.ToString(4);
    if (name == u"Min") return QString::number(r.Min);
    if (name == u"Seconds") return QString::number(r.Seconds);
    if (name == u"SMS") return QString::number(r.SMS);
    if (name == u"SpendMin") return QString::number(r.SpendMin, 'f', 2);
    if (name == u"Internet") return QString::number(r.Internet, 'f', 4);
    if (name == u"Recomend") return QString::number(r.Recomend, 'f', 4);
    if (name == u"USDRate") return QString::number(r.USDRate, 'f', 4);
    if (name == u"MinSonet") return QString::number(r.MinSonet, 'f', 4);
    if (name == u"MinLocal") return QString::number(r.MinLocal, 'f', 4);
    return u"<unknown field "_s + name + u'>';
}

// A page that stands before or between the fixture pages (sign-in, sign-out pages).
const QString kFiller = u"<html><body><form><input name=a></form></body></html>"_s;

struct TFixtureCase {
    const char *parser;
    // The loaded pages: fixture files, "*" for a filler page, "~file" for a UTF-8 page misread
    // as Windows-1251.
    std::vector<const char16_t *> pages;
    std::vector<std::pair<const char16_t *, const char16_t *>> expected;
};

QStringList PagesOf(const TFixtureCase &c) {
    QStringList pages;
    for (const char16_t *p : c.pages) {
        const QString name = QString::fromUtf16(p);
        if (name == u"*") pages << kFiller;
        else if (name.startsWith(u'~')) pages << Misread(name.mid(1));
        else pages << Fixture(name);
    }
    return pages;
}

class OtherOperatorsFixtureTest : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(OtherOperatorsFixtureTest, GivesTheFigures) {
    const TFixtureCase &c = GetParam();
    TIssa r;
    r.Balance2 = Money::FromUnits(1);  // any figure from before is reset
    Parser(c.parser).parse(PagesOf(c), r);
    EXPECT_EQ(r.Status, StatusParsed) << c.parser;
    EXPECT_EQ(r.ErrorMsg, u""_s) << c.parser;
    EXPECT_TRUE(r.Balance2.IsZero()) << c.parser;
    for (const auto &[field, value] : c.expected)
        EXPECT_EQ(Field(r, QString::fromUtf16(field)), QString::fromUtf16(value))
            << c.parser << " " << QString::fromUtf16(field).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OtherOperatorsFixtureTest,
    ::testing::Values(
        // the balance while still 0, minutes, expiry and greeting from their first labels
        TFixtureCase{"TMobile", {u"tmobile_account.html"},
                     {{u"Balance", u"25.5000"}, {u"Min", u"120"}, {u"BeeExpired", u"12/31/2030"},
                      {u"UserName", u"John Smith"}}},
        // the charging after "Тарификация:" joins the tariff; the balance from its first label
        TFixtureCase{"Motiv", {u"*", u"motiv_cabinet.html"},
                     {{u"UserName", u"Иванов Иван Иванович"}, {u"LicSchet", u"4100123456"},
                      {u"TarifPlan", u"Мотив Универсальный, посекундная"}, {u"Balance", u"-12.7500"}}},
        TFixtureCase{"MtsAlania", {u"mts_alania.html"},
                     {{u"LicSchet", u"151000777"}, {u"UserName", u"Алания Тамерлан Батразович"},
                      {u"Balance", u"345.6000"}}},
        // the second page; the no-break space between thousands is dropped
        TFixtureCase{"MGTS", {u"mgts_signin.html", u"mgts_balance.html"},
                     {{u"UserName", u"Московский Абонент"}, {u"LicSchet", u"0123456789"}, {u"Balance", u"1234.5600"}}},
        TFixtureCase{"SKYPE", {u"*", u"*", u"skype_overview.html", u"*"},
                     {{u"Balance", u"12.3400"}, {u"UserName", u"Иван Скайпов"}}},
        // the name read from UTF-8 bytes taken for Windows-1251 letters
        TFixtureCase{"SKYPE", {u"*", u"*", u"~skype_overview.html"},
                     {{u"Balance", u"12.3400"}, {u"UserName", u"Иван Скайпов"}}},
        // the tariff from the second "tariff-name"; balance from the digits' picture
        TFixtureCase{"Tele2", {u"*", u"tele2_pages.html", u"*"},
                     {{u"Balance", u"256.4000"}, {u"UserName", u"Иван Петрович Сидоров"},
                      {u"TarifPlan", u"Классический"}, {u"SpendBalance", u"123.4500"}, {u"Internet", u"1536.5000"},
                      {u"SMS", u"45"}, {u"Min", u"250"}}},
        // misread UTF-8: the name and tariff are decoded, the UTF-8 forms find the traffic
        // and the calls
        TFixtureCase{"Tele2", {u"~tele2_pages.html"},
                     {{u"Balance", u"256.4000"}, {u"UserName", u"Иван Петрович Сидоров"},
                      {u"TarifPlan", u"Классический"}, {u"Internet", u"1536.5000"}, {u"Min", u"250"}}},
        TFixtureCase{"UTEL", {u"*", u"*", u"utel_account.html", u"*"},
                     {{u"Balance", u"-45.8000"}, {u"UserName", u"Уральский Абонент"}, {u"BlockStatus", u"Активен"},
                      {u"TarifPlan", u"Универсальный"}, {u"LicSchet", u"5512345"}}},
        // the older page: the balance and tariff of its own labels
        TFixtureCase{"UTEL", {u"*", u"*", u"utel_account_old.html", u"*"},
                     {{u"Balance", u"123.4500"}, {u"TarifPlan", u"Старый тариф"}}},
        // the tariff on the next line when its own cell holds only ":"; SMS from "СМС"
        TFixtureCase{"Velcom", {u"*", u"*", u"*", u"velcom_userinfo.html", u"*"},
                     {{u"UserName", u"Белорусов Андрей"}, {u"Balance", u"15230.5000"}, {u"TarifPlan", u"Velcom Привет"},
                      {u"BlockStatus", u"Активен"}, {u"BeeExpired", u"01.02.2031"}, {u"Min", u"120"}, {u"SMS", u"15"},
                      {u"Internet", u"300.0000"}, {u"SpendMin", u"7.00"}}},
        // the agreement whose number is the contract; its traffic and time
        TFixtureCase{"LanB", {u"lanbilling_reply.xml"},
                     {{u"UserName", u"ООО Ромашка"}, {u"LicSchet", u"B-200"}, {u"Balance", u"2500.7500"},
                      {u"Currenc", u"руб."}, {u"Internet", u"2048.5000"}, {u"Min", u"90"}, {u"Seconds", u"15"}}},
        // no agreement: the older form
        TFixtureCase{"LanB", {u"lanbilling_old.xml"},
                     {{u"UserName", u"Иванов Пётр"}, {u"LicSchet", u"77-001"}, {u"Balance", u"340.2500"},
                      {u"Internet", u"512.5000"}, {u"Currenc", u"руб"}}},
        TFixtureCase{"AltPh", {u"alterphone_reply.xml"},
                     {{u"Balance", u"153.2000"}, {u"Min", u"47"}, {u"Recomend", u"300.5000"}}},
        TFixtureCase{"Emkah", {u"emkah_reply.xml"}, {{u"Balance", u"-15.7500"}}},
        TFixtureCase{"ShupkarXml", {u"shgsm_reply.xml"},
                     {{u"UserName", u"Чебоксаров Николай"}, {u"LicSchet", u"210033"}, {u"Balance", u"412.3500"},
                      {u"Min", u"95"}, {u"Seconds", u"30"}, {u"TarifPlan", u"Шупашкар Базовый"},
                      {u"BlockStatus", u"Активен"}}},
        TFixtureCase{"YarGSM", {u"yargsm_reply.xml"},
                     {{u"UserName", u"Ярославцев Олег"}, {u"LicSchet", u"7605551"}, {u"Balance", u"88.4000"},
                      {u"SMS", u"12"}, {u"Min", u"140"}, {u"Seconds", u"20"}, {u"TarifPlan", u"Ярославль Оптима"},
                      {u"BlockStatus", u"Не заблокирован"}}},
        // every figure from its first label, Ukrainian labels
        TFixtureCase{"Kyivstar", {u"*", u"kyivstar_cabinet.html", u"*"},
                     {{u"Balance", u"57.3000"}, {u"UserName", u"Петренко Олена"}, {u"TarifPlan", u"Київстар Базовий"},
                      {u"Min", u"35"}, {u"BeeExpired", u"31.12.2030"}}},
        TFixtureCase{"Tatarstan", {u"tatarstan.html"},
                     {{u"LicSchet", u"1600234567"}, {u"Balance", u"158.4000"}, {u"UserName", u"Татаров Ильдар Маратович"},
                      {u"TarifPlan", u"Татарстан Лайт"}, {u"Recomend", u"300.0000"}, {u"USDRate", u"92.5000"}}},
        TFixtureCase{"SonetXml", {u"sonet_reply.xml"},
                     {{u"UserName", u"Сонетов Семён"}, {u"TarifPlan", u"Сонет Городской"},
                      {u"BlockStatus", u"Не заблокирован"}, {u"Balance", u"270.4500"}, {u"Min", u"75"},
                      {u"Seconds", u"20"}, {u"MinSonet", u"10.5000"}, {u"MinLocal", u"3.2500"}}}));

// --- replies that report a problem ---------------------------------------------------------------

struct TErrorCase {
    const char *parser;
    std::vector<const char16_t *> pages;  // as in TFixtureCase; "=text" is the text itself
    const char16_t *message;
    quint8 status;
    bool keepsFigures;  // an error reply of the members that look for it before resetting
};

TEST(OtherOperatorsErrorTest, Table) {
    static constexpr const char16_t *badNumber = u"Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код";
    const TErrorCase cases[] = {
        {"MGTS", {u"mgts_balance.html"}, badNumber, StatusRefused, false},
        {"MGTS", {u"*", u"mgts_balance.html", u"*"}, badNumber, StatusRefused, false},
        {"UTEL", {u"*", u"*", u"utel_account.html"}, badNumber, StatusRefused, false},
        {"Velcom", {u"*", u"*", u"velcom_userinfo.html"}, badNumber, StatusRefused, false},
        {"SKYPE", {u"*", u"skype_overview.html"}, u"Ошибка при запросе баланса. Проверьте логин и пароль", StatusRefused,
         false},
        {"LanB", {}, u"Ошибка при запросе баланса. ", StatusRefused, false},
        {"LanB", {u"=<data><auth>0</auth><agreement><number>1</number><balance>5</balance></agreement></data>"},
         u"Ошибка аутентификации", StatusRefused, false},
        {"LanB", {u"=<data><agreement><balance>5</balance></agreement></data>"}, u"Ошибка аутентификации",
         StatusRefused, false},
        {"LanBOld", {u"=<info><auth>0</auth><balance>5</balance></info>"}, u"Ошибка аутентификации", StatusRefused,
         false},
        {"AltPh", {u"alterphone_error.xml"}, u"Нет связи с биллингом", StatusRefused, false},
        {"AltPh", {u"=<ERROR> Нет связи </ERROR>"}, u"Нет связи", StatusRefused, false},
        {"Emkah", {u"emkah_error.xml"}, u"Неверный пароль", StatusRefused, true},
        {"ShupkarXml", {u"shgsm_error.xml"}, u"Неверный ПИН-код", StatusRefused, true},
        {"YarGSM", {u"=<YAROSLAVL_GSM><ERROR>Абонент не найден</ERROR><BALANCE>3</BALANCE></YAROSLAVL_GSM>"},
         u"Абонент не найден", StatusRefused, true},
        {"SonetXml", {u"sonet_error.xml"}, u"Неверный номер или пароль", StatusRefused, true},
    };
    for (const TErrorCase &c : cases) {
        QStringList pages;
        for (const char16_t *p : c.pages) {
            const QString name = QString::fromUtf16(p);
            if (name.startsWith(u'=')) pages << name.mid(1);
            else if (name == u"*") pages << kFiller;
            else pages << Fixture(name);
        }
        TIssa r;
        r.Balance = Money::FromUnits(42);
        r.UserName = u"Прежний"_s;
        Parser(c.parser).parse(pages, r);
        SCOPED_TRACE(c.parser);
        EXPECT_EQ(r.ErrorMsg, QString::fromUtf16(c.message));
        EXPECT_EQ(r.Status, c.status);
        EXPECT_FALSE(r.Success);
        if (c.keepsFigures) {
            EXPECT_EQ(r.Balance, Money::FromUnits(42));
            EXPECT_EQ(r.UserName, u"Прежний"_s);
        } else {
            EXPECT_TRUE(r.Balance.IsZero());
            EXPECT_EQ(r.UserName, u""_s);
        }
    }
    // an "Error" element without text is no error
    TIssa r;
    ParseBalance_SonetXml(u"<R><Error/><Balance>1,5</Balance></R>"_s, r);
    EXPECT_EQ(r.Status, StatusParsed);
    EXPECT_EQ(r.Balance, Money::FromRaw(15000));
}

// --- rules of single members -----------------------------------------------------------------------

// The contract number is a literal: a number that reads as a pattern finds nothing and the
// first agreement is read; one that does not compile as a pattern raises nothing.
TEST(LanBillingTest, ContractNumberChoosesTheAgreementAsALiteral) {
    const QStringList reply{Fixture(u"lanbilling_reply.xml"_s)};
    const struct {
        QString contract, licSchet, balance;
    } cases[] = {
        {u"B-200"_s, u"B-200"_s, u"2500.7500"_s},
        {u"A-100"_s, u"A-100"_s, u"-10.5000"_s},
        {u"Z-9"_s, u"A-100"_s, u"-10.5000"_s},     // not in the reply: the first agreement
        {QString(), u"A-100"_s, u"-10.5000"_s},
        {u"B.200"_s, u"A-100"_s, u"-10.5000"_s},   // "." is a dot, not any character
        {u"B-20."_s, u"A-100"_s, u"-10.5000"_s},
        {u".*"_s, u"A-100"_s, u"-10.5000"_s},
        {u"B-(200"_s, u"A-100"_s, u"-10.5000"_s},  // would not compile as a pattern
        {u"B-200\\"_s, u"A-100"_s, u"-10.5000"_s},
        {u"[B]-200"_s, u"A-100"_s, u"-10.5000"_s},
    };
    for (const auto &c : cases) {
        TIssa r;
        ParseBalance_LanB(reply, c.contract, r);
        EXPECT_EQ(r.Status, StatusParsed) << c.contract.toStdString() << " " << r.ErrorMsg.toStdString();
        EXPECT_EQ(r.LicSchet, c.licSchet) << c.contract.toStdString();
        EXPECT_EQ(r.Balance.ToString(4), c.balance) << c.contract.toStdString();
    }
    // the first agreement has no time volume: minutes stay 0
    TIssa r;
    ParseBalance_LanB(reply, u"A-100"_s, r);
    EXPECT_EQ(r.Internet, 100.0);
    EXPECT_EQ(r.Min, 0);
}

// A reply without an agreement, whose older elements carry no balance either, gives an empty
// record without error; a reply with an agreement is not read in the older form.
TEST(LanBillingTest, OlderFormOnlyWithoutAgreementFigures) {
    TIssa r;
    ParseBalance_LanB({u"<data><auth>1</auth><name>Никто</name></data>"_s}, u"1"_s, r);
    EXPECT_EQ(r.Status, StatusParsed);
    EXPECT_EQ(r.UserName, u"Никто"_s);
    EXPECT_TRUE(r.Balance.IsZero());
    ParseBalance_LanB({u"<data><auth>1</auth><agreement><number>7</number><balance>0</balance></agreement>"
                       u"<agrm_num>старый</agrm_num></data>"_s},
                      QString(), r);
    EXPECT_EQ(r.LicSchet, u"7"_s);  // the agreement's number: the older form is not read
}

TEST(Tele2Test, OneTariffNameLeavesTheTariffEmpty) {
    TIssa r;
    ParseBalance_Tele2({u"<div class=\"tariff-name\">Ваш тариф</div><span class=balance>12,50</span>"_s}, r);
    EXPECT_EQ(r.TarifPlan, u""_s);
    EXPECT_EQ(r.Balance, Money::FromRaw(125000));  // the older page's balance cell
    // the traffic pack written "Пакет интернета", and "из" followed by the limit's digits
    ParseBalance_Tele2({u"<div class=\"payment-name\">Пакет интернета</div><div><b>\r\n 700,25 из 1024</b></div>"_s}, r);
    EXPECT_EQ(r.Internet, 700.25);
    ParseBalance_Tele2({u"<div class=\"payment-name\">Интернет</div><div>300 из 500 ГБ</div>"_s}, r);
    EXPECT_EQ(r.Internet, 300.0);
}

// The balance's thousands grouped by a no-break space, written as a character or as the
// markup's "&nbsp;" (which the tag stripping turns into a plain blank).
TEST(MgtsTest, ThousandsGroupedByBlanks) {
    for (const QString &amount : {u"1\u00a0234,56"_s, u"1&nbsp;234,56"_s, u"1 234,56"_s, u"1234,56"_s}) {
        TIssa r;
        ParseBalance_MGTS({kFiller, u"<span id=\"lblBalance\" class=\"money\">"_s + amount + u"</span>"_s}, r);
        EXPECT_EQ(r.Balance, Money::FromRaw(12345600)) << amount.toStdString();
    }
}

TEST(MotivTest, ChargingIsAppendedToTheTariff) {
    TIssa r;
    ParseBalance_Motiv({u"<TD>Тарифный план:</TD>\r\n<SPAN>Базовый<BR>\r\n<TD>Тарификация:</TD>\r\n<SPAN>поминутная<BR>"_s},
                       r);
    EXPECT_EQ(r.TarifPlan, u"Базовый, поминутная"_s);
    // without a tariff before it, the charging follows ", "
    ParseBalance_Motiv({u"<TD>Тарификация:</TD>\r\n<SPAN>поминутная<BR>"_s}, r);
    EXPECT_EQ(r.TarifPlan, u", поминутная"_s);
}

// A page shorter than the look-ahead of the line scans: an empty record, no error.
TEST(OtherOperatorsLineScanTest, ShortPagesGiveAnEmptyRecord) {
    for (const char *name : {"TMobile", "Motiv", "MtsAlania", "Kyivstar", "Tatarstan"}) {
        TIssa r;
        Parser(name).parse({u"Баланс:"_s}, r);
        EXPECT_EQ(r.Status, StatusParsed) << name;
        EXPECT_TRUE(r.Balance.IsZero()) << name;
    }
    TIssa r;
    ParseBalance_Kyivstar({u"Залишок на рахунку:"_s}, r);  // the balance's line is past the end
    EXPECT_TRUE(r.Balance.IsZero());
}

// The XML members raise on a reply that is not XML, with their prefix.
TEST(OtherOperatorsXmlTest, MalformedRepliesRaiseWithThePrefix) {
    for (const char *name : {"Emkah", "ShupkarXml", "SonetXml"}) {
        TIssa r;
        r.Balance = Money::FromUnits(3);
        try {
            Parser(name).parse({u"<respond><saldo>5</saldo>"_s}, r);
            ADD_FAILURE() << name << ": no error";
        } catch (const VlError &e) {
            EXPECT_TRUE(e.Message().startsWith(Parser(name).prefix)) << e.Message().toStdString();
        }
        EXPECT_EQ(r.Balance, Money::FromUnits(3)) << name;  // nothing was reset
    }
}

// --- bad input: every member, every fixture, cut pages, random bytes ---------------------------------

TEST(OtherOperatorsBadInputTest, NeverCrashesAndKeepsTheContract) {
    QStringList texts{QString(), u"<html>"_s, u"\0\0\0"_s, u"<auth>1</auth><agreement>"_s};
    for (const char *f : {"tmobile_account.html", "motiv_cabinet.html", "mts_alania.html", "mgts_balance.html",
                          "alterphone_reply.xml", "emkah_reply.xml", "shgsm_reply.xml", "yargsm_reply.xml",
                          "sonet_reply.xml", "tatarstan.html", "kyivstar_cabinet.html", "utel_account.html",
                          "velcom_userinfo.html", "lanbilling_reply.xml", "lanbilling_old.xml", "tele2_pages.html",
                          "skype_overview.html"}) {
        const QString t = Fixture(QString::fromLatin1(f));
        texts << t << t.left(t.size() / 2) << t.mid(t.size() / 3);
    }
    QRandomGenerator gen(20250101);
    for (int i = 0; i < 30; ++i) {
        QByteArray junk(int(gen.bounded(4000)), Qt::Uninitialized);
        for (char &b : junk) b = char(gen.bounded(256));
        texts << FromCp1251(junk);
    }
    for (const auto &p : AllParsers()) {
        for (const QString &text : texts) for (const int count : {2, 5}) {
            TIssa r;
            QStringList pages;
            for (int i = 0; i < count; ++i) pages << text;
            try {
                p.parse(pages, r);
                EXPECT_TRUE(r.Status == StatusParsed || r.Status == StatusRefused || r.Status == StatusFailed) << p.name;
                if (r.Status == StatusParsed) EXPECT_TRUE(r.ErrorMsg.isEmpty()) << p.name;
                else EXPECT_FALSE(r.ErrorMsg.isEmpty()) << p.name;
            } catch (const VlError &e) {
                EXPECT_TRUE(e.Message().startsWith(p.prefix)) << p.name << ": " << e.Message().toStdString();
            }
        }
    }
}

}  // namespace
