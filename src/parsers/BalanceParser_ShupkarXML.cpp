/*
 * Reads the Shupashkar-GSM XML balance reply. The document is loaded first. An ERROR element ends
 * the read with a refusal; otherwise the record is reset and each figure is copied from its
 * element. Each element is looked up as the root itself or as a child of the root found by
 * ChildElement. Absent elements leave their field as reset.
 */
#include "BalanceParser_ShupkarXML.h"
#include "ParserContract.h"

namespace {
// A child of the reply's root: the root element itself when it has the name, else its child.
QDomElement RootChild(const QDomDocument &doc, const QString &name) {
    const QDomElement root = doc.documentElement();
    return root.tagName() == name ? root : ChildElement(root, name);
}
}  // namespace

void ParseBalance_ShupkarXml(const QString &text, TIssa &r) {
    // an error reply keeps the figures from before: reset only once there is none
    RunParser(QStringLiteral("BalanceParser_ShupkarXML"), QStringLiteral("ParseBalance_ShupkarXml"), r,
              TResetMode::NoReset, [&] {
        QDomDocument doc;
        QString error;
        // A reply that fails to load is thrown with the loader's message, before the record is
        // reset.
        if (!LoadXmlDocument(text, doc, error)) throw VlError(error);
        const QDomElement failure = RootChild(doc, QStringLiteral("ERROR"));
        if (!failure.isNull()) {
            SetRefused(r, failure.text());
            return;
        }
        ResetRecord(r);
        const QDomElement client = RootChild(doc, QStringLiteral("GET_CLIENT_NAME"));
        ReadChildText(client, QStringLiteral("CLIENT_NAME"), r.UserName);
        ReadChildText(client, QStringLiteral("CLIENT_ACCOUNT"), r.LicSchet);
        QString value;
        // value is reused for each read; a field is set only when ReadChildText reports that its
        // child was found.
        if (ReadChildText(RootChild(doc, QStringLiteral("GET_BALANCE")), QStringLiteral("BALANCE"), value))
            r.Balance = MoneyOf(value);
        const QDomElement remainder = RootChild(doc, QStringLiteral("GET_NON_STOP_REMAINDER"));
        if (ReadChildText(remainder, QStringLiteral("REMAINDER_MIN"), value)) r.Min = IntOf(value);
        if (ReadChildText(remainder, QStringLiteral("REMAINDER_SEC"), value)) r.Seconds = IntOf(value);
        const QDomElement plan = RootChild(doc, QStringLiteral("GET_TARPLAN"));
        if (!plan.isNull()) r.TarifPlan = plan.text();
        const QDomElement mode = RootChild(doc, QStringLiteral("ONLINE_MODE"));
        if (!mode.isNull()) r.BlockStatus = mode.text();
    });
}
