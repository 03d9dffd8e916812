/*
 * Reads the Yaroslavl-GSM reply by patterns that begin inside the tag names. An ERROR element
 * refuses the request and leaves the figures as they were; otherwise the record is reset and
 * filled.
 */
#include "BalanceParser_YarGSM.h"
#include "ParserContract.h"

void ParseBalance_YarGSM(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_YarGSM"), QStringLiteral("ParseBalance_YarGSM"), r, TResetMode::NoReset,
              [&] {
        TPageReader p(text);
        if (p.Exec(QStringLiteral("RROR>(.*?)</ERROR>"))) {
            SetRefused(r, p.Group(1));
            return;
        }
        ResetRecord(r);
        r.UserName = p.Text(QStringLiteral("IENT_NAME>(.*?)<"));
        r.LicSchet = p.Text(QStringLiteral("IENT_ACCOUNT>(.*?)</CLIENT_ACCOUNT"));
        r.Balance = p.MoneyOf(QStringLiteral("LANCE>(.*?)</BALANCE>"));
        // The count is sought after the first tag ending in "AFIC>", so SMS, MIN and SEC elements
        // before it are passed over.
        r.SMS = p.IntOf(QStringLiteral("AFIC>.*?MS>(.*?)</SMS>"));
        r.Min = p.IntOf(QStringLiteral("RAFIC>.*?IN>(.*?)</MIN>"));
        r.Seconds = p.IntOf(QStringLiteral("RAFIC>.*?EC>(.*?)</SEC>"));
        r.TarifPlan = p.Text(QStringLiteral("ARIF>(.*?)</TARIF>"));
        r.BlockStatus = p.Text(QStringLiteral("LOCK_STATUS>(.*?)</BLOCK_STATUS>"));
    });
}
