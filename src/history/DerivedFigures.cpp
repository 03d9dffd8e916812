/*
 * Computes the history figures from plain numbers and dates. Finite and ClampToInt turn non-finite
 * or out-of-range intermediate values into 0 or an int limit. RealAverageWalk follows the monotone
 * runs of a newest-first row list. GetAverageDays and RefreshPeriodHours read the settings model,
 * and GetAverageDays writes corrected values back into it.
 */
#include "DerivedFigures.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include <cmath>
#include <limits>

static double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

static int ClampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);  // truncates toward zero
}

double BalanceDelta(double value, std::optional<double> stored) {
    if (!stored) return 0;
    // The outer Finite catches overflow, for example 1e308 − (−1e308), which gives infinity and is
    // returned as 0.
    return Finite(Finite(value) - Finite(*stored));
}

int WholeDaysBetween(TDateTime a, TDateTime b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return 0;
    return ClampToInt(std::trunc(std::fabs(a - b)));
}

int NoChangeDaysFrom(std::optional<TDateTime> lastChanged, std::optional<TDateTime> firstRow, TDateTime now) {
    if (lastChanged) return WholeDaysBetween(*lastChanged, now);
    if (firstRow) return WholeDaysBetween(*firstRow, now);
    return 0;
}

qint64 ToTenThousandths(double value) {
    if (!std::isfinite(value)) return 0;
    const double scaled = RoundHalfEven(value * 10000.0);
    // These bounds lie just inside the qint64 range, so the conversion below cannot overflow.
    if (scaled >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (scaled <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(scaled);
}

bool DiffersMoreThanTolerance(double stored, double value) {
    const qint64 a = ToTenThousandths(stored);
    const qint64 b = ToTenThousandths(value);
    const double diff = std::fabs(double(a) - double(b));
    // 200 ten-thousandths is 0.02. For example, 10.00 against 10.02 is exactly 200 and does not
    // count as a difference, while 10.0201 is 201 and does.
    return diff > 200.0;
}

namespace {
struct TRun {
    // Count is the number of accepted steps across all runs and is never reset by Start. The two
    // sums accumulate only over closed runs.
    int Count = 0;
    double ValueSum = 0;
    double TimeSum = 0;
    THistoryPoint Newest;
    THistoryPoint Oldest;

    void Start(const THistoryPoint &p) { Newest = Oldest = p; }
    void Close() {
        ValueSum += Newest.Value - Oldest.Value;
        TimeSum += Oldest.Date - Newest.Date;
    }
    // falling: going back in time the values do not decrease; rising: they do not increase.
    void Step(const THistoryPoint &p, bool falling) {
        // A point that breaks the run closes it, and a new run begins at that point.
        const bool fits = falling ? p.Value >= Oldest.Value : p.Value <= Oldest.Value;
        if (fits) {
            ++Count;
            Oldest = p;
        } else {
            Close();
            Start(p);
        }
    }
};
}  // namespace

// Example with rows newest first: (day 10, 50), (9, 60), (8, 70). The falling run accepts both
// older points and reaches Count 2, while the rising run restarts at each point and stays at 0.
// Closing the falling run gives sums of −20 and −2, so the average is 10 per day.
double RealAverageWalk(const std::vector<THistoryPoint> &rows, size_t start, int days) {
    if (start >= rows.size()) return 0;
    auto point = [&](size_t i) { return THistoryPoint{Finite(rows[i].Date), Finite(rows[i].Value)}; };
    const THistoryPoint first = point(start);
    TRun falling, rising;
    falling.Start(first);
    rising.Start(first);
    const double limit = first.Date - double(days);
    THistoryPoint last = first;
    for (size_t i = start + 1; i < rows.size(); ++i) {
        const THistoryPoint p = point(i);
        last = p;
        if (days != 0 && p.Date < limit) break;
        falling.Step(p, true);
        rising.Step(p, false);
    }
    // When the counts are equal, the falling run is used.
    TRun &run = rising.Count > falling.Count ? rising : falling;
    // If the loop never broke, last is the oldest row. With days > 0 and a single row, last is the
    // first row, so the result is 0.
    if (days != 0 && last.Date > limit) return 0;  // the history does not cover the window
    run.Close();
    if (run.TimeSum == 0) return 0;
    return Finite(std::fabs(run.ValueSum) / std::fabs(run.TimeSum));
}

int TurnOffDays(double average, double balance) {
    if (average == 0 || !std::isfinite(average) || !std::isfinite(balance)) return 0;
    return ClampToInt(std::trunc(balance / average));
}

int DaysSincePeriodStart(int firstDay, const QDate &today) {
    const int d = today.day();
    const int f = firstDay;
    // For example, with first day 25 and today 5 March, February has 28 days, so the result is 28
    // − 25 + 5 = 8. If the first day does not occur in the previous month, as with day 31 after a
    // 30-day month, the day of the month is returned instead.
    if (d >= f) return d - f + 1;
    const int b = today.addMonths(-1).daysInMonth();
    return f < b ? b - f + d : d;
}

int DaysSincePeriodStart(int firstDay) { return DaysSincePeriodStart(firstDay, Clock().Now().date()); }

int GetAverageDays(int slot) {
    const TExSetupPhone &ex = PhonePointer(slot).ExSetup;
    if (ex.IndividAverage) return ex.CalcAverageDays ? ex.AverageDays : DaysSincePeriodStart(ex.AverageBegin);
    TSetupModel &s = Setup();
    bool ok = false;
    if (s.Checked(TSetting::rbAverageDays)) {
        // Text that does not parse becomes 30 without being written back; only a parsed value of 0
        // or less is corrected in the model.
        int n = s.Text(TSetting::edAverageDays).trimmed().toInt(&ok);
        if (!ok) n = 30;
        if (n <= 0) {
            n = 30;
            s.SetText(TSetting::edAverageDays, QStringLiteral("30"));
        }
        return n;
    }
    int n = s.Text(TSetting::edAverageBegin).trimmed().toInt(&ok);
    // The same rules apply here, with 1 as the fallback and 1 to 31 as the valid range.
    if (!ok) n = 1;
    if (n <= 0 || n >= 32) {
        n = 1;
        s.SetText(TSetting::edAverageBegin, QStringLiteral("1"));
    }
    return DaysSincePeriodStart(n);
}

int RefreshPeriodHours() {
    static const int hours[] = {3, 4, 5, 6, 7, 8, 12, 24};
    const int index = Setup().Int(TSetting::cbRefreshTime);
    if (index < 0 || index >= int(std::size(hours))) return 24;
    return hours[index];
}
