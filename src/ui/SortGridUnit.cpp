/*
 * Orders grid cell texts. A text that reads as a plain number compares numerically; otherwise a
 * day-month-year date or a time compares by day count; anything else compares by case-folded
 * character weights. MakeSortKey parses once and CompareKeys reuses the parsed values, while
 * Compare parses on every call. TSortState keeps a sort direction per column and the current sort
 * column.
 */
#include "SortGridUnit.h"
#include "Errors.h"
#include "MyTypes.h"
#include <QDate>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Sort weight of one character: case folded for Latin and Cyrillic letters; "ё" sits between
// "е" and "ж", everything else keeps its code order.
inline quint32 CharWeight(QChar c) {
    // The weight is the code shifted left by one, so "ё" takes the odd slot: "е" is 0x86A, "ё" is
    // 0x86B and "ж" is 0x86C.
    char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
    else if (u >= 0x0410 && u <= 0x042F) u = char16_t(u + 32);  // А..Я
    else if (u == 0x0401) u = 0x0451;                             // Ё
    if (u == 0x0451) return (quint32(0x0435) << 1) | 1u;          // ё right after е
    return quint32(u) << 1;
}

inline int Sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Reads up to maxLen digits at pos; false when none.
bool ReadDigits(QStringView s, qsizetype &pos, int minLen, int maxLen, int &value) {
    int n = 0;
    value = 0;
    // Only ASCII digits count. pos still advances past the digits read even when there are fewer
    // than minLen.
    while (pos < s.size() && n < maxLen && s[pos].isDigit() && s[pos].unicode() < 128) {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++n;
    }
    return n >= minLen;
}

bool ReadTime(QStringView s, qsizetype &pos, double &fraction) {
    int h = 0, n = 0, sec = 0;
    if (!ReadDigits(s, pos, 1, 2, h)) return false;
    if (pos >= s.size() || s[pos] != u':') return false;
    ++pos;
    if (!ReadDigits(s, pos, 2, 2, n)) return false;
    if (pos < s.size() && s[pos] == u':') {
        ++pos;
        if (!ReadDigits(s, pos, 2, 2, sec)) return false;
    }
    if (h > 23 || n > 59 || sec > 59) return false;
    // A fraction of a day: 12:30 gives 45000/86400 ≈ 0.5208.
    fraction = (h * 3600 + n * 60 + sec) / 86400.0;
    return true;
}

}  // namespace

bool SortTextToNumber(const QString &text, double &value) {
    QString t = text;
    // No-break thousands separators are dropped, so "1 234.5" reads as 1234.5; an ordinary inner
    // space fails the character check.
    t.remove(QChar(0xA0));
    t = t.trimmed();
    if (t.isEmpty()) return false;
    for (QChar c : t) {  // digits, sign, point and exponent only ("inf", "nan" are no numbers)
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'+' || u == u'e' || u == u'E'))
            return false;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    // A value equal to NotSetF is not treated as a number.
    if (!ok || !std::isfinite(d) || d == NotSetF) return false;
    value = d;
    return true;
}

bool SortTextToDate(const QString &text, double &value) {
    const QString trimmed = text.trimmed();
    const QStringView s(trimmed);
    if (s.isEmpty()) return false;
    qsizetype pos = 0;
    double fraction = 0;
    // A time alone.
    {
        qsizetype p = 0;
        double f = 0;
        if (ReadTime(s, p, f) && p == s.size()) {
            value = f;
            return true;
        }
    }
    int d = 0, m = 0, y = 0;
    // Day and month take one or two digits and the year exactly four, each separated by ".".
    if (!ReadDigits(s, pos, 1, 2, d) || pos >= s.size() || s[pos] != u'.') return false;
    ++pos;
    if (!ReadDigits(s, pos, 1, 2, m) || pos >= s.size() || s[pos] != u'.') return false;
    ++pos;
    if (!ReadDigits(s, pos, 4, 4, y)) return false;
    const QDate date(y, m, d);
    // Impossible dates such as 31.02.2020 are rejected.
    if (!date.isValid()) return false;
    if (pos < s.size()) {
        if (s[pos] != u' ') return false;
        while (pos < s.size() && s[pos] == u' ') ++pos;
        if (!ReadTime(s, pos, fraction) || pos != s.size()) return false;
    }
    // Ordered by time: the fraction is added also before 1900.
    value = double(QDate(1899, 12, 30).daysTo(date)) + fraction;
    if (value == NotSetF) return false;
    return true;
}

// Fails unless both texts parse as numbers; result is -1, 0 or 1.
bool MyCompareNumber(const QString &a, const QString &b, int &result) {
    return Guarded(u"SortGridUnit.MyCompareNumber"_s, [&] {
        double x = 0, y = 0;
        if (!SortTextToNumber(a, x) || !SortTextToNumber(b, y)) return false;
        result = Sign(x - y);
        return true;
    });
}

bool MyCompareDate(const QString &a, const QString &b, int &result) {
    return Guarded(u"SortGridUnit.MyCompareDate"_s, [&] {
        double x = 0, y = 0;
        if (!SortTextToDate(a, x) || !SortTextToDate(b, y)) return false;
        result = Sign(x - y);
        return true;
    });
}

// The first differing weight decides; otherwise the shorter text comes first, so "Ab" sorts before
// "abc".
int MyCompareText(const QString &a, const QString &b) {
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.constData(), *pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 wa = CharWeight(pa[i]), wb = CharWeight(pb[i]);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

TSortKey MakeSortKey(const QString &text) {
    TSortKey k;
    k.Text = text;
    k.IsNumber = SortTextToNumber(text, k.Number);
    // A number never reads as a date (a date needs two points or a colon).
    if (!k.IsNumber) k.IsDate = SortTextToDate(text, k.Date);
    return k;
}

// A number and a date, or any mixed pair, fall back to text: "10" vs "9" gives 1, but "10" vs
// "abc" compares by text.
int CompareKeys(const TSortKey &a, const TSortKey &b) {
    if (a.IsNumber && b.IsNumber) return Sign(a.Number - b.Number);
    if (a.IsDate && b.IsDate) return Sign(a.Date - b.Date);
    return MyCompareText(a.Text, b.Text);
}

// Tries numbers, then dates, then text, parsing both texts on each call.
int Compare(const QString &a, const QString &b) {
    return Guarded(u"SortGridUnit.Compare"_s, [&] {
        int r = 0;
        if (MyCompareNumber(a, b, r)) return r;
        if (MyCompareDate(a, b, r)) return r;
        return MyCompareText(a, b);
    });
}

int CompareAsc(const QString &a, const QString &b) {
    return Guarded(u"SortGridUnit.CompareAsc"_s, [&] { return Compare(a, b); });
}

int CompareDesc(const QString &a, const QString &b) {
    return Guarded(u"SortGridUnit.CompareDesc"_s, [&] { return -Compare(a, b); });
}

// Example: with width 100, x 5 is too close to the left edge and gives false, while x 50 on row 0
// gives true.
bool IsHeaderArea(int row, int xInCell, int cellWidth) {
    return row == 0 && xInCell >= 10 && cellWidth - xInCell >= 10;
}

void TSortState::Set_ColCount(int n) {
    // At least one column is kept, and new columns take TColProperty's default direction.
    if (n <= 0) n = 1;
    while (m_props.size() > n) m_props.removeLast();
    while (m_props.size() < n) m_props.append(TColProperty{});
    // A sort column beyond the new count is cleared.
    if (m_sortColumn >= n) m_sortColumn = -1;
}

void TSortState::SetSortDirectionForAllColumns(quint8 d) {
    for (TColProperty &p : m_props) p.SortDirection = d;
}

quint8 TSortState::SortDirection(int col) const {
    return col >= 0 && col < m_props.size() ? m_props[col].SortDirection : 0;
}

void TSortState::SetSortDirection(int col, quint8 d) {
    if (col >= 0 && col < m_props.size()) m_props[col].SortDirection = d;
}

// Every column is set to 1, then the clicked one toggles from its previous value: a column that
// was 0 becomes 1, and any other becomes 0. Returns the new direction, or -1 for a bad index.
int TSortState::HeaderClicked(int col) {
    if (col < 0 || col >= m_props.size()) return -1;
    const quint8 was = m_props[col].SortDirection;
    SetSortDirectionForAllColumns(1);
    m_props[col].SortDirection = was == 0 ? 1 : 0;
    m_sortColumn = col;
    return m_props[col].SortDirection;
}
