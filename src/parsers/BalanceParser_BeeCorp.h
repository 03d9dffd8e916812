#pragma once
// Beeline corporate cabinet: the four pages of the corporate request (sign-in, billing menu,
// unbilled calls, unbilled charges).
#include "MyTypes.h"
#include <QStringList>

void ParseBalance_BeeCorp(const QStringList &pages, TIssa &r);
