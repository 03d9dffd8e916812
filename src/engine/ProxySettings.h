#pragma once
// The proxy of the browser session, from the settings of section "Connection":
// "Proxy_Type" "IE" (the system's proxy configuration: on Linux the desktop's settings or the
// http_proxy/https_proxy/no_proxy environment), "NoProxy", or "Manual" with "Proxy_Manual"
// (host ":" port). The browser engine takes the application-wide proxy of Qt Network, so
// the choice holds for the whole process; it is applied when a request session is created
// and when the proxy dialog is confirmed, and reaches the next page the engine loads.
// Addresses of the local machine (localhost, 127.x.x.x, names without a dot) never go
// through a proxy: the browser engine always bypasses them.
// Proxy sign-in (user and password) is answered only to the proxy's own authentication
// request (see TRequestSession).
#include <QString>

struct TProxyAddress {
    QString Host;
    quint16 Port = 8080;
};
// "host:port": the host is the text before the first ":", the port the number after it;
// 8080 when there is no number (or no ":").
TProxyAddress ParseProxyAddress(const QString &text);

// Sets the session's proxy: "Refresh" = the system's configuration (read again), "NoProxy",
// a blank or an empty text = no proxy, anything else = the manual address "host:port".
void SetProxyOption(const QString &option);

// Applies the settings model's values (controls Proxy_Type, edProxy_Manual).
void ApplyProxySettings();
