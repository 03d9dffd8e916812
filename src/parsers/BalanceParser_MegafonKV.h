#pragma once
// Megafon Caucasus: the robot XML reply.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

void ParseBalance_MegafonKV(const QString &text, TIssa &r);

// The Caucasus rules, also read by the Siberian robot reply; full adds the personal
// balance, the expiry date and the final error test.
class TPageReader;
void ReadMegafonKVRules(TPageReader &p, TIssa &r, bool full);
