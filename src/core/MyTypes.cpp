/*
 * Implements the shared value helpers: ties-to-even rounding for doubles and for integer division,
 * Money conversions to and from double and decimal text, day-count date-times against a 30.12.1899
 * epoch, a replaceable clock and the phone arrays, which are created on first use.
 * Money::FromDouble rounds through RoundHalfEven and Money::ToString through DivRoundHalfEven.
 * Now() reads whichever clock SetClock last installed and falls back to the system clock.
 */
#include "MyTypes.h"
#include <QElapsedTimer>
#include <cfenv>
#include <cmath>
#include <limits>

double RoundHalfEven(double d) {
    // nearbyint follows the current rounding mode, which is to-nearest-even by default.
    const int old = std::fegetround();
    // The rounding mode is process-wide, so it is switched only when it differs and is restored
    // afterwards, leaving the caller's mode as it was.
    if (old != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(d);
    if (old != FE_TONEAREST) std::fesetround(old);
    return r;
}

qint64 DivRoundHalfEven(qint64 num, qint64 den) {
    // A zero divisor gives 0 rather than a division trap.
    if (den == 0) return 0;
    // A positive divisor keeps the remainder test below simple: 7 / -2 becomes -7 / 2.
    if (den < 0) { num = -num; den = -den; }
    qint64 q = num / den;
    qint64 r = num % den;
    // C++ division truncates toward zero, so -7 / 2 gives q = -3, r = -1; the step turns this into
    // q = -4, r = 1.
    if (r < 0) { q -= 1; r += den; }  // floor division: 0 <= r < den
    const qint64 twice = 2 * r;
    // For -7 / 2, twice = 2 equals den and q = -4 is even, so -3.5 stays -4; for 5 / 2, q = 2 is
    // even, so 2.5 gives 2.
    if (twice > den || (twice == den && (q & 1))) q += 1;
    return q;
}

Money Money::FromDouble(double d) {
    if (!std::isfinite(d)) return Money();
    const double scaled = RoundHalfEven(d * 10000.0);
    // The limit lies just under the largest qint64 (about 9.22e18), so the cast below stays in
    // range; anything beyond it saturates.
    constexpr double lim = 9.2e18;
    if (scaled >= lim) return FromRaw(std::numeric_limits<qint64>::max());
    if (scaled <= -lim) return FromRaw(std::numeric_limits<qint64>::min());
    return FromRaw(qint64(scaled));
}

bool Money::TryParse(const QString &text, Money &out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    int i = 0;
    bool neg = false;
    if (t[i] == u'-' || t[i] == u'+') { neg = t[i] == u'-'; ++i; }
    qint64 whole = 0;
    int intDigits = 0;
    // Only ASCII digits count, because isDigit also accepts digits from other scripts.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        if (whole > 900000000000000LL) return false;
        whole = whole * 10 + (t[i].unicode() - '0');
        ++i; ++intDigits;
    }
    qint64 frac = 0;
    int fracDigits = 0;
    bool roundUp = false, sticky = false, exactHalf = false;
    if (i < t.size() && (t[i] == u'.' || t[i] == u',')) {
        ++i;
        int extra = 0;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            const int dgt = t[i].unicode() - '0';
            // The first four fraction digits are kept; the fifth decides the rounding (above 5
            // rounds up, exactly 5 is a tie), and any later non-zero digit breaks a tie upward:
            // "0.123451" rounds up to 1235.
            if (fracDigits < 4) { frac = frac * 10 + dgt; ++fracDigits; }
            else {
                if (extra == 0) { roundUp = dgt > 5; exactHalf = dgt == 5; }
                else if (dgt != 0) sticky = true;
                ++extra;
            }
            ++i;
        }
        // A lone separator such as "." or "-," has no digits and is rejected.
        if (intDigits == 0 && fracDigits == 0) return false;
        if (exactHalf && sticky) roundUp = true;
    } else if (intDigits == 0) {
        return false;
    }
    // Any leftover character, such as a second separator or a letter, rejects the whole text.
    if (i != t.size()) return false;
    // Pads to four decimals: ".5" gives frac 5000.
    while (fracDigits < 4) { frac *= 10; ++fracDigits; }
    qint64 raw = whole * 10000 + frac;
    // Rounding is applied to the magnitude before the sign, so ties round the same for both signs:
    // "0.12345" gives raw 1234 (even, kept), "-0.12355" gives -1236.
    if (roundUp || (exactHalf && !sticky && (raw & 1))) raw += 1;
    out = FromRaw(neg ? -raw : raw);
    return true;
}

QString Money::ToString(int decimals) const {
    decimals = qBound(0, decimals, 4);
    static const qint64 pow10[] = {1, 10, 100, 1000, 10000};
    const qint64 div = pow10[4 - decimals];
    // Example: v = 123456 (12.3456) with 2 decimals gives div 100 and q = 1235, printed as
    // "12.35".
    const qint64 q = DivRoundHalfEven(v, div);  // amount in units of 10^-decimals
    const bool neg = q < 0;
    // Negating q + 1 first avoids overflow when q is the smallest qint64.
    const quint64 a = neg ? quint64(-(q + 1)) + 1 : quint64(q);
    const quint64 scale = quint64(pow10[decimals]);
    QString s = QString::number(a / scale);
    if (decimals > 0)
        s += u'.' + QString::number(a % scale).rightJustified(decimals, u'0');
    // The sign is taken from the rounded q, so a value that rounds to zero prints without a minus.
    return neg ? u'-' + s : s;
}

static const QDateTime &Epoch() {
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0));
    return e;
}

TDateTime EncodeDate(int year, int month, int day) {
    return double(Epoch().date().daysTo(QDate(year, month, day)));
}

TDateTime EncodeDateTime(int year, int month, int day, int h, int n, int s, int ms) {
    // The time is milliseconds over 86 400 000 per day: 12:00 adds 0.5.
    return EncodeDate(year, month, day) + (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
}

TDateTime DateTimeFromQt(const QDateTime &dt) {
    if (!dt.isValid()) return 0;
    const double days = double(Epoch().date().daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days + frac;
}

QDateTime DateTimeToQt(TDateTime t) {
    if (!std::isfinite(t)) return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // Negative values: the date part counts back, the fraction still adds time of day.
    double days = std::trunc(t);
    // Example: -1.25 gives days -1 and frac 0.25, which is 29.12.1899 06:00.
    double frac = std::fabs(t - days);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    // Rounding can reach a whole day, as with a fraction of 0.9999999999; that day is carried away
    // from zero.
    if (ms >= 86400000) { ms -= 86400000; days += t < 0 ? -1 : 1; }
    QDate d = Epoch().date().addDays(qint64(days));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {
class SystemClock : public IClock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    quint64 TickMs() const override { return quint64(m_timer.elapsed()); }
private:
    QElapsedTimer m_timer;
};
IClock *g_clock = nullptr;
}  // namespace

IClock &Clock() {
    static SystemClock sys;
    // An installed clock takes precedence; the system clock is still built on the first call.
    return g_clock ? *g_clock : sys;
}

void SetClock(IClock *clock) { g_clock = clock; }

TDateTime Now() { return DateTimeFromQt(Clock().Now()); }

TPhoneArrays &Phones() {
    // Allocated once and never freed, so the arrays stay reachable even from code that runs during
    // static destruction.
    static auto *arrays = new TPhoneArrays();
    return *arrays;
}

void ResetPhoneArrays() {
    TPhoneArrays &a = Phones();
    for (auto &r : a.Issa) r = TIssa();
    for (auto &p : a.PhonePointers) p = TPhonePointer();
}
