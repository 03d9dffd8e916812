/*
 * Turns a proxy option text into Qt Network's process-wide proxy. ParseProxyAddress splits
 * "host:port". SetSessionProxy chooses the system configuration, no proxy, or a manual HTTP proxy.
 * SetProxyOption tells the browser only when the resulting proxy or the system flag actually
 * changed, and ApplyProxySettings maps the settings model's proxy type onto these options.
 */
#include "ProxySettings.h"
#include "SetupModel.h"
#include "TWebBrowser.h"
#include "TLogger.h"
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

using namespace Qt::StringLiterals;

TProxyAddress ParseProxyAddress(const QString &text) {
    TProxyAddress a;
    const QString t = text.trimmed();
    const int colon = t.indexOf(u':');
    a.Host = colon < 0 ? t : t.left(colon).trimmed();
    if (colon >= 0) {
        bool ok = false;
        // For example, "proxy.local: 3128" gives host "proxy.local" and port 3128. A port of 0,
        // one above 65535, or one that is not a number (":abc") leaves the default 8080.
        const uint port = t.mid(colon + 1).trimmed().toUInt(&ok);
        if (ok && port > 0 && port <= 65535) a.Port = quint16(port);
    }
    return a;
}

static void SetSessionProxy(const QString &option) {
    // Only the exact, untrimmed text "Refresh" selects the system configuration; with blanks
    // around it, the text is trimmed further down and taken as a manual host named "Refresh".
    if (option == u"Refresh"_s) {
        // The engine follows the system's configuration while this is on.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    // The system configuration is switched off before any fixed proxy is set, so the proxy set
    // below is the one in force.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    const QString t = option.trimmed();
    if (t.isEmpty() || t == u"NoProxy"_s) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    const TProxyAddress a = ParseProxyAddress(t);
    // A text such as ":3128" parses to an empty host; it is logged as a warning and treated as no
    // proxy instead of building a proxy with no server.
    if (a.Host.isEmpty()) {
        Log(u"Адрес прокси-сервера \"%1\" без имени сервера: прокси не используется"_s.arg(option), true);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, a.Host, a.Port));
}

void SetProxyOption(const QString &option) {
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    const bool systemBefore = QNetworkProxyFactory::usesSystemConfiguration();
    SetSessionProxy(option);
    // Both the proxy and the system flag are compared, so repeating the same option (say "NoProxy"
    // twice) sends no second ProxyChanged.
    if (QNetworkProxy::applicationProxy() != before || QNetworkProxyFactory::usesSystemConfiguration() != systemBefore)
        TWebBrowser::ProxyChanged();
}

void ApplyProxySettings() {
    // Any type other than "NoProxy" or "Manual", including "IE" or an empty value, means the
    // system configuration.
    const QString type = Setup().Text(TSetting::Proxy_Type);
    if (type == u"NoProxy"_s) SetProxyOption(u"NoProxy"_s);
    else if (type == u"Manual"_s) SetProxyOption(Setup().Text(TSetting::edProxy_Manual));
    else SetProxyOption(u"Refresh"_s);
}
