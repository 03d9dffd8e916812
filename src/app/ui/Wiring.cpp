#include "Wiring.h"
#include "DesktopIntegration.h"
#include "TAboutBox.h"
#include "UserDialogs.h"
#include "CustomOperators.h"
#include "DemoMode.h"
#include "Errors.h"
#include "Globals.h"
#include "Main.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "StoreMDB.h"
#include "AlterTable.h"
#include "HistoryDb.h"
#include "TLogger.h"
#include "UnicalNames.h"
#include "WWWModule.h"
#include "CreateIcon.h"
#include "PhonesInfo.h"
#include "Gulfstream.h"
#include "ServicesPage.h"
#include "SmsRecipient.h"
#include "TfrmGulfstream.h"
#include "TfrmSendSMS.h"
#include "TfrmUslugiOn.h"
#include "AlertMoreThenDays.h"
#include "HistoryPhone.h"
#include "SaveIssaToExcel.h"
#include "SendMail.h"
#include "RequestSession.h"
#include "ServicesStore.h"
#include "SetupModel.h"
#include "TfrmWB.h"
#include "TrayIcon.h"
#include "TfrmOpenSetupProgress.h"
#include "TfrmSetup.h"
#include "SetupDialogHooks.h"
#include "ProxySettings.h"
#include "Scheduler.h"
#include "PhoneRecords.h"
#include "ParserHooks.h"
#include "MessageForm.h"
#include "EditorDialogs.h"
#include "PluginRegistry.h"
#include "PluginRoutines.h"
#include "uTJSPlugin.h"
#include "CheckUpdate.h"
#include "GoToIssa.h"
#include "TfrmCheckUpdate.h"
#include "TfrmGoToIssa.h"
#include "TfrmLoadedPages.h"
#include <QApplication>
#include <QMessageBox>
#include "common.h"
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <memory>

namespace {
std::unique_ptr<TdmWWW> g_www;
std::unique_ptr<TTrayIcon> g_tray;
QPointer<TfrmPhonesInfo> g_phones;
QPointer<TfrmGulfstream> g_contracts;  // the contracts window, while the service is on
std::unique_ptr<TfrmWB> g_wb;  // the request engine window of the phone being requested
QString g_trayTip;
TfrmMain *g_owner = nullptr;
bool g_setupOpen = false;  // the settings dialog is shown

// A failure of a side part is written to the log and the error journal; the program goes on.
template <typename F>
void Journalled(F &&work) {
    try {
        work();
    } catch (...) {
        const QString msg = ExceptionMessage(std::current_exception());
        Log(msg, true);
        try {
            AppendStringToFile(msg, ErrorsFilePath());
        } catch (...) {
        }
    }
}

// The phones file names plugin operators by their short names: their list comes first.
void LoadPhonesFile() {
    Journalled([] { LoadPlugins_Operators(); });
    LoadPhonesInfoFromIni(PhonesFilePath(), PhoneSlotCount);
}
}  // namespace

// "Plugins.ini" is read with the other plugin lists when the settings are loaded.
void OpenSideIniFiles() { OpenServicesStore(WorkDir() + ServicesStoreFileName); }

void CloseSideIniFiles() { CloseServicesStore(); }

void InitHistory(bool notInThisRun) {
    if (notInThisRun) InitHistoryStore(true);
    else InitHistoryStore();  // [Additional] "BanUseDataBase" decides
}

void ConvertHistoryDatabase() {
    if (!HistoryStoreEnabled()) return;
    // The connection string names the database (the default one resolves the file); no
    // file is made in the work folder for a history kept on a server.
    AlterTablePhonesIfNeed(QString(), cHistoryConnectionString2());
}

void CreateHistoryStore() {
    if (HistoryStoreEnabled()) CreateMdbStore();
}

void DestroyHistoryStore() { DestroyMdbStore(); }

void LoadHistory(TScheduler &scheduler) {
    if (TmdbStore *store = MdbStore()) store->LoadHistoryInformation();
    if (g_phones) g_phones->CreateGreed();
    if (g_tray) {
        g_tray->SetStartingUp(false);
        g_tray->ChangeTrayPhoneInfo();
        g_tray->SetInfoTrayTip();
    }
    // The menus as they stand after loading: the retry item only with a phone to retry.
    scheduler.SetEnabledForAllMenus(true);
}

void LoadOperators() {
    // The built-in table and the entries this edition offers (without them no phone of a
    // built-in operator is found, and none is asked).
    unical_ChangeStaticOperators();
    CustomOperatorsAvailable();
    TPhoneRegionHooks hooks;
    hooks.ShortNameExists = [](const QString &shortName) { return ShortNameExists(shortName); };
    hooks.FirstShortName = [] {
        const TIssaUrlInfoArray &list = OperatorList();
        return list.isEmpty() ? QString() : list.first()->ShortName;
    };
    SetPhoneRegionHooks(hooks);
    // Script and library plugins serve their operators through the engine's routine table.
    RegisterPluginRoutines();
    // The general edition makes no interface adjustments for its operator table.
    SettingsHooks().AdjustForOperatorTable = [] {};
}

qint64 CreateSettingsModel() {
    // The stamp is taken before reading, so a change made meanwhile is picked up by the next run.
    const qint64 stamp = FileModificationStamp(PhonesFilePath());
    LoadPhonesFile();
    return stamp;
}

void LoadSettings() {
    LoadIniFile();
    // [Fonts] "MainMenuFont": the tray menu's font (empty: the desktop's menu font).
    if (g_tray) g_tray->SetMenuFont(OptionText(TOption::MainMenuFont));
    // The demonstration names its web page as soon as the server listens.
    static bool announced = false;
    if (DemoRunning() && !announced) {
        announced = true;
        const quint16 port = g_www && g_www->IsListening() ? g_www->Port() : 0;
        if (port) {
            // The page stays at this port: the settings are configured again after each save.
            Setup().SetText(TSetting::edWWWPort, QString::number(port));
            const QString address = DemoRun()->WebPageAddress(port);
            Log(QStringLiteral("Демонстрация: веб-страница http://127.0.0.1:%1/").arg(port));
            std::fprintf(stdout, "Demo web page: %s\n", address.toUtf8().constData());
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "%s\n", "Веб-страница демонстрации не открыта; причина в журнале программы.");
        }
    }
}

void SaveSettings() { SaveIniFile(); }

namespace {
// After the settings dialog closed with OK (it has written "phones.ini" and the settings):
// the timers, the history, the tray and the phones window follow the new settings.
void ApplySettingsAfterSetup() {
    if (!g_owner) return;
    TScheduler &scheduler = g_owner->Scheduler();
    scheduler.ConfigureRequestTimers();
    ApplyProxySettings();
    LoadHistory(scheduler);
    if (g_phones) {
        g_phones->SetShowOnlySelectedChecked(Setup().Checked(TSetting::cbShowOnlySelectedPhones));
        if (g_phones->isVisible()) g_phones->FormShow();
        else g_phones->RefreshAll();
    }
}
}  // namespace

void OpenSettingsDialog() {
    if (g_setupOpen) {
        if (TfrmSetup *d = TfrmSetup::Current()) {
            d->raise();
            d->activateWindow();
        }
        return;
    }
    g_setupOpen = true;
    TScheduler *scheduler = g_owner ? &g_owner->Scheduler() : nullptr;
    if (scheduler) scheduler->SetEnabledForAllMenus(false);
    HideTrayHint();
    // A request engine window left from a run is not needed while the settings change.
    if (!RunFlags().RequestRunning) g_wb.reset();
    try {
        // The dialog shows the settings as they stand in the file held in memory.
        auto progress = std::make_unique<TfrmOpenSetupProgress>(ProgramName() + u' ' + VersionText());
        progress->ShowNow();
        LoadIniFile();
        TfrmSetup dlg(OptionsIni());
        progress.reset();
        if (dlg.exec() == QDialog::Accepted) ApplySettingsAfterSetup();
    } catch (...) {
        g_setupOpen = false;
        if (scheduler) scheduler->SetEnabledForAllMenus(true);
        RethrowWithPrefix(QStringLiteral("TfrmMain.Setup"));
    }
    g_setupOpen = false;
    if (scheduler) scheduler->SetEnabledForAllMenus(true);
    TrimWorkingSet();
}

namespace {
bool g_historyOpen = false;  // the history window opened from the tray is shown

// The update check: interactive from the tray, silent after a cycle. Not started while its
// window exists; the window is destroyed when the check ends. A checked download is kept in
// the work folder's "Updates".
void RunUpdateCheck(bool silent) {
    if (TfrmCheckUpdate::Instance()) {
        if (!silent) TfrmCheckUpdate::Instance()->raise();
        return;
    }
    auto window = std::make_unique<TfrmCheckUpdate>(OptionsIni(), QDir(WorkDir()).filePath(QStringLiteral("Updates")));
    if (silent) window->CheckForUpdateSilently();
    else window->CheckForUpdate();
}

// The program itself in its plugin editor mode, as a separate process.
void StartPluginEditor() {
    if (!QProcess::startDetached(ExeFilePath(), {QStringLiteral("/CreateEditPlugin"), QStringLiteral("WorkDir=") + WorkDir()},
                                 WorkDir()))
        Log(QStringLiteral("Редактор плагинов не запущен: ") + ExeFilePath(), true);
}

// A modal window from the tray: the menus that start work are off while it is shown, and are
// restored also after a failure (re-raised with the handler's name).
// A run that a timer started meanwhile keeps the menus as a run has them; it restores them
// when it ends.
template <typename F>
void ModalFromTray(const QString &name, F &&show) {
    TScheduler *scheduler = g_owner ? &g_owner->Scheduler() : nullptr;
    const auto restore = [scheduler] {
        if (scheduler && !RunFlags().RequestRunning) scheduler->SetEnabledForAllMenus(true);
    };
    HideTrayHint();
    if (scheduler) scheduler->SetEnabledForAllMenus(false);
    try {
        show();
    } catch (...) {
        restore();
        RethrowWithPrefix(name);
    }
    restore();
    TrimWorkingSet();
}

void ShowAboutBox() {
    ModalFromTray(QStringLiteral("TfrmMain.ppmAboutClick"), [] {
        TAboutBox box;
        box.exec();
    });
}

// The history window of the tray (nothing without the history database).
void ShowHistory() {
    if (!HistoryStoreEnabled()) return;
    if (g_historyOpen) {
        TfrmHistoryPhone::ShowFromTray(OptionsIni());  // brings the open one to the front
        return;
    }
    g_historyOpen = true;
    try {
        ModalFromTray(QStringLiteral("TfrmMain.ShowHistory"), [] {
            if (!RunFlags().RequestRunning) g_wb.reset();
            TfrmHistoryPhone::ShowFromTray(OptionsIni());
        });
    } catch (...) {
        g_historyOpen = false;
        throw;
    }
    g_historyOpen = false;
}
}  // namespace

void WriteProgramPath() {
    if (DemoRunning()) return;  // the demonstration leaves the user's configuration alone
    // The program's path, kept where the installer and other tools find it.
    Journalled([] { SaveProgramPath(ExeFilePath()); });
}

TTrayIcon *TrayIcon() { return g_tray.get(); }
TfrmPhonesInfo *PhonesWindow() { return g_phones.data(); }

void ShowTrayIcon(bool visible) {
    if (!visible) return;
    if (!g_tray) {
        g_tray = std::make_unique<TTrayIcon>();
        if (!TTrayIcon::TrayAvailable())
            Log(QStringLiteral("Область уведомлений недоступна: окно телефонов открывается командой ShowHide"));
    }
    g_tray->IconToTray(TrayBaseIcon(), g_trayTip);
}

void HideTrayIcon() {
    if (g_tray) g_tray->IconFromTray();
}

void SetTrayTipText(const QString &tip) {
    g_trayTip = tip;
    if (g_tray) g_tray->ChangeTrayTip(tip.isEmpty() ? ProgramName() : tip);
    if (!tip.isEmpty()) Log(tip);
}

void CreateTrayHint(QWidget *) {
    if (g_tray) g_tray->SetStartingUp(true);
}

void HideTrayHint() {
    if (g_tray) g_tray->HideTrayHint();
}

void CreatePhonesWindow(QWidget *) {
    g_phones = new TfrmPhonesInfo(OptionsIni());
    g_phones->setWindowTitle(TfrmPhonesInfo::Caption() + QStringLiteral(" - ") + ProgramName() + u' ' + VersionText() +
                             (DemoRunning() ? QStringLiteral(" - демонстрация (не ваши телефоны)") : QString()));
    TPhonesInfoHooks &p = g_phones->Hooks();
    p.WriteSettingsFile = [] { WriteOptionsIni(); };
    p.Inform = [](const QString &text) {
        if (IsHeadless()) Log(text);
        else QMessageBox::information(g_phones, ProgramName(), text);
    };
    p.ShowTrayMenu = [](const QPoint &pos) {
        if (g_tray && g_tray->Menu()) g_tray->Menu()->popup(pos);
    };
    p.ShowHistory = [](int slot) { TfrmHistoryPhone::ShowForPhone(OptionsIni(), slot, g_phones); };
    p.ExportToExcel = [](bool onlyMarked) { SaveInfoToExcel(g_phones, onlyMarked); };
    p.CanSendSms = [](int slot) {
        try {
            return !SmsTargetOfPhone(slot).SmsUrl.isEmpty();
        } catch (...) {
            return false;
        }
    };
    p.SendSms = [](int slot) { TfrmSendSMS::SendSMS(OptionsIni(), SmsTargetOfPhone(slot), g_phones); };
    // The operator's site opened signed in, in the program's own browser window.
    p.HasSignInRecipe = [](int slot) {
        try {
            const TIssaUrlInfo entry = GetIssaUrlByPhoneID(slot);
            return entry.GoToIssa.Defined || !entry.GoToScript.isEmpty();
        } catch (...) {
            HandleUnexpected(std::current_exception());
            return false;
        }
    };
    p.GoToIssa = [](int slot) {
        GuardEntry([slot] {
            Guarded(QStringLiteral("TfrmPhonesInfo.ppmGoToIssaClick"), [slot] {
                const TIssaUrlInfo entry = GetIssaUrlByPhoneID(slot);
                TfrmGoToIssa dialog(TGoToIssaStore::DefaultPath(), g_phones);
                dialog.OpenSiteForPhone(entry.Name, CleanLogin(UserPhone(slot)), entry.GoToScript, entry.GoToIssa,
                                        Alias(slot));
            });
        });
    };
    // The pages the phone's last request loaded.
    p.ShowLoadedPages = [](int slot) {
        GuardEntry([slot] {
            const QStringList pages = IssaArray(slot).Pages;
            if (pages.isEmpty()) return;
            TfrmLoadedPages::Open(OptionsIni(), QStringLiteral("   ") + PhoneHumanInfo(slot), pages);
        });
    };
    p.HasServicesList = [](int slot) { return !ServicesListOfLogin(ServicesStore(), UserPhone(slot)).IsEmpty(); };
    p.ShowServices = [](int slot) {
        Guarded(QStringLiteral("TfrmPhonesInfo.ppmShowUslugiOnClick"), [slot] {
            const TServicesListOfLogin list = ServicesListOfLogin(ServicesStore(), UserPhone(slot));
            if (list.IsEmpty()) return;
            TfrmUslugiOn::Open(OptionsIni(), PhoneHumanInfo(slot), list.Stamp, list.ListText);
        });
    };
    p.InfoPluginNames = [] { return InfoWindowPluginNames(); };
    p.RunInfoPlugin = [](const QString &name, int slot) { RunInfoWindowPlugin(name, slot); };
    g_phones->SetHistoryAvailable(HistoryStoreEnabled());
    SettingsHooks().ShowOnlySelectedChanged = [](bool on) {
        if (g_phones) g_phones->SetShowOnlySelectedChecked(on);
    };
}

// The tray's "show / hide": the contracts window goes with the phones window; with contracts
// and no monitored phone only the contracts window is shown.
void TogglePhonesWindow() {
    if (!g_contracts) {
        if (g_phones) g_phones->ToggleShowHide();
        return;
    }
    if ((g_phones && g_phones->isVisible()) || g_contracts->isVisible()) {
        if (g_phones) g_phones->hide();
        g_contracts->hide();
        return;
    }
    HideTrayHint();
    g_contracts->show();
    g_contracts->raise();
    if (g_phones && MonitorPhonesCount() > 0) g_phones->FormShow();
}

TfrmGulfstream *ContractsWindow() { return g_contracts.data(); }

TSmsTarget SmsTargetOfPhone(int slot) {
    const TIssaUrlInfo entry = GetIssaUrlByPhoneID(slot);
    return {entry.SMS_URL, entry.SMS_Number, entry.PhoneRegExpr, UserPhone(slot), Alias(slot)};
}

namespace {
TGulfstreamHooks ContractsHooks() {
    TGulfstreamHooks h;
    h.Login = [] {
        TGulfstreamLogin login;
        login.User = Setup().Text(TSetting::edGulfstreamUserName);
        login.Password = Setup().Text(TSetting::edGulfstreamPassword);
        login.GateRoot = OptionsIni().ReadString(GulfstreamSection, QStringLiteral("Gate"), QString());
        login.ProxyUser = Setup().Text(TSetting::edProxy_UserName);
        if (!login.ProxyUser.isEmpty()) login.ProxyPassword = Setup().Text(TSetting::edProxy_UserPass);
        return login;
    };
    h.ShowTrayMessage = [](const QString &text) {
        if (!g_tray) return;
        g_tray->Hint().SetMode(TTrayHint::ModeMessage);
        g_tray->Hint().SetMessage(text);
        g_tray->Hint().ShowAnyAtMousePosition();
    };
    h.OpenSettings = [] { OpenSettingsDialog(); };
    return h;
}
}  // namespace

void SetContractsWindow(bool on) {
    if (on && !g_contracts) {
        g_contracts = new TfrmGulfstream(OptionsIni(), WorkDir() + GulfstreamFileName, ContractsHooks());
    } else if (!on && g_contracts) {
        g_contracts->hide();
        g_contracts->deleteLater();
        g_contracts = nullptr;
    }
}

QMessageBox *CreateOperatorMessageBox(const QString &caption, const QString &text) {
    auto *box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    return box;
}

void WireSchedulerHooks(TSchedulerHooks &hooks, TfrmMain *owner) {
    hooks.OperatorForSlot = OperatorRefOfPhone;
    // No phone is requested while the settings dialog is shown.
    hooks.SettingsDialogOpen = [] { return g_setupOpen; };
    hooks.LoadPhonesInfoFromIni = [] { LoadPhonesFile(); };
    hooks.TrimWorkingSet = [] { TrimWorkingSet(); };

    // One request engine window per phone, with a fresh browser; shown only with the setting
    // "cbShowInnerBrowser".
    // The demonstration's site is on this computer and answers at once: the engine's fixed
    // waits for the scripts of distant sites are cut to a quarter.
    static const auto newBrowserForm = [] {
        g_wb = std::make_unique<TfrmWB>();
        if (DemoRunning()) g_wb->Session().WaitPercent = 25;
    };
    hooks.CreateBrowserForm = [](int) {
        newBrowserForm();
        if (Setup().Checked(TSetting::cbShowInnerBrowser)) g_wb->ShowInnerBrowser();
    };
    hooks.RequestInfoForPhoneID = [](int slot, int pauseMs) {
        if (!g_wb) newBrowserForm();
        g_wb->RequestInfoForPhoneID(slot, pauseMs);
    };
    hooks.BrowserFormExists = [] { return bool(g_wb); };
    hooks.DestroyBrowserForm = [] { g_wb.reset(); };
    // Request sessions are copies of this program in their own mode, on this work folder.
    hooks.RequestSessionCommand = [] {
        return QStringList{ExeFilePath(), QStringLiteral("/RequestWorker"), QStringLiteral("WorkDir=") + WorkDir()};
    };
    // What the engine does after a successful request when it runs here: derived figures and
    // the history row.
    hooks.StoreSessionResult = [](int slot) {
        TIssa &r = IssaArray(slot);
        if (r.Success && HistoryStoreEnabled() && MdbStore()) MdbStore()->CalcFiguresAndSave(r, slot);
    };
    hooks.StartTrayAnimation = [] {
        if (g_tray) g_tray->StartAnimation();
    };

    // Tray and phones window.
    hooks.HideTrayHint = [] { HideTrayHint(); };
    hooks.SetHintStatus = [](const QString &line) {
        if (g_tray) g_tray->SetStatusMessage(line);
    };
    hooks.RefreshTrayIcon = [] {
        if (g_tray) g_tray->RefreshTrayIcon();
    };
    hooks.StopTrayAnimation = [] {
        if (g_tray) g_tray->StopAnimation();
    };
    hooks.ChangeTrayPhoneInfo = [] {
        if (g_tray) g_tray->ChangeTrayPhoneInfo();
    };
    hooks.SetInfoTrayTip = [] {
        if (g_tray) g_tray->SetInfoTrayTip();
    };
    hooks.RefreshPhonesWindow = [] {
        if (g_phones) g_phones->RefreshAll();
    };
    hooks.PhonesWindowVisible = [] { return g_phones && g_phones->isVisible(); };
    hooks.BringApplicationToFront = [] {
        if (g_phones) g_phones->activateWindow();
    };
    // The menu states of a run reach both menus: the tray's and the phones window's.
    hooks.ApplyMenuStates = [](const TMenuStates &states) {
        if (g_tray) g_tray->ApplyMenuStates(states);
        if (g_phones) g_phones->ApplyMenuStates(states);
    };

    // Add-ins before and after each cycle and at their times of day, week and month.
    hooks.ProcessPlugins = [](int kind) { ProcessPlugins(kind); };
    hooks.ProcessTimedPlugins = [](const QDateTime &since, const QDateTime &now) { ProcessTimedPlugins(since, now); };

    // The mail report after a cycle and at its time of day. A failed send is in the log and
    // the error journal already; anything else that goes wrong is journalled here, and the
    // cycle goes on either way.
    hooks.SendBalanceInfoToMail = [](bool onlyHighlighted) {
        Journalled([onlyHighlighted] {
            QString error;
            SendBalanceInfoToMail(onlyHighlighted, error);
        });
    };

    // The steps of a cycle that later parts of the program do.
    // The silent update check when automatic checks are due.
    hooks.UpdateWindowOpen = [] { return TfrmCheckUpdate::Instance() != nullptr; };
    hooks.UpdateLastRequest = [] { return TDateTime(LastRequestFromText(OptionText(TOption::LastRequest))); };
    hooks.RunSilentUpdateCheck = [] { Journalled([] { RunUpdateCheck(true); }); };
    hooks.RefreshContractsWindow = [] {
        if (g_contracts) Journalled([] { g_contracts->RequestContracts(); });
    };
    hooks.ShowNoChangeAlert = [](const QList<TMoreThenDays> &list) {
        QList<TNoChangePhone> phones;
        for (const TMoreThenDays &e : list) phones.append({e.Login, e.Alias, e.Days, e.NoChangeDays});
        TfrmAlertMoreThenDays::ShowAlert(OptionsIni(), phones);
    };

    TSettingsHooks &settings = SettingsHooks();
    // A plugin list that cannot be read or written never stops the settings around it.
    settings.LoadPluginLists = [] { Journalled([] { LoadPlugins(); }); };
    settings.SavePluginLists = [] { Journalled([] { SavePlugins(); }); };
    // "cbAutoStart": the desktop's autostart entry (the demonstration leaves it alone). An
    // entry that cannot be read or written is journalled; the settings around it go on.
    settings.ReadAutostart = [](bool &on) {
        if (DemoRunning()) return false;
        bool known = false;
        Journalled([&] {
            on = GetAutoStart();
            known = true;
        });
        return known;
    };
    settings.WriteAutostart = [](bool on) {
        if (DemoRunning()) return;
        Journalled([on] { SetAutoStart(on, ExeFilePath(), WorkDir()); });
    };
    settings.GulfstreamEnabledChanged = [](bool on) { Journalled([on] { SetContractsWindow(on); }); };
    // The mail page's test button.
    settings.SendTestMail = [](bool onlyHighlighted) { return SendTestMail(onlyHighlighted); };

    settings.ApplyEnableStates = [] {
        if (TfrmSetup *d = TfrmSetup::Current()) d->ApplyDependentStates();
    };

    // The settings dialog's calls into the tray, the phones window and the mail report.
    TSetupDialogHooks &setup = SetupDialogHooks();
    setup.RedrawTray = [] {
        if (g_tray) g_tray->ChangeTrayPhoneInfo();
    };
    setup.ShowPhonesWindowCaption = [](bool on) {
        if (!g_phones) return;
        const bool visible = g_phones->isVisible();
        g_phones->setWindowFlag(Qt::FramelessWindowHint, !on);
        if (visible) g_phones->show();
    };
    setup.WebServerExists = [] { return bool(g_www); };
    // After a restore from a backup the running program takes the restored files, so that
    // what it writes later (services lists, the settings at exit) builds on them.
    setup.RestoredFromBackup = [] {
        OpenSideIniFiles();
        // Without the debug flag the custom operators file is the program's own copy anyway.
        if (QFile::exists(DebugFlagPath())) {
            ResetCustomOperators();
            LoadCustomOperators();
        }
        if (TmdbStore *store = MdbStore()) Journalled([store] { store->LoadHistoryInformation(); });
        if (g_phones) g_phones->CreateGreed();
        if (g_tray) {
            g_tray->ChangeTrayPhoneInfo();
            g_tray->SetInfoTrayTip();
        }
    };
    // "Создать / редактировать плагин": the program itself in its plugin editor mode.
    setup.StartPluginEditor = [] { StartPluginEditor(); };

    // A notice from an operator's reply: in its own window that does not hold the request up
    // (its text is in the program's log as well); without a screen only the log has it.
    ParserHooks().ShowOperatorMessage = [](const QString &caption, const QString &text) {
        if (!IsHeadless()) CreateOperatorMessageBox(caption, text)->show();
    };

    TEngineHooks &engine = EngineHooks();
    engine.StartTrayAnimation = [] {
        if (g_tray) g_tray->StartAnimation();
    };
    engine.StopTrayAnimation = [] {
        if (g_tray) g_tray->StopAnimation();
    };
    engine.RefreshPhonesWindow = [] {
        if (g_phones) g_phones->RefreshAll();
    };
    engine.SetHintStatus = [](const QString &line) {
        if (g_tray) g_tray->SetStatusMessage(line);
    };
    engine.HintStatus = [] { return g_tray ? g_tray->Hint().Message() : QString(); };
    engine.PhonesWindowVisible = [] { return g_phones && g_phones->isVisible(); };

    // What script plugins show: messages, the report of a run, errors. Without a screen
    // nobody could close a box, so those go to the log.
    TPluginHooks &plugins = PluginHooks();
    plugins.InfoWindowVisible = [] { return g_phones && g_phones->isVisible(); };
    plugins.ShowMessage = [](const QString &html, int left, int top, int width, int height) {
        TfrmMessageForm::ShowNonModal(html, left, top, width, height);
    };
    plugins.ShowReport = [](const QString &html, QObject *owner) {
        if (IsHeadless()) Log(QStringLiteral("Отчёт плагина: ") + html);
        else TfrmMessageForm::ShowModal(html, qobject_cast<QWidget *>(owner));
    };
    plugins.ErrorBox = [](const QString &caption, const QString &text, QObject *owner) {
        if (IsHeadless()) Log(caption + QStringLiteral(": ") + text, true);
        else QMessageBox::critical(qobject_cast<QWidget *>(owner), caption, text);
    };
    plugins.Warning = [](const QString &text) {
        if (IsHeadless()) Log(text, true);
        else QMessageBox::warning(g_phones, ProgramName(), text);
    };
    // After each request: the number back into the tray and the phones window refreshed.
    engine.RestoreTrayIcon = [] {
        if (RunFlags().Terminating) return;
        if (g_tray) g_tray->ChangeTrayPhoneInfo();
        if (g_phones) g_phones->RefreshAll();
    };

}

void WirePluginEditorHooks() {
    // The plugin editor's test runs: messages and alerts in the message window, the report of
    // a whole run in its modal window, errors in the editor's boxes.
    TPluginHooks &plugins = PluginHooks();
    plugins.InfoWindowVisible = [] { return false; };
    plugins.ShowMessage = [](const QString &html, int left, int top, int width, int height) {
        TfrmMessageForm::ShowNonModal(html, left, top, width, height);
    };
    plugins.ShowReport = [](const QString &html, QObject *owner) {
        TfrmMessageForm::ShowModal(html, qobject_cast<QWidget *>(owner));
    };
    plugins.ErrorBox = [](const QString &caption, const QString &text, QObject *owner) {
        EditorDialogs().Message(qobject_cast<QWidget *>(owner), caption, text, TEditorMessage::Error);
    };
    plugins.Warning = [](const QString &text) {
        EditorDialogs().Message(nullptr, ProgramName(), text, TEditorMessage::Warning);
    };
}

void WireWindowHooks(TfrmMain *owner) {
    // Tray commands and the phones window's menu.
    TScheduler *scheduler = &owner->Scheduler();
    g_owner = owner;
    if (g_tray) {
        TTrayHooks &t = g_tray->Hooks();
        t.ShowHidePhones = [owner] { owner->ShowPhonesInfo(); };
        t.QueryNow = [scheduler] { GuardEntry([&] { scheduler->TimeForRequestIsGone(); }); };
        t.QueryBad = [scheduler] { GuardEntry([&] { scheduler->ppmQueryBadClick(); }); };
        t.StopRequest = [scheduler] { GuardEntry([&] { scheduler->ppmStopRequestClick(); }); };
        t.Exit = [owner] { GuardEntry([&] { owner->ExitApp(); }); };
        // The hint stays hidden while the settings dialog is shown.
        t.HintsAllowed = [] { return !g_setupOpen && !g_historyOpen; };
        t.Setup = [] { GuardEntry([] { OpenSettingsDialog(); }); };
        t.About = [] { GuardEntry([] { ShowAboutBox(); }); };
        t.History = [] { GuardEntry([] { ShowHistory(); }); };
        t.OpenSite = [] {
            GuardEntry([] {
                HideTrayHint();
                Guarded(QStringLiteral("TfrmMain.ppmSiteClick"),
                        [] { UserDialogs().OpenUrl(QUrl(LinkTarget(ProgramSiteUrl(), QStringLiteral("menu")))); });
            });
        };
        t.CheckUpdate = [] {
            GuardEntry([] {
                HideTrayHint();
                Guarded(QStringLiteral("TfrmMain.ppmCjeckUpdateClick"), [] { RunUpdateCheck(false); });
            });
        };
        t.PluginEditor = [] { GuardEntry([] { StartPluginEditor(); }); };
        g_tray->SetHistoryAvailable(HistoryStoreEnabled());
        g_tray->RebuildMenu();
    }
    if (g_phones) {
        TPhonesInfoHooks &p = g_phones->Hooks();
        p.RequestOne = [scheduler](int slot) {
            GuardEntry([&] { scheduler->RequestInformation(TRequestMode::OnlyOne, slot); });
        };
        p.RequestFromHere = [scheduler](int slot) {
            GuardEntry([&] { scheduler->RequestInformation(TRequestMode::CurrentAndDown, slot); });
        };
        p.StopRequest = [scheduler] { GuardEntry([&] { scheduler->ppmStopRequestClick(); }); };
    }
}

void DestroyProgramParts() {
    g_owner = nullptr;
    g_wb.reset();
    delete g_phones.data();
    // Hiding keeps the contracts, the aliases typed in the grid and the window's place.
    if (g_contracts) g_contracts->hide();
    delete g_contracts.data();
    g_tray.reset();
    DestroyHistoryStore();
}

void CreateWebServer() {
    // Configured after every load and save of the settings; without a server module (it
    // could not be created) there is nothing to configure.
    try {
        g_www = std::make_unique<TdmWWW>();
        // The demonstration's page is for this computer only.
        g_www->SetLoopbackOnly(DemoRunning());
        SettingsHooks().ConfigureWebServer = [] {
            if (!g_www) return;
            try {
                g_www->Configure();
            } catch (...) {
                const QString msg = ExceptionMessage(std::current_exception());
                Log(msg, true);
                AppendStringToFile(msg, ErrorsFilePath());
            }
        };
    } catch (...) {
        g_www.reset();
        SettingsHooks().ConfigureWebServer = [] {};
        AppendStringToFile(QStringLiteral("Невозможно запустить встроенный WEB-сервер. Данная опция для Вас недоступна."),
                           ErrorsFilePath());
    }
}

void DestroyWebServer() {
    SettingsHooks().ConfigureWebServer = [] {};
    g_www.reset();
}

QList<THookTableState> WiringState(TfrmMain *owner) {
    QList<THookTableState> out;
    out << HookTableState(QStringLiteral("Scheduler"), owner->Scheduler().Hooks())
        << HookTableState(QStringLiteral("Settings"), SettingsHooks())
        << HookTableState(QStringLiteral("Engine"), EngineHooks())
        << HookTableState(QStringLiteral("Parsers"), ParserHooks())
        << HookTableState(QStringLiteral("PhoneRegion"), PhoneRegionHooks())
        << HookTableState(QStringLiteral("Plugins"), PluginHooks())
        << HookTableState(QStringLiteral("SetupDialog"), SetupDialogHooks());
    if (g_tray) out << HookTableState(QStringLiteral("Tray"), g_tray->Hooks());
    if (g_phones) out << HookTableState(QStringLiteral("PhonesWindow"), g_phones->Hooks());
    return out;
}

void CheckWiring(TfrmMain *owner) {
    QStringList unset, owed;
    for (const THookTableState &t : WiringState(owner)) {
        for (const QString &e : t.Unset) unset << t.Table + u'.' + e;
        for (const QString &e : t.Owed) owed << t.Table + u'.' + e;
    }
    if (!unset.isEmpty()) {
        const QString msg = QStringLiteral("Не подключено: ") + unset.join(QStringLiteral(", "));
        Log(msg, true);
        try {
            AppendStringToFile(msg, ErrorsFilePath());
        } catch (...) {
        }
    }
    if (!owed.isEmpty()) Log(QStringLiteral("Недоступно в этой сборке: ") + owed.join(QStringLiteral(", ")));
}
