/*
 * Scans the service-shop page line by line. Each value sits a fixed number of lines below its
 * label: two lines for the name, the account and the balance, and ten for the tariff and the
 * status. Each field is filled only from its first label that gives a value.
 */
#include "BalanceParser_MegafonCentrYug.h"
#include "ParserContract.h"

void ParseBalance_MegafonCentrYug(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonCentrYug"), QStringLiteral("ParseBalance_MegafonCentrYug"), r,
              TResetMode::Reset, [&] {
        const TLineScan s(text);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            if (r.UserName.isEmpty() && s.Has(i, QStringLiteral("Клиент")))
                r.UserName = GetStringParam(s.Line(i + 2), none, none);
            if (r.LicSchet.isEmpty() && s.Has(i, QStringLiteral("№&nbsp;счета")))
                r.LicSchet = GetStringParam(s.Line(i + 2), none, none);
            if (r.Balance.IsZero() && s.Has(i, QStringLiteral("Баланс")))
                r.Balance = GetSingleParam(s.Line(i + 2), none, QStringLiteral(" "), 0);
            if (r.TarifPlan.isEmpty() && s.Has(i, QStringLiteral("Текущий тарифный план")))
                r.TarifPlan = GetStringParam(s.Line(i + 10), none, none);
            if (r.BlockStatus.isEmpty() && s.Has(i, QStringLiteral("Статус абонента")))
                r.BlockStatus = GetStringParam(s.Line(i + 10), none, none);
        }
    });
}
