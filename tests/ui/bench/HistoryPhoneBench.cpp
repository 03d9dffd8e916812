// Speed of the history window with 50 000 stored rows of one phone (not a unit test):
//   bench_historyphone
// Prints the median of five runs: opening the window with the whole history in the table,
// and the redraw of the dynamics chart after the period is changed on the settings page.
#include "../HistoryWindowFixture.h"
#include "HistoryPhone.h"
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QXYSeries>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <algorithm>
#include <clocale>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace history_fixture;

static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    THistoryWorld world;
    const int rows = 50000;
    {
        // 50 000 rows of phone 1 over 500 days, 100 a day, as the store writes them.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench_fill"_s);
        db.setDatabaseName(cPathToHistoryBase());
        db.open();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(u"insert into Phones (PhoneNumber, QueryDateTime, Balance, Minutes, SpendBalance, RealAverage, "
                  u"MinAverage, BalDelta, BalDeltaQuery, NoChangeDays, CalcTurnOff, TarifPlan, UserName, LicSchet) "
                  u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        const TDateTime start = EncodeDateTime(2023, 1, 1, 0, 0, 0);
        for (int i = 0; i < rows; ++i) {
            const double balance = 500 - (i % 3000) * 0.15;
            q.addBindValue(UserPhone(1));
            q.addBindValue(start + i / 100.0);
            q.addBindValue(balance);
            q.addBindValue(300 - (i % 200));
            q.addBindValue(12.5);
            q.addBindValue(15.0);
            q.addBindValue(2.5);
            q.addBindValue(-1.5);
            q.addBindValue(-0.15);
            q.addBindValue(0);
            q.addBindValue(int(balance / 15));
            q.addBindValue(u"Всё включено"_s);
            q.addBindValue(u"Иванов Иван"_s);
            q.addBindValue(u"123456789"_s);
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(u"bench_fill"_s);
    world.clock.Set(DateTimeToQt(EncodeDateTime(2023, 1, 1, 0, 0, 0) + rows / 100.0));

    std::vector<double> open, redraw30, redrawAll, query, build;
    for (int run = 0; run < 3; ++run) {
        THistoryQuery hq;
        QElapsedTimer t;
        t.start();
        std::vector<THistoryRow> all = hq.PhoneRows(UserPhone(1), THistoryPeriod::All, 0);
        query.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        THistoryTable table;
        table.Build(std::move(all), {.RecalcAverage = true, .AverageDays = 7});
        build.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("reading 50 000 rows: median %.0f ms; building the table: median %.0f ms\n", Median(query),
                Median(build));
    int tableRows = 0, points = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        auto *w = new TfrmHistoryPhone(OptionsIni());
        w->FillInfo(1, THistoryPeriod::All, false, 0);
        w->ShowPage(TfrmHistoryPhone::pgTable);
        w->show();
        QApplication::processEvents();
        w->grab();  // painted once
        open.push_back(double(t.nsecsElapsed()) / 1e6);
        tableRows = w->Grid()->model()->rowCount();

        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        QApplication::processEvents();
        // The period changed on the settings page: last 30 days, then the whole history.
        t.restart();
        w->rbShowLastDays->setChecked(true);
        w->edLastDays->setText(u"30"_s);
        Q_EMIT w->edLastDays->textEdited(u"30"_s);
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        w->ChartView(TfrmHistoryPhone::pgDynamics)->grab();
        redraw30.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        w->rbShowAll->setChecked(true);
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        w->ChartView(TfrmHistoryPhone::pgDynamics)->grab();
        redrawAll.push_back(double(t.nsecsElapsed()) / 1e6);
        points = int(static_cast<QXYSeries *>(w->Chart(TfrmHistoryPhone::pgDynamics)->series().first())->count());
        w->close();
        delete w;
    }
    std::printf("rows in the table: %d, points on the chart (whole history): %d\n", tableRows, points);
    std::printf("open with the whole history (50 000 rows): median %.0f ms\n", Median(open));
    std::printf("redraw after a period change, last 30 days (3 000 rows): median %.0f ms\n", Median(redraw30));
    std::printf("redraw after a period change, whole history (50 000 rows): median %.0f ms\n", Median(redrawAll));
    return 0;
}
