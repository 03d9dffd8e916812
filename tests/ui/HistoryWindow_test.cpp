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
    t.Build({r, older, oldest}, {});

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
