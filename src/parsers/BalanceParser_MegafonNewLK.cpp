/*
 * Reads the Megafon personal cabinet over all loaded pages joined together. A captcha on the page
 * refuses the record at once. The balance comes from the first of several page layouts whose
 * pattern gives a value other than zero, converted with ParseSignedMoney. Minutes, Internet and
 * SMS each take the first non-zero match from their own list of patterns, through FirstNonZero.
 */
#include "BalanceParser_MegafonNewLK.h"
#include "ParserContract.h"

// For example "-150 р" loses its minus, then its " р" (a blank second from the end), and "150" is
// read and negated.
Money ParseSignedMoney(const QString &text) {
    QString s = TrimCtl(text);
    // An empty or blank text gives a default Money.
    if (s.isEmpty()) return Money();
    bool negate = false;
    // Any first character that is not a digit counts as a minus and is dropped, not only "-".
    if (!(s[0].unicode() >= u'0' && s[0].unicode() <= u'9')) {
        s.remove(0, 1);
        negate = true;
    }
    if (s.size() > 2 && s[s.size() - 2] == u' ') s.truncate(s.size() - 2);
    const Money m = MoneyOf(s);
    return negate ? -m : m;
}

namespace {

// The first pattern whose match (first, then the following ones) gives a value other than 0.
template <typename T, typename Conv>
T FirstNonZero(TPageReader &p, std::initializer_list<const char16_t *> patterns, Conv conv) {
    // Patterns are tried in list order, and every match of a pattern is checked before moving to
    // the next pattern; T() comes back when no match is non-zero.
    for (const char16_t *pattern : patterns) {
        if (!p.Exec(QString::fromUtf16(pattern))) continue;
        do {
            const T v = conv(p.Group(1));
            if (v != T()) return v;
        } while (p.Next());
    }
    return T();
}

}  // namespace

void ParseBalance_MegafonNewLK(const QStringList &pages, TIssa &r) {
    RunParser(QString(), QStringLiteral("ParseBalance_MegafonNewLK"), r, TResetMode::Reset, [&] {
        TPageReader p(JoinPages(pages));
        // The test looks at the raw text of all joined pages, so "captcha" anywhere in them
        // refuses the record.
        if (p.Text().contains(QStringLiteral("captcha"))) {
            SetRefused(r, QStringLiteral("Личный кабинет показал графический защитный код (капчу). "
                                         "Распознать автоматически - невозможно!"));
            return;
        }
        for (const char16_t *pattern :
             {u"<p>Баланс</p><h4>.*?>(.*?)<", u"<p>Баланс</p><h4>(.*?)<", u"<h4>Баланс</h4>.*?>.*?>(.*?)<",
              u"<h4>Баланс</h4><h3>(.*?)<", u"lk_top_bar_balans.*?>.*?>(.*?)<", u"lk_top_bar_balans.*?>(.*?)<",
              u"Баланс счёта:.*?<\\/i>(.*?) "}) {
            // A balance that reads as zero does not stop the loop, so the next layout's pattern is
            // tried.
            if (!r.Balance.IsZero()) break;
            if (p.Exec(QString::fromUtf16(pattern))) r.Balance = ParseSignedMoney(p.Group(1));
        }
        // "(?i-s)" makes the match ignore case and keeps the dots from crossing line breaks.
        r.Balance2 = p.MoneyOf(QStringLiteral("(?i-s)>Бонусные баллы.*?>.*?>(.*?)<"));
        r.KreditLimit = p.MoneyOf(QStringLiteral("(?i-s)Предоставленный лимит.*?>.*?>(.*?)<"));
        r.UserName = p.Text(QStringLiteral("ui-avatar-field.*?<h4>(.*?)<"));
        r.TarifPlan = p.Text(QStringLiteral("(?s)private-office-info.*?>.*?Тариф.*?>(.*?)<"));

        r.Min = FirstNonZero<qint32>(
            p,
            {u"Минуты на домашн.*?Общий объём.*?span>(.*?)<", u"(?i-s)Осталось: </SPAN>(.*?)<SPAN> мин</SPAN>",
             u"(?i)<span>(\\d+)</span> / \\d+ мин"},
            [](const QString &t) { return IntOf(t); });
        r.Internet = FirstNonZero<double>(
            p,
            {u"Интернет<.*?Общий объём.*?span>(.*?)<", u"(?i-s)Осталось: </SPAN>(.*?)<SPAN> Mb</SPAN>",
             u"(?i-s)Осталось: </SPAN>(.*?)<SPAN> кб\\.</SPAN>", u"(?i-s)Осталось: </SPAN>(.*?)<SPAN> Гб</SPAN>",
             u"<span>([\\d+,]+)</span> / \\d+ МБ", u"<span>([\\d+,]+)</span> / \\d+ ГБ"},
            [](const QString &t) { return double(MoneyOf(t).v) / 10000.0; });
        r.SMS = FirstNonZero<qint32>(p, {u"SMS.*?Общий объём.*?span>(.*?)<", u"<span>(\\d+)</span> / \\d+ шт"},
                                     [](const QString &t) { return IntOf(t); });
        // BlockStatus is set only when this text is found; otherwise it keeps the value left by
        // the reset.
        if (p.Text().contains(QStringLiteral("Номер заблокирован"))) r.BlockStatus = QStringLiteral("Заблокирован");
    });
}
