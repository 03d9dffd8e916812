#pragma once
// MTS Alania: the page of the Mobill self-service site, read line by line.
#include "MyTypes.h"
#include <QString>

void ParseBalance_MtsAlania(const QString &text, TIssa &r);
