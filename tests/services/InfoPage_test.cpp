// The information page: exact lines of header, column headers, cells, marks and sum row.
#include "Columns.h"
#include "InfoPage.h"
#include "MyTypes.h"
#include "SetupModel.h"
#include "common.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

namespace {

// Checks the HTML of the information page and the sign-in page line by line, from the exact header
// and style block through the column headers and cells to the sum row. Each test first sets
// switches through the global ::Setup(), makes slots monitored with Phone and gives them a query
// time with Requested, then fills record fields. Only after that does it call BuildInfoPage, which
// reads that state at the moment of the call. PageLines splits the result at CR LF, and RowLines
// and CellLine pick rows and cells out by their fixed indentation, so any change to the page's
// indentation breaks these lookups. Expected group separators use kNb, a single non-breaking
// space.
const QString kNb = QString(QChar(0x00A0));

// Every column of the page and its settings check box.
const char16_t *kAllColumns[] = {u"Indication", u"Alias", u"PhoneDescr", u"UserName", u"PhoneNum",
                                 u"Balance2", u"Balance3", u"SpendBalance", u"KreditLimit", u"ObPlat",
                                 u"Currency", u"Average", u"RealAverage", u"BalDelta", u"BalDeltaQuery",
                                 u"NoChangeDays", u"TurnOff", u"CalcTurnOff", u"Recomend", u"SMS", u"Min",
                                 u"MinAverage", u"MinDelta", u"MinDeltaQuery", u"SpendMin", u"MinSonet",
                                 u"MinLocal", u"Internet", u"BalExpired", u"LicSchet", u"TarifPlan",
                                 u"BlockStatus", u"AnyString", u"USDRate", u"LastQueryTime", u"NN"};

// Switches on every listed column whose lookup finds a column that has a settings key; names that
// find no column, or a column without a setting, are skipped silently. A value of 1 shows the
// column even when every value in it is empty, unlike 2 (see the last test).
void ShowAllColumns() {
    for (const char16_t *c : kAllColumns) {
        // The currency column is looked up under the record's field spelling "Currenc", not under
        // its page key "Currency".
        const TInfoColumn *column = FindInfoColumn(QString::fromUtf16(c) == u"Currency" ? QStringLiteral("Currenc")
                                                                                         : QString::fromUtf16(c));
        // Both the null check and the Setting check are needed, because a name may find nothing
        // and a found column may have no settings key.
        if (column && column->Setting) ::Setup().SetInt(*column->Setting, 1);
    }
}

// Turns off both kinds of marking so that cells carry no class attribute and the expected lines
// can be compared plainly.
void NoMarks() {
    ::Setup().SetChecked(TSetting::cbMarkIfBalance, false);
    ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, false);
}

// Only monitored slots get a row. PhoneID is set to the slot, and the NN cell shows it, so slot 7
// gives NN 7.
TIssa &Phone(int slot) {
    PhonePointer(slot).Monitor = true;
    TIssa &r = IssaArray(slot);
    r.PhoneID = slot;
    return r;
}

// Sets a fixed query time, so the LastQueryTime cell has a known text. The success flag picks the
// row class, "n" on success and "n_us" otherwise, and it also picks mark versus mark_us.
void Requested(TIssa &r, bool success = true) {
    r.LastQueryTime = EncodeDateTime(2024, 3, 5, 7, 8, 9);
    r.Success = success;
}

// The page ends with CR LF, so the last element of the split is always an empty string. The footer
// expectations rely on that.
QStringList PageLines() { return BuildInfoPage().split(QStringLiteral("\r\n")); }

// The lines of the k-th table row (0-based), from its "<tr" line to its "</tr>" line.
QStringList RowLines(const QStringList &lines, int k) {
    // Counts data rows as they are met; -1 means none seen yet, so the first match makes seen 0.
    int seen = -1;
    for (int i = 0; i < lines.size(); ++i) {
        // The header row has id "header", so only data rows, including the sum row, match this
        // prefix.
        if (!lines[i].startsWith(QStringLiteral("    <tr id=\"row\""))) continue;
        // Pre-increment: every data row is counted, and only the k-th one is collected.
        if (++seen != k) continue;
        QStringList row;
        for (int j = i; j < lines.size(); ++j) {
            row << lines[j];
            // Data rows close with a two-space "  </tr>", while the header row closes with four
            // spaces. Without a closing line, the rest of the page is returned.
            if (lines[j] == QStringLiteral("  </tr>")) break;
        }
        return row;
    }
    // Empty when k is at or past the number of data rows; the tests use this to check that there
    // is no further row.
    return {};
}

// The closing quote after the key is part of the prefix, so "Balance" does not match "Balance2".
// Both td and th are searched because NN is a th.
QString CellLine(const QStringList &row, const QString &key) {
    const QString td = QStringLiteral("      <td id=\"%1\"").arg(key);
    const QString th = QStringLiteral("      <th id=\"%1\"").arg(key);
    for (const QString &l : row)
        if (l.startsWith(td) || l.startsWith(th)) return l;
    // A visible marker, so a missing cell fails the comparison with readable output instead of
    // matching an expected empty text.
    return QStringLiteral("<none>");
}

// Each test gets its own TempWorkDir for its whole run; the default-columns test expects a start
// without stored settings.
class InfoPageTest : public ::testing::Test {
protected:
    TempWorkDir dir;
};

}  // namespace

// The top of the page up to the header row's opening line, and its last eight lines, must match
// character for character, including the blank lines.
TEST_F(InfoPageTest, PageHeaderAndFooterLinesAreExact) {
    const QStringList lines = PageLines();
    const QStringList head = {
        u"<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"_qs,
        u"<html>"_qs,
        u"<head><title>Vellora</title></head>"_qs,
        QString(),
        QString(),
        u"<style type=\"text/css\">"_qs,
        u"  table{font-family: Verdana; font-size:85%}"_qs,
        u"  th {background-color: #D1D1D1}"_qs,
        u"  td{white-space: nowrap;text-align: right;}"_qs,
        u"  .hdr  {text-align:left;color:#FFFFFF; font-weight:bold; background-color:#0E3292; padding-left:5}"_qs,
        u"  .n    {background-color: #FFFFE1}"_qs,
        u"  .e    {background-color: #FFEBEB}"_qs,
        u"  .n_us {background-color: #FFFFE1; color: #808080}"_qs,
        u"  .e_us {background-color: #FFEBEB; color: #808080}"_qs,
        u"  .mark{color:#FF0000}"_qs,
        u"  .mark_us{color:#FA6E6E}"_qs,
        u"  .summ{background-color: lightgreen; color:black}"_qs,
        u"  .p_n{color:#634276}"_qs,
        u"  .p_r{color:#006400}"_qs,
        u"  .p_b{color:#800000}"_qs,
        u"  #Balance, #SpendBalance {text-align: right; font-weight:bold}               "_qs,
        u"  #Indication, #Alias, #KreditLimit, #PhoneDescr, #UserName, #PhoneNum, #BalExpired, #LicSchet, #TarifPlan, #BlockStatus, #AnyString, #LastQueryTime{text-align: left}"_qs,
        u"</style>"_qs,
        QString(),
        QString(),
        u"<body style=\"font-family: Verdana; cursor:default\">"_qs,
        QString(),
        u"<table id=\"BackgroundTable\">"_qs,
        u"<tr>"_qs,
        u"<td class=\"hdr\">Информация о балансе телефонов - Vellora 16.17.test</td>"_qs,
        u"</tr>"_qs,
        u"<tr>"_qs,
        u"<td bgcolor=\"#808080\">"_qs,
        QString(),
        u"  <table id=\"InfoTable\" border=\"0\" cellpadding=\"2\" cellspacing=\"1\">"_qs,
        u"    <tr id=\"header\">"_qs,
    };
    // Guards the indexed loop against a page shorter than the expected head.
    ASSERT_GE(lines.size(), head.size());
    // Compared one line at a time so that a failure reports its index.
    for (int i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i;
    const QStringList foot = {u"  </table>"_qs, u"</td>"_qs, u"</tr>"_qs, u"</table>"_qs, QString(),
                              u"</body>"_qs, u"</html>"_qs, QString()};
    ASSERT_GE(lines.size(), foot.size());
    // The trailing QString() stands for the empty element after the final CR LF.
    EXPECT_EQ(lines.mid(lines.size() - foot.size()), foot);
    // Every line ends with CR LF, the last one too.
    const QString page = BuildInfoPage();
    EXPECT_TRUE(page.endsWith(QStringLiteral("</html>\r\n")));
    // Removing every CR LF pair and then finding no LF proves that no line ends in a bare LF.
    EXPECT_FALSE(QString(page).remove(QStringLiteral("\r\n")).contains(u'\n'));
}

// With no switches stored, exactly these ten columns appear, in this order. Money headers such as
// hBalance have two spaces before class.
TEST_F(InfoPageTest, DefaultColumnsWithEmptySettings) {
    const QStringList lines = PageLines();
    // indexOf returns -1 when the header row is missing, and the ASSERT stops before mid is called
    // with it.
    const int start = int(lines.indexOf(QStringLiteral("    <tr id=\"header\">")));
    ASSERT_GE(start, 0);
    const QStringList expected = {
        u"      <th id=\"hNN\" class=\"p_n\">NN</th>"_qs,
        u"      <th id=\"hAlias\" class=\"p_n\">Псевдоним</th>"_qs,
        u"      <th id=\"hUserName\" class=\"p_n\">Имя</th>"_qs,
        u"      <th id=\"hPhoneNum\" class=\"p_n\">Номер</th>"_qs,
        u"      <th id=\"hBalance\"  class=\"p_b\">Баланс</th>"_qs,
        u"      <th id=\"hRealAverage\" class=\"p_r\">$/День(Р)</th>"_qs,
        u"      <th id=\"hTurnOff\" class=\"p_n\">Откл.</th>"_qs,
        u"      <th id=\"hCalcTurnOff\" class=\"p_r\">Откл (Р)</th>"_qs,
        u"      <th id=\"hRecomend\" class=\"p_n\">Рекоменд.</th>"_qs,
        u"      <th id=\"hLastQueryTime\" class=\"p_n\">Время запроса</th>"_qs,
        u"    </tr>"_qs,
        QString(),
    };
    EXPECT_EQ(lines.mid(start + 1, expected.size()), expected);
}

// Shows that the page order is fixed by the page itself: NN comes first although it is last in
// kAllColumns, and Balance appears without being switched.
TEST_F(InfoPageTest, AllColumnHeadersInOrderWithKeysClassesAndCaptions) {
    ShowAllColumns();
    ::Setup().SetInt(TSetting::cbNN, 0);  // NN stays on the page whatever its switch says
    const QStringList lines = PageLines();
    const int start = int(lines.indexOf(QStringLiteral("    <tr id=\"header\">")));
    ASSERT_GE(start, 0);
    const QStringList expected = {
        u"      <th id=\"hNN\" class=\"p_n\">NN</th>"_qs,
        u"      <th id=\"hIndication\" class=\"p_n\">Группа</th>"_qs,
        u"      <th id=\"hAlias\" class=\"p_n\">Псевдоним</th>"_qs,
        u"      <th id=\"hPhoneDescr\" class=\"p_n\">Описание</th>"_qs,
        u"      <th id=\"hUserName\" class=\"p_n\">Имя</th>"_qs,
        u"      <th id=\"hPhoneNum\" class=\"p_n\">Номер</th>"_qs,
        u"      <th id=\"hBalance\"  class=\"p_b\">Баланс</th>"_qs,
        u"      <th id=\"hBalance2\"  class=\"p_b\">Баланс2</th>"_qs,
        u"      <th id=\"hBalance3\"  class=\"p_b\">Баланс3</th>"_qs,
        u"      <th id=\"hSpendBalance\"  class=\"p_b\">Израсходовано</th>"_qs,
        u"      <th id=\"hKreditLimit\"  class=\"p_b\">Кредитный лимит</th>"_qs,
        u"      <th id=\"hObPlat\" class=\"p_n\">Обещ. платеж</th>"_qs,
        u"      <th id=\"hCurrency\" class=\"p_n\">Валюта</th>"_qs,
        u"      <th id=\"hAverage\" class=\"p_n\">$/День(И)</th>"_qs,
        u"      <th id=\"hRealAverage\" class=\"p_r\">$/День(Р)</th>"_qs,
        u"      <th id=\"hBalDelta\" class=\"p_r\">Delta (день)</th>"_qs,
        u"      <th id=\"hBalDeltaQuery\" class=\"p_r\">Delta (запрос)</th>"_qs,
        u"      <th id=\"hNoChangeDays\" class=\"p_r\">Дней без изм.</th>"_qs,
        u"      <th id=\"hTurnOff\" class=\"p_n\">Откл.</th>"_qs,
        u"      <th id=\"hCalcTurnOff\" class=\"p_r\">Откл (Р)</th>"_qs,
        u"      <th id=\"hRecomend\" class=\"p_n\">Рекоменд.</th>"_qs,
        u"      <th id=\"hSMS\" class=\"p_n\">SMS</th>"_qs,
        u"      <th id=\"hMin\" class=\"p_n\">Минут</th>"_qs,
        u"      <th id=\"hMinAverage\" class=\"p_r\">Мин / день</th>"_qs,
        u"      <th id=\"hMinDelta\" class=\"p_r\">Delta Min (день)</th>"_qs,
        u"      <th id=\"hMinDeltaQuery\" class=\"p_r\">Delta Min (запрос)</th>"_qs,
        u"      <th id=\"hSpendMin\" class=\"p_n\">Израсход.</th>"_qs,
        u"      <th id=\"hInternet\" class=\"p_n\">Инт. трафик</th>"_qs,
        u"      <th id=\"hBalExpired\" class=\"p_n\">Истекает</th>"_qs,
        u"      <th id=\"hLicSchet\" class=\"p_n\">Л/Счет</th>"_qs,
        u"      <th id=\"hTarifPlan\" class=\"p_n\">Тариф. план</th>"_qs,
        u"      <th id=\"hBlockStatus\" class=\"p_n\">Статус блок.</th>"_qs,
        u"      <th id=\"hAnyString\" class=\"p_n\">Произв. текст</th>"_qs,
        u"      <th id=\"hUSDRate\" class=\"p_n\">Внутр. курс</th>"_qs,
        u"      <th id=\"hLastQueryTime\" class=\"p_n\">Время запроса</th>"_qs,
        u"    </tr>"_qs,
        QString(),
    };
    EXPECT_EQ(lines.mid(start + 1, expected.size()), expected);
}

// Even with every switch on and nonzero values, neither name appears anywhere in the page, not
// even in the style block.
TEST_F(InfoPageTest, MinSonetAndMinLocalHaveNoHeaderAndNoCells) {
    ShowAllColumns();
    TIssa &r = Phone(1);
    Requested(r);
    r.MinSonet = 5;
    r.MinLocal = 6;
    const QString page = BuildInfoPage();
    EXPECT_FALSE(page.contains(QStringLiteral("MinSonet")));
    EXPECT_FALSE(page.contains(QStringLiteral("MinLocal")));
}

// One cell of a requested, successful phone: column switch, how the record is filled, the
// expected line.
struct TCellCase {
    // Used as the instance name, so it must be unique and made only of letters, digits and
    // underscores.
    const char *Name;
    // Receives both the record and the phone's pointer, because description and group live in
    // ExSetup rather than in the record.
    std::function<void(TIssa &, TPhonePointer &)> Fill;
    QString Key;
    QString Expected;  // the cell text
    int Digits = 0;    // [Hint Window] "Digits"
};

// Built on the plain fixture, so every case also gets its own work folder.
class InfoPageCellTest : public InfoPageTest, public ::testing::WithParamInterface<TCellCase> {};

// One monitored, requested phone on slot 3 with all columns on and no marks; its row is therefore
// row 0.
TEST_P(InfoPageCellTest, CellText) {
    const TCellCase &c = GetParam();
    ShowAllColumns();
    NoMarks();
    ::Setup().SetInt(TSetting::cbBalanceDigits, c.Digits);
    TIssa &r = Phone(3);
    Requested(r);
    c.Fill(r, PhonePointer(3));
    const QStringList row = RowLines(PageLines(), 0);
    ASSERT_FALSE(row.isEmpty());
    QString expectedLine = QStringLiteral("      <td id=\"%1\">%2</td>").arg(c.Key, c.Expected);
    // The group cell carries a style attribute, so for it the case holds the whole expected line
    // instead of just the text.
    if (c.Key == u"Indication") expectedLine = c.Expected;
    EXPECT_EQ(CellLine(row, c.Key), expectedLine);
}

// Worked examples: with Digits 0 the balance shows only the digits it needs (12.5, 0). Digits 2
// gives 12.50. Digits 1 turns 1234.4 into a grouped "1 234" with no fraction. Zero in Balance3,
// SpendBalance, BalDeltaQuery and USDRate gives an empty cell. Minutes and seconds join as m:ss,
// and MinAverage 2.5 becomes 2:30. An Internet value of -3 gives the unlimited text. JeansExpired
// wins over BeeExpired. Text fields are escaped and trimmed, and line breaks in AnyString become
// spaces.
static const TCellCase kCellCases[] = {
    {"BalanceAuto", [](TIssa &r, TPhonePointer &) { r.Balance = Money::FromDouble(12.5); }, u"Balance"_qs, u"12.5"_qs},
    {"BalanceZero", [](TIssa &r, TPhonePointer &) { r.Balance = Money(); }, u"Balance"_qs, u"0"_qs},
    {"BalanceGrouped", [](TIssa &r, TPhonePointer &) { r.Balance = Money::FromDouble(-1234567.5); }, u"Balance"_qs,
     u"-1"_qs + kNb + u"234"_qs + kNb + u"567.5"_qs},
    {"BalanceTwoDigits", [](TIssa &r, TPhonePointer &) { r.Balance = Money::FromDouble(12.5); }, u"Balance"_qs,
     u"12.50"_qs, 2},
    {"BalanceNoDigits", [](TIssa &r, TPhonePointer &) { r.Balance = Money::FromDouble(1234.4); }, u"Balance"_qs,
     u"1"_qs + kNb + u"234"_qs, 1},
    {"Balance2", [](TIssa &r, TPhonePointer &) { r.Balance2 = Money::FromDouble(1234.456); }, u"Balance2"_qs,
     u"1234.46"_qs},
    {"Balance3Zero", [](TIssa &, TPhonePointer &) {}, u"Balance3"_qs, QString()},
    {"SpendBalance", [](TIssa &r, TPhonePointer &) { r.SpendBalance = Money::FromDouble(3.25); }, u"SpendBalance"_qs,
     u"3.25"_qs},
    {"SpendBalanceZero", [](TIssa &, TPhonePointer &) {}, u"SpendBalance"_qs, QString()},
    {"KreditLimit", [](TIssa &r, TPhonePointer &) { r.KreditLimit = Money::FromUnits(1000); }, u"KreditLimit"_qs,
     u"1000.00"_qs},
    {"ObPlat", [](TIssa &r, TPhonePointer &) { r.ObPlat = 0.5; }, u"ObPlat"_qs, u"0.50"_qs},
    {"Currency", [](TIssa &r, TPhonePointer &) { r.Currenc = u"RUR"_qs; }, u"Currency"_qs, u"RUR"_qs},
    {"Average", [](TIssa &r, TPhonePointer &) { r.Average = 2; }, u"Average"_qs, u"2.00"_qs},
    {"RealAverage", [](TIssa &r, TPhonePointer &) { r.RealAverage = 1.25; }, u"RealAverage"_qs, u"1.25"_qs},
    {"BalDelta", [](TIssa &r, TPhonePointer &) { r.BalDelta = -0.5; }, u"BalDelta"_qs, u"-0.5"_qs},
    {"BalDeltaQueryZero", [](TIssa &, TPhonePointer &) {}, u"BalDeltaQuery"_qs, QString()},
    {"NoChangeDays", [](TIssa &r, TPhonePointer &) { r.NoChangeDays = 3; }, u"NoChangeDays"_qs, u"3"_qs},
    {"TurnOff", [](TIssa &r, TPhonePointer &) { r.TurnOff = 5; }, u"TurnOff"_qs, u"5"_qs},
    {"TurnOffText", [](TIssa &r, TPhonePointer &) { r.TurnOffStr = u" скоро <b> "_qs; }, u"TurnOff"_qs,
     u"скоро &lt;b&gt;"_qs},
    {"CalcTurnOff", [](TIssa &r, TPhonePointer &) { r.CalcTurnOff = 12; }, u"CalcTurnOff"_qs, u"12"_qs},
    {"Recomend", [](TIssa &r, TPhonePointer &) { r.Recomend = 1234.5; }, u"Recomend"_qs,
     u"1"_qs + kNb + u"234.5"_qs},
    {"RecomendWhole", [](TIssa &r, TPhonePointer &) { r.Recomend = 100; }, u"Recomend"_qs, u"100"_qs},
    {"SMS", [](TIssa &r, TPhonePointer &) { r.SMS = 42; }, u"SMS"_qs, u"42"_qs},
    {"MinWithSeconds", [](TIssa &r, TPhonePointer &) { r.Min = 10; r.Seconds = 5; }, u"Min"_qs, u"10:05"_qs},
    {"MinWhole", [](TIssa &r, TPhonePointer &) { r.Min = 10; }, u"Min"_qs, u"10"_qs},
    {"MinSecondsOnly", [](TIssa &r, TPhonePointer &) { r.Seconds = 7; }, u"Min"_qs, u"0:07"_qs},
    {"MinAverage", [](TIssa &r, TPhonePointer &) { r.MinAverage = 2.5; }, u"MinAverage"_qs, u"2:30"_qs},
    {"MinDelta", [](TIssa &r, TPhonePointer &) { r.MinDelta = 1.5; }, u"MinDelta"_qs, u"1.50"_qs},
    {"MinDeltaQueryGrouped", [](TIssa &r, TPhonePointer &) { r.MinDeltaQuery = 1234; }, u"MinDeltaQuery"_qs,
     u"1"_qs + kNb + u"234.00"_qs},
    {"SpendMin", [](TIssa &r, TPhonePointer &) { r.SpendMin = 2; }, u"SpendMin"_qs, u"2.00"_qs},
    {"InternetUnlimited", [](TIssa &r, TPhonePointer &) { r.Internet = -3; }, u"Internet"_qs, u"неограничено"_qs},
    {"Internet", [](TIssa &r, TPhonePointer &) { r.Internet = 1.5; }, u"Internet"_qs, u"1.50"_qs},
    {"InternetWhole", [](TIssa &r, TPhonePointer &) { r.Internet = 2; }, u"Internet"_qs, u"2.00"_qs},
    {"BalExpiredJeans", [](TIssa &r, TPhonePointer &) { r.JeansExpired = 5; r.BeeExpired = u"x"_qs; },
     u"BalExpired"_qs, u"5"_qs},
    {"BalExpiredBee", [](TIssa &r, TPhonePointer &) { r.BeeExpired = u"01.02.2024"_qs; }, u"BalExpired"_qs,
     u"01.02.2024"_qs},
    {"BalExpiredNone", [](TIssa &, TPhonePointer &) {}, u"BalExpired"_qs, QString()},
    {"LicSchet", [](TIssa &r, TPhonePointer &) { r.LicSchet = u"a&b"_qs; }, u"LicSchet"_qs, u"a&amp;b"_qs},
    {"TarifPlan", [](TIssa &r, TPhonePointer &) { r.TarifPlan = u"<i>Тариф</i>"_qs; }, u"TarifPlan"_qs,
     u"&lt;i&gt;Тариф&lt;/i&gt;"_qs},
    {"BlockStatus", [](TIssa &r, TPhonePointer &) { r.BlockStatus = u"\"blocked\""_qs; }, u"BlockStatus"_qs,
     u"&quot;blocked&quot;"_qs},
    {"AnyStringLineBreaks", [](TIssa &r, TPhonePointer &) { r.AnyString = u"x\r\ny\nz<"_qs; }, u"AnyString"_qs,
     u"x y z&lt;"_qs},
    {"USDRateZero", [](TIssa &, TPhonePointer &) {}, u"USDRate"_qs, QString()},
    {"USDRate", [](TIssa &r, TPhonePointer &) { r.USDRate = 31.5; }, u"USDRate"_qs, u"31.5000"_qs},
    {"LastQueryTime", [](TIssa &, TPhonePointer &) {}, u"LastQueryTime"_qs, u"05.03.2024 07:08:09"_qs},
    {"PhoneNumLogin", [](TIssa &r, TPhonePointer &) { r.PhoneNumber = u" +79161234567 "_qs; }, u"PhoneNum"_qs,
     u"(916) 123-4567"_qs},
    {"PhoneNumReal", [](TIssa &r, TPhonePointer &) { r.PhoneNumber = u"login"_qs; r.PhoneReal = u"89161234567"_qs; },
     u"PhoneNum"_qs, u"(916) 123-4567"_qs},
    {"PhoneNumSuffixKept", [](TIssa &r, TPhonePointer &) { r.PhoneNumber = u"9161234567 #01"_qs; }, u"PhoneNum"_qs,
     u"9161234567 #01"_qs},
    {"PhoneNumBelarus", [](TIssa &r, TPhonePointer &) { r.PhoneNumber = u"375291234567"_qs; }, u"PhoneNum"_qs,
     u"(375 29) 123-4567"_qs},
    {"PhoneDescr", [](TIssa &, TPhonePointer &p) { p.ExSetup.PhoneDescription = u"first#13#10<b>second</b>"_qs; },
     u"PhoneDescr"_qs, u"first<br />&lt;b&gt;second&lt;/b&gt;"_qs},
    {"UserName", [](TIssa &r, TPhonePointer &) { r.UserName = u"<img src=x onerror=alert(1)>"_qs; },
     u"UserName"_qs, u"&lt;img src=x onerror=alert(1)&gt;"_qs},
    {"Alias", [](TIssa &r, TPhonePointer &) { r.Alias = u"</td></tr><script>alert('x')</script>"_qs; },
     u"Alias"_qs, u"&lt;/td&gt;&lt;/tr&gt;&lt;script&gt;alert('x')&lt;/script&gt;"_qs},
    {"Indication",
     [](TIssa &, TPhonePointer &p) {
         // The group text must come out HTML-escaped, quotes included.
         p.ExSetup.Indication = u"Семья \"<x>\""_qs;
         // The colour is stored with red in the lowest byte: 0x00332211 reads 11, 22, 33 from low
         // to high and comes out as #112233.
         p.ExSetup.IndicColor = 0x00332211;
     },
     u"Indication"_qs, u"      <td id=\"Indication\" style=\"color:#112233\">Семья &quot;&lt;x&gt;&quot;</td>"_qs},
};

// Names each instance after its case, so a failure names the column case.
INSTANTIATE_TEST_SUITE_P(Cells, InfoPageCellTest, ::testing::ValuesIn(kCellCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// NN is a th without a class and holds the slot number: slot 7 shows 7.
TEST_F(InfoPageTest, NNCellCarriesTheLineNumber) {
    NoMarks();
    Requested(Phone(7));
    const QStringList row = RowLines(PageLines(), 0);
    EXPECT_EQ(CellLine(row, QStringLiteral("NN")), QStringLiteral("      <th id=\"NN\">7</th>"));
}

// A monitored phone with no query time gets the unsuccessful row class even though Requested was
// never called.
TEST_F(InfoPageTest, NeverRequestedPhoneShowsDashesAndNotSuccessClass) {
    ShowAllColumns();
    NoMarks();
    Phone(2);  // monitored, never requested
    const QStringList row = RowLines(PageLines(), 0);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.first(), QStringLiteral("    <tr id=\"row\" class=\"n_us\">"));
    // Text-like cells show a single dash when the phone was never requested.
    for (const char *key : {"Balance", "UserName", "Currency", "LicSchet", "LastQueryTime"})
        EXPECT_EQ(CellLine(row, QString::fromLatin1(key)),
                  QStringLiteral("      <td id=\"%1\">-</td>").arg(QString::fromLatin1(key)))
            << key;
    // Fields that are empty when 0 clear the dash as well.
    for (const char *key : {"SpendBalance", "Balance2", "ObPlat", "RealAverage", "CalcTurnOff", "SMS", "Min",
                            "MinDelta", "Internet", "USDRate", "TurnOff", "BalExpired"})
        EXPECT_EQ(CellLine(row, QString::fromLatin1(key)),
                  QStringLiteral("      <td id=\"%1\"></td>").arg(QString::fromLatin1(key)))
            << key;
    // The row still closes normally, so RowLines collected it whole.
    EXPECT_EQ(row.last(), QStringLiteral("  </tr>"));
}

// Rows follow slot order, not call order: slot 2 comes before slot 5. Unmonitored slot 3 is left
// out although it was requested and has an alias.
TEST_F(InfoPageTest, RowsListOnlyMonitoredPhonesInOrderEachFollowedByAnEmptyLine) {
    NoMarks();
    Requested(Phone(5));
    Requested(Phone(2), false);
    TIssa &off = IssaArray(3);  // not monitored
    off.Alias = QStringLiteral("hidden");
    Requested(off);
    const QStringList lines = PageLines();
    const QStringList first = RowLines(lines, 0), second = RowLines(lines, 1);
    EXPECT_EQ(first.first(), QStringLiteral("    <tr id=\"row\" class=\"n_us\">"));
    EXPECT_EQ(CellLine(first, QStringLiteral("NN")), QStringLiteral("      <th id=\"NN\">2</th>"));
    EXPECT_EQ(second.first(), QStringLiteral("    <tr id=\"row\" class=\"n\">"));
    EXPECT_EQ(CellLine(second, QStringLiteral("NN")), QStringLiteral("      <th id=\"NN\">5</th>"));
    // No third row, because the sum row's switch is off here.
    EXPECT_TRUE(RowLines(lines, 2).isEmpty());
    // The first two-space closing line is the end of the first row, and the line right after it
    // must be empty.
    const int end = int(lines.indexOf(QStringLiteral("  </tr>")));
    ASSERT_GE(end, 0);
    EXPECT_EQ(lines[end + 1], QString());
    // The Alias column is on by default, so the word would appear if slot 3 had a row.
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("hidden")));
}

// Balance marking is inclusive: 2.5 against a threshold of 2.5 is marked. Row 1 shows that
// SpendBalance and CalcTurnOff carry the same mark as their row's Balance and TurnOff, even though
// CalcTurnOff 9 is above the threshold of 2.
TEST_F(InfoPageTest, MarkedBalanceAndTurnOffCells) {
    ShowAllColumns();
    ::Setup().SetChecked(TSetting::cbMarkIfBalance, true);
    ::Setup().SetText(TSetting::edBalanceLessThen, QStringLiteral("2.5"));
    ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, true);
    ::Setup().SetText(TSetting::edTurnOffLessThen, QStringLiteral("2"));
    TIssa &ok = Phone(1);
    Requested(ok, true);
    ok.Balance = Money::FromDouble(2.5);  // exactly at the threshold
    ok.SpendBalance = Money::FromUnits(1);
    ok.TurnOff = 1;
    ok.CalcTurnOff = 9;
    TIssa &bad = Phone(2);
    Requested(bad, false);
    bad.Balance = Money::FromDouble(1);
    TIssa &fine = Phone(3);
    Requested(fine);
    fine.Balance = Money::FromUnits(100);
    const QStringList lines = PageLines();
    const QStringList r1 = RowLines(lines, 0), r2 = RowLines(lines, 1), r3 = RowLines(lines, 2);
    EXPECT_EQ(CellLine(r1, QStringLiteral("Balance")), QStringLiteral("      <td id=\"Balance\" class=\"mark\">2.5</td>"));
    EXPECT_EQ(CellLine(r1, QStringLiteral("SpendBalance")),
              QStringLiteral("      <td id=\"SpendBalance\" class=\"mark\">1</td>"));
    EXPECT_EQ(CellLine(r1, QStringLiteral("TurnOff")), QStringLiteral("      <td id=\"TurnOff\" class=\"mark\">1</td>"));
    EXPECT_EQ(CellLine(r1, QStringLiteral("CalcTurnOff")),
              QStringLiteral("      <td id=\"CalcTurnOff\" class=\"mark\">9</td>"));
    // The failed phone's balance takes the unsuccessful mark class. Its TurnOff of 0 gives an
    // empty cell with no mark.
    EXPECT_EQ(CellLine(r2, QStringLiteral("Balance")), QStringLiteral("      <td id=\"Balance\" class=\"mark_us\">1</td>"));
    EXPECT_EQ(CellLine(r2, QStringLiteral("TurnOff")), QStringLiteral("      <td id=\"TurnOff\"></td>"));
    // A balance of 100 is above the threshold and gets no class.
    EXPECT_EQ(CellLine(r3, QStringLiteral("Balance")), QStringLiteral("      <td id=\"Balance\">100</td>"));
}

// The sum row is the third data row, after the two phone rows. It puts the sum label in the Alias
// cell and totals the summable columns. Balance is 1000.25 + 1.5 = 1001.75, grouped. SpendBalance
// is 0.75 + 0. SMS is 3 + 4 = 7. Minutes are 1:30 + 0:45 = 135 s = 2:15. Internet is 1 + nothing
// for the unlimited -3 = 1.00.
TEST_F(InfoPageTest, SumRowTotalsAndTakesTheLastRowsMark) {
    ::Setup().SetInt(TSetting::cbAlias, 1);
    ::Setup().SetInt(TSetting::cbSpendBalance, 1);
    ::Setup().SetInt(TSetting::cbSMS, 1);
    ::Setup().SetInt(TSetting::cbMin, 1);
    ::Setup().SetInt(TSetting::cbInternet, 1);
    ::Setup().SetInt(TSetting::cbIndication, 1);
    ::Setup().SetChecked(TSetting::cbWWWShowSumm, true);
    ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, false);
    ::Setup().SetChecked(TSetting::cbMarkIfBalance, true);
    ::Setup().SetText(TSetting::edBalanceLessThen, QStringLiteral("2"));
    TIssa &a = Phone(1);
    Requested(a);
    a.Balance = Money::FromDouble(1000.25);
    a.SpendBalance = Money::FromDouble(0.75);
    a.SMS = 3;
    a.Min = 1;
    a.Seconds = 30;
    a.Internet = 1;
    TIssa &b = Phone(4);
    Requested(b, false);
    // As the last row, its mark decides the sum row's class, and that class is applied to both
    // money cells.
    b.Balance = Money::FromDouble(1.5);  // marked, failed: the sum takes "mark_us"
    b.SMS = 4;
    b.Seconds = 45;
    b.Internet = -3;  // unlimited does not count
    const QStringList lines = PageLines();
    const QStringList sum = RowLines(lines, 2);
    const QStringList expected = {
        u"    <tr id=\"row\" class=\"summ\">"_qs,
        u"      <th id=\"NN\"></th>"_qs,
        u"      <td id=\"Indication\"></td>"_qs,
        u"      <td id=\"Alias\">Сумма</td>"_qs,
        u"      <td id=\"UserName\"></td>"_qs,
        u"      <td id=\"PhoneNum\"></td>"_qs,
        u"      <td id=\"Balance\" class=\"mark_us\">1"_qs + kNb + u"001.75</td>"_qs,
        u"      <td id=\"SpendBalance\" class=\"mark_us\">0.75</td>"_qs,
        u"      <td id=\"RealAverage\"></td>"_qs,
        u"      <td id=\"TurnOff\"></td>"_qs,
        u"      <td id=\"CalcTurnOff\"></td>"_qs,
        u"      <td id=\"Recomend\"></td>"_qs,
        u"      <td id=\"SMS\">7</td>"_qs,
        u"      <td id=\"Min\">2:15</td>"_qs,
        u"      <td id=\"Internet\">1.00</td>"_qs,
        u"      <td id=\"LastQueryTime\"></td>"_qs,
        u"  </tr>"_qs,
    };
    // The whole sum row is compared, so an added, missing or reordered cell fails.
    EXPECT_EQ(sum, expected);
    // Without the switch there is no sum row.
    ::Setup().SetChecked(TSetting::cbWWWShowSumm, false);
    EXPECT_TRUE(RowLines(PageLines(), 2).isEmpty());
}

// A message becomes a red line between the heading and the password prompt.
TEST_F(InfoPageTest, SignInPageLines) {
    const QString page = BuildSignInPage(QStringLiteral("Неправильный адрес!"));
    const QStringList expected = {
        u"<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"_qs,
        u"<html>"_qs,
        u"<head><title>Vellora</title></head>"_qs,
        u"<body style=\"font-family: Verdana\">"_qs,
        u"<form action=\"/\" method=\"POST\">"_qs,
        u"  <h3>Vellora 16.17.test:</h3>"_qs,
        u"  <font color=\"#FF0000\" size=\"-1\">Неправильный адрес!</font><br />"_qs,
        u"  Введите пароль<br />"_qs,
        u"  <input type=\"password\" name=\"passw\" />"_qs,
        u"  <input type=\"submit\" value=\"Показать\" />"_qs,
        u"</form>"_qs,
        u"</body>"_qs,
        u"</html>"_qs,
        QString(),
    };
    EXPECT_EQ(page.split(QStringLiteral("\r\n")), expected);
    // No message: no message line.
    const QStringList plain = BuildSignInPage(QString()).split(u"\r\n"_qs);
    // Without a message, index 6 is already the prompt (it is index 7 with a message), so the
    // message line is dropped instead of being left empty.
    EXPECT_EQ(plain[4], u"<form action=\"/\" method=\"POST\">"_qs);
    EXPECT_EQ(plain[6], u"  Введите пароль<br />"_qs);
}

// Only the integer part is grouped, in threes from the right; the sign and the fraction stay as
// given: "-123456.7890" gives "-123 456.7890".
TEST(InfoPageFormat, GroupThousands) {
    EXPECT_EQ(GroupThousands(QStringLiteral("123")), QStringLiteral("123"));
    EXPECT_EQ(GroupThousands(QStringLiteral("1234")), u"1"_qs + kNb + u"234"_qs);
    EXPECT_EQ(GroupThousands(QStringLiteral("-123456.7890")), u"-123"_qs + kNb + u"456.7890"_qs);
    EXPECT_EQ(GroupThousands(QStringLiteral("1234567")), u"1"_qs + kNb + u"234"_qs + kNb + u"567"_qs);
    // FormatN rounds 0.005 to two places as 0.01.
    EXPECT_EQ(FormatN(0.005, 2), QStringLiteral("0.01"));
}

// With value 2 the column appears only when some monitored phone has a value in it. A value on an
// unmonitored slot does not count.
TEST_F(InfoPageTest, AutomaticColumnFollowsTheMonitoredPhonesValues) {
    ::Setup().SetInt(TSetting::cbTarifPlan, 2);
    TIssa &r = Phone(1);
    Requested(r);
    IssaArray(2).TarifPlan = QStringLiteral("only on an unmonitored phone");
    // The column is checked first, while only the unmonitored slot holds a tariff.
    EXPECT_FALSE(BuildInfoPage().contains(QStringLiteral("hTarifPlan")));
    // Once the monitored phone has a value, both the header and the cell appear on the next build.
    r.TarifPlan = QStringLiteral("Базовый");
    const QStringList row = RowLines(PageLines(), 0);
    EXPECT_EQ(CellLine(row, QStringLiteral("TarifPlan")), QStringLiteral("      <td id=\"TarifPlan\">Базовый</td>"));
}
