#pragma once
// Megafon service guide, regional page variant PV, read line by line.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonPV(const QString &text, TIssa &r);
