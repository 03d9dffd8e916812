#pragma once
// Megafon Far East: the cabinet page, read line by line.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonDV(const QString &text, TIssa &r);
