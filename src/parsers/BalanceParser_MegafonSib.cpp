/*
 * Scans the Siberian account page line by line. The account and the balance come from unquoted
 * value attributes of form fields. The tariff sits four lines below a "<SELECT" line. The minutes
 * come from a package line two lines down. No field is guarded, so the last matching line wins.
 */
#include "BalanceParser_MegafonSib.h"
#include "ParserContract.h"

void ParseBalance_MegafonSib(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonSib"), QStringLiteral("ParseBalance_MegafonSib"), r,
              TResetMode::Reset, [&] {
        const TLineScan s(text);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            if (s.Has(i, QStringLiteral("<P class=name>"))) r.UserName = GetStringParam(line, none, none);
            if (s.Has(i, QStringLiteral("name=account")))
                r.LicSchet = CutBetween(line, QStringLiteral("value="), QStringLiteral(" "));
            if (s.Has(i, QStringLiteral("name=balance")))
                r.Balance = MoneyOfFloat(CutBetween(line, QStringLiteral("value="), QStringLiteral(" ")));
            // The tariff text is taken four lines below the line that opens the select element.
            if (s.Has(i, QStringLiteral("<SELECT"))) r.TarifPlan = GetStringParam(s.Line(i + 4), none, none);
            // A package line must mention "Пакет" and "мин", and the line two below must also hold
            // "мин".
            if (s.Has(i, QStringLiteral("Пакет")) && s.Has(i, QStringLiteral("мин")) && s.Has(i + 2, QStringLiteral("мин"))) {
                qint32 first = 0, second = 0;
                // SplitMinSec parses the text before "мин"; only its first part goes into Min, and
                // the second part is not used.
                SplitMinSec(GetStringParam(s.Line(i + 2), none, QStringLiteral("мин")), first, second);
                r.Min = first;
            }
        }
    });
}
