/*
 * Reads the Moscow robot XML reply into the record. An <ERROR> reply stops after the shared error
 * rule, with the robot-login step on. Otherwise account and name come from the CLIENT_ tags or
 * their bare fallbacks. Balance, tariff, charges and block status follow. Minutes, SMS and
 * Internet come first from broad tags and then from discount blocks, each only while the field is
 * still zero, and ParsePlanVolumes fills the rest. Success is decided only at the end, from the
 * balance. ReadMegafonBlockStatus is shared with the Volga reader.
 */
#include "BalanceParser_MegafonXML.h"
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

void ReadMegafonBlockStatus(TPageReader &p, TIssa &r, bool withStatusFallback) {
    // The status digit must stand on the line right after the tag; "1" gives active, and any other
    // digit gives inactive.
    if (p.Exec(QStringLiteral("<IS_ACTIVE_OR_LOCKED>.*?\\n<STATUS>(\\d)</STATUS>")))
        r.BlockStatus = p.Group(1) == QStringLiteral("1") ? QStringLiteral("Активный") : QStringLiteral("Не активный");
    // The raw STATUS text is used only when the caller asks for it and the tag pair gave nothing.
    if (withStatusFallback && r.BlockStatus.isEmpty()) r.BlockStatus = p.Text(QStringLiteral("<STATUS>(.*?)</STATUS>"));
}

void ParseBalance_MegafonXml(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonXML"), QStringLiteral("ParseBalance_MegafonXml"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        if (ReadMegafonErrorReply(p, r, true)) return;
        r.LicSchet = p.Text(QStringLiteral("<CLIENT_ACCOUNT>(.*?)</CLIENT_ACCOUNT>"));
        if (r.LicSchet.isEmpty()) r.LicSchet = p.Text(QStringLiteral("<ACCOUNT>(.*?)</ACCOUNT>"));
        r.UserName = p.Text(QStringLiteral("<CLIENT_NAME>(.*?)</CLIENT_NAME>"));
        if (r.UserName.isEmpty()) r.UserName = p.Text(QStringLiteral("<NAME>(.*?)</NAME>"));
        // The first VOLUME_AVAILABLE in the reply becomes Min, so the discount patterns below only
        // run when that value was 0.
        r.Min = p.IntOf(QStringLiteral("<VOLUME_AVAILABLE>(.*?)</VOLUME_AVAILABLE>"));
        r.Balance = p.MoneyOfFloat(QStringLiteral("<BALANCE>(.*?)</BALANCE>"));
        r.TarifPlan = p.Text(QStringLiteral("<RATE_PLAN>(.*?)</RATE_PLAN>"));
        r.SpendBalance = p.MoneyOf(QStringLiteral("<SCA>(.*?)</SCA>"));
        // Charges are tried in the order SCA, SCL and then SOI, and the first non-zero value
        // stays.
        if (r.SpendBalance.IsZero()) r.SpendBalance = p.MoneyOf(QStringLiteral("<SCL>(.*?)</SCL>"));
        ReadMegafonBlockStatus(p, r, true);
        if (r.SpendBalance.IsZero()) r.SpendBalance = p.MoneyOf(QStringLiteral("<SOI>(.*?)</SOI>"));
        if (r.Min == 0)
            r.Min = p.IntOf(QStringLiteral(
                "<DISCOUNT>.*?\\d+ мин.*?<VOLUME_AVAILABLE>(\\d+)</VOLUME_AVAILABLE>.*?</DISCOUNT>"));
        if (r.SMS == 0)
            r.SMS = p.IntOf(QStringLiteral(
                "<DISCOUNT>.*?\\d+ SMS.*?<VOLUME_AVAILABLE>(\\d+)</VOLUME_AVAILABLE>.*?</DISCOUNT>"));
        if (r.SMS == 0)
            r.SMS = p.IntOf(QStringLiteral(
                "<DISCOUNT>.*?\\d+ сообщений.*?<VOLUME_AVAILABLE>(\\d+)</VOLUME_AVAILABLE>.*?</DISCOUNT>"));
        // Internet is read as a float from a discount that names a "N Гб" volume.
        if (r.Internet == 0)
            r.Internet = p.FloatOf(QStringLiteral(
                "<DISCOUNT>.*?\\d+ Гб.*?<VOLUME_AVAILABLE>([\\d|\\.]+)</VOLUME_AVAILABLE>.*?</DISCOUNT>"));
        ParsePlanVolumes(text, r);
        // Success depends only on the balance: a reply whose balance reads as zero is marked
        // unsuccessful, even when the other fields were found.
        r.Success = !r.Balance.IsZero();
    });
}
