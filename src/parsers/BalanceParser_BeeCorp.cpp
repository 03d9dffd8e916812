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
        r.LicSchet = TrimCtl(GetStringParam(pages[1], QStringLiteral("Финансовая информация для&nbsp"), QStringLiteral(",")))
                         .left(45);
    });
}
