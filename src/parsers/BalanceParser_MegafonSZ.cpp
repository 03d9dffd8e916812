/*
 * Reads the North-West robot XML reply, one element per figure. The personal balance replaces the
 * plain one when it is present. After that the plan volumes are read from the raw text. The error
 * message is applied only when the balance is still zero.
 */
#include "BalanceParser_MegafonSZ.h"
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

void ParseBalance_MegafonSZ(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonSZ"), QStringLiteral("ParseBalance_MegafonSZ"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        r.LicSchet = p.Text(QStringLiteral("<ACCOUNT>(.*?)</ACCOUNT>"));
        r.UserName = p.Text(QStringLiteral("<NAME>(.*?)</NAME>"));
        r.Balance = p.MoneyOfFloat(QStringLiteral("<BALANCE>(.*?)</BALANCE>"));
        // PRSNL_BALANCE wins over BALANCE when both are present; when it is absent the BALANCE
        // value stays.
        if (p.Exec(QStringLiteral("<PRSNL_BALANCE>(.*?)</PRSNL_BALANCE>"))) r.Balance = MoneyOfFloat(p.Group(1));
        r.SpendBalance = p.MoneyOfFloat(QStringLiteral("<SCL>(.*?)</SCL>"));
        r.BlockStatus = p.Text(QStringLiteral("<STATUS>(.*?)</STATUS>"));
        r.TarifPlan = p.Text(QStringLiteral("<RATE_PLAN>(.*?)</RATE_PLAN>"));
        ParsePlanVolumes(text, r);
        // The error rule runs only when the balance is zero and an ERROR_MESSAGE element exists.
        if (r.Balance.IsZero() && p.Exec(QStringLiteral("<ERROR_MESSAGE>(.*?)</ERROR_MESSAGE>")))
            ApplyMegafonErrorRule(r, p.Group(1), true);
    });
}
