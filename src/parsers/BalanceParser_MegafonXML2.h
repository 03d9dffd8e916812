#pragma once
// Megafon, all regions: the summary page.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonXml2(const QString &text, TIssa &r);
