#pragma once
// A cookie jar for requests made beside the browser (the XML HTTP requests of script
// plugins): it holds the cookies of the browser session as they are now and as the browser
// changes them, and gives the cookies its own replies set back to the browser session.
#include <QNetworkCookieJar>
#include <QPointer>

class QWebEngineCookieStore;

class TBrowserCookieJar : public QNetworkCookieJar {
    Q_OBJECT
public:
    explicit TBrowserCookieJar(QObject *parent = nullptr);
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;

private:
    QPointer<QWebEngineCookieStore> m_store;
};
