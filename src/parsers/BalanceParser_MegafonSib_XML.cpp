/*
 * Parses the Siberian Megafon robot XML reply into the record. An <ERROR> reply ends the parse
 * once the shared error rule has been applied, with robotStep false. Otherwise the key-value rules
 * run first. The SOI, discount and plan-volume patterns after them only fill fields those rules
 * left at zero. For example, Min is read from a discount holding "N мин" only when it is still 0.
 */
#include "BalanceParser_MegafonSib_XML.h"
#include "BalanceParser_MegafonKV.h"
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

void ParseBalance_MegafonSibXml(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonSib_XML"), QStringLiteral("ParseBalance_MegafonSibXml"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        if (ReadMegafonErrorReply(p, r, false)) return;
        ReadMegafonKVRules(p, r, false);
        if (r.SpendBalance.IsZero()) r.SpendBalance = p.MoneyOfFloat(QStringLiteral("<SOI>(.*?)</SOI>"));
        if (r.Min == 0)
            r.Min = p.IntOf(QStringLiteral(
                "<DISCOUNT>.*?\\d+ мин.*?<VOLUME_AVAILABLE>(\\d+)</VOLUME_AVAILABLE>.*?</DISCOUNT>"));
        if (r.SMS == 0)
            r.SMS = p.IntOf(QStringLiteral(
                "<DISCOUNT>.*?\\d+ SMS.*?<VOLUME_AVAILABLE>(\\d+)</VOLUME_AVAILABLE>.*?</DISCOUNT>"));
        if (r.Internet == 0)
            r.Internet = p.IntOf(QStringLiteral(
                "<DISCOUNT>.*?>сек.*?<VOLUME_AVAILABLE>(\\d+)</VOLUME_AVAILABLE>.*?</DISCOUNT>"));
        ParsePlanVolumes(text, r);
    });
}
