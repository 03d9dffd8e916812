// How long the settings dialog takes to open with all 1310 phone slots configured: the phone
// list loaded from its file by the program's loader, then the dialog built and shown.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/tests/settings_ui/bench_setup_open
#include "CustomOperators.h"
#include "MyTypes.h"
#include "Passw.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "TfrmSetup.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TempWorkDir work;
    unical_ChangeStaticOperators();
    CustomOperatorsAvailable();
    QString phones;
    // Builds one section per slot. Numbers are 916 followed by n padded to seven digits, so slot
    // 42 gets 9160000042, and each slot has its own encoded password.
    for (int n = 1; n <= PhoneSlotCount; ++n)
        phones += QStringLiteral("[Phone] #%1\r\nRegion=МтсЛК\r\nMonitor=TRUE\r\nNumber=916%2\r\nPassword=%3\r\n"
                                 "Alias=Телефон %1\r\n")
                      .arg(n)
                      .arg(n, 7, 10, QLatin1Char('0'))
                      .arg(EncodePass(QStringLiteral("pw%1").arg(n)));
    WriteCp1251FileAtomic(work.File(QStringLiteral("phones.ini")), phones);
    OpenOptionsIni(work.File(QStringLiteral("Options.ini")));
    LoadIniFile();
    QList<qint64> times;
    // Seven timed runs, each reloading the phone file and building a new dialog. After sorting,
    // times[3] is the median.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        LoadPhonesInfoFromIni(work.File(QStringLiteral("phones.ini")), PhoneSlotCount);
        TfrmSetup dlg(OptionsIni());
        dlg.show();
        // Processes pending events, so the work that show() queues is done before the time is
        // taken.
        app.processEvents();
        times << t.elapsed();
        // Cancelling closes the dialog without saving, so the next run starts from the same files.
        dlg.bnCancelClick();
    }
    std::sort(times.begin(), times.end());
    std::printf("Opening the settings dialog with %d configured phones (load phones.ini + build + show):\n"
                "  median %lld ms, best %lld ms, worst %lld ms over %lld runs\n",
                PhoneSlotCount, times[times.size() / 2], times.first(), times.last(), qint64(times.size()));
    return 0;
}
