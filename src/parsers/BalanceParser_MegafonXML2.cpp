/*
 * Reads the Megafon summary page into the record by regex: balance, charges, tariff and the bonus
 * total, inside RunParser with Reset mode.
 */
#include "BalanceParser_MegafonXML2.h"
#include "ParserContract.h"

void ParseBalance_MegafonXml2(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonXML2"), QStringLiteral("ParseBalance_MegafonXml2"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        r.Balance = p.MoneyOf(QStringLiteral("Ваш баланс.*?>(.*?)<"));
        r.SpendBalance = p.MoneyOf(QStringLiteral("Расходы <BR>(.*?) "));
        // The tariff is group 2, found eleven lines below its label.
        r.TarifPlan = p.Text(QStringLiteral("Тарифный план(.*?\\n){10}.*?>(.*?)<"), 2);
        r.Balance2 = p.MoneyOf(QStringLiteral("title_total.*?итого: *([\\d|\\.]+)"));
    });
}
