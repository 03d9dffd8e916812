/*
 * Scans the regional service-guide page line by line. Most values come from the same line as their
 * label, cut between "<B>" and "</B>". The name comes from the line after its image. No field is
 * guarded, so each one keeps the value from the last line that matches.
 */
#include "BalanceParser_MegafonPV.h"
#include "ParserContract.h"

void ParseBalance_MegafonPV(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonPV"), QStringLiteral("ParseBalance_MegafonPV"), r,
              TResetMode::Reset, [&] {
        const TLineScan s(text);
        const QString none, b = QStringLiteral("<B>"), bEnd = QStringLiteral("</B>");
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            // The user name is the whole next line after the one holding the image name
            // "div_abonent.gif".
            if (s.Has(i, QStringLiteral("div_abonent.gif"))) r.UserName = GetStringParam(s.Line(i + 1), none, none);
            if (s.Has(i, QStringLiteral("Лицевой счет"))) r.LicSchet = GetStringParam(line, b, bEnd);
            if (s.Has(i, QStringLiteral("Баланс:")))
                r.Balance = GetSingleParam(line, QStringLiteral("Баланс:"), QStringLiteral("руб"), 0);
            if (s.Has(i, QStringLiteral("Тарифный план"))) r.TarifPlan = GetStringParam(line, b, bEnd);
            if (s.Has(i, QStringLiteral("Статус абонента:"))) r.BlockStatus = GetStringParam(line, b, bEnd);
        }
    });
}
