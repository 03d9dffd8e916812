#pragma once
// Megafon Volga and Ural: the robot XML reply (tray information).
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonVolgaXml(const QString &text, TIssa &r);
