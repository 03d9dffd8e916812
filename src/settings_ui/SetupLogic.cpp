/*
 * Holds the settings dialog's helpers that need no window, and the single static TSetupDialogHooks
 * instance that SetupDialogHooks returns.
 */
#include "SetupLogic.h"
#include "SetupDialogHooks.h"
#include <QHostAddress>
#include <QNetworkInterface>

using namespace Qt::StringLiterals;

TSetupDialogHooks &SetupDialogHooks() {
    static TSetupDialogHooks hooks;
    return hooks;
}

QStringList RefreshPeriodItems() { return {u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"12"_s, u"24"_s}; }

TPeriodLabels PeriodLabels(const QString &chosen) {
    bool ok = false;
    int h = chosen.trimmed().toInt(&ok);
    // Unparsable text counts as 3 hours. 1 gives "Каждый час"; 2, 3, 4 and 24 give "Каждые часа";
    // any other number, such as "5" or "12", gives "Каждые часов".
    if (!ok) h = 3;
    if (h == 0) return {QString(), u"Только ручной запрос"_s};
    if (h == 1) return {u"Каждый"_s, u"час"_s};
    const bool few = h == 2 || h == 3 || h == 4 || h == 24;
    return {u"Каждые"_s, few ? u"часа"_s : u"часов"_s};
}

QString WwwSampleAddress(const QString &ip, const QString &portText) {
    const QString port = portText.trimmed();
    // Only a trimmed "80" drops the port part: " 81 " gives ":81", and an empty port gives a bare
    // ":".
    return u"http://"_s + ip + (port == u"80"_s ? QString() : u":"_s + port) + u"/"_s;
}

QString LocalIpAddress() {
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
    return u"127.0.0.1"_s;
}

QString FilterDecimalText(const QString &text) {
    QString out;
    for (QChar c : text) {
        // A "," becomes "." before the test, so "1,5 kg" yields "1.5". QChar::isDigit also accepts
        // non-ASCII decimal digits, unlike FilterDigitsText.
        if (c == u',') c = u'.';
        if (c.isDigit() || c == u'-' || c == u'.') out += c;
    }
    return out;
}

QString FilterDigitsText(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}
