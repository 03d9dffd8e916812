#pragma once
// Megafon North-West, variant 2: the page in UTF-8.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_IFon_2(const QString &text, TIssa &r);
