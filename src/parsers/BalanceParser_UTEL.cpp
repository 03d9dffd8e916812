/*
 * Refuses when fewer than four pages came, otherwise reads the third page by regular-expression
 * groups. A field with two patterns tries the second only when the first gives zero or empty text.
 */
#include "BalanceParser_UTEL.h"
#include "ParserContract.h"

void ParseBalance_UTEL(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_UTEL"), QStringLiteral("ParseBalance_UTEL"), r, TResetMode::Reset, [&] {
        // Four pages keep index 2 in range with room to spare; fewer is taken as a failed sign-in.
        if (pages.size() < 4) {
            SetRefused(r, QStringLiteral("Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код"));
            return;
        }
        TPageReader p(pages[2]);
        // Any comma in the captured text is read as a decimal point before conversion.
        auto amount = [](QString t) { return MoneyOfFloat(t.replace(u',', u'.')); };
        r.Balance = amount(p.Text(QStringLiteral("id=balancefornumber.*?>([\\d|\\.|\\-]*?) ")));
        if (r.Balance.IsZero()) r.Balance = amount(p.Text(QStringLiteral("Ваш баланс: ([\\d|\\.|\\-]*?)</TD>")));
        r.UserName = p.Text(QStringLiteral("Абонент: <STRONG>(.*?)</STRONG>"));
        r.BlockStatus = p.Text(QStringLiteral("Признак активности: <STRONG>(.*?)</STRONG>"));
        r.TarifPlan = p.Text(QStringLiteral("Тарифный план: <STRONG>(.*?)</STRONG>"));
        if (r.TarifPlan.isEmpty()) r.TarifPlan = p.Text(QStringLiteral("Ваш тариф: (.*?)</TD>"));
        r.LicSchet = p.Text(QStringLiteral("Лицевой счет № (\\d*?) </B>"));
    });
}
