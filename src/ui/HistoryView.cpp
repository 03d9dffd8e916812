#include "HistoryView.h"
#include "DerivedFigures.h"
#include "PhoneRecords.h"
#include "common.h"
#include <QDate>
#include <QHash>
#include <cmath>

using namespace Qt::StringLiterals;

const QList<THistoryColumn> &HistoryColumns() {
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
bool FourFilled(double v) { return std::isfinite(v) && std::llround(std::fabs(v) * 10000.0) != 0; }

// "%.2f"; empty when that gives "0.00".
QString Two(double v) {
    const QString t = FormatFloat(v, 2);
    return t == u"0.00"_s || t == u"-0.00"_s ? QString() : t;
}
bool TwoFilled(double v) { return std::isfinite(v) && std::llround(std::fabs(v) * 100.0) != 0; }

QString WholeText(int v) { return v == 0 ? QString() : QString::number(v); }

QString Trimmed(const QString &t) { return t.trimmed(); }

QString InternetText(double v) {
    if (v == -3.0) return u"неограничено"_s;
    QString t = FormatFloat(v, 2);
    if (t.endsWith(u".00"_s)) t.chop(3);
    return t == u"0"_s || t == u"-0"_s ? QString() : t;
}

QString MinutesText(int minutes, int seconds) {
    if (minutes == 0 && seconds == 0) return QString();
    QString t = QString::number(minutes);
    if (seconds != 0) t += u':' + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    return t;
}

QString UsdText(double v) {
    const QString t = FormatFloat(v, 4);
    return t == u"0.0000"_s || t == u"-0.0000"_s ? QString() : t;
}

QString ExpiredText(const THistoryRow &r) {
    if (r.JeansExpired != 0) return QString::number(r.JeansExpired);
    return r.BeeExpired.trimmed();
}

int DayOf(TDateTime t) { return std::isfinite(t) ? int(std::floor(t)) : INT_MIN; }

}  // namespace

void THistoryTable::Clear() {
    m_all.clear();
    m_shown.clear();
    m_dayStart.clear();
    m_avg.clear();
    m_minAvg.clear();
    m_hasData.assign(hcColumnCount, 0);
}

void THistoryTable::Build(std::vector<THistoryRow> rows, const THistoryTableOptions &options) {
    Clear();
    m_options = options;
    m_all = std::move(rows);
    m_shown.reserve(m_all.size());
    int previousDay = INT_MIN;
    bool first = true;
    std::vector<THistoryPoint> balances, minutes;
    if (options.RecalcAverage) {
        balances.reserve(m_all.size());
        minutes.reserve(m_all.size());
        for (const THistoryRow &r : m_all) {
            balances.push_back({r.QueryDateTime, r.Balance});
            minutes.push_back({r.QueryDateTime, double(r.Minutes)});
        }
    }
    for (size_t i = 0; i < m_all.size(); ++i) {
        const THistoryRow &r = m_all[i];
        const int day = DayOf(r.QueryDateTime);
        const bool starts = first || day != previousDay;
        first = false;
        previousDay = day;
        if (!starts && options.OnlyLastPerDay) continue;
        m_shown.push_back(int(i));
        m_dayStart.push_back(starts ? 1 : 0);
        double avg = r.RealAverage, minAvg = r.MinAverage;
        if (starts && options.RecalcAverage) {
            // The walk over the phone's rows as queried, from this row, over the chosen days.
            avg = RealAverageWalk(balances, i, qMax(0, options.AverageDays));
            minAvg = RealAverageWalk(minutes, i, qMax(0, options.AverageDays));
        }
        m_avg.push_back(avg);
        m_minAvg.push_back(minAvg);
    }
    for (int c = 0; c < hcColumnCount; ++c)
        for (int row = 0; row < RowCount(); ++row)
            if (Filled(row, c)) {
                m_hasData[size_t(c)] = 1;
                break;
            }
}

double THistoryTable::DayAverage(int row) const { return m_avg[size_t(row)]; }
double THistoryTable::DayMinAverage(int row) const { return m_minAvg[size_t(row)]; }

double THistoryTable::SpanDays() const {
    if (m_shown.empty()) return 0;
    return std::fabs(Row(0).QueryDateTime - Row(RowCount() - 1).QueryDateTime);
}

QList<int> THistoryTable::VisibleColumns() const {
    QList<int> out;
    for (int c = 0; c < hcColumnCount; ++c)
        if (ColumnHasData(c)) out << c;
    return out;
}

bool THistoryTable::Filled(int row, int column) const {
    const THistoryRow &r = Row(row);
    const bool dayStart = DayStart(row);
    switch (column) {
    case hcDate: return dayStart;
    case hcTime: return true;
    case hcBalance: return FourFilled(r.Balance);
    case hcBalance2: return FourFilled(r.Balance2);
    case hcBalance3: return FourFilled(r.Balance3);
    case hcSpendBalance: return FourFilled(r.SpendBalance);
    case hcUslugiOn: return dayStart && !r.UslugiOn.trimmed().isEmpty();
    case hcBalanceRUB: return TwoFilled(r.BalanceRUB);
    case hcObPlat: return TwoFilled(r.ObPlat);
    case hcAverage: return TwoFilled(r.Average);
    case hcRealAverage:
        return dayStart && (m_options.RecalcAverage ? TwoFilled(DayAverage(row)) : FourFilled(DayAverage(row)));
    case hcBalDelta: return FourFilled(r.BalDelta);
    case hcBalDeltaQuery: return FourFilled(r.BalDeltaQuery);
    case hcNoChangeDays: return r.NoChangeDays != 0;
    case hcTurnOff: return r.TurnOff != 0;
    case hcCalcTurnOff: return r.CalcTurnOff != 0;
    case hcRecomend: return TwoFilled(r.Recomend);
    case hcExpired: return dayStart && !ExpiredText(r).isEmpty();
    case hcSMS: return r.SMS != 0;
    case hcSMS_USD: return TwoFilled(r.SMS_USD);
    case hcSMS_RUB: return TwoFilled(r.SMS_RUB);
    case hcMinutes: return r.Minutes != 0 || r.Seconds != 0;
    case hcMinAverage: return dayStart && !MinutesToText(DayMinAverage(row)).isEmpty();
    case hcMinDelta: return FourFilled(r.MinDelta);
    case hcMinDeltaQuery: return FourFilled(r.MinDeltaQuery);
    case hcSpendMin: return FourFilled(r.SpendMin);
    case hcMinSonet: return FourFilled(r.MinSonet);
    case hcMinLocal: return FourFilled(r.MinLocal);
    case hcInternet: return r.Internet == -3.0 || TwoFilled(r.Internet);
    case hcInternetUSD: return TwoFilled(r.InternetUSD);
    case hcInternetRUB: return TwoFilled(r.InternetRUB);
    case hcTarifPlan: return dayStart && !r.TarifPlan.trimmed().isEmpty();
    case hcBlockStatus: return dayStart && !r.BlockStatus.trimmed().isEmpty();
    case hcAnyString: return !r.AnyString.trimmed().isEmpty();
    case hcUSDRate: return dayStart && std::isfinite(r.USDRate) && std::llround(std::fabs(r.USDRate) * 10000.0) != 0;
    default: return false;
    }
}

QString THistoryTable::Cell(int row, int column) const {
    const THistoryRow &r = Row(row);
    const bool dayStart = DayStart(row);
    switch (column) {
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
    const double v = cell.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return cell;
    return GroupThousands(TrimTrailingZeros(FormatFloat(v, 4)));
}

QStringList HistoryTableText(const THistoryTable &table) {
    const QList<int> cols = table.VisibleColumns();
    QStringList lines;
    lines.reserve(table.RowCount() + 1);
    QStringList cells;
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
    return names.value(series);
}

double ChartMs(TDateTime t) { return double(DateTimeToQt(t).toMSecsSinceEpoch()); }

TDynamicsData DynamicsData(const THistoryTable &table, double periodDays) {
    TDynamicsData d;
    d.EveryRow = periodDays <= 5.0;
    for (int row = table.RowCount() - 1; row >= 0; --row) {
        if (!d.EveryRow && !table.DayStart(row)) continue;
        const THistoryRow &r = table.Row(row);
        if (!std::isfinite(r.QueryDateTime) || r.QueryDateTime == 0) continue;  // no date to place it at
        const double x = ChartMs(r.QueryDateTime);
        d.Series[dsBalance].append(QPointF(x, r.Balance));
        const QString when = WallClockText(r.QueryDateTime);
        d.BalanceLabels << (d.EveryRow ? when.left(5) + u" ("_s + when.mid(11, 5) + u')' : when.left(10));
        d.Series[dsSpend].append(QPointF(x, r.SpendBalance));
        d.Series[dsMinutes].append(QPointF(x, r.Minutes));
        if (table.DayStart(row)) {
            d.Series[dsMinAverage].append(QPointF(x, std::trunc(table.DayMinAverage(row))));
            d.Series[dsAverage].append(QPointF(x, table.DayAverage(row)));
        }
        if (r.Internet != -3.0) d.Series[dsInternet].append(QPointF(x, r.Internet));
    }
    return d;
}

QList<TBar> PerDayBars(const QList<TBar> &dayValues) {
    QList<TBar> rises, falls;
    int rising = 0, notRising = 0;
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
    for (int row = table.RowCount() - 1; row >= 0; --row) {
        if (!table.DayStart(row)) continue;
        const THistoryRow &r = table.Row(row);
        days.append({WallClockText(r.QueryDateTime).left(10), minutes ? double(r.Minutes) : r.Balance});
    }
    return PerDayBars(days);
}

QList<int> MonitoredSlots() {
    QList<int> out;
    for (int slot = 1; slot <= PhoneSlotCount; ++slot)
        if (MonitorPhoneEnabled(slot)) out << slot;
    return out;
}

QStringList MonitoredLogins(const QList<int> &lines) {
    QStringList out;
    for (int slot : lines) out << UserPhone(slot);
    return out;
}

static QString Description(int slot) {
    QString d = PhoneHumanInfo(slot);
    if (d.trimmed().isEmpty()) d = FormatPhoneNumber(UserPhone(slot).trimmed());
    return d;
}

QList<TBar> CurrentBalanceBars() {
    QList<TBar> out;
    for (int slot : MonitoredSlots()) {
        const TIssa &r = IssaArray(slot);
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
    case THistoryPeriod::LastDays: t += QStringLiteral("   Последние %1 дней").arg(count); break;
    case THistoryPeriod::LastRequests: t += QStringLiteral("   Последние %1 запросов").arg(count); break;
    }
    return t;
}
