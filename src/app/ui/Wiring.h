#pragma once
// Where the main window meets the subsystems: each function starts, loads or shows one part
// of the program. Work that this build does not do yet is wired with OweHook().
#include "IniFile.h"
#include "SettingsFiles.h"
#include "Scheduler.h"
#include <QString>
#include <functional>

class QWidget;
class TfrmMain;

// Answers the program's yes/no questions; tests install their own answer.
extern std::function<bool(const QString &caption, const QString &text)> AskYesNoHook;

// The side files "Plugins.ini" and "UslugiOn.ini" (the in-memory "Options.ini" is
// OptionsIni() of the settings files).
void OpenSideIniFiles();
void CloseSideIniFiles();

// History: the start-up probe, the layout update, the store and the loading of the last results.
// The probe follows [Additional] "BanUseDataBase", unless the history is not used in this run
// at all (a batch export without "/UseHistory=Yes").
void InitHistory(bool notInThisRun);
void ConvertHistoryDatabase();
void CreateHistoryStore();
void DestroyHistoryStore();
// Loads the last results, refreshes the windows and the tray, and sets the menu states.
void LoadHistory(TScheduler &scheduler);

// Operators: the built-in table and the custom operators file.
void LoadOperators();
// The settings model with the phone list; returns the modification stamp of "phones.ini" as
// it was loaded (-1 when there is none), which the scheduler keeps as the last seen one.
qint64 CreateSettingsModel();
void LoadSettings();   // LoadIniFile
void SaveSettings();   // SaveIniFile
void OpenSettingsDialog();
void WriteProgramPath();

// Tray, hint and phones window.
void ShowTrayIcon(bool visible);
void HideTrayIcon();
void SetTrayTipText(const QString &tip);
void CreateTrayHint(QWidget *owner);
void HideTrayHint();
void CreatePhonesWindow(QWidget *owner);
void TogglePhonesWindow();
// The phones window, once created (nullptr before and after).
class TfrmPhonesInfo;
TfrmPhonesInfo *PhonesWindow();
// The contracts window while the contracts service is on (nullptr otherwise); created and
// destroyed by the settings loader.
class TfrmGulfstream;
TfrmGulfstream *ContractsWindow();
void SetContractsWindow(bool on);
// What the SMS window is given for a phone: its operator's SMS page and recipient rule, its
// login and alias. Raises when the phone's operator is unknown.
struct TSmsTarget;
TSmsTarget SmsTargetOfPhone(int slot);

// A notice from an operator's reply (the St Petersburg Skylink service's message): an
// information box of its own that does not hold the request up, deleted when closed. Not
// shown yet.
class QMessageBox;
QMessageBox *CreateOperatorMessageBox(const QString &caption, const QString &text);

void WireSchedulerHooks(TSchedulerHooks &hooks, TfrmMain *owner);
// The plugin hooks of the plugin-editor mode (its test runs show their windows to the user).
void WirePluginEditorHooks();
// The tray's and the phones window's commands, once those windows exist.
void WireWindowHooks(TfrmMain *owner);
void DestroyProgramParts();

// Every hook table of the running program with its unset and owed entries, and the start-up
// check: an unset entry is an error line in the log and the error journal; the owed ones
// (work this build does not do yet) are listed in the log once.
QList<THookTableState> WiringState(TfrmMain *owner);
void CheckWiring(TfrmMain *owner);

// The built-in web server module, created before the main window; a failure is journalled
// and the program goes on without it.
void CreateWebServer();
void DestroyWebServer();
