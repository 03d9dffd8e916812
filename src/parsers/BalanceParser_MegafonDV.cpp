/*
 * Scans the Far East cabinet page line by line. Each figure sits a fixed number of lines below its
 * label, cut between given markers. Every field is filled only while it is empty or zero. Minutes
 * and seconds are read together, from the first "Осталось" label found while both are still zero.
 */
#include "BalanceParser_MegafonDV.h"
#include "ParserContract.h"

void ParseBalance_MegafonDV(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonDV"), QStringLiteral("ParseBalance_MegafonDV"), r,
              TResetMode::Reset, [&] {
        const TLineScan s(text);
        const QString none;
        // every rule fills its field only while it is still empty
        for (int i = 0; i <= s.LastIndex(); ++i) {
            if (r.UserName.isEmpty() && s.Has(i, QStringLiteral("Клиент")))
                r.UserName = GetStringParam(s.Line(i + 2), none, none);
            if (r.LicSchet.isEmpty() && s.Has(i, QStringLiteral("№&nbsp;счета")))
                r.LicSchet = GetStringParam(s.Line(i + 2), none, none);
            if (r.Balance.IsZero() && s.Has(i, QStringLiteral("Баланс")))
                r.Balance = GetSingleParam(s.Line(i + 2), none, QStringLiteral("руб"), 0);
            if (r.TarifPlan.isEmpty() && s.Has(i, QStringLiteral("Тарифный план")))
                r.TarifPlan = GetStringParam(s.Line(i + 10), none, none);
            if (r.BlockStatus.isEmpty() && s.Has(i, QStringLiteral("Статус абонента")))
                r.BlockStatus = GetStringParam(s.Line(i + 9), none, none);
            if (r.SMS == 0 && s.Has(i, QStringLiteral("Исходящий SMS")))
                r.SMS = GetIntegerParam(s.Line(i + 2), none, QStringLiteral("шт"), 0);
            // Both parts must still be zero, so a remainder of 0:00 lets a later "Осталось" label
            // try again.
            if (r.Min == 0 && r.Seconds == 0 && s.Has(i, QStringLiteral("Осталось"))) {
                // Ten lines down, the minutes run from "<DIV class=num>" to the colon and the
                // seconds from the colon to "мин".
                r.Min = GetIntegerParam(s.Line(i + 10), QStringLiteral("<DIV class=num>"), QStringLiteral(":"), 0);
                r.Seconds = GetIntegerParam(s.Line(i + 10), QStringLiteral(":"), QStringLiteral("мин"), 0);
            }
        }
    });
}
