/*
 * Reads the Caucasus robot XML reply with one shared rule set, which the Siberian reply also uses.
 * The rules read the older element names first. Each newer element then replaces its value only
 * when it is present. The parser adds the error-message test once all rules have run.
 */
#include "BalanceParser_MegafonKV.h"
#include "BalanceParser_MegafonXML.h"
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

// The order matters: an Override or Exec further down replaces a field only when its element is
// found, so the older value stays otherwise.
void ReadMegafonKVRules(TPageReader &p, TIssa &r, bool full) {
    r.LicSchet = p.Text(QStringLiteral("<CLIENT_ACCOUNT>(.*?)</CLIENT_ACCOUNT>"));
    r.UserName = p.Text(QStringLiteral("<CLIENT_NAME>(.*?)</CLIENT_NAME>"));
    // A NAME element, when found, replaces the CLIENT_NAME value.
    p.Override(QStringLiteral("<NAME>(.*?)</NAME>"), r.UserName);
    r.Balance = p.MoneyOfFloat(QStringLiteral("<BALANCE>(.*?)</BALANCE>"));
    if (full) r.Balance2 = p.MoneyOfFloat(QStringLiteral("<PRSNL_BALANCE>(.*?)</PRSNL_BALANCE>"));
    r.SpendBalance = p.MoneyOfFloat(QStringLiteral("<SCA>(.*?)</SCA>"));
    // Only the text up to the first blank of EXP_DATE is kept.
    if (full) r.BeeExpired = p.Text(QStringLiteral("<EXP_DATE>(.*?) "));
    ReadMegafonBlockStatus(p, r, false);
    // the newer reply's elements, each overriding when present
    p.Override(QStringLiteral("<ACCOUNT>(.*?)</ACCOUNT>"), r.LicSchet);
    p.Override(QStringLiteral("<NAME>(.*?)</NAME>"), r.UserName);
    if (p.Exec(QStringLiteral("<BALANCE>(.*?)</BALANCE>"))) r.Balance = MoneyOfFloat(p.Group(1));
    // SCL replaces the SCA spending only when it is present.
    if (p.Exec(QStringLiteral("<SCL>(.*?)</SCL>"))) r.SpendBalance = MoneyOfFloat(p.Group(1));
    p.Override(QStringLiteral("<STATUS>(.*?)</STATUS>"), r.BlockStatus);
    p.Override(QStringLiteral("<RATE_PLAN>(.*?)</RATE_PLAN>"), r.TarifPlan);
}

void ParseBalance_MegafonKV(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_MegafonKV"), QStringLiteral("ParseBalance_MegafonKV"), r,
              TResetMode::Reset, [&] {
        TPageReader p(text);
        ReadMegafonKVRules(p, r, true);
        // The error message is read only when no non-zero balance was found, and only when an
        // ERROR_MESSAGE element exists.
        if (r.Balance.IsZero() && p.Exec(QStringLiteral("<ERROR_MESSAGE>(.*?)</ERROR_MESSAGE>")))
            ApplyMegafonErrorRule(r, p.Group(1), true);
    });
}
