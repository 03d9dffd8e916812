/*
 * Reads the MGTS cabinet, which is only accepted as exactly two pages. The second page is scanned
 * line by line for the user name, the account number and the balance. The balance text has its
 * thousand separators removed before it is converted.
 */
#include "BalanceParser_MGTS.h"
#include "ParserContract.h"

void ParseBalance_MGTS(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MGTS"), QStringLiteral("ParseBalance_MGTS"), r, TResetMode::Reset, [&] {
        // One page, three pages or none all mean the login or the request failed, and the record
        // is refused.
        if (pages.size() != 2) {
            SetRefused(r, QStringLiteral("Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код"));
            return;
        }
        const TLineScan s(pages[1]);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            // The name and account number are overwritten by every matching line, so the last one
            // wins. The balance keeps the first value that is not zero.
            if (s.Has(i, QStringLiteral("class=\"UserName\">"))) r.UserName = GetStringParam(line, none, none);
            if (s.Has(i, QStringLiteral("id=\"lblUniqueNumber\" class=\"linkText\">")))
                r.LicSchet = GetStringParam(line, none, none);
            if (r.Balance.IsZero() && s.Has(i, QStringLiteral("id=\"lblBalance\""))) {
                // Blanks group the thousands: the no-break space of the page, and the plain
                // space that a "&nbsp;" of the page's markup has become.
                QString amount = GetStringParam(line, none, none);
                // A decimal comma becomes a point, so "1 234,56" (with the group blank) ends up as
                // "1234.56".
                amount.replace(u',', u'.');
                amount.remove(QChar(0x00A0));
                amount.remove(u' ');
                r.Balance = MoneyOfFloat(amount);
            }
        }
    });
}
