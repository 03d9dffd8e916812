#pragma once
// The operator directory: the built-in operator table, the operator list of the edition,
// the lookup of a phone's operator entry (built-in table, then plugin operators, then the
// custom operators file "servers.ini"), the number check and the edition's start-up
// adjustments.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

// Recipe for opening the operator's site already signed in.
struct TGoToIssaRec {
    bool Defined = false;
    QString Url;            // page with the sign-in form
    QString LoginField;     // name of the login input
    QString PasswordField;  // name of the password input
    QString Script;         // statement that submits the form once both inputs are filled
};

// One operator entry. An empty string means "not set".
struct TIssaUrlInfo {
    QString Name;           // display name; for a custom operators file entry the section name
    QString Description;    // longer text shown by the chooser instead of Name (Skype only)
    quint32 Color = 0;      // font colour in the chooser, 0x00BBGGRR
    QString LoginURL;       // sign-in address, or a tag that is no address ("XXXXXXXXX", "SkyM", …)
    QString ShortName;      // the operator key stored with each phone
    QString LoginStr;       // form body with "<%PhoneNumber%>" and "<%Password%>"
    QString LoginName;      // name of the login input of the sign-in form
    QString PasswName;      // name of the password input of the sign-in form
    QString Login;          // empty in the directory; the phone's login during one request
    QString Password;       // likewise, the phone's password
    QString SMS_URL;        // the operator's SMS-sending page
    QString SMS_Number;     // replacement template for the SMS recipient (custom file only)
    QString PhoneRegExpr;   // expression applied to the login for that number (custom file only)
    QString DetailMethod;   // call-detail ordering method (custom file only); read by no feature
    QString IconBitmap;     // bitmap resource drawn before the entry in the chooser
    qint32 PhoneDigits = 0; // required length of the login; 0 = not checked
    QString PhoneHint;      // message when the login's length differs from PhoneDigits
    QStringList PhonePrefixes;  // allowed beginnings of the login; empty = not checked
    QString PrefixHint;     // message when the login begins with none of PhonePrefixes
    QString PluginFile;     // plugin operator: the plugin's file (".jsvl" or ".dll")
    TGoToIssaRec GoToIssa;
    QString GoToScript;     // sign-in script: statements separated by ";"
    QString HelpText;       // optional operator reference
};

// Ordered references into the built-in table; the order of the operator chooser. The first
// entry is the default operator of a new phone.
using TIssaUrlInfoArray = QList<const TIssaUrlInfo *>;

constexpr int StaticOperatorCount = 23;

// The built-in table in fill order (empty records until SetupStaticOperators has run).
const std::array<TIssaUrlInfo, StaticOperatorCount> &StaticOperators();
// A copy of the built-in entry with exactly this short name, with the address redirections
// applied; an empty record when the table has none. For the request routines, which key on
// entries that the operator list does not offer (the Megafon light site, Skylink, …).
TIssaUrlInfo StaticOperator(const QString &shortName);
// The operator list of the edition (empty until unical_ChangeStaticOperators has run).
const TIssaUrlInfoArray &OperatorList();

// Fills the 23 entries of the built-in table.
void SetupStaticOperators();
// SetupStaticOperators, then the edition's OperatorList: МтсЛК, МтсM, МтсLkIp, BeeNew, MgfLK,
// MgfM2, TELE2, SKYPE.
void unical_ChangeStaticOperators();

// Edition adjustments of the settings dialog, the history window and the Excel export; the
// windows own the lists, these functions only fill them. General edition: every
// information checkbox is shown, no caption changes, headers are the column captions.
void unical_SetEnabledParams(QHash<QString, bool> &checkboxVisible);
void unical_ChangeInterface(QHash<QString, QString> &captions);
void unical_FillHistoryHeaders(QStringList &headers, const QStringList &columnCaptions);
void unical_FillHistoryHeaders(QHash<QString, QString> &headers, const QHash<QString, QString> &columnCaptions);

// Case-insensitive comparison of short names, section names and keys: covers the Latin and
// the Cyrillic letters; a Latin "M" never equals a Cyrillic "М".
bool ShortNamesEqual(const QString &a, const QString &b);

// Four blank-separated parts (a part beginning with a double quote runs to its closing
// quote) give a defined recipe; any other count gives an undefined, empty one.
TGoToIssaRec ParseGoToIssa(const QString &value);

// Operators served by plugins. Filled by the plugin registry; empty until plugins exist.
struct TPluginOperator {
    QString ShortName;
    QString Name;        // the plugin's display name
    QString PluginFile;  // ".jsvl" script or ".dll" library
};
QList<TPluginOperator> &PluginOperators();

// True for exactly "Custom"; otherwise whether the operator list, the plugin operators or
// the custom operators file (when in use) know the short name, ignoring case.
bool ShortNameExists(const QString &shortName);

// The operator entry of a short name (a copy): built-in > plugin > custom operators file.
// A name found nowhere gives a record whose only non-empty field is ShortName.
// Failures raise "TfrmSetup.GetIssaUrlByShortName -- > " + message.
TIssaUrlInfo GetIssaUrlByShortName(const QString &shortName);
// The entry of the operator named by a phone slot (1-based) in the settings.
// Failures raise "TfrmSetup.GetIssaUrlByPhoneID -- > " + message.
TIssaUrlInfo GetIssaUrlByPhoneID(int phoneId);
// The short name and sign-in address of a phone's operator, as the request scheduler checks
// them before asking the phone.
struct TOperatorRef {
    QString ShortName;
    QString LoginURL;
};
TOperatorRef OperatorRefOfPhone(int phoneId);

// The number check of a login against its entry; empty when the login passes, else the
// entry's PhoneHint or PrefixHint (the prefix error wins when both apply).
QString CheckPhoneNumber(const QString &login, const TIssaUrlInfo &entry);
