#pragma once
// Skylink Krasnodar: the statistics service's balance page.
#include "MyTypes.h"
#include <QString>

void ParseBalance_SkyKr(const QString &text, TIssa &r);
