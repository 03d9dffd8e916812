#pragma once
// MGTS: exactly two loaded pages, the second read line by line.
#include "MyTypes.h"
#include <QStringList>

// The balance's thousands may be grouped by blanks (a no-break space or "&nbsp;").
// Any other number of pages: ErrorMsg "Ошибка при запросе баланса. Проверьте номер телефона и
// ПИН-код", Status 3.
void ParseBalance_MGTS(const QStringList &pages, TIssa &r);
