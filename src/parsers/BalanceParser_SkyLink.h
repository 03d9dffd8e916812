#pragma once
// Skylink balance service: the XML reply with its BALANCE_REC record.
#include "MyTypes.h"
#include <QString>

void ParseBalance_SkylinkXml(const QString &text, TIssa &r);
