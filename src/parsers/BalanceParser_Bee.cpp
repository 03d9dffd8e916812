/*
 * Scans a Beeline summary page line by line and takes each figure from the text between its
 * labelled SPAN and "</span>". Balance, name, plan, state and rate keep the first value found. The
 * expiry and the minutes keep the last one.
 */
#include "BalanceParser_Bee.h"
#include "ParserContract.h"
#include <cmath>

namespace {

// A figure of the summary page: the text between the labelled SPAN and its end.
QString SpanText(const QString &line, const QString &label) {
    return GetStringParam(line, label, QStringLiteral("</span>"));
}
double SpanFloat(const QString &line, const QString &label) {
    return GetSingleParam(line, label, QStringLiteral("</span>"), 0).ToDouble();
}

}  // namespace

void ParseBalans_Bee(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_Bee"), QStringLiteral("ParseBalans_Bee"), r, TResetMode::Reset, [&] {
        // Stays set as the error unless some balance label is found on a line.
        r.ErrorMsg = QStringLiteral("Не удалось получить баланс");
        const TLineScan s(text);
        static const QString balanceLabels[] = {QStringLiteral("<SPAN id=_ctl0_lMoneyLeft>"),
                                                QStringLiteral("<SPAN id=_ctl0_lCredit>"),
                                                QStringLiteral("<SPAN id=_ctl0_lBalance>")};
        const QString name = QStringLiteral("<SPAN id=_ctl0_lName>");
        const QString plan = QStringLiteral("<SPAN id=_ctl0_lBillPlan>");
        const QString state = QStringLiteral("<SPAN id=_ctl0_lPhoneState>");
        const QString rate = QStringLiteral("<SPAN id=_ctl0_lCource>");
        const QString expire = QStringLiteral("<SPAN id=_ctl0_lMoneyExpire>");
        static const QString minuteLabels[] = {QStringLiteral("<SPAN id=_ctl0_lMinutes>"),
                                               QStringLiteral("<SPAN id=_ctl0_lMinutesUSD>")};
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            for (const QString &label : balanceLabels) {
                // Labels are tried in order on every line, and a zero balance keeps being replaced
                // until a nonzero one is read.
                if (r.Balance.IsZero() && s.Has(i, label)) {
                    r.Balance = GetSingleParam(line, label, QStringLiteral("</span>"), 0);
                    r.ErrorMsg.clear();
                }
            }
            if (r.UserName.isEmpty() && s.Has(i, name)) r.UserName = SpanText(line, name);
            if (r.TarifPlan.isEmpty() && s.Has(i, plan)) r.TarifPlan = SpanText(line, plan);
            if (r.BlockStatus.isEmpty() && s.Has(i, state)) r.BlockStatus = SpanText(line, state);
            if (r.USDRate == 0 && s.Has(i, rate)) r.USDRate = SpanFloat(line, rate);
            // Not guarded by emptiness, so a later line with this label overwrites an earlier
            // value.
            if (s.Has(i, expire)) r.BeeExpired = SpanText(line, expire);
            for (const QString &label : minuteLabels) {
                if (!s.Has(i, label)) continue;
                // fractional minutes: the whole minutes and the fraction as seconds
                const double v = SpanFloat(line, label);
                // Splits fractional minutes: 12.5 gives Min 12 and a fraction of 0.5, and 0.5 × 60
                // gives 30 seconds.
                r.Min = WholePart(v);
                r.Seconds = RoundedPart((v - std::trunc(v)) * 60);
            }
        }
    });
}
