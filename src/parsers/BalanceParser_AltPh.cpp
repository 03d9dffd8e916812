/*
 * Parses an Alterphone balance reply. An <ERROR> element marks the request refused with its
 * trimmed text; otherwise balance, minutes and cost are read from their tags.
 */
#include "BalanceParser_AltPh.h"
#include "ParserContract.h"

void ParseBalance_AltPh(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_AltPh"), QStringLiteral("ParseBalance_AltPh"), r, TResetMode::Reset, [&] {
        if (text.contains(QStringLiteral("<ERROR>"))) {
            SetRefused(r, TrimCtl(CutBetween(text, QStringLiteral("<ERROR>"), QStringLiteral("</ERROR>"))));
            return;
        }
        r.Balance = GetSingleParam(text, QStringLiteral("<BALANCE>"), QStringLiteral("</BALANCE>"), 0);
        r.Min = GetIntegerParam(text, QStringLiteral("<DURATION>"), QStringLiteral("</DURATION>"), 0);
        // COST's raw value is divided by 10000, e.g. 12500 gives 1.25.
        r.Recomend = double(GetSingleParam(text, QStringLiteral("<COST>"), QStringLiteral("</COST>"), 0).v) / 10000.0;
    });
}
