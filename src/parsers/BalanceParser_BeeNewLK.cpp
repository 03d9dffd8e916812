/*
 * Joins the cabinet's pages into one text and reads the balance and the current tariff from it
 * with TPageReader's patterns, inside RunParser in its Reset mode, logging entry and exit.
 */
#include "BalanceParser_BeeNewLK.h"
#include "ParserContract.h"
#include "TLogger.h"

void ParseBalance_BeeNewLK(const QStringList &pages, TIssa &r) {
    RunParser(QString(), QStringLiteral("ParseBalance_BeeNewLK"), r, TResetMode::Reset, [&] {
        Log(QStringLiteral("Вошли в метод парсинга личного кабинета БиЛайна"));
        TPageReader p(ConcatPages(pages));
        r.Balance = p.MoneyOf(QStringLiteral("balance-info.*?>.*?>(.*?)<"));
        r.TarifPlan = TrimCtl(p.Text(QStringLiteral("Текущий тариф.*?>(.*?)<")));
        Log(QStringLiteral("Закончили парсинг ЛК БИ"));
    });
}
