#pragma once
// Megafon Center: the cabinet page, read line by line.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonCentr(const QString &text, TIssa &r);
