// The tray icon's value rules: which phone is shown, the figure, its text, colour and tip.
#include "SetupModel.h"
#include "TestSupport.h"
#include "TrayValue.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One phone's test state. Put writes it into both the phone's settings (PhonePointer) and its last
// result (IssaArray) for Slot.
struct TPhoneRow {
    int Slot;
    bool Monitor;
    bool TrayShow;
    bool Ignore;  // IgnoreForMinBalanceInTray
    double Balance;
    double Spend;
    int Min;
    double Internet;
};

// Only the fields listed here are written. Slots that a case does not mention are left as they
// are.
void Put(const TPhoneRow &r) {
    PhonePointer(r.Slot).Monitor = r.Monitor;
    PhonePointer(r.Slot).TrayShow = r.TrayShow;
    PhonePointer(r.Slot).ExSetup.IgnoreForMinBalanceInTray = r.Ignore;
    IssaArray(r.Slot).Balance = Money::FromDouble(r.Balance);
    IssaArray(r.Slot).SpendBalance = Money::FromDouble(r.Spend);
    IssaArray(r.Slot).Min = r.Min;
    IssaArray(r.Slot).Internet = r.Internet;
}

struct TChoiceCase {
    const char *Name;
    bool Minimal;          // [Phones] "rbTrayShowMinimal"
    // Count stands for "no kind radio": ShownSlot checks KindFlag only when it is not Count.
    TSetting KindFlag;  // Count (none), rbTrayShowSpendBalance, rbTrayShowMinutes, rbTrayShowInternet
    std::vector<TPhoneRow> Phones;
    int Expected;
};

class TrayChoice : public ::testing::TestWithParam<TChoiceCase> {};

// Each case builds its own TempWorkDir before setting anything, so the settings and phones of one
// case are not seen by the next.
TEST_P(TrayChoice, ShownSlot) {
    TempWorkDir wd;
    const TChoiceCase &c = GetParam();
    ::Setup().SetChecked(TSetting::rbTrayShowMinimal, c.Minimal);
    if (c.KindFlag != TSetting::Count) ::Setup().SetChecked(c.KindFlag, true);
    for (const TPhoneRow &r : c.Phones) Put(r);
    // The cases fix the following rules. Without Minimal, only a monitored phone with TrayShow is
    // chosen, and IgnoreForMinBalanceInTray does not stop it. With Minimal, the lowest figure
    // among monitored, non-ignored phones wins, and a tie keeps the earlier slot. A balance of
    // zero or -0.0001 counts. Zero minutes and zero Internet are skipped. NotSet comes back when
    // no phone qualifies.
    EXPECT_EQ(ChooseTraySlot(), c.Expected);
}

// Slot, Monitor, TrayShow, Ignore, Balance, Spend, Min, Internet.
INSTANTIATE_TEST_SUITE_P(
    Rules, TrayChoice,
    ::testing::Values(
        TChoiceCase{"NeitherChoiceShowsBase", false, TSetting::Count,
                    {{1, true, false, false, 5, 0, 0, 0}, {2, true, false, false, 1, 0, 0, 0}}, NotSet},
        TChoiceCase{"ChosenPhone", false, TSetting::Count,
                    {{1, true, false, false, 5, 0, 0, 0}, {4, true, true, false, 100, 0, 0, 0}}, 4},
        TChoiceCase{"ChosenPhoneNotMonitoredShowsBase", false, TSetting::Count,
                    {{1, true, false, false, 5, 0, 0, 0}, {4, false, true, false, 100, 0, 0, 0}}, NotSet},
        TChoiceCase{"ChosenPhoneIgnoredForMinimumStillShown", false, TSetting::Count,
                    {{1, true, false, false, 5, 0, 0, 0}, {3, true, true, true, 100, 0, 0, 0}}, 3},
        TChoiceCase{"MinimumBalance", true, TSetting::Count,
                    {{1, true, false, false, 50, 0, 0, 0}, {2, true, false, false, 7.5, 0, 0, 0},
                     {7, true, false, false, 12, 0, 0, 0}}, 2},
        TChoiceCase{"MinimumTieKeepsEarlierSlot", true, TSetting::Count,
                    {{3, true, false, false, 7, 0, 0, 0}, {5, true, false, false, 7, 0, 0, 0}}, 3},
        TChoiceCase{"MinimumSkipsIgnoredPhone", true, TSetting::Count,
                    {{1, true, false, true, -40, 0, 0, 0}, {2, true, false, false, 9, 0, 0, 0},
                     {3, true, false, false, 11, 0, 0, 0}}, 2},
        TChoiceCase{"MinimumSkipsUnmonitoredPhone", true, TSetting::Count,
                    {{1, false, false, false, -40, 0, 0, 0}, {2, true, false, false, 9, 0, 0, 0}}, 2},
        TChoiceCase{"ZeroBalanceCounts", true, TSetting::Count,
                    {{1, true, false, false, 3, 0, 0, 0}, {2, true, false, false, 0, 0, 0, 0}}, 2},
        TChoiceCase{"NegativeBalanceIsSmallest", true, TSetting::Count,
                    {{1, true, false, false, 0, 0, 0, 0}, {2, true, false, false, -0.0001, 0, 0, 0}}, 2},
        TChoiceCase{"MinimumSpent", true, TSetting::rbTrayShowSpendBalance,
                    {{1, true, false, false, 1, 30, 0, 0}, {2, true, false, false, 100, 4, 0, 0}}, 2},
        TChoiceCase{"ZeroMinutesIgnored", true, TSetting::rbTrayShowMinutes,
                    {{1, true, false, false, 1, 0, 0, 0}, {2, true, false, false, 1, 0, 120, 0},
                     {3, true, false, false, 1, 0, 300, 0}}, 2},
        TChoiceCase{"AllMinutesZeroShowsBase", true, TSetting::rbTrayShowMinutes,
                    {{1, true, false, false, 1, 0, 0, 0}, {2, true, false, false, 1, 0, 0, 0}}, NotSet},
        TChoiceCase{"ZeroInternetIgnored", true, TSetting::rbTrayShowInternet,
                    {{1, true, false, false, 1, 0, 0, 0}, {2, true, false, false, 1, 0, 0, 512.5},
                     {3, true, false, false, 1, 0, 0, 2048}}, 2},
        TChoiceCase{"NoPhonesShowsBase", true, TSetting::Count, {}, NotSet}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(TrayKind, FromSettings) {
    TempWorkDir wd;
    // With no radio checked, the kind is Balance. The checks that follow only fix the result after
    // each successive radio is set: Internet, then SpendBalance, then Minutes.
    EXPECT_EQ(TrayKind(), TTrayKind::Balance);
    ::Setup().SetChecked(TSetting::rbTrayShowInternet, true);
    EXPECT_EQ(TrayKind(), TTrayKind::Internet);
    ::Setup().SetChecked(TSetting::rbTrayShowSpendBalance, true);
    EXPECT_EQ(TrayKind(), TTrayKind::SpendBalance);
    ::Setup().SetChecked(TSetting::rbTrayShowMinutes, true);
    EXPECT_EQ(TrayKind(), TTrayKind::Minutes);
}

TEST(TrayNumberText, Formats) {
    const struct {
        double Value;
        const char *Text;
    } cases[] = {
        {1.2345, "1.2"}, {12.4, "12"}, {5, "5"}, {10, "10"}, {3.5, "3.5"}, {10.4, "10"},
        {9.96, "10"}, {0, "0"}, {0.26, "0.3"}, {-9, "-9"}, {-9.4, "-9"}, {-3.5, "-3.5"},
        {-12.2, "-12"}, {999, "999"}, {-999.4, "-999"}, {100.04, "100"},
    };
    // Worked pairs from the table: 1.2345 → 1.2 and 0.26 → 0.3, but 12.4 → 12, 10.4 → 10 and 9.96
    // → 10 with no decimal. Among negatives, -3.5 keeps its decimal while -9.4 becomes -9 and
    // -999.4 becomes -999.
    for (const auto &c : cases) EXPECT_EQ(TrayNumberText(c.Value), QString::fromUtf8(c.Text)) << c.Value;
}

TEST(TrayFigure, ThousandsAboveNineHundredNinetyNine) {
    TempWorkDir wd;
    TIssa &r = IssaArray(1);
    r.Balance = Money::FromDouble(1234.5);
    r.SpendBalance = Money::FromDouble(999);
    r.Min = 5000;
    r.Internet = -2048;
    // 1234.5 is above 999, so the figure is divided by 1000 to 1.2345 and shown as 1.2.
    TTrayFigure f = TrayFigure(1, TTrayKind::Balance);
    EXPECT_TRUE(f.InThousands);
    EXPECT_DOUBLE_EQ(f.Value, 1.2345);
    EXPECT_EQ(TrayNumberText(f.Value), u"1.2"_s);
    f = TrayFigure(1, TTrayKind::SpendBalance);
    EXPECT_FALSE(f.InThousands);
    // 999 itself stays in units.
    EXPECT_DOUBLE_EQ(f.Value, 999);
    f = TrayFigure(1, TTrayKind::Minutes);
    EXPECT_FALSE(f.InThousands) << "minutes are never in thousands";
    EXPECT_DOUBLE_EQ(f.Value, 5000);
    f = TrayFigure(1, TTrayKind::Internet);
    EXPECT_TRUE(f.InThousands);
    // The Internet figure goes to thousands by magnitude as well: -2048 becomes -2.048.
    EXPECT_DOUBLE_EQ(f.Value, -2.048);
    r.Balance = Money::FromDouble(-999.0001);
    f = TrayFigure(1, TTrayKind::Balance);
    EXPECT_TRUE(f.InThousands);
    // -999.0001 becomes -0.9990001 in thousands, which prints as -1. Exactly -999 stays in units.
    EXPECT_EQ(TrayNumberText(f.Value), u"-1"_s);
    r.Balance = Money::FromDouble(-999);
    EXPECT_FALSE(TrayFigure(1, TTrayKind::Balance).InThousands);
}

TEST(TrayIconParams, ColourFontAndSizeFromSettings) {
    TempWorkDir wd;
    ::Setup().SetColor(TSetting::sbTray_NormalColor, 0x00AA00);
    ::Setup().SetColor(TSetting::sbTray_SelectColor, 0x0000CC);
    ::Setup().SetChecked(TSetting::cbTray_FontBold, true);
    ::Setup().SetChecked(TSetting::cbTray_FontAutoSize, true);
    ::Setup().SetText(TSetting::cbTray_FontSize, u"11"_s);
    ::Setup().SetText(TSetting::cbTray_FontName, u"DejaVu Sans"_s);
    ::Setup().SetText(TSetting::edBalanceLessThen, u"20"_s);
    PhonePointer(1).Monitor = true;
    // The threshold is 20, and a balance of exactly 20 is already marked, so the select colour is
    // used.
    IssaArray(1).Balance = Money::FromDouble(20);   // at the threshold: marked
    PhonePointer(2).Monitor = true;
    IssaArray(2).Balance = Money::FromDouble(2500.75);  // normal, thousands

    TTrayIconParams p = TrayIconParams(1);
    EXPECT_TRUE(p.Marked);
    EXPECT_EQ(p.Color, 0x0000CCu);
    EXPECT_TRUE(p.Bold);
    // With automatic size on, FontSize is 0 regardless of the size text of 11.
    EXPECT_EQ(p.FontSize, 0) << "automatic size";
    EXPECT_EQ(p.FontName, u"DejaVu Sans"_s);
    EXPECT_FALSE(p.InThousands);

    p = TrayIconParams(2);
    EXPECT_FALSE(p.Marked);
    EXPECT_EQ(p.Color, 0x00AA00u);
    EXPECT_TRUE(p.InThousands);
    // 2500.75 / 1000 = 2.50075, shown as 2.5 in the normal colour.
    EXPECT_EQ(TrayNumberText(p.Value), u"2.5"_s);

    ::Setup().SetChecked(TSetting::cbTray_FontAutoSize, false);
    // Once automatic size is off, the size text 11 is used.
    EXPECT_EQ(TrayIconParams(2).FontSize, 11);
    // The figure kind follows the global choice: minutes are drawn as they are.
    ::Setup().SetChecked(TSetting::rbTrayShowMinutes, true);
    IssaArray(2).Min = 1500;
    // With the minutes kind, slot 2's figure is 1500 minutes, kept in units.
    p = TrayIconParams(2);
    EXPECT_FALSE(p.InThousands);
    EXPECT_DOUBLE_EQ(p.Value, 1500);
}

TEST(TrayIconParams, DefaultsAreBlueAndRed) {
    TempWorkDir wd;
    PhonePointer(1).Monitor = true;
    IssaArray(1).Balance = Money::FromDouble(100);
    // The stored colour values are in blue-green-red byte order, so 0xFF0000 is blue. Here 100 is
    // drawn unmarked and a balance of 1 is drawn marked (red) under the default settings of a new
    // work folder.
    EXPECT_EQ(TrayIconParams(1).Color, 0xFF0000u);  // clBlue
    IssaArray(1).Balance = Money::FromDouble(1);
    EXPECT_EQ(TrayIconParams(1).Color, 0x0000FFu);  // clRed
}

TEST(TrayTip, CutTo64Characters) {
    const QString longTip = QString(70, u'ж');
    // Seventy characters are cut to their first 64; a shorter tip comes back unchanged.
    EXPECT_EQ(TrayTipText(longTip).size(), 64);
    EXPECT_EQ(TrayTipText(longTip), longTip.left(64));
    EXPECT_EQ(TrayTipText(u"Инициализация"_s), u"Инициализация"_s);
}

TEST(TrayColours, SettingsColourToQColor) {
    // The low byte is red, the next green, the next blue. So 0x6E6EFA gives red 0xFA = 250, green
    // 0x6E = 110 and blue 0x6E = 110.
    EXPECT_EQ(ColorRefToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorRefToQColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColorRefToQColor(0x6E6EFA), QColor(250, 110, 110));
    // A value with the top byte set still has to give a valid colour.
    EXPECT_TRUE(ColorRefToQColor(0xFF000018).isValid());  // clInfoBk
}

}  // namespace
