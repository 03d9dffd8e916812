/*
 * Reads the SkyPoint account page line by line. Fields wrapped in named comment markers are cut
 * out of the line that carries them, and plain-text labels take their figure from the same line or
 * the next. Every check runs on every line, so a later match overwrites an earlier one unless the
 * field is guarded by a zero test.
 */
#include "BalanceParser_SkyE.h"
#include "ParserContract.h"

void ParseBalance_SkyPoint(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_SkyE"), QStringLiteral("ParseBalance_SkyPoint"), r, TResetMode::Reset, [&] {
        const TLineScan s(text);
        const QString none;
        // the comment markers are found as they are written (letter case counts)
        auto marked = [&](int i, const char16_t *start, const char16_t *end, QString &value) {
            const QString a = QString::fromUtf16(start);
            if (!s.Line(i).contains(a)) return false;
            value = GetStringParam(s.Line(i), a, QString::fromUtf16(end));
            return true;
        };
        auto markedMoney = [&](int i, const char16_t *start, const char16_t *end, Money &value) {
            const QString a = QString::fromUtf16(start);
            if (!s.Line(i).contains(a)) return false;
            value = GetSingleParam(s.Line(i), a, QString::fromUtf16(end), 0);
            return true;
        };
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            marked(i, u"<!--[SkyE_Abonent]-->", u"<!--[/SkyE_Abonent]-->", r.UserName);
            marked(i, u"<!--[SkyE_LSchet]-->", u"<!--[/SkyE_LSchet]-->", r.LicSchet);
            marked(i, u"<!--[SkyE_TarifPlan]-->", u"<!--[/SkyE_TarifPlan]-->", r.TarifPlan);
            Money m;
            if (markedMoney(i, u"<!--[SkyE_USD]-->", u"<!--[/SkyE_USD]-->", m)) r.USDRate = m.ToDouble();
            markedMoney(i, u"<!--[SkyE_Balance]-->", u"<!--[/SkyE_Balance]-->", r.Balance);
            // The average ends at the first blank after its marker, not at a closing marker.
            if (markedMoney(i, u"<!--[SkyE_Average]-->", u" ", m)) r.Average = m.ToDouble();
            // plain labels, letter case as written
            if (line.contains(QStringLiteral("Средняя скорость расходования средств по лицевому счету в день")))
                r.Average = GetSingleParam(s.Line(i + 1), none, QStringLiteral("руб"), 0).ToDouble();
            // This can overwrite a balance taken from the marker when the label comes later in the
            // page.
            if (line.contains(QStringLiteral("Актуальный баланс")))
                r.Balance = GetSingleParam(s.Line(i + 1), none, QStringLiteral("руб"), 0);
            // labels in any letter case
            if (s.Has(i, QStringLiteral("предоплаты составляет")))
                r.Recomend = GetSingleParam(line, QStringLiteral("предоплаты составляет "), QStringLiteral(" "), 0).ToDouble();
            if (s.Has(i, QStringLiteral("предположительная дата отключения")))
                r.TurnOff = GetIntegerParam(s.Line(i + 1), none, QStringLiteral(" "), 0);
            // A fallback for the shutdown date: it is read from the sentence itself only while the
            // previous label gave 0.
            if (r.TurnOff == 0 && s.Has(i, QStringLiteral("ожидается менее, чем через ")))
                r.TurnOff = GetIntegerParam(line, QStringLiteral("ожидается менее, чем через "), QStringLiteral(" "), 0);
            // Of the two traffic labels, the first non-zero figure is kept.
            if (r.Internet == 0 && s.Has(i, QStringLiteral("Пакет трафика")))
                r.Internet = GetSingleParam(s.Line(i + 1), none, QStringLiteral(" "), 0).ToDouble();
            // "мeгабайт" is spelled as the program has always looked for it (a Latin "e")
            if (r.Internet == 0 && s.Has(i, QStringLiteral("Трафик")) && s.Has(i + 1, QStringLiteral("мeгабайт")))
                r.Internet = GetSingleParam(s.Line(i + 1), none, QStringLiteral("("), 0).ToDouble();
        }
    });
}
