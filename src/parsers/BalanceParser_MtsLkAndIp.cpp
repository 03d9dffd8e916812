/*
 * Parses MTS cabinet and self-service pages into the record. ParseBalans_Mts removes double quotes
 * from the pages, joins them and pads the result with blank lines. It then runs LineRules on every
 * real line through TMtsLines, which tests labels case-insensitively and returns empty text for
 * lines out of range. After that come the WholeTextRules regexes and finally ClosingFallbacks. For
 * product-view URLs, ParseServices_Mts first builds the services summary. Most rules fill a field
 * only while it is empty or zero, so the earliest match wins; unguarded rules overwrite, so the
 * last match wins.
 */
#include "BalanceParser_MtsLkAndIp.h"
#include "ParserContract.h"
#include "TLogger.h"
#include "Win1251.h"
#include "common.h"
#include <QHash>
#include <QRegularExpression>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The MTS bonus-points site; the cabinet page links to it next to the points.
const QString BonusHost = u"bonus.mts.ru"_s;

// Saturates instead of wrapping: for example, 3000000000 gives 2147483647.
qint32 Clamp32(qint64 v) {
    if (v > std::numeric_limits<qint32>::max()) return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min()) return std::numeric_limits<qint32>::min();
    return qint32(v);
}

// "/10000": the money value as a plain number.
double Plain(Money m) { return m.ToDouble(); }
// "whole": that number truncated toward zero.
qint32 Whole(Money m) { return Clamp32(m.v / 10000); }

// A label in lower case, as the case-insensitive containment test compares it.
const QString &Low(const QString &label) {
    // Each thread keeps its own map, so every label is lowered once per thread rather than on
    // every line it is tested against.
    thread_local QHash<QString, QString> cache;
    auto it = cache.constFind(label);
    if (it == cache.constEnd()) it = cache.insert(label, LowerText(label));
    return *it;
}

// The lines of the joined pages with their lower-case forms; lines outside the text
// (look-ahead past the end, look-back before the start) are empty.
class TMtsLines {
public:
    // m_low is built in parallel with m_raw, so both share indexes.
    explicit TMtsLines(const QString &text) : m_raw(SplitLines(text)) {
        m_low.reserve(m_raw.size());
        for (const QString &l : m_raw) m_low << LowerText(l);
    }
    int Count() const { return int(m_raw.size()); }
    // Out-of-range indexes, negative or past the end, give the empty member, so rules can look any
    // number of lines ahead or back.
    const QString &Line(int i) const { return (i < 0 || i >= m_raw.size()) ? m_empty : m_raw[i]; }
    // Both sides are lowered, which makes the containment test case-insensitive; an out-of-range
    // line never matches.
    bool Has(int i, const QString &label) const {
        if (i < 0 || i >= m_low.size()) return false;
        return m_low[i].contains(Low(label));
    }

private:
    QStringList m_raw;
    QStringList m_low;
    // A member, so Line can return a reference even for missing lines.
    const QString m_empty;
};

// The matchers of the line rules, compiled once for the call.
struct TLineMatchers {
    // (?-s) keeps each .*? within one line. The host is escaped so its dots match only dots.
    TRegExpr Bonus{u"(?-s)"_s + QRegularExpression::escape(BonusHost) + u".*?>(\\d+)<"_s};
    TRegExpr PromisedSum{u"(?-s)Общая сумма обещанных платежей, требующих оплаты: <STRONG>(.*?) "_s};
    TRegExpr PromisedDue{u"(?-s)осталось оплатить.*до (.*?)<"_s};
    TRegExpr SmsLeft{u"(?-s)Остаток (\\d+) SMS"_s};
    TRegExpr BusinessSms{u"(?-s)Остаток Бизнес пакета: SMS: (.*?)#"_s};
    TRegExpr PackageMinutes{u"(?-s)Остаток пакета минут: (\\d+)"_s};
    // These cell patterns carry no (?-s) and run on one line at a time.
    TRegExpr CellMinutes{u"<TD class=last>(\\d+?)&nbsp;мин.</TD>"_s};
    TRegExpr CellMinutesLeft{u"<TD class=last>(\\d+?)&nbsp;минут осталось</TD>"_s};
    TRegExpr LocalCalls{u"Осталось \\(местных вызовов\\) (\\d+?) минут"_s};
    TRegExpr BonusMinutes{u"Остаток бонуса.*?(\\d+?) мин"_s};
    TRegExpr SmsLeftColon{u"Осталось: (\\d+?) sms"_s};
    TRegExpr CellBytes{u"<TD class=last>(\\d+?)&nbsp;байт.</TD>"_s};
    // (?i) makes the label and unit letters match in either case.
    TRegExpr Available{u"(?i)Доступно.*?>([\\d\\.]*?)<.*?>[гб|мб]"_s};
};

// Gives empty text when there is no match, so the IntOf or MoneyOf of the result gets an empty
// string.
QString Group1(TRegExpr &rx, const QString &text) { return rx.Exec(text) ? rx.Match(1) : QString(); }

// The label rules on line i, in their order.
void LineRules(const TMtsLines &s, int i, const QString &url, TLineMatchers &m, TIssa &r) {
    // An empty bound passed to the Get* helpers.
    const QString none;
    // L(k) is the line k places from i; k may be negative, as the customer-info rules use it.
    auto L = [&](int k) -> const QString & { return s.Line(i + k); };
    auto has = [&](const QString &label, int k = 0) { return s.Has(i + k, label); };
    auto GSP = [&](int k, const QString &a = QString(), const QString &b = QString()) {
        return GetStringParam(L(k), a, b);
    };
    auto GSP2 = [&](int k, const QString &a, const QString &b) { return GetStringParam2(L(k), a, b); };
    auto GS = [&](int k, const QString &a, const QString &b) { return GetSingleParam(L(k), a, b, 0); };
    auto GI = [&](int k, const QString &a, const QString &b) { return GetIntegerParam(L(k), a, b, 0); };
    const QString cellStart = u"<TD class=last>"_s, cellEnd = u"&nbsp;"_s;
    auto cell = [&] { return GI(0, cellStart, cellEnd); };
    // An SMS count of 5 is treated like 0, so later rules may still replace it.
    auto smsUnset = [&] { return r.SMS == 0 || r.SMS == 5; };

    // --- owner, account and tariff
    if (r.BlockStatus.isEmpty() && has(u"Блокировка"_s) && PosText(u".by"_s, url) > 0 && !has(u"blocking"_s))
        r.BlockStatus = GSP(0);
    // The status is the text between "account-status-lock>" and the next "<".
    if (r.BlockStatus.isEmpty() && has(u"account-status-lock>"_s))
        r.BlockStatus = GSP(0, u"account-status-lock>"_s, u"<"_s);
    // The icon rules overwrite, so the last icon line in the text wins.
    if (has(u"/tariff_ico.gif"_s)) r.TarifPlan = GSP(1);
    if (has(u"/nmber_ico.gif"_s)) r.LicSchet = GSP(1);
    if (has(u"/account.gif"_s)) r.LicSchet = GSP(1);
    if (r.LicSchet.isEmpty() && has(u"Лицевой счет - "_s)) r.LicSchet = GSP(0, u"Лицевой счет - "_s, u"<BR>"_s);
    if (has(u"/tariff.gif"_s)) r.TarifPlan = GSP(1);
    // This is an exact whole-line comparison, unlike the containment tests around it.
    if (r.TarifPlan.isEmpty() && L(0) == u"<TD><B>Тариф</B> </TD>"_s) r.TarifPlan = GSP(1);
    // Tries the three following lines in turn and keeps the first non-empty one. A value that
    // PosText finds "className" in is dropped, leaving the name empty.
    if (r.UserName.isEmpty() && has(u"пользователь"_s)) {
        QString v = GSP(1);
        if (v.isEmpty()) v = GSP(2);
        if (v.isEmpty()) v = GSP(3);
        if (PosText(u"className"_s, v) > 0) v.clear();
        r.UserName = v;
    }
    // Overwrites any name found before.
    if (has(u"person.gif"_s)) r.UserName = GSP(1);
    if (r.UserName.isEmpty() && has(u"Владелец:"_s)) r.UserName = GSP(1);
    if (r.UserName.isEmpty() && has(u"Абонент"_s)) r.UserName = GSP(1);
    // Needs both labels on the same line; the name is the text inside STRONG.
    if (has(u"Владелец"_s) && has(u"<STRONG>"_s)) r.UserName = GSP(0, u"<STRONG>"_s, u"</STRONG>"_s);
    if (has(u"номер телефона:"_s)) r.PhoneNumber = GSP(1);

    // --- money
    if (has(u"внутренний курс на сегодня"_s)) r.USDRate = Plain(GS(1, none, u" "_s));
    // Reads the next line up to its first space; an unguarded rule, so the last match wins.
    if (has(u"актуальный баланс"_s)) r.Balance = GS(1, none, u" "_s);
    // Needs both the label and the bonus-site link on the line; the digits become whole units.
    if (r.Balance2.IsZero() && has(u"Баллов:"_s) && m.Bonus.Exec(L(0)))
        r.Balance2 = Money::FromUnits(IntOf(m.Bonus.Match(1)));
    // Tries the next line between ">" and "<"; if that is zero, it tries this line from STRONG to
    // a space.
    auto currentBalance = [&] {
        Money v = GS(1, u">"_s, u"<"_s);
        if (v.IsZero()) v = GS(0, u"<STRONG>"_s, u" "_s);
        r.Balance = v;
    };
    if (has(u"Ваш текущий баланс (руб.)"_s)) currentBalance();
    if (has(u"Ваш текущий баланс"_s)) currentBalance();
    // The credit-limit rules form a chain: from here to the customer-info cell, the first non-zero
    // value stays.
    if (has(u"Текущая сумма кредитного лимита"_s)) r.KreditLimit = GS(1, none, u" "_s);
    if (r.KreditLimit.IsZero() && has(u"Лимит</A> <STRONG>"_s))
        r.KreditLimit = MoneyOf(CutBetween(L(0), u"Лимит</A> <STRONG>"_s, u" "_s));
    if (r.KreditLimit.IsZero() && has(u"Лимит (руб.)"_s)) r.KreditLimit = GS(0, u"<STRONG>"_s, u" "_s);
    if (r.KreditLimit.IsZero() && has(u"Лимит</A> (руб.)"_s)) r.KreditLimit = GS(0, u"<STRONG>"_s, u" "_s);
    if (r.KreditLimit.IsZero() && has(u"Лимит, руб."_s)) r.KreditLimit = GS(1, none, u" "_s);
    if (r.KreditLimit.IsZero() && has(u"Кредитный лимит (руб.)"_s)) {
        r.KreditLimit = GS(0, none, u" "_s);
        if (r.KreditLimit.IsZero()) r.KreditLimit = GS(0, u"<STRONG>"_s, u" "_s);
        if (r.KreditLimit.IsZero()) r.KreditLimit = GS(1, none, u" "_s);
    }
    if (r.KreditLimit.IsZero() && has(u"Лимит <STRONG>"_s))
        r.KreditLimit = MoneyOf(CutBetween(L(0), u"STRONG>"_s, u" руб"_s));
    // The ASP.NET cell overwrites any limit found before it.
    if (has(u"ctl00_phContent_creditLimitCell"_s)) r.KreditLimit = GS(0, u">"_s, u"<"_s);
    if (has(u"обещанного платежа"_s)) r.ObPlat = Plain(GS(1, none, u" "_s));
    // The sum is on this line. The due date is sought three lines below, and if found it goes into
    // AnyString as "ОП до: <date>".
    if (has(u"Общая сумма обещанных платежей, требующих оплаты: <STRONG>"_s)) {
        r.ObPlat = Plain(MoneyOf(Group1(m.PromisedSum, L(0))));
        if (m.PromisedDue.Exec(L(3))) r.AnyString = u"ОП до: "_s + m.PromisedDue.Match(1);
    }
    // Unguarded: every "Остаток N SMS" line overwrites SMS.
    if (has(u"Остаток"_s) && m.SmsLeft.Exec(L(0))) r.SMS = IntOf(m.SmsLeft.Match(1));
    // A '#' is appended so the lazy group ends at the line's end; "Остаток Бизнес пакета: SMS: 40"
    // gives 40.
    if (has(u"Остаток Бизнес пакета: SMS: "_s)) r.SMS = IntOf(Group1(m.BusinessSms, L(0) + u'#'));
    // The average is taken from the next line, else from the third line below. The else branch
    // means a line with the average label never sets the turn-off date.
    if (has(u"средняя скорость расходования"_s)) {
        r.Average = Plain(GS(1, none, u" "_s));
        if (r.Average == 0) r.Average = Plain(GS(3, none, u" "_s));
    } else if (has(u"предположительная дата отключения"_s)) {
        r.TurnOff = GI(1, none, u" "_s);
    }
    // The recommended payment is read from this line, with the short "рек.опл:" form as a
    // fallback.
    if (has(u"предоплаты составляет"_s)) r.Recomend = Plain(GS(0, u"предоплаты составляет "_s, u" "_s));
    if (r.Recomend == 0 && has(u"рек.опл:"_s)) r.Recomend = Plain(GS(0, u"рек.опл: "_s, u" "_s));

    // --- SMS
    if (has(u"sms составляет "_s)) r.SMS = GI(0, u"sms составляет "_s, u" "_s);
    // The Russian "смс" spelling only fills SMS while it is unset.
    if (smsUnset() && has(u"смс составляет "_s)) r.SMS = GI(0, u"смс составляет "_s, u" "_s);
    if (smsUnset() && has(u"Осталось бесплатных СМС"_s)) r.SMS = cell();
    if (smsUnset() && has(u"Остаток периодического пакета:"_s) && has(u"SMS"_s))
        r.SMS = GI(0, u"Остаток периодического пакета:"_s, u"SMS"_s);
    if (smsUnset() && has(u"Остаток ежемесячного пакета SMS:"_s))
        r.SMS = GI(0, u"Остаток ежемесячного пакета SMS:"_s, u"SMS"_s);

    // --- minutes (while Min is 0 unless a rule names its own condition)
    auto minZero = [&] { return r.Min == 0; };
    // Unguarded: this label always overwrites Min.
    if (has(u"локальная связь составляет "_s)) r.Min = GI(0, u"локальная связь составляет "_s, u" "_s);
    if (minZero() && has(u"бесплатных разговоров составляет "_s))
        r.Min = GI(0, u"бесплатных разговоров составляет "_s, u" "_s);
    // The same label is tried twice: up to "." first, then by digits-only regex if that gave 0.
    if (minZero() && has(u"Остаток пакета минут: "_s)) r.Min = GI(0, u"Остаток пакета минут: "_s, u"."_s);
    if (minZero() && has(u"Осталось минут за пополнение счета:"_s))
        r.Min = GI(0, u"Осталось минут за пополнение счета: "_s, u" мин"_s);
    if (minZero() && has(u"Остаток пакета минут: "_s)) r.Min = IntOf(Group1(m.PackageMinutes, L(0)));
    // Whole drops any fraction of the amount read.
    if (minZero() && has(u"Осталось"_s) && has(u"минут"_s)) r.Min = Whole(GS(0, u"осталось"_s, u"минут"_s));
    if (minZero() && has(u"Счетчик"_s) && has(u"мин"_s)) r.Min = Whole(GS(0, u":"_s, u"мин"_s));
    if (minZero() && has(u"голос:"_s) && has(u"мин"_s)) r.Min = Whole(GS(0, u":"_s, u"мин"_s));
    if (r.Internet == 0 && has(u"Интернет:"_s) && has(u"МБ"_s)) r.Internet = Whole(GS(0, u"Интернет:"_s, u"МБ"_s));
    // A Min of exactly 30 is replaced by the "осталось … минут" amount when that amount is
    // non-zero.
    if (r.Min == 30 && has(u"Осталось"_s) && has(u"минут"_s)) {
        const qint32 v = Whole(GS(0, u"осталось"_s, u"минут"_s));
        if (v != 0) r.Min = v;
    }
    // A value of minutes after a bare colon; this applies when the hour is absent.
    if (minZero() && has(u"локальная связь составляет :"_s)) r.Min = GI(0, u"локальная связь составляет :"_s, u":"_s);
    // Labels run "01:" to "06:". The minutes after the label up to the next ":" gain 60 per hour:
    // "…составляет 02:15:30" gives 15 + 120 = 135.
    for (int h = 1; h <= 6; ++h) {
        const QString label = u"локальная связь составляет %1:"_s.arg(h, 2, 10, QLatin1Char('0'));
        if (minZero() && has(label)) r.Min = Clamp32(qint64(GI(0, label, u":"_s)) + 60 * h);
    }
    // The label line, "Бесплатные секунды" four lines below, and the value six lines below between
    // <TD> and "&".
    if (minZero() && has(u"Вид премиального ресурса"_s) && has(u"Бесплатные секунды"_s, 4))
        r.Min = GI(6, u"<TD>"_s, u"&"_s);
    if (minZero() && has(u"Осталось"_s) && has(u"мин."_s)) r.Min = GI(0, u"Осталось"_s, u"мин"_s);
    if (smsUnset() && has(u"Осталось"_s) && has(u"SMS"_s)) r.SMS = GI(0, u"Осталось"_s, u"SMS"_s);
    if (smsUnset() && has(u"Остаток SMS-пакета:"_s)) r.SMS = GI(0, u"Остаток SMS-пакета:"_s, u"sms"_s);
    // The SMS label sits eight lines below, and the value ten lines below.
    if (smsUnset() && has(u"Вид премиального ресурса"_s) && has(u"SMS"_s, 8)) r.SMS = GI(10, u"<TD>"_s, u"&"_s);
    const QString localTotal = u"Общая продолжительнось разговоров типа локальные составляет"_s;
    // The second pass can change Min only if the first pass left it at 0.
    for (int twice = 0; twice < 2; ++twice)
        if (minZero() && has(localTotal)) ParseClockToMinutes(GSP(0, localTotal, u"."_s), r.Min, r.Seconds);
    // The duration text is eleven lines below the label and is split into Min and Seconds.
    if (minZero() && has(u"Продолжительность звонков (мин.:сек.)"_s)) SplitMinSec(GSP(11), r.Min, r.Seconds);
    const QString moneyEquivalent = u"остаток бесплатного времени в денежном эквиваленте составляет"_s;
    // The free-time money equivalent is read into Min, up to " руб".
    if (minZero() && has(moneyEquivalent)) r.Min = GI(0, moneyEquivalent, u" руб"_s);
    if (minZero() && has(u"разговоров типа составляет "_s)) r.Min = GI(0, u"разговоров типа составляет "_s, u" "_s);
    // The same hour-prefix rule for labels "00:" to "05:": "…составляет 01:20:" gives 20 + 60 =
    // 80.
    for (int h = 0; h <= 5; ++h) {
        const QString label = u"разговоров типа составляет %1:"_s.arg(h, 2, 10, QLatin1Char('0'));
        if (minZero() && has(label)) r.Min = Clamp32(qint64(GI(0, label, u":"_s)) + 60 * h);
    }
    if (minZero() && has(u"разговоров типа составляет :"_s)) r.Min = GI(0, u"разговоров типа составляет :"_s, u":"_s);
    const QString otherOperators = u"минут на телефоны прочих операторов сотовой и фиксированной связи региона"_s;
    // Unguarded: minutes to other regional operators overwrite Min.
    if (has(u"Осталось"_s) && has(otherOperators)) r.Min = Whole(GS(0, u"Осталось"_s, otherOperators));
    if (minZero() && has(u"Осталось"_s) && has(u"минут на конкурентов"_s))
        r.Min = Whole(GS(0, u"Осталось"_s, u"минут на конкурентов"_s));
    // Minutes to MTS go to SpendMin, overwriting it; the "мин." form below only fills it while it
    // is 0.
    if (has(u"Осталось"_s) && has(u"минут на МТС РФ"_s)) r.SpendMin = GI(0, u"Осталось"_s, u"минут на МТС РФ"_s);
    // Unguarded, like the "минут" form above.
    if (has(u"Осталось"_s) && has(u"мин. на конкурентов"_s))
        r.Min = Whole(GS(0, u"Осталось"_s, u"мин. на конкурентов"_s));
    if (r.SpendMin == 0 && has(u"Осталось"_s) && has(u"мин. на МТС РФ"_s))
        r.SpendMin = Plain(GS(0, u"Осталось"_s, u"мин. на МТС РФ"_s));
    if (minZero() && has(u"Остаток тройного бонуса:"_s) && has(u"минут"_s))
        r.Min = GI(0, u"Остаток тройного бонуса:"_s, u"минут"_s);
    if (smsUnset() && has(u"Остаток тройного бонуса:"_s) && has(u"SMS"_s))
        r.SMS = GI(0, u"Остаток тройного бонуса:"_s, u"SMS"_s);
    // The value from the rouble-minutes cell is capped at 32767.
    if (minZero() && has(u"Бесплатных минут в рублях в наличии"_s)) r.Min = qMin(cell(), qint32(32767));
    if (minZero() && has(u"Бесплатных минут в наличии"_s)) r.Min = cell();
    // Runs only while both Min and Seconds are 0; the seconds cell is split into minutes and
    // seconds.
    if (r.Min == 0 && r.Seconds == 0 && has(u"Бесплатных секунд в наличии"_s)) SplitSeconds(cell(), r.Min, r.Seconds);
    // Minutes are read up to the first ":", and seconds between that ":" and the "(мин.:сек.)"
    // label.
    if (minZero() && has(u"(мин.:сек.)"_s)) {
        r.Min = GI(0, none, u":"_s);
        r.Seconds = GI(0, u":"_s, u"(мин.:сек.)"_s);
    }
    // The form with a colon is tried before the bare label.
    if (minZero() && has(u"Использовано:"_s) && has(u"мин"_s)) r.Min = GI(0, u"Использовано:"_s, u"мин"_s);
    if (minZero() && has(u"Использовано"_s) && has(u"мин"_s)) r.Min = GI(0, u"Использовано"_s, u"мин"_s);
    const QString superRegion = u"Осталось по опции Супер Область:"_s;
    if (minZero() && has(superRegion) && has(u"мин"_s)) r.Min = GI(0, superRegion, u"мин"_s);
    if (minZero() && has(u"Осталось:"_s) && has(u"бесплатных минут"_s)) r.Min = GI(0, u"Осталось:"_s, u"бесплатных"_s);
    const QString monthlyMinutes = u"Остаток ежемесячного пакета минут:"_s, monthly = u"Остаток ежемесячного пакета:"_s;
    if (minZero() && has(monthlyMinutes) && has(u"мин"_s)) r.Min = GI(0, monthlyMinutes, u"мин"_s);
    if (minZero() && has(monthly) && has(u"минут"_s)) r.Min = GI(0, monthly, u"минут"_s);
    if (minZero() && has(monthly) && has(u"мин"_s)) r.Min = GI(0, monthly, u"мин"_s);
    if (minZero() && has(u"Осталось минут (Smart):"_s)) r.Min = GI(0, u"Осталось минут (Smart):"_s, u"."_s);
    if (minZero() && has(u"Использовано:"_s) && has(u"минут местных"_s)) r.Min = GI(0, u"Использовано:"_s, u"минут"_s);
    if (r.SpendMin == 0 && has(u"Использовано:"_s) && has(u"на Любимые номера"_s))
        r.SpendMin = GI(0, u"Использовано:"_s, u"минут"_s);
    // Minutes sit between the label and "минут", and seconds between "минут" and "секунд".
    if (minZero() && has(u"Осталось (местные вызовы):"_s)) {
        r.Min = GI(0, u"Осталось (местные вызовы):"_s, u"минут"_s);
        r.Seconds = GI(0, u"минут"_s, u"секунд"_s);
    }
    // Unguarded: each accumulated or spent local-call line overwrites Min and Seconds.
    for (const QString &label : {u"Накоплено входящая\\исходящая локальная связь"_s,
                                 u"израсходовано входящая\\исходящая локальная связь"_s})
        if (has(label)) ParseHmsToMinutes(GSP(0, label, none), r.Min, r.Seconds);
    // Seconds left become whole minutes: 150 gives 2.
    if (r.SpendMin == 0 && has(u"Осталось"_s) && has(u"секунд"_s)) r.SpendMin = GI(0, u"Осталось"_s, u"секунд"_s) / 60;
    // Tries the fifth, fourth and third lines below, in that order, until one gives non-zero.
    if (r.SpendMin == 0 && has(u"Продолжительность звонков"_s)) {
        for (int k : {5, 4, 3})
            if (r.SpendMin == 0) r.SpendMin = MinSecToMinutes(GSP(k, none, u" "_s));
    }
    const QString otherRegions = u"Осталось (МТС других регионов России):"_s;
    if (r.SpendMin == 0 && has(otherRegions)) r.SpendMin = GI(0, otherRegions, u"мин"_s);

    // --- tariff packages (values in "<TD class=last>" cells)
    if (minZero() && has(u"MAXI Кубань Голос"_s)) r.Min = cell();
    // These package rules test SMS == 0, unlike smsUnset, so a count of 5 stays.
    if (r.SMS == 0 && has(u"MAXI Кубань SMS"_s)) r.SMS = cell();
    if (r.Internet == 0 && has(u"MAXI Кубань Данные"_s)) r.Internet = cell();
    // "Пакет GPRS" on this line and "байт" two lines below; the value is that line up to its first
    // space.
    for (int twice = 0; twice < 2; ++twice)
        if (r.Internet == 0 && has(u"Пакет GPRS"_s) && has(u"байт"_s, 2)) r.Internet = Plain(GS(2, none, u" "_s));
    if (r.Internet == 0 && has(u"Остаток пакета: "_s) && has(u"GPRS-Интернет"_s))
        r.Internet = Plain(GS(0, u"Остаток пакета: "_s, u" "_s));
    if (r.Internet == 0 && has(u"Остаток GPRS-пакета: "_s)) r.Internet = Plain(GS(0, u"Остаток GPRS-пакета: "_s, u" "_s));
    if (minZero() && has(u"Израсходовано:"_s) && has(u"минут"_s)) r.Min = GI(0, u"Израсходовано:"_s, u"минут"_s);
    if (minZero() && has(u"Москва - Бизнес 400"_s)) r.Min = cell();
    if (minZero() && has(u"Москва - Бизнес 600"_s)) r.Min = cell();
    if (minZero() && has(u"Осталось"_s) && has(u"минут"_s)) r.Min = GI(0, u"Осталось"_s, u"минут"_s);
    if (minZero() && has(u"Осталось:"_s) && has(u"минут"_s)) r.Min = Whole(GS(0, u"Осталось:"_s, u"минут"_s));
    if (smsUnset() && has(u"Осталось:"_s) && has(u"sms"_s)) r.SMS = Whole(GS(0, u"Осталось:"_s, u"sms"_s));
    if (smsUnset() && has(u"Осталось"_s) && has(u"sms"_s)) r.SMS = GI(0, u"Осталось"_s, u"sms"_s);
    if (smsUnset() && has(u"Осталось:"_s) && has(u"смс"_s)) r.SMS = GI(0, u"Осталось:"_s, u"смс"_s);
    if (smsUnset() && has(u"Осталось"_s) && has(u"смс"_s)) r.SMS = GI(0, u"Осталось"_s, u"смс"_s);
    // The pairs are tried in order, so the forms with a colon come first. The first pair whose
    // label and unit both sit on the line sets Internet.
    static const QList<QPair<QString, QString>> leftUnits{
        {u"Осталось:"_s, u"Mb"_s}, {u"Осталось:"_s, u"Kb"_s}, {u"Осталось"_s, u"Kb"_s},
        {u"Осталось:"_s, u"МБ"_s}, {u"Осталось"_s, u"МБ"_s},  {u"Осталось"_s, u"ГБ"_s}};
    for (const auto &[label, unit] : leftUnits)
        if (r.Internet == 0 && has(label) && has(unit)) r.Internet = Plain(GS(0, label, unit));
    if (minZero() && has(cellStart) && has(u"Профи"_s)) r.Min = cell();
    if (minZero() && has(cellStart) && has(u"Оптима"_s)) r.Min = cell();
    // Unguarded: it overwrites Min from the "Осталось … минут" text.
    if (has(u"минут на других операторов сотовой и фиксированной связи региона"_s))
        r.Min = GI(0, u"Осталось"_s, u"минут"_s);
    if (minZero() && has(u"Санкт-Петербург Аккумулятор 500"_s)) r.Min = cell();
    if (minZero() && has(u"Пакет голос"_s)) r.Min = cell();
    if (r.SMS == 0 && has(u"Пакет СМС"_s)) r.SMS = cell();
    if (r.Internet == 0 && has(u"Пакет Интернет"_s)) r.Internet = cell();
    if (minZero() && has(u"MAXI"_s) && has(u"Голос"_s)) r.Min = cell();
    if (r.SMS == 0 && has(u"MAXI"_s) && has(u"SMS"_s)) r.SMS = cell();
    if (r.Internet == 0 && has(u"MAXI"_s) && has(u"Данные"_s)) r.Internet = cell();
    if (minZero() && has(u"выговоренных минут"_s)) r.Min = cell();
    if (minZero() && has(u"Москва - Профи 30"_s)) r.Min = cell();
    if (minZero() && has(u"MAXI"_s) && has(u"минут"_s)) r.Min = cell();
    if (r.SMS == 0 && has(u"MAXI"_s) && has(u"SMS"_s)) r.SMS = cell();
    if (r.Internet == 0 && has(u"MAXI"_s) && has(u"GPRS"_s)) r.Internet = cell();
    if (minZero() && has(u"&nbsp;ТП MAXI&nbsp;"_s)) r.Min = cell();
    if (r.SMS == 0 && has(u"ТП MAXI SMS"_s)) r.SMS = cell();
    if (r.Internet == 0 && has(u"ТП МАХI GPRS"_s)) r.Internet = cell();  // Cyrillic М, А, Х
    if (smsUnset() && has(u"SMS Аккумулятор"_s)) r.SMS = cell();
    if (minZero() && has(u"Voice Аккумулятор"_s)) r.Min = cell();
    if (r.Internet == 0 && has(u"GPRS Аккумулятор"_s)) r.Internet = cell();
    // The counter value is read three lines below, between the cell start and "&nbsp;Свободный".
    if (minZero() && has(u"Значение счетчика"_s)) r.Min = GI(3, cellStart, u"&nbsp;Свободный"_s);
    if (minZero() && has(u"Вологда Аккумулятор"_s)) r.Min = cell();

    // --- dates and balance
    if (has(u"истекает менее чем через "_s)) r.JeansExpired = GI(0, u"истекает менее чем через "_s, u" "_s);
    // The balance lifetime comes from the next line up to its first space; the payment-term label
    // only fills it while it is empty.
    if (has(u"Срок жизни баланса:"_s)) r.BeeExpired = GSP(1, none, u" "_s);
    if (r.BeeExpired.isEmpty() && has(u"Срок действия платежа:"_s)) r.BeeExpired = GSP(1, none, u" "_s);
    if (r.Balance.IsZero() && has(u"вашего лицевого счета равен "_s))
        r.Balance = GS(0, u"вашего лицевого счета равен "_s, u" "_s);
    if (r.Balance.IsZero() && has(u"На счету"_s)) r.Balance = GS(1, none, u" "_s);
    const QString creditBalance = u"сумма текущего кредитного баланса составляет "_s;
    if (r.Balance.IsZero() && has(creditBalance)) r.Balance = GS(0, creditBalance, u" "_s);
    const QString debt = u"задолженность вашего лицевого счета равна "_s;
    // The debt amount is negated, so Balance becomes negative.
    if (r.Balance.IsZero() && has(debt)) r.Balance = -GS(0, debt, u" "_s);
    if (r.TurnOff == 0 && has(u"ожидается менее, чем через "_s)) r.TurnOff = GI(0, u"ожидается менее, чем через "_s, u" "_s);
    // Unguarded: a tariffLabel span overwrites the tariff.
    if (has(u"tariffLabel>"_s)) r.TarifPlan = CutBetween(L(0), u"tariffLabel>"_s, u"<"_s);
    if (r.TarifPlan.isEmpty() && has(u"Тарифный план"_s)) {
        r.TarifPlan = GSP(1);
        if (r.TarifPlan.isEmpty()) r.TarifPlan = GSP(2);
    }
    // The byte count of the cell is stored as a plain number.
    if (r.Internet == 0 && has(u"Бесплатных байт в наличии"_s)) r.Internet = Plain(GS(0, cellStart, cellEnd));
    if (minZero() && has(u"мин."_s) && m.CellMinutes.Exec(L(0))) r.Min = IntOf(m.CellMinutes.Match(1));
    if (minZero() && has(u"минут осталось"_s) && m.CellMinutesLeft.Exec(L(0))) r.Min = IntOf(m.CellMinutesLeft.Match(1));
    if (minZero() && has(u"минут"_s) && m.LocalCalls.Exec(L(0))) r.Min = IntOf(m.LocalCalls.Match(1));
    if (minZero() && has(u"Остаток бонуса"_s) && m.BonusMinutes.Exec(L(0))) r.Min = IntOf(m.BonusMinutes.Match(1));
    if (smsUnset() && has(u"sms"_s) && m.SmsLeftColon.Exec(L(0))) r.SMS = IntOf(m.SmsLeftColon.Match(1));
    // Bytes on this line with "Интернет" on the next; the value is converted to kilobytes: 2048
    // gives 2.0.
    if (r.Internet == 0 && has(u"байт"_s) && has(u"Интернет"_s, 1) && m.CellBytes.Exec(L(0)))
        r.Internet = IntOf(m.CellBytes.Match(1)) / 1024.0;
    if (r.SpendBalance.IsZero() && has(u"Израсходовано:"_s) && has(u"руб."_s))
        r.SpendBalance = GS(0, u"Израсходовано:"_s, u"руб."_s);
    const QString charges = u"<SPAN id=ctl00_phContent_lbChargesAmount>"_s;
    if (r.SpendBalance.IsZero() && has(charges)) r.SpendBalance = GS(0, charges, u"</SPAN>"_s);
    // The same label is tried twice. The second block, with the lowercase <strong> form, runs only
    // if the first left the charges at zero.
    if (r.SpendBalance.IsZero() && has(u"Израсходовано по номеру"_s)) {
        r.SpendBalance = GS(1, u"<TD class=right>"_s, u"</TD>"_s);
        if (r.SpendBalance.IsZero()) r.SpendBalance = GS(0, u"<STRONG>"_s, u" "_s);
    }
    if (r.SpendBalance.IsZero() && has(u"Израсходовано по номеру"_s)) {
        r.SpendBalance = GS(1, u"<strong>"_s, u" руб"_s);
        if (r.SpendBalance.IsZero()) r.SpendBalance = GS(0, u"<STRONG>"_s, u" "_s);
    }
    const QString tariffStrong = u"тарифный план: <STRONG>"_s, accountStrong = u"лицевой счет: <STRONG>"_s;
    const QString strongEnd = u"</STRONG>"_s, h3 = u"<H3>"_s, h3End = u"</H3>"_s;
    // GetStringParam2 reads the STRONG forms, and each only fills an empty field.
    if (r.TarifPlan.isEmpty() && has(tariffStrong)) r.TarifPlan = GSP2(0, tariffStrong, strongEnd);
    if (r.LicSchet.isEmpty() && has(accountStrong)) r.LicSchet = GSP2(0, accountStrong, strongEnd);
    if (r.UserName.isEmpty() && has(u"телефон:"_s, 1) && has(h3)) r.UserName = GSP2(0, h3, h3End);
    // First cuts from "баланс: <SPAN" to "</SPAN>", then reads that piece between ">" and "руб".
    if (r.Balance.IsZero() && has(u"баланс: <SPAN"_s))
        r.Balance = GetSingleParam(GSP2(0, u"баланс: <SPAN"_s, u"</SPAN>"_s), u">"_s, u"руб"_s, 0);
    const QString customerBalance = u"Баланс: <SPAN id=customer-info-balance><STRONG>"_s;
    if (r.Balance.IsZero() && has(customerBalance)) r.Balance = MoneyOf(CutBetween(L(0), customerBalance, u" "_s));
    // Overwrites the name from the line after the customer icon.
    if (has(u"customer.gif"_s)) r.UserName = GSP2(1, u"<SPAN class=acc_info><NOBR>"_s, u"</NOBR>"_s);
    if (has(u"<DIV id=customer-info>"_s)) {
        r.UserName = GSP2(1, h3, h3End);
        if (r.UserName.isEmpty()) r.UserName = GSP2(1, h3, h3End);
        r.LicSchet = GSP2(1, accountStrong, strongEnd);
        if (r.LicSchet.isEmpty()) r.LicSchet = GSP2(2, accountStrong, strongEnd);
        r.TarifPlan = GSP2(1, tariffStrong, strongEnd);
        if (r.TarifPlan.isEmpty()) r.TarifPlan = GSP2(2, tariffStrong, strongEnd);
        for (int k : {1, 2}) {
            if (r.Balance.IsZero())
                r.Balance = GS(k, u"баланс: <SPAN class=price id=customer-info-balance>"_s, u"</SPAN>"_s);
            if (r.Balance.IsZero()) r.Balance = GS(k, u"<SPAN class=price id=customer-info-balance>"_s, u" руб"_s);
            if (r.Balance.IsZero()) r.Balance = GS(k, u"<SPAN id=customer-info-balance class=price>"_s, u" руб"_s);
        }
    }
    if (i > 10 && has(u"<SPAN id=customer-info-balance>"_s)) {
        r.UserName = GSP2(-5, h3, h3End);
        if (r.Balance.IsZero()) r.Balance = GS(0, u"<SPAN id=customer-info-balance><STRONG>"_s, u"руб"_s);
        r.LicSchet = GSP2(-1, accountStrong, strongEnd);
        r.TarifPlan = GSP2(-3, tariffStrong, strongEnd);
    }
    // Needs "доступно" in the line and a match of the Available pattern; the number is stored as a
    // plain value.
    if (r.Internet == 0 && has(u"доступно"_s) && m.Available.Exec(L(0)))
        r.Internet = Plain(MoneyOf(m.Available.Match(1)));
}

// A pattern as it reads in a page whose UTF-8 bytes were taken for Windows-1251 letters.
QString AsUtf8Bytes(const QString &pattern) { return FromCp1251(pattern.toUtf8()); }

// The rules on the whole joined text, in their order.
void WholeTextRules(const QString &text, TIssa &r) {
    // g is group 1 of the most recent Exec, so it must be read before the next Exec.
    TPageReader p(text);
    auto g = [&] { return p.Group(1); };
    // The "Накоплено" and "Осталось … мин … на" forms only fill a zero Min, through Whole.
    if (r.Min == 0 && p.Exec(u"(?-s)Накоплено: (.*?) мин"_s)) r.Min = Whole(MoneyOf(g()));
    if (r.Min == 0 && p.Exec(u"(?-s)Осталось\\s*(\\d+) мин.*? на"_s)) r.Min = Whole(MoneyOf(g()));
    // The next two patterns overwrite Min whenever they match, so the second one wins when both
    // do.
    if (p.Exec(u"(?-s)Супер МТС: осталось (\\d+) на МТС"_s)) r.Min = IntOf(g());
    if (p.Exec(u"Осталось: (\\d+) мин на"_s)) r.Min = IntOf(g());
    for (const QString &pattern : {u"(?-s)Звони бесплатно: осталось (\\d+) минут"_s,
                                   u"(?-s)Остаток ежемесячного пакета.*?(\\d+) минут"_s,
                                   u"Остаток ежемесячного пакета минут: (\\d+)"_s})
        if (r.Min == 0 && p.Exec(pattern)) r.Min = IntOf(g());
    // The SMS count treats 5 as unset, as smsUnset does in the line rules.
    if ((r.SMS == 0 || r.SMS == 5) && p.Exec(u"Остаток ежемесячного пакета SMS: (\\d+)"_s)) r.SMS = IntOf(g());
    if (r.Internet == 0 && p.Exec(u"(?-s)Остаток (\\d+) Гb"_s)) r.Internet = FloatOf(g());
    // JSON data of the cabinet pages, its quotes already removed
    if (r.Balance.IsZero() && p.Exec(uR"((?-s)\\balance\\:\\(.*?)\\)"_s)) r.Balance = MoneyOfFloat(g());
    if (r.Balance2.IsZero() && p.Exec(uR"((?-s)\\bonus\\:\\(.*?)\\)"_s)) r.Balance2 = MoneyOfFloat(g());
    // Name and tariff overwrite earlier values and go through Utf8PageToText.
    if (p.Exec(uR"((?-s)\\displayName\\:\\(.*?)\\)"_s)) r.UserName = Utf8PageToText(g());
    if (p.Exec(uR"((?-s)\\businessCategory\\:\\(.*?)\\)"_s)) r.TarifPlan = Utf8PageToText(g());
    // The account number runs to the next "," or "}" of its data (a group that may end
    // anywhere would always be empty).
    if (r.LicSchet.isEmpty() && p.Exec(u"(?-s)PersonalAccountNumber:([^,}\\r\\n]*)"_s)) r.LicSchet = TrimCtl(g());
    if (r.Internet == 0 && p.Exec(u"(?-s)initialTrafficModel.*?Available:(\\d+)"_s)) r.Internet = IntOf(g());
    for (const QString &pattern : {u"(?-s)>Onliner МТС: (\\d+).*?мин"_s, u"(?-s)>Осталось: (\\d+) бесплатных минут"_s})
        if (r.Min == 0 && p.Exec(pattern)) r.Min = IntOf(g());
    if (r.Internet == 0 && p.Exec(u"(?-s)>Onliner Internet: (\\d+)"_s)) r.Internet = IntOf(g());
    // The option volume is divided by 1024: 5120 gives 5.
    if (r.Internet == 0 && p.Exec(u"optionAvailable:(\\d+)"_s)) r.Internet = IntOf(g()) / 1024;
    const QString accountState = u"(?-s)Состояние счета.*?>.*?>(.*?)<"_s;
    // accountState is tried here after the SPAN form, and again below in its Windows-1251-misread
    // form.
    for (const QString &pattern : {u"(?-s)Баланс: <SPAN><B>(.*?)</B> руб"_s, accountState})
        if (r.Balance.IsZero() && p.Exec(pattern)) r.Balance = MoneyOfFloat(g());
    if (r.Balance2.IsZero() && p.Exec(u"(?-s)Как потратить бонусы \\?.*?>(.*?)<"_s)) r.Balance2 = MoneyOfFloat(g());
    // The plain pattern is tried first and the AsUtf8Bytes form second, both only while Balance is
    // zero.
    for (const QString &pattern : {accountState, AsUtf8Bytes(accountState)})
        if (r.Balance.IsZero() && p.Exec(pattern)) r.Balance = MoneyOfFloat(g());
    // The bonus-points phrase is matched only in its misread-byte form.
    if (r.Balance2.IsZero() && p.Exec(AsUtf8Bytes(u"(?-s)_parent.*?>(\\d+).*?баллов"_s))) r.Balance2 = MoneyOf(g());
    if (r.Balance.IsZero() && p.Exec(u"dop_info g-red.*?>([\\d|,]+)&nbsp;"_s)) r.Balance = MoneyOf(g());
    if (r.Balance2.IsZero() && p.Exec(u">(\\d+)&nbsp;баллов<"_s)) r.Balance2 = MoneyOf(g());
    for (const QString &pattern : {u"Остаток:\\s+(\\d+)\\s+мин"_s, u">Остаток.*?(\\d+) минут"_s})
        if (r.Min == 0 && p.Exec(pattern)) r.Min = IntOf(g());
    if (r.SMS == 0 && p.Exec(u"Остаток.*?SMS:\\s+(\\d+)\\s+смс"_s)) r.SMS = IntOf(g());
    // If the first "N sms" match gives 0, Next moves to the following match and reads that.
    if (r.SMS == 0 && p.Exec(u">Остаток.*?(\\d+) sms"_s)) {
        r.SMS = IntOf(g());
        if (r.SMS == 0 && p.Next()) r.SMS = IntOf(g());
    }
}

// Last fallbacks on lowercase tags: name from <h3>, tariff and account from <strong>, each only
// while empty.
void ClosingFallbacks(const QString &text, TIssa &r) {
    TPageReader p(text);
    if (r.UserName.isEmpty()) r.UserName = p.Text(u"<h3>(.*?)</h3>"_s);
    if (r.TarifPlan.isEmpty()) r.TarifPlan = p.Text(u"Тарифный план: <strong>(.*?)</strong>"_s);
    if (r.LicSchet.isEmpty()) r.LicSchet = p.Text(u"Лицевой счет: <strong>(.*?)</strong>"_s);
}

// Removes every double quote, so the patterns can write attribute values bare; class="last" reads
// class=last.
QStringList WithoutQuotes(const QStringList &pages) {
    QStringList out;
    out.reserve(pages.size());
    for (const QString &p : pages) out << QString(p).remove(u'"');
    return out;
}

}  // namespace

// A zero sum gives "[all]". Otherwise it gives the grouped sum with two decimals and "[paid/all]",
// with all padded to two digits, so 2 paid of 7 reads "[2/07]".
QString MtsServicesSummary(Money sum, int paid, int all) {
    if (sum.IsZero()) return u"[%1]"_s.arg(all);
    return u"%1 [%2/%3]"_s.arg(GroupThousands(sum.ToString(2))).arg(paid).arg(all, 2, 10, QLatin1Char('0'));
}

// Each line holding the info-icon span is one service row. The name is on that line and the date
// on the next. The cost is on the line two below, with fallbacks that end on the line five below.
// Unnamed rows still count in the totals but are left out of the list. With no named row, the
// record is left unchanged.
void ParseServices_Mts(const QStringList &pages, TIssa &r) {
    Log(u"Парсинг услуг"_s);
    const TMtsLines s(ConcatPages(WithoutQuotes(pages)));
    const QString marker = u"<SPAN class=info-icon"_s, none;
    QStringList lines;
    Money sum;
    int paid = 0, all = 0;
    for (int i = 0; i < s.Count(); ++i) {
        if (!s.Has(i, marker)) continue;
        const QString name = CutBetween(CutBetween(s.Line(i), marker, u"<"_s), u">"_s, u"<"_s);
        QString date = CutBetween(s.Line(i + 1), u">"_s, u"<"_s);
        if (date.isEmpty()) date = CutBetween(s.Line(i + 1), u"<SPAN>"_s, u"</SPAN>"_s);
        QString costText = CutBetween(s.Line(i + 2), u">"_s, u"<"_s);
        if (costText.isEmpty())
            costText = GetStringParam(GetStringParam(s.Line(i + 2), u"</A>"_s, u"<"_s), none, u" "_s);
        if (costText.isEmpty()) costText = GetStringParam(GetStringParam(s.Line(i + 2), none, none), none, u" "_s);
        if (costText.isEmpty()) costText = GetStringParam(GetStringParam(s.Line(i + 5), none, none), none, u"/"_s);
        // Before parsing, the decimal comma becomes a dot and the non-breaking spaces are dropped:
        // "1&nbsp;200,50" becomes "1200.50".
        costText.replace(u',', u'.');
        costText.remove(u"&nbsp;"_s);
        const Money cost = MoneyOfFloat(costText);
        // all counts every row; paid counts only rows whose cost is non-zero.
        ++all;
        if (!cost.IsZero()) ++paid;
        sum += cost;
        if (!name.isEmpty()) lines << ServiceLineMts(name, date, ShortCost(cost.ToDouble()));
    }
    if (lines.isEmpty()) return;
    r.UslugiOn = MtsServicesSummary(sum, paid, all);
    r.UslugiOnText = ServicesListText(u"MTS"_s, lines);
}

void ParseBalans_Mts(const QStringList &pagesIn, const QString &pageUrl, TIssa &r) {
    const QStringList pages = pagesIn;  // the record's own page list may be passed in
    RunParser(u"BalanceParser_Mts"_s, u"ParseBalans_Mts"_s, r, TResetMode::Reset, [&] {
        Log(u"Начинаем парсинг МТС: ЛК и ИП"_s);
        // Only product-view page URLs make the services summary.
        if (PosText(u"product-view.aspx"_s, pageUrl) > 0 || PosText(u"product-2-view.aspx"_s, pageUrl) > 0)
            ParseServices_Mts(pages, r);
        QString joined = JoinPages(WithoutQuotes(pages));
        // Adds TLineScan::Padding blank lines; the loop below stops before them.
        for (int k = 0; k < TLineScan::Padding; ++k) joined += u"\r\n"_s;
        // Any "у.е." in the text sets the currency to dollars; otherwise it is roubles.
        r.Currenc = PosText(u"у.е."_s, joined) > 0 ? u"Доллары"_s : u"Рубли"_s;
        Log(u"Входим в цикл построчного разобра документа"_s);
        const TMtsLines s(joined);
        TLineMatchers matchers;
        // the padding lines only serve look-ahead
        const int last = s.Count() - TLineScan::Padding;
        // The line rules run before the whole-text rules, so guarded whole-text rules only fill
        // gaps left by the lines.
        for (int i = 0; i < last; ++i) LineRules(s, i, pageUrl, matchers, r);
        Log(u"Закончили цикл построчного перебора документа"_s);
        Log(u"Работаем через регулярки со всем документом вне цикла"_s);
        WholeTextRules(joined, r);
        // A name holding "validation" is cleared, so the <h3> fallback can fill it.
        if (PosText(u"validation"_s, r.UserName) > 0) r.UserName.clear();
        ClosingFallbacks(joined, r);
        Log(u"Закончили парсинг документа"_s);
    });
}
