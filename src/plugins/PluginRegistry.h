#pragma once
// The three plugin lists and their files in the work folder, and the running of add-ins.
//
//   "Operators.ini"  [Operator_<n>] Name, Path, ShortName   operator plugins (script or library)
//   "InfoWindow.ini" [Action_<n>]   Name, Path              commands of the phones window
//   "Plugins.ini"    [<add-in name>] Active, Application, RunPeriod, EveryDayTime, …
//
// The lists are read when the settings are loaded (the operator plugins also before the
// phones file is read, so phones find their plugin operators) and written when the settings
// are saved, but only when they were loaded in this run, and never over a file that was
// changed on disk since it was read (a user's hand edit wins; the log says so).
#include "MyTypes.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TOperatorPluginEntry {
    QString Name;
    QString Path;  // as entered or read (relative paths are relative to the work folder)
    QString ShortName;
};

struct TInfoWindowPluginEntry {
    QString Name;  // the menu caption
    QString Path;
};

// One add-in: a program started with a file that holds the information table of all phones.
struct TPlugin {
    QString Name = QStringLiteral("Новая надстройка");
    bool Active = false;
    QString Application;  // the command line; the file's path is added as its last argument
    qint32 RunPeriod = 2;  // 1 before / 2 after every request cycle, 3 daily, 4 weekly, 5 monthly
    qint32 EveryDayTime = 1;  // seconds since midnight
    qint32 EveryWeekDay = 1;  // Monday = 1 … Sunday = 7
    qint32 EveryWeekTime = 1;
    qint32 EveryMonthDay = 1;
    qint32 EveryMonthTime = 1;
    qint32 ShowWindow = 1;  // kept for the file; a started program opens its own windows
};

struct TPluginLists {
    QList<TOperatorPluginEntry> Operators;
    QList<TInfoWindowPluginEntry> InfoWindow;
    QList<TPlugin> AddIns;
};
TPluginLists &PluginLists();

// The words of RunPeriod in "Plugins.ini" ("BeforeEveryRequest" … "EveryMonth").
QString RunPeriodWord(int period);
int RunPeriodFromWord(const QString &word);
// A time key of "Plugins.ini" read as seconds since midnight (a whole minute moved one
// second later; not a time: 61) and written as "hh:nn:ss".
int PluginTimeFromText(const QString &text);
QString PluginTimeToText(int seconds);

// Loading and saving (errors re-raised with "TfrmSetup.<operation> -- > ").
void LoadPlugins();
void LoadPlugins_Operators();  // also fills the operator directory's plugin operators
void LoadPlugins_InfoWindow();
void LoadPlugins_AfterExec();
void SavePlugins();

// The plugin pages of the settings dialog. Adding a plugin file: the outcome and, when it
// is not a plugin of that list, the message for the user.
struct TPluginAddOutcome {
    enum class TKind { Added, NotAPlugin, NotLoaded, Ignored };
    TKind Kind = TKind::Ignored;
    QString Message;
};
// Whether an operator plugin of the same file name (letter case ignored) is listed, or an
// information-window plugin of the same path.
bool OperatorPluginListed(const QString &file);
bool InfoWindowPluginListed(const QString &file);
// Reads the file (".jsvl": its header; ".so": the library's "Info") and appends an entry.
TPluginAddOutcome AddOperatorPlugin(const QString &file);
TPluginAddOutcome AddInfoWindowPlugin(const QString &file);
// The operator directory's plugin operators from the list (after it changed).
void SyncPluginOperators();

// A path made relative to the work folder when it lies under it ("../" for each level to
// climb when it lies beside it); a relative path is kept as it is.
QString PathRelativeToWorkDir(const QString &path);

// The phones window's plugin commands.
QStringList InfoWindowPluginNames();
// Runs the information-window plugin of that caption for the phone of the slot.
void RunInfoWindowPlugin(const QString &name, int slot);

// Starts one add-in now (errors re-raised with "TfrmMain.RunPlugin -- > ").
void RunPlugin(const TPlugin &addIn);
// The add-ins due for a call of the kind (0 time of day, 1 before, 2 after a request
// cycle); the time rules are checked for the current second.
void ProcessPlugins(int kind);
// The time-of-day add-ins whose time fell after since and up to now.
void ProcessTimedPlugins(const QDateTime &since, const QDateTime &now);
// The add-ins of a kind due in the window (since, now].
void ProcessPluginsInWindow(int kind, const QDateTime &since, const QDateTime &now);

// The private folder of the add-ins' temporary files (created user-only when missing).
QString AddInTempFolder();
