#include "TWebBrowser.h"
#include "ReplyText.h"
#include "Errors.h"
#include "Globals.h"
#include "MyTypes.h"
#include "common.h"
#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <cstdio>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

// --- the page ---------------------------------------------------------------------------

class TEnginePage : public QWebEnginePage {
public:
    TEnginePage(QWebEngineProfile *profile, TWebBrowser *owner) : QWebEnginePage(profile, owner), m_owner(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame) {
            ++m_owner->m_navigationSerial;
            if (url.scheme() != QLatin1String("data")) ++m_owner->m_showSerial;
            // A kept reply being shown was announced when it was asked for.
            if (!m_owner->m_showingKept) GuardEntry([&] { emit m_owner->BeforeNavigate(url.toString()); });
        }
        return true;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &, const QString &msg) override {
        GuardEntry([&] { emit m_owner->DialogSuppressed(1, msg); });
    }
    bool javaScriptConfirm(const QUrl &, const QString &msg) override {
        // The leave-page question of a page's "beforeunload" handler comes here too; it is
        // answered "leave", so a page cannot hold the engine on it.
        const bool leave =
            msg == QCoreApplication::translate("QWebEnginePage",
                                               "Are you sure you want to leave this page? Changes that you made may not be saved.");
        GuardEntry([&] { emit m_owner->DialogSuppressed(leave ? 2 : 1, msg); });
        return leave;
    }
    bool javaScriptPrompt(const QUrl &, const QString &msg, const QString &, QString *) override {
        GuardEntry([&] { emit m_owner->DialogSuppressed(1, msg); });
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override {
        if (level == InfoMessageLevel && message.startsWith(QLatin1String("vl-new-window:"))) {
            const QString address = message.mid(14);
            GuardEntry([&] { m_owner->WindowOpenRefused(address); });
            return;
        }
        if (level != ErrorMessageLevel) return;
        GuardEntry([&] {
            emit m_owner->ScriptError(QStringLiteral("%1 (%2:%3)").arg(message, sourceID).arg(lineNumber));
        });
    }

private:
    TWebBrowser *m_owner;
};

// --- the session's own network access ----------------------------------------------------

// The session's cookies for the requests the session sends itself: a copy of the page
// engine's cookie store, kept by the store's signals; cookies the sites set on those
// requests go into the store as well, so the pages shown from them and every later page
// see them.
class TSessionCookies : public QNetworkCookieJar {
public:
    explicit TSessionCookies(QWebEngineCookieStore *store, QObject *parent) : QNetworkCookieJar(parent), m_store(store) {
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &c) {
            QNetworkCookieJar::insertCookie(c);
        });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &c) {
            QNetworkCookieJar::deleteCookie(c);
        });
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override {
        for (const QNetworkCookie &c : cookies) m_store->setCookie(c, url);
        return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    }
    void Clear() { setAllCookies({}); }

private:
    QWebEngineCookieStore *m_store;
};

static TSessionCookies *CookiesOf(QWebEngineProfile *profile) {
    return profile ? profile->findChild<TSessionCookies *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Takes over the page's own plain GET navigations while replies are kept.
class TReplyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit TReplyInterceptor(TWebBrowser *owner) : QWebEngineUrlRequestInterceptor(owner), m_owner(owner) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        m_owner->m_lastRequestMs = Clock().TickMs();
        if (!m_owner->KeepReplies || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
        if (info.requestMethod() != "GET") return;
        const QUrl url = info.requestUrl();
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return;
        info.block(true);
        m_owner->m_blockedUrls.insert(url.toString());
        QPointer<TWebBrowser> owner = m_owner;
        QTimer::singleShot(0, m_owner, [owner, url] {
            if (owner) GuardEntry([&] { owner->FetchAndShow(url, "GET", QByteArray(), {}); });
        });
    }

private:
    TWebBrowser *m_owner;
};

// --- the session ------------------------------------------------------------------------

QString TWebBrowser::DefaultUserAgent() {
    return QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko");
}

// The browsers that use each profile; a profile replaced after a proxy change is deleted
// when its last browser goes.
static QHash<QWebEngineProfile *, int> &ProfileUsers() {
    static QHash<QWebEngineProfile *, int> users;
    return users;
}
static QPointer<QWebEngineProfile> &CurrentProfile() {
    static QPointer<QWebEngineProfile> profile;
    return profile;
}
static bool &ProfileStale() {
    static bool stale = false;
    return stale;
}
static QString &SessionUserAgent() {
    static QString agent = TWebBrowser::DefaultUserAgent();
    return agent;
}

// Whether any page has gone to the network in this session. Before that the cookie store
// has not started and holds nothing; an operation sent to it then would only run later,
// against the cookies of the first pages.
static bool &SessionUsed() {
    static bool used = false;
    return used;
}

// Hosts whose invalid certificate the current profile has accepted.
static QSet<QString> &AcceptedHosts() {
    static QSet<QString> hosts;
    return hosts;
}

void TWebBrowser::ReviewAcceptedCertificates(const std::function<bool(const QString &host)> &stillAccepted) {
    for (const QString &host : std::as_const(AcceptedHosts()))
        if (!stillAccepted || !stillAccepted(host)) {
            ProfileStale() = true;
            return;
        }
}

void TWebBrowser::ProxyChanged() {
    // A session that has not gone to the network yet reads the proxy on its first request.
    if (CurrentProfile() && SessionUsed()) ProfileStale() = true;
}

QWebEngineProfile *TWebBrowser::SessionProfile() {
    QPointer<QWebEngineProfile> &profile = CurrentProfile();
    if (profile && ProfileStale()) {
        QWebEngineProfile *old = profile;
        profile = nullptr;
        if (ProfileUsers().value(old) == 0) {
            ProfileUsers().remove(old);
            old->deleteLater();
        }
    }
    if (!profile) {
        ProfileStale() = false;
        SessionUsed() = false;
        AcceptedHosts().clear();
        // Off the record: nothing of the session is written to disk. Owned by the
        // application so it outlives every page.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpUserAgent(SessionUserAgent());
        // No cache at all: every page comes from the site, and nothing needs clearing.
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        new TSessionCookies(profile->cookieStore(), profile);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest *download) {
                             // Nothing is ever saved: the download is cancelled and reported.
                             const QString address = download->url().toString();
                             download->cancel();
                             GuardEntry([&] {
                                 if (auto *page = dynamic_cast<TEnginePage *>(download->page()))
                                     if (auto *owner = qobject_cast<TWebBrowser *>(page->parent()))
                                         owner->HandleDownload(address);
                             });
                         });
    }
    return profile;
}

bool TWebBrowser::EndSession(int limitMs) {
    QWebEngineProfile *p = SessionProfile();
    if (!SessionUsed()) return true;
    QWebEngineCookieStore *store = p->cookieStore();
    p->clearAllVisitedLinks();
    if (TSessionCookies *jar = CookiesOf(p)) jar->Clear();
    // The store works through its operations in order but reports none of them; a marker
    // cookie set after the deletion tells when the deletion has been done, so no cookie of
    // the old session can reach the next page.
    static quint64 serial = 0;
    const QByteArray name = "vl_session_end_" + QByteArray::number(++serial);
    const QUrl origin(QStringLiteral("http://session-end.invalid/"));
    QNetworkCookie marker(name, "1");
    marker.setDomain(origin.host());
    marker.setPath(QStringLiteral("/"));
    QEventLoop loop;
    bool seen = false;
    auto c = QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &loop, [&](const QNetworkCookie &added) {
        if (added.name() == name) {
            seen = true;
            loop.quit();
        }
    });
    store->deleteAllCookies();
    store->setCookie(marker, origin);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(qMax(1, limitMs));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (RunFlags().StopRequest || RunFlags().Terminating) loop.quit();
    });
    poll.start(10);
    if (!seen) loop.exec();
    QObject::disconnect(c);
    store->deleteCookie(marker, origin);
    return seen;
}

void TWebBrowser::SetUserAgent(const QString &agent) {
    SessionUserAgent() = agent;
    SessionProfile()->setHttpUserAgent(agent);
}

// --- the control ------------------------------------------------------------------------

// A script of the program that runs in the page's own window when each document is created,
// before the page's scripts.
static void InsertPageScript(QWebEnginePage *page, const QString &name, bool subFrames, const QString &source) {
    QWebEngineScript script;
    script.setName(name);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(subFrames);
    script.setSourceCode(source);
    page->scripts().insert(script);
}

TWebBrowser::TWebBrowser(QObject *parent) : QObject(parent) {
    m_profile = SessionProfile();
    ++ProfileUsers()[m_profile];
    m_page = new TEnginePage(m_profile, this);
    m_page->setUrlRequestInterceptor(new TReplyInterceptor(this));
    m_net = new QNetworkAccessManager(this);
    if (TSessionCookies *jar = CookiesOf(m_profile)) {
        m_net->setCookieJar(jar);
        jar->setParent(m_profile);  // shared by every browser of the session
    }
    connect(m_net, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy &, QAuthenticator *auth) {
                GuardEntry([&] {
                    QString user, password;
                    if (ProxyCredentials && ProxyCredentials(user, password) && !user.isEmpty()) {
                        auth->setUser(user);
                        auth->setPassword(password);
                    }
                });
            });
    connect(m_net, &QNetworkAccessManager::authenticationRequired, this, [this](QNetworkReply *reply, QAuthenticator *) {
        // A site's own sign-in prompt is not answered; its page is shown.
        GuardEntry([&] { emit AuthenticationRefused(reply->url().toString()); });
    });
    QWebEngineSettings *s = m_page->settings();
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Window requests reach the engine, which refuses them (or opens them in place).
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_page->setAudioMuted(true);  // sounds are off
    // window.open of a page never reaches the engine's window machinery (a refused window
    // made there leaves the page deaf to the engine's scripts): the page's own function is
    // replaced before its scripts run, and reports the attempt through the console.
    InsertPageScript(m_page, QStringLiteral("vl-window-open"), true,
                     QStringLiteral("(function(){var open=function(u){try{console.info('vl-new-window:'+(u===undefined?'':new "
                                    "URL(String(u),location.href).href));}"
                                    "catch(e){console.info('vl-new-window:'+String(u));}return null;};"
                                    "Object.defineProperty(window,'open',{value:open,writable:false,configurable:false});})();"));

    static const bool trace = qEnvironmentVariableIsSet("VL_BROWSER_TRACE");
    if (trace) {
        connect(m_page, &QWebEnginePage::loadingChanged, this, [](const QWebEngineLoadingInfo &i) {
            std::fprintf(stderr, "vl-browser: %s status %d domain %d error %d %s\n", qPrintable(i.url().toString()), int(i.status()), int(i.errorDomain()),
                         i.errorCode(), qPrintable(i.errorString()));
        });
    }
    // The load states of the main frame: a stopped navigation reports nothing. Completion is
    // reported from the program's own event queue, never from inside the engine's callback:
    // the handlers wait and read the page, which needs the engine free to answer.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_loading = true;
            if (!m_showingKept) m_httpStatus = 0;
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_loading = false;
            if (m_showingKept) m_showingKept = false;
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus: {
            m_loading = false;
            m_hasDocument = true;
            QString url = info.url().toString();
            if (m_showingKept) {
                // The page shown from a kept reply: its address is the reply's.
                m_showingKept = false;
                m_kept = {m_navigationSerial, m_showingUrl, m_showingText};
                url = m_showingUrl;
            }
            QTimer::singleShot(1, this, [this, url] { GuardEntry([&] { emit DocumentComplete(url); }); });
            return;
        }
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            // The page's own load taken over by the session ends here; its reply comes or is
            // already being shown, which this end must not disturb.
            if (info.url().scheme() != QLatin1String("data") && m_blockedUrls.remove(info.url().toString())) {
                if (m_replyAwaitingEnd && m_replyAwaitingEnd->request().url() == info.url()) {
                    QPointer<QNetworkReply> r = m_replyAwaitingEnd;
                    m_replyAwaitingEnd = nullptr;
                    QTimer::singleShot(0, this, [this, r] {
                        if (r) GuardEntry([&] { ShowReply(r); });
                    });
                }
                return;
            }
            if (m_showingKept && info.url().scheme() == QLatin1String("data") &&
                info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain && m_showSerial == m_showingSerial &&
                m_showRetries < 3) {
                // The engine's own end of that load (its empty document) can cancel the
                // reply's showing when both fall together; nothing else was asked since, so
                // the reply is shown again.
                ++m_showRetries;
                QTimer::singleShot(20, this, [this, serial = m_showSerial] {
                    if (serial != m_showSerial || !m_showingKept) return;
                    m_page->setContent(m_showingBytes, m_showingMime, m_showingBase);
                });
                return;
            }
            m_loading = false;
            const QString url = m_showingKept ? m_showingUrl : info.url().toString();
            m_showingKept = false;
            if (m_blockedUrls.remove(url)) return;  // taken over by the session: its reply comes
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                // The site answered with an error status and its own page, which is shown:
                // a page like any other, classified by what it says.
                m_hasDocument = true;
                m_httpStatus = info.errorCode();
                QTimer::singleShot(1, this, [this, url] { GuardEntry([&] { emit DocumentComplete(url); }); });
                return;
            }
            QTimer::singleShot(1, this, [this, url] { GuardEntry([&] { emit NavigationFailed(url); }); });
            return;
        }
        }
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        const int method = 2;  // a link or form with a target
        GuardEntry([&] {
            emit NewWindowRefused(method, url.toString());
            if (NewWindowInPlace && url.isValid() && !url.isEmpty()) {
                QPointer<TEnginePage> page = m_page;
                QTimer::singleShot(1, this, [page, url] {
                    if (page) page->setUrl(url);
                });
            }
        });
    });
    connect(m_page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
        QWebEngineCertificateError e = error;
        const QString host = e.url().host();
        bool accept = false;
        GuardEntry([&] { accept = e.isOverridable() && AcceptCertificateFor && AcceptCertificateFor(host); });
        if (accept && m_profile == CurrentProfile()) AcceptedHosts().insert(host.toLower());
        if (accept) e.acceptCertificate();
        else e.rejectCertificate();
        GuardEntry([&] { emit CertificateProblem(e.url().toString(), e.description(), int(e.type()), accept); });
    });
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *auth, const QString &) {
                GuardEntry([&] {
                    QString user, password;
                    if (ProxyCredentials && ProxyCredentials(user, password) && !user.isEmpty()) {
                        auth->setUser(user);
                        auth->setPassword(password);
                    } else {
                        *auth = QAuthenticator();  // no answer: the request is cancelled
                    }
                });
            });
    connect(m_page, &QWebEnginePage::authenticationRequired, this, [this](const QUrl &url, QAuthenticator *auth) {
        // A site's own sign-in prompt never gets the proxy credentials: it is cancelled.
        *auth = QAuthenticator();
        GuardEntry([&] { emit AuthenticationRefused(url.toString()); });
    });
}

TWebBrowser::~TWebBrowser() {
    // The page goes before the session ends; answers still pending for it find the page gone.
    delete m_page;
    m_page = nullptr;
    if (--ProfileUsers()[m_profile] <= 0) {
        ProfileUsers().remove(m_profile);
        if (m_profile != CurrentProfile()) m_profile->deleteLater();  // a session replaced meanwhile
    }
}

QWebEnginePage *TWebBrowser::Page() const { return m_page; }

void TWebBrowser::HandleDownload(const QString &address) { emit DownloadRefused(address); }

void TWebBrowser::WindowOpenRefused(const QString &address) {
    emit NewWindowRefused(3, address);
    if (NewWindowInPlace && !address.isEmpty()) {
        QPointer<TEnginePage> page = m_page;
        const QUrl url(address);
        QTimer::singleShot(1, this, [page, url] {
            if (page) page->setUrl(url);
        });
    }
}

QString TWebBrowser::LocationUrl() const { return m_page ? m_page->url().toString() : QString(); }

void TWebBrowser::Navigate(const QString &address, int flags, const QByteArray &postData, const QString &headers) {
    Guarded(QStringLiteral("TWebBrowser.Navigate"), [&] {
        if (address.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
            // A script address runs in the current document.
            m_page->runJavaScript(address.mid(11), QWebEngineScript::MainWorld);
            return;
        }
        const QUrl url = QUrl::fromUserInput(address);
        if (!url.isValid()) throw VlError(QStringLiteral("Неверный адрес: ") + address);
        if (KeepReplies && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
            QList<QPair<QByteArray, QByteArray>> extra;
            if (flags & navNoReadFromCache) {
                extra.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")});
                extra.append({QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache")});
            }
            QString hk = headers;
            hk.replace(u'\r', u'\n');
            for (const QString &line : hk.split(u'\n', Qt::SkipEmptyParts)) {
                const int colon = line.indexOf(u':');
                if (colon > 0) extra.append({line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toLatin1()});
            }
            ++m_navigationSerial;  // a new navigation begins now, as with the page engine's own
            emit BeforeNavigate(url.toString());
            FetchAndShow(url, postData.isEmpty() ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST"), postData, extra);
            return;
        }
        QWebEngineHttpRequest req(url, postData.isEmpty() ? QWebEngineHttpRequest::Get : QWebEngineHttpRequest::Post);
        if (!postData.isEmpty()) req.setPostData(postData);
        if (flags & navNoReadFromCache) {
            req.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
            req.setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
        }
        QString h = headers;
        h.replace(u'\r', u'\n');
        for (const QString &line : h.split(u'\n', Qt::SkipEmptyParts)) {
            const int colon = line.indexOf(u':');
            if (colon <= 0) continue;
            req.setHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toLatin1());
        }
        SessionUsed() = true;
        m_page->load(req);
    });
}

void TWebBrowser::Stop() {
    ++m_showSerial;
    if (m_pendingReply) {
        QNetworkReply *r = m_pendingReply;
        m_pendingReply = nullptr;
        r->abort();
        r->deleteLater();
    }
    if (!m_page) return;
    m_page->triggerAction(QWebEnginePage::Stop);
}

void TWebBrowser::LoadFromText(const QString &html) {
    ++m_showSerial;
    m_page->setHtml(html, QUrl(QStringLiteral("about:blank")));
}

// --- the bridge -------------------------------------------------------------------------

QVariant TWebBrowser::RunScriptSync(const QString &script, quint32 worldId, TNavigation nav) {
    ++ScriptCalls;
    if (RunFlags().StopRequest) throw VlError(QStringLiteral("Запрос остановлен пользователем"));
    if (!m_page) throw VlError(QStringLiteral("Страница браузера уже закрыта"));
    enum class TEnd { None, Answer, TimeOut, Stop, PageGone, Navigation, Closing };
    struct TState {
        TEnd end = TEnd::None;
        QVariant result;
        QEventLoop loop;
    };
    // The answer may come after this call has given up; it then finds the state alone.
    auto state = std::make_shared<TState>();
    std::weak_ptr<TState> weak = state;
    const quint64 serial = m_navigationSerial;
    QPointer<TEnginePage> page = m_page;

    auto finish = [weak](TEnd end) {
        if (auto s = weak.lock()) {
            if (s->end != TEnd::None) return;
            s->end = end;
            s->loop.quit();
        }
    };
    m_page->runJavaScript(script, worldId, [weak, finish](const QVariant &v) {
        if (auto s = weak.lock()) {
            if (s->end == TEnd::None) s->result = v;
        }
        finish(TEnd::Answer);
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [finish] { finish(TEnd::TimeOut); });
    timeout.start(qMax(1, ScriptTimeoutMs));
    // The stop flag, the page and new navigations are checked by a short poll, so that the
    // call ends whatever the handlers running inside this loop do.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&, finish] {
        // Called from inside a queued call, the loop would leave the events posted since then
        // (among them the engine's own work) for later; deliver them now.
        QCoreApplication::sendPostedEvents();
        if (RunFlags().StopRequest) finish(TEnd::Stop);
        else if (RunFlags().Terminating) finish(TEnd::Closing);
        else if (!page) finish(TEnd::PageGone);
        else if (m_navigationSerial != serial) finish(TEnd::Navigation);
    });
    poll.start(10);
    QMetaObject::Connection gone = connect(m_page, &QObject::destroyed, this, [finish] { finish(TEnd::PageGone); });
    if (state->end == TEnd::None) state->loop.exec(QEventLoop::AllEvents);
    disconnect(gone);
    m_lastCallNavigated = state->end == TEnd::Navigation;

    switch (state->end) {
    case TEnd::Answer:
        return state->result;
    case TEnd::Navigation:
        if (nav == TNavigation::Ends) return QVariant();
        throw VlError(QStringLiteral("Страница сменилась новой навигацией до ответа на команду"));
    case TEnd::TimeOut:
        throw VlError(QStringLiteral("Нет ответа страницы на команду в течение %1 мс").arg(ScriptTimeoutMs));
    case TEnd::Stop:
        throw VlError(QStringLiteral("Запрос остановлен пользователем"));
    case TEnd::PageGone:
        throw VlError(QStringLiteral("Страница браузера закрыта до ответа на команду"));
    case TEnd::Closing:
    case TEnd::None:
        break;
    }
    throw VlError(QStringLiteral("Программа закрывается"));
}

QVariant TWebBrowser::Helper(const QString &expression, TNavigation nav) {
    // Every helper call answers [true, value] or [false, error text].
    const QString script = PageHelperScript() +
                           QStringLiteral("\n(function(){try{return [true, (%1)];}catch(e){return [false, String(e && e.message || e)];}})()")
                               .arg(expression);
    const QVariant v = RunScriptSync(script, QWebEngineScript::ApplicationWorld, nav);
    if (!v.isValid() && nav == TNavigation::Ends) return QVariant();
    const QVariantList list = v.toList();
    if (list.size() != 2) throw VlError(QStringLiteral("Страница не ответила на команду"));
    if (!list[0].toBool()) throw VlError(list[1].toString());
    return list[1];
}

QVariant TWebBrowser::EvalHelper(const QString &expression, TNavigation nav) {
    return Guarded(QStringLiteral("TWebBrowser.EvalHelper"), [&] { return Helper(expression, nav); });
}

QString TWebBrowser::SourceText() {
    if (HasKeptReply()) return m_kept.Text;
    return Guarded(QStringLiteral("TWebBrowser.SourceText"), [&] { return Helper(QStringLiteral("__vl.source()"), TNavigation::Fails).toString(); });
}
QString TWebBrowser::OuterHtml() {
    return Guarded(QStringLiteral("TWebBrowser.OuterHtml"), [&] { return Helper(QStringLiteral("__vl.outer()"), TNavigation::Fails).toString(); });
}
QString TWebBrowser::InnerText() {
    return Guarded(QStringLiteral("TWebBrowser.InnerText"), [&] { return Helper(QStringLiteral("__vl.inner()"), TNavigation::Fails).toString(); });
}
QString TWebBrowser::BodyOuterHtml() {
    return Guarded(QStringLiteral("TWebBrowser.BodyOuterHtml"), [&] { return Helper(QStringLiteral("__vl.bodyOuter()"), TNavigation::Fails).toString(); });
}
QString TWebBrowser::BodyText() {
    return Guarded(QStringLiteral("TWebBrowser.BodyText"), [&] { return Helper(QStringLiteral("__vl.body()"), TNavigation::Fails).toString(); });
}
QString TWebBrowser::Cookie() {
    return Guarded(QStringLiteral("TWebBrowser.Cookie"), [&] { return Helper(QStringLiteral("document.cookie"), TNavigation::Fails).toString(); });
}
void TWebBrowser::SetCookie(const QString &cookie) {
    Guarded(QStringLiteral("TWebBrowser.SetCookie"), [&] {
        Helper(QStringLiteral("(document.cookie = %1, true)").arg(JsLiteral(cookie)), TNavigation::Fails);
    });
}
bool TWebBrowser::IsXmlDocument() {
    return Guarded(QStringLiteral("TWebBrowser.IsXmlDocument"), [&] { return Helper(QStringLiteral("__vl.isXml()"), TNavigation::Fails).toBool(); });
}

bool TWebBrowser::ElementExists(const TElementRef &e) {
    return Guarded(QStringLiteral("TWebBrowser.ElementExists"), [&] { return Helper(QStringLiteral("!!(%1)").arg(e.Expr), TNavigation::Fails).toBool(); });
}
QString TWebBrowser::ElementValue(const TElementRef &e) {
    return Guarded(QStringLiteral("TWebBrowser.ElementValue"), [&] {
        return Helper(QStringLiteral("String(__vl.need(%1, %2).value)").arg(e.Expr, JsLiteral(e.Text)), TNavigation::Fails).toString();
    });
}
void TWebBrowser::SetElementValue(const TElementRef &e, const QString &value) {
    Guarded(QStringLiteral("TWebBrowser.SetElementValue"), [&] {
        Helper(QStringLiteral("__vl.setValue(__vl.need(%1, %2), %3)").arg(e.Expr, JsLiteral(e.Text), JsLiteral(value)), TNavigation::Fails);
    });
}
bool TWebBrowser::ElementChecked(const TElementRef &e) {
    return Guarded(QStringLiteral("TWebBrowser.ElementChecked"), [&] {
        return Helper(QStringLiteral("!!__vl.need(%1, %2).checked").arg(e.Expr, JsLiteral(e.Text)), TNavigation::Fails).toBool();
    });
}
void TWebBrowser::SetElementChecked(const TElementRef &e, bool checked) {
    Guarded(QStringLiteral("TWebBrowser.SetElementChecked"), [&] {
        Helper(QStringLiteral("__vl.setChecked(__vl.need(%1, %2), %3)")
                   .arg(e.Expr, JsLiteral(e.Text), checked ? QStringLiteral("true") : QStringLiteral("false")),
               TNavigation::Fails);
    });
}
void TWebBrowser::ClickElement(const TElementRef &e) {
    Guarded(QStringLiteral("TWebBrowser.ClickElement"), [&] {
        Helper(QStringLiteral("(__vl.need(%1, %2).click(), true)").arg(e.Expr, JsLiteral(e.Text)), TNavigation::Ends);
    });
}
void TWebBrowser::SubmitForm(const TElementRef &e) {
    Guarded(QStringLiteral("TWebBrowser.SubmitForm"), [&] {
        Helper(QStringLiteral("__vl.submit(__vl.need(%1, %2))").arg(e.Expr, JsLiteral(e.Text)), TNavigation::Ends);
    });
}

void TWebBrowser::ExecScript(const QString &statement) {
    Guarded(QStringLiteral("TWebBrowser.ExecScript"), [&] {
        if (!m_hasDocument) {
            Navigate(QStringLiteral("javascript:void(") + statement + u')');
            return;
        }
        // The statement runs as written; the wrapper reports its failure. A statement that
        // does not compile gives no answer at all.
        const QString script = QStringLiteral("try{\n") + statement +
                               QStringLiteral("\n;['vl-ok']}catch(e){['vl-err', String(e && e.message || e)]}");
        const QVariant v = RunScriptSync(script, QWebEngineScript::MainWorld, TNavigation::Ends);
        const QVariantList list = v.toList();
        if (list.value(0).toString() == QLatin1String("vl-ok")) return;
        if (list.value(0).toString() == QLatin1String("vl-err")) throw VlError(list.value(1).toString());
        if (!ScriptsEnabled()) throw VlError(QStringLiteral("Выполнение скриптов на странице выключено"));
        if (m_lastCallNavigated) return;  // the statement started a navigation
        throw VlError(QStringLiteral("Команда не выполнена (синтаксическая ошибка?)"));
    });
}

void TWebBrowser::SetScriptsEnabled(bool on) { m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on); }
bool TWebBrowser::ScriptsEnabled() const { return m_page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled); }
void TWebBrowser::SetImagesEnabled(bool on) { m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, on); }

// --- settling ---------------------------------------------------------------------------------

void TWebBrowser::TrackSettling() {
    if (m_tracksSettling) return;
    m_tracksSettling = true;
    InsertPageScript(m_page, QStringLiteral("vl-settle"), false, QStringLiteral(
        "(function(){if(window.__vlSettle)return;var s={pending:0,last:Date.now()};"
        "Object.defineProperty(window,'__vlSettle',{value:s});var touch=function(){s.last=Date.now();};"
        "var X=window.XMLHttpRequest&&XMLHttpRequest.prototype;if(X){var send=X.send;"
        "X.send=function(){var done=false;s.pending++;touch();"
        "this.addEventListener('loadend',function(){if(!done){done=true;s.pending--;touch();}});"
        "try{return send.apply(this,arguments);}catch(e){if(!done){done=true;s.pending--;}throw e;}};}"
        "if(window.fetch){var f=window.fetch;window.fetch=function(){s.pending++;touch();var end=function(){s.pending--;touch();};"
        "var p;try{p=f.apply(this,arguments);}catch(e){end();throw e;}p.then(end,end);return p;};}"
        "try{new MutationObserver(touch).observe(document,{subtree:true,childList:true,attributes:true,characterData:true});}catch(e){}"
        "})();"));
}

bool TWebBrowser::WaitSettled(int maxMs, int quietMs) {
    const quint64 start = Clock().TickMs();
    const quint64 limit = quint64(qMax(0, maxMs));
    const quint64 quiet = quint64(qMax(0, quietMs));
    // The page's answer about itself: asked afresh each round, taken only when it belongs to
    // the document of this round.
    struct TAnswer {
        bool Out = false;
        bool Got = false;
        quint64 Serial = 0;
        quint64 AskedAt = 0;
        QVariant Value;
    };
    auto answer = std::make_shared<TAnswer>();
    std::weak_ptr<TAnswer> weak = answer;
    while (Clock().TickMs() - start < limit) {
        if (RunFlags().StopRequest || RunFlags().Terminating || !m_page) return false;
        const quint64 now = Clock().TickMs();
        const bool busy = m_loading || m_pendingReply || m_replyAwaitingEnd || m_showingKept;
        const quint64 calmSince = qMax(start, m_lastRequestMs);
        if (busy || now - calmSince < quiet) {
            answer->Got = false;
        } else if (!ScriptsEnabled() || !m_hasDocument) {
            return true;  // nothing in the page (or no page yet) can change it
        } else if (answer->Got && answer->Serial == m_navigationSerial) {
            const QVariantList v = answer->Value.toList();
            // A document without the counter (made before tracking began) is taken as loaded.
            if (v.size() < 3) return true;
            if (v.value(0).toString() == QLatin1String("complete") && v.value(1).toInt() <= 0 &&
                v.value(2).toLongLong() >= qint64(quiet))
                return true;
            answer->Got = false;
        }
        if (!busy && !answer->Out && !answer->Got && now - calmSince >= quiet) {
            answer->Out = true;
            answer->Serial = m_navigationSerial;
            answer->AskedAt = now;
            m_page->runJavaScript(QStringLiteral("(function(){var s=window.__vlSettle;"
                                                 "return s?[document.readyState,s.pending,Date.now()-s.last]:[document.readyState];})()"),
                                  QWebEngineScript::MainWorld, [weak](const QVariant &v) {
                                      if (auto a = weak.lock()) {
                                          a->Out = false;
                                          a->Got = true;
                                          a->Value = v;
                                      }
                                  });
        } else if (answer->Out && now - answer->AskedAt > 500) {
            answer->Out = false;  // a page going away never answers: ask the next one
        }
        Wait(qMin<quint64>(10, limit - qMin(limit, Clock().TickMs() - start)));
    }
    return false;
}

// --- replies kept as the server sent them -------------------------------------------------

static int CertificateErrorCode(const QSslError &e) {
    switch (e.error()) {
    case QSslError::HostNameMismatch: return -200;  // the engine's codes: name invalid
    case QSslError::CertificateExpired:
    case QSslError::CertificateNotYetValid: return -201;  // date invalid
    default: return -202;                                 // authority invalid
    }
}

void TWebBrowser::FetchAndShow(const QUrl &url, const QByteArray &method, const QByteArray &body,
                               const QList<QPair<QByteArray, QByteArray>> &headers) {
    if (m_pendingReply) {
        QNetworkReply *old = m_pendingReply;
        m_pendingReply = nullptr;
        old->abort();
        old->deleteLater();
    }
    ++m_showSerial;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setHeader(QNetworkRequest::UserAgentHeader, SessionUserAgent());
    req.setRawHeader("Accept", "text/html, application/xhtml+xml, */*");
    for (const auto &h : headers) req.setRawHeader(h.first, h.second);
    SessionUsed() = true;
    m_loading = true;
    QNetworkReply *reply = method == "POST" ? m_net->post(req, body) : m_net->get(req);
    m_pendingReply = reply;
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError> &errors) {
        const QString host = reply->url().host();
        bool accept = false;
        GuardEntry([&] { accept = AcceptCertificateFor && AcceptCertificateFor(host); });
        if (accept) {
            if (m_profile == CurrentProfile()) AcceptedHosts().insert(host.toLower());
            reply->ignoreSslErrors();
        }
        const QSslError first = errors.value(0);
        GuardEntry([&] { emit CertificateProblem(reply->url().toString(), first.errorString(), CertificateErrorCode(first), accept); });
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { GuardEntry([&] { ShowReply(reply); }); });
}

void TWebBrowser::ShowReply(QNetworkReply *reply) {
    if (reply != m_pendingReply) {  // stopped or replaced meanwhile
        reply->deleteLater();
        return;
    }
    // The page's own load this reply stands for has not ended yet: its end would cancel
    // the showing, so the reply waits for it (and for no more than a second).
    if (m_blockedUrls.contains(reply->request().url().toString()) && !reply->property("vl-waited").toBool()) {
        reply->setProperty("vl-waited", true);
        m_replyAwaitingEnd = reply;
        QPointer<QNetworkReply> r = reply;
        QTimer::singleShot(1000, this, [this, r] {
            if (!r || r != m_replyAwaitingEnd) return;
            m_replyAwaitingEnd = nullptr;
            GuardEntry([&] { ShowReply(r); });
        });
        return;
    }
    if (m_replyAwaitingEnd == reply) m_replyAwaitingEnd = nullptr;
    reply->deleteLater();
    m_pendingReply = nullptr;
    m_loading = false;
    const QString url = reply->url().toString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        // No answer at all (refused, unreachable, certificate rejected, stopped).
        emit NavigationFailed(url);
        return;
    }
    const QByteArray disposition = reply->rawHeader("Content-Disposition");
    if (disposition.trimmed().toLower().startsWith("attachment")) {
        emit DownloadRefused(url);
        return;
    }
    const QByteArray bytes = reply->readAll();
    QByteArray contentType = reply->rawHeader("Content-Type");
    const QByteArray charset = ReplyCharset(bytes, contentType);
    QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    if (mime.isEmpty()) mime = "text/html";
    m_httpStatus = status;
    m_showingKept = true;
    m_showingUrl = url;
    m_showingText = DecodeReplyText(bytes, contentType);
    m_showingBytes = bytes;
    m_showingMime = QString::fromLatin1(mime + ";charset=" + charset);
    m_showingBase = reply->url();
    m_showRetries = 0;
    m_showingSerial = ++m_showSerial;
    m_page->setContent(m_showingBytes, m_showingMime, m_showingBase);
}
