/*
 * Reads the Skype balance and account name from the joined account pages with two regular
 * expressions; replies of two pages or fewer are refused.
 */
#include "BalanceParser_SKYPE.h"
#include "ParserContract.h"

void ParseBalance_SKYPE(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_SKYPE"), QStringLiteral("ParseBalance_SKYPE"), r, TResetMode::Reset, [&] {
        if (pages.size() <= 2) {
            SetRefused(r, QStringLiteral("Ошибка при запросе баланса. Проверьте логин и пароль"));
            return;
        }
        TPageReader p(ConcatPages(pages));
        // The figure is the run of digits, dots and commas that follows a span mentioning "first".
        r.Balance = p.MoneyOf(QStringLiteral("<span.*?first.*?>\\D*?([\\d|\\.|\\,]+)<"));
        // the account site writes in UTF-8
        r.UserName = Utf8PageToText(p.Text(QStringLiteral("<div id=\"overviewSkypeName\" aria-hidden=\"true\">(.*?)<")));
    });
}
