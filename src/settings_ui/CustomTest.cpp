/*
 * Runs one extraction rule on a page's source text for the rule tester and returns either the
 * found value or the error text; exceptions never leave TryCustomRule.
 */
#include "CustomTest.h"
#include "BalanceParser_Custom.h"
#include "Errors.h"

using namespace Qt::StringLiterals;

TCustomRuleTrial TryCustomRule(TCustomRuleKind kind, const TCustomOperatorParsing &rule, const QString &source) {
    TCustomRuleTrial t;
    try {
        const TCustomValue v = ExtractCustomValue(rule.UseRegExpr, source, rule.StrBefore, rule.StrAfter, rule.RegExpr);
        t.Start = v.Start;
        t.Length = v.Length;
        QString value = v.Value;
        // The value is normalised before the check: "1 234,50", written with a plain or a no-break
        // space, becomes "1234.50", and that is what the number check and the user see.
        value.replace(u',', u'.');
        value.remove(QChar(0xA0));
        value.remove(u' ');
        if (kind == TCustomRuleKind::Number) CustomNumber(value);  // raises when it is not a number
        t.Message = kind == TCustomRuleKind::Text ? value.left(250) : value;
        t.Ok = true;
    } catch (...) {
        t.Ok = false;
        t.Message = ExceptionMessage(std::current_exception());
    }
    return t;
}
