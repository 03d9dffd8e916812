#pragma once
// Megafon Siberia: the robot XML reply (tray information).
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonSibXml(const QString &text, TIssa &r);
