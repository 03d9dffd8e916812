/*
 * Reads Sonet's XML balance reply. An Error element with text refuses the request and leaves the
 * figures untouched. Otherwise the record is reset and filled from the root's children. The
 * prepaid minutes and seconds come from Used/Predopl, and the Sonet and local call totals become
 * fractional minutes.
 */
#include "BalanceParser_SonetXml.h"
#include "ParserContract.h"

namespace {
// The root itself when it has the name, otherwise its first child of that name, so an error may be
// the root or directly under it.
QDomElement RootChild(const QDomDocument &doc, const QString &name) {
    const QDomElement root = doc.documentElement();
    return root.tagName() == name ? root : ChildElement(root, name);
}

// Minutes + seconds / 60 of a "Used" group ("Minutes", "Seconds").
double FractionalMinutes(const QDomElement &group) {
    QString minutes, seconds;
    ReadChildText(group, QStringLiteral("Minutes"), minutes);
    ReadChildText(group, QStringLiteral("Seconds"), seconds);
    // Minutes 3 and Seconds 30 give 3.5.
    return FloatOf(minutes) + FloatOf(seconds) / 60.0;
}
}  // namespace

void ParseBalance_SonetXml(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_SonetXml"), QStringLiteral("ParseBalance_SonetXml"), r, TResetMode::NoReset,
              [&] {
        QDomDocument doc;
        QString error;
        if (!LoadXmlDocument(text, doc, error)) throw VlError(error);
        const QDomElement failure = RootChild(doc, QStringLiteral("Error"));
        // An empty Error element counts as no error.
        if (!failure.isNull() && !failure.text().isEmpty()) {
            SetRefused(r, failure.text());
            return;
        }
        ResetRecord(r);
        const QDomElement root = doc.documentElement();
        ReadChildText(root, QStringLiteral("UserName"), r.UserName);
        ReadChildText(root, QStringLiteral("TPName"), r.TarifPlan);
        ReadChildText(root, QStringLiteral("BlockedStatus"), r.BlockStatus);
        QString value;
        if (ReadChildText(root, QStringLiteral("Balance"), value))
            r.Balance = MoneyOfFloat(value.replace(u',', u'.'));
        const QDomElement used = ChildElement(root, QStringLiteral("Used"));
        const QDomElement prepaid = ChildElement(used, QStringLiteral("Predopl"));
        if (ReadChildText(prepaid, QStringLiteral("Minutes"), value)) r.Min = IntOf(value);
        if (ReadChildText(prepaid, QStringLiteral("Seconds"), value)) r.Seconds = IntOf(value);
        const QDomElement sonet = ChildElement(used, QStringLiteral("SonetSonet"));
        // A missing group leaves MinSonet, like MinLocal below, as the reset left it.
        if (!sonet.isNull()) r.MinSonet = FractionalMinutes(sonet);
        const QDomElement local = ChildElement(used, QStringLiteral("TFOP"));
        if (!local.isNull()) r.MinLocal = FractionalMinutes(local);
    });
}
