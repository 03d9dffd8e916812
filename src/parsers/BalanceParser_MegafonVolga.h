#pragma once
// Megafon Volga: the cabinet page.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonVolga(const QString &text, TIssa &r);
