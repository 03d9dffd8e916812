// Arithmetic of the derived figures over hand-built histories (no database).
#include "DerivedFigures.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
// NaN and Inf are passed as dates, balances and averages to check that each figure stays finite or
// falls back to 0.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One row of the walk table: a history, a window in days and the expected spending per day. The
// cases with 0 days walk the whole history.
struct WalkCase {
    const char *name;
    std::vector<THistoryPoint> rows;  // newest first
    int days;
    double expected;
};

// Lets cases be written in time order. Reversing gives the newest-first order RealAverageWalk
// reads, so {0,100},{1,90} becomes {1,90},{0,100}.
std::vector<THistoryPoint> Oldest(std::vector<THistoryPoint> oldestFirst) {
    return {oldestFirst.rbegin(), oldestFirst.rend()};
}

// Each case starts at row 0, the newest. The finiteness check reports NaN or infinity on its own,
// before the closeness check at 1e-9 compares against the expected average.
class RealAverageWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RealAverageWalkTest, GivesTheAverage) {
    const WalkCase &c = GetParam();
    const double got = RealAverageWalk(c.rows, 0, c.days);
    EXPECT_TRUE(std::isfinite(got));
    EXPECT_NEAR(got, c.expected, 1e-9) << c.name;
}

// Histories with fewer than two distinct moments ("no rows", "one row", "same second") give 0, not
// a division by a zero span.
INSTANTIATE_TEST_SUITE_P(
    Histories, RealAverageWalkTest,
    ::testing::Values(
        // Top-up between day 2 and 2.5 is left out of both sums: 30 spent over 3 days.
        WalkCase{"topup", Oldest({{0, 100}, {1, 90}, {2, 80}, {2.5, 200}, {3.5, 190}}), 0, 10.0},
        WalkCase{"no rows", {}, 0, 0.0},
        WalkCase{"one row", {{5, 100}}, 0, 0.0},
        WalkCase{"one row in a window", {{5, 100}}, 30, 0.0},
        WalkCase{"same second", Oldest({{1.5, 100}, {1.5, 90}, {1.5, 80}}), 0, 0.0},
        WalkCase{"steady spending", Oldest({{0, 100}, {1, 95}, {2, 90}, {4, 80}}), 0, 5.0},
        // Only top-ups: the rising run is chosen (more fitting steps), 10 per day growth.
        WalkCase{"only growing", Oldest({{0, 10}, {1, 20}, {2, 30}}), 0, 10.0},
        WalkCase{"negative balance", Oldest({{0, -10}, {2, -30}}), 0, 10.0},
        WalkCase{"unchanged", Oldest({{0, 50}, {1, 50}, {3, 50}}), 0, 0.0},
        // Equal counts (one step each) choose the falling run: 100→90 over one day.
        WalkCase{"equal counts", Oldest({{0, 100}, {1, 90}, {1.5, 95}}), 0, 10.0},
        // The window of 2 days: the row at day 0 crosses the limit (day 4 − 2) and stops the walk;
        // the rows inside give 10 per day.
        WalkCase{"window", Oldest({{0, 500}, {2, 100}, {3, 90}, {4, 80}}), 2, 10.0},
        // History shorter than the window gives 0.
        WalkCase{"short history", Oldest({{3, 90}, {4, 80}}), 30, 0.0},
        // Dates in the future relative to older rows after a clock change stay finite.
        WalkCase{"clock back", Oldest({{10, 100}, {2, 90}, {3, 80}}), 0, 20.0 / 7.0},
        // Values that are not numbers read as 0: 80 → 0 rising back in time, 40 per day.
        WalkCase{"not finite", Oldest({{0, NaN}, {1, Inf}, {2, 80}}), 0, 40.0},
        WalkCase{"not finite dates", Oldest({{NaN, 100}, {Inf, 90}}), 0, 0.0}));

TEST(RealAverageWalkStart, StartsAtTheGivenRow) {
    // This is the "topup" history in newest-first order: index 0 is day 3.5, 1 is day 2.5, 2 is
    // day 2. Starting at index 2 leaves only the falling run 80, 90, 100.
    const auto rows = Oldest({{0, 100}, {1, 90}, {2, 80}, {2.5, 200}, {3.5, 190}});
    // From the row of day 2 on: 80, 90, 100 → 20 over 2 days.
    EXPECT_DOUBLE_EQ(RealAverageWalk(rows, 2, 0), 10.0);
    // Index 4 is the oldest row, day 0, with nothing older to pair it with, so the walk gives 0.
    // An index past the end also gives 0.
    EXPECT_DOUBLE_EQ(RealAverageWalk(rows, 4, 0), 0.0);
    EXPECT_DOUBLE_EQ(RealAverageWalk(rows, 99, 0), 0.0);
}

// The forecast is balance divided by average, truncated toward zero: 25/10 = 2.5 gives 2, -5/2 =
// -2.5 gives -2, 10/3 gives 3. A zero, negative-zero or NaN average, or a NaN balance, gives 0. A
// quotient past int range (1e10/1e-300) gives the largest int.
TEST(TurnOffDays, TruncatesAndNeverDividesByZero) {
    struct {
        double average, balance;
        int expected;
    } cases[] = {{10, 25, 2}, {2, -5, -2}, {0, 25, 0}, {0, 0, 0},     {10, 0, 0},
                 {3, 10, 3},  {-0.0, 5, 0}, {NaN, 5, 0}, {5, NaN, 0}, {1e-300, 1e10, std::numeric_limits<int>::max()}};
    for (const auto &c : cases)
        EXPECT_EQ(TurnOffDays(c.average, c.balance), c.expected) << c.average << " " << c.balance;
}

// The delta is the current balance minus the stored one: 10 − 12.5 = −2.5. No stored row gives 0,
// a NaN current balance reads as 0 (0 − 3 = −3), and an infinite one still yields a finite delta.
TEST(BalanceDelta, ZeroWhenNoRow) {
    EXPECT_EQ(BalanceDelta(10, std::nullopt), 0.0);
    EXPECT_DOUBLE_EQ(BalanceDelta(10, 12.5), -2.5);
    EXPECT_DOUBLE_EQ(BalanceDelta(-5, -5), 0.0);
    EXPECT_EQ(BalanceDelta(NaN, 3), -3.0);
    EXPECT_TRUE(std::isfinite(BalanceDelta(Inf, 3)));
}

// The 0.02 tolerance is inclusive: 100→100.02 and 0.1→0.12 count as unchanged despite binary
// rounding, while 100.0201 differs. A NaN stored value counts as not differing.
TEST(NoChangeTolerance, MovesOfTwoHundredthsCountAsUnchanged) {
    struct {
        double stored, value;
        bool differs;
    } cases[] = {{100.00, 100.02, false}, {100.00, 99.98, false}, {100.00, 100.0201, true},
                 {100.00, 100.03, true},  {0.1, 0.12, false},     {-5, -5.03, true},
                 {100.00004, 100.02, false}, {NaN, 0.0, false}};
    for (const auto &c : cases)
        EXPECT_EQ(DiffersMoreThanTolerance(c.stored, c.value), c.differs) << c.stored << " vs " << c.value;
}

// Counts whole days, truncated: 3.9 gives 3, 10.5 gives 10. The last change wins over the first
// row, no dates give 0, a date 2.5 days ahead gives 2 rather than a negative count, and a NaN date
// gives 0.
TEST(NoChangeDays, FromLastChangeElseFirstRowElseZero) {
    const TDateTime now = EncodeDateTime(2024, 3, 15, 12, 0, 0);
    EXPECT_EQ(NoChangeDaysFrom(now - 3.9, now - 10, now), 3);
    EXPECT_EQ(NoChangeDaysFrom(std::nullopt, now - 10.5, now), 10);
    EXPECT_EQ(NoChangeDaysFrom(std::nullopt, std::nullopt, now), 0);
    EXPECT_EQ(NoChangeDaysFrom(now + 2.5, std::nullopt, now), 2);  // a row from the future
    EXPECT_EQ(WholeDaysBetween(NaN, now), 0);
}

// In the same month the count is d − f + 1: 27 − 25 + 1 = 3. When today's day d falls before f, it
// is b − f + d with b the previous month's length: 31 − 25 + 3 = 9. When f ≥ b, the count is just
// d.
TEST(DaysSincePeriodStart, Examples) {
    struct {
        int first;
        QDate today;
        int expected;
    } cases[] = {
        {25, QDate(2024, 3, 27), 3},
        {25, QDate(2024, 2, 3), 9},   // after January (31 days)
        {31, QDate(2024, 5, 3), 3},   // after April (30 days): f ≥ b gives d
        {25, QDate(2024, 3, 25), 1},
        {1, QDate(2024, 3, 1), 1},
        {1, QDate(2024, 3, 31), 31},
        {30, QDate(2024, 3, 2), 2},   // after February 2024 (29 days)
        {28, QDate(2024, 3, 2), 3},   // 29 − 28 + 2
    };
    for (const auto &c : cases)
        EXPECT_EQ(DaysSincePeriodStart(c.first, c.today), c.expected) << c.first << " " << c.today.toString().toStdString();
}

// Each test gets its own work directory and a clock fixed at 3 February 2024 10:00; the
// period-start expectations below rely on that date.
class SettingsRulesTest : public ::testing::Test {
protected:
    TempWorkDir work;
    FakeClock clock{QDateTime(QDate(2024, 2, 3), QTime(10, 0))};
};

// The global window: 30 days when nothing is set. Non-numeric text falls back to 30 but stays as
// typed, while a negative count is rewritten to 30. In period mode, a begin of 32 is rewritten to
// 1, and "x" counts from day 1 but keeps its text.
TEST_F(SettingsRulesTest, AverageDaysFromSettings) {
    EXPECT_EQ(GetAverageDays(1), 30);  // nothing set: by days, 30
    ::Setup().SetChecked(TSetting::rbAverageDays, true);
    ::Setup().SetText(TSetting::edAverageDays, QStringLiteral("14"));
    EXPECT_EQ(GetAverageDays(1), 14);
    ::Setup().SetText(TSetting::edAverageDays, QStringLiteral("abc"));
    EXPECT_EQ(GetAverageDays(1), 30);
    EXPECT_EQ(::Setup().Text(TSetting::edAverageDays), QStringLiteral("abc"));
    ::Setup().SetText(TSetting::edAverageDays, QStringLiteral("-4"));
    EXPECT_EQ(GetAverageDays(1), 30);
    EXPECT_EQ(::Setup().Text(TSetting::edAverageDays), QStringLiteral("30"));

    ::Setup().SetChecked(TSetting::rbAverageDays, false);
    ::Setup().SetText(TSetting::edAverageBegin, QStringLiteral("25"));
    EXPECT_EQ(GetAverageDays(1), 9);  // 3 February, after a 31-day month
    ::Setup().SetText(TSetting::edAverageBegin, QStringLiteral("32"));
    EXPECT_EQ(GetAverageDays(1), 3);  // corrected to 1: the 3rd counts 3 days
    EXPECT_EQ(::Setup().Text(TSetting::edAverageBegin), QStringLiteral("1"));
    ::Setup().SetText(TSetting::edAverageBegin, QStringLiteral("x"));
    EXPECT_EQ(GetAverageDays(1), 3);
    EXPECT_EQ(::Setup().Text(TSetting::edAverageBegin), QStringLiteral("x"));
}

// With IndividAverage set, phone 2 uses its own day count, 7, or its own period start, 25: 9 days
// on 3 February and 1 on the 25th. Phone 1 still reads the global 14.
TEST_F(SettingsRulesTest, PhoneOwnAveraging) {
    TExSetupPhone &ex = PhonePointer(2).ExSetup;
    ex.IndividAverage = true;
    ex.CalcAverageDays = true;
    ex.AverageDays = 7;
    ::Setup().SetText(TSetting::edAverageDays, QStringLiteral("14"));
    EXPECT_EQ(GetAverageDays(2), 7);
    ex.CalcAverageDays = false;
    ex.AverageBegin = 25;
    EXPECT_EQ(GetAverageDays(2), 9);
    clock.Set(QDateTime(QDate(2024, 2, 25), QTime(10, 0)));
    EXPECT_EQ(GetAverageDays(2), 1);
    EXPECT_EQ(GetAverageDays(1), 14);  // other lines keep the global window
}

// cbRefreshTime indexes the list 3, 4, 5, 6, 7, 8, 12, 24 hours. Unset, −1 or 8 (past the end)
// give 24.
TEST_F(SettingsRulesTest, RefreshPeriod) {
    EXPECT_EQ(RefreshPeriodHours(), 24);
    const int expected[] = {3, 4, 5, 6, 7, 8, 12, 24};
    for (int i = 0; i < 8; ++i) {
        ::Setup().SetInt(TSetting::cbRefreshTime, i);
        EXPECT_EQ(RefreshPeriodHours(), expected[i]);
    }
    ::Setup().SetInt(TSetting::cbRefreshTime, -1);
    EXPECT_EQ(RefreshPeriodHours(), 24);
    ::Setup().SetInt(TSetting::cbRefreshTime, 8);
    EXPECT_EQ(RefreshPeriodHours(), 24);
}

// The marks computed from the figures of this module, read by the tray and the windows.
struct MarkCase {
    const char *name;
    bool individual;
    double balanceThreshold;  // individual, or the global text
    int turnOffThreshold;
    double balance;
    // turnOff is the operator's day count and calcTurnOff the forecast; a case below fills
    // calcTurnOff from TurnOffDays.
    int turnOff, calcTurnOff;
    bool markBalance, markTurnOff;
};

class MarkRulesTest : public ::testing::TestWithParam<MarkCase> {
protected:
    TempWorkDir work;
};

// Thresholds go on the phone when individual, else into the global settings with both mark
// switches on. LastQueryTime is nonzero because a record never requested is not counted by
// AnyPhoneMarked.
TEST_P(MarkRulesTest, Marks) {
    const MarkCase &c = GetParam();
    TPhonePointer &p = PhonePointer(1);
    p.Monitor = true;
    p.ExSetup.Individual = c.individual;
    if (c.individual) {
        p.ExSetup.BalanceLessThen = c.balanceThreshold;
        p.ExSetup.TurnOffLessThen = c.turnOffThreshold;
    } else {
        ::Setup().SetChecked(TSetting::cbMarkIfBalance, true);
        ::Setup().SetText(TSetting::edBalanceLessThen, QString::number(c.balanceThreshold));
        ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, true);
        ::Setup().SetText(TSetting::edTurnOffLessThen, QString::number(c.turnOffThreshold));
    }
    TIssa &r = IssaArray(1);
    r.Balance = Money::FromDouble(c.balance);
    r.TurnOff = c.turnOff;
    r.CalcTurnOff = c.calcTurnOff;
    r.LastQueryTime = 45000;
    EXPECT_EQ(NeedMarkBalance(1), c.markBalance) << c.name;
    EXPECT_EQ(NeedMarkTurnOff(1), c.markTurnOff) << c.name;
    EXPECT_EQ(AnyPhoneMarked(), c.markBalance || c.markTurnOff) << c.name;
}

// The balance mark is inclusive (2.5 at 2.5 marks, 2.5001 does not). A forecast of −2 marks at
// threshold −2 but not at −3, zero day counts never mark, and NotSet own thresholds mark nothing
// even at −1000.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, MarkRulesTest,
    ::testing::Values(
        MarkCase{"balance equal to threshold", false, 2.5, 2, 2.5, 0, 0, true, false},
        MarkCase{"balance above threshold", false, 2.5, 2, 2.5001, 0, 0, false, false},
        MarkCase{"zero counts never mark", false, 2.5, 1000, 100, 0, 0, false, false},
        MarkCase{"negative forecast", false, 2.5, -2, 100, 0, TurnOffDays(2, -5), false, true},
        MarkCase{"negative forecast below", false, 2.5, -3, 100, 0, -2, false, false},
        MarkCase{"operator turn-off", false, 2.5, 2, 100, 2, 0, false, true},
        MarkCase{"own thresholds", true, 50, 5, 49, 0, 5, true, true},
        MarkCase{"own thresholds not set", true, NotSetF, NotSet, -1000, 1, 1, false, false}));

// With both global switches off, the thresholds read as NotSet. Once LastQueryTime is 0,
// NeedMarkBalance still reports the −5 balance, but AnyPhoneMarked leaves the phone out.
TEST(MarkRules, GlobalSwitchesOffAndNotSetThreshold) {
    TempWorkDir work;
    PhonePointer(1).Monitor = true;
    IssaArray(1).Balance = Money::FromUnits(-5);
    IssaArray(1).CalcTurnOff = 1;
    IssaArray(1).LastQueryTime = 45000;
    ::Setup().SetChecked(TSetting::cbMarkIfBalance, false);
    ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, false);
    EXPECT_EQ(AlarmBalance(1), NotSetF);
    EXPECT_EQ(GetAlarmTurnOff(1), NotSet);
    EXPECT_FALSE(AnyPhoneMarked());
    ::Setup().SetChecked(TSetting::cbMarkIfTurnOff, true);
    ::Setup().SetText(TSetting::edTurnOffLessThen, QStringLiteral("-230973"));
    EXPECT_FALSE(NeedMarkTurnOff(1));
    IssaArray(1).LastQueryTime = 0;  // never requested: not counted
    ::Setup().SetChecked(TSetting::cbMarkIfBalance, true);
    EXPECT_TRUE(NeedMarkBalance(1));
    EXPECT_FALSE(AnyPhoneMarked());
}
}  // namespace
