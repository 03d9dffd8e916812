/*
 * Turns one phone's stored rows into the history window's table, chart series and bar lists,
 * without widgets. Build keeps the rows, picks those shown, marks the first shown row of each
 * calendar day and stores per-row averages, optionally recomputed by the averaging walk; it then
 * finds which columns carry any text. Cell formats each value into its grid text, and
 * FilledColumns repeats its emptiness tests, so the two must change together. The chart helpers
 * read the built table oldest first, thin point lists to what a plot of given pixels can show, and
 * build per-day and per-phone bars.
 */
#include "HistoryView.h"
#include "DerivedFigures.h"
#include "PhoneRecords.h"
#include "common.h"
#include <QDate>
#include <QHash>
#include <QSet>
#include <cmath>

using namespace Qt::StringLiterals;

const QList<THistoryColumn> &HistoryColumns() {
    // Kept in the order of THistoryColumnId: HistoryTableText looks captions up by column id, so
    // an entry that is added or moved must match the enum. Several columns share one InfoId and so
    // take the same header colour.
    static const QList<THistoryColumn> columns = {
        {u"Дата          "_s, false, true, {}, 0},
        {u"Время       "_s, false, false, {}, 0},
        {u"Баланс      "_s, true, false, u"Balance"_s, 0},
        {u"Баланс 2    "_s, true, false, u"Balance2"_s, 0},
        {u"Баланс 3    "_s, true, false, u"Balance3"_s, 0},
        {u"Израсходовано"_s, true, false, u"SpendBalance"_s, 0},
        {u"Услуги"_s, true, true, u"UslugiOn"_s, 80},
        {u"Баланс (р.)   "_s, true, false, u"Balance"_s, 0},
        {u"Обещ. плат."_s, true, false, u"ObPlat"_s, 0},
        {u"$/день(И)"_s, true, false, u"Average"_s, 0},
        {u"$/день(Р)"_s, true, true, u"RealAverage"_s, 0},
        {u"Delta (день)"_s, true, false, u"BalDelta"_s, 0},
        {u"Delta (запрос)"_s, true, false, u"BalDeltaQuery"_s, 0},
        {u"Дней без изм."_s, true, false, u"NoChangeDays"_s, 0},
        {u"Откл."_s, true, false, u"TurnOff"_s, 0},
        {u"Откл.(Р)"_s, true, false, u"CalcTurnOff"_s, 0},
        {u"Рекоменд."_s, true, false, u"Recomend"_s, 0},
        {u"Истекает"_s, false, true, u"BalExpired"_s, 0},
        {u"SMS"_s, true, false, u"SMS"_s, 0},
        {u"SMS ($)"_s, true, false, u"SMS"_s, 0},
        {u"SMS(р.)"_s, true, false, u"SMS"_s, 0},
        {u"Минут"_s, false, false, u"Min"_s, 0},
        {u"Мин/день"_s, true, true, u"MinAverage"_s, 0},
        {u"Delta Min (день)"_s, true, false, u"MinDelta"_s, 0},
        {u"Delta Min (запрос)"_s, true, false, u"MinDeltaQuery"_s, 0},
        {u"Израсход."_s, true, false, u"SpendMin"_s, 0},
        {u"Сонет-Сонет"_s, true, false, u"MinSonet"_s, 0},
        {u"Местн. трафик"_s, true, false, u"MinLocal"_s, 0},
        {u"Инт. трафик"_s, true, false, u"Internet"_s, 0},
        {u"Инт. ($)"_s, true, false, u"Internet"_s, 0},
        {u"Инт. (р.)"_s, true, false, u"Internet"_s, 0},
        {u"Тариф. план"_s, false, true, {}, 120},
        {u"Статус блок."_s, false, true, {}, 0},
        {u"Произв.текст"_s, false, false, {}, 0},
        {u"Курс USD"_s, true, true, u"USDRate"_s, 0},
    };
    return columns;
}

namespace {

// "%.4f" without trailing zeros; empty when that gives "0".
QString Four(double v) {
    const QString t = TrimTrailingZeros(FormatFloat(v, 4));
    return t == u"0"_s || t == u"-0"_s ? QString() : t;
}
// Whether Four(v) is not empty: |v| × 10000 rounds to a whole number other than 0.
bool FourFilled(double v) { return std::isfinite(v) && std::fabs(v) * 10000.0 >= 0.5; }

// "%.2f"; empty when that gives "0.00".
QString Two(double v) {
    const QString t = FormatFloat(v, 2);
    return t == u"0.00"_s || t == u"-0.00"_s ? QString() : t;
}
// Must agree with Two: the value counts as data only when it does not round to 0.00, so 0.004 is
// blank and 0.01 is data.
bool TwoFilled(double v) { return std::isfinite(v) && std::fabs(v) * 100.0 >= 0.5; }

// Zero counts as empty, so counters that are 0 leave their cell blank.
QString WholeText(int v) { return v == 0 ? QString() : QString::number(v); }

QString Trimmed(const QString &t) { return t.trimmed(); }

// Whether the text has anything but blanks (its trimmed form is not empty), without a copy.
bool NotBlank(const QString &t) {
    for (const QChar c : t)
        if (!c.isSpace()) return true;
    return false;
}

QString InternetText(double v) {
    // The exact value -3 is shown as a fixed word instead of a number. Other values lose a ".00"
    // ending, so 5.00 shows as "5" while 5.50 keeps its decimals.
    if (v == -3.0) return u"неограничено"_s;
    QString t = FormatFloat(v, 2);
    if (t.endsWith(u".00"_s)) t.chop(3);
    return t == u"0"_s || t == u"-0"_s ? QString() : t;
}

QString MinutesText(int minutes, int seconds) {
    if (minutes == 0 && seconds == 0) return QString();
    QString t = QString::number(minutes);
    // Seconds are padded to two digits: 3 minutes 7 seconds reads "3:07", and 45 seconds alone
    // reads "0:45".
    if (seconds != 0) t += u':' + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    return t;
}

QString UsdText(double v) {
    const QString t = FormatFloat(v, 4);
    return t == u"0.0000"_s || t == u"-0.0000"_s ? QString() : t;
}

QString ExpiredText(const THistoryRow &r) {
    // A non-zero numeric expiry wins over the text one.
    if (r.JeansExpired != 0) return QString::number(r.JeansExpired);
    return r.BeeExpired.trimmed();
}

// Gives the whole days of the TDateTime. A non-finite time gets INT_MIN, so adjacent rows without
// a valid time count as one day.
int DayOf(TDateTime t) { return std::isfinite(t) ? int(std::floor(t)) : INT_MIN; }

}  // namespace

void THistoryTable::Clear() {
    m_all = THistoryRows();
    m_shown.clear();
    m_dayStart.clear();
    m_avg.clear();
    m_minAvg.clear();
    // One flag per column again, all off, so Build can index it by column id.
    m_hasData.assign(hcColumnCount, 0);
}

void THistoryTable::Build(THistoryRows rows, const THistoryTableOptions &options) {
    Clear();
    m_options = options;
    m_all = std::move(rows);
    const size_t count = m_all.size();
    m_shown.reserve(count);
    m_dayStart.reserve(count);
    m_avg.reserve(count);
    m_minAvg.reserve(count);
    int previousDay = INT_MIN;
    bool first = true;
    std::vector<THistoryPoint> balances, minutes;
    if (options.RecalcAverage) {
        balances.reserve(count);
        minutes.reserve(count);
        // The walk inputs cover every stored row, not only the shown ones, so the index i passed
        // below points into the same list.
        for (size_t i = 0; i < count; ++i) {
            const THistoryRow &r = m_all[i];
            balances.push_back({r.QueryDateTime, r.Balance});
            minutes.push_back({r.QueryDateTime, double(r.Minutes)});
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const THistoryRow &r = m_all[i];
        const int day = DayOf(r.QueryDateTime);
        // Rows come newest first, so the first row of each day in the table is that day's latest
        // reading; OnlyLastPerDay drops the rest of the day.
        const bool starts = first || day != previousDay;
        first = false;
        previousDay = day;
        if (!starts && options.OnlyLastPerDay) continue;
        // m_shown, m_dayStart, m_avg and m_minAvg grow together and are indexed by table row.
        m_shown.push_back(int(i));
        m_dayStart.push_back(starts ? 1 : 0);
        double avg = r.RealAverage, minAvg = r.MinAverage;
        // Only day-start rows are recomputed, and a negative window is clamped to 0 days. Other
        // rows keep the stored averages, which Cell never shows.
        if (starts && options.RecalcAverage) {
            // The walk over the phone's rows as queried, from this row, over the chosen days.
            avg = RealAverageWalk(balances, i, qMax(0, options.AverageDays));
            minAvg = RealAverageWalk(minutes, i, qMax(0, options.AverageDays));
        }
        m_avg.push_back(avg);
        m_minAvg.push_back(minAvg);
    }
    // One walk over the rows until every column has shown data.
    const quint64 all = (quint64(1) << hcColumnCount) - 1;
    quint64 found = 0;
    // The walk stops as soon as every bit is set. With no rows nothing is found, and no column is
    // visible.
    for (int row = 0; row < RowCount() && found != all; ++row) found |= FilledColumns(row, found);
    for (int c = 0; c < hcColumnCount; ++c) m_hasData[size_t(c)] = (found >> c) & 1 ? 1 : 0;
}

double THistoryTable::DayAverage(int row) const { return m_avg[size_t(row)]; }
double THistoryTable::DayMinAverage(int row) const { return m_minAvg[size_t(row)]; }

double THistoryTable::SpanDays() const {
    if (m_shown.empty()) return 0;
    // Row 0 is the newest and the last row the oldest; the absolute difference is measured in
    // TDateTime days.
    return std::fabs(Row(0).QueryDateTime - Row(RowCount() - 1).QueryDateTime);
}

QList<int> THistoryTable::VisibleColumns() const {
    QList<int> out;
    for (int c = 0; c < hcColumnCount; ++c)
        if (ColumnHasData(c)) out << c;
    return out;
}

quint64 THistoryTable::FilledColumns(int row, quint64 found) const {
    const THistoryRow &r = Row(row);
    const bool dayStart = DayStart(row);
    quint64 m = found;
    // Each test runs only while its column has no data yet; the same tests as the texts of Cell().
    auto test = [&m](int column, auto filled) {
        const quint64 bit = quint64(1) << column;
        if (!(m & bit) && filled()) m |= bit;
    };
    // Time is filled on every row and date only on a day's first row, as Cell writes them.
    if (dayStart) m |= quint64(1) << hcDate;
    m |= quint64(1) << hcTime;
    test(hcBalance, [&] { return FourFilled(r.Balance); });
    test(hcBalance2, [&] { return FourFilled(r.Balance2); });
    test(hcBalance3, [&] { return FourFilled(r.Balance3); });
    test(hcSpendBalance, [&] { return FourFilled(r.SpendBalance); });
    test(hcBalanceRUB, [&] { return TwoFilled(r.BalanceRUB); });
    test(hcObPlat, [&] { return TwoFilled(r.ObPlat); });
    test(hcAverage, [&] { return TwoFilled(r.Average); });
    test(hcBalDelta, [&] { return FourFilled(r.BalDelta); });
    test(hcBalDeltaQuery, [&] { return FourFilled(r.BalDeltaQuery); });
    test(hcNoChangeDays, [&] { return r.NoChangeDays != 0; });
    test(hcTurnOff, [&] { return r.TurnOff != 0; });
    test(hcCalcTurnOff, [&] { return r.CalcTurnOff != 0; });
    test(hcRecomend, [&] { return TwoFilled(r.Recomend); });
    test(hcSMS, [&] { return r.SMS != 0; });
    test(hcSMS_USD, [&] { return TwoFilled(r.SMS_USD); });
    test(hcSMS_RUB, [&] { return TwoFilled(r.SMS_RUB); });
    test(hcMinutes, [&] { return r.Minutes != 0 || r.Seconds != 0; });
    test(hcMinDelta, [&] { return FourFilled(r.MinDelta); });
    test(hcMinDeltaQuery, [&] { return FourFilled(r.MinDeltaQuery); });
    test(hcSpendMin, [&] { return FourFilled(r.SpendMin); });
    test(hcMinSonet, [&] { return FourFilled(r.MinSonet); });
    test(hcMinLocal, [&] { return FourFilled(r.MinLocal); });
    test(hcInternet, [&] { return r.Internet == -3.0 || TwoFilled(r.Internet); });
    test(hcInternetUSD, [&] { return TwoFilled(r.InternetUSD); });
    test(hcInternetRUB, [&] { return TwoFilled(r.InternetRUB); });
    test(hcAnyString, [&] { return NotBlank(r.AnyString); });
    // Day-only columns are tested on day-start rows only, matching Cell, which leaves them blank
    // elsewhere.
    if (dayStart) {
        test(hcUslugiOn, [&] { return NotBlank(r.UslugiOn); });
        test(hcRealAverage, [&] {
            return m_options.RecalcAverage ? TwoFilled(DayAverage(row)) : FourFilled(DayAverage(row));
        });
        test(hcExpired, [&] { return r.JeansExpired != 0 || NotBlank(r.BeeExpired); });
        test(hcMinAverage, [&] { return !MinutesToText(DayMinAverage(row)).isEmpty(); });
        test(hcTarifPlan, [&] { return NotBlank(r.TarifPlan); });
        test(hcBlockStatus, [&] { return NotBlank(r.BlockStatus); });
        // The same four-decimal test that UsdText applies through its "0.0000" check.
        test(hcUSDRate, [&] { return std::isfinite(r.USDRate) && std::fabs(r.USDRate) * 10000.0 >= 0.5; });
    }
    return m;
}

QString THistoryTable::Cell(int row, int column) const {
    const THistoryRow &r = Row(row);
    const bool dayStart = DayStart(row);
    switch (column) {
    // Takes the first ten characters of the wall-clock text as the date, and everything from the
    // twelfth character on as the time.
    case hcDate: return dayStart ? WallClockText(r.QueryDateTime).left(10) : QString();
    case hcTime: return WallClockText(r.QueryDateTime).mid(11);
    case hcBalance: return Four(r.Balance);
    case hcBalance2: return Four(r.Balance2);
    case hcBalance3: return Four(r.Balance3);
    case hcSpendBalance: return Four(r.SpendBalance);
    case hcUslugiOn: return dayStart ? Trimmed(r.UslugiOn) : QString();
    case hcBalanceRUB: return Two(r.BalanceRUB);
    case hcObPlat: return Two(r.ObPlat);
    case hcAverage: return Two(r.Average);
    case hcRealAverage:
        if (!dayStart) return QString();
        // A recomputed average shows two decimals, a stored one four.
        return m_options.RecalcAverage ? Two(DayAverage(row)) : Four(DayAverage(row));
    case hcBalDelta: return Four(r.BalDelta);
    case hcBalDeltaQuery: return Four(r.BalDeltaQuery);
    case hcNoChangeDays: return WholeText(r.NoChangeDays);
    case hcTurnOff: return WholeText(r.TurnOff);
    case hcCalcTurnOff: return WholeText(r.CalcTurnOff);
    case hcRecomend: return Two(r.Recomend);
    case hcExpired: return dayStart ? ExpiredText(r) : QString();
    case hcSMS: return WholeText(r.SMS);
    case hcSMS_USD: return Two(r.SMS_USD);
    case hcSMS_RUB: return Two(r.SMS_RUB);
    case hcMinutes: return MinutesText(r.Minutes, r.Seconds);
    case hcMinAverage: return dayStart ? MinutesToText(DayMinAverage(row)) : QString();
    case hcMinDelta: return Four(r.MinDelta);
    case hcMinDeltaQuery: return Four(r.MinDeltaQuery);
    case hcSpendMin: return Four(r.SpendMin);
    case hcMinSonet: return Four(r.MinSonet);
    case hcMinLocal: return Four(r.MinLocal);
    case hcInternet: return InternetText(r.Internet);
    case hcInternetUSD: return Two(r.InternetUSD);
    case hcInternetRUB: return Two(r.InternetRUB);
    case hcTarifPlan: return dayStart ? Trimmed(r.TarifPlan) : QString();
    case hcBlockStatus: return dayStart ? Trimmed(r.BlockStatus) : QString();
    case hcAnyString: return Trimmed(r.AnyString);
    case hcUSDRate: return dayStart ? UsdText(r.USDRate) : QString();
    default: return QString();
    }
}

QString HistoryDisplayText(const QString &cell) {
    if (cell.isEmpty()) return cell;
    bool ok = false;
    // Text that does not parse as a finite number, such as a plan name or "3:07", comes back
    // unchanged. A number such as "1234.5" is written with four decimals, loses its trailing zeros
    // and is then grouped.
    const double v = cell.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return cell;
    return GroupThousands(TrimTrailingZeros(FormatFloat(v, 4)));
}

QStringList HistoryTableText(const THistoryTable &table) {
    const QList<int> cols = table.VisibleColumns();
    QStringList lines;
    lines.reserve(table.RowCount() + 1);
    QStringList cells;
    // The header uses trimmed captions; rows use Cell's texts, not HistoryDisplayText, so numbers
    // keep their grid form.
    for (int c : cols) cells << HistoryColumns()[c].Caption.trimmed();
    lines << cells.join(u'\t');
    for (int r = 0; r < table.RowCount(); ++r) {
        cells.clear();
        for (int c : cols) cells << table.Cell(r, c).trimmed();
        lines << cells.join(u'\t');
    }
    return lines;
}

// --- charts ------------------------------------------------------------------------------

QString DynamicsSeriesName(int series) {
    static const QStringList names = {u"Баланс"_s, u"Израсходовано"_s, u"Минуты"_s,
                                      u"Ср. расход мин/день"_s, u"Интернет"_s, u"Ср. расход в день"_s};
    // QList::value gives an empty string for a series outside the list.
    return names.value(series);
}

double ChartMs(TDateTime t) { return double(DateTimeToQt(t).toMSecsSinceEpoch()); }

namespace {

// ChartMs of many moments: the local midnight of a day is converted once (the conversion asks
// the system for the time zone every time); the moments of a day that is not 24 hours long
// (the clock was changed that day) are converted in full.
class TChartTimes {
public:
    double Ms(TDateTime t) {
        // Non-finite and negative times skip the cache and are converted in full.
        if (!std::isfinite(t) || t < 0) return ChartMs(t);
        double days = std::trunc(t);
        // Rounding can reach 86,400,000 for a moment just before midnight; that carries into the
        // next day, so the offset stays below one day. Example: t = 45000.25 is day 45000 plus
        // 21,600,000 ms, six hours after that day's cached midnight.
        qint64 ms = qint64(std::llround((t - days) * 86400000.0));  // as DateTimeToQt splits it
        if (ms >= 86400000) {
            ms -= 86400000;
            days += 1;
        }
        const qint64 day = qint64(days);
        auto it = m_midnights.constFind(day);
        if (it == m_midnights.constEnd()) {
            const double start = ChartMs(double(day)), next = ChartMs(double(day + 1));
            // A day whose next midnight is not exactly 86,400,000 ms later is stored as NaN, which
            // sends each of its moments through the full conversion.
            it = m_midnights.insert(day, next - start == 86400000.0 ? start : qQNaN());
        }
        return std::isnan(*it) ? ChartMs(t) : *it + double(ms);
    }

private:
    QHash<qint64, double> m_midnights;
};

}  // namespace

QList<QPointF> LinePointsForColumns(const QList<QPointF> &points, double origin, double step, int columns) {
    const qsizetype n = points.size();
    // Nothing is thinned when there are no columns, when the step is not positive or is NaN, or
    // when there are at most four points per column on average.
    if (columns <= 0 || !(step > 0) || n <= 4 * qsizetype(columns)) return points;
    const double end = origin + step * columns;
    // Clamps to the edge columns, so rounding at either end never yields a column outside 0 ..
    // columns - 1.
    auto column = [&](double x) { return qBound(0, int(std::floor((x - origin) / step)), columns - 1); };
    QList<QPointF> out;
    out.reserve(4 * qsizetype(columns) + 2);
    qsizetype i = 0;
    while (i < n && points[i].x() < origin) ++i;
    if (i > 0) out << points[i - 1];  // where the line comes in from the left
    while (i < n && points[i].x() < end) {
        const int c = column(points[i].x());
        qsizetype j = i + 1, low = i, high = i;
        // A column's run ends at the first point in another column, or at the first point at or
        // beyond end.
        while (j < n && points[j].x() < end && column(points[j].x()) == c) {
            if (points[j].y() < points[low].y()) low = j;
            if (points[j].y() > points[high].y()) high = j;
            ++j;
        }
        // Since i ≤ min(low, high) ≤ max(low, high) ≤ j - 1, equal indices can only be neighbours,
        // so comparing each entry with the one before removes every repeat. Example: a run 10..19
        // with the low at 13 and the high at 17 keeps 10, 13, 17 and 19; if the low is 10 itself,
        // 10 is kept once.
        qsizetype keep[4] = {i, qMin(low, high), qMax(low, high), j - 1};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1]) out << points[keep[k]];
        i = j;
    }
    if (i < n) out << points[i];  // where the line goes on to the right
    return out;
}

QList<QPointF> MarkerPointsForPixels(const QList<QPointF> &points, double origin, double step, int columns,
                                     double yOrigin, double yStep, int rows) {
    if (columns <= 0 || rows <= 0 || !(step > 0) || !(yStep > 0) || points.size() <= 4 * qsizetype(columns))
        return points;
    QList<QPointF> out;
    QSet<qint64> taken;
    // A marker a few pixels wide whose centre lies just outside the plot still shows in part.
    const int margin = 8;
    for (const QPointF &p : points) {
        // Cell coordinates are floors, so a point exactly on a pixel's left edge belongs to that
        // pixel.
        const double cx = std::floor((p.x() - origin) / step), cy = std::floor((p.y() - yOrigin) / yStep);
        if (!(cx >= -margin && cx < columns + margin && cy >= -margin && cy < rows + margin)) continue;
        // Both coordinates are shifted by the margin to start at 0, and each x cell spans rows + 2
        // × margin keys, so distinct cells in range get distinct keys. With 100 rows the stride is
        // 116, and cell (-8, -8) is key 0.
        const qint64 cell = (qint64(cx) + margin) * (rows + 2 * margin) + (qint64(cy) + margin);
        // Points come in input order, so the first point in a pixel is the one kept.
        if (taken.contains(cell)) continue;
        taken.insert(cell);
        out << p;
    }
    return out;
}

TDynamicsData DynamicsData(const THistoryTable &table, double periodDays) {
    TDynamicsData d;
    // Up to five days plots every shown row; longer periods plot only day-start rows.
    d.EveryRow = periodDays <= 5.0;
    TChartTimes times;
    // Walks from the last table row up to row 0, which is oldest first, so every series and the
    // labels come out in time order.
    for (int row = table.RowCount() - 1; row >= 0; --row) {
        if (!d.EveryRow && !table.DayStart(row)) continue;
        const THistoryRow &r = table.Row(row);
        if (!std::isfinite(r.QueryDateTime) || r.QueryDateTime == 0) continue;  // no date to place it at
        const double x = times.Ms(r.QueryDateTime);
        d.Series[dsBalance].append(QPointF(x, r.Balance));
        const QString when = WallClockText(r.QueryDateTime);
        // With every row plotted, the label is the first five characters of the wall-clock text
        // followed by five characters from the twelfth, in parentheses; otherwise it is the first
        // ten. BalanceLabels stays parallel to the balance series.
        d.BalanceLabels << (d.EveryRow ? when.left(5) + u" ("_s + when.mid(11, 5) + u')' : when.left(10));
        d.Series[dsSpend].append(QPointF(x, r.SpendBalance));
        d.Series[dsMinutes].append(QPointF(x, r.Minutes));
        // The averages exist only on day-start rows, so these two series hold one point per day
        // even when every row is plotted. The minute average is truncated toward zero.
        if (table.DayStart(row)) {
            d.Series[dsMinAverage].append(QPointF(x, std::trunc(table.DayMinAverage(row))));
            d.Series[dsAverage].append(QPointF(x, table.DayAverage(row)));
        }
        // The value -3, which the table shows as a word, is left out of the internet line.
        if (r.Internet != -3.0) d.Series[dsInternet].append(QPointF(x, r.Internet));
    }
    return d;
}

QList<TBar> PerDayBars(const QList<TBar> &dayValues) {
    QList<TBar> rises, falls;
    int rising = 0, notRising = 0;
    // n days give n - 1 bars, each labelled with the later day, and fewer than two days give none.
    // A zero change counts as not rising, and a tie picks the decreases. Example: values 10, 8, 8,
    // 12 give changes -2, 0 and +4, so one rise against two non-rises, and the bars are 2, 0 and
    // 0.
    for (qsizetype i = 1; i < dayValues.size(); ++i) {
        const double change = dayValues[i].Value - dayValues[i - 1].Value;
        if (change > 0) ++rising;
        else ++notRising;
        rises.append({dayValues[i].Label, change > 0 ? change : 0.0});
        falls.append({dayValues[i].Label, change < 0 ? -change : 0.0});
    }
    return rising > notRising ? rises : falls;
}

QList<TBar> PerDayBars(const THistoryTable &table, bool minutes) {
    QList<TBar> days;
    // Day-start rows read from the bottom up give each day's latest reading, oldest day first.
    for (int row = table.RowCount() - 1; row >= 0; --row) {
        if (!table.DayStart(row)) continue;
        const THistoryRow &r = table.Row(row);
        days.append({WallClockText(r.QueryDateTime).left(10), minutes ? double(r.Minutes) : r.Balance});
    }
    return PerDayBars(days);
}

QList<int> MonitoredSlots() {
    QList<int> out;
    // Slots are numbered from 1 to PhoneSlotCount inclusive.
    for (int slot = 1; slot <= PhoneSlotCount; ++slot)
        if (MonitorPhoneEnabled(slot)) out << slot;
    return out;
}

QStringList MonitoredLogins(const QList<int> &lines) {
    QStringList out;
    // The logins keep the order of lines, which PeriodSpendingBars relies on when it pairs them
    // with values.
    for (int slot : lines) out << UserPhone(slot);
    return out;
}

static QString Description(int slot) {
    QString d = PhoneHumanInfo(slot);
    // Without a human description, the formatted phone number is used.
    if (d.trimmed().isEmpty()) d = FormatPhoneNumber(UserPhone(slot).trimmed());
    return d;
}

QList<TBar> CurrentBalanceBars() {
    QList<TBar> out;
    for (int slot : MonitoredSlots()) {
        const TIssa &r = IssaArray(slot);
        // A zero LastQueryTime marks a phone that was never requested; such a phone gets no bar.
        if (r.LastQueryTime == 0) continue;
        out.append({Description(slot), r.Balance.ToDouble()});
    }
    return out;
}

QList<TBar> PeriodSpendingBars(const std::vector<TBalancePoint> &oldestFirst, const QList<int> &lines) {
    const std::vector<double> spent = SpendingPerPhone(oldestFirst, MonitoredLogins(lines));
    QList<TBar> out;
    const bool numbers = lines.size() > 25;
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.append({numbers ? QString::number(lines[i]) : Description(lines[i]), spent[size_t(i)]});
    return out;
}

QString HistoryHeaderText(int slot, THistoryPeriod period, int count) {
    QString t = u"Телефон "_s + Description(slot);
    switch (period) {
    case THistoryPeriod::All: t += u"   Полная история"_s; break;
    // count goes into the period words; the full-history text ignores it.
    case THistoryPeriod::LastDays: t += QStringLiteral("   Последние %1 дней").arg(count); break;
    case THistoryPeriod::LastRequests: t += QStringLiteral("   Последние %1 запросов").arg(count); break;
    }
    return t;
}
