/*
 * Converts the UTF-8 page to text, then reads the balance, the bonus balance, the spending and the
 * tariff plan with one pattern each, after RunParser is asked to reset the record.
 */
#include "BalanceParser_IFon_2.h"
#include "ParserContract.h"

void ParseBalance_IFon_2(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_IFon_2"), QStringLiteral("ParseBalance_IFon_2"), r, TResetMode::Reset,
              [&] {
        TPageReader p(Utf8PageToText(text));
        r.Balance = p.MoneyOf(QStringLiteral("balance_.*?>(.*?)<"));
        r.Balance2 = p.MoneyOf(QStringLiteral("bonus\\.png.*?>(.*?)<"));
        r.SpendBalance = p.MoneyOf(QStringLiteral("costs.*?>.*?>([\\d\\.]+)"));
        // The tariff is the second group: the text after eight tag endings that follow
        // "rate-plans".
        r.TarifPlan = p.Text(QStringLiteral("rate-plans(.*?>){8}(.*?)<"), 2);
    });
}
