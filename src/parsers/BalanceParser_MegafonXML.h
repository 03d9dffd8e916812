#pragma once
// Megafon Moscow: the XML reply of the service guide's robot interface.
#include "MyTypes.h"
#include <QString>

void ParseBalance_MegafonXml(const QString &text, TIssa &r);

// The active/locked state of the robot reply: "Активный"/"Не активный" from the status
// that follows <IS_ACTIVE_OR_LOCKED>, else the text of <STATUS>.
class TPageReader;
void ReadMegafonBlockStatus(TPageReader &p, TIssa &r, bool withStatusFallback);
