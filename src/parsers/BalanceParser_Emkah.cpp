/*
 * Loads the XML reply and takes "respond" as the root or as its child. A non-empty "error" element
 * there refuses the request with its text and leaves the figures untouched. Otherwise the record
 * is reset and "saldo" is read into Balance.
 */
#include "BalanceParser_Emkah.h"
#include "ParserContract.h"

void ParseBalance_EmkahXml(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_Emkah"), QStringLiteral("ParseBalance_EmkahXml"), r, TResetMode::NoReset,
              [&] {
        QDomDocument doc;
        QString error;
        if (!LoadXmlDocument(text, doc, error)) throw VlError(error);
        const QDomElement root = doc.documentElement();
        const QDomElement respond =
            root.tagName() == QStringLiteral("respond") ? root : ChildElement(root, QStringLiteral("respond"));
        QString message;
        if (ReadChildText(respond, QStringLiteral("error"), message) && !message.isEmpty()) {
            SetRefused(r, message);
            return;
        }
        ResetRecord(r);
        QString saldo;
        if (ReadChildText(respond, QStringLiteral("saldo"), saldo)) r.Balance = MoneyOfFloat(saldo);
    });
}
