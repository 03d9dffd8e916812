#pragma once
// TELE2: the cabinet pages, joined. The cabinet writes in UTF-8; texts read as Windows-1251
// letters are decoded again.
#include "MyTypes.h"
#include <QStringList>

void ParseBalance_Tele2(const QStringList &pages, TIssa &r);
