/*
 * Reads the balance and the used traffic from the Krasnodar statistics page, each value taken from
 * after its label's "<!--VALUE-->" marker up to the next "<!--ENDVALUE-->", under RunParser's
 * Reset mode.
 */
#include "BalanceParser_SkyKr.h"
#include "ParserContract.h"

void ParseBalance_SkyKr(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_SkyKr"), QStringLiteral("ParseBalance_SkyKr"), r, TResetMode::Reset, [&] {
        const QString end = QStringLiteral("<!--ENDVALUE-->");
        r.Balance = GetSingleParam(text, QStringLiteral("составляет <B><!--VALUE-->"), end, 0);
        // the traffic used
        r.Internet = GetSingleParam(text, QStringLiteral("израсходовано <B><!--VALUE-->"), end, 0).ToDouble();
    });
}
