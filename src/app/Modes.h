#pragma once
// Command line: which mode the program runs in, and the remote signals a second start sends.
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

enum class TProgramMode { EncodePassword, Installer, PluginEditor, RequestWorker, Normal };

struct TCommandLine {
    bool encodePassword = false;   // "/EncodePassword"
    QString password;              // "/Password=" value
    QString outFile;               // "/OutFile=" value
    bool hasOutFile = false;
    bool useHistory = false;       // "/UseHistory=Yes"
    bool interactive = false;      // "/Interactive=Yes"
    bool createEditPlugin = false; // "CreateEditPlugin"
    QString edition;               // "name=" of the first parameter, else the executable's base name
};

TCommandLine ParseCommandLine(const QStringList &args, const QString &exeBaseName);
TProgramMode ChooseMode(const TCommandLine &cl, const QStringList &args, const QString &exeFileName);

// True when the switch is present ("/" or "-" in front, or bare; any case).
bool HasSwitch(const QStringList &args, const QString &name);

// Remote signal codes between instances.
enum TRemoteCode { RemoteClose = 1035, RemoteQuery = 1036, RemoteQueryBad = 1037, RemoteShowHide = 1038 };
using TRemoteSignal = QPair<int, int>;  // code, argument

// Whether this start is a remote control (one of the remote switches is present).
bool IsRemoteControl(const QStringList &args);
// The signals a second start sends, in order (a plain second start sends 1038).
QList<TRemoteSignal> RemoteSignalsFor(const QStringList &args);

// All "name=value" parameters (for "function=QueryOnePhone" and its values).
QMap<QString, QString> NameValueParams(const QStringList &args);

// "--help" and "-h": the program prints UsageText() and ends without starting anything.
bool IsHelpSwitch(const QString &arg);
QString UsageText();

// The password-encoding mode: returns the message to show, empty on success. The file holds
// a password, so it is created readable and writable by the user only.
QString RunEncodePassword(const TCommandLine &cl);

// The batch export text: header lines and the information table (empty when no phone row).
QString BuildBatchExportText();
