#pragma once
// Skylink, other regions: the pages of the regional sign-in (sign-in page, account page,
// sign-out page); the balance is on the account page.
#include "MyTypes.h"
#include <QStringList>

void ParseBalance_SkyP2(const QStringList &pages, TIssa &r);
