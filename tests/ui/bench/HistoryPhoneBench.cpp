// Speed of the history window with 50 000 stored rows of one phone (not a unit test):
//   bench_historyphone
// Prints the median of five runs: opening the window with the whole history in the table,
// and the redraw of the dynamics chart after the period is changed on the settings page,
// once in a window opened with the whole history (its rows are read already) and once in a
// window opened with the last 50 requests (the rows of the new period are read then).
// Each figure is given as wall-clock time and as the CPU time of the program's thread, which
// a busy machine changes much less.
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
#include <ctime>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace history_fixture;

static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of this thread in milliseconds.
static double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall-clock and CPU time of one step.
struct TStopwatch {
    QElapsedTimer wall;
    double cpu = 0;
    TStopwatch() { restart(); }
    void restart() {
        wall.restart();
        cpu = CpuMs();
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        userMs = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
        faults = u.ru_minflt;
    }
    // Appends the elapsed wall and CPU milliseconds.
    void lap(std::vector<double> &wallMs, std::vector<double> &cpuMs) {
        wallMs.push_back(double(wall.nsecsElapsed()) / 1e6);
        cpuMs.push_back(CpuMs() - cpu);
        if (qEnvironmentVariableIsSet("BENCH_FAULTS")) {
            rusage u{};
            getrusage(RUSAGE_THREAD, &u);
            std::printf("  (%.0f ms, CPU %.0f ms, user %.0f ms, page faults %ld)\n", wallMs.back(), cpuMs.back(),
                        double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3 - userMs, u.ru_minflt - faults);
        }
        restart();
    }
    double userMs = 0;
    long faults = 0;
};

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

    std::vector<double> open, redraw30, redrawAll, query, build, fresh30, freshAll, period;
    std::vector<double> openCpu, redraw30Cpu, redrawAllCpu, queryCpu, buildCpu, fresh30Cpu, freshAllCpu, periodCpu;
    for (int run = 0; run < 3; ++run) {
        THistoryQuery hq;
        TStopwatch t;
        THistoryRows all = hq.PhoneRows(UserPhone(1), THistoryPeriod::All, 0);
        t.lap(query, queryCpu);
        THistoryTable table;
        table.Build(std::move(all), {.RecalcAverage = true, .AverageDays = 7});
        t.lap(build, buildCpu);
    }
    std::printf("reading 50 000 rows: median %.0f ms (CPU %.0f ms); building the table: median %.0f ms (CPU %.0f ms)\n",
                Median(query), Median(queryCpu), Median(build), Median(buildCpu));
    int tableRows = 0, points = 0;
    for (int run = 0; run < 5; ++run) {
        TStopwatch t;
        auto *w = new TfrmHistoryPhone(OptionsIni());
        w->FillInfo(1, THistoryPeriod::All, false, 0);
        w->ShowPage(TfrmHistoryPhone::pgTable);
        w->show();
        QApplication::processEvents();
        w->grab();  // painted once
        t.lap(open, openCpu);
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
        t.lap(redraw30, redraw30Cpu);
        w->rbShowAll->setChecked(true);
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        w->ChartView(TfrmHistoryPhone::pgDynamics)->grab();
        t.lap(redrawAll, redrawAllCpu);
        points = int(static_cast<QXYSeries *>(w->Chart(TfrmHistoryPhone::pgDynamics)->series().first())->count());
        w->close();
        delete w;

        // The same changes in a window opened with the last 50 requests.
        w = new TfrmHistoryPhone(OptionsIni());
        w->rbShowLastRequest->setChecked(true);
        w->FillInfo(1, THistoryPeriod::LastRequests, false, 50);
        w->show();
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        QApplication::processEvents();
        t.restart();
        w->rbShowLastDays->setChecked(true);
        w->edLastDays->setText(u"30"_s);
        Q_EMIT w->edLastDays->textEdited(u"30"_s);
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        w->ChartView(TfrmHistoryPhone::pgDynamics)->grab();
        t.lap(fresh30, fresh30Cpu);
        w->rbShowAll->setChecked(true);
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        w->ChartView(TfrmHistoryPhone::pgDynamics)->grab();
        t.lap(freshAll, freshAllCpu);
        // The spending of all phones over the whole history.
        w->ShowPage(TfrmHistoryPhone::pgPeriod);
        w->ChartView(TfrmHistoryPhone::pgPeriod)->grab();
        t.lap(period, periodCpu);
        w->close();
        delete w;
    }
    std::printf("rows in the table: %d, points on the chart (whole history): %d\n", tableRows, points);
    std::printf("open with the whole history (50 000 rows): median %.0f ms (CPU %.0f ms); the first in the "
                "process %.0f ms (CPU %.0f ms)\n",
                Median(open), Median(openCpu), open.front(), openCpu.front());
    std::printf("redraw after a period change, last 30 days (3 000 rows): median %.0f ms (CPU %.0f ms)\n",
                Median(redraw30), Median(redraw30Cpu));
    std::printf("redraw after a period change, whole history (50 000 rows): median %.0f ms (CPU %.0f ms)\n",
                Median(redrawAll), Median(redrawAllCpu));
    std::printf("the same in a window opened with the last 50 requests: last 30 days median %.0f ms (CPU %.0f ms), "
                "whole history median %.0f ms (CPU %.0f ms)\n",
                Median(fresh30), Median(fresh30Cpu), Median(freshAll), Median(freshAllCpu));
    std::printf("the spending of all phones over the whole history (page \"Все: расход за период\"): median %.0f ms "
                "(CPU %.0f ms)\n",
                Median(period), Median(periodCpu));
    return 0;
}
