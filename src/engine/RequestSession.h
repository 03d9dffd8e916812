#pragma once
// The request session of one phone: the state, timers and browser-driving primitives of the
// request engine, the routine selection and the request itself (RequestInfoForPhoneID).
// The engine window TfrmWB (src/engine/ui) shows this session's browser and log; all logic
// lives here so it runs without a window.
//
// Routines that other parts of the program provide (the generic ISSA steps, the operator
// routines, plugins, the page processing) are reached through the routine table: a routine
// that is not registered ends the request with an error text that names it.
#include "Hooks.h"
#include "TWebBrowser.h"
#include "UnicalNames.h"
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class TRequestSession;

// --- routine table ------------------------------------------------------------------------
// A routine gets the session and its arguments (for "ProcessReceiveDocument": page, second
// text, cookies, address).
using TEngineRoutine = std::function<void(TRequestSession &, const QStringList &args)>;
void RegisterEngineRoutine(const QString &name, TEngineRoutine routine);
void UnregisterEngineRoutine(const QString &name);
bool EngineRoutineExists(const QString &name);
// The error text of a request whose routine is not part of this build.
QString RoutineMissingText(const QString &name);

// --- routine selection (a pure function of the entry) ------------------------------------
struct TRoutineChoice {
    int Rule = 0;          // 0: plugin path; 1..42: the rule that matched
    QString Routine;       // routine name; empty: nothing is started
    QStringList Args;
    int Scripts = -1;      // -1: left as it is, 0: off, 1: on
};
// Built-in start steps carried out by the session itself.
inline const QString RoutineNavigate = QStringLiteral("NavigateNoCache");   // Args: address, "1"/"0"
inline const QString RoutineFirstPage = QStringLiteral("LoadFirstPage");    // Args: address
inline const QString RoutinePost = QStringLiteral("PostWithWebBrowser");    // Args: body, address, "1"/"0"
TRoutineChoice SelectRoutine(const TIssaUrlInfo &entry);
// The generic form POST's content-type decision (true: send the form header).
bool NeedsFormContentType(const TIssaUrlInfo &entry);
// "<%PhoneNumber%>" → login, "<%Password%>" → password (exact case).
QString SubstituteLoginPassword(const QString &text, const QString &login, const QString &password);
// NavigateNoCache's address: "vl_no_cache=<0..999999>" joined with "&" or "?".
QString AddNoCacheParameter(const QString &address, quint32 number);

// --- the program's browsers ------------------------------------------------------------------
// Before a browser of the program is created: the proxy of the settings for the session, and
// certificates accepted earlier in the session reviewed against the settings.
void PrepareProgramBrowserSession();
// The rules of the program's browsers: an invalid certificate is accepted only for the hosts
// of [Connection] "AcceptCertificateHosts"; the proxy sign-in comes from the settings.
void UseProgramBrowserRules(TWebBrowser &browser);

// --- what the rest of the program does around a request ------------------------------------
#define VL_ENGINE_HOOKS(X) \
    X(StartTrayAnimation, void()) \
    X(StopTrayAnimation, void()) \
    X(RestoreTrayIcon, void()) \
    X(RefreshPhonesWindow, void()) \
    X(HintStatus, QString()) \
    X(SetHintStatus, void(const QString &)) \
    X(PhonesWindowVisible, bool())

struct TEngineHooks {
    VL_HOOK_TABLE(VL_ENGINE_HOOKS)
};
TEngineHooks &EngineHooks();

// The error text of a request whose page was not loaded because its certificate was
// rejected.
QString CertificateRejectedText(const QString &host, const QString &problem);

// The file whose existence switches on the debug page dumps (user's configuration folder).
QString DebugFlagFile();

class TRequestSession : public QObject {
    Q_OBJECT
public:
    explicit TRequestSession(QObject *parent = nullptr);
    ~TRequestSession() override;

    TWebBrowser &Browser() { return *m_browser; }

    // --- session state ---
    TIssaUrlInfo CurrentEntry;
    int CurrentPhone = 0;
    bool RequestDone = false;
    bool DocumentDone = false;
    QString PageSource;
    QString PageUrl;
    QString PageCookies;
    QString PendingError;
    QString SavedAddress;
    bool ServicesVariant = false;
    quint8 LightStep = 0;
    // Document-complete behaviour: classify (default) or only record (routines that drive a
    // site step by step).
    bool ClassifyDocuments = true;
    // Off while a script plugin runs: the plugin host has its own document-complete handler.
    bool HandleDocuments = true;
    // A parser of this request has read a balance (the time-out of an MTS request keeps it).
    bool BalanceReadInRequest = false;

    QTimer TimeOutTimer;
    QTimer RecheckTimer;   // handler: routine "RecheckTimer"
    QTimer LightTimer;     // handler: routine "LightTimer"

    // The engine's fixed waits in percent (tests scale them down; 100 in the program).
    int WaitPercent = 100;
    // [Requests] "SettleDetection": each fixed wait ends when the page has settled (quiet
    // for SettleQuietMs), the fixed wait being the longest it lasts.
    bool SettleDetection = false;
    int SettleQuietMs = 100;
    // When above 0, the request's time-out in milliseconds instead of the setting (tests).
    int TimeOutOverrideMs = 0;
    void EngineWait(int ms);

    // --- the request ---
    void RequestInfoForPhoneID(int phone, int pause);
    void RequestIssa();

    // --- primitives ---
    void SetScriptsEnabled(bool on);
    void NavigateNoCache(const QString &address, bool addNoCache);
    void PostWithWebBrowser(const QString &postData, const QString &address, bool formContentType);
    void JS(const QString &statement);
    void JSFormat(const QString &format, const QStringList &values);
    void WaitForDocument();
    QString GetCookieValue(const QString &name);
    void SetCookieValue(const QString &name, const QString &value, const QString &path);
    static void AddLoadedPage(QStringList &pages, const QString &text);
    void FinishWithError(const QString &page, const QString &message);
    void SaveHtmlLog(const QString &text);
    void SaveDebugPages(const QString &source, const QStringList &pages);
    void AddLogLine(const QString &text);
    void AfterRequest();
    void ProcessReceiveDocument(const QString &page, const QString &text, const QString &cookies, const QString &address);
    void LoadFirstPage(const QString &address);
    // Runs a routine of the table; a missing one ends the request with RoutineMissingText.
    void RunRoutine(const QString &name, const QStringList &args);

    // The engine's log list, newest line first.
    const QStringList &LogLines() const { return m_logLines; }
    // Passwords of the request (the phone's, the proxy's) replaced by "***" in any text.
    QString MaskSecrets(const QString &text) const;

signals:
    void LogLineAdded(const QString &line);

private:
    void OnDocumentComplete(const QString &address);
    void OnTimeOut();
    int ScaledWaitMs(int ms) const;  // a fixed wait of the engine scaled by WaitPercent
    int TimeOutMinutes(QString *asText = nullptr) const;

    TWebBrowser *m_browser = nullptr;
    QStringList m_logLines;
    // The host and text of the certificate rejected last; its page's failed load ends the
    // request with this text.
    QString m_rejectedHost;
    QString m_rejectedText;
};
