#pragma once
// Megafon Moscow light site: the tariff page.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalans_MegafonLight(const QString &text, TIssa &r);
// Whole days between the expiry text ("yyyy-mm-dd" or "dd.mm.yyyy hh:nn:ss") and now; 0 otherwise.
int MegafonLightDaysLeft(const QString &expired);
