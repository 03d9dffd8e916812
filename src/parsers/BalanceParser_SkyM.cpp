/*
 * Reads Skylink Moscow's separate service replies into one record. ParseBalance_SkyM runs under
 * Reset mode and classifies each page by the first of its seven marker names found in it. It then
 * reads that page's single field by tag text. A minutes page goes to ParseSkyMMinutes, which walks
 * the page's lines and adds megabytes and minute packs to the record as it stands, via
 * ParseMinutesPair. Sums are clamped to the qint32 range. An error text other than OK on an
 * OperCode page refuses the request and stops reading the remaining pages.
 */
#include "BalanceParser_SkyM.h"
#include "ParserContract.h"

namespace {

// Module name given to both RunParser calls of this file.
const QString Module = QStringLiteral("BalanceParser_SkyM");

// Sums of page figures stay within the counters' range.
qint32 AddClamped(qint32 a, qint64 b) {
    // The sum is formed in 64 bits before clamping: 2147483600 + 100 gives 2147483647 instead of
    // wrapping.
    const qint64 sum = qint64(a) + b;
    if (sum > 2147483647) return 2147483647;
    if (sum < -2147483647 - 1) return -2147483647 - 1;
    return qint32(sum);
}

}  // namespace

void ParseMinutesPair(const QString &text, qint32 &minutes, qint32 &seconds) {
    const qsizetype quote = text.indexOf(u'\'');
    const QString m = quote < 0 ? text : text.left(quote);
    // Without a quote the whole text is minutes and the seconds text is empty.
    QString sec = quote < 0 ? QString() : text.mid(quote + 1);
    sec.remove(u'\'');
    minutes = AddClamped(minutes, IntOf(m));
    seconds = AddClamped(seconds, IntOf(sec));
}

void ParseSkyMMinutes(const QString &page, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseSkyMMinutes"), r, TResetMode::NoReset, [&] {
        const TLineScan s(page);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            if (!s.Has(i, QStringLiteral("<PARAMNAME_ENGL>"))) continue;
            // The value sits two lines below the marker line; Line returns empty text past the
            // end, so a marker near the end is harmless.
            if (s.Has(i, QStringLiteral("PAYED_MB"))) r.Internet += GetSingleParam(s.Line(i + 2), none, none, 0).ToDouble();
            // Any parameter name containing "_MIN" counts; several such blocks add up in Min and
            // Seconds.
            if (s.Has(i, QStringLiteral("_MIN"))) ParseMinutesPair(GetStringParam(s.Line(i + 2), none, none), r.Min, r.Seconds);
        }
        // whole minutes out of the seconds
        r.Min = AddClamped(r.Min, r.Seconds / 60);
        // Seconds 150 adds 2 to Min above and leaves Seconds at 30 here.
        r.Seconds %= 60;
    });
}

void ParseBalance_SkyM(const QStringList &pages, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseBalance_SkyM"), r, TResetMode::Reset, [&] {
        static const QString names[] = {QStringLiteral("OperCode"), QStringLiteral("ServAddress"), QStringLiteral("Balance"),
                                        QStringLiteral("UserName"), QStringLiteral("TarifPlan"),   QStringLiteral("Average"),
                                        QStringLiteral("MinInternet")};
        for (const QString &page : pages) {
            QString kind;
            // The order of names decides: a page containing both "OperCode" and "Balance" is taken
            // as OperCode. ServAddress pages and pages with no name match no branch and are
            // skipped.
            for (const QString &n : names)
                if (page.contains(n)) {
                    kind = n;
                    break;
                }
            if (kind == QStringLiteral("OperCode")) {
                // An OperCode page without an error element is not a refusal.
                if (!page.contains(QStringLiteral("<ERR_MSG>"))) continue;
                // The start marker is the tail of "<ERR_MSG>", so the text between the tags is
                // taken.
                const QString message = CutBetween(page, QStringLiteral("R_MSG>"), QStringLiteral("</ERR_MSG>"));
                // Both Latin "OK" and Cyrillic "ОК" mean success.
                if (message != QStringLiteral("OK") && message != QStringLiteral("ОК")) {
                    SetRefused(r, message);
                    // Returning here leaves the pages after this one unread.
                    return;
                }
            } else if (kind == QStringLiteral("Balance")) {
                r.Balance = GetSingleParam(page, QStringLiteral("LANCE>"), QStringLiteral("</BALANCE>"), 0);
            } else if (kind == QStringLiteral("UserName")) {
                r.UserName = GetStringParam(page, QStringLiteral("IENT_NAME>"), QStringLiteral("</CLIENT_NAME>"));
            } else if (kind == QStringLiteral("TarifPlan")) {
                r.TarifPlan = GetStringParam(page, QStringLiteral("RIFF_PLAN>"), QStringLiteral("</TARIFF_PLAN>"));
            } else if (kind == QStringLiteral("Average")) {
                r.Average = GetSingleParam(page, QStringLiteral("MMA>"), QStringLiteral("</SUMMA>"), 0).ToDouble();
            } else if (kind == QStringLiteral("MinInternet")) {
                ParseSkyMMinutes(page, r);
            }
        }
    });
}
