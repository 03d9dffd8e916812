#pragma once
// Megafon North-West, variant 1: the XML reply read as a document.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_IFon(const QString &text, TIssa &r);
