#pragma once
// Megafon personal cabinet: the loaded pages, joined.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonNewLK(const QStringList &pages, TIssa &r);
// The cabinet's signed amount: a leading non-digit is a sign (the amount is negated), a
// trailing one-letter currency after a blank is dropped.
Money ParseSignedMoney(const QString &text);
