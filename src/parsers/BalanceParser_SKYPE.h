#pragma once
// Skype: the account pages (more than two), one after the other.
#include "MyTypes.h"
#include <QStringList>

// Two pages or fewer: ErrorMsg "Ошибка при запросе баланса. Проверьте логин и пароль",
// Status 3.
void ParseBalance_SKYPE(const QStringList &pages, TIssa &r);
