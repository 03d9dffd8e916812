#pragma once
// Texts and rules of the settings dialog that need no window.
#include <QString>
#include <QStringList>

// The period list's items ("3" … "24") and the labels around it for the chosen text.
QStringList RefreshPeriodItems();
struct TPeriodLabels {
    QString Before;  // "Каждые", "Каждый" or empty
    QString After;   // "часа", "часов", "час" or "Только ручной запрос"
};
TPeriodLabels PeriodLabels(const QString &chosen);

// The web page address shown on the WWW page: "http://" + address + (":" + port unless 80) + "/".
QString WwwSampleAddress(const QString &ip, const QString &portText);
// The computer's first non-loopback IPv4 address (127.0.0.1 when none).
QString LocalIpAddress();

// Key filters of the edit fields. Decimal: digits, "-", "." (a "," becomes "."); Digits: digits only.
QString FilterDecimalText(const QString &text);
QString FilterDigitsText(const QString &text);
