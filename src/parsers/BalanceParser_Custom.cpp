/*
 * Reads the figures of a user-defined operator out of its reply and builds the request it is sent.
 * ParseBalance_Custom runs each enabled rule through ExtractCustomValue and converts the number
 * rules with CustomNumber into ten-thousandths. It gathers the results in a scratch record and
 * copies them into the caller's record only when no rule failed. BuildCustomOperatorRequest puts
 * the encoded login and password into the address or the body.
 */
#include "BalanceParser_Custom.h"
#include "BalanceParser_Common.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "RegExpr.h"
#include "Win1251.h"
#include "common.h"
#include <QUrl>
#include <limits>

TCustomValue ExtractCustomValue(bool useRegExpr, const QString &text, const QString &strBefore,
                                const QString &strAfter, const QString &regExpr) {
    TCustomValue v;
    if (!useRegExpr) {
        // Start is 0-based and 0 for an empty StrBefore; StrAfter is sought only after StrBefore's
        // end, so an earlier occurrence does not count.
        qsizetype p = 0;
        if (!strBefore.isEmpty()) {
            p = text.indexOf(strBefore);
            if (p < 0) throw VlError(QStringLiteral("Не найдена подстрока \"Перед\""));
        }
        const qsizetype start = p + strBefore.size();
        const QString rest = text.mid(start);
        qsizetype e = rest.size();
        if (!strAfter.isEmpty()) {
            e = rest.indexOf(strAfter);
            if (e < 0) throw VlError(QStringLiteral("Не найдена подстрока \"После\""));
        }
        v.Value = rest.left(e);
        v.Start = int(start);
        v.Length = int(v.Value.size());
        return v;
    }
    TRegExpr re(regExpr);
    if (!re.Exec(text))
        throw VlError(QStringLiteral("Регулярное выражение \"%1\" не удалось применить к тексту").arg(regExpr));
    // The -1 below turns the expression's positions into the 0-based Start. Length spans from the
    // first group to the end of the last non-empty one, gaps included, while Value holds only the
    // groups: groups "12" at 5 and "34" at 10 give Value "1234", Start 4 and Length 7.
    if (regExpr.contains(u'(')) {
        int lastEnd = -1;
        for (int g = 1; g <= 10; ++g) {
            if (re.MatchPos(g) < 0) continue;
            v.Value += re.Match(g);
            if (re.MatchLen(g) > 0) lastEnd = re.MatchPos(g) - 1 + re.MatchLen(g);
        }
        // a first group that took no part: the place of the whole match
        v.Start = (re.MatchPos(1) >= 0 ? re.MatchPos(1) : re.MatchPos(0)) - 1;
        v.Length = lastEnd >= v.Start ? lastEnd - v.Start : 0;
        return v;
    }
    v.Value = re.Match(0);
    v.Start = re.MatchPos(0) - 1;
    v.Length = re.MatchLen(0);
    return v;
}

qint64 CustomNumber(const QString &value) {
    QString s = value;
    s.replace(u',', u'.');
    s.remove(QChar(0xA0));
    s.remove(u' ');
    // NotSet doubles as the failure mark, so a text that converts to exactly NotSet is refused
    // like one that is not a number. Example: "1 234,5" becomes "1234.5" and returns 12345000.
    Money m = Money::FromRaw(qint64(NotSet) * 10000);
    if (!TextToMoney(s, m)) m = Money::FromRaw(qint64(NotSet) * 10000);
    if (m.v == qint64(NotSet) * 10000)
        throw VlError(QStringLiteral("Полученные данные не являются числом: ") + ShortenMiddle(s, 20));
    return m.v;
}

namespace {

// Ties one of the operator's five rule settings to its label in error messages and to the record
// field it fills.
struct TRule {
    const TCustomOperatorParsing *rule;
    QString label;
    int field;  // 0 Balance, 1 Internet, 2 Min, 3 BeeExpired, 4 AnyString
};

}  // namespace

bool ParseBalance_Custom(const QString &text, TIssa &r, const TCustomOperator &op) {
    return Guarded(QStringLiteral("ParseBalance_Custom.ParseBalance_Custom"), [&] {
        ClearIssa(r);
        r.ErrorMsg.clear();
        // Results collect in work so that r gets either every figure or, after any failure, none.
        TIssa work;
        ClearIssa(work);
        QString errors;
        bool failed = false, found = false;
        const TRule rules[] = {
            {&op.Balance, QStringLiteral("Balance: "), 0}, {&op.Internet, QStringLiteral("Internet: "), 1},
            {&op.Minutes, QStringLiteral("Minutes: "), 2}, {&op.Expired, QStringLiteral("Expired: "), 3},
            {&op.AnyStr, QStringLiteral("AnyString: "), 4},
        };
        for (const TRule &rule : rules) {
            const TCustomOperatorParsing &p = *rule.rule;
            if (!p.Enabled) continue;
            try {
                const QString value =
                    ExtractCustomValue(p.UseRegExpr, text, p.StrBefore, p.StrAfter, p.RegExpr).Value;
                // Internet keeps the fraction as a double, Min rounds the ten-thousandths with
                // DivRoundHalfEven and clamps to 32 bits, and AnyString is capped at 250
                // characters.
                switch (rule.field) {
                case 0: work.Balance = Money::FromRaw(CustomNumber(value)); break;
                case 1: work.Internet = double(CustomNumber(value)) / 10000.0; break;
                case 2: {
                    const qint64 minutes = DivRoundHalfEven(CustomNumber(value), 10000);
                    work.Min = qint32(qBound(qint64(std::numeric_limits<qint32>::min()), minutes,
                                             qint64(std::numeric_limits<qint32>::max())));
                    break;
                }
                case 3: work.BeeExpired = value; break;
                default: work.AnyString = value.left(250); break;
                }
                found = true;
            } catch (...) {
                // Each failure adds a line with the rule's label and CRLF, and the remaining rules
                // still run.
                errors += rule.label + ExceptionMessage(std::current_exception()) + QStringLiteral("\r\n");
                failed = true;
            }
        }
        if (failed) {
            r.ErrorMsg = TrimCtl(errors);
            r.Status = StatusRunning;
        } else {
            r.Balance = work.Balance;
            r.Internet = work.Internet;
            r.Min = work.Min;
            r.BeeExpired = work.BeeExpired;
            r.AnyString = work.AnyString;
            r.Status = StatusParsed;
        }
        // found can be true even when another rule failed; with no rule enabled it is false, and r
        // still gets work's cleared figures with StatusParsed.
        return found;
    });
}

TCustomRequest BuildCustomOperatorRequest(const TCustomOperator &op, const QString &login, const QString &password) {
    // Percent-encoded Windows-1251 bytes, the encoding of the program's texts and of the body.
    const QString encLogin = QString::fromLatin1(ToCp1251(login).toPercentEncoding());
    const QString encPassword = QString::fromLatin1(ToCp1251(password).toPercentEncoding());
    auto fill = [&](QString s) {
        s.replace(QStringLiteral("[login]"), encLogin);
        s.replace(QStringLiteral("[password]"), encPassword);
        return s;
    };
    TCustomRequest req;
    // Placeholders are replaced after the query is joined, so in GET mode they are filled in the
    // URL as well as the query; in POST mode only the body is filled.
    if (op.UseGet) {
        QString address = op.URL;
        if (!op.QueryString.isEmpty())
            address += (op.URL.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?")) + op.QueryString;
        req.Address = fill(address);
        return req;
    }
    req.Post = true;
    req.Address = op.URL;
    req.Body = fill(op.QueryString.isEmpty() ? QStringLiteral(" ") : op.QueryString);
    return req;
}
