#pragma once
// Megafon North-West: the robot XML reply (tray information).
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonSZ(const QString &text, TIssa &r);
