#pragma once
// Skylink Moscow: several short replies of its service, each read by itself.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_SkyM(const QStringList &pages, TIssa &r);
// The minutes reply: paid megabytes are added to Internet, minute packs to Min and Seconds,
// and whole minutes are then moved from Seconds into Min.
void ParseSkyMMinutes(const QString &page, TIssa &r);
// "12'30'": the minutes before the first "'", the seconds after it (every "'" removed);
// both are added to the given counters.
void ParseMinutesPair(const QString &text, qint32 &minutes, qint32 &seconds);
