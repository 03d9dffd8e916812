/*
 * Turns HTML pages into plain text and cuts figures out of them. RemoveTags strips one comment,
 * the lead-in and the tags, then HtmlToStr decodes five entities. GetStringParam searches the
 * stripped or the raw text between two markers, ignoring case through LowerText, which keeps
 * lengths so that found positions index the original. GetSingleParam and GetIntegerParam pass that
 * cut to the number readers, which share NumberCore's strict form. The time converters read texts
 * such as "1:02:03" into minutes and seconds and never raise.
 */
#include "BalanceParser_Common.h"
#include "Errors.h"
#include <cmath>
#include <limits>

namespace {

// Only '0'..'9' pass; other Unicode digits, such as full-width ones, are not numbers here.
bool IsAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Checks the text-number form and returns the number without its blanks.
bool NumberCore(const QString &text, QString &core, bool &hasExponent) {
    // Only U+0020 counts as a blank; a leading tab or no-break space makes the text fail.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    // The core starts after the leading blanks, so "  -1.5e3 " yields "-1.5e3" with hasExponent
    // true.
    const qsizetype begin = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    int digits = 0;
    bool point = false;
    // Digits with at most one point, anywhere: ".5" and "5." pass, while in "1.2.3" the second
    // point ends the loop and the trailing check refuses the text.
    while (i < n) {
        if (IsAsciiDigit(text[i])) ++digits;
        else if (text[i] == u'.' && !point) point = true;
        else break;
        ++i;
    }
    // A sign or point alone has no digit and fails; hasExponent is left untouched on this path, so
    // callers initialise it.
    if (digits == 0) return false;
    hasExponent = false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        int expDigits = 0;
        while (i < n && IsAsciiDigit(text[i])) { ++i; ++expDigits; }
        // An "e" without digits, as in "1e" or "1e+", fails the whole text instead of being read
        // as "1".
        if (expDigits == 0) return false;
        hasExponent = true;
    }
    const qsizetype end = i;
    while (i < n && text[i] == u' ') ++i;
    // Anything after the trailing blanks, e.g. "12abc", refuses the text.
    if (i != n) return false;
    core = text.mid(begin, end - begin);
    return true;
}

}  // namespace

bool TextToFloat(const QString &text, double &out) {
    QString core;
    bool exp = false;
    if (!NumberCore(text, core, exp)) return false;
    bool ok = false;
    const double d = core.toDouble(&ok);
    // An exponent too large for a double, such as "1e999", is refused by one of these checks; out
    // keeps its old value on every failure.
    if (!ok || !std::isfinite(d)) return false;
    out = d;
    return true;
}

double StrToFloatDef(const QString &text, double def) {
    double d = 0;
    return TextToFloat(text, d) ? d : def;
}

// Unlike NumberCore there is no point, no exponent and no trailing blank; an empty or sign-only
// text has no digits and fails.
bool TextToInt(const QString &text, qint32 &out) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool neg = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) { neg = text[i] == u'-'; ++i; }
    qint64 v = 0;
    int digits = 0;
    // A '$' after the optional sign switches to hexadecimal digits of either letter case.
    if (i < n && text[i] == u'$') {
        ++i;
        for (; i < n; ++i) {
            const int h = IsAsciiDigit(text[i]) ? text[i].unicode() - u'0'
                        : (text[i].unicode() >= u'a' && text[i].unicode() <= u'f') ? text[i].unicode() - u'a' + 10
                        : (text[i].unicode() >= u'A' && text[i].unicode() <= u'F') ? text[i].unicode() - u'A' + 10
                        : -1;
            if (h < 0) return false;
            v = v * 16 + h;
            // Checked as each digit arrives, so "$100000000" fails before v can grow further.
            if (v > 0xFFFFFFFFLL) return false;
            ++digits;
        }
        if (digits == 0) return false;
        // Hexadecimal spells the 32 bits as they are.
        qint32 r = qint32(quint32(v));
        // Negation runs in unsigned arithmetic to avoid signed overflow: "$FFFFFFFF" gives -1,
        // "-$FFFFFFFF" gives 1 and "$80000000" gives the 32-bit minimum.
        out = neg ? qint32(0u - quint32(r)) : r;
        return true;
    }
    for (; i < n; ++i) {
        if (!IsAsciiDigit(text[i])) return false;
        v = v * 10 + (text[i].unicode() - u'0');
        // The limit is 2147483648 so that "-2147483648" gets through; the range check after the
        // sign then refuses "+2147483648".
        if (v > 2147483648LL) return false;
        ++digits;
    }
    if (digits == 0) return false;
    if (neg) v = -v;
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min()) return false;
    out = qint32(v);
    return true;
}

qint32 StrToIntDef(const QString &text, qint32 def) {
    qint32 v = 0;
    return TextToInt(text, v) ? v : def;
}

bool TextToMoney(const QString &text, Money &out) {
    QString core;
    bool exp = false;
    if (!NumberCore(text, core, exp)) return false;
    if (!exp && Money::TryParse(core, out)) return true;
    bool ok = false;
    const double d = core.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    out = Money::FromDouble(d);
    return true;
}

QString TrimCtl(const QString &text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 32) ++b;
    while (e > b && text[e - 1].unicode() <= 32) --e;
    // Returns the argument itself when neither end needs trimming; tabs, CR and LF are cut like
    // blanks.
    if (b == 0 && e == text.size()) return text;
    return text.mid(b, e - b);
}

QString LowerText(const QString &text) {
    QString r = text;
    QChar *p = r.data();
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = p[i];
        // Surrogate halves and any lower case outside the basic plane are left as they are, so the
        // result has exactly the input's length and positions found in it apply to the original.
        if (c.isSurrogate()) continue;
        const char32_t l = QChar::toLower(c.unicode());
        if (l <= 0xFFFF) p[i] = QChar(char16_t(l));
    }
    return r;
}

qsizetype IndexOfText(const QString &sub, const QString &text, qsizetype from) {
    // Guards the empty marker, which plain indexOf would report at from; both sides are lowered
    // anew on every call.
    if (sub.isEmpty()) return -1;
    return LowerText(text).indexOf(LowerText(sub), from);
}

// --- BalanceParser_Common ------------------------------------------------------------

QString HtmlToStr(const QString &text) {
    return Guarded(QStringLiteral("BalanceParser_Common.HtmlToStr"), [&] {
        QString r = text;
        r.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "), Qt::CaseInsensitive);
        r.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
        r.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
        // "&amp;" is decoded last so that "&amp;lt;" ends as the text "&lt;" rather than "<".
        r.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
        r.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
        return r;
    });
}

QString RemoveTags(const QString &text) {
    return Guarded(QStringLiteral("BalanceParser_Common.RemoveTags"), [&] {
        QString s = text;
        // 1. the first comment only; an unclosed one runs to the end of the text
        const qsizetype open = s.indexOf(QStringLiteral("<!--"));
        // Example: in "a<!--x-->b" open is 1 and close 6, so count is 7 - 2 + 3 = 8 and exactly
        // "<!--x-->" goes. "-->" is searched from the start, and one standing before "<!--" gives
        // a count of 0 or less, removing nothing.
        if (open >= 0) {
            const qsizetype close = s.indexOf(QStringLiteral("-->"));
            // 1-based: count = pos("-->") (or the length) - pos("<!--") + 3
            const qsizetype closePos1 = close >= 0 ? close + 1 : s.size();
            const qsizetype count = closePos1 - (open + 1) + 3;
            if (count > 0) s.remove(open, count);
        }
        // 2. whatever stands before the first tag is dropped
        const qsizetype first = s.indexOf(u'<');
        // Example: "Total <b>5</b>" becomes "<b>5</b>" here and finally "5"; a text with no "<" is
        // kept whole.
        if (first > 0) s.remove(0, first);
        // 3. remove "<...>" while the first "<" comes before the first ">"; the text before a
        // removed tag never holds either sign, so one pass from left to right does it
        QString out;
        out.reserve(s.size());
        qsizetype i = 0;
        while (true) {
            const qsizetype a = s.indexOf(u'<', i);
            // The '>' is searched from i, not from a: in "1 > 0 <i>" it precedes the '<', so the
            // loop stops and that rest is kept as written, as is everything after an unclosed '<'.
            const qsizetype b = a >= 0 ? s.indexOf(u'>', i) : -1;
            if (a < 0 || b < 0 || a > b) {
                out += QStringView(s).mid(i);
                break;
            }
            out += QStringView(s).mid(i, a - i);
            i = b + 1;
        }
        // 4.
        return TrimCtl(HtmlToStr(out));
    });
}

bool IsTagMarker(const QString &marker) {
    const QString t = TrimCtl(marker);
    // Trimmed first, so " <td> " counts as a tag marker while "<b>x" does not.
    return !t.isEmpty() && t.startsWith(u'<') && t.endsWith(u'>');
}

namespace {

QString GetStringParamImpl(const QString &text, const QString &start, const QString &end,
                           const QString &def, bool needMarker) {
    // A tag marker has to be sought in the raw HTML; text markers are sought in the stripped text,
    // where tags cannot split them.
    QString s = (IsTagMarker(start) || IsTagMarker(end)) ? text : RemoveTags(text);
    bool found = false;
    const qsizetype p = IndexOfText(start, s);
    if (p >= 0) {
        // The position comes from a lowered copy but is valid in s because LowerText keeps
        // lengths; the end marker is then sought only after the start marker.
        s.remove(0, p + start.size());
        found = true;
    }
    const qsizetype e = IndexOfText(end, s);
    if (e >= 0) {
        s.truncate(e);
        found = true;
    }
    // A missing start keeps the text from its beginning and a missing end keeps it to its end;
    // only GetStringParam2 turns the case where neither is found into def.
    if (needMarker && !found) return def;
    const QString r = TrimCtl(RemoveTags(s));
    // Example: start "Баланс:" and end "руб" on "Баланс: 12,50 руб" yield "12,50"; an empty cut
    // yields def.
    return r.isEmpty() ? def : r;
}

}  // namespace

QString GetStringParam(const QString &text, const QString &start, const QString &end, const QString &def) {
    return Guarded(QStringLiteral("BalanceParser_Common.GetStringParam"),
                   [&] { return GetStringParamImpl(text, start, end, def, false); });
}

QString GetStringParam2(const QString &text, const QString &start, const QString &end, const QString &def) {
    return Guarded(QStringLiteral("BalanceParser_Common.GetStringParam2"),
                   [&] { return GetStringParamImpl(text, start, end, def, true); });
}

Money GetSingleParam(const QString &text, const QString &start, const QString &end, double def) {
    return Guarded(QStringLiteral("BalanceParser_Common.GetSingleParam"), [&] {
        // Example: "1 234,56$" becomes "1234.56" and then 1234.56. The default also goes through
        // Money::FromDouble, so callers detect it by comparing with Money::FromDouble(def). The
        // no-break space is removed here because TrimCtl keeps it.
        QString s = GetStringParam(text, start, end);
        s.replace(u',', u'.');
        s.remove(u'$');
        s.remove(u' ');
        s.remove(QChar(0xA0));
        return Money::FromDouble(StrToFloatDef(s, def));
    });
}

qint32 GetIntegerParam(const QString &text, const QString &start, const QString &end, qint32 def) {
    // No blanks or separators are cleaned here: "1 000" is not a number and gives def.
    return Guarded(QStringLiteral("BalanceParser_Common.GetIntegerParam"),
                   [&] { return StrToIntDef(GetStringParam(text, start, end), def); });
}

void SplitSeconds(qint32 seconds, qint32 &minutes, qint32 &secondsLeft) {
    // Division truncates toward zero, so -61 gives -1 minutes and -1 seconds.
    minutes = seconds / 60;
    secondsLeft = seconds % 60;
}

// --- converters ----------------------------------------------------------------------

int PosText(const QString &sub, const QString &text) {
    // The -1 for absent or empty sub becomes 0, so the result is 1-based with 0 meaning not found.
    return int(IndexOfText(sub, text) + 1);
}

QString CutBetween(const QString &text, const QString &start, const QString &end, const QString &def) {
    QString s = text;
    const int p = PosText(start, s);
    // an absent marker still takes its own length off the front
    s.remove(0, (p > 0 ? p : 1) + start.size() - 1);
    const int e = PosText(end, s);
    if (e > 0) s.truncate(e - 1);
    s = TrimCtl(s);
    return s.isEmpty() ? def : s;
}

Money StrToMoneyDef(const QString &text, Money def) {
    QString s = text;
    s.replace(u',', u'.');
    // Unlike CustomNumber and GetSingleParam, a no-break space is not removed, and it fails the
    // conversion.
    s.remove(u' ');
    Money m;
    return TextToMoney(s, m) ? m : def;
}

namespace {
// Keeps the low 32 bits, so an oversized total wraps in two's complement instead of overflowing a
// signed type.
qint32 Wrap32(qint64 v) { return qint32(quint32(quint64(v))); }
}  // namespace

void ParseHmsToMinutes(const QString &text, qint32 &minutes, qint32 &seconds) {
    QString s;
    // Every character but digits and ':' is dropped, so "1h 02:03" reads as "102:03", giving 102
    // minutes and 3 seconds.
    for (QChar c : text)
        if (IsAsciiDigit(c) || c == u':') s += c;
    QStringList parts = s.split(u':');
    while (parts.size() < 3) parts.prepend(QStringLiteral("00"));
    minutes = Wrap32(qint64(StrToIntDef(parts[0], 0)) * 60 + StrToIntDef(parts[1], 0));
    seconds = StrToIntDef(parts[2], 0);
}

void ParseClockToMinutes(const QString &text, qint32 &minutes, qint32 &seconds) {
    QString s = text;
    // Only lengths 5, 6 and 8 are read; "05:07" becomes "00:05:07". The fields sit at fixed
    // positions 0, 3 and 6, and a non-numeric field counts as 0.
    if (s.size() == 5) s.prepend(QStringLiteral("00:"));
    else if (s.size() == 6) s.prepend(QStringLiteral("00"));
    else if (s.size() != 8) return;
    const qint32 h = StrToIntDef(s.mid(0, 2), 0);
    const qint32 m = StrToIntDef(s.mid(3, 2), 0);
    const qint32 sec = StrToIntDef(s.mid(6, 2), 0);
    minutes = h * 60 + m;
    seconds = sec;
}

void SplitMinSec(const QString &text, qint32 &first, qint32 &second) {
    const qsizetype c = text.indexOf(u':');
    // Without a colon the whole text is the second value: "45" gives 0 and 45, while "3:" gives 3
    // and 0.
    if (c < 0) {
        first = 0;
        second = StrToIntDef(text, 0);
        return;
    }
    first = StrToIntDef(text.left(c), 0);
    second = StrToIntDef(text.mid(c + 1), 0);
}

double MinSecToMinutes(const QString &text) {
    QString s = TrimCtl(text);
    if (s.isEmpty()) return 0;
    // Once a leading colon is dropped, ":45" has no colon left and reads as 45 minutes; "2:30"
    // gives 2.5, and a part that is not a number counts as 0.
    if (s.startsWith(u':')) s.remove(0, 1);
    QString minPart, secPart;
    const qsizetype c = s.indexOf(u':');
    if (c < 0) {
        minPart = s;
    } else {
        minPart = TrimCtl(s.left(c));
        secPart = s.mid(c + 1);
    }
    return StrToFloatDef(minPart, 0) + StrToFloatDef(secPart, 0) / 60.0;
}

void SplitFractionalMinutes(double value, qint32 &minutes, qint32 &seconds) {
    if (!std::isfinite(value)) { minutes = 0; seconds = 0; return; }
    // Both parts truncate toward zero: 2.75 gives 2 and 45, and -1.5 gives -1 and -30; the minutes
    // are clamped to the 32-bit range before the cast.
    const double whole = std::trunc(value);
    const double clamped = qBound(double(std::numeric_limits<qint32>::min()), whole,
                                  double(std::numeric_limits<qint32>::max()));
    minutes = qint32(clamped);
    seconds = qint32(std::trunc((value - whole) * 60.0));
}

QString GetXmlTagValue(const QString &text, const QString &tag) {
    const QString name = tag.left(255);
    const QString open = u'<' + name + u'>';
    const QString close = QStringLiteral("</") + name + u'>';
    // Takes the first opening and the first closing tag, case-sensitively and only without
    // attributes; a closing tag before the opening, or an empty value, gives an empty string.
    const qsizetype a = text.indexOf(open);
    const qsizetype b = text.indexOf(close);
    if (a < 0 || b < 0) return QString();
    const qsizetype from = a + open.size();
    if (b <= from) return QString();
    return text.mid(from, b - from);
}
