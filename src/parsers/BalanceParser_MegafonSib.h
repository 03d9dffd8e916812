#pragma once
// Megafon Siberia: the account-information page, read line by line.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonSib(const QString &text, TIssa &r);
