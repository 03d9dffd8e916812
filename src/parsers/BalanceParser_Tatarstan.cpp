/*
 * Reads the Tatarstan self-service page line by line. Each label sets its field from its own line
 * or the next one, and a later match overwrites an earlier one.
 */
#include "BalanceParser_Tatarstan.h"
#include "ParserContract.h"

void ParseBalans_Tatarstan(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_Tatarstan"), QStringLiteral("ParseBalans_Tatarstan"), r, TResetMode::Reset,
              [&] {
        const TLineScan s(text);
        const QString none;
        const QString account = QStringLiteral("Ваш лицевой счет"), hello = QStringLiteral("Здравствуйте");
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            const QString &next = s.Line(i + 1);
            if (s.Has(i, account)) r.LicSchet = GetStringParam(line, account, none);
            if (s.Has(i, QStringLiteral("Ваш баланс:</TD>")))
                r.Balance = GetSingleParam(next, QStringLiteral("<TD align=middle>"), QStringLiteral("ЕРС"), 0);
            if (s.Has(i, hello)) {
                r.UserName = GetStringParam(next, hello, none);
                // The name falls back to the label's own line when the next line gives nothing.
                if (r.UserName.isEmpty()) r.UserName = GetStringParam(line, hello, none);
            }
            if (s.Has(i, QStringLiteral("Ваш тарифный план:"))) r.TarifPlan = GetStringParam(next, none, none);
            if (s.Has(i, QStringLiteral("Желательный платеж")))
                r.Recomend = double(GetSingleParam(next, none, QStringLiteral("руб"), 0).v) / 10000.0;
            if (s.Has(i, QStringLiteral("USD:")))
                r.USDRate = double(GetSingleParam(line, QStringLiteral("USD:"), QStringLiteral("</I>"), 0).v) / 10000.0;
        }
    });
}
