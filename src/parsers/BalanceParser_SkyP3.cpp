/*
 * Joins the cabinet pages without separators, decodes them from UTF-8 and reads balance, account,
 * tariff, block status and user name from the first group of each regular expression.
 */
#include "BalanceParser_SkyP3.h"
#include "ParserContract.h"

void ParseBalance_SkyP3(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_SkyP3"), QStringLiteral("ParseBalance_SkyP3"), r, TResetMode::Reset, [&] {
        TPageReader p(Utf8PageToText(ConcatPages(pages)));
        // The amount is taken after the second line break following the balance label.
        r.Balance = p.MoneyOf(QStringLiteral("Баланс лицевого счёта.*?\\n.*?\\n.*?([\\d|\\.|,]+)"));
        r.LicSchet = p.Text(QStringLiteral("lblLitsevoySchet.*?>(.*?)<"));
        r.TarifPlan = p.Text(QStringLiteral("lblTariffPlan.*?>(.*?)<"));
        r.BlockStatus = p.Text(QStringLiteral("lblBlockPhone.*?>(.*?)<"));
        r.UserName = p.Text(QStringLiteral("txtLoginName.*?title=\"(.*?)\""));
    });
}
