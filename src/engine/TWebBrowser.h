#pragma once
// The embedded browser control: one Qt WebEngine page in the program's off-the-record
// session, with the operations and events the request engine relies on. Page reads and
// element actions are synchronous: each runs a script and waits for its answer in a local
// event loop (the browser bridge), which also ends on time-out, stop, the page's
// destruction and, for reads, a new navigation.
#include "PageHelpers.h"
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWebEnginePage;
class QWebEngineProfile;
class TEnginePage;

class TWebBrowser : public QObject {
    Q_OBJECT
public:
    // Navigation flags of the control.
    enum : int { navNoHistory = 2, navNoReadFromCache = 4, navNoWriteToCache = 8 };
    // What a new navigation means to a script call in progress.
    enum class TNavigation { Fails, Ends };

    explicit TWebBrowser(QObject *parent = nullptr);
    ~TWebBrowser() override;

    QWebEnginePage *Page() const;

    // The program's browser session: one off-the-record profile, kept for the whole run
    // unless the proxy changes (see ProxyChanged).
    static QWebEngineProfile *SessionProfile();
    // The engine reads the application proxy of Qt Network when a profile first goes to the
    // network; a later change reaches that profile only one request late (each request
    // checks for a change after its own proxy has been chosen). So a change of the proxy
    // settings ends the session: browsers created from then on get a new profile, which
    // reads the proxy afresh; a browser that already exists keeps its profile (and so its
    // proxy) until it is destroyed, and the old profile goes with its last browser.
    static void ProxyChanged();
    // The engine remembers an accepted certificate for its host as long as the profile
    // lives. When a host accepted in this session is no longer accepted, the session is
    // ended the same way, so the next browser asks again (and rejects).
    static void ReviewAcceptedCertificates(const std::function<bool(const QString &host)> &stillAccepted);
    // Ends the browser session: cookies and visited links are dropped (there is no cache).
    // Returns when the cookie store has done it (false: not confirmed within limitMs, or stop).
    static bool EndSession(int limitMs = 5000);
    static QString DefaultUserAgent();  // the user agent the operator sites are given

    // --- navigation --------------------------------------------------------------------
    // Starts a navigation and returns at once; a non-empty body is sent as a POST. Extra
    // headers are "Name: value" lines (CR, LF or both between them).
    void Navigate(const QString &address, int flags = 0, const QByteArray &postData = QByteArray(),
                  const QString &headers = QString());
    void Stop();
    // The given HTML text becomes the current document (reported by DocumentComplete).
    void LoadFromText(const QString &html);
    bool HasDocument() const { return m_hasDocument; }
    bool Busy() const { return m_loading; }
    QString LocationUrl() const;
    // Counts the main-frame navigations begun so far; a change tells a new one started.
    quint64 NavigationSerial() const { return m_navigationSerial; }

    // --- document (synchronous) ---------------------------------------------------------
    QString SourceText();          // the text as the server sent it (see PageHelpers)
    QString OuterHtml();           // the engine's serialization of the document element
    QString InnerText();           // the document element's text
    QString BodyText();            // the body's text
    QString BodyOuterHtml();       // the engine's serialization of the body (empty without one)
    QString Cookie();              // document.cookie
    void SetCookie(const QString &cookie);
    bool IsXmlDocument();

    bool ElementExists(const TElementRef &e);
    QString ElementValue(const TElementRef &e);
    void SetElementValue(const TElementRef &e, const QString &value);
    bool ElementChecked(const TElementRef &e);
    void SetElementChecked(const TElementRef &e, bool checked);
    void ClickElement(const TElementRef &e);
    void SubmitForm(const TElementRef &e);  // the element's form (or the form itself)

    // Runs one statement in the page's own window (main world). A failing statement raises
    // with the script's error text.
    void ExecScript(const QString &statement);
    // Evaluates an expression in the isolated world with the helpers defined.
    QVariant EvalHelper(const QString &expression, TNavigation nav = TNavigation::Fails);

    // The bridge: runs a script in a world and waits for its answer.
    QVariant RunScriptSync(const QString &script, quint32 worldId, TNavigation nav);

    // --- settling -----------------------------------------------------------------------
    // From now on every document of this browser keeps count of its pending XMLHttpRequest
    // and fetch calls and of the time of its last change (a script in the page's own
    // window, installed before the page's scripts run).
    void TrackSettling();
    // Returns as soon as the page has settled: no load and no reply of the session pending,
    // no request started by the page, no XMLHttpRequest or fetch pending and no change of the
    // document for quietMs, and the document loaded completely; at most after maxMs (then
    // false). Never shorter than quietMs, so a load that an action has just asked for has
    // begun before the page is taken. Ends early on stop like every wait.
    bool WaitSettled(int maxMs, int quietMs);

    // --- options ------------------------------------------------------------------------
    void SetScriptsEnabled(bool on);
    bool ScriptsEnabled() const;
    void SetImagesEnabled(bool on);
    static void SetUserAgent(const QString &agent);  // for the whole session
    int ScriptTimeoutMs = 30000;
    // A request for a new window navigates this page in place instead of being refused.
    bool NewWindowInPlace = false;
    // Decides whether an invalid certificate of a host is accepted; without it, or when it
    // answers false, the certificate is rejected.
    std::function<bool(const QString &host)> AcceptCertificateFor;
    // Proxy sign-in: user and password given to proxy-authentication requests only.
    std::function<bool(QString &user, QString &password)> ProxyCredentials;

    // Round trips the bridge has made (diagnostics and benchmarks).
    quint64 ScriptCalls = 0;

    // Replies kept as the server sent them. The page engine gives no access to the bytes of
    // a reply, and asking the site a second time for the same page is not sound (a second
    // sign-in, a new one-time token, a POST sent twice). So while this is on, the session
    // itself sends the main-frame requests that are plain GETs (the engine's own and the
    // page's links, redirects and script navigations) and the engine's own POSTs, with the
    // session's cookies both ways, its user agent, proxy and certificate rule, keeps the
    // reply's bytes and shows the page from them, without a second request. SourceText()
    // is then the reply decoded by its charset. A form that the page itself posts goes
    // through the page engine; the source text of its reply is the engine's serialization.
    bool KeepReplies = false;
    // The HTTP status of the current document (0 when not known).
    int HttpStatus() const { return m_httpStatus; }
    // Whether the current document is a kept reply (its SourceText is the reply's text).
    bool HasKeptReply() const { return m_kept.Serial != 0 && m_kept.Serial == m_navigationSerial; }

signals:
    void BeforeNavigate(const QString &address);
    void DocumentComplete(const QString &address);
    void NavigationFailed(const QString &address);
    // method 2: a link or form with a target; 3: the page's script (window.open).
    void NewWindowRefused(int method, const QString &address);
    void DownloadRefused(const QString &address);
    // kind 1: alert, confirm or prompt of the page; kind 2: leave-page dialog (accepted).
    void DialogSuppressed(int kind, const QString &text);
    void ScriptError(const QString &text);
    void CertificateProblem(const QString &address, const QString &description, int code, bool accepted);
    void AuthenticationRefused(const QString &address);

private:
    friend class TEnginePage;
    friend class TReplyInterceptor;
    // Sends one main-frame request through the session's network access and shows the reply.
    void FetchAndShow(const QUrl &url, const QByteArray &method, const QByteArray &body,
                      const QList<QPair<QByteArray, QByteArray>> &headers);
    void ShowReply(class QNetworkReply *reply);
    struct TKeptReply {
        quint64 Serial = 0;   // navigation serial of the document shown from it
        QString Url;
        QString Text;
    };
    TKeptReply m_kept;
    class QNetworkAccessManager *m_net = nullptr;
    QPointer<class QNetworkReply> m_pendingReply;
    QPointer<class QNetworkReply> m_replyAwaitingEnd;  // waits for the end of the load it stands for
    bool m_showingKept = false;   // the page is being given a kept reply
    QString m_showingUrl;         // its address
    QString m_showingText;
    QByteArray m_showingBytes;    // the reply as shown, for showing it again
    QString m_showingMime;
    QUrl m_showingBase;
    quint64 m_showSerial = 0;     // changes with every load the program or the page starts
    quint64 m_showingSerial = 0;  // the serial when the reply was given to the page
    int m_showRetries = 0;
    QSet<QString> m_blockedUrls;  // page navigations taken over by FetchAndShow
    quint64 m_lastRequestMs = 0;  // when the page last asked for anything (the clock's ticks)
    bool m_tracksSettling = false;
    int m_httpStatus = 0;
    QVariant Helper(const QString &expression, TNavigation nav);
    void HandleDownload(const QString &address);
    void WindowOpenRefused(const QString &address);

    TEnginePage *m_page = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    bool m_hasDocument = false;
    bool m_loading = false;
    bool m_lastCallNavigated = false;
    quint64 m_navigationSerial = 0;
};
