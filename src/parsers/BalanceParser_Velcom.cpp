/*
 * Reads the Velcom assistant's fourth page line by line, after refusing when three pages or fewer
 * came. Each label sets its field from the text after a class="INFO" cell marker on the same line.
 * A later match overwrites an earlier one, except the fallback balance labels, which apply only
 * while the balance is zero.
 */
#include "BalanceParser_Velcom.h"
#include "ParserContract.h"

namespace {
// One static marker shared by both cell readers.
const QString &Info() {
    static const QString s = QStringLiteral("class=\"INFO\">");
    return s;
}
// The value of an information cell: from its "INFO" class to the next tag.
QString InfoCell(const QString &line) { return CutBetween(line, Info(), QStringLiteral("<")); }
// The amount of a balance cell: up to the first blank, a decimal comma read as a point.
Money BalanceCell(const QString &line) {
    // "1500,50 руб." is cut at the blank and read as 1500.50.
    return MoneyOfFloat(CutBetween(line, Info(), QStringLiteral(" ")).replace(u',', u'.'));
}
}  // namespace

void ParseBalance_Velcom(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_Velcom"), QStringLiteral("ParseBalance_Velcom"), r, TResetMode::Reset, [&] {
        if (pages.size() <= 3) {
            SetRefused(r, QStringLiteral("Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код"));
            return;
        }
        const TLineScan s(pages[3]);
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            if (s.Has(i, QStringLiteral("ФИО:")) || s.Has(i, QStringLiteral("Название организации:")))
                r.UserName = InfoCell(line);
            if (s.Has(i, QStringLiteral("Текущий баланс:"))) r.Balance = BalanceCell(line);
            // These labels are used only while no balance has been found, so "Текущий баланс:"
            // wins when both appear.
            if (r.Balance.IsZero() && (s.Has(i, QStringLiteral("Баланс:")) || s.Has(i, QStringLiteral("Баланс абонента"))))
                r.Balance = BalanceCell(line);
            if (s.Has(i, QStringLiteral("Тарифный план:"))) {
                // A result of ":" means the value is not in this cell; it is then read from the
                // next line's cell of width 200px.
                r.TarifPlan = CutBetween(line, QStringLiteral(" class=\"INFO\">"), QStringLiteral("<"));
                if (r.TarifPlan == QStringLiteral(":"))
                    r.TarifPlan = CutBetween(s.Line(i + 1), QStringLiteral("width=\"200px\">"), QStringLiteral("<"));
            }
            if (s.Has(i, QStringLiteral("Текущий статус абонента:")) || s.Has(i, QStringLiteral("Статус абонента:")))
                r.BlockStatus = InfoCell(line);
            if (s.Has(i, QStringLiteral("Запрет исходящих с:"))) r.BeeExpired = InfoCell(line);
            if (s.Has(i, QStringLiteral("У Вас осталось")))
                r.Min = GetIntegerParam(line, QStringLiteral("У Вас осталось "), QStringLiteral(" "), 0);
            if (s.Has(i, QStringLiteral(">Остаток минут, SMS, MMS, GPRS, включенных в абонплату:"))) {
                // The counts are taken from the cell text; a missing figure comes from that
                // pattern's IntOf or FloatOf reading.
                TPageReader t(InfoCell(line));
                r.Min = t.IntOf(QStringLiteral(" (\\d*?) минут"));
                r.SMS = t.IntOf(QStringLiteral(" (\\d*?) SMS"));
                // The Cyrillic "СМС" count, when present, replaces the Latin "SMS" one.
                if (t.Exec(QStringLiteral(" (\\d*?) СМС"))) r.SMS = IntOf(t.Group(1));
                r.Internet = t.FloatOf(QStringLiteral(" (\\d*?) Мб"));
                r.SpendMin = t.IntOf(QStringLiteral(" (\\d*?) MMS"));
            }
        }
    });
}
