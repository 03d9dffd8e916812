#include "BalanceParser_BeeCorp.h"
#include "ParserContract.h"

void ParseBalance_BeeCorp(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_BeeCorp"), QStringLiteral("ParseBalance_BeeCorp"), r, TResetMode::Reset, [&] {
        if (pages.size() != 4) {
            SetRefused(r, QStringLiteral("Ошибка при запросе баланса. Проверьте номер телефона и ПИН-код"));
            return;
        }
        const QString &charges = pages[3];
        r.UserName = GetStringParam(charges, QStringLiteral("Содержимое дерева:&nbsp;<b>"), QStringLiteral("</b>"));
        const Money notSet = Money::FromDouble(NotSetF);
        r.Balance = GetSingleParam(charges, QStringLiteral("Общая сумма начислений</td><td>"), QStringLiteral("</td>"), NotSetF);
        if (r.Balance == notSet) {
            r.Balance = Money();
            SetTemporaryFailure(r, QStringLiteral("Баланс недоступен"));
        }
        // The marker holds the no-break space as the page writes it; the search runs on the
        // page's text, where a well-formed "&nbsp;" has become a blank (and a no-break space
        // character stays one), so the marker is looked for in those forms too.
        const QString text = RemoveTags(pages[1]);
        QString marker;
        for (const QString &space : {QStringLiteral("&nbsp"), QStringLiteral(" "), QStringLiteral("\u00a0")}) {
            marker = QStringLiteral("Финансовая информация для") + space;
            if (PosText(marker, text) > 0) break;
        }
        r.LicSchet = TrimCtl(GetStringParam(pages[1], marker, QStringLiteral(","))).left(45);
    });
}
