/*
 * Reads the MTS Alania self-service page line by line: account, full name and balance each come
 * from the line after their label, read with empty bounds.
 */
#include "BalanceParser_MtsAlania.h"
#include "ParserContract.h"

void ParseBalance_MtsAlania(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MtsAlania"), QStringLiteral("ParseBalance_MtsAlania"), r, TResetMode::Reset,
              [&] {
        const TLineScan s(text);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &next = s.Line(i + 1);
            if (s.Has(i, QStringLiteral("Лицевой счет"))) r.LicSchet = GetStringParam(next, none, none);
            if (s.Has(i, QStringLiteral("Наименование полное"))) r.UserName = GetStringParam(next, none, none);
            // There is no zero check, so the last "На счету" line wins.
            if (s.Has(i, QStringLiteral("На счету"))) r.Balance = GetSingleParam(next, none, none, 0);
        }
    });
}
