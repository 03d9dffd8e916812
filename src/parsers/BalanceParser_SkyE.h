#pragma once
// Skylink Yekaterinburg: the self-service page with its "<!--[SkyE_…]-->" comment markers and
// the plain labels of the account summary.
#include "MyTypes.h"
#include <QString>

void ParseBalance_SkyPoint(const QString &text, TIssa &r);
