/*
 * Reads the Volga cabinet page into the record by regex: owner, account, balance, credit limit,
 * block status, charges and tariff, inside RunParser with Reset mode.
 */
#include "BalanceParser_MegafonVolga.h"
#include "ParserContract.h"

void ParseBalance_MegafonVolga(const QString &text, TIssa &r) {
    RunParser(QString(), QStringLiteral("ParseBalance_MegafonVolga"), r, TResetMode::Reset, [&] {
        TPageReader p(text);
        r.UserName = p.Text(QStringLiteral("<DIV class=inside-tbl>(.*?)</DIV>"));
        r.LicSchet = p.Text(QStringLiteral("<DIV class=td_def>(.*?)</DIV>"));
        r.Balance = p.MoneyOf(QStringLiteral("class=\"balance.*?>(.*?) руб"));
        // Group 1 is the repeated line, so the value is group 2, taken from the fifth line after
        // the label.
        r.KreditLimit = p.MoneyOf(QStringLiteral("Кредитный лимит:(.*?\\n){4}.*?>(.*?) руб"), 2);
        r.BlockStatus = p.Text(QStringLiteral("Статус абонента:(.*?\\n){3}.*?>(.*?)<"), 2);
        r.SpendBalance = p.MoneyOf(QStringLiteral("Начислено за звонки:.*?<DIV class=td_def>(.*?) руб.</DIV>"));
        r.TarifPlan = p.Text(QStringLiteral("Текущий тарифный план:.*?<NOBR>(.*?)</NOBR>"));
        // A tariff given as a link keeps only the text between the first ">" and "<".
        if (r.TarifPlan.contains(QStringLiteral("href"))) r.TarifPlan = RegExprGroup(QStringLiteral(">(.*?)<"), r.TarifPlan);
    });
}
