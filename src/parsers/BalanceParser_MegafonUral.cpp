/*
 * Reads the Ural cabinet page into the record: owner, account, balance, credit limit and tariff,
 * each from its own DIV pattern, inside RunParser with Reset mode.
 */
#include "BalanceParser_MegafonUral.h"
#include "ParserContract.h"

void ParseBalance_MegafonUral(const QString &text, TIssa &r) {
    RunParser(QString(), QStringLiteral("ParseBalance_MegafonUral"), r, TResetMode::Reset, [&] {
        TPageReader p(text);
        r.UserName = p.Text(QStringLiteral("<DIV class=inside-tbl>(.*?)</DIV>"));
        r.LicSchet = p.Text(QStringLiteral("<DIV class=td_def>(.*?)</DIV>"));
        r.Balance = p.MoneyOf(QStringLiteral("<DIV class=\"balance_good td_def\">(.*?) руб.</DIV>"));
        // When the page marks the balance with the other class, this value replaces the one read
        // just above.
        if (p.Exec(QStringLiteral("<DIV class=\"balance_not_good td_def\">(.*?) руб.</DIV>")))
            r.Balance = MoneyOf(p.Group(1));
        r.KreditLimit = p.MoneyOf(QStringLiteral("Кредитный лимит:.*?<DIV class=td_def>(.*?) руб.</DIV>"));
        r.TarifPlan = p.Text(QStringLiteral("Текущий тарифный план:.*?<NAME>(.*?)</NAME>"));
    });
}
