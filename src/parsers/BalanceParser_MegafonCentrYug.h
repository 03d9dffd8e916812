#pragma once
// Megafon Center: the service-shop page, read line by line.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonCentrYug(const QString &text, TIssa &r);
