#pragma once
// The script plugin host: a plugin file (".jsvl") is a commented header and a JavaScript
// body. TJSPlugin reads and writes such files and runs the body against the request
// engine's working browser: the script gets the "external" interface of the host, a
// "document" that is the working browser's current page (whatever page it shows now, also
// after navigations), a "request" with the phone's login and password and a "response"
// whose properties become the phone's figures.
//
// The body runs in a JavaScript engine on a thread of its own (TScriptHost); every call the
// script makes to the host or the page is carried out on the program's thread, inside the
// program's message-pumping waits. A script that never ends is interrupted when the caller's
// stop flag is set, its time-out timer runs out or the program closes.
#include "Hooks.h"
#include "MyTypes.h"
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QTimer;
class TWebBrowser;
class TScriptHost;
class QWebEngineUrlRequestInterceptor;
class QNetworkAccessManager;

// What a run is given.
struct TPluginRequest {
    QString loginValue;
    QString passwValue;
    bool infoWindowVisible = false;
    QString lastRequest;  // "yyyymmddhhnnss"
    bool debugMode = false;
};

// What the host asks of the windows of the program (the message window, message boxes).
// Unset entries do nothing.
#define VL_PLUGIN_HOOKS(X) \
    /* The phones window is visible (request.infoWindowVisible of a request). */ \
    X(InfoWindowVisible, bool()) \
    /* external.ShowMessage: the non-modal message window; left or top -1: centred. */ \
    X(ShowMessage, void(const QString &html, int left, int top, int width, int height)) \
    /* The report of a run: the modal message window, 600 x 500, centred. */ \
    X(ShowReport, void(const QString &html, QObject *owner)) \
    /* A message box (caption "Ошибка" for the script's errors). */ \
    X(ErrorBox, void(const QString &caption, const QString &text, QObject *owner)) \
    /* A warning box of the information-window plugins ("Плагин не найден!"). */ \
    X(Warning, void(const QString &text))

struct TPluginHooks {
    VL_HOOK_TABLE(VL_PLUGIN_HOOKS)
};
TPluginHooks &PluginHooks();

// The built-in picture of a plugin without an icon of its own ("IssaPluginIcon").
QImage IssaPluginIcon();

class TJSPlugin : public QObject {
    Q_OBJECT
public:
    explicit TJSPlugin(QObject *parent = nullptr);
    ~TJSPlugin() override;

    // --- the plugin's description and body ---------------------------------------------
    QString FullName;
    QString ShortName;
    QString Version;
    QString Author;
    QImage Icon;
    // The icon as the file spelled it: written back as it is while Icon still shows that
    // picture, so an unchanged icon keeps its text (other programs encode bitmaps their way).
    QString IconText;
    QStringList Description;
    QStringList Body;

    // Reads header and body (Windows-1251). The icon is reset to IssaPluginIcon first.
    // Raises "TJSPlugin.LoadPluginFile -- > …" when the file cannot be read.
    void LoadPluginFile(const QString &fileName);
    // Writes the plugin file through a temporary file and a rename.
    void SavePluginFile(const QString &fileName) const;
    // The file's text as SavePluginFile writes it.
    QString PluginFileText() const;

    // --- a run ----------------------------------------------------------------------------
    // Runs the body for one phone and fills the record (reset first, pages emptied).
    // canceled: the caller's stop flag; timeoutTimer: the caller's running time-out timer
    // (SetTimeOut restarts it; the engine is interrupted when it stops); timeOutFlag: the
    // caller's time-out flag (WaitBrowser's own limit sets it). Either pointer may be null.
    void RunScript(TWebBrowser *browser, bool *canceled, QObject *owner, bool showResults, bool recreateHost,
                   bool silent, TIssa &record, const TPluginRequest &request, QTimer *timeoutTimer,
                   bool *timeOutFlag);
    // Whether the working browser downloads frames during a run (external.EnableFrames
    // changes it; it stays as the last run left it). On unless switched off.
    bool FramesEnabled() const { return m_framesEnabled; }
    void SetFramesEnabled(bool on) { m_framesEnabled = on; }
    // The last run ended by an interruption of the engine before its body had ended.
    bool LastRunInterrupted() const { return m_interrupted; }
    // The report page of the last run.
    const QString &LastReport() const { return m_report; }

    // Turns reported responses into the record; the report rows come back in rows.
    struct TReportRow {
        QString Name;
        QString Value;
        bool Known = true;
    };
    void CollectResponses(const QList<QPair<QString, QString>> &responses, TIssa &record, bool silent,
                          QObject *owner, QList<TReportRow> &rows);
    // The report page of the description and the rows.
    QString ReportPage(const QList<TReportRow> &rows) const;

private:
    // The icon line's value: IconText while it shows Icon, else Icon encoded.
    QString IconFieldText() const;
    QVariant HostCall(const QString &name, const QVariantList &args, QString &error);
    QVariant External(const QString &name, const QVariantList &args);
    QVariant DocumentCall(const QVariantList &args, QString &error);
    QVariant XmlHttpSend(const QVariantList &args);
    bool Canceled() const;
    bool TimedOut() const;
    bool ShouldInterrupt() const;
    void WaitStep();
    void ScriptError(const struct TScriptError &e, QObject *owner);
    bool RunInHost(const QString &code, const QString &what);

    std::unique_ptr<TScriptHost> m_host;
    // run state
    QPointer<TWebBrowser> m_browser;
    bool *m_canceled = nullptr;
    QPointer<QTimer> m_timeoutTimer;
    bool m_timerRan = false;
    bool *m_timeOutFlag = nullptr;
    bool m_ownTimeOutFlag = false;
    QObject *m_owner = nullptr;
    bool m_silent = true;
    TPluginRequest m_request;
    bool m_documentComplete = false;
    QString m_location;
    QString m_navigatingTo;
    QString m_source;
    bool m_collecting = false;
    QList<QPair<QString, QString>> m_responses;
    bool m_interrupted = false;
    bool m_framesEnabled = true;
    QString m_report;
    QWebEngineUrlRequestInterceptor *m_frameGuard = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};
