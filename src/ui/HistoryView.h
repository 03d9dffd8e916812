#pragma once
// What the history window shows, free of widgets: the table of one phone's stored rows
// (column texts, days, the recomputed averages, hidden empty columns), the data of its four
// charts, and the text export of the table.
#include "HistoryRows.h"
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <vector>

// The table's columns in their order.
enum THistoryColumnId {
    hcDate, hcTime, hcBalance, hcBalance2, hcBalance3, hcSpendBalance, hcUslugiOn, hcBalanceRUB, hcObPlat,
    hcAverage, hcRealAverage, hcBalDelta, hcBalDeltaQuery, hcNoChangeDays, hcTurnOff, hcCalcTurnOff, hcRecomend,
    hcExpired, hcSMS, hcSMS_USD, hcSMS_RUB, hcMinutes, hcMinAverage, hcMinDelta, hcMinDeltaQuery, hcSpendMin,
    hcMinSonet, hcMinLocal, hcInternet, hcInternetUSD, hcInternetRUB, hcTarifPlan, hcBlockStatus, hcAnyString,
    hcUSDRate, hcColumnCount
};

struct THistoryColumn {
    QString Caption;      // exactly as the header shows it (some with trailing blanks)
    bool Right = true;    // right-aligned
    bool DayOnly = false; // written only on the first row of a day
    QString InfoId;       // the information column whose colour the header takes; empty: plain header
    int Width = 0;        // fixed width in pixels, 0: from the content
};
const QList<THistoryColumn> &HistoryColumns();

struct THistoryTableOptions {
    bool OnlyLastPerDay = false;  // one row per day: its latest reading
    bool RecalcAverage = false;   // "$/день(Р)" and "Мин/день" recomputed by the averaging walk
    int AverageDays = 7;          // its window in days
};

// The rows of one phone as the table shows them (newest first).
class THistoryTable {
public:
    // rows: as queried, newest first.
    void Build(THistoryRows rows, const THistoryTableOptions &options);
    void Clear();

    int RowCount() const { return int(m_shown.size()); }
    const THistoryRow &Row(int row) const { return m_all[size_t(m_shown[size_t(row)])]; }
    qint64 NN(int row) const { return Row(row).NN; }
    bool DayStart(int row) const { return m_dayStart[size_t(row)] != 0; }
    // The cell's text as stored in the grid (empty for the values shown as empty).
    QString Cell(int row, int column) const;
    // Whether any row has a non-blank cell in the column.
    bool ColumnHasData(int column) const { return m_hasData[size_t(column)] != 0; }
    // The columns shown, in order.
    QList<int> VisibleColumns() const;
    // The averages of the row's day ("$/день(Р)", "Мин/день"): stored or recomputed.
    double DayAverage(int row) const;
    double DayMinAverage(int row) const;
    const THistoryTableOptions &Options() const { return m_options; }
    // Days covered from the oldest row shown to the newest (0 without rows).
    double SpanDays() const;

private:
    // The columns of a row that are not blank, among those not found yet (bits by column).
    quint64 FilledColumns(int row, quint64 found) const;
    THistoryRows m_all;
    std::vector<int> m_shown;
    std::vector<char> m_dayStart;
    std::vector<double> m_avg, m_minAvg;  // per shown row; used on day-start rows
    std::vector<char> m_hasData = std::vector<char>(hcColumnCount, 0);
    THistoryTableOptions m_options;
};

// How the grid draws a cell text: a text that reads as a number gets four decimals,
// thousands separators and its trailing zeros removed; any other text stays.
QString HistoryDisplayText(const QString &cell);

// The table as text: one line per grid row (header first), the trimmed texts of the
// visible columns separated by tabs.
QStringList HistoryTableText(const THistoryTable &table);

// --- charts ------------------------------------------------------------------------------
// The series of the dynamics chart, in this order.
enum TDynamicsSeries { dsBalance, dsSpend, dsMinutes, dsMinAverage, dsInternet, dsAverage, dsSeriesCount };
QString DynamicsSeriesName(int series);

struct TDynamicsData {
    // x: milliseconds since the epoch, y: the value.
    std::vector<QList<QPointF>> Series = std::vector<QList<QPointF>>(dsSeriesCount);
    QStringList BalanceLabels;  // one per balance point
    bool EveryRow = false;      // the period is 5 days or fewer: every row is plotted
};
// From the table: every row that starts a day (every row when periodDays ≤ 5), oldest first.
TDynamicsData DynamicsData(const THistoryTable &table, double periodDays);
// The x value of a moment: milliseconds since the epoch.
double ChartMs(TDateTime t);

// The points of a line that draw the same picture on a plot of a number of pixel columns,
// the first starting at x = origin, each step wide (points in order of x). Where more than
// four points fall into a column, only four of them are kept: the first, the lowest, the
// highest and the last, in their order, which reach every pixel the whole line reaches in
// the column. Of the points before and after the columns, the nearest on each side is kept.
// Lines of at most four points per column come back whole.
QList<QPointF> LinePointsForColumns(const QList<QPointF> &points, double origin, double step, int columns);
// The same for markers: of the points falling into one pixel (x columns as above, y rows
// from yOrigin, yStep high) the first is kept; points far outside the plot are dropped.
QList<QPointF> MarkerPointsForPixels(const QList<QPointF> &points, double origin, double step, int columns,
                                     double yOrigin, double yStep, int rows);

struct TBar {
    QString Label;
    double Value = 0;
};
// The per-day bars of the balance (minutes = false) or minutes column: each day's last
// reading compared with the day before; increases when rising days are the majority, else
// decreases. Oldest first.
QList<TBar> PerDayBars(const THistoryTable &table, bool minutes);
// The same from the days' last readings, oldest first (value per day with its label).
QList<TBar> PerDayBars(const QList<TBar> &dayValues);

// One bar per monitored phone that has been requested: its description and balance.
QList<TBar> CurrentBalanceBars();
// The monitored phone lines in order and their logins (the phone filter of the period chart).
QList<int> MonitoredSlots();
QStringList MonitoredLogins(const QList<int> &lines);
// The spending of each monitored phone over the balances, labelled with the description,
// or with the line number when there are more than 25 phones.
QList<TBar> PeriodSpendingBars(const std::vector<TBalancePoint> &oldestFirst, const QList<int> &lines);

// "Телефон " + the phone's description + the period's words.
QString HistoryHeaderText(int slot, THistoryPeriod period, int count);
