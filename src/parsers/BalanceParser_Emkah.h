#pragma once
// The operator whose replies carry "dwarf": the XML balance reply.
#include "MyTypes.h"
#include <QString>

// An "error" element with text in "respond": ErrorMsg := it, Status 3, the figures stay as
// they were. A reply that is not XML raises.
void ParseBalance_EmkahXml(const QString &text, TIssa &r);
