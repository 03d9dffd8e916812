/*
 * Keeps this jar in step with the browser session's cookie store in both directions. Cookies the
 * store adds or removes are mirrored into the jar, and cookies that replies set through the jar
 * are passed on to the store. loadAllCookies fills the jar with the existing cookies through the
 * same signal.
 */
#include "BrowserCookieJar.h"
#include "TWebBrowser.h"
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

TBrowserCookieJar::TBrowserCookieJar(QObject *parent) : QNetworkCookieJar(parent) {
    m_store = TWebBrowser::SessionProfile()->cookieStore();
    connect(m_store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &c) { insertCookie(c); });
    connect(m_store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &c) { deleteCookie(c); });
    m_store->loadAllCookies();
}

bool TBrowserCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) {
    const bool any = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    if (m_store)
        for (const QNetworkCookie &c : cookies) m_store->setCookie(c, url);
    return any;
}
