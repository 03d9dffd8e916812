#pragma once
// The one key table of "Options.ini" and the names of its settings in code.
//
// Every setting the program reads is one row below. Code names a setting only through the
// enumerations generated from these rows:
//   - TSetting: the values the settings model (Setup()) holds, named by the settings
//     dialog's control ("cbSendMail", "rbConnection_Task", …); LoadIniFile fills them.
//   - TOption: keys read straight from the in-memory "Options.ini" by their readers,
//     anew at every use (start-up, debug switches, the database connection string).
// A name that is not a row does not compile, and a model value cannot be read from the
// file or a file key from the model.
//
// Row: name, section, key, type, default (in the file's form), use.
#include <QList>
#include <QString>

enum class TSettingType { Bool, Integer, Text, Color, Time, Scramble };

enum class TSettingUse {
    LoadSave,   // read by LoadIniFile, written by SaveIniFile
    LoadOnly,   // read by LoadIniFile; written by its own dialog (the proxy dialog)
    ColumnSet,  // a column set's value: the working set in [Hint Window], or a named set
    Registry,   // kept outside the file (the autostart flag)
    FileOnly,   // read from the in-memory file by its reader (TOption rows)
};

// clang-format off
#define VL_SETTING_KEYS(X) \
    X(cbMarkIfBalance,        u"Mark", u"cbMarkIfBalance",   Bool,    u"1",     LoadSave) \
    X(cbMarkIfTurnOff,        u"Mark", u"cbMarkIfTurnOff",   Bool,    u"1",     LoadSave) \
    X(edBalanceLessThen,      u"Mark", u"edBalanceLessThen", Text,    u"2.5",   LoadSave) \
    X(edTurnOffLessThen,      u"Mark", u"edTurnOffLessThen", Text,    u"2",     LoadSave) \
    X(cbBalanceDigits,        u"Hint Window", u"Digits",     Integer, u"0",     LoadSave) \
    /* the working column set, in the settings dialog's order */ \
    X(cbNN,                   u"Hint Window", u"cbNN",            Integer, u"1", ColumnSet) \
    X(cbIndication,           u"Hint Window", u"cbIndication",    Integer, u"0", ColumnSet) \
    X(cbLicSchet,             u"Hint Window", u"cbLicSchet",      Integer, u"0", ColumnSet) \
    X(cbAlias,                u"Hint Window", u"cbAlias",         Integer, u"1", ColumnSet) \
    X(cbPhoneDescr,           u"Hint Window", u"cbPhoneDescr",    Integer, u"0", ColumnSet) \
    X(cbUserName,             u"Hint Window", u"cbUserName",      Integer, u"1", ColumnSet) \
    X(cbPhoneNum,             u"Hint Window", u"cbPhoneNum",      Integer, u"1", ColumnSet) \
    X(cbTarifPlan,            u"Hint Window", u"cbTarifPlan",     Integer, u"0", ColumnSet) \
    X(cbBlockStatus,          u"Hint Window", u"cbBlockStatus",   Integer, u"0", ColumnSet) \
    X(cbAnyString,            u"Hint Window", u"cbAnyString",     Integer, u"0", ColumnSet) \
    X(cbUSDRate,              u"Hint Window", u"cbUSDRate",       Integer, u"0", ColumnSet) \
    X(cbObPlat,               u"Hint Window", u"cbObPlat",        Integer, u"0", ColumnSet) \
    X(cbCurrency,             u"Hint Window", u"cbCurrency",      Integer, u"0", ColumnSet) \
    X(cbSpendBalance,         u"Hint Window", u"cbSpendBalance",  Integer, u"0", ColumnSet) \
    X(cbBalance2,             u"Hint Window", u"cbBalance2",      Integer, u"0", ColumnSet) \
    X(cbBalance3,             u"Hint Window", u"cbBalance3",      Integer, u"0", ColumnSet) \
    X(cbUslugiOn,             u"Hint Window", u"cbUslugiOn",      Integer, u"0", ColumnSet) \
    X(cbKreditLimit,          u"Hint Window", u"cbKreditLimit",   Integer, u"0", ColumnSet) \
    X(cbAverage,              u"Hint Window", u"cbAverage",       Integer, u"0", ColumnSet) \
    X(cbRealAverage,          u"Hint Window", u"cbRealAverage",   Integer, u"1", ColumnSet) \
    X(cbMinAverage,           u"Hint Window", u"cbMinAverage",    Integer, u"0", ColumnSet) \
    X(cbTurnOff,              u"Hint Window", u"cbTurnOff",       Integer, u"1", ColumnSet) \
    X(cbCalcTurnOff,          u"Hint Window", u"cbCalcTurnOff",   Integer, u"1", ColumnSet) \
    X(cbRecomend,             u"Hint Window", u"cbRecomend",      Integer, u"1", ColumnSet) \
    X(cbSMS,                  u"Hint Window", u"cbSMS",           Integer, u"0", ColumnSet) \
    X(cbMin,                  u"Hint Window", u"cbMin",           Integer, u"0", ColumnSet) \
    X(cbSpendMin,             u"Hint Window", u"cbSpendMin",      Integer, u"0", ColumnSet) \
    X(cbMinSonet,             u"Hint Window", u"cbMinSonet",      Integer, u"0", ColumnSet) \
    X(cbMinLocal,             u"Hint Window", u"cbMinLocal",      Integer, u"0", ColumnSet) \
    X(cbBalExpired,           u"Hint Window", u"cbBalExpired",    Integer, u"0", ColumnSet) \
    X(cbBalDelta,             u"Hint Window", u"cbBalDelta",      Integer, u"0", ColumnSet) \
    X(cbBalDeltaQuery,        u"Hint Window", u"cbBalDeltaQuery", Integer, u"0", ColumnSet) \
    X(cbNoChangeDays,         u"Hint Window", u"cbNoChangeDays",  Integer, u"0", ColumnSet) \
    X(cbMinDelta,             u"Hint Window", u"cbMinDelta",      Integer, u"0", ColumnSet) \
    X(cbMinDeltaQuery,        u"Hint Window", u"cbMinDeltaQuery", Integer, u"0", ColumnSet) \
    X(cbInternet,             u"Hint Window", u"cbInternet",      Integer, u"0", ColumnSet) \
    X(cbLastQueryTime,        u"Hint Window", u"cbLastQueryTime", Integer, u"1", ColumnSet) \
    X(cbShowOnlySelectedPhones, u"Hint Window", u"cbShowOnlySelectedPhones", Bool, u"0", ColumnSet) \
    X(cbSummarBalance,        u"Hint Window", u"cbSummarBalance", Bool,    u"0", ColumnSet) \
    X(cbTray_FontName,        u"Tray Icon Params", u"FontName",     Text,    u"Arial",  LoadSave) \
    X(sbTray_NormalColor,     u"Tray Icon Params", u"NormalColor",  Color,   u"clBlue", LoadSave) \
    X(sbTray_SelectColor,     u"Tray Icon Params", u"SelectColor",  Color,   u"clRed",  LoadSave) \
    X(cbTray_FontBold,        u"Tray Icon Params", u"FontBold",     Bool,    u"0",      LoadSave) \
    X(cbTray_FontAutoSize,    u"Tray Icon Params", u"FontAutoSize", Bool,    u"1",      LoadSave) \
    X(cbTray_FontSize,        u"Tray Icon Params", u"FontSize",     Text,    u"8",      LoadSave) \
    X(plInfoColor_Normal,     u"PhonesInfo Form", u"bgNormalColor",  Color, u"$00E1FFFF", LoadSave) \
    X(plInfoColor_Request,    u"PhonesInfo Form", u"bgRequestColor", Color, u"$00CEFFE7", LoadSave) \
    X(plInfoColor_Error,      u"PhonesInfo Form", u"bgErrorColor",   Color, u"$00EBEBFF", LoadSave) \
    X(cbShowPhoneFormCaption, u"PhonesInfo Form", u"Show Caption",   Bool,  u"1",         LoadSave) \
    X(cbNullIsError,          u"PhonesInfo Form", u"Null is error",  Bool,  u"1",         LoadSave) \
    X(cbMTSGetBalanceFromFirstPage, u"PhonesInfo Form", u"MTS Get Balance From First Page", Bool, u"0", LoadSave) \
    X(cbBeelineOnlyBalance,   u"PhonesInfo Form", u"BeeLine GetOnlyBalance", Bool, u"0", LoadSave) \
    X(cbBanUseDataBase,       u"Additional", u"BanUseDataBase",   Bool,    u"0",  LoadSave) \
    X(rbAverageDays,          u"Additional", u"CalcAverageDays",  Bool,    u"1",  LoadSave) \
    X(edAverageDays,          u"Additional", u"AverageDays",      Integer, u"30", LoadSave) \
    X(rbAverageBegin,         u"Additional", u"CalcAverageBegin", Bool,    u"0",  LoadSave) \
    X(edAverageBegin,         u"Additional", u"AverageBegin",     Integer, u"1",  LoadSave) \
    X(cbAutoUpdate,           u"Updates", u"AutoUpdate",          Bool,    u"0",  LoadSave) \
    X(edAutoUpdateDays,       u"Updates", u"AutoUpdateDays",      Integer, u"5",  LoadSave) \
    X(edTrayHintPhones,       u"TrayHint", u"TrayHintPhones",     Integer, u"10", LoadSave) \
    X(rbConnection_Periodical, u"Connection", u"Periodical",      Bool,    u"1",  LoadSave) \
    X(cbRefreshTime,          u"Connection", u"cbRefreshTime",    Integer, u"-1", LoadSave) \
    X(rbConnection_Task,      u"Connection", u"Task",             Bool,    u"0",  LoadSave) \
    X(dtTask_1, u"Connection", u"dtTask_1", Time, u"00:00:00", LoadSave) \
    X(cbTask_1, u"Connection", u"cbTask_1", Bool, u"0",        LoadSave) \
    X(dtTask_2, u"Connection", u"dtTask_2", Time, u"00:00:00", LoadSave) \
    X(cbTask_2, u"Connection", u"cbTask_2", Bool, u"0",        LoadSave) \
    X(dtTask_3, u"Connection", u"dtTask_3", Time, u"00:00:00", LoadSave) \
    X(cbTask_3, u"Connection", u"cbTask_3", Bool, u"0",        LoadSave) \
    X(dtTask_4, u"Connection", u"dtTask_4", Time, u"00:00:00", LoadSave) \
    X(cbTask_4, u"Connection", u"cbTask_4", Bool, u"0",        LoadSave) \
    X(dtTask_5, u"Connection", u"dtTask_5", Time, u"00:00:00", LoadSave) \
    X(cbTask_5, u"Connection", u"cbTask_5", Bool, u"0",        LoadSave) \
    X(dtTask_6, u"Connection", u"dtTask_6", Time, u"00:00:00", LoadSave) \
    X(cbTask_6, u"Connection", u"cbTask_6", Bool, u"0",        LoadSave) \
    X(dtTask_7, u"Connection", u"dtTask_7", Time, u"00:00:00", LoadSave) \
    X(cbTask_7, u"Connection", u"cbTask_7", Bool, u"0",        LoadSave) \
    X(dtTask_8, u"Connection", u"dtTask_8", Time, u"00:00:00", LoadSave) \
    X(cbTask_8, u"Connection", u"cbTask_8", Bool, u"0",        LoadSave) \
    X(rbConnection_Manual,    u"Connection", u"Manual",             Bool,    u"0",  LoadSave) \
    X(cbExecAfterRun,         u"Connection", u"cbExecAfterRun",     Bool,    u"0",  LoadSave) \
    X(cbAutoReRquest,         u"Connection", u"cbAutoReRquest",     Bool,    u"0",  LoadSave) \
    X(cbShowInnerBrowser,     u"Connection", u"cbShowInnerBrowser", Bool,    u"0",  LoadSave) \
    X(edTimeOutMinutes,       u"Connection", u"TimeOutMinutes",     Integer, u"3",  LoadSave) \
    /* the proxy keys are written by the proxy dialog straight into the settings file */ \
    X(Proxy_Type,             u"Connection", u"Proxy_Type",      Text,     u"IE", LoadOnly) \
    X(edProxy_Manual,         u"Connection", u"Proxy_Manual",    Text,     u"",   LoadOnly) \
    X(cbProxy_UseAuthor,      u"Connection", u"Proxy_UseAuthor", Bool,     u"0",  LoadOnly) \
    X(edProxy_UserName,       u"Connection", u"ProxyUserName",   Text,     u"",   LoadOnly) \
    X(edProxy_UserPass,       u"Connection", u"ProxyPassword",   Scramble, u"",   LoadOnly) \
    /* start with the system: read between [Connection] and [Phones], kept outside the file */ \
    X(cbAutoStart,            u"", u"", Bool, u"0", Registry) \
    X(rbTrayShowMinimal,      u"Phones", u"rbTrayShowMinimal",      Bool, u"0", LoadSave) \
    X(rbTrayShowMinutes,      u"Phones", u"rbTrayShowMinutes",      Bool, u"0", LoadSave) \
    X(rbTrayShowInternet,     u"Phones", u"rbTrayShowInternet",     Bool, u"0", LoadSave) \
    X(rbTrayShowSpendBalance, u"Phones", u"rbTrayShowSpendBalance", Bool, u"0", LoadSave) \
    X(cbSendMail,             u"Send Mail", u"SendMail",     Bool,     u"0", LoadSave) \
    X(edMailAddress,          u"Send Mail", u"MailAddress",  Text,     u"<адрес получателя, например name@example.com>", LoadSave) \
    X(edFromAddress,          u"Send Mail", u"FromAddress",  Text,     u"<адрес отправителя, например sender@example.com>", LoadSave) \
    X(edSmtpServer,           u"Send Mail", u"SmtpServer",   Text,     u"<SMTP-сервер, например smtp.example.com>", LoadSave) \
    X(cbMailAuth,             u"Send Mail", u"MailAuth",     Bool,     u"0", LoadSave) \
    X(edSmtpLogin,            u"Send Mail", u"SmtpLogin",    Text,     u"",  LoadSave) \
    X(edSmtpPassword,         u"Send Mail", u"SmtpPassword", Scramble, u"",  LoadSave) \
    X(rbSendMail_AsPlainText, u"Send Mail", u"AsPlainText",  Bool,     u"1", LoadSave) \
    X(rbSendMail_AsHtml,      u"Send Mail", u"AsHtml",       Bool,     u"0", LoadSave) \
    X(rbSendMail_AsHtml_Full, u"Send Mail", u"AsHtmlFull",   Bool,     u"0", LoadSave) \
    X(rbSendMail_EveryRequest, u"Send Mail", u"EveryRequest", Bool,    u"1", LoadSave) \
    X(rbSendMail_OneDay,      u"Send Mail", u"rbOneDay",     Bool,     u"0", LoadSave) \
    X(dtSendMail_OneDay,      u"Send Mail", u"dtOneDay",     Time,     u"00:00:00", LoadSave) \
    X(cbSendMailOnlyRed,      u"Send Mail", u"SendOnlyRed",  Bool,     u"0", LoadSave) \
    X(edGulfstreamUserName,   u"Gulfstream", u"UserName", Text,     u"",  LoadSave) \
    X(edGulfstreamPassword,   u"Gulfstream", u"Password", Scramble, u"",  LoadSave) \
    X(cbGulfstreamEnabled,    u"Gulfstream", u"Enabled",  Bool,     u"0", LoadSave) \
    X(cbWWWShowSumm,          u"WWW", u"ShowSumm", Bool,     u"0",     LoadSave) \
    X(edWWWPort,              u"WWW", u"Port",     Integer,  u"19778", LoadSave) \
    X(edWWWPassword,          u"WWW", u"Password", Scramble, u"",      LoadSave) \
    X(cbWWWEnabled,           u"WWW", u"Enabled",  Bool,     u"0",     LoadSave)

#define VL_OPTION_KEYS(X) \
    X(EraseLogFile,           u"Debug",    u"EraseLogFile",           Bool,    u"1",  FileOnly) \
    X(EnableLogFile,          u"Debug",    u"EnableLogFile",          Bool,    u"1",  FileOnly) \
    X(SaveLogFiles,           u"Debug",    u"SaveLogFiles",           Bool,    u"0",  FileOnly) \
    X(SaveUrlAndCookies,      u"Debug",    u"SaveUrlAndCookies",      Bool,    u"0",  FileOnly) \
    X(RealAverageDaysCount,   u"Hidden",   u"RealAverageDaysCount",   Integer, u"30", FileOnly) \
    X(ByBlockStatus,          u"Hidden",   u"ByBlockStatus",          Bool,    u"0",  FileOnly) \
    X(ShowCaptchaOnlyIfInfoWindowVisible, u"Captcha", u"ShowCaptchaOnlyIfInfoWindowVisible", Bool, u"0", FileOnly) \
    X(MainMenuFont,           u"Fonts",    u"MainMenuFont",           Text,    u"",   FileOnly) \
    X(ConnectionString,       u"DataBase", u"ConnectionString",       Text,    u"",   FileOnly) \
    X(AcceptCertificateHosts, u"Connection", u"AcceptCertificateHosts", Text,  u"",   FileOnly) \
    /* seconds a mail server may keep silent (connecting, answering, taking the message) */ \
    X(SmtpTimeout,            u"Send Mail", u"Timeout",                  Integer, u"30", FileOnly) \
    /* certificates the mail server's is checked against (PEM), instead of the system's */ \
    X(SmtpCaFile,             u"Send Mail", u"CaFile",                   Text,  u"",   FileOnly) \
    /* the St Petersburg Skylink service's last message and its new address (encoded) */ \
    X(CompanyMessage,         u"Nerovald", u"CompanyMessage",         Text,    u"",   FileOnly) \
    X(NewUrl,                 u"Nerovald", u"NewUrl",                 Text,    u"",   FileOnly) \
    /* the update server (its "/updates/Vellora.txt") and the makers' page about new versions */ \
    X(UpdateServer,           u"Updates",  u"Server",                 Text,    u"https://www.vellora.ru/", FileOnly) \
    X(MakersPage,             u"Updates",  u"MakersPage",             Text,    u"https://www.vellora.ru/", FileOnly) \
    /* seconds the update server may keep silent */ \
    X(UpdateTimeout,          u"Updates",  u"TimeoutSeconds",         Integer, u"180", FileOnly) \
    /* the last understood answer ("dd.mm.yyyy hh:nn:ss") and the newest version a silent check showed */ \
    X(LastRequest,            u"Updates",  u"LastRequest",            Text,    u"",   FileOnly) \
    X(LastKnownVer,           u"Updates",  u"LastKnownVer",           Text,    u"",   FileOnly) \
    /* the engine's waits after each page end as soon as the page has settled (load finished, */ \
    /* no request pending and the document unchanged for the quiet time), the fixed wait at most */ \
    X(SettleDetection,        u"Requests", u"SettleDetection",        Bool,    u"0",  FileOnly) \
    X(SettleQuietMs,          u"Requests", u"SettleQuietMs",          Integer, u"100", FileOnly) \
    /* the phones of a run are asked by this many request sessions at once (1..16), each a */ \
    /* browser of its own; one site sees at most SignInsPerOperator of them at a time */ \
    X(RequestSessions,        u"Requests", u"Sessions",               Integer, u"1",  FileOnly) \
    X(SignInsPerOperator,     u"Requests", u"SignInsPerOperator",     Integer, u"1",  FileOnly)
// clang-format on

#define VL_SETTING_ENUMERATOR(name, section, key, type, def, use) name,
enum class TSetting : int { VL_SETTING_KEYS(VL_SETTING_ENUMERATOR) Count };
enum class TOption : int { VL_OPTION_KEYS(VL_SETTING_ENUMERATOR) Count };
#undef VL_SETTING_ENUMERATOR

constexpr int SettingCount = int(TSetting::Count);
constexpr int OptionCount = int(TOption::Count);

struct TSettingKey {
    QString Name;      // the enumerator's name: the dialog control of a TSetting, the key of a TOption
    QString Section;   // empty for the autostart flag
    QString Key;
    TSettingType Type = TSettingType::Text;
    QString Default;   // in the file's form: "1"/"0", "10", "clBlue", "00:00:00", text
    TSettingUse Use = TSettingUse::LoadSave;
    bool IsOption = false;  // a TOption row
    int Index = 0;          // its TSetting or TOption value
};

const TSettingKey &SettingKey(TSetting s);
const TSettingKey &SettingKey(TOption o);
// Every row, the model's in table order, then the file-only ones.
const QList<const TSettingKey *> &AllSettingKeys();
// The model's rows of a use, in table order.
QList<TSetting> SettingsOfUse(TSettingUse use);

// The schedule's eight times and boxes (k = 1 … 8).
TSetting TaskTimeSetting(int k);
TSetting TaskCheckSetting(int k);
