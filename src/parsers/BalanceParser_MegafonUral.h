#pragma once
// Megafon Ural: the cabinet page.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonUral(const QString &text, TIssa &r);
