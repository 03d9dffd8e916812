#pragma once
// The rule tester of a phone's own ("Custom") operator: the trial of one extraction rule on
// the page's source text.
#include "MyTypes.h"
#include <QByteArray>
#include <QString>

enum class TCustomRuleKind { Number, Text };
struct TCustomRuleTrial {
    bool Ok = false;
    QString Message;  // the value shown to the user, or the error text
    int Start = 0;    // the found value's range in the source (selected when both are non-zero)
    int Length = 0;
};
// Tries one rule on the source text: the value with "," as "." and the blanks and no-break
// spaces removed; a number rule must read as a number ("Полученные данные не являются
// числом: …"); a text rule shows its first 250 characters.
TCustomRuleTrial TryCustomRule(TCustomRuleKind kind, const TCustomOperatorParsing &rule, const QString &source);
