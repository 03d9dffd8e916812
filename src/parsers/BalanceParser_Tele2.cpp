#include "BalanceParser_Tele2.h"
#include "ParserContract.h"
#include "Win1251.h"

namespace {
// A value whose UTF-8 bytes were taken for Windows-1251 letters holds the byte 0xD0 (the
// lead byte of most Cyrillic letters); it is decoded again.
QString DecodedValue(const QString &value) {
    return ToCp1251(value).contains('\xD0') ? Utf8PageToText(value) : value;
}

// money / 10000 of the group: the amount as a number.
double Amount(const QString &text) { return double(MoneyOf(text).v) / 10000.0; }
}  // namespace

void ParseBalance_Tele2(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_Tele2"), QStringLiteral("ParseBalance_Tele2"), r, TResetMode::Reset, [&] {
        const QString joined = JoinPages(pages);
        TPageReader p(joined);
        // The patterns that name Cyrillic words of the UTF-8 site read the page in its
        // decoded form (the same page when it came decoded already); those given "as they
        // stand" read it as it came.
        TPageReader u(Utf8PageToText(joined));
        r.Balance = p.MoneyOf(QStringLiteral("class=balance.*?>(.*?)<"));
        if (r.Balance.IsZero()) r.Balance = p.MoneyOf(QStringLiteral("(?-s)class=\"balance\".*?alt=\"(.*?)\""));
        if (p.Exec(QStringLiteral("user-name.*?alt=\"(.*?)\".*?alt=\"(.*?)\".*?alt=\"(.*?)\"")))
            r.UserName = DecodedValue(p.Group(1) + u' ' + p.Group(2) + u' ' + p.Group(3));
        if (p.Exec(QStringLiteral("tariff-name.*?>(.*?)<")) && p.Next()) r.TarifPlan = DecodedValue(p.Group(1));
        r.SpendBalance = p.MoneyOf(QStringLiteral("js-total-amount.*?>(.*?)<"));
        if (r.Internet == 0)
            r.Internet = Amount(u.Text(QStringLiteral("(?s)payment-name.*Интернет.*?([\\d| |,+\\.]+) из.*?Мб")));
        if (r.Internet == 0)
            r.Internet = Amount(p.Text(QStringLiteral("(?s)payment-name.*Интернет.*?([\\d| |,+\\.]+) из \\d")));
        if (r.Internet == 0)
            r.Internet =
                Amount(u.Text(QStringLiteral("(?s)payment-name.*Пакет интернета.*?>.*?>\\s*([\\d| |,+\\.]+) из")));
        if (r.SMS == 0) r.SMS = p.IntOf(QStringLiteral("(?s)payment-name.*SMS.*?(\\d+) из.*?штук"));
        const QString calls = QStringLiteral("(?s)payment-name.*Звонки.*?(\\d+) из.*?мин");
        if (r.Min == 0) r.Min = u.IntOf(calls);
        if (r.Min == 0) r.Min = p.IntOf(calls);
    });
}
