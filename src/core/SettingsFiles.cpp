#include "SettingsFiles.h"
#include "Columns.h"
#include "Errors.h"
#include "Globals.h"
#include "Passw.h"
#include "SetupModel.h"

using namespace Qt::StringLiterals;

namespace {

using T = TSettingType;
using U = TSettingUse;

int g_trayHintPhones = 10;

TSettingKey Row(const QString &section, const QString &key, T type, const QString &def, const QString &control,
                U use = U::LoadSave, std::function<QString(const QString &)> fix = {}) {
    TSettingKey k;
    k.Section = section;
    k.Key = key;
    k.Type = type;
    k.Default = def;
    k.Control = control;
    k.Use = use;
    k.Fix = std::move(fix);
    return k;
}

QString NumberOr(const QString &value, const QString &fallback) {
    double d = 0;
    return IniTextToFloat(value, d) ? value : fallback;
}

QString IntegerOr(const QString &value, const QString &fallback) {
    int n = 0;
    return IniTextToInt(value, n) ? value : fallback;
}

QList<TSettingKey> BuildTable() {
    const QString mark = u"Mark"_s, hint = u"Hint Window"_s, tray = u"Tray Icon Params"_s,
                  form = u"PhonesInfo Form"_s, add = u"Additional"_s, upd = u"Updates"_s,
                  th = u"TrayHint"_s, con = u"Connection"_s, ph = u"Phones"_s, mail = u"Send Mail"_s,
                  gulf = u"Gulfstream"_s, www = u"WWW"_s, dbg = u"Debug"_s, hid = u"Hidden"_s,
                  fonts = u"Fonts"_s;
    QList<TSettingKey> t;
    t << Row(mark, u"cbMarkIfBalance"_s, T::Bool, u"1"_s, u"cbMarkIfBalance"_s)
      << Row(mark, u"cbMarkIfTurnOff"_s, T::Bool, u"1"_s, u"cbMarkIfTurnOff"_s)
      << Row(mark, u"edBalanceLessThen"_s, T::Text, u"2.5"_s, u"edBalanceLessThen"_s, U::LoadSave,
             [](const QString &v) { return NumberOr(v, u"2.5"_s); })
      << Row(mark, u"edTurnOffLessThen"_s, T::Text, u"2"_s, u"edTurnOffLessThen"_s, U::LoadSave,
             [](const QString &v) { return IntegerOr(v, u"2"_s); })
      << Row(hint, u"Digits"_s, T::Integer, u"0"_s, u"cbBalanceDigits"_s)
      << Row(tray, u"FontName"_s, T::Text, u"Arial"_s, u"cbTray_FontName"_s)
      << Row(tray, u"NormalColor"_s, T::Color, u"clBlue"_s, u"sbTray_NormalColor"_s)
      << Row(tray, u"SelectColor"_s, T::Color, u"clRed"_s, u"sbTray_SelectColor"_s)
      << Row(tray, u"FontBold"_s, T::Bool, u"0"_s, u"cbTray_FontBold"_s)
      << Row(tray, u"FontAutoSize"_s, T::Bool, u"1"_s, u"cbTray_FontAutoSize"_s)
      << Row(tray, u"FontSize"_s, T::Text, u"8"_s, u"cbTray_FontSize"_s)
      << Row(form, u"bgNormalColor"_s, T::Color, u"$00E1FFFF"_s, u"plInfoColor_Normal"_s)
      << Row(form, u"bgRequestColor"_s, T::Color, u"$00CEFFE7"_s, u"plInfoColor_Request"_s)
      << Row(form, u"bgErrorColor"_s, T::Color, u"$00EBEBFF"_s, u"plInfoColor_Error"_s)
      << Row(form, u"Show Caption"_s, T::Bool, u"1"_s, u"cbShowPhoneFormCaption"_s)
      << Row(form, u"Null is error"_s, T::Bool, u"1"_s, u"cbNullIsError"_s)
      << Row(form, u"MTS Get Balance From First Page"_s, T::Bool, u"0"_s, u"cbMTSGetBalanceFromFirstPage"_s)
      << Row(form, u"BeeLine GetOnlyBalance"_s, T::Bool, u"0"_s, u"cbBeelineOnlyBalance"_s)
      << Row(add, u"BanUseDataBase"_s, T::Bool, u"0"_s, u"cbBanUseDataBase"_s)
      << Row(add, u"CalcAverageDays"_s, T::Bool, u"1"_s, u"rbAverageDays"_s)
      << Row(add, u"AverageDays"_s, T::Integer, u"30"_s, u"edAverageDays"_s)
      << Row(add, u"CalcAverageBegin"_s, T::Bool, u"0"_s, u"rbAverageBegin"_s)
      << Row(add, u"AverageBegin"_s, T::Integer, u"1"_s, u"edAverageBegin"_s, U::LoadSave,
             [](const QString &v) {
                 int n = 0;
                 return IniTextToInt(v, n) && n >= 1 && n <= 31 ? QString::number(n) : u"1"_s;
             })
      << Row(upd, u"AutoUpdate"_s, T::Bool, u"0"_s, u"cbAutoUpdate"_s)
      << Row(upd, u"AutoUpdateDays"_s, T::Integer, u"5"_s, u"edAutoUpdateDays"_s)
      << Row(th, u"TrayHintPhones"_s, T::Integer, u"10"_s, u"edTrayHintPhones"_s)
      << Row(con, u"Periodical"_s, T::Bool, u"1"_s, u"rbConnection_Periodical"_s)
      << Row(con, u"cbRefreshTime"_s, T::Integer, u"-1"_s, u"cbRefreshTime"_s)
      << Row(con, u"Task"_s, T::Bool, u"0"_s, u"rbConnection_Task"_s);
    for (int i = 1; i <= 8; ++i) {
        const QString dt = u"dtTask_"_s + QString::number(i), cb = u"cbTask_"_s + QString::number(i);
        t << Row(con, dt, T::Time, u"00:00:00"_s, dt) << Row(con, cb, T::Bool, u"0"_s, cb);
    }
    t << Row(con, u"Manual"_s, T::Bool, u"0"_s, u"rbConnection_Manual"_s)
      << Row(con, u"cbExecAfterRun"_s, T::Bool, u"0"_s, u"cbExecAfterRun"_s)
      << Row(con, u"cbAutoReRquest"_s, T::Bool, u"0"_s, u"cbAutoReRquest"_s)
      << Row(con, u"cbShowInnerBrowser"_s, T::Bool, u"0"_s, u"cbShowInnerBrowser"_s)
      << Row(con, u"TimeOutMinutes"_s, T::Integer, u"3"_s, u"edTimeOutMinutes"_s)
      // The proxy keys are written by the proxy dialog straight into the settings file.
      << Row(con, u"Proxy_Type"_s, T::Text, u"IE"_s, u"Proxy_Type"_s, U::LoadOnly)
      << Row(con, u"Proxy_Manual"_s, T::Text, QString(), u"edProxy_Manual"_s, U::LoadOnly)
      << Row(con, u"Proxy_UseAuthor"_s, T::Bool, u"0"_s, u"cbProxy_UseAuthor"_s, U::LoadOnly)
      << Row(con, u"ProxyUserName"_s, T::Text, QString(), u"edProxy_UserName"_s, U::LoadOnly)
      << Row(con, u"ProxyPassword"_s, T::Scramble, QString(), u"edProxy_UserPass"_s, U::LoadOnly)
      << Row(ph, u"rbTrayShowMinimal"_s, T::Bool, u"0"_s, u"rbTrayShowMinimal"_s)
      << Row(ph, u"rbTrayShowMinutes"_s, T::Bool, u"0"_s, u"rbTrayShowMinutes"_s)
      << Row(ph, u"rbTrayShowInternet"_s, T::Bool, u"0"_s, u"rbTrayShowInternet"_s)
      << Row(ph, u"rbTrayShowSpendBalance"_s, T::Bool, u"0"_s, u"rbTrayShowSpendBalance"_s)
      << Row(mail, u"SendMail"_s, T::Bool, u"0"_s, u"cbSendMail"_s)
      << Row(mail, u"MailAddress"_s, T::Text, DefaultMailAddress(), u"edMailAddress"_s)
      << Row(mail, u"FromAddress"_s, T::Text, DefaultFromAddress(), u"edFromAddress"_s)
      << Row(mail, u"SmtpServer"_s, T::Text, DefaultSmtpServer(), u"edSmtpServer"_s)
      << Row(mail, u"MailAuth"_s, T::Bool, u"0"_s, u"cbMailAuth"_s)
      << Row(mail, u"SmtpLogin"_s, T::Text, QString(), u"edSmtpLogin"_s)
      << Row(mail, u"SmtpPassword"_s, T::Scramble, QString(), u"edSmtpPassword"_s)
      << Row(mail, u"AsPlainText"_s, T::Bool, u"1"_s, u"rbSendMail_AsPlainText"_s)
      << Row(mail, u"AsHtml"_s, T::Bool, u"0"_s, u"rbSendMail_AsHtml"_s)
      << Row(mail, u"AsHtmlFull"_s, T::Bool, u"0"_s, u"rbSendMail_AsHtml_Full"_s)
      << Row(mail, u"EveryRequest"_s, T::Bool, u"1"_s, u"rbSendMail_EveryRequest"_s)
      << Row(mail, u"rbOneDay"_s, T::Bool, u"0"_s, u"rbSendMail_OneDay"_s)
      << Row(mail, u"dtOneDay"_s, T::Time, u"00:00:00"_s, u"dtSendMail_OneDay"_s)
      << Row(mail, u"SendOnlyRed"_s, T::Bool, u"0"_s, u"cbSendMailOnlyRed"_s)
      << Row(gulf, u"UserName"_s, T::Text, QString(), u"edGulfstreamUserName"_s)
      << Row(gulf, u"Password"_s, T::Scramble, QString(), u"edGulfstreamPassword"_s)
      << Row(gulf, u"Enabled"_s, T::Bool, u"0"_s, u"cbGulfstreamEnabled"_s)
      << Row(www, u"ShowSumm"_s, T::Bool, u"0"_s, u"cbWWWShowSumm"_s)
      << Row(www, u"Port"_s, T::Integer, u"19778"_s, u"edWWWPort"_s)
      << Row(www, u"Password"_s, T::Scramble, QString(), u"edWWWPassword"_s)
      << Row(www, u"Enabled"_s, T::Bool, u"0"_s, u"cbWWWEnabled"_s)
      << Row(dbg, u"EraseLogFile"_s, T::Bool, u"1"_s, QString(), U::StartOnly)
      << Row(dbg, u"EnableLogFile"_s, T::Bool, u"1"_s, QString(), U::StartOnly)
      << Row(hid, u"RealAverageDaysCount"_s, T::Integer, u"30"_s, QString(), U::StartOnly)
      << Row(fonts, u"MainMenuFont"_s, T::Text, QString(), QString(), U::StartOnly);
    return t;
}

QString Where(const TSettingKey &k) { return u"Options.ini, ["_s + k.Section + u"] "_s + k.Key; }

void LoadRow(const TIniFile &ini, const TSettingKey &k) {
    TSetupModel &m = Setup();
    switch (k.Type) {
    case T::Bool:
        m.SetChecked(k.Control, ini.ReadBool(k.Section, k.Key, k.Default == u"1"_s));
        break;
    case T::Integer:
        if (k.Fix && ini.ValueExists(k.Section, k.Key))
            m.SetText(k.Control, k.Fix(ini.ReadString(k.Section, k.Key, k.Default)));
        else
            m.SetInt(k.Control, ini.ReadInteger(k.Section, k.Key, k.Default.toInt()));
        break;
    case T::Text: {
        const QString v = ini.ReadString(k.Section, k.Key, k.Default);
        m.SetText(k.Control, k.Fix ? k.Fix(v) : v);
        break;
    }
    case T::Color: {
        quint32 def = 0;
        TextToColor(k.Default, def);
        m.SetColor(k.Control, ini.ReadColor(k.Section, k.Key, def));
        break;
    }
    case T::Time: {
        double def = 0;
        IniTextToTime(k.Default, def);
        m.SetTime(k.Control, ini.ReadTime(k.Section, k.Key, def));
        break;
    }
    case T::Scramble: {
        const QString stored = ini.ReadString(k.Section, k.Key, QString());
        // The mail password is taken only from a text of the scramble's length.
        if (k.Key == u"SmtpPassword"_s && !IsPassScrambleLength(stored))
            m.SetText(k.Control, QString());
        else
            m.SetText(k.Control, DecodePassOrEmpty(stored, Where(k)));
        break;
    }
    }
}

void SaveRow(TIniFile &ini, const TSettingKey &k) {
    const TSetupModel &m = Setup();
    switch (k.Type) {
    case T::Bool:
        ini.WriteBool(k.Section, k.Key, m.Checked(k.Control, k.Default == u"1"_s));
        break;
    case T::Integer:
        ini.WriteInteger(k.Section, k.Key, m.Int(k.Control, k.Default.toInt()));
        break;
    case T::Text:
        ini.WriteString(k.Section, k.Key, m.Text(k.Control, k.Default));
        break;
    case T::Color: {
        quint32 def = 0;
        TextToColor(k.Default, def);
        ini.WriteColor(k.Section, k.Key, m.Color(k.Control, def));
        break;
    }
    case T::Time: {
        double def = 0;
        IniTextToTime(k.Default, def);
        ini.WriteTime(k.Section, k.Key, m.Time(k.Control, def));
        break;
    }
    case T::Scramble:
        ini.WriteString(k.Section, k.Key, EncodePass(m.Text(k.Control)));
        break;
    }
}

template <typename F>
void CallHook(const F &hook) {
    if (hook) hook();
}

}  // namespace

QString DefaultMailAddress() { return u"<адрес получателя, например name@example.com>"_s; }
QString DefaultFromAddress() { return u"<адрес отправителя, например sender@example.com>"_s; }
QString DefaultSmtpServer() { return u"<SMTP-сервер, например smtp.example.com>"_s; }

const QList<TSettingKey> &CoreSettingKeys() {
    static const QList<TSettingKey> table = BuildTable();
    return table;
}

const TSettingKey *FindSettingKey(const QString &section, const QString &key) {
    for (const TSettingKey &k : CoreSettingKeys())
        if (k.Section.compare(section, Qt::CaseInsensitive) == 0 && k.Key.compare(key, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

TIniFile &OptionsIni() {
    static TIniFile ini = [] {
        TIniFile f;
        f.SetHoldsSecrets(true);
        return f;
    }();
    if (ini.FileName().isEmpty()) ini.SetFileName(OptionsFilePath());
    return ini;
}

void OpenOptionsIni(const QString &path) {
    TIniFile &ini = OptionsIni();
    ini.LoadFromFile(path);
    ini.SetHoldsSecrets(true);
}

void WriteOptionsIni() {
    try {
        OptionsIni().UpdateFile();
    } catch (...) {
        RethrowWithPrefix(u"TfrmMain.WriteOptionsIni"_s);
    }
}

TSettingsHooks &SettingsHooks() {
    static TSettingsHooks hooks;
    return hooks;
}

int TrayHintPhones() { return g_trayHintPhones; }

void LoadIniFile(TIniFile &ini) {
    try {
        const TSettingsHooks &h = SettingsHooks();
        CallHook(h.LoadPluginLists);
        LoadParamSet(ini, WorkingColumnSection);
        if (h.ShowOnlySelectedChanged) h.ShowOnlySelectedChanged(Setup().Checked(u"cbShowOnlySelectedPhones"_s));
        for (const TSettingKey &k : CoreSettingKeys()) {
            if (k.Use == TSettingUse::StartOnly) continue;
            // The autostart flag lives outside the file; it is read between Connection and Phones.
            if (k.Section == u"Phones"_s && k.Key == u"rbTrayShowMinimal"_s && h.ReadAutostart) {
                bool on = false;
                if (h.ReadAutostart(on)) Setup().SetChecked(u"cbAutoStart"_s, on);
            }
            LoadRow(ini, k);
        }
        int hintPhones = 0;
        g_trayHintPhones = IniTextToInt(ini.ReadString(u"TrayHint"_s, u"TrayHintPhones"_s, u"10"_s), hintPhones)
                               ? hintPhones
                               : 10;
        if (h.GulfstreamEnabledChanged) h.GulfstreamEnabledChanged(Setup().Checked(u"cbGulfstreamEnabled"_s));
        CallHook(h.ApplyEnableStates);
        CallHook(h.ConfigureWebServer);
        CallHook(h.AdjustForOperatorTable);
    } catch (...) {
        RethrowWithPrefix(u"TfrmMain.LoadIniFile"_s);
    }
}

void SaveIniFile(TIniFile &ini) {
    try {
        const TSettingsHooks &h = SettingsHooks();
        SaveParamSet(ini, WorkingColumnSection);
        for (const TSettingKey &k : CoreSettingKeys())
            if (k.Use == TSettingUse::LoadSave) SaveRow(ini, k);
        if (h.WriteAutostart && Setup().Has(u"cbAutoStart"_s)) h.WriteAutostart(Setup().Checked(u"cbAutoStart"_s));
        // [Debug] and [Hidden] are written back as they stand.
        ini.WriteBool(u"Debug"_s, u"EraseLogFile"_s, ini.ReadBool(u"Debug"_s, u"EraseLogFile"_s, true));
        ini.WriteBool(u"Debug"_s, u"EnableLogFile"_s, ini.ReadBool(u"Debug"_s, u"EnableLogFile"_s, false));
        ini.WriteInteger(u"Hidden"_s, u"RealAverageDaysCount"_s,
                         ini.ReadInteger(u"Hidden"_s, u"RealAverageDaysCount"_s, 30));
        CallHook(h.ConfigureWebServer);
        CallHook(h.SavePluginLists);
    } catch (...) {
        RethrowWithPrefix(u"TfrmMain.SaveIniFile"_s);
    }
}

void LoadIniFile() { LoadIniFile(OptionsIni()); }
void SaveIniFile() { SaveIniFile(OptionsIni()); }
