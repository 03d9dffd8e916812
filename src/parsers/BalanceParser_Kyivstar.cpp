/*
 * Joins all cabinet pages and scans them line by line. A figure is found from a label in Russian
 * or in Ukrainian, and the value sits a fixed number of lines below that label. A field is filled
 * only while it is still empty or zero, so the first label found wins.
 */
#include "BalanceParser_Kyivstar.h"
#include "ParserContract.h"

void ParseBalance_Kyivstar(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_Kyivstar"), QStringLiteral("ParseBalance_Kyivstar"), r, TResetMode::Reset,
              [&] {
        const TLineScan s(JoinPages(pages));
        const QString none, b = QStringLiteral("<b>"), bEnd = QStringLiteral("</b>");
        // A line counts as a label line if it holds either the Russian or the Ukrainian wording.
        auto has = [&](int i, const char16_t *ru, const char16_t *uk) {
            return s.Has(i, QString::fromUtf16(ru)) || s.Has(i, QString::fromUtf16(uk));
        };
        for (int i = 0; i <= s.LastIndex(); ++i) {
            // The balance is nine lines below its label, between "<b>" and "</b>"; a balance that
            // reads as zero lets a later label try again.
            if (r.Balance.IsZero() && has(i, u"Остаток на счету:", u"Залишок на рахунку:"))
                r.Balance = GetSingleParam(s.Line(i + 9), b, bEnd, 0);
            if (r.UserName.isEmpty() && has(i, u"Информация о пользователе:", u"Інформація про користувача:"))
                r.UserName = GetStringParam(s.Line(i + 2), none, none);
            if (r.TarifPlan.isEmpty() && has(i, u"Тарифный план:", u"Тарифний план:"))
                r.TarifPlan = GetStringParam(s.Line(i + 2), none, none);
            if (r.Min == 0 && has(i, u"Остаток бонусных минут внутри сети", u"Залишок бонусних хвилин всередині мережі"))
                r.Min = GetIntegerParam(s.Line(i + 1), b, bEnd, 0);
            if (r.BeeExpired.isEmpty() && has(i, u">Номер действует до:", u"Дата закінчення терміну дії"))
                r.BeeExpired = GetStringParam(s.Line(i + 2), none, none);
        }
    });
}
