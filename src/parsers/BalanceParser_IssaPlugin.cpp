#include "BalanceParser_IssaPlugin.h"
#include "ParserContract.h"

void ParseBalance_IssaPlugin(const QString &reply, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_IssaPlugin"), QStringLiteral("ParseBalance_IssaPlugin"), r,
              TResetMode::NoReset, [&] {
        auto value = [&](const char *tag) { return GetXmlTagValue(reply, QLatin1String(tag)); };
        const QString error = value("Error");
        if (!error.isEmpty()) {
            SetTemporaryFailure(r, error);
            return;
        }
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
