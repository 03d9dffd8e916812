// The history window: its table built from the stored rows (days, one value per day, empty
// columns, value texts), its charts, row deletion, the clean-up with compaction, the
// remembered options and the export of the table.
#include "DialogAnswers.h"
#include "HistoryPhone.h"
#include "HistoryView.h"
#include "HistoryWindowFixture.h"
#include "Spreadsheet.h"
#include "XlsxExport.h"
#include <QAbstractItemModel>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QImage>
#include <QScatterSeries>
#include <QLineEdit>
#include <QLineSeries>
#include <QPieSeries>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace history_fixture;

namespace {

THistoryRow RowAt(const QDateTime &when, double balance) {
    THistoryRow r;
    r.QueryDateTime = DateTimeFromQt(when);
    r.Balance = balance;
    r.PhoneNumber = u"9161234567"_s;
    return r;
}

QDateTime At(int day, int hour, int minute = 0) { return QDateTime(QDate(2024, 3, day), QTime(hour, minute)); }

// Newest first, as the queries give them.
std::vector<THistoryRow> NewestFirst(std::vector<THistoryRow> rows) {
    std::sort(rows.begin(), rows.end(),
              [](const THistoryRow &a, const THistoryRow &b) { return a.QueryDateTime > b.QueryDateTime; });
    return rows;
}


}  // namespace

// --- the table ------------------------------------------------------------------------------

TEST(HistoryTable, DaysAndOneValuePerDay) {
    std::vector<THistoryRow> rows;
    for (int h = 8; h <= 16; h += 2) rows.push_back(RowAt(At(4, h), 100 - h));  // five requests on the 4th
    rows.push_back(RowAt(At(5, 10), 80));
    rows.back().TarifPlan = u"Тариф"_s;
    rows.push_back(RowAt(At(5, 12), 79));
    rows.back().TarifPlan = u"Тариф"_s;

    THistoryTable all;
    all.Build(NewestFirst(rows), {});
    ASSERT_EQ(all.RowCount(), 7);
    // The date only on the first (newest) row of each day, the plan likewise.
    EXPECT_EQ(all.Cell(0, hcDate), u"05.03.2024"_s);
    EXPECT_EQ(all.Cell(1, hcDate), QString());
    EXPECT_EQ(all.Cell(0, hcTarifPlan), u"Тариф"_s);
    EXPECT_EQ(all.Cell(1, hcTarifPlan), QString());
    EXPECT_EQ(all.Cell(2, hcDate), u"04.03.2024"_s);
    EXPECT_EQ(all.Cell(2, hcTime), u"16:00:00"_s);
    EXPECT_TRUE(all.DayStart(2));
    EXPECT_FALSE(all.DayStart(3));

    THistoryTable perDay;
    perDay.Build(NewestFirst(rows), {.OnlyLastPerDay = true});
    ASSERT_EQ(perDay.RowCount(), 2);  // a day with five requests shows one row: its latest
    EXPECT_EQ(perDay.Cell(0, hcBalance), u"79"_s);
    EXPECT_EQ(perDay.Cell(1, hcBalance), u"84"_s);
    EXPECT_EQ(perDay.Cell(1, hcTime), u"16:00:00"_s);
}

TEST(HistoryTable, ValueTextsAndEmptyColumns) {
    THistoryRow r = RowAt(At(4, 10), 12.5);
    r.Balance2 = 0.00001;     // "0" with four decimals: empty
    r.BalanceRUB = 0.004;     // "0.00": empty
    r.ObPlat = 3.456;
    r.Internet = -3;
    r.Minutes = 5;
    r.Seconds = 7;
    r.BeeExpired = u" 01.04.2024 "_s;
    r.USDRate = 91.5;
    r.AnyString = u"   "_s;   // blank: empty
    r.BalDelta = -2.25;
    r.NoChangeDays = 4;
    THistoryRow older = RowAt(At(3, 10), 15);
    older.Internet = 1.5;
    older.MinAverage = 2.5;   // 2:30
    older.RealAverage = 1.23456;
    THistoryRow oldest = RowAt(At(2, 10), 16);
    oldest.Internet = 2;
    THistoryTable t;
    t.Build(std::vector<THistoryRow>{r, older, oldest}, {});

    struct Case {
        int row, column;
        QString text;
    } cases[] = {
        {0, hcBalance, u"12.5"_s},      {0, hcBalance2, u""_s},        {0, hcBalanceRUB, u""_s},
        {0, hcObPlat, u"3.46"_s},       {0, hcInternet, u"неограничено"_s}, {1, hcInternet, u"1.50"_s},
        {2, hcInternet, u"2"_s},        {0, hcMinutes, u"5:07"_s},     {0, hcExpired, u"01.04.2024"_s},
        {0, hcUSDRate, u"91.5000"_s},   {0, hcAnyString, u""_s},       {0, hcBalDelta, u"-2.25"_s},
        {0, hcNoChangeDays, u"4"_s},    {1, hcMinAverage, u"2:30"_s},  {1, hcRealAverage, u"1.2346"_s},
        {1, hcNoChangeDays, u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t.Cell(c.row, c.column), c.text) << HistoryColumns()[c.column].Caption.toStdString() << " row " << c.row;

    const QList<int> shown = t.VisibleColumns();
    for (int hidden : {hcBalance2, hcBalance3, hcBalanceRUB, hcAnyString, hcSMS, hcTurnOff, hcUslugiOn})
        EXPECT_FALSE(shown.contains(hidden)) << HistoryColumns()[hidden].Caption.toStdString();
    for (int kept : {hcDate, hcTime, hcBalance, hcObPlat, hcInternet, hcMinutes, hcExpired, hcUSDRate})
        EXPECT_TRUE(shown.contains(kept)) << HistoryColumns()[kept].Caption.toStdString();
    // Captions exactly as the header shows them.
    EXPECT_EQ(HistoryColumns()[hcDate].Caption, u"Дата          "_s);
    EXPECT_EQ(HistoryColumns()[hcBalance].Caption, u"Баланс      "_s);
    EXPECT_EQ(HistoryColumns()[hcUslugiOn].Width, 80);
    EXPECT_EQ(HistoryColumns()[hcTarifPlan].Width, 120);
    // Drawn with thousands separators, trailing zeros gone; other texts as they are.
    EXPECT_EQ(HistoryDisplayText(u"1234.5000"_s), u"1\u00A0234.5"_s);
    EXPECT_EQ(HistoryDisplayText(u"5:07"_s), u"5:07"_s);
    EXPECT_EQ(HistoryDisplayText(u"неограничено"_s), u"неограничено"_s);
}

TEST(HistoryTable, RecomputedAverageWalksTheRowsOfTheWindow) {
    // 100 on day 0, 90 on day 1, 80 on day 2, 200 on day 2.5 (top-up), 190 on day 3.5: 10 per day.
    const QDateTime d0 = At(1, 0);
    std::vector<THistoryRow> rows = {RowAt(d0, 100), RowAt(d0.addDays(1), 90), RowAt(d0.addDays(2), 80),
                                     RowAt(d0.addSecs(int(2.5 * 86400)), 200), RowAt(d0.addSecs(int(3.5 * 86400)), 190)};
    for (THistoryRow &r : rows) r.RealAverage = 55;  // stored value
    THistoryTable stored, computed;
    stored.Build(NewestFirst(rows), {.RecalcAverage = false});
    computed.Build(NewestFirst(rows), {.RecalcAverage = true, .AverageDays = 0});
    EXPECT_EQ(stored.Cell(0, hcRealAverage), u"55"_s);
    EXPECT_EQ(computed.Cell(0, hcRealAverage), u"10.00"_s);
}

TEST(HistoryTable, TextExportHasOneLinePerGridRowWithVisibleColumns) {
    std::vector<THistoryRow> rows = {RowAt(At(5, 12), 10), RowAt(At(5, 9), 11), RowAt(At(4, 9), 12)};
    rows[0].UserName = u"x"_s;  // not a table column
    THistoryTable t;
    t.Build(rows, {});
    const QStringList lines = HistoryTableText(t);
    ASSERT_EQ(lines.size(), t.RowCount() + 1);
    EXPECT_EQ(lines[0], u"Дата\tВремя\tБаланс"_s);
    EXPECT_EQ(lines[1], u"05.03.2024\t12:00:00\t10"_s);
    EXPECT_EQ(lines[2], u"\t09:00:00\t11"_s);
    for (const QString &l : lines) EXPECT_EQ(l.count(u'\t'), t.VisibleColumns().size() - 1);
}

// --- chart data -------------------------------------------------------------------------------

TEST(HistoryCharts, PerDayBarsFollowTheMajorityOfDays) {
    auto values = [](std::initializer_list<double> list) {
        QList<TBar> days;
        int d = 1;
        for (double v : list) days.append({QString::number(d++), v});
        return days;
    };
    auto bars = [](const QList<TBar> &b) {
        QList<double> out;
        for (const TBar &x : b) out << x.Value;
        return out;
    };
    // Falls are the majority: the decreases, a top-up day shows 0.
    EXPECT_EQ(bars(PerDayBars(values({100, 90, 120, 110}))), (QList<double>{10, 0, 10}));
    // A counter that grows: the increases.
    EXPECT_EQ(bars(PerDayBars(values({10, 20, 15, 30}))), (QList<double>{10, 0, 15}));
    EXPECT_TRUE(PerDayBars(values({50})).isEmpty());
    // Labelled with the later day.
    EXPECT_EQ(PerDayBars(values({3, 2})).first().Label, u"2"_s);

    // From the table: the last reading of each day, oldest first.
    std::vector<THistoryRow> rows = {RowAt(At(4, 20), 110), RowAt(At(4, 9), 125), RowAt(At(3, 9), 120),
                                     RowAt(At(2, 9), 90), RowAt(At(1, 9), 100)};
    THistoryTable t;
    t.Build(rows, {});
    const QList<TBar> fromTable = PerDayBars(t, false);
    EXPECT_EQ(bars(fromTable), (QList<double>{10, 0, 10}));
    EXPECT_EQ(fromTable.last().Label, u"04.03.2024"_s);
}

TEST(HistoryCharts, DynamicsPlotsEveryRowForShortPeriodsElseOnePerDay) {
    std::vector<THistoryRow> rows;
    for (int day = 1; day <= 3; ++day)
        for (int h : {9, 15}) rows.push_back(RowAt(At(day, h), 100 - day * 10 - h / 10.0));
    rows.back().Balance = -5;
    THistoryTable t;
    t.Build(NewestFirst(rows), {});
    const TDynamicsData shortPeriod = DynamicsData(t, 3);
    EXPECT_TRUE(shortPeriod.EveryRow);
    EXPECT_EQ(shortPeriod.Series[dsBalance].size(), 6);
    EXPECT_EQ(shortPeriod.BalanceLabels.first(), u"01.03 (09:00)"_s);
    // Oldest first along the time axis.
    EXPECT_LT(shortPeriod.Series[dsBalance].first().x(), shortPeriod.Series[dsBalance].last().x());
    const TDynamicsData longPeriod = DynamicsData(t, 30);
    EXPECT_EQ(longPeriod.Series[dsBalance].size(), 3);
    EXPECT_EQ(longPeriod.BalanceLabels.first(), u"01.03.2024"_s);
    EXPECT_EQ(longPeriod.Series[dsBalance].first().y(), 100 - 10 - 1.5);  // the day's latest reading
}

// A dense line fitted to a plot's pixel columns: in each column its first, lowest, highest and
// last point in their order; outside the columns the nearest point on each side.
TEST(HistoryCharts, DenseLinesKeepEachColumnsExtremesAndTheirNeighboursOutside) {
    QList<QPointF> line;
    for (int i = 0; i < 1000; ++i) line << QPointF(i, (i * 7919) % 101);  // ten points per column of 10
    const QList<QPointF> fitted = LinePointsForColumns(line, 100, 10, 50);  // x from 100 to 600
    ASSERT_GE(fitted.size(), 2);
    EXPECT_EQ(fitted.first(), line[99]);  // where the line comes in from the left
    EXPECT_EQ(fitted.last(), line[600]);  // and where it goes on to the right
    QList<QPointF> expected = {line[99]};
    for (int c = 0; c < 50; ++c) {
        const int first = 100 + 10 * c, last = first + 9;
        int low = first, high = first;
        for (int i = first; i <= last; ++i) {
            if (line[i].y() < line[low].y()) low = i;
            if (line[i].y() > line[high].y()) high = i;
        }
        for (int i : {first, qMin(low, high), qMax(low, high), last})
            if (expected.last() != line[i]) expected << line[i];
    }
    expected << line[600];
    EXPECT_EQ(fitted, expected);

    // Four points a column or fewer: the line stays whole.
    const QList<QPointF> sparse = line.mid(0, 200);
    EXPECT_EQ(LinePointsForColumns(sparse, 0, 10, 50), sparse);

    // Markers: one for each pixel; those far outside the plot are not drawn anyway.
    QList<QPointF> marks;
    for (int i = 0; i < 300; ++i) marks << QPointF(i % 3 == 0 ? 10.2 : 10.7, 5.5);  // one pixel
    marks << QPointF(20.5, 5.5) << QPointF(20.5, 6.5) << QPointF(5000, 5) << QPointF(30, -900);
    EXPECT_EQ(MarkerPointsForPixels(marks, 0, 1, 50, 0, 1, 50),
              (QList<QPointF>{QPointF(10.2, 5.5), QPointF(20.5, 5.5), QPointF(20.5, 6.5)}));
}

// The time axis across the changes of the clock: every point stands where the full conversion
// of its moment puts it (the conversion is otherwise done once a day).
TEST(HistoryCharts, PointsStandAtTheirMomentsAcrossClockChanges) {
    const QByteArray saved = qgetenv("TZ");
    struct Restore {
        QByteArray tz;
        ~Restore() {
            if (tz.isNull()) qunsetenv("TZ");
            else qputenv("TZ", tz);
            tzset();
        }
    } restore{saved};
    qputenv("TZ", "Europe/Berlin");  // forward on 31.03.2024 at 02:00, back on 27.10.2024 at 03:00
    tzset();
    const auto midnight = [](int month, int day) { return DateTimeFromQt(QDateTime(QDate(2024, month, day), QTime(0, 0))); };
    ASSERT_EQ(ChartMs(midnight(4, 1)) - ChartMs(midnight(3, 31)), 23 * 3600000.0) << "time zone data (tzdata) missing";
    for (const auto &[month, day] : {std::pair{3, 30}, std::pair{10, 26}}) {
        std::vector<THistoryRow> rows;
        for (int k = 0; k < 3 * 72; ++k) {  // three days, every 20 minutes of the wall clock
            THistoryRow r;
            r.QueryDateTime = midnight(month, day) + k / 72.0;
            r.Balance = k;
            rows.push_back(r);
        }
        THistoryTable t;
        t.Build(NewestFirst(rows), {});
        const TDynamicsData d = DynamicsData(t, 3);
        ASSERT_EQ(d.Series[dsBalance].size(), qsizetype(rows.size()));
        for (size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(d.Series[dsBalance][qsizetype(k)].x(), ChartMs(rows[k].QueryDateTime)) << month << "/" << k;
    }
}

TEST(HistoryCharts, SpendingCountsFallsNotTopUps) {
    const QStringList phones = {u"a"_s, u"b"_s, u"c"_s};
    std::vector<TBalancePoint> points = {
        {u"a"_s, 1, 100}, {u"b"_s, 1, -50}, {u"a"_s, 2, 90}, {u"a"_s, 3, 120}, {u"b"_s, 2, -50},
        {u"a"_s, 4, 100}, {u"x"_s, 4, 10},  {u"x"_s, 5, 1},
    };
    const std::vector<double> spent = SpendingPerPhone(points, phones);
    EXPECT_EQ(spent, (std::vector<double>{30, 0, 0}));  // b starts negative and stays: nothing spent
}

// --- the window -------------------------------------------------------------------------------

class HistoryWindow : public ::testing::Test {
protected:
    THistoryWorld world;
    TDialogAnswers answers;

    // Phone 1: two requests a day for ten days (9:00 and 18:00), spending 5 a day, 100 topped up
// on the 6th: 200, 198, 195, …, 178 on the 5th, 275 on the 6th, …, 253 on the 10th at 18:00.
// Phone 2: one request. The clock then stands at 10.03 20:00.
    void TenDays() {
        double balance = 200;
        for (int day = 1; day <= 10; ++day) {
            if (day == 6) balance += 100;
            world.Request(1, At(day, 9), balance, 300 - day * 10);
            balance -= 2;
            world.Request(1, At(day, 18), balance, 300 - day * 10 - 5);
            balance -= 3;
        }
        world.Request(2, At(10, 12), 50);
        world.clock.Set(At(10, 20));
    }
    int RowsInStore() {
        const QString name = u"vl_count"_s;
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(cPathToHistoryBase());
            db.open();
        }
        QSqlQuery q(QSqlDatabase::database(name));
        q.exec(u"select count(*) from Phones"_s);
        return q.next() ? q.value(0).toInt() : -1;
    }
};

TEST_F(HistoryWindow, FillsTheTableForPeriodsAndWarnsWithoutRows) {
    TenDays();
    TfrmHistoryPhone w(OptionsIni());
    w.FillInfo(1, THistoryPeriod::LastRequests, false, 50);
    EXPECT_EQ(w.Table().RowCount(), 20);
    EXPECT_EQ(w.Grid()->model()->rowCount(), 20);
    EXPECT_EQ(w.HeaderText(), u"Телефон (916) 123-4567 (Дача)   Последние 50 запросов"_s);
    EXPECT_EQ(w.Table().Cell(0, hcBalance), u"253"_s);  // the newest first

    w.FillInfo(1, THistoryPeriod::LastRequests, true, 5);
    EXPECT_EQ(w.Table().RowCount(), 3);  // five rows over three days, one per day

    // The last 3 days from 10.03 20:00: the 8th, 9th and 10th.
    w.FillInfo(1, THistoryPeriod::LastDays, false, 3);
    EXPECT_EQ(w.Table().RowCount(), 6);
    EXPECT_TRUE(w.HeaderText().endsWith(u"   Последние 3 дней"_s));

    w.FillInfo(1, THistoryPeriod::All, false, 0);
    EXPECT_EQ(w.Table().RowCount(), 20);
    EXPECT_TRUE(w.HeaderText().endsWith(u"   Полная история"_s));
    // The grid shows only the columns with data, the balance header first among the figures.
    const QAbstractItemModel *m = w.Grid()->model();
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), u"Баланс"_s);
    EXPECT_EQ(m->columnCount(), w.Table().VisibleColumns().size());

    ASSERT_TRUE(answers.Messages.isEmpty());
    w.FillInfo(3, THistoryPeriod::All, false, 0);  // never stored
    EXPECT_EQ(answers.Messages, QStringList{u"История по выбранному телефону не найдена!"_s});
    EXPECT_EQ(w.Table().RowCount(), 0);
    EXPECT_EQ(w.Grid()->model()->rowCount(), 0);
}

// After the whole history has been read once, the other periods are taken from it: each must
// show exactly what its own statement gives in a window that has read nothing yet (rows,
// order of equal moments, hidden columns, the averages recomputed over the period's rows).
TEST_F(HistoryWindow, PeriodsOfAHistoryReadOnceShowWhatTheirStatementsGive) {
    TenDays();
    world.Request(1, At(10, 19), 251);  // two readings at one moment: the later stored comes first
    world.Request(1, At(10, 19), 250);
    // Now is the moment of the last two readings: the last 0 days start exactly at it and hold
    // no row (the period takes the moments after its start).
    world.clock.Set(At(10, 19));
    TfrmHistoryPhone w(OptionsIni());
    w.FillInfo(1, THistoryPeriod::All, false, 0);
    ASSERT_EQ(w.Table().RowCount(), 22);

    struct TCase {
        THistoryPeriod period;
        int count;
        bool onlyLastPerDay;
        int rows;
    };
    const TCase cases[] = {
        {THistoryPeriod::LastDays, 3, false, 8},       {THistoryPeriod::LastDays, 3, true, 3},
        {THistoryPeriod::LastDays, 1, false, 4},       {THistoryPeriod::LastDays, 8, false, 18},
        {THistoryPeriod::LastDays, 0, false, 0},       {THistoryPeriod::LastRequests, 5, false, 5},
        {THistoryPeriod::LastRequests, 1, false, 1},   {THistoryPeriod::LastRequests, 30, true, 10},
        {THistoryPeriod::All, 0, true, 10},            {THistoryPeriod::All, 0, false, 22},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << int(c.period) << ", count " << c.count << ", one per day "
                                        << c.onlyLastPerDay);
        answers.Messages.clear();
        w.FillInfo(1, c.period, c.onlyLastPerDay, c.count);
        const QStringList held = answers.Messages;
        TfrmHistoryPhone fresh(OptionsIni());
        answers.Messages.clear();
        fresh.FillInfo(1, c.period, c.onlyLastPerDay, c.count);
        EXPECT_EQ(held, answers.Messages);  // the warning of an empty period in both or in neither
        const THistoryTable &a = w.Table(), &b = fresh.Table();
        EXPECT_EQ(a.RowCount(), c.rows);
        ASSERT_EQ(a.RowCount(), b.RowCount());
        EXPECT_EQ(a.VisibleColumns(), b.VisibleColumns());
        for (int r = 0; r < a.RowCount(); ++r) {
            EXPECT_EQ(a.NN(r), b.NN(r)) << "row " << r;
            for (int col = 0; col < hcColumnCount; ++col)
                EXPECT_EQ(a.Cell(r, col).toStdString(), b.Cell(r, col).toStdString()) << "row " << r << ", column " << col;
        }
        EXPECT_EQ(w.Grid()->model()->rowCount(), c.rows);
    }
}

// Rows the store writes while the window is open, and rows deleted in it, show after a change
// of the period without reopening the window.
TEST_F(HistoryWindow, RowsStoredOrDeletedWhileOpenShowAfterAPeriodChange) {
    TenDays();
    TfrmHistoryPhone w(OptionsIni());
    w.rbShowAll->setChecked(true);
    w.ShowPage(TfrmHistoryPhone::pgTable);
    ASSERT_EQ(w.Table().RowCount(), 20);

    world.Request(1, At(10, 21), 240);  // a request cycle of the running program
    auto lastDays = [&w](const QString &days) {
        w.rbShowLastDays->setChecked(true);
        w.edLastDays->setText(days);
        Q_EMIT w.edLastDays->textEdited(days);
        w.ShowPage(TfrmHistoryPhone::pgTable);
    };
    lastDays(u"3"_s);
    EXPECT_EQ(w.Table().RowCount(), 7);
    EXPECT_EQ(w.Table().Cell(0, hcBalance), u"240"_s);
    w.rbShowAll->setChecked(true);
    w.ShowPage(TfrmHistoryPhone::pgDynamics);
    EXPECT_EQ(w.Table().RowCount(), 21);
    EXPECT_EQ(qobject_cast<QLineSeries *>(w.Chart(TfrmHistoryPhone::pgDynamics)->series().first())->count(), 10);

    w.ShowPage(TfrmHistoryPhone::pgTable);
    w.DeleteRow(0);
    EXPECT_EQ(w.Table().RowCount(), 20);
    lastDays(u"2"_s);
    EXPECT_EQ(w.Table().RowCount(), 4);
    EXPECT_EQ(w.Table().Cell(0, hcBalance), u"253"_s);
}

TEST_F(HistoryWindow, DeletingARowRemovesItFromStoreAndTable) {
    TenDays();
    TfrmHistoryPhone w(OptionsIni());
    w.FillInfo(1, THistoryPeriod::All, false, 0);
    w.rbShowAll->setChecked(true);
    const qint64 nn = w.Table().NN(1);
    const int before = RowsInStore();
    w.DeleteRow(1);
    EXPECT_EQ(RowsInStore(), before - 1);
    EXPECT_EQ(w.Table().RowCount(), 19);
    for (int r = 0; r < w.Table().RowCount(); ++r) EXPECT_NE(w.Table().NN(r), nn);
    EXPECT_TRUE(w.PageNeedsReload(TfrmHistoryPhone::pgDynamics));
}

TEST_F(HistoryWindow, CleanUpKeepsTheLastDaysAndCompacts) {
    TenDays();
    TfrmHistoryPhone w(OptionsIni());
    w.rbKeepDays->setChecked(true);
    w.edKeepDays->setText(u"0"_s);
    w.CleanDatabase();
    EXPECT_EQ(answers.Messages, QStringList{u"Неверное значение \"дней\"!"_s});
    EXPECT_EQ(RowsInStore(), 21);

    answers.Messages.clear();
    answers.Yes = false;
    w.edKeepDays->setText(u"3"_s);
    w.CleanDatabase();
    EXPECT_EQ(answers.Messages.size(), 1);
    EXPECT_EQ(answers.Messages[0],
              u"В истории баланса будут оставлены данные только за последние 3 дней. Продолжить?"_s);
    EXPECT_EQ(RowsInStore(), 21);  // declined: nothing deleted

    answers.Messages.clear();
    answers.Yes = true;
    w.CleanDatabase();
    // Now is 10.03 20:00: the rows after 07.03 20:00 stay (the 8th, 9th, 10th and phone 2's row).
    EXPECT_EQ(RowsInStore(), 7);
    ASSERT_EQ(answers.Messages.size(), 2);
    EXPECT_TRUE(answers.Messages[1].startsWith(u"База данных очищена. Освобождено "_s)) << answers.Messages[1].toStdString();
    EXPECT_TRUE(answers.Messages[1].endsWith(u" байт"_s));
    // The window goes on working with its new query object.
    w.FillInfo(1, THistoryPeriod::All, false, 0);
    EXPECT_EQ(w.Table().RowCount(), 6);

    answers.Messages.clear();
    w.rbDeleteAll->setChecked(true);
    w.CleanDatabase();
    EXPECT_EQ(answers.Messages.first(), u"Будут удалены ВСЕ данные из истории баланса. Продолжить?"_s);
    EXPECT_EQ(RowsInStore(), 0);
}

TEST_F(HistoryWindow, OptionsAreRememberedInTheSettingsFile) {
    TenDays();
    {
        TfrmHistoryPhone w(OptionsIni());
        EXPECT_TRUE(w.rbShowLastRequest->isChecked());  // the default period
        EXPECT_TRUE(w.rbRealAverageCalc->isChecked());
        EXPECT_EQ(w.edLastDays->text(), u"2"_s);
        w.rbShowLastDays->setChecked(true);
        w.edLastDays->setText(u"5"_s);
        w.cbShowOnlyLastPerDay->setChecked(true);
        w.rbRealAverageFromBase->setChecked(true);
        w.edRealAverageDays->setText(u"14"_s);
        w.rbDaysMinutes->setChecked(true);
        w.close();
    }
    const TIniFile &ini = OptionsIni();
    EXPECT_EQ(ini.ReadString(u"History Form"_s, u"Period"_s, {}), u"ShowLastDays"_s);
    EXPECT_EQ(ini.ReadString(u"History Form"_s, u"edLastDays"_s, {}), u"5"_s);
    EXPECT_TRUE(ini.ReadBool(u"History Form"_s, u"ShowOnlyLastPerDay"_s, false));
    EXPECT_FALSE(ini.ReadBool(u"History Form"_s, u"CalcRealAverage"_s, true));
    EXPECT_EQ(ini.ReadInteger(u"History Form"_s, u"RealAverageDays"_s, 0), 14);
    EXPECT_TRUE(ini.ReadBool(u"History Form"_s, u"Days_Minutes"_s, false));
    EXPECT_TRUE(ini.ValueExists(u"History Form"_s, u"Width"_s));

    TfrmHistoryPhone again(OptionsIni());
    EXPECT_TRUE(again.rbShowLastDays->isChecked());
    EXPECT_EQ(again.edLastDays->text(), u"5"_s);
    EXPECT_TRUE(again.cbShowOnlyLastPerDay->isChecked());
    EXPECT_TRUE(again.rbDaysMinutes->isChecked());
    // The settings page's period drives the table.
    again.ShowHistoryForPhone(1);
    EXPECT_EQ(again.Table().RowCount(), 5);  // one per day over the last 5 days (6th to 10th)
}

TEST_F(HistoryWindow, PagesReloadAfterAChangeAndChartsShowTheTable) {
    TenDays();
    TfrmHistoryPhone w(OptionsIni());
    w.FillInfo(1, THistoryPeriod::All, false, 0);
    w.ShowPage(TfrmHistoryPhone::pgDynamics);
    QChart *dyn = w.Chart(TfrmHistoryPhone::pgDynamics);
    auto *balance = qobject_cast<QLineSeries *>(dyn->series().first());
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->name(), u"Баланс"_s);
    EXPECT_EQ(balance->count(), 10);  // ten days: one point per day
    EXPECT_TRUE(balance->isVisible());
    EXPECT_FALSE(dyn->series()[1]->isVisible());  // only the balance series at first

    w.ShowPage(TfrmHistoryPhone::pgPerDay);
    auto *bars = qobject_cast<QBarSeries *>(w.Chart(TfrmHistoryPhone::pgPerDay)->series().first());
    ASSERT_NE(bars, nullptr);
    QBarSet *set = bars->barSets().first();
    ASSERT_EQ(set->count(), 9);
    EXPECT_EQ(set->at(0), 5);
    EXPECT_EQ(set->at(4), 0);  // the top-up day

    // A changed setting reloads the table the next time a page of the phone is shown.
    w.rbShowLastDays->setChecked(true);
    w.edLastDays->setText(u"3"_s);
    Q_EMIT w.edLastDays->textEdited(u"3"_s);
    EXPECT_TRUE(w.PageNeedsReload(TfrmHistoryPhone::pgTable));
    w.ShowPage(TfrmHistoryPhone::pgDynamics);
    EXPECT_EQ(w.Table().RowCount(), 6);
    balance = qobject_cast<QLineSeries *>(w.Chart(TfrmHistoryPhone::pgDynamics)->series().first());
    EXPECT_EQ(balance->count(), 6);  // five days or fewer: every row

    // Another phone from the list reloads the page in view.
    w.PhoneButton(2)->click();
    EXPECT_EQ(w.Slot(), 2);
    EXPECT_EQ(w.Table().RowCount(), 1);

    // All phones: the current balance of every requested phone, the spending over the period.
    w.ShowPage(TfrmHistoryPhone::pgCurrent);
    auto *current = qobject_cast<QBarSeries *>(w.Chart(TfrmHistoryPhone::pgCurrent)->series().first());
    ASSERT_EQ(current->barSets().first()->count(), 2);  // phone 3 never requested
    EXPECT_EQ(current->barSets().first()->at(0), 253);
    w.rbShowAll->setChecked(true);
    w.ShowPage(TfrmHistoryPhone::pgPeriod);
    auto *spent = qobject_cast<QBarSeries *>(w.Chart(TfrmHistoryPhone::pgPeriod)->series().first());
    ASSERT_EQ(spent->barSets().first()->count(), 3);
    EXPECT_EQ(spent->barSets().first()->at(0), 44);  // 200 → 178, then 275 → 253: the top-up not counted
    EXPECT_EQ(spent->barSets().first()->at(1), 0);
    w.SetPeriodAsPie(true);
    auto *pie = qobject_cast<QPieSeries *>(w.Chart(TfrmHistoryPhone::pgPeriod)->series().first());
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->count(), 1);  // only phones that spent something
    EXPECT_EQ(pie->slices().first()->label(), u"(916) 123-4567 (Дача)"_s);
}

// A short period with far more readings than the chart has pixel columns: the lines get
// only the points that draw them, and the picture is the one all points give. With the
// values written at the points, every point is there.
TEST_F(HistoryWindow, DenseLinesAreDrawnFromFewerPointsWithTheSamePicture) {
    const int rows = 6000;  // two days, one reading every 28.8 seconds
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"dense_fill"_s);
        db.setDatabaseName(cPathToHistoryBase());
        ASSERT_TRUE(db.open());
        db.transaction();
        QSqlQuery q(db);
        q.prepare(u"insert into Phones (PhoneNumber, QueryDateTime, Balance, Minutes) values (?, ?, ?, ?)"_s);
        for (int i = 0; i < rows; ++i) {
            q.addBindValue(UserPhone(1));
            q.addBindValue(DateTimeFromQt(At(1, 0)) + i * 28.8 / 86400.0);
            q.addBindValue(40 * std::sin(i / 90.0) - 5 + ((i * 7919) % 13 - 6));  // below 0 half of the time
            q.addBindValue(300 - i % 97);
            ASSERT_TRUE(q.exec());
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(u"dense_fill"_s);
    world.clock.Set(At(3, 0));

    TfrmHistoryPhone w(OptionsIni());
    w.resize(800, 450);
    w.show();
    w.FillInfo(1, THistoryPeriod::All, false, 0);
    w.ShowPage(TfrmHistoryPhone::pgDynamics);
    QApplication::processEvents();  // laid out with its axes
    QChartView *view = w.ChartView(TfrmHistoryPhone::pgDynamics);
    QChart *chart = w.Chart(TfrmHistoryPhone::pgDynamics);
    auto *balance = qobject_cast<QLineSeries *>(chart->series().first());
    QScatterSeries *negative = nullptr;
    for (QAbstractSeries *s : chart->series())
        if (auto *sc = qobject_cast<QScatterSeries *>(s)) negative = sc;
    ASSERT_TRUE(balance && negative);

    // Every point, as the chart would hold them without fitting.
    const TDynamicsData all = DynamicsData(w.Table(), 2);
    ASSERT_EQ(all.Series[dsBalance].size(), rows);
    QList<QPointF> below;
    for (const QPointF &p : all.Series[dsBalance])
        if (p.y() < 0) below << p;
    const int columns = int(chart->plotArea().width()) + 1;
    ASSERT_GT(below.size(), 4 * columns);
    EXPECT_LE(balance->count(), 4 * columns + 2);
    EXPECT_GT(balance->count(), columns);
    EXPECT_LT(negative->count(), below.size());

    // The values written at the points: all of them are there.
    QAction *labels = w.findChild<QAction *>(u"actLabels%1"_s.arg(int(TfrmHistoryPhone::pgDynamics)));
    ASSERT_NE(labels, nullptr);
    labels->setChecked(true);
    EXPECT_EQ(balance->count(), rows);
    EXPECT_EQ(negative->count(), below.size());
    labels->setChecked(false);
    EXPECT_LE(balance->count(), 4 * columns + 2);

    // The same picture as from all points, but for the shading of the lines' edges: no pixel is
    // drawn plainly in one and left blank in the other unless the other draws plainly beside it.
    auto ink = [](const QImage &im, int x, int y) {
        const QRgb c = im.pixel(x, y);
        return 765 - qRed(c) - qGreen(c) - qBlue(c);
    };
    auto drawnBeside = [&](const QImage &im, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (im.rect().contains(x + dx, y + dy) && ink(im, x + dx, y + dy) > 255) return true;
        return false;
    };
    auto samePicture = [&] {
        const QImage fitted = view->grab().toImage();
        balance->replace(all.Series[dsBalance]);
        negative->replace(below);
        const QImage whole = view->grab().toImage();
        ASSERT_EQ(fitted.size(), whole.size());
        int shaded = 0, lost = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                if (fitted.pixel(x, y) != whole.pixel(x, y)) ++shaded;
                const int a = ink(fitted, x, y), b = ink(whole, x, y);
                if ((a > 255 && b < 60 && !drawnBeside(whole, x, y)) ||
                    (b > 255 && a < 60 && !drawnBeside(fitted, x, y)))
                    ++lost;
            }
        EXPECT_EQ(lost, 0);
        EXPECT_LT(shaded, whole.width() * whole.height() / 20) << shaded;
    };
    samePicture();

    // Zoomed into the middle: the points of that stretch are fitted to the plot anew.
    const QRectF area = chart->plotArea();
    chart->zoomIn(QRectF(area.left() + area.width() / 4, area.top(), area.width() / 2, area.height()));
    EXPECT_LE(balance->count(), 4 * columns + 2);
    EXPECT_GT(balance->count(), columns);
    samePicture();
}

TEST_F(HistoryWindow, TableExportToSpreadsheetAndText) {
    TenDays();
    TfrmHistoryPhone w(OptionsIni());
    w.FillInfo(1, THistoryPeriod::LastRequests, false, 4);
    QTemporaryDir out;
    answers.SaveAs = out.filePath(u"история дача"_s);
    w.ExportTable();
    EXPECT_EQ(QFileInfo(answers.ProposedName).fileName(), u"(916) 123-4567 (Дача).xlsx"_s);
    const QString xlsx = answers.SaveAs + u".xlsx"_s;
    ASSERT_TRUE(QFileInfo::exists(xlsx));
    EXPECT_EQ(answers.Messages.last(), u"История успешно сохранена. Открыть файл?"_s);
    ASSERT_EQ(answers.Opened.size(), 1);
    EXPECT_EQ(answers.Opened.first().toLocalFile(), xlsx);

    const QList<QStringList> cells = SpreadsheetCells(xlsx);
    ASSERT_EQ(cells.size(), 5);
    const QStringList header = cells[0];
    EXPECT_EQ(header.mid(0, 3), (QStringList{u"Дата"_s, u"Время"_s, u"Баланс"_s}));
    EXPECT_EQ(cells[1].mid(0, 3), (QStringList{u"10.03.2024"_s, u"18:00:00"_s, u"253"_s}));
    EXPECT_EQ(cells[2].mid(0, 3), (QStringList{QString(), u"09:00:00"_s, u"255"_s}));
    EXPECT_EQ(cells[3].mid(0, 3), (QStringList{u"09.03.2024"_s, u"18:00:00"_s, u"258"_s}));
    const int plan = int(header.indexOf(u"Тариф. план"_s));
    ASSERT_GE(plan, 0);
    EXPECT_EQ(cells[1][plan], u"Всё включено"_s);
    EXPECT_EQ(cells[2][plan], QString());

    // The text type: one line per grid row, tab-separated, in the program's 8-bit encoding.
    answers.SaveAs = out.filePath(u"история.xlsx"_s);
    answers.SaveFilter = u"Текст (*.txt)"_s;
    answers.Messages.clear();
    w.ExportTable();
    QString text;
    ASSERT_TRUE(ReadCp1251File(out.filePath(u"история.txt"_s), text));
    const QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
    EXPECT_EQ(lines, HistoryTableText(w.Table()));
    EXPECT_EQ(lines.size(), 5);

    // An existing file is replaced only when the user agrees.
    answers.Yes = false;
    answers.Messages.clear();
    w.ExportTable();
    EXPECT_EQ(answers.Messages,
              QStringList{u"Файл \""_s + out.filePath(u"история.txt"_s) + u"\" существует! Перезаписать?"_s});
}
