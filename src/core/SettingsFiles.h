#pragma once
// "Options.ini": the program-wide settings, held in memory for the whole run, and the copy
// between it and the settings model (Setup()).
//
// Every key is one row of the key table (SettingKeys.h). LoadIniFile and SaveIniFile walk
// its model rows in table order; keys that their readers take straight from the file are
// read with OptionText/OptionBool/OptionInt.
#include "Hooks.h"
#include "IniFile.h"
#include "SettingKeys.h"
#include <QList>
#include <QString>
#include <functional>

// The program's in-memory "Options.ini". Opened from the work folder by start-up with
// OpenOptionsIni(); until then an empty file named after the work folder's "Options.ini".
TIniFile &OptionsIni();
// Loads the file (a missing file gives empty settings); it holds passwords, so it is
// written readable by the user only. A file that is not a settings text (TIniFile::Damage)
// gives empty settings too and is kept aside by KeepDamagedOptionsIniAside().
void OpenOptionsIni(const QString &path);
// After OpenOptionsIni found the file damaged: renames it to "Options.ini.<date-time>"
// beside it and returns the message for the log and the error journal (the program goes on
// with the defaults); empty when the file was fine. When it cannot be renamed, the damaged
// file is never written over in this run.
QString KeepDamagedOptionsIniAside();
// Writes the in-memory file to disk (at exit, by the forced halt, and when the phones window
// saves its layout) when its content changed since it was read or written; an unchanged
// file is left as it is on disk. Raises "TfrmMain.WriteOptionsIni -- > …" when it cannot be
// written; the old file stays whole.
void WriteOptionsIni();

// Keys their readers take straight from the in-memory file, anew at every use, with the
// table's default.
QString OptionText(TOption o);
bool OptionBool(TOption o);
int OptionInt(TOption o);
QString OptionText(const TIniFile &ini, TOption o);
bool OptionBool(const TIniFile &ini, TOption o);
// Writes such a key into the in-memory file (it reaches the disk with WriteOptionsIni).
void SetOptionText(TOption o, const QString &value);
// A model setting read from the file before the settings are loaded (start-up only).
bool FileSettingBool(const TIniFile &ini, TSetting s);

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
    X(AdjustForOperatorTable, void())         /* the operator table's settings adjustments */ \
    /* the test button of the mail page: sends the mail report at once with the current */ \
    /* settings; the error text to show, empty when the mail was sent */ \
    X(SendTestMail, QString(bool onlyHighlighted))

struct TSettingsHooks {
    VL_HOOK_TABLE(VL_SETTINGS_HOOKS)
};
TSettingsHooks &SettingsHooks();

// Copies the settings from OptionsIni() into the settings model, in the table's order, with
// the fallbacks; a password whose scramble cannot be read is left empty in the model (its
// stored text is kept for saving) and named in the log and the error journal; everything
// else loads. Raises "TfrmMain.LoadIniFile -- > …".
void LoadIniFile();
// Copies the settings model back into OptionsIni() (not to disk). Until a LoadIniFile has
// finished, the model holds nothing that was loaded and nothing is written. Raises
// "TfrmMain.SaveIniFile -- > …".
void SaveIniFile();
// Same, against a given settings file.
void LoadIniFile(TIniFile &ini);
void SaveIniFile(TIniFile &ini);
// Writes the given rows of the settings model into the file (the proxy dialog writes its
// own keys, which SaveIniFile leaves alone).
void SaveSettingRows(TIniFile &ini, const QList<TSetting> &rows);
// Whether a LoadIniFile has finished in this run.
bool SettingsLoaded();

// [TrayHint] "TrayHintPhones" as remembered by the last LoadIniFile (10 until then and
// when the stored value is not a number).
int TrayHintPhones();

// Placeholder defaults of the mail settings.
QString DefaultMailAddress();
QString DefaultFromAddress();
QString DefaultSmtpServer();
