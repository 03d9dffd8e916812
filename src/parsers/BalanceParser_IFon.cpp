/*
 * Walks the XML reply down context1, data and the section named "data" to ABONENT. It refuses with
 * a message at the first missing node, at an authorize reason or at a locked element. Only after
 * that does it reset the record and read the subscriber's name, number, account, balance, tariff
 * and block status.
 */
#include "BalanceParser_IFon.h"
#include "ParserContract.h"

void ParseBalance_IFon(const QString &text, TIssa &r) {
    // an error reply keeps the figures from before: reset only once the data is there
    RunParser(QStringLiteral("BalanceParser_IFon"), QStringLiteral("ParseBalance_IFon"), r, TResetMode::NoReset, [&] {
        QDomDocument doc;
        QString error;
        if (!LoadXmlDocument(text, doc, error)) throw VlError(error);
        const QDomElement root = doc.documentElement();
        // context1 may be the root itself or one of its children.
        const QDomElement context = root.tagName() == QStringLiteral("context1")
                                        ? root
                                        : ChildElement(root, QStringLiteral("context1"));
        if (context.isNull()) {
            SetRefused(r, QStringLiteral("not found node \"context1\""));
            return;
        }
        const QDomElement data = ChildElement(context, QStringLiteral("data"));
        if (data.isNull()) {
            SetRefused(r, QStringLiteral("not found node \"data\""));
            return;
        }
        const QDomElement authorize = ChildElement(data, QStringLiteral("authorize"));
        // An authorize element with no reason, or an empty one, is not a refusal.
        if (!authorize.isNull() && !authorize.attribute(QStringLiteral("reason")).isEmpty()) {
            SetRefused(r, authorize.attribute(QStringLiteral("reason")));
            return;
        }
        if (!ChildElement(data, QStringLiteral("locked")).isNull()) {
            SetRefused(r, QStringLiteral("locked"));
            return;
        }
        QDomElement abonent;
        // Only the first child whose name attribute is "data" is looked at; if it has no ABONENT
        // the reply is refused even when a later one has.
        for (QDomElement e = data.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.attribute(QStringLiteral("name")) == QStringLiteral("data")) {
                abonent = ChildElement(e, QStringLiteral("ABONENT"));
                break;
            }
        }
        if (abonent.isNull()) {
            SetRefused(r, QStringLiteral("Неправильный формат данных"));
            return;
        }
        ResetRecord(r);
        // C_NAME and C_ACCOUNT are read only when ReadChildText reports that NAME or ACCOUNT could
        // not be read.
        if (!ReadChildText(abonent, QStringLiteral("NAME"), r.UserName))
            ReadChildText(abonent, QStringLiteral("C_NAME"), r.UserName);
        ReadChildText(abonent, QStringLiteral("MSISDN"), r.PhoneReal);
        if (!ReadChildText(abonent, QStringLiteral("ACCOUNT"), r.LicSchet))
            ReadChildText(abonent, QStringLiteral("C_ACCOUNT"), r.LicSchet);
        QString balance;
        if (ReadChildText(abonent, QStringLiteral("BALANCE"), balance)) r.Balance = MoneyOfFloat(balance);
        const QDomElement plan = ChildElement(abonent, QStringLiteral("TPLAN"));
        // The element is serialised and the text between its first '>' and the next '<' is kept,
        // so a plan written as "<TPLAN>Base</TPLAN>" gives "Base".
        if (!plan.isNull()) r.TarifPlan = TrimCtl(CutBetween(NodeToXml(plan), QStringLiteral(">"), QStringLiteral("<")));
        ReadChildText(abonent, QStringLiteral("TELEPHONY"), r.BlockStatus);
    });
}
