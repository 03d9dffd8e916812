#pragma once
// Megafon Center and North: the personal page, read line by line.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonCentrSSever(const QString &text, TIssa &r);
