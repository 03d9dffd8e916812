/*
 * Reads the Far East robot XML reply. An error reply ends the parse at once. Otherwise the
 * account, the name, the pack remainders, the balance, the minutes, the tariff and the traffic are
 * read in a fixed order. Later steps replace earlier ones for the minutes and the Internet value.
 */
#include "BalanceParser_MegafonDV_XML.h"
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

void ParseBalance_MegafonDVXml(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonDV_XML"), QStringLiteral("ParseBalance_MegafonDVXml"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        // When an error reply is recognised, the record stays as it was after the reset, apart
        // from what ReadMegafonErrorReply sets.
        if (ReadMegafonErrorReply(p, r, false)) return;
        r.LicSchet = p.Text(QStringLiteral("<PERSONAL_ACCOUNT>(.*?)</PERSONAL_ACCOUNT>"));
        r.UserName = p.Text(QStringLiteral("<CLIENT_NAME>(.*?)</CLIENT_NAME>"));
        // The plain NAME element is used only when CLIENT_NAME is missing or empty.
        if (r.UserName.isEmpty()) r.UserName = p.Text(QStringLiteral("<NAME>(.*?)</NAME>"));
        r.Internet = p.FloatOf(QStringLiteral(
            "<PACK>.*?<PACK_NAME>Пакет WAP</PACK_NAME>.*?<PACK_LOST>(.*?)</PACK_LOST>.*?</PACK>"));
        r.SMS = p.IntOf(QStringLiteral(
            "<PACK>.*?<PACK_NAME>Пакет бесплатных sms</PACK_NAME>.*?<PACK_LOST>(.*?)</PACK_LOST>.*?</PACK>"));
        // the first balance element may be an empty sub-account: then the next one
        if (p.Exec(QStringLiteral("<BALANCE>(.*?)</BALANCE>"))) {
            r.Balance = MoneyOfFloat(p.Group(1));
            if (r.Balance.IsZero() && p.Next()) r.Balance = MoneyOfFloat(p.Group(1));
        }
        // A minute discount measured in "мин" is split into whole minutes and seconds.
        SplitFractionalMinutes(p.FloatOf(QStringLiteral(
                                   "<RT_DISCOUNT>.*?<RT_DISCOUNT_NAME>.*?минут.*?<RT_DISCOUNT_LOST>(.*?)</RT_DISCOUNT_LOST>"
                                   ".*?<RT_DISCOUNT_SI>мин</RT_DISCOUNT_SI>")),
                               r.Min, r.Seconds);
        // The local-calls pack, when present, replaces the minutes and seconds just set from the
        // discount.
        if (p.Exec(QStringLiteral(
                "<PACK_NAME>Местные звонки</PACK_NAME>.*?<PACK_LOST>(.*?)</PACK_LOST>.*?<PACK_SI>мин</PACK_SI>")))
            SplitFractionalMinutes(FloatOf(p.Group(1)), r.Min, r.Seconds);
        r.TarifPlan = p.Text(QStringLiteral("<RATE_PLAN>(.*?)</RATE_PLAN>"));
        // the traffic spent replaces the WAP remainder
        r.Internet = double(p.MoneyOf(QStringLiteral(
                                "GPRS</RT_DISCOUNT_NAME>.*?<RT_DISCOUNT_SPENT>(.*?)</RT_DISCOUNT_SPENT>")).v) / 10000.0;
        // The plan volumes are read from the raw text after every pattern above has run.
        ParsePlanVolumes(text, r);
    });
}
