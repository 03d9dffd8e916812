#pragma once
// Kyivstar: the cabinet pages, joined and read line by line (Russian and Ukrainian labels;
// every figure from its first label).
#include "MyTypes.h"
#include <QStringList>

void ParseBalance_Kyivstar(const QStringList &pages, TIssa &r);
