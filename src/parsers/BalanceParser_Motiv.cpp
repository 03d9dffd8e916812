/*
 * Reads the Motiv cabinet pages into the record. The pages are joined and scanned line by line,
 * and each label found on a line takes its value from the line below, cut between <SPAN> and <BR>.
 * Owner, tariff, billing mode, account and balance are read this way.
 */
#include "BalanceParser_Motiv.h"
#include "ParserContract.h"

void ParseBalance_Motiv(const QStringList &pages, TIssa &r) {
    RunParser(QString(), QStringLiteral("ParseBalance_Motiv"), r, TResetMode::Reset, [&] {
        const TLineScan s(JoinPages(pages));
        const QString span = QStringLiteral("<SPAN>"), br = QStringLiteral("<BR>");
        for (int i = 0; i <= s.LastIndex(); ++i) {
            // every value stands in the line below its label
            const QString &next = s.Line(i + 1);
            if (s.Has(i, QStringLiteral("Пользователь:"))) r.UserName = GetStringParam(next, span, br);
            if (s.Has(i, QStringLiteral("Тарифный план:"))) r.TarifPlan = GetStringParam(next, span, br);
            // Appends the billing mode to the tariff read so far. If no tariff line came before,
            // the result starts with ", ".
            if (s.Has(i, QStringLiteral("Тарификация:")))
                r.TarifPlan = r.TarifPlan + QStringLiteral(", ") + GetStringParam(next, span, br);
            if (s.Has(i, QStringLiteral("Лицевой счет:"))) r.LicSchet = GetStringParam(next, span, br);
            // Only the first balance label with a non-zero value counts; later ones are ignored.
            if (r.Balance.IsZero() && s.Has(i, QStringLiteral("Баланс:"))) r.Balance = GetSingleParam(next, span, br, 0);
        }
    });
}
