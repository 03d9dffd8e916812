// Draws the history window with each of its pages and the alert window into PNG files:
//   history_shots <folder>
#include "../HistoryWindowFixture.h"
#include "AlertMoreThenDays.h"
#include "HistoryPhone.h"
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLegendMarker>
#include <QRadioButton>
#include <QTableView>
#include <QTabWidget>
#include <clocale>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace history_fixture;

// Needs the output folder as its only argument; without it, prints usage and returns 2.
int main(int argc, char **argv) {
    // The offscreen platform is used unless one is already chosen, so the shots can be drawn
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sets C number formatting after QApplication is built, because on Unix QApplication takes the
    // C library locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_shots <folder>\n");
        return 2;
    }
    // The folder is not created here. If it is missing, each save fails and the line printed says
    // "could not write".
    const QDir out(QString::fromLocal8Bit(argv[1]));
    THistoryWorld world;
    // Three weeks of two phones: phone 1 spends about 6 a day with a top-up, phone 2 talks.
    double b1 = 180, b2 = 95;
    int min2 = 400;
    // Each of the 21 days has three requests per phone. Phone 1 loses 2 to 4 per request and gains
    // 300 on day 12. Phone 2 loses 1.5 per request except on days divisible by 4, and its minutes
    // drop by 4 to 8 each time.
    for (int day = 0; day < 21; ++day) {
        const QDate d = QDate(2024, 3, 1).addDays(day);
        if (day == 12) b1 += 300;
        for (int h : {9, 14, 20}) {
            world.Request(1, QDateTime(d, QTime(h, 5)), b1, 0);
            b1 -= 2 + (day % 3);
            world.Request(2, QDateTime(d, QTime(h, 30)), b2, min2);
            b2 -= day % 4 == 0 ? 0 : 1.5;
            min2 -= 4 + day % 5;
        }
    }
    // Phone 3 has a single request with a negative balance and no minutes argument.
    world.Request(3, QDateTime(QDate(2024, 3, 21), QTime(21, 0)), -12.4);
    // The clock is set one hour after the last request, so the day of the latest data counts as
    // today.
    world.clock.Set(QDateTime(QDate(2024, 3, 21), QTime(22, 0)));

    TfrmHistoryPhone w(OptionsIni());
    w.resize(1120, 620);
    // Phone 1 has 63 requests, so "the last 50" shows fewer rows than the whole history.
    w.FillInfo(1, THistoryPeriod::LastRequests, false, 50);
    w.show();
    // processEvents lets the page switch lay out and paint before the whole window is grabbed.
    auto shot = [&](int page, const QString &name) {
        w.ShowPage(page);
        QApplication::processEvents();
        const QString file = out.filePath(name);
        const bool ok = w.grab().save(file);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    };
    shot(TfrmHistoryPhone::pgTable, u"history-table.png"_s);
    shot(TfrmHistoryPhone::pgSettings, u"history-settings.png"_s);
    // The whole history is chosen before the dynamics page, so the chart covers all 21 days.
    w.rbShowAll->setChecked(true);
    w.ShowPage(TfrmHistoryPhone::pgDynamics);
    // The spending per day beside the balance.
    for (QLegendMarker *m : w.Chart(TfrmHistoryPhone::pgDynamics)->legend()->markers())
        if (m->label() == u"Ср. расход в день"_s) Q_EMIT m->clicked();
    // Emitting clicked on the legend marker with that label toggles the spending-per-day series
    // before the shot.
    shot(TfrmHistoryPhone::pgDynamics, u"history-dynamics.png"_s);
    // The labels action is found by its object name, actLabels followed by the page number. If it
    // is not found, the per-day shot is taken without labels.
    if (QAction *labels = w.findChild<QAction *>(u"actLabels%1"_s.arg(int(TfrmHistoryPhone::pgPerDay))))
        labels->setChecked(true);
    shot(TfrmHistoryPhone::pgPerDay, u"history-per-day.png"_s);
    shot(TfrmHistoryPhone::pgCurrent, u"history-current.png"_s);
    shot(TfrmHistoryPhone::pgPeriod, u"history-period-bars.png"_s);
    // The period page is shot twice: once as bars, then after switching to a pie.
    w.SetPeriodAsPie(true);
    shot(TfrmHistoryPhone::pgPeriod, u"history-period-pie.png"_s);
    shot(TfrmHistoryPhone::pgManagement, u"history-management.png"_s);
    w.close();

    TIniFile ini;
    // The alert is shown for two phones, each given with a number, a name and two counts.
    TfrmAlertMoreThenDays *alert = TfrmAlertMoreThenDays::ShowAlert(
        ini, {{u"9037654321"_s, u"Сын"_s, 3, 5}, {u"375291234567"_s, u"Минск"_s, 7, 9}});
    QApplication::processEvents();
    const QString file = out.filePath(u"alert-balance-unchanged.png"_s);
    const bool ok = alert->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    alert->close();
    return 0;
}
