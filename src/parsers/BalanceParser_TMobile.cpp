/*
 * Scans the T-Mobile account page line by line. Each field comes from the line after its label,
 * except the name, which follows "Hello:" on the same line.
 */
#include "BalanceParser_TMobile.h"
#include "ParserContract.h"

void ParseBalance_TMobile(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_TMobile"), QStringLiteral("ParseBalance_TMobile"), r, TResetMode::Reset, [&] {
        const TLineScan s(text);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            // Past the last line this is empty text, so the last line's check is harmless.
            const QString &next = s.Line(i + 1);
            // The zero and empty tests keep the first nonzero find, so later repeats of a label do
            // not overwrite it; a zero balance keeps being sought.
            if (r.Balance.IsZero() && s.Has(i, QStringLiteral("Amount:")))
                r.Balance = GetSingleParam(next, QStringLiteral("$"), QStringLiteral("<"), 0);
            if (r.Min == 0 && s.Has(i, QStringLiteral("Minutes left:"))) r.Min = GetIntegerParam(next, none, QStringLiteral(" "), 0);
            if (r.BeeExpired.isEmpty() && s.Has(i, QStringLiteral("Expiration date:")))
                r.BeeExpired = GetStringParam(next, none, none);
            if (r.UserName.isEmpty() && s.Has(i, QStringLiteral("Hello:")))
                r.UserName = GetStringParam(s.Line(i), QStringLiteral("Hello:"), QStringLiteral("<"));
        }
    });
}
