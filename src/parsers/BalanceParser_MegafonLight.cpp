/*
 * Reads the light site's tariff page, where the balance, the expiry date and the tariff are marked
 * off by HTML comment markers. If the balance marker gives no non-zero number, the balance comes
 * from the first INFO cell. That value is negated when the page speaks of a debt. The expiry text
 * is then turned into a day count.
 */
#include "BalanceParser_MegafonLight.h"
#include "ParserContract.h"
#include <QDate>
#include <cmath>

namespace {

// Only the text before the first space is converted, with a comma taken as a point, so "123,45
// руб." gives 123.45; text that fails to convert gives def.
double FirstWordNumber(const QString &text, double def) {
    QString s = text;
    const qsizetype sp = s.indexOf(u' ');
    if (sp >= 0) s.truncate(sp);
    s.replace(u',', u'.');
    return StrToFloatDef(s, def);
}

}  // namespace

int MegafonLightDaysLeft(const QString &expired) {
    int y = 0, m = 0, d = 0;
    bool ok1 = false, ok2 = false, ok3 = false;
    // The length picks the layout: 10 characters is "yyyy-mm-dd" and 19 is "dd.mm.yyyy hh:nn:ss",
    // whose time part is ignored.
    if (expired.size() == 10) {
        y = expired.mid(0, 4).toInt(&ok1);
        m = expired.mid(5, 2).toInt(&ok2);
        d = expired.mid(8, 2).toInt(&ok3);
    } else if (expired.size() == 19) {
        d = expired.mid(0, 2).toInt(&ok1);
        m = expired.mid(3, 2).toInt(&ok2);
        y = expired.mid(6, 4).toInt(&ok3);
    } else {
        return 0;
    }
    // A non-numeric part or an impossible date such as month 13 gives 0.
    if (!ok1 || !ok2 || !ok3 || !QDate::isValid(y, m, d)) return 0;
    // The absolute difference is cut to whole days, so an expiry date in the past also gives a
    // positive count.
    return int(std::trunc(std::fabs(Now() - EncodeDate(y, m, d))));
}

void ParseBalans_MegafonLight(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonLight"), QStringLiteral("ParseBalans_MegafonLight"), r,
              TResetMode::Reset, [&] {
        // NotSetF as the default tells a missing or unreadable balance apart from a real value.
        const double b = FirstWordNumber(
            GetStringParam(text, QStringLiteral("<!--[Balance]-->"), QStringLiteral("<!--[/Balance]-->")), NotSetF);
        if (b != NotSetF) r.Balance = Money::FromDouble(b);
        // A zero here is either a missing balance or a real zero; in both cases the INFO cell is
        // tried.
        if (r.Balance.IsZero()) {
            double v = FirstWordNumber(
                GetStringParam(text, QStringLiteral("<td class=\"INFO\">"), QStringLiteral("</td>")), 0);
            if (text.contains(QStringLiteral("Ваша задолженность"))) v = -v;
            r.Balance = Money::FromDouble(v);
        }
        r.BeeExpired = GetStringParam(text, QStringLiteral("<!--[Valid]-->"), QStringLiteral("<!--[/Valid]-->"));
        r.TarifPlan = GetStringParam(text, QStringLiteral("<!--[Tarif]-->"), QStringLiteral("<!--[/Tarif]-->"));
        // A missing or badly formed expiry text gives a TurnOff of 0.
        r.TurnOff = MegafonLightDaysLeft(r.BeeExpired);
    });
}
