#pragma once
// T-Mobile: the account page, read line by line.
#include "MyTypes.h"
#include <QString>

void ParseBalance_TMobile(const QString &text, TIssa &r);
