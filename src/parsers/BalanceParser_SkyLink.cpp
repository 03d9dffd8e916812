/*
 * Reads Skylink's XML reply into the record. A RET_CODE other than "0" refuses the request with
 * the reply's text plus a hint to check the phone number and password. Otherwise the record is
 * reset and filled from the root's child elements.
 */
#include "BalanceParser_SkyLink.h"
#include "ParserContract.h"

void ParseBalance_SkylinkXml(const QString &text, TIssa &r) {
    // an error reply keeps the figures from before: reset only once the reply holds data
    RunParser(QString(), QStringLiteral("ParseBalance_SkylinkXml"), r, TResetMode::NoReset, [&] {
        QDomDocument doc;
        QString error;
        if (!LoadXmlDocument(text, doc, error)) throw VlError(error);
        const QDomElement root = doc.documentElement();
        QString code;
        // A missing RET_CODE counts as success; only a present code other than "0" refuses.
        if (ReadChildText(root, QStringLiteral("RET_CODE"), code) && code != QStringLiteral("0")) {
            QString message;
            if (ReadChildText(root, QStringLiteral("RET_CODE_TEXT"), message))
                message += QStringLiteral(". Проверьте номер телефона и пароль!");
            else
                message = QStringLiteral("Проверьте номер телефона и пароль");
            SetRefused(r, message);
            return;
        }
        ResetRecord(r);
        QString v;
        if (ReadChildText(root, QStringLiteral("BALANCE"), v)) r.Balance = MoneyOfFloat(v);
        ReadChildText(root, QStringLiteral("BLOCK_DATE"), r.TurnOffStr);
        // DEBIT is spread over 30: a DEBIT of 150 gives an Average of 5.
        if (ReadChildText(root, QStringLiteral("DEBIT"), v)) r.Average = FloatOf(v) / 30;
        // DATE, when present, overwrites what BLOCK_DATE put in TurnOffStr.
        ReadChildText(root, QStringLiteral("DATE"), r.TurnOffStr);
        if (ReadChildText(root, QStringLiteral("MINUTES"), v)) r.Min = IntOf(v);
        if (ReadChildText(root, QStringLiteral("MB"), v)) r.Internet = IntOf(v);
        // With Average 0, for example a DEBIT of 0, no turn-off text is kept.
        if (r.Average == 0) r.TurnOffStr.clear();
    });
}
