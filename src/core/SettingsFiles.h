#pragma once
// "Options.ini": the program-wide settings, held in memory for the whole run, and the copy
// between it and the settings model (Setup()).
//
// Every core key is one row of CoreSettingKeys(): section, key, type, default, the control
// name under which the settings model keeps it, and its fallback for a value of the wrong
// form. LoadIniFile and SaveIniFile walk that table in its order.
#include "Hooks.h"
#include "IniFile.h"
#include <QList>
#include <QString>
#include <functional>

enum class TSettingType { Bool, Integer, Text, Color, Time, Scramble };

// What LoadIniFile/SaveIniFile do with a row.
enum class TSettingUse {
    LoadSave,    // read by LoadIniFile, written by SaveIniFile
    LoadOnly,    // read by LoadIniFile; written by its own dialog (the proxy dialog)
    StartOnly,   // read once at start by its Part ([Debug], [Fonts]); not copied into the model
};

struct TSettingKey {
    QString Section;
    QString Key;
    TSettingType Type = TSettingType::Text;
    QString Default;   // in the file's form: "1"/"0", "10", "clBlue", "00:00:00", text
    QString Control;   // name in the settings model; empty for StartOnly rows
    TSettingUse Use = TSettingUse::LoadSave;
    // Text rows: gives the value the model takes for a loaded text (e.g. a non-number
    // threshold becomes "2.5"). Empty = the text as it is.
    std::function<QString(const QString &)> Fix;
};

// The core key table in load order.
const QList<TSettingKey> &CoreSettingKeys();
// The row of a section and key (any case); nullptr when not a core key.
const TSettingKey *FindSettingKey(const QString &section, const QString &key);

// The program's in-memory "Options.ini". Opened from the work folder by start-up with
// OpenOptionsIni(); until then an empty file named after the work folder's "Options.ini".
TIniFile &OptionsIni();
// Loads the file (a missing file gives empty settings); it holds passwords, so it is
// written readable by the user only.
void OpenOptionsIni(const QString &path);
// Writes the in-memory file to disk (at exit, by the forced halt, and when the phones window
// saves its layout). Raises "TfrmMain.WriteOptionsIni -- > …" when it cannot be written;
// the old file stays whole.
void WriteOptionsIni();

// Work of later subsystems that loading and saving trigger. Each does nothing until set.
#define VL_SETTINGS_HOOKS(X) \
    X(LoadPluginLists, void())                /* first step of LoadIniFile */ \
    X(SavePluginLists, void())                /* last step of SaveIniFile */ \
    X(ShowOnlySelectedChanged, void(bool))    /* mirror into the phones window's menu */ \
    X(ReadAutostart, bool(bool &on))          /* false when unknown: model unchanged */ \
    X(WriteAutostart, void(bool on)) \
    X(GulfstreamEnabledChanged, void(bool on))  /* create / destroy the contracts window */ \
    X(ApplyEnableStates, void())              /* dependent enable states of the dialog */ \
    X(ConfigureWebServer, void())             /* stop, then start when [WWW] "Enabled" */ \
    X(AdjustForOperatorTable, void())         /* the operator table's settings adjustments */

struct TSettingsHooks {
    VL_HOOK_TABLE(VL_SETTINGS_HOOKS)
};
TSettingsHooks &SettingsHooks();

// Copies the core settings from OptionsIni() into the settings model, in the table's order,
// with the fallbacks; a damaged password scramble leaves that password empty and writes a
// line to the error journal; everything else loads. Raises "TfrmMain.LoadIniFile -- > …".
void LoadIniFile();
// Copies the settings model back into OptionsIni() (not to disk). Raises
// "TfrmMain.SaveIniFile -- > …".
void SaveIniFile();
// Same, against a given settings file (tests, batch export).
void LoadIniFile(TIniFile &ini);
void SaveIniFile(TIniFile &ini);

// [TrayHint] "TrayHintPhones" as remembered by the last LoadIniFile (10 until then and
// when the stored value is not a number).
int TrayHintPhones();

// Placeholder defaults of the mail settings.
QString DefaultMailAddress();
QString DefaultFromAddress();
QString DefaultSmtpServer();
