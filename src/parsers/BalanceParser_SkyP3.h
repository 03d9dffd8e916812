#pragma once
// Skylink personal cabinet (variant 3): the cabinet's pages one after the other, in UTF-8.
#include "MyTypes.h"
#include <QStringList>

void ParseBalance_SkyP3(const QStringList &pages, TIssa &r);
