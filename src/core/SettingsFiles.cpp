/*
 * Moves the program-wide settings between one in-memory ini file and the settings model.
 * OpenOptionsIni fills the single TIniFile that OptionsIni returns and drops the content of a
 * damaged file. KeepDamagedOptionsIniAside then renames that file, or sets g_neverWrite, which
 * WriteOptionsIni checks before it writes. LoadIniFile walks every setting row in table order,
 * loads each one by type in LoadRow, runs the optional hooks around the walk and sets g_loaded
 * last. SaveIniFile does nothing until that flag is set, then writes the LoadSave rows through
 * SaveRow, where a password keeps its stored scramble text unless it was changed.
 */
#include "SettingsFiles.h"
#include "Columns.h"
#include "Errors.h"
#include "Globals.h"
#include "Passw.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "common.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using T = TSettingType;
using U = TSettingUse;

// Last [TrayHint] value read by LoadIniFile; stays 10 until a load, and a load sets it back to 10
// when the stored text is not an integer.
int g_trayHintPhones = 10;
// Set only as the last step of a LoadIniFile that threw nothing; SaveIniFile writes nothing while
// it is false.
bool g_loaded = false;
// OpenOptionsIni found the file damaged; cleared once it is kept aside.
QString g_damage;
// The damaged file could not be kept aside: it is never written over in this run.
bool g_neverWrite = false;

// Returns the stored text itself when it parses as a number, so its form is kept; the parsed value
// is thrown away. Example: "abc" gives "2.5".
QString NumberOr(const QString &value, const QString &fallback) {
    double d = 0;
    return IniTextToFloat(value, d) ? value : fallback;
}

QString IntegerOr(const QString &value, const QString &fallback) {
    int n = 0;
    return IniTextToInt(value, n) ? value : fallback;
}

// The value the model takes for a stored text of the wrong form; no value: the row's type
// decides (its default).
std::optional<QString> Fixed(TSetting s, const QString &stored) {
    switch (s) {
    case TSetting::edBalanceLessThen: return NumberOr(stored, u"2.5"_s);
    case TSetting::edTurnOffLessThen: return IntegerOr(stored, u"2"_s);
    case TSetting::edAverageBegin: {
        int n = 0;
        // Keeps only a day from 1 to 31, written again from the parsed value: "15" stays "15",
        // while "0", "40" or "x" give "1".
        return IniTextToInt(stored, n) && n >= 1 && n <= 31 ? QString::number(n) : u"1"_s;
    }
    default: return std::nullopt;
    }
}

// Location text for the password error message, for example "Options.ini, [Section] Key".
QString Where(const TSettingKey &k) { return u"Options.ini, ["_s + k.Section + u"] "_s + k.Key; }

// Logs the text as an error and appends it to the error journal. A failed append is swallowed so
// that journaling cannot stop a load.
void JournalSettingsError(const QString &text) {
    Log(text, true);
    try {
        AppendStringToFile(text, ErrorsFilePath());
    } catch (...) {
    }
}

void LoadScramble(const TIniFile &ini, TSetting s, const TSettingKey &k) {
    TSetupModel &m = Setup();
    const QString stored = ini.ReadString(k.Section, k.Key, QString());
    // An empty stored text gives an empty password with no remembered scramble, so SaveRow later
    // writes EncodePass of the empty text.
    if (stored.isEmpty()) {
        m.SetText(s, QString());
        return;
    }
    QString why;
    // The mail password is taken only from a text of the scramble's length.
    if (s == TSetting::edSmtpPassword && !IsPassScrambleLength(stored)) {
        why = u"длина %1 символов не годится для пароля"_s.arg(stored.size());
    } else {
        try {
            // DecodePass throws on a text it cannot read, and then neither the text nor the loaded
            // scramble is set. On success the stored text is remembered, so an unchanged password
            // is written back as it was and not encoded again.
            m.SetText(s, DecodePass(stored));
            m.SetLoadedScramble(s, stored);
            return;
        } catch (...) {
            why = ExceptionMessage(std::current_exception());
        }
    }
    // Marking the stored text unreadable makes SaveRow write it back exactly, so the file keeps
    // the password even though the model holds it as empty.
    m.SetUnreadableScramble(s, stored);
    JournalSettingsError(u"Пароль (%1) не прочитан: %2. Пароль считается пустым, сохранённый текст остаётся в файле как есть"_s
                             .arg(Where(k), why));
}

void LoadRow(const TIniFile &ini, TSetting s) {
    const TSettingKey &k = SettingKey(s);
    TSetupModel &m = Setup();
    switch (k.Type) {
    case T::Bool:
        // The default is true only when the table default is exactly "1".
        m.SetChecked(s, ini.ReadBool(k.Section, k.Key, k.Default == u"1"_s));
        break;
    case T::Integer:
        // Fixed is used only for a key that is present; it stores the replacement as text. A
        // missing key, or a row Fixed does not cover, goes through ReadInteger with the table
        // default converted by toInt.
        if (ini.ValueExists(k.Section, k.Key)) {
            if (const auto f = Fixed(s, ini.ReadString(k.Section, k.Key, k.Default))) {
                m.SetText(s, *f);
                break;
            }
        }
        m.SetInt(s, ini.ReadInteger(k.Section, k.Key, k.Default.toInt()));
        break;
    case T::Text: {
        const QString v = ini.ReadString(k.Section, k.Key, k.Default);
        // Text rows go through Fixed too, so a malformed value of a covered row is replaced here
        // as well.
        const auto f = Fixed(s, v);
        m.SetText(s, f ? *f : v);
        break;
    }
    case T::Color: {
        quint32 def = 0;
        // Whether the table default parses is not checked; def starts at 0. The same holds for the
        // time default below.
        TextToColor(k.Default, def);
        m.SetColor(s, ini.ReadColor(k.Section, k.Key, def));
        break;
    }
    case T::Time: {
        double def = 0;
        IniTextToTime(k.Default, def);
        m.SetTime(s, ini.ReadTime(k.Section, k.Key, def));
        break;
    }
    case T::Scramble:
        LoadScramble(ini, s, k);
        break;
    }
}

void SaveRow(TIniFile &ini, TSetting s) {
    const TSettingKey &k = SettingKey(s);
    const TSetupModel &m = Setup();
    switch (k.Type) {
    case T::Bool:
        ini.WriteBool(k.Section, k.Key, m.Checked(s));
        break;
    case T::Integer:
        // Integer rows are written from Int(s), including rows that LoadRow filled with SetText.
        ini.WriteInteger(k.Section, k.Key, m.Int(s));
        break;
    case T::Text:
        ini.WriteString(k.Section, k.Key, m.Text(s));
        break;
    case T::Color:
        ini.WriteColor(k.Section, k.Key, m.Color(s));
        break;
    case T::Time:
        ini.WriteTime(k.Section, k.Key, m.Time(s));
        break;
    case T::Scramble:
        // An unreadable stored text stays as it was; an unchanged password keeps its stored
        // scramble; a changed one gets a new scramble.
        if (const auto unreadable = m.UnreadableScramble(s))
            ini.WriteString(k.Section, k.Key, *unreadable);
        else if (const auto loaded = m.LoadedScramble(s))
            ini.WriteString(k.Section, k.Key, *loaded);
        else
            ini.WriteString(k.Section, k.Key, EncodePass(m.Text(s)));
        break;
    }
}

template <typename F>
void CallHook(const F &hook) {
    // A hook that has not been set is skipped.
    if (hook) hook();
}

}  // namespace

// These defaults come straight from the key table rows of the mail settings.
QString DefaultMailAddress() { return SettingKey(TSetting::edMailAddress).Default; }
QString DefaultFromAddress() { return SettingKey(TSetting::edFromAddress).Default; }
QString DefaultSmtpServer() { return SettingKey(TSetting::edSmtpServer).Default; }

TIniFile &OptionsIni() {
    // Built once on first use and marked as holding secrets.
    static TIniFile ini = [] {
        TIniFile f;
        f.SetHoldsSecrets(true);
        return f;
    }();
    // The name is filled in only while it is empty, so a name set by OpenOptionsIni is not
    // replaced.
    if (ini.FileName().isEmpty()) ini.SetFileName(OptionsFilePath());
    return ini;
}

void OpenOptionsIni(const QString &path) {
    TIniFile &ini = OptionsIni();
    ini.LoadFromFile(path);
    ini.SetHoldsSecrets(true);
    // The damage and the write block are reset at every open, so a later clean open allows writing
    // again.
    g_damage = ini.Damage();
    g_neverWrite = false;
    if (!g_damage.isEmpty()) {
        // Nothing of a damaged file is taken over: the program starts with the defaults.
        ini.Clear();
        ini.LoadFromText(QString());
    }
}

QString KeepDamagedOptionsIniAside() {
    // Empty when the last open found no damage. Because g_damage is cleared below, a second call
    // also returns empty.
    if (g_damage.isEmpty()) return QString();
    const QString path = OptionsIni().FileName();
    const QString why = g_damage;
    g_damage.clear();
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HH-mm-ss"_s);
    QString aside = path + u'.' + stamp;
    // The name is path.stamp, then path.stamp-2, -3 and so on, until no file of that name exists.
    for (int n = 2; QFileInfo::exists(aside); ++n) aside = path + u'.' + stamp + u'-' + QString::number(n);
    if (QFile::rename(path, aside))
        return u"Файл настроек \"%1\" повреждён (%2) и не может быть прочитан: он сохранён как \"%3\", "
               u"программа запущена с настройками по умолчанию"_s.arg(path, why, aside);
    // The rename failed, so the damaged file stays where it is and every later WriteOptionsIni
    // returns without writing.
    g_neverWrite = true;
    return u"Файл настроек \"%1\" повреждён (%2) и не может быть прочитан; переименовать его не удалось, "
           u"программа запущена с настройками по умолчанию и не будет записывать этот файл"_s.arg(path, why);
}

void WriteOptionsIni() {
    try {
        TIniFile &ini = OptionsIni();
        if (g_neverWrite) return;
        // An unchanged file that already exists on disk is left alone.
        if (!ini.Modified() && QFileInfo::exists(ini.FileName())) return;
        // An unchanged file is written only when it is missing on disk and holds at least one
        // section; an empty, unchanged one is not created.
        if (!ini.Modified() && ini.SectionNames().isEmpty()) return;
        ini.UpdateFile();
    } catch (...) {
        RethrowWithPrefix(u"TfrmMain.WriteOptionsIni"_s);
    }
}

// Read anew at every call, with the table default when the key is absent.
QString OptionText(const TIniFile &ini, TOption o) {
    const TSettingKey &k = SettingKey(o);
    return ini.ReadString(k.Section, k.Key, k.Default);
}

bool OptionBool(const TIniFile &ini, TOption o) {
    const TSettingKey &k = SettingKey(o);
    return ini.ReadBool(k.Section, k.Key, k.Default == u"1"_s);
}

QString OptionText(TOption o) { return OptionText(OptionsIni(), o); }
bool OptionBool(TOption o) { return OptionBool(OptionsIni(), o); }

void SetOptionText(TOption o, const QString &value) {
    const TSettingKey &k = SettingKey(o);
    // Changes only the in-memory file; WriteOptionsIni takes it to disk.
    OptionsIni().WriteString(k.Section, k.Key, value);
}

int OptionInt(TOption o) {
    const TSettingKey &k = SettingKey(o);
    return OptionsIni().ReadInteger(k.Section, k.Key, k.Default.toInt());
}

bool FileSettingBool(const TIniFile &ini, TSetting s) {
    const TSettingKey &k = SettingKey(s);
    return ini.ReadBool(k.Section, k.Key, k.Default == u"1"_s);
}

TSettingsHooks &SettingsHooks() {
    static TSettingsHooks hooks;
    return hooks;
}

int TrayHintPhones() { return g_trayHintPhones; }

bool SettingsLoaded() { return g_loaded; }

void LoadIniFile(TIniFile &ini) {
    try {
        const TSettingsHooks &h = SettingsHooks();
        CallHook(h.LoadPluginLists);
        LoadParamSet(ini, WorkingColumnSection);
        // The hook is given the model's value as it stands before the row loop below.
        if (h.ShowOnlySelectedChanged) h.ShowOnlySelectedChanged(Setup().Checked(TSetting::cbShowOnlySelectedPhones));
        for (int i = 0; i < SettingCount; ++i) {
            const TSetting s = TSetting(i);
            const TSettingUse use = SettingKey(s).Use;
            if (use == U::Registry) {
                // The autostart flag lives outside the file; it is read between Connection and Phones.
                bool on = false;
                // Without the hook, or when it returns false, the model row keeps its current
                // value.
                if (h.ReadAutostart && h.ReadAutostart(on)) Setup().SetChecked(s, on);
                continue;
            }
            // Rows of any other use are not read from the file.
            if (use == U::LoadSave || use == U::LoadOnly) LoadRow(ini, s);
        }
        const TSettingKey &hint = SettingKey(TSetting::edTrayHintPhones);
        int hintPhones = 0;
        g_trayHintPhones = IniTextToInt(ini.ReadString(hint.Section, hint.Key, hint.Default), hintPhones) ? hintPhones : 10;
        if (h.GulfstreamEnabledChanged) h.GulfstreamEnabledChanged(Setup().Checked(TSetting::cbGulfstreamEnabled));
        CallHook(h.ApplyEnableStates);
        CallHook(h.ConfigureWebServer);
        CallHook(h.AdjustForOperatorTable);
        // Not reached when any step throws, so SaveIniFile stays blocked after a failed load.
        g_loaded = true;
    } catch (...) {
        RethrowWithPrefix(u"TfrmMain.LoadIniFile"_s);
    }
}

void SaveIniFile(TIniFile &ini) {
    try {
        if (!g_loaded) {
            Log(u"Настройки не были загружены: они не записываются"_s);
            return;
        }
        const TSettingsHooks &h = SettingsHooks();
        SaveParamSet(ini, WorkingColumnSection);
        for (int i = 0; i < SettingCount; ++i)
            if (SettingKey(TSetting(i)).Use == U::LoadSave) SaveRow(ini, TSetting(i));
        // Autostart is written only when the model has that row.
        if (h.WriteAutostart && Setup().Has(TSetting::cbAutoStart)) h.WriteAutostart(Setup().Checked(TSetting::cbAutoStart));
        // [Debug] and [Hidden] are written back as they stand.
        const TSettingKey &erase = SettingKey(TOption::EraseLogFile), &enable = SettingKey(TOption::EnableLogFile),
                          &days = SettingKey(TOption::RealAverageDaysCount);
        // Each key is read and written back at once, so it appears in the file with its current
        // value, or with the literal default here (true, false, 30) when it was absent.
        ini.WriteBool(erase.Section, erase.Key, ini.ReadBool(erase.Section, erase.Key, true));
        ini.WriteBool(enable.Section, enable.Key, ini.ReadBool(enable.Section, enable.Key, false));
        ini.WriteInteger(days.Section, days.Key, ini.ReadInteger(days.Section, days.Key, 30));
        CallHook(h.ConfigureWebServer);
        CallHook(h.SavePluginLists);
    } catch (...) {
        RethrowWithPrefix(u"TfrmMain.SaveIniFile"_s);
    }
}

void SaveSettingRows(TIniFile &ini, const QList<TSetting> &rows) {
    // Writes every given row whatever its Use, so rows that SaveIniFile skips can still be saved.
    for (const TSetting s : rows) SaveRow(ini, s);
}

// Both wrappers work on the in-memory OptionsIni(); neither one writes to disk.
void LoadIniFile() { LoadIniFile(OptionsIni()); }
void SaveIniFile() { SaveIniFile(OptionsIni()); }
