/*
 * Reads the Volga and Ural robot XML reply into the record. An <ERROR> reply stops after the
 * shared error rule, with the robot-login step on. Otherwise it reads account, name, balance,
 * tariff, charges and block status. SMS and minutes come from the plan units, and ParsePlanVolumes
 * fills whatever is still zero.
 */
#include "BalanceParser_MegafonVolga_XML.h"
#include "BalanceParser_MegafonXML.h"
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

void ParseBalance_MegafonVolgaXml(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonVolga_XML"), QStringLiteral("ParseBalance_MegafonVolgaXml"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        if (ReadMegafonErrorReply(p, r, true)) return;
        r.LicSchet = p.Text(QStringLiteral("<CLIENT_ACCOUNT>(.*?)</CLIENT_ACCOUNT>"));
        r.UserName = p.Text(QStringLiteral("<CLIENT_NAME>(.*?)</CLIENT_NAME>"));
        // CLIENT_NAME wins; the bare NAME tag is used only when it is absent or empty.
        if (r.UserName.isEmpty()) r.UserName = p.Text(QStringLiteral("<NAME>(.*?)</NAME>"));
        r.Balance = p.MoneyOfFloat(QStringLiteral("<BALANCE>(.*?)</BALANCE>"));
        r.TarifPlan = p.Text(QStringLiteral("<RATE_PLAN>(.*?)</RATE_PLAN>"));
        r.SpendBalance = p.MoneyOf(QStringLiteral("<SCA>(.*?)</SCA>"));
        ReadMegafonBlockStatus(p, r, true);
        r.SMS = p.IntOf(QStringLiteral("<PLAN_SI>шт</PLAN_SI>.*?<VOLUME_AVAILABLE>(.*?)<"));
        r.Min = p.IntOf(QStringLiteral("<PLAN_SI>мин</PLAN_SI>.*?<VOLUME_AVAILABLE>(.*?)<"));
        ParsePlanVolumes(text, r);
    });
}
