// The phones window's table: cell texts, colours, columns, rows, per-row refresh, copy items
// and the text search.
#include "Columns.h"
#include "PhonesInfoFindSearch.h"
#include "PhonesInfoFixture.h"
#include "PhonesModel.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace phones_fixture;

namespace {

// The no-break space that the model uses as its thousands separator in number texts.
const QString nb = QString(QChar(0xA0));

// Every model test runs in a temporary directory over the twelve fixture phones.
class PhonesModelTest : public ::testing::Test {
protected:
    TempWorkDir dir;
    void SetUp() override { FillDozen(); }
};

// --- cell texts ------------------------------------------------------------------------------

struct TextCase {
    // Reported on failure and turned into the test name.
    const char *what;
    QString column;
    std::function<void(TIssa &, TPhonePointer &)> set;  // applied to slot 3 (a success)
    QString expected;
    // A value of -1 leaves the decimals to the automatic choice; the cases that pass 0, 2 or 4 fix
    // the count.
    int decimals = -1;
};

class CellTexts : public PhonesModelTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CellTexts, Formats) {
    const TextCase &c = GetParam();
    // The setter changes slot 3's record and pointer before that cell's text is built.
    c.set(IssaArray(3), PhonePointer(3));
    EXPECT_EQ(PhoneCellText(c.column, 3, c.decimals), c.expected) << c.what;
}

// Clears slot 3's query time and figures to mimic a never-requested phone, while Success and
// Status stay as the fixture set them.
auto Never = [](TIssa &r, TPhonePointer &) {
    r.LastQueryTime = 0;
    r.Balance = Money();
    r.TurnOff = 0;
    r.CalcTurnOff = 0;
    r.RealAverage = 0;
    r.Recomend = 0;
    r.UserName.clear();
};

INSTANTIATE_TEST_SUITE_P(
    Table, CellTexts,
    ::testing::Values(
        // a phone never requested: "-" where the table has a dash, nothing where 0 is empty
        TextCase{"never: balance", u"Balance"_s, Never, u"-"_s},
        TextCase{"never: user name", u"UserName"_s, Never, u"-"_s},
        TextCase{"never: licschet", u"LicSchet"_s, Never, u"-"_s},
        TextCase{"never: currency", u"Currenc"_s, Never, u"-"_s},
        TextCase{"never: query time", u"LastQueryTime"_s, Never, u"-"_s},
        TextCase{"never: balance2 empty", u"Balance2"_s, Never, u""_s},
        TextCase{"never: calc turn-off empty", u"CalcTurnOff"_s, Never, u""_s},
        TextCase{"never: real average empty", u"RealAverage"_s, Never, u""_s},
        TextCase{"never: usd rate empty", u"USDRate"_s, Never, u""_s},
        TextCase{"never: turn-off empty", u"TurnOff"_s, Never, u""_s},
        // money by the decimals choice, thousands with a no-break space
        TextCase{"money auto", u"Balance"_s, [](TIssa &r, auto &) { r.Balance = Money::FromDouble(12345.67); },
                 u"12"_s + nb + u"345.67"_s},
        TextCase{"money auto whole", u"Balance"_s, [](TIssa &r, auto &) { r.Balance = Money::FromUnits(512); },
                 u"512"_s},
        TextCase{"money 0 decimals", u"Balance"_s, [](TIssa &r, auto &) { r.Balance = Money::FromDouble(1234.5); },
                 u"1"_s + nb + u"234"_s, 0},
        TextCase{"money 2 decimals", u"Balance"_s, [](TIssa &r, auto &) { r.Balance = Money::FromDouble(-5.5); },
                 u"-5.50"_s, 2},
        TextCase{"money 4 decimals", u"Balance"_s, [](TIssa &r, auto &) { r.Balance = Money::FromDouble(1000000); },
                 u"1"_s + nb + u"000"_s + nb + u"000.0000"_s, 4},
        TextCase{"spend zero empty", u"SpendBalance"_s, [](TIssa &r, auto &) { r.SpendBalance = Money(); }, u""_s},
        // fixed and grouped numbers
        TextCase{"recomend %.2f", u"Recomend"_s, [](TIssa &r, auto &) { r.Recomend = 1500; }, u"1500.00"_s},
        TextCase{"internet unlimited", u"Internet"_s, [](TIssa &r, auto &) { r.Internet = -3; }, u"неограничено"_s},
        TextCase{"internet 1.5", u"Internet"_s, [](TIssa &r, auto &) { r.Internet = 1.5; }, u"1.50"_s},
        TextCase{"internet 2", u"Internet"_s, [](TIssa &r, auto &) { r.Internet = 2; }, u"2"_s},
        TextCase{"internet grouped", u"Internet"_s, [](TIssa &r, auto &) { r.Internet = 2048; },
                 u"2"_s + nb + u"048"_s},
        TextCase{"min delta trimmed", u"MinDelta"_s, [](TIssa &r, auto &) { r.MinDelta = 2.5; }, u"2.5"_s},
        TextCase{"spend min whole", u"SpendMin"_s, [](TIssa &r, auto &) { r.SpendMin = 3; }, u"3"_s},
        TextCase{"usd rate", u"USDRate"_s, [](TIssa &r, auto &) { r.USDRate = 31.5; }, u"31.5000"_s},
        TextCase{"usd rate reads zero", u"USDRate"_s, [](TIssa &r, auto &) { r.USDRate = 0.00001; }, u""_s},
        // minutes
        TextCase{"min with seconds", u"Min"_s, [](TIssa &r, auto &) { r.Min = 125; r.Seconds = 7; }, u"125:07"_s},
        TextCase{"min whole", u"Min"_s, [](TIssa &r, auto &) { r.Min = 60; r.Seconds = 0; }, u"60"_s},
        TextCase{"minutes format", u"MinAverage"_s, [](TIssa &r, auto &) { r.MinAverage = 2.5; }, u"2:30"_s},
        TextCase{"minutes only seconds", u"MinAverage"_s, [](TIssa &r, auto &) { r.MinAverage = 0.25; }, u"00:15"_s},
        // turn-off and expiry
        TextCase{"turn-off text", u"TurnOff"_s, [](TIssa &r, auto &) { r.TurnOff = 0; r.TurnOffStr = u" 31.12.2016 "_s; },
                 u"31.12.2016"_s},
        TextCase{"turn-off number", u"TurnOff"_s, [](TIssa &r, auto &) { r.TurnOff = 5; }, u"5"_s},
        TextCase{"bee expired", u"BalExpired"_s, [](TIssa &r, auto &) { r.JeansExpired = 0; r.BeeExpired = u"01.03.2017"_s; },
                 u"01.03.2017"_s},
        TextCase{"jeans expired", u"BalExpired"_s, [](TIssa &r, auto &) { r.JeansExpired = 14; }, u"14"_s},
        // phone numbers
        TextCase{"ten digits", u"PhoneNum"_s, [](TIssa &r, auto &) { r.PhoneNumber = u"9161234567"_s; },
                 u"(916) 123-4567"_s},
        TextCase{"leading 7", u"PhoneNum"_s, [](TIssa &r, auto &) { r.PhoneNumber = u"79161234567"_s; },
                 u"(916) 123-4567"_s},
        TextCase{"leading 8", u"PhoneNum"_s, [](TIssa &r, auto &) { r.PhoneNumber = u"89161234567"_s; },
                 u"(916) 123-4567"_s},
        TextCase{"plus 7", u"PhoneNum"_s, [](TIssa &r, auto &) { r.PhoneNumber = u"+79161234567"_s; },
                 u"(916) 123-4567"_s},
        TextCase{"real number first", u"PhoneNum"_s,
                 [](TIssa &r, auto &) { r.PhoneNumber = u"login"_s; r.PhoneReal = u" 9161234567 "_s; },
                 u"(916) 123-4567"_s},
        TextCase{"belarus", u"PhoneNum"_s, [](TIssa &r, auto &) { r.PhoneNumber = u"375291234567"_s; },
                 u"(375 29) 123-4567"_s},
        TextCase{"suffix dropped", u"PhoneNum"_s, [](TIssa &r, auto &) { r.PhoneNumber = u"9161234567 #02"_s; },
                 u"(916) 123-4567"_s},
        TextCase{"quotes escaped", u"PhoneNum"_s, [](TIssa &r, auto &) { r.PhoneNumber = u"o'k\\1"_s; },
                 u"o\\'k\\\\1"_s},
        TextCase{"query time", u"LastQueryTime"_s,
                 [](TIssa &r, auto &) { r.LastQueryTime = EncodeDateTime(2016, 12, 5, 0, 0, 0); },
                 u"05.12.2016 00:00:00"_s},
        TextCase{"uslugi trimmed", u"UslugiOn"_s, [](TIssa &r, auto &) { r.UslugiOn = u" 5/120 "_s; }, u"5/120"_s}),
    [](const ::testing::TestParamInfo<TextCase> &info) {
        // gtest accepts only letters, digits and underscores in parameter names. Every other
        // character becomes an underscore, so "money 0 decimals" becomes "money_0_decimals".
        std::string n = info.param.what;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(PhonesModelTest, DecimalsChoiceFromTheSettings) {
    ::Setup().SetInt(TSetting::cbBalanceDigits, 2);  // "2 decimals"
    TPhonesModel m;
    m.CreateGreed();
    EXPECT_EQ(m.CellText(m.RowOfSlot(3), m.ColumnOf(u"Balance"_s)), u"512.75"_s);
    ::Setup().SetInt(TSetting::cbBalanceDigits, 1);  // no decimals
    // FillGrid picks up the new decimals setting, and 512.75 with no decimals rounds to 513.
    m.FillGrid();
    EXPECT_EQ(m.CellText(m.RowOfSlot(3), m.ColumnOf(u"Balance"_s)), u"513"_s);
}

// --- colours -----------------------------------------------------------------------------------

TEST_F(PhonesModelTest, ColourChoice) {
    // Default-constructed colours, with nothing read from the settings.
    const TPhonesColors colors;  // defaults
    struct Case {
        const char *what;
        int slot;
        QString column;
        QColor font;
        bool bold;
    } cases[] = {
        {"success text black", 3, u"Alias"_s, Qt::black, false},
        {"balance bold", 3, u"Balance"_s, Qt::black, true},
        {"failed text grey", 4, u"Balance"_s, QColor(128, 128, 128), true},
        {"low balance red", 6, u"Balance"_s, QColor(255, 0, 0), true},
        {"low balance: calc turn-off 1 marks turn-off", 6, u"CalcTurnOff"_s, QColor(255, 0, 0), false},
        {"turn-off near red", 7, u"TurnOff"_s, QColor(255, 0, 0), false},
        {"turn-off near: balance not marked", 7, u"Balance"_s, Qt::black, true},
        {"negative balance red", 10, u"Balance"_s, QColor(255, 0, 0), true},
        {"failed and low: light red", 12, u"Balance"_s, QColor(250, 110, 110), true},
        // never requested, so not a success, and under the threshold: the failed alarm colour,
        // as the tray hint and the web page show it
        {"never requested: light red", 1, u"Balance"_s, QColor(250, 110, 110), true},
        {"NN purple", 3, u"NN"_s, QColor(0x63, 0x42, 0x76), false},
    };
    for (const Case &c : cases) {
        const TCellStyle s = PhoneCellStyle(c.column, c.slot, colors);
        EXPECT_EQ(s.Font, c.font) << c.what;
        EXPECT_EQ(s.Bold, c.bold) << c.what;
    }
    // NN cells get a grey background, data cells a light yellow one.
    EXPECT_EQ(PhoneCellStyle(u"NN"_s, 3, colors).Back, QColor(209, 209, 209));
    EXPECT_EQ(PhoneCellStyle(u"Alias"_s, 3, colors).Back, QColor(255, 255, 225));
    EXPECT_TRUE(PhoneCellStyle(u"Balance"_s, 3, colors).RightAligned);
    EXPECT_FALSE(PhoneCellStyle(u"LastQueryTime"_s, 3, colors).RightAligned);
}

// The low-balance threshold is inclusive: a balance of exactly 2.5 is marked, while 2.5001 is not.
TEST_F(PhonesModelTest, BalanceExactlyAtThresholdIsRedAndBold) {
    ::Setup().SetChecked(TSetting::cbMarkIfBalance, true);
    ::Setup().SetText(TSetting::edBalanceLessThen, u"2.5"_s);
    IssaArray(3).Balance = Money::FromDouble(2.5);
    const TCellStyle s = PhoneCellStyle(u"Balance"_s, 3, TPhonesColors());
    EXPECT_EQ(s.Font, QColor(255, 0, 0));
    EXPECT_TRUE(s.Bold);
    IssaArray(3).Balance = Money::FromDouble(2.5001);
    EXPECT_EQ(PhoneCellStyle(u"Balance"_s, 3, TPhonesColors()).Font, QColor(Qt::black));
}

// Data cells take the normal, request or error colour by status, while NN keeps its own
// background. A highlight replaces the status colour with a lighter shade of the cell's own
// background.
TEST(PhonesColours, DrawnBackground) {
    TPhonesColors c;
    c.Normal = QColor(255, 255, 225);
    c.Request = QColor(231, 255, 206);
    c.Error = QColor(255, 235, 235);
    TCellStyle data;
    data.Back = c.Normal;
    TCellStyle nn;
    nn.Back = QColor(209, 209, 209);
    struct Case {
        const char *what;
        // Refers to the local styles data and nn, which live for the whole test.
        const TCellStyle &style;
        bool nnColumn;
        quint8 status;
        bool highlighted;
        QColor expected;
    } cases[] = {
        {"parsed", data, false, StatusParsed, false, c.Normal},
        {"running", data, false, StatusRunning, false, c.Request},
        {"failed", data, false, StatusFailed, false, c.Error},
        {"refused", data, false, StatusRefused, false, c.Error},
        {"NN keeps its colour while running", nn, true, StatusRunning, false, QColor(209, 209, 209)},
        {"NN keeps its colour when failed", nn, true, StatusFailed, false, QColor(209, 209, 209)},
        {"highlight wins over failure", data, false, StatusFailed, true, QColor(255, 255, 240)},
        {"highlight of NN", nn, true, StatusParsed, true, QColor(232, 232, 232)},
    };
    // Both highlighted expectations lie halfway from the cell colour to white: 225 becomes 240 and
    // 209 becomes 232.
    for (const Case &k : cases)
        EXPECT_EQ(DrawnBackground(k.style, k.nnColumn, k.status, k.highlighted, c), k.expected) << k.what;
}

TEST_F(PhonesModelTest, BackgroundsFromTheSettingsColours) {
    ::Setup().SetText(TSetting::plInfoColor_Normal, u"$00112233"_s);
    ::Setup().SetText(TSetting::plInfoColor_Request, u"clLime"_s);
    ::Setup().SetText(TSetting::plInfoColor_Error, u"not a colour"_s);  // the default stays
    // The test expects "$00112233" to read with the low byte as red: red 0x33, green 0x22, blue
    // 0x11. "clLime" gives pure green, and text that is not a colour leaves the default error
    // colour in place.
    const TPhonesColors c = TPhonesColors::FromSetup();
    EXPECT_EQ(c.Normal, QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(c.Request, QColor(0, 255, 0));
    EXPECT_EQ(c.Error, QColor(255, 235, 235));

    TPhonesModel m;
    m.CreateGreed();
    const int balance = m.ColumnOf(u"Balance"_s);
    // Slot 3 is parsed and takes the normal colour, slot 2 is running and takes the request
    // colour, and slot 5 is refused and takes the error colour.
    EXPECT_EQ(m.index(m.RowOfSlot(3), balance).data(Qt::BackgroundRole).value<QColor>(), QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(m.index(m.RowOfSlot(2), balance).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(m.index(m.RowOfSlot(5), balance).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 235, 235));
    // The NN cell of a described phone is blue.
    EXPECT_EQ(m.index(m.RowOfSlot(8), 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
}

// --- columns and rows --------------------------------------------------------------------------

TEST_F(PhonesModelTest, DefaultColumnsWithEmptySettings) {
    // With no column settings written, these ten columns appear in this order.
    EXPECT_EQ(PhonesGridColumns(),
              (QStringList{u"NN"_s, u"Alias"_s, u"UserName"_s, u"PhoneNum"_s, u"Balance"_s, u"RealAverage"_s,
                           u"TurnOff"_s, u"CalcTurnOff"_s, u"Recomend"_s, u"LastQueryTime"_s}));
}

TEST_F(PhonesModelTest, ColumnRules) {
    // NN stays (hidden by width), Balance has no switch, hidden columns go.
    ::Setup().SetInt(TSetting::cbNN, 0);
    ::Setup().SetInt(TSetting::cbAlias, 0);
    ::Setup().SetInt(TSetting::cbSMS, 1);
    // NN comes first even when its switch is 0; the grid hides it by width instead.
    QStringList cols = PhonesGridColumns();
    EXPECT_EQ(cols.first(), u"NN"_s);
    EXPECT_TRUE(cols.contains(u"Balance"_s));
    EXPECT_FALSE(cols.contains(u"Alias"_s));
    EXPECT_TRUE(cols.contains(u"SMS"_s));

    // Automatic: shown only while a monitored phone has a value.
    ::Setup().SetInt(TSetting::cbInternet, 2);
    // A switch value of 2 makes the column automatic, and no monitored phone has an Internet value
    // yet.
    EXPECT_FALSE(PhonesGridColumns().contains(u"Internet"_s));
    IssaArray(20).Internet = 5;  // slot 20 is not monitored
    EXPECT_FALSE(PhonesGridColumns().contains(u"Internet"_s));
    IssaArray(3).Internet = 5;
    EXPECT_TRUE(PhonesGridColumns().contains(u"Internet"_s));
    ::Setup().SetInt(TSetting::cbTarifPlan, 2);
    // A text field counts for an automatic column only while it is non-empty; clearing it removes
    // the column again.
    IssaArray(3).TarifPlan = u"Тариф"_s;
    EXPECT_TRUE(PhonesGridColumns().contains(u"TarifPlan"_s));
    IssaArray(3).TarifPlan.clear();
    EXPECT_FALSE(PhonesGridColumns().contains(u"TarifPlan"_s));
}

TEST_F(PhonesModelTest, RowsOfMonitoredPhones) {
    // An unwatched phone gets no row, and rows follow slot order.
    PhonePointer(5).Monitor = false;
    EXPECT_EQ(PhonesGridSlots(false), (QList<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
    // Marked: low balances (6, 10, 12 — its old balance is low) and turn-off near (6, 7).
    EXPECT_EQ(PhonesGridSlots(true), (QList<int>{6, 7, 10, 12}));
}

TEST_F(PhonesModelTest, OnlyMarkedWithNoMarkedPhoneLeavesHeaderOnly) {
    for (int s : {6, 7, 10, 12}) PhonePointer(s).Monitor = false;
    ::Setup().SetChecked(TSetting::cbShowOnlySelectedPhones, true);
    TPhonesModel m;
    m.CreateGreed();
    // When nothing is marked, there are no rows, but the columns and their header texts remain.
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_GT(m.columnCount(), 0);
    // The header text includes the trailing spaces the model gives it.
    EXPECT_EQ(m.headerData(m.ColumnOf(u"Balance"_s), Qt::Horizontal).toString(), u"Баланс      "_s);
}

TEST_F(PhonesModelTest, HeaderTexts) {
    TPhonesModel m;
    m.CreateGreed();
    const int c = m.ColumnOf(u"RealAverage"_s);
    EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), u"$/день(Р)"_s);
    // The header text is dark green, 0x006400.
    EXPECT_EQ(m.headerData(c, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor::fromRgb(0x006400));
    EXPECT_EQ(m.headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(209, 209, 209));
    EXPECT_TRUE(m.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().contains(u"Полное название"_s));
    EXPECT_TRUE(m.headerData(c, Qt::Horizontal, Qt::ToolTipRole)
                    .toString()
                    .contains(u"Средний расход средств в день (расчетный)"_s));
}

TEST_F(PhonesModelTest, Totals) {
    // IgnoreForTotalSumm leaves slot 9's 12 345.67 out of the balance total.
    PhonePointer(9).ExSetup.IgnoreForTotalSumm = true;
    IssaArray(3).SpendBalance = Money::FromUnits(100);
    TPhonesModel m;
    m.CreateGreed();
    Money expected;
    for (int s = 1; s <= 12; ++s)
        if (s != 9) expected += IssaArray(s).Balance;
    EXPECT_EQ(m.BalanceTotal(), expected);
    EXPECT_EQ(m.SpendTotal(), Money::FromUnits(100));
    // Totals are shown as whole numbers, so 12 345.67 becomes 12 346.
    EXPECT_EQ(TotalCellText(Money::FromDouble(12345.67)), u"12"_s + nb + u"346"_s);
}

// --- refresh -------------------------------------------------------------------------------------

TEST_F(PhonesModelTest, OnePhonesRefreshTouchesItsRowOnly) {
    TPhonesModel m;
    m.CreateGreed();
    QList<QPair<QModelIndex, QModelIndex>> changed;
    int reset = 0;
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &tl, const QModelIndex &br) { changed.append({tl, br}); });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++reset; });
    // Slot 4 is turned into a success with a balance of 77 before its row is refreshed.
    IssaArray(4).Balance = Money::FromUnits(77);
    IssaArray(4).Success = true;
    IssaArray(4).Status = StatusParsed;
    // FillRow returns true for a slot that has a row and emits exactly one dataChanged covering
    // that row, with no model reset.
    ASSERT_TRUE(m.FillRow(4));
    ASSERT_EQ(changed.size(), 1);
    const QModelIndex tl = changed[0].first, br = changed[0].second;
    EXPECT_EQ(tl.row(), m.RowOfSlot(4));
    EXPECT_EQ(br.row(), m.RowOfSlot(4));
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(m.CellText(m.RowOfSlot(4), m.ColumnOf(u"Balance"_s)), u"77"_s);
    // A phone without a row changes nothing.
    EXPECT_FALSE(m.FillRow(30));
    // FillRow for slot 30, which has no row, emits nothing.
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(PhonesModelTest, AutomaticColumnAppearsThroughOneRow) {
    ::Setup().SetInt(TSetting::cbSMS, 2);
    TPhonesModel m;
    m.CreateGreed();
    // SMS is automatic here, and no phone has an SMS value, so the column is absent.
    EXPECT_EQ(m.ColumnOf(u"SMS"_s), -1);
    int rebuilt = 0;
    QObject::connect(&m, &TPhonesModel::ColumnsRebuilt, [&] { ++rebuilt; });
    IssaArray(7).SMS = 40;
    // The new value makes FillRow rebuild the columns and emit ColumnsRebuilt once.
    m.FillRow(7);
    EXPECT_EQ(rebuilt, 1);
    ASSERT_GE(m.ColumnOf(u"SMS"_s), 0);
    EXPECT_EQ(m.CellText(m.RowOfSlot(7), m.ColumnOf(u"SMS"_s)), u"40"_s);
    IssaArray(7).SMS = 0;
    // Once the value returns to zero, the next refresh removes the column again.
    m.FillRow(7);
    EXPECT_EQ(m.ColumnOf(u"SMS"_s), -1);
}

TEST_F(PhonesModelTest, ProxySortsWithTheGridComparison) {
    TPhonesModel m;
    m.CreateGreed();
    // The proxy sorts the model's rows without reordering the model itself.
    TPhonesSortProxy proxy;
    proxy.setSourceModel(&m);
    const int col = m.ColumnOf(u"Balance"_s);
    proxy.sort(col, Qt::AscendingOrder);
    QStringList texts;
    // Collects the Balance texts in the proxy's sorted row order.
    for (int r = 0; r < proxy.rowCount(); ++r) texts << proxy.index(r, col).data().toString();
    // The dash of the never-requested phone compares as text; numbers by value.
    EXPECT_EQ(texts, (QStringList{u"-"_s, u"-17.4"_s, u"0.8"_s, u"1.2"_s, u"20"_s, u"35.6"_s, u"43"_s, u"88.1"_s,
                                  u"154.3"_s, u"512.75"_s, u"2"_s + nb + u"048.5"_s, u"12"_s + nb + u"345.67"_s}));
    proxy.sort(col, Qt::DescendingOrder);
    EXPECT_EQ(proxy.index(0, col).data().toString(), u"12"_s + nb + u"345.67"_s);
    // A refreshed row moves to its place.
    proxy.sort(col, Qt::AscendingOrder);
    // After FillRow, the proxy re-sorts, and -100 lands at position 1, right after the dash.
    IssaArray(3).Balance = Money::FromUnits(-100);
    m.FillRow(3);
    EXPECT_EQ(proxy.index(1, col).data().toString(), u"-100"_s);
}

// --- hints, copy items, search ---------------------------------------------------------------------

TEST_F(PhonesModelTest, Hints) {
    QString title;
    // A failed phone's hint is its error text, under an error title.
    EXPECT_EQ(PhoneHintText(4, &title), u"Время ожидания ответа сервера истекло"_s);
    EXPECT_EQ(title, u"Ошибка запроса баланса"_s);
    // A described phone's hint is its description, with the #13#10 marks shown as a line break.
    EXPECT_EQ(PhoneHintText(8, &title), u"Офисный телефон\nОплачивает бухгалтерия"_s);
    EXPECT_EQ(title, u"Описание телефона"_s);
    // A plain successful phone has no hint.
    EXPECT_EQ(PhoneHintText(3, &title), QString());
}

TEST_F(PhonesModelTest, CopyItems) {
    TIssa &r = IssaArray(3);
    r.PhoneNumber = u"+79265550101"_s;  // 12 characters: not the 11-digit form
    // PhoneReal is trimmed and starts with 8, and it supplies the second copy item.
    r.PhoneReal = u" 89265550101 "_s;
    r.Alias = u"Работа"_s;
    r.UserName = QString(60, u'Я');
    r.LicSchet = u"123456"_s;
    // The copy items come in this order: number forms, code and local part, formatted numbers,
    // alias, and user name cut to 50 characters, then the account. Each empty entry between groups
    // is shown as a separator in the copy submenu.
    EXPECT_EQ(CopyMenuItems(3),
              (QStringList{u"9265550101"_s, u"89265550101"_s, u"79265550101"_s, u"+79265550101"_s, QString(),
                           u"926"_s, u"5550101"_s, QString(), u"(926) 555-0101"_s, u"8 (926) 555-0101"_s,
                           u"+7 (926) 555-0101"_s, QString(), u"Работа"_s, QString(50, u'Я'), QString(),
                           u"123456"_s}));
    TIssa &o = IssaArray(11);
    o.Alias.clear();
    o.UserName.clear();
    // With alias and name cleared, the twelve-digit number is the only item left.
    EXPECT_EQ(CopyMenuItems(11), (QStringList{u"375291234567"_s}));
    TIssa &e = IssaArray(20);
    // Slot 20 holds no phone in the fixture, so there is nothing to copy.
    EXPECT_TRUE(CopyMenuItems(20).isEmpty());
    (void)e;
}

TEST(PhonesFind, ColumnByColumnThenWrapsAround) {
    // rows × columns; column 0 is NN and is never searched
    const QList<QStringList> grid = {
        {u"ab"_s, u"x"_s, u"Дача"_s},
        {u"ab"_s, u"дача"_s, u"y"_s},
        {u"ab"_s, u"z"_s, u"ДАЧА 2"_s},
    };
    auto cell = [&](int r, int c) { return grid[r][c]; };
    // Column 1 is searched to the end before column 2.
    TFindHit h = FindInGrid(3, 3, cell, u"ДАЧА"_s, -1);
    EXPECT_EQ(h.Row, 1);
    EXPECT_EQ(h.Col, 1);
    // From row 1, only rows after it are searched before wrapping, so the next hit is (2,2).
    h = FindInGrid(3, 3, cell, u"дача"_s, 1);
    EXPECT_EQ(h.Row, 2);
    EXPECT_EQ(h.Col, 2);
    // From the last row: wraps to the top.
    h = FindInGrid(3, 3, cell, u"дача"_s, 2);
    EXPECT_EQ(h.Row, 1);
    EXPECT_EQ(h.Col, 1);
    // "ab" occurs only in column 0, which is never searched.
    EXPECT_EQ(FindInGrid(3, 3, cell, u"ab"_s, -1).Row, -1);  // NN only
    EXPECT_EQ(FindInGrid(3, 3, cell, u"нет"_s, 0).Row, -1);
    // A grid with no rows gives no hit.
    EXPECT_EQ(FindInGrid(0, 3, cell, u"x"_s, -1).Row, -1);
}

TEST(PhonesWidthKeys, CurrencyKey) {
    EXPECT_EQ(ColumnWidthKey(u"Balance"_s), u"Width_Balance"_s);
    // The Currenc column's width is stored under the key Width_Currency.
    EXPECT_EQ(ColumnWidthKey(u"Currenc"_s), u"Width_Currency"_s);
}

}  // namespace
