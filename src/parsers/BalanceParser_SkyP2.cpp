/*
 * Refuses when two pages or fewer came, otherwise decodes the second page from UTF-8 and takes the
 * balance from the line carrying the balance label's element id, between " <b>" and the next
 * blank.
 */
#include "BalanceParser_SkyP2.h"
#include "ParserContract.h"

void ParseBalance_SkyP2(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_SkyP2"), QStringLiteral("ParseBalance_SkyP2"), r, TResetMode::Reset, [&] {
        if (pages.size() <= 2) {
            SetRefused(r, QStringLiteral("Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код"));
            return;
        }
        const TLineScan s(Utf8PageToText(pages[1]));
        // Every matching line overwrites Balance, so the last one wins.
        for (int i = 0; i <= s.LastIndex(); ++i)
            if (s.Has(i, QStringLiteral("ctl00_pageContent_TabContainer1_TabPanel1_lb_bal")))
                r.Balance = GetSingleParam(s.Line(i), QStringLiteral(" <b>"), QStringLiteral(" "), 0);
    });
}
