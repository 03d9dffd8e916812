#pragma once
// Rules shared by the readers of the Megafon service-guide robot XML.
#include "MyTypes.h"
#include <QString>

class TPageReader;

// The service-guide error rule: the error text into ErrorMsg, the two known texts made
// readable (the "Robot login is not allowed" step only when robotStep), Status 3.
void ApplyMegafonErrorRule(TIssa &r, const QString &errorText, bool robotStep);
// An error reply ("<ERROR>…</ERROR>"): applies the error rule to its text and gives true.
bool ReadMegafonErrorReply(TPageReader &p, TIssa &r, bool robotStep);
// The plan volumes: SMS, Min and Internet from the plan elements while each is still 0.
void ParsePlanVolumes(const QString &text, TIssa &r);
