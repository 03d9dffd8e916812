// Trying an own operator's rule on a page's source, as the rule tester's buttons do.
#include "CustomTest.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// An enabled rule that takes what lies between the two markers; every other field keeps its
// default.
TCustomOperatorParsing Between(const QString &before, const QString &after) {
    TCustomOperatorParsing r;
    r.Enabled = true;
    r.StrBefore = before;
    r.StrAfter = after;
    return r;
}
// An enabled rule with UseRegExpr set, so RegExpr is used in place of the markers.
TCustomOperatorParsing Expression(const QString &re) {
    TCustomOperatorParsing r;
    r.Enabled = true;
    r.UseRegExpr = true;
    r.RegExpr = re;
    return r;
}
}  // namespace

TEST(RuleTrial, ValuesAsTheTesterShowsThem) {
    const QString page = u"<p>Баланс: <b>1 234,50</b></p><i>Тариф, Лёгкий</i><s>abc</s>"_s + QChar(0xA0) + u"x"_s;
    struct Case {
        const char *Name;
        TCustomRuleKind Kind;
        TCustomOperatorParsing Rule;
        bool Ok;
        QString Message;
        int Start, Length;
    };
    // Start and Length mark the value on the page before it is cleaned: "1 234,50" is 8
    // characters, "Тариф, Лёгкий" is 5 + 2 + 6 = 13, and an empty marker before "Баланс" takes
    // "<p>" from 0 for 3.
    const QList<Case> cases{
        {"thousands blank and decimal comma", TCustomRuleKind::Number, Between(u"<b>"_s, u"</b>"_s), true, u"1234.50"_s,
         int(page.indexOf(u"1 234"_s)), 8},
        {"a text rule loses its blanks and commas too", TCustomRuleKind::Text, Between(u"<i>"_s, u"</i>"_s), true,
         u"Тариф.Лёгкий"_s, int(page.indexOf(u"Тариф"_s)), 13},
        {"a number rule on a text", TCustomRuleKind::Number, Between(u"<s>"_s, u"</s>"_s), false,
         u"Полученные данные не являются числом: abc"_s, 0, 0},
        {"an expression that does not match", TCustomRuleKind::Number, Expression(u"Долг: (\\d+)"_s), false, QString(), 0, 0},
        {"a value at the very first character", TCustomRuleKind::Text, Between(QString(), u"Баланс"_s), true, u"<p>"_s, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TCustomRuleTrial t = TryCustomRule(c.Kind, c.Rule, page);
        EXPECT_EQ(t.Ok, c.Ok) << t.Message.toStdString();
        // A case with no expected message only needs some message, since a failed match gives one
        // whose text is not pinned here; Start and Length are checked only for a success.
        if (!c.Message.isEmpty()) EXPECT_TRUE(t.Message.endsWith(c.Message)) << t.Message.toStdString();
        else EXPECT_FALSE(t.Message.isEmpty());
        if (c.Ok) {
            EXPECT_EQ(t.Start, c.Start);
            EXPECT_EQ(t.Length, c.Length);
        }
    }
}
