/*
 * Reads a plugin's XML reply into the record, one element per figure. XmlText turns the five
 * predefined entities back into characters. An "Error" element with text marks a temporary failure
 * and leaves the earlier figures as they were. Only without one is the record reset and filled.
 */
#include "BalanceParser_IssaPlugin.h"
#include "ParserContract.h"

namespace {
// The reply is XML: a value written with the five predefined entities reads as its text.
QString XmlText(const QString &value) {
    // A value with no ampersand cannot hold an entity, so it is returned as it is.
    if (!value.contains(u'&')) return value;
    QString t = value;
    // "&amp;" is replaced last, so "&amp;lt;" becomes the text "&lt;" and not "<".
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return t;
}
}  // namespace

void ParseBalance_IssaPlugin(const QString &reply, TIssa &r) {
    // NoReset lets an error reply keep the previous figures; the reset is done by hand once no
    // error is found.
    RunParser(QStringLiteral("BalanceParser_IssaPlugin"), QStringLiteral("ParseBalance_IssaPlugin"), r,
              TResetMode::NoReset, [&] {
        auto value = [&](const char *tag) { return XmlText(GetXmlTagValue(reply, QLatin1String(tag))); };
        const QString error = value("Error");
        if (!error.isEmpty()) {
            SetTemporaryFailure(r, error);
            return;
        }
        // The reset comes only after the error test, so a failed reply never clears the record.
        ResetRecord(r);
        r.Balance = MoneyOfFloat(value("Balance"));
        r.LicSchet = value("LicSchet");
        r.UserName = value("UserName");
        r.TarifPlan = value("TarifPlan");
        r.TurnOffStr = value("TurnOff");
        r.BlockStatus = value("BlockStatus");
        r.AnyString = value("AnyString");
        r.Min = IntOf(value("Min"));
        r.Seconds = IntOf(value("Sec"));
        r.Internet = FloatOf(value("Internet"));
        r.BeeExpired = value("Expired");
    });
}
