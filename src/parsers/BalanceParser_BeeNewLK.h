#pragma once
// Beeline personal cabinet: the pages of the cabinet's request, one after the other.
#include "MyTypes.h"
#include <QStringList>

void ParseBalance_BeeNewLK(const QStringList &pages, TIssa &r);
