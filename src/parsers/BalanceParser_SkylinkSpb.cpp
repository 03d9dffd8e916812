/*
 * Reads the St Petersburg XML reply and keeps the operator's message and the new service address
 * in the settings. A non-zero ERROR refuses the request and leaves the figures as they were;
 * otherwise the record is reset and filled from the GET_CLIENT_NAME and GET_BALANCE blocks. A
 * message whose one-line form differs from the stored one, ignoring case, is stored, logged and
 * shown through the optional hook. The new address is stored in the form SkylinkSpbEncodeAddress
 * gives, which SkylinkSpbDecodeAddress reverses.
 */
#include "BalanceParser_SkylinkSpb.h"
#include "ParserContract.h"
#include "ParserHooks.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "Win1251.h"

QString SkylinkSpbEncodeAddress(const QString &address) {
    QString out;
    // Each byte is inverted and masked to one byte after widening: 'A' is 0x41, inverted 0xBE,
    // written "BE".
    for (const char b : ToCp1251(address))
        out += QStringLiteral("%1").arg(uint(~uchar(b)) & 0xFFu, 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString SkylinkSpbDecodeAddress(const QString &stored) {
    QByteArray bytes;
    // Reads two digits at a time; an odd last character is ignored, so "9E9" decodes as "a".
    for (qsizetype i = 0; i + 1 < stored.size(); i += 2) {
        bool ok = false;
        const uint v = stored.mid(i, 2).toUInt(&ok, 16);
        // A single pair that is not hexadecimal empties the whole result.
        if (!ok) return QString();
        bytes += char(~v & 0xFFu);
    }
    return FromCp1251(bytes);
}

QString SkylinkSpbSettingsText(const QString &message) {
    QString one = message;
    for (QChar &c : one)
        if (c == u'\r' || c == u'\n') c = u' ';
    return TrimCtl(one);
}

void ParseBalance_SkylinkSpb(const QString &text, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_SkylinkSpb"), QStringLiteral("ParseBalance_SkylinkSpb"), r,
              TResetMode::NoReset, [&] {
        QDomDocument doc;
        QString error;
        if (!LoadXmlDocument(text, doc, error)) throw VlError(error);
        const QDomElement root = doc.documentElement();
        QString v;
        // A missing ERROR element or an ERROR of "0" means success.
        if (ReadChildText(root, QStringLiteral("ERROR"), v) && v != QStringLiteral("0")) {
            SetRefused(r, v);
            return;
        }
        ResetRecord(r);
        // A missing block gives a null element, and reading children of it finds nothing, so those
        // fields stay as reset.
        const QDomElement client = ChildElement(root, QStringLiteral("GET_CLIENT_NAME"));
        ReadChildText(client, QStringLiteral("CLIENT_NAME"), r.UserName);
        ReadChildText(client, QStringLiteral("CLIENT_PHONE"), r.PhoneReal);
        ReadChildText(client, QStringLiteral("CLIENT_ACCOUNT"), r.LicSchet);
        ReadChildText(client, QStringLiteral("CLIENT_CONTRACT"), r.Contract);
        ReadChildText(client, QStringLiteral("CLIENT_RATEPLAN"), r.TarifPlan);
        ReadChildText(client, QStringLiteral("CLIENT_STATUS"), r.BlockStatus);
        const QDomElement balance = ChildElement(root, QStringLiteral("GET_BALANCE"));
        if (ReadChildText(balance, QStringLiteral("BALANCE_RUB"), v)) r.Balance = MoneyOfFloat(v);
        if (ReadChildText(balance, QStringLiteral("AIRTIME"), v)) r.Min = IntOf(v);
        if (ReadChildText(balance, QStringLiteral("AIRTIME_IN_LIMIT"), v)) r.SpendMin = MinSecToMinutes(v);
        if (ReadChildText(balance, QStringLiteral("SMS_QUANTITY"), v)) r.SMS = IntOf(v);
        if (ReadChildText(balance, QStringLiteral("SMS_RUB"), v)) r.SMS_RUB = FloatOf(v);
        if (ReadChildText(balance, QStringLiteral("INET_KB"), v)) r.Internet = FloatOf(v);
        if (ReadChildText(balance, QStringLiteral("INET_RUB"), v)) r.InternetRUB = FloatOf(v);
        QString message, address;
        ReadChildText(root, QStringLiteral("COMPANY_MESSAGE"), message);
        ReadChildText(root, QStringLiteral("NEW_URL"), address);

        // one notice per new message text; the text is remembered in the settings, on one
        // line (a line break from the reply must not start a line of the settings file)
        const QString known = OptionText(TOption::CompanyMessage);
        const QString remembered = SkylinkSpbSettingsText(message);
        // An empty message never replaces the stored one. Letter case is ignored, so a change of
        // case alone brings no new notice.
        if (!remembered.isEmpty() && LowerText(remembered) != LowerText(known)) {
            SetOptionText(TOption::CompanyMessage, remembered);
            // The log and the notice carry the message as received, line breaks included; only the
            // stored form is flattened.
            Log(SkylinkSpbMessageCaption + QStringLiteral(": ") + message);
            // With no hook set, the message is only stored and logged.
            if (ParserHooks().ShowOperatorMessage) ParserHooks().ShowOperatorMessage(SkylinkSpbMessageCaption, message);
        }
        // A missing or empty NEW_URL leaves the stored address as it was.
        if (!address.isEmpty())
            SetOptionText(TOption::NewUrl, SkylinkSpbEncodeAddress(address));
    });
}
