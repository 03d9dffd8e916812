/*
 * Reads the robot XML reply, one element per figure. It then takes the plan volumes from the raw
 * text. When the balance is zero, the reply is checked for an error message.
 */
#include "BalanceParser_MegafonCentr_XML.h"
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

void ParseBalance_MegafonCentrXml(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonCentr_XML"), QStringLiteral("ParseBalance_MegafonCentrXml"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        r.LicSchet = p.Text(QStringLiteral("<ACCOUNT>(.*?)</ACCOUNT>"));
        r.UserName = p.Text(QStringLiteral("<NAME>(.*?)</NAME>"));
        // The balance and the spending are written as floating-point numbers, so MoneyOfFloat is
        // used, not MoneyOf.
        r.Balance = p.MoneyOfFloat(QStringLiteral("<BALANCE>(.*?)</BALANCE>"));
        r.SpendBalance = p.MoneyOfFloat(QStringLiteral("<SCL>(.*?)</SCL>"));
        r.BlockStatus = p.Text(QStringLiteral("<STATUS>(.*?)</STATUS>"));
        r.TarifPlan = p.Text(QStringLiteral("<RATE_PLAN>(.*?)</RATE_PLAN>"));
        ParsePlanVolumes(text, r);
        // A zero balance, whether missing or real, is the only case in which the error part of the
        // reply is read.
        if (r.Balance.IsZero()) ReadMegafonErrorReply(p, r, false);
    });
}
