// Speed of the history window with 50 000 stored rows of one phone (not a unit test):
//   bench_historyphone [--dense]
// Prints the median of five runs of each step: opening the window with the whole history in
// the table, and the redraw of the dynamics chart after the period is changed on the settings
// page, once in a window opened with the whole history (its rows are read already) and once
// in a window opened with the last 50 requests (the rows of the new period are read then).
// Each figure is given as wall-clock time and as the CPU time of the program's thread, which a
// busy machine changes much less; with BENCH_FAULTS set every step also prints its page
// faults, BENCH_RUNS sets the number of runs. The steps are functions of their own (one per
// scenario), so that a run under "valgrind --tool=callgrind" gives the instructions of each.
// The rows lie 100 a day over 500 days; with --dense 10 000 a day over 5 days, where the
// dynamics chart plots every row.
#include "../HistoryWindowFixture.h"
#include "HistoryPhone.h"
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QXYSeries>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace history_fixture;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of this thread in milliseconds.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long PageFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// The wall-clock and CPU times of one step over the runs.
struct TStep {
    const char *name;
    std::vector<double> wall, cpu;
    template <typename F>
    auto Time(F &&step) {
        QElapsedTimer t;
        t.start();
        const double c = CpuMs();
        const long faults = PageFaults();
        auto result = step();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(CpuMs() - c);
        if (qEnvironmentVariableIsSet("BENCH_FAULTS"))
            std::printf("  %s: %.0f ms, CPU %.0f ms, page faults %ld\n", name, wall.back(), cpu.back(),
                        PageFaults() - faults);
        return result;
    }
    void Print() const {
        std::printf("%s: median %.0f ms (CPU %.0f ms); the first run %.0f ms (CPU %.0f ms)\n", name, Median(wall),
                    Median(cpu), wall.front(), cpu.front());
    }
};

void FillHistory(int rows, double perDay) {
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
        q.addBindValue(start + i / perDay);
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
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"bench_fill"_s);
}

// --- the steps ---------------------------------------------------------------------------------

// Written by each scenario's step, so that the compiler keeps one function per scenario.
volatile int g_scenario = 0;

[[gnu::noinline]] int ReadWholeHistory() {
    THistoryQuery q;
    auto rows = q.PhoneRows(UserPhone(1), THistoryPeriod::All, 0);
    THistoryTable table;
    table.Build(std::move(rows), {.RecalcAverage = true, .AverageDays = 7});
    return table.RowCount();
}

// The window as the phones window opens it, painted once. Scenario 1: opened with the whole
// history; 2: with the last 50 requests.
template <int Scenario>
[[gnu::noinline]] TfrmHistoryPhone *OpenWindow(THistoryPeriod period, int count) {
    g_scenario = Scenario;
    auto *w = new TfrmHistoryPhone(OptionsIni());
    if (period == THistoryPeriod::LastRequests) w->rbShowLastRequest->setChecked(true);
    if (period == THistoryPeriod::All) w->rbShowAll->setChecked(true);
    w->FillInfo(1, period, false, count);
    w->ShowPage(TfrmHistoryPhone::pgTable);
    w->show();
    QApplication::processEvents();
    w->grab();
    return w;
}

// The settings page's period changed, then the dynamics chart shown and painted.
template <int Scenario>
[[gnu::noinline]] int ChangePeriodToLastDays(TfrmHistoryPhone *w, const QString &days) {
    g_scenario = Scenario;
    w->rbShowLastDays->setChecked(true);
    w->edLastDays->setText(days);
    Q_EMIT w->edLastDays->textEdited(days);
    w->ShowPage(TfrmHistoryPhone::pgDynamics);
    w->ChartView(TfrmHistoryPhone::pgDynamics)->grab();
    return w->Table().RowCount();
}

template <int Scenario>
[[gnu::noinline]] int ChangePeriodToWholeHistory(TfrmHistoryPhone *w) {
    g_scenario = Scenario;
    w->rbShowAll->setChecked(true);
    w->ShowPage(TfrmHistoryPhone::pgDynamics);
    w->ChartView(TfrmHistoryPhone::pgDynamics)->grab();
    return w->Table().RowCount();
}

[[gnu::noinline]] int ShowSpendingOfAllPhones(TfrmHistoryPhone *w) {
    w->ShowPage(TfrmHistoryPhone::pgPeriod);
    w->ChartView(TfrmHistoryPhone::pgPeriod)->grab();
    return 0;
}

int PointsOnTheChart(TfrmHistoryPhone *w) {
    return int(static_cast<QXYSeries *>(w->Chart(TfrmHistoryPhone::pgDynamics)->series().first())->count());
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const bool dense = argc > 1 && std::strcmp(argv[1], "--dense") == 0;
    const int rows = 50000;
    const double perDay = dense ? 10000 : 100;
    THistoryWorld world;
    FillHistory(rows, perDay);
    world.clock.Set(DateTimeToQt(EncodeDateTime(2023, 1, 1, 0, 0, 0) + rows / perDay));
    const QString lastDays = dense ? u"3"_s : u"30"_s;
    std::printf("%d rows of one phone, %.0f a day; the last days: %s\n", rows, perDay, qPrintable(lastDays));

    TStep read{"reading the whole history and building its table", {}, {}};
    for (int run = 0; run < 3; ++run) read.Time([] { return ReadWholeHistory(); });
    read.Print();

    TStep open{"open with the whole history", {}, {}}, toDays{"redraw after a period change to the last days", {}, {}},
        toAll{"redraw after a period change to the whole history", {}, {}};
    TStep openShort{"open with the last 50 requests", {}, {}},
        toDaysFresh{"  then redraw after a period change to the last days", {}, {}},
        toAllFresh{"  then redraw after a period change to the whole history", {}, {}},
        spending{"  then the spending of all phones over the whole history", {}, {}};
    int tableRows = 0, daysRows = 0, points = 0;
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qMax(1, qEnvironmentVariableIntValue("BENCH_RUNS")) : 5;
    for (int run = 0; run < runs; ++run) {
        TfrmHistoryPhone *w = open.Time([] { return OpenWindow<1>(THistoryPeriod::All, 0); });
        tableRows = w->Grid()->model()->rowCount();
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        QApplication::processEvents();
        daysRows = toDays.Time([&] { return ChangePeriodToLastDays<1>(w, lastDays); });
        toAll.Time([&] { return ChangePeriodToWholeHistory<1>(w); });
        points = PointsOnTheChart(w);
        w->close();
        delete w;

        w = openShort.Time([] { return OpenWindow<2>(THistoryPeriod::LastRequests, 50); });
        w->ShowPage(TfrmHistoryPhone::pgDynamics);
        QApplication::processEvents();
        toDaysFresh.Time([&] { return ChangePeriodToLastDays<2>(w, lastDays); });
        toAllFresh.Time([&] { return ChangePeriodToWholeHistory<2>(w); });
        spending.Time([&] { return ShowSpendingOfAllPhones(w); });
        w->close();
        delete w;
    }
    std::printf("rows in the table: %d (the last days: %d), points of the balance line (whole history): %d\n",
                tableRows, daysRows, points);
    for (const TStep *s : {&open, &toDays, &toAll, &openShort, &toDaysFresh, &toAllFresh, &spending}) s->Print();
    return 0;
}
