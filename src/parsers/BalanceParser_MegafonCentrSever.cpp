/*
 * Scans the personal page line by line. The name, the contract number and the phone are cut from
 * the label up to "<BR>" on the same line. The balance and the tariff are read from the line after
 * their label. Each field is filled only while it is still empty or zero.
 */
#include "BalanceParser_MegafonCentrSever.h"
#include "ParserContract.h"

void ParseBalance_MegafonCentrSSever(const QString &text, TIssa &r) {
    RunParser(QString(), QStringLiteral("ParseBalance_MegafonCentrSSever"), r, TResetMode::Reset, [&] {
        const TLineScan s(text);
        const QString none, br = QStringLiteral("<BR>");
        const QString userLabel = QStringLiteral("iFon Абонент:</DIV>");
        const QString contractLabel = QStringLiteral("<BR>№ договора: ");
        const QString phoneLabel = QStringLiteral("<BR>Тел: ");
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            if (r.UserName.isEmpty() && s.Has(i, userLabel)) r.UserName = GetStringParam(line, userLabel, br);
            if (r.LicSchet.isEmpty() && s.Has(i, contractLabel)) r.LicSchet = GetStringParam(line, contractLabel, br);
            // A balance that is zero, has a comma or fails to convert stays zero, so a later
            // "Состояние баланса" line can still set it.
            if (r.Balance.IsZero() && s.Has(i, QStringLiteral("Состояние баланса"))) {
                // the amount is read as written: a decimal comma is not taken for a point
                QString v = GetStringParam(s.Line(i + 1), none, none);
                // The currency word and the blanks are removed, so only the digits and the point
                // are left for TextToMoney.
                v.remove(QStringLiteral("руб."));
                v.remove(u' ');
                Money m;
                if (!v.contains(u',') && TextToMoney(v, m)) r.Balance = m;
            }
            if (r.TarifPlan.isEmpty() && s.Has(i, QStringLiteral("Тарифный план")))
                r.TarifPlan = GetStringParam(s.Line(i + 1), none, none);
            if (r.PhoneReal.isEmpty() && s.Has(i, phoneLabel)) {
                const QString phone = GetStringParam(line, phoneLabel, br);
                // Only a phone text of exactly 12 characters is kept; any other length leaves
                // PhoneReal empty for a later line.
                if (phone.size() == 12) r.PhoneReal = phone;
            }
        }
    });
}
