#include "Wiring.h"
#include "CustomOperators.h"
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
#include "common.h"
#include <QDir>
#include <QStandardPaths>
#include <memory>

namespace {
std::unique_ptr<TdmWWW> g_www;
std::unique_ptr<TIniFile> g_pluginsIni;
std::unique_ptr<TIniFile> g_uslugiIni;
QString g_trayTip;
}  // namespace

void OpenSideIniFiles() {
    g_pluginsIni = std::make_unique<TIniFile>(WorkDir() + QStringLiteral("Plugins.ini"));
    g_uslugiIni = std::make_unique<TIniFile>(WorkDir() + QStringLiteral("UslugiOn.ini"));
}

void CloseSideIniFiles() {
    g_pluginsIni.reset();
    g_uslugiIni.reset();
}

void InitHistory(bool banUseDataBase) { InitHistoryStore(banUseDataBase); }

void ConvertHistoryDatabase() {
    if (!HistoryStoreEnabled()) return;
    AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
}

void CreateHistoryStore() {
    if (HistoryStoreEnabled()) CreateMdbStore();
}

void DestroyHistoryStore() { DestroyMdbStore(); }

void LoadHistory() {
    if (TmdbStore *store = MdbStore()) store->LoadHistoryInformation();
}

void LoadOperators() {
    SetupStaticOperators();
    CustomOperatorsAvailable();
    TPhoneRegionHooks hooks;
    hooks.ShortNameExists = [](const QString &shortName) { return ShortNameExists(shortName); };
    hooks.FirstShortName = [] {
        const TIssaUrlInfoArray &list = OperatorList();
        return list.isEmpty() ? QString() : list.first()->ShortName;
    };
    SetPhoneRegionHooks(hooks);
}

void CreateSettingsModel() { LoadPhonesInfoFromIni(PhonesFilePath(), PhoneSlotCount); }

void LoadSettings() { LoadIniFile(); }

void SaveSettings() { SaveIniFile(); }

void OpenSettingsDialog() {
    // The settings dialog is not part of this build yet; the settings files are edited by hand.
    Log(QStringLiteral("Окно настроек пока недоступно: настройки берутся из Options.ini и phones.ini"));
}

void WriteProgramPath() {
    // The program's path, kept where the desktop autostart and other tools find it.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir)) return;
    SaveTextToFile(ExeFilePath(), dir + QStringLiteral("/ProgramPath.txt"));
}

// The tray icon, its hint and the phones window come with their own windows; until then the
// tray tip is kept in the log only.
void ShowTrayIcon(bool) {}
void HideTrayIcon() {}
void SetTrayTipText(const QString &tip) {
    g_trayTip = tip;
    if (!tip.isEmpty()) Log(tip);
}
void CreateTrayHint(QWidget *) {}
void HideTrayHint() {}
void CreatePhonesWindow(QWidget *) {}
void TogglePhonesWindow() {}

void WireSchedulerHooks(TSchedulerHooks &hooks, TfrmMain *) {
    hooks.OperatorForSlot = [](int slot) {
        const TIssaUrlInfo e = GetIssaUrlByPhoneID(slot);
        return TOperatorRef{e.ShortName, e.LoginURL};
    };
    hooks.LoadPhonesInfoFromIni = [] { LoadPhonesInfoFromIni(PhonesFilePath(), PhoneSlotCount); };
    hooks.TrimWorkingSet = [] { TrimWorkingSet(); };
}

void DestroyProgramParts() { DestroyHistoryStore(); }

void CreateWebServer() {
    try {
        g_www = std::make_unique<TdmWWW>();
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
        AppendStringToFile(QStringLiteral("Невозможно запустить встроенный WEB-сервер. Данная опция для Вас недоступна."),
                           ErrorsFilePath());
    }
}

void DestroyWebServer() {
    SettingsHooks().ConfigureWebServer = nullptr;
    g_www.reset();
}
