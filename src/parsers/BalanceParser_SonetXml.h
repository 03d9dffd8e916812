#pragma once
// Sonet Moscow: the XML reply of the balance service (pages with "Quilmorantex").
#include "MyTypes.h"
#include <QString>

// An "Error" element with text under the root: ErrorMsg := it, Status 3, the figures stay
// as they were. A reply that is not XML raises.
void ParseBalance_SonetXml(const QString &text, TIssa &r);
