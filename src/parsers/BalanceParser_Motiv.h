#pragma once
// Motiv: the cabinet pages, joined and read line by line.
#include "MyTypes.h"
#include <QStringList>

void ParseBalance_Motiv(const QStringList &pages, TIssa &r);
