#pragma once
// Velcom: the assistant's pages (more than three), the fourth read line by line.
#include "MyTypes.h"
#include <QStringList>

// Three pages or fewer: ErrorMsg "Ошибка при запросе баланса. Проверьте номер телефона и
// ПИН-код", Status 3.
void ParseBalance_Velcom(const QStringList &pages, TIssa &r);
