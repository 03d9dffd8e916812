#pragma once
// SMARTS Shupashkar-GSM: the XML reply of the balance service (pages with "SHGSM").
#include "MyTypes.h"
#include <QString>

// An "ERROR" element under the root: ErrorMsg := its text, Status 3, the figures stay as
// they were. A reply that is not XML raises.
void ParseBalance_ShupkarXml(const QString &text, TIssa &r);
