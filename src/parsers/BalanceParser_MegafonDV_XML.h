#pragma once
// Megafon Far East: the robot XML reply (tray information).
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonDVXml(const QString &text, TIssa &r);
