#pragma once
// MTS Tatarstan and Santel: the self-service page, read line by line.
#include "MyTypes.h"
#include <QString>

void ParseBalans_Tatarstan(const QString &text, TIssa &r);
