// The running program wires every hook table at start: each step of a request cycle is
// either done by this build (live) or answered with "…: недоступно в этой сборке" (owed);
// nothing is left unset. Started as a user starts it: tray mode, then "QueryNow" and "Close"
// from a second start.
#include "ProcessSupport.h"
#include <QRegularExpression>
#include <iostream>

namespace {
enum TState { Live, Owed };
struct TStep {
    const char *Hook;  // table.entry as the start-up check names it
    TState State;
};

// Every hook of the program, the steps of a request cycle first. A later part of the
// program that does one of the owed steps turns its row to Live.
const TStep kSteps[] = {
    // one request cycle, in its order
    {"Scheduler.ProcessPlugins", Live},           // before-request plugins (kind 1)
    {"Scheduler.LoadPhonesInfoFromIni", Live},    // phones file reloaded when changed
    {"Scheduler.OperatorForSlot", Live},
    {"Scheduler.SettingsDialogOpen", Live},
    {"Scheduler.CreateBrowserForm", Live},
    {"Scheduler.RequestInfoForPhoneID", Live},
    {"Scheduler.BrowserFormExists", Live},
    {"Scheduler.DestroyBrowserForm", Live},
    {"Engine.StartTrayAnimation", Live},
    {"Engine.RefreshPhonesWindow", Live},
    {"Engine.HintStatus", Live},
    {"Engine.SetHintStatus", Live},
    {"Engine.StopTrayAnimation", Live},
    {"Engine.RestoreTrayIcon", Live},
    {"Parsers.ShowOperatorMessage", Live},
    {"Engine.PhonesWindowVisible", Live},         // the Far East service guide's captcha rule
    {"Scheduler.StopTrayAnimation", Live},
    {"Scheduler.ChangeTrayPhoneInfo", Live},
    {"Scheduler.SetInfoTrayTip", Live},
    {"Scheduler.RefreshPhonesWindow", Live},
    {"Scheduler.UpdateWindowOpen", Live},         // silent update check
    {"Scheduler.UpdateLastRequest", Live},
    {"Scheduler.RunSilentUpdateCheck", Live},
    {"Scheduler.SendBalanceInfoToMail", Live},    // mail report
    {"Scheduler.ProcessTimedPlugins", Live},      // time-of-day plugins
    {"Scheduler.RefreshContractsWindow", Live},   // contracts window
    {"Scheduler.ShowNoChangeAlert", Live},        // balance-unchanged alert
    // around the cycle
    {"Scheduler.HideTrayHint", Live},
    {"Scheduler.SetHintStatus", Live},
    {"Scheduler.RefreshTrayIcon", Live},
    {"Scheduler.PhonesWindowVisible", Live},
    {"Scheduler.BringApplicationToFront", Live},
    {"Scheduler.ApplyMenuStates", Live},
    {"Scheduler.TrimWorkingSet", Live},
    // settings loading and saving
    {"Settings.LoadPluginLists", Live},
    {"Settings.SavePluginLists", Live},
    {"Settings.ShowOnlySelectedChanged", Live},
    {"Settings.ReadAutostart", Live},
    {"Settings.WriteAutostart", Live},
    {"Settings.GulfstreamEnabledChanged", Live},
    {"Settings.ApplyEnableStates", Live},
    {"Settings.ConfigureWebServer", Live},
    {"Settings.AdjustForOperatorTable", Live},
    {"Settings.SendTestMail", Live},              // the mail page's test button
    {"PhoneRegion.ShortNameExists", Live},
    {"PhoneRegion.FirstShortName", Live},
    // tray menu
    {"Tray.ShowHidePhones", Live},
    {"Tray.QueryNow", Live},
    {"Tray.QueryBad", Live},
    {"Tray.StopRequest", Live},
    {"Tray.Setup", Live},
    {"Tray.Exit", Live},
    {"Tray.HintsAllowed", Live},
    {"Tray.About", Live},
    {"Tray.OpenSite", Live},
    {"Tray.CheckUpdate", Live},                   // interactive update check
    {"Tray.PluginEditor", Live},
    {"Tray.History", Live},
    // phones window menu
    {"PhonesWindow.RequestOne", Live},
    {"PhonesWindow.RequestFromHere", Live},
    {"PhonesWindow.StopRequest", Live},
    {"PhonesWindow.ShowHistory", Live},
    {"PhonesWindow.CanSendSms", Live},
    {"PhonesWindow.SendSms", Live},
    {"PhonesWindow.HasSignInRecipe", Live},
    {"PhonesWindow.GoToIssa", Live},
    {"PhonesWindow.ShowLoadedPages", Live},
    {"PhonesWindow.HasServicesList", Live},
    {"PhonesWindow.ShowServices", Live},
    {"PhonesWindow.ExportToExcel", Live},
    {"PhonesWindow.InfoPluginNames", Live},
    {"PhonesWindow.RunInfoPlugin", Live},
    {"PhonesWindow.ShowTrayMenu", Live},
    {"PhonesWindow.WriteSettingsFile", Live},
    {"PhonesWindow.Inform", Live},
    // what script plugins show
    {"Plugins.InfoWindowVisible", Live},
    {"Plugins.ShowMessage", Live},
    {"Plugins.ShowReport", Live},
    {"Plugins.ErrorBox", Live},
    {"Plugins.Warning", Live},
    // the settings dialog's calls
    {"SetupDialog.RedrawTray", Live},
    {"SetupDialog.ShowPhonesWindowCaption", Live},
    {"SetupDialog.StartPluginEditor", Live},
    {"SetupDialog.WebServerExists", Live},
    {"SetupDialog.RestoredFromBackup", Live},
};

QStringList ListAfter(const QString &log, const QString &prefix) {
    const QRegularExpression re(QRegularExpression::escape(prefix) + QStringLiteral("([^\r\n]*)"));
    const QRegularExpressionMatch m = re.match(log);
    return m.hasMatch() ? m.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts) : QStringList();
}
}  // namespace

TEST(Wiring, EveryHookIsLiveAndNoStepIsOwed) {
    ProcessWorkDir wd;
    // Automatic update checks are due; the update server is a port where nothing listens.
    const QString server = QStringLiteral("http://127.0.0.1:%1/").arg(FreePort());
    wd.Write(QStringLiteral("Options.ini"), QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n[Updates]\r\nAutoUpdate=1\r\n"
                                                           "Server=") + server + QStringLiteral("\r\n"));
    const QString exe = wd.OwnExe();
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, exe));
    ASSERT_TRUE(WaitFor([&] { return wd.Log().contains(QStringLiteral("Загрузка истории баланса")); }));
    // A cycle with no phones still runs its steps after the run (the update check among them).
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("QueryNow")}, nullptr, 30000, exe), 0);
    EXPECT_TRUE(WaitFor([&] {
        return wd.Log().contains(QStringLiteral("Проверка обновлений: ") + server + QStringLiteral("updates/Vellora.txt?r="));
    }));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("Close")}, nullptr, 30000, exe), 0);
    ASSERT_TRUE(p.waitForFinished(15000));

    const QString log = wd.Log();
    EXPECT_FALSE(log.contains(QStringLiteral("Не подключено"))) << log.toStdString();
    // Every step is wired to work of this build: no start-up line lists owed steps.
    const QStringList owed = ListAfter(log, QStringLiteral("Недоступно в этой сборке: "));
    EXPECT_FALSE(log.contains(QStringLiteral("недоступно в этой сборке"), Qt::CaseInsensitive)) << log.toStdString();
    QStringList known;
    std::cout << "Hook                                   state\n";
    for (const TStep &s : kSteps) {
        const QString hook = QString::fromUtf8(s.Hook);
        known << hook;
        const bool isOwed = owed.contains(hook);
        std::cout << "  " << s.Hook << std::string(std::max<int>(1, 38 - int(std::strlen(s.Hook))), ' ')
                  << (isOwed ? "owed" : "live") << '\n';
        EXPECT_EQ(isOwed, s.State == Owed) << s.Hook;
    }
    for (const QString &o : owed) EXPECT_TRUE(known.contains(o)) << "not in the table: " << o.toStdString();
}
