#pragma once
// Arithmetic of the derived figures over history rows, free of any database, and the
// settings rules around them (averaging window, refresh period).
#include "MyTypes.h"
#include <QDate>
#include <optional>
#include <vector>

struct THistoryPoint {
    TDateTime Date = 0;  // QueryDateTime
    double Value = 0;    // the column's value; NULL reads as 0
};

// value − the stored value; 0 when there is no stored row. Non-finite inputs count as 0.
double BalanceDelta(double value, std::optional<double> stored);

// Whole days between two moments (absolute difference truncated toward zero); 0 when
// either is not finite. Clamped to the int range.
int WholeDaysBetween(TDateTime a, TDateTime b);

// The no-change days: from the latest row that differs by more than 0.02, else from the
// first row of the phone, else 0.
int NoChangeDaysFrom(std::optional<TDateTime> lastChanged, std::optional<TDateTime> firstRow, TDateTime now);

// A balance differs from a stored one when their values rounded to four decimals are more
// than 0.02 apart (compared exactly in ten-thousandths).
bool DiffersMoreThanTolerance(double stored, double value);
qint64 ToTenThousandths(double value);  // rounded, ties to even; non-finite → 0

// The averaging walk over rows newest first, starting at row start; days 0 = no limit.
// Always finite, never negative.
double RealAverageWalk(const std::vector<THistoryPoint> &newestFirst, size_t start, int days);

// Balance ÷ average truncated toward zero; 0 for a zero or non-finite average; clamped to
// the int range.
int TurnOffDays(double average, double balance);

// Days since the first day of the billing period, counting today.
int DaysSincePeriodStart(int firstDay, const QDate &today);
int DaysSincePeriodStart(int firstDay);  // today from the program's clock

// The averaging window in days for a phone line: the phone's own averaging, else the
// settings "rbAverageDays"/"edAverageDays" or "edAverageBegin" (corrected in the model
// when out of range).
int GetAverageDays(int slot);

// The refresh period in hours: the entry "cbRefreshTime" of 3, 4, 5, 6, 7, 8, 12, 24
// (negative, missing or out of the list: 24).
int RefreshPeriodHours();
