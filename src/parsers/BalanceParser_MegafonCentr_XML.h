#pragma once
// Megafon Center: the robot XML reply (tray information).
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonCentrXml(const QString &text, TIssa &r);
