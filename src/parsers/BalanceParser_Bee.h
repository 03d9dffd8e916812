#pragma once
// Beeline, the older self-service pages: the summary page with its labelled SPAN elements.
#include "MyTypes.h"
#include <QString>

void ParseBalans_Bee(const QString &text, TIssa &r);
