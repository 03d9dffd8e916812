#pragma once
// Utel: the cabinet pages (at least four), the third read by patterns.
#include "MyTypes.h"
#include <QStringList>

// Fewer than four pages: ErrorMsg "Ошибка при запросе баланса. Проверьте номер телефона и
// ПИН-код", Status 3.
void ParseBalance_UTEL(const QStringList &pages, TIssa &r);
