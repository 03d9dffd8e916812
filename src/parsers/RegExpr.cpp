/*
 * Turns the parsers' regular-expression dialect into a PCRE2 pattern for QRegularExpression and
 * runs it over one held input text. TranslatePattern rewrites "$" to "\z" outside multi-line mode,
 * adds ё and Ё to Cyrillic letter ranges, and puts the backtracking limit and line-break verbs in
 * front. Compile builds the pattern lazily, and MatchFrom is the one place a search runs, so Exec,
 * ExecPos and ExecNext differ only in their start offset. Changing the expression or the M
 * modifier marks the compiled pattern stale, and the match accessors read only the result of the
 * last MatchFrom.
 */
#include "RegExpr.h"
#include "Errors.h"

namespace {

// Upper bound on the engine's backtracking per search, so a runaway pattern fails
// with an error instead of holding the program.
const QString kLimits = QStringLiteral("(*LIMIT_MATCH=10000000)");
// Pages break their lines with CR LF (some with a lone CR or LF): each of the three is one
// line break, so "." under "(?-s)" stops before a CR, and "$" under "(?m)" matches before
// a CR LF pair.
const QString kLineBreaks = QStringLiteral("(*ANYCRLF)");

// The ends of the small and capital Cyrillic ranges and the two Yo letters. Small ё lies after я
// and capital Ё lies before А, so a range such as а-я would otherwise miss them.
constexpr char16_t kSmallA = 0x0430, kSmallYa = 0x044F, kSmallYo = 0x0451;
constexpr char16_t kCapA = 0x0410, kCapYa = 0x042F, kCapYo = 0x0401;

// True when an inline option group turns m on. For example "(?im-s)" reaches the m and returns
// true, while "(?-m)" stops at "-" and returns false. Escaped characters are skipped, so "\(?m"
// does not count.
bool HasInlineMultiLine(const QString &p) {
    // "(?m)", "(?im-s)", "(?m:" ... : an m before any "-" inside an option group
    for (qsizetype i = 0; i + 2 < p.size(); ++i) {
        if (p[i] == u'\\') { ++i; continue; }
        if (p[i] != u'(' || p[i + 1] != u'?') continue;
        for (qsizetype j = i + 2; j < p.size(); ++j) {
            const QChar c = p[j];
            if (c == u'm') return true;
            // Any non-letter or non-ASCII character ends the option letters, so "-" stops the
            // search for m, and "(?:" or "(?<name>" are not read as option groups.
            if (!c.isLetter() || c.unicode() > 127) break;
        }
    }
    return false;
}

}  // namespace

QString TRegExpr::TranslatePattern(const QString &p, bool multiLine) {
    // Outside multi-line mode, "$" becomes "\z" below. PCRE2's plain "$" also matches before a
    // final line break, while this dialect's "$" means the very end of the text.
    const bool dollarAtEndOnly = !multiLine && !HasInlineMultiLine(p);
    QString out;
    out.reserve(p.size() + 16);
    const qsizetype n = p.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = p[i];
        // Escapes are copied as a pair, so "\$" and "\[" never reach the "$" or class handling.
        // "\Q...\E" is copied whole, up to and including "\E" (or to the end when there is none),
        // because its text is literal.
        if (c == u'\\') {
            if (i + 1 < n && p[i + 1] == u'Q') {
                const qsizetype e = p.indexOf(QStringLiteral("\\E"), i + 2);
                const qsizetype stop = e < 0 ? n : e + 2;
                out += QStringView(p).mid(i, stop - i);
                i = stop;
                continue;
            }
            out += c;
            if (i + 1 < n) out += p[i + 1];
            i += 2;
            continue;
        }
        if (c == u'$' && dollarAtEndOnly) {
            out += QStringLiteral("\\z");
            ++i;
            continue;
        }
        if (c != u'[') {
            out += c;
            ++i;
            continue;
        }
        // a character class: copy it, noting plain ranges over the Cyrillic alphabet
        out += c;
        ++i;
        // A leading "^" negates the class, and a "]" right after the opening bracket (or after
        // "^") is a literal member. Both are copied before the scan looks for the closing bracket.
        if (i < n && p[i] == u'^') out += p[i++];
        if (i < n && p[i] == u']') out += p[i++];
        bool addSmallYo = false, addCapYo = false, hasSmallYo = false, hasCapYo = false;
        int prevPlain = -1;  // the previous item when it was a plain character
        bool closed = false;
        while (i < n) {
            const QChar d = p[i];
            if (d == u']') {
                if (addSmallYo && !hasSmallYo) out += QChar(kSmallYo);
                if (addCapYo && !hasCapYo) out += QChar(kCapYo);
                out += d;
                ++i;
                closed = true;
                break;
            }
            // POSIX items such as "[:alpha:]" are copied whole and never serve as range ends.
            // Without their closing pair, only the "[" is copied and the scan goes on.
            if (d == u'[' && i + 1 < n && (p[i + 1] == u':' || p[i + 1] == u'.' || p[i + 1] == u'=')) {
                const QChar kind = p[i + 1];
                const qsizetype e = p.indexOf(QString(kind) + u']', i + 2);
                const qsizetype stop = e < 0 ? i + 1 : e + 2;
                out += QStringView(p).mid(i, stop - i);
                i = stop;
                prevPlain = -1;
                continue;
            }
            if (d == u'\\') {
                out += d;
                if (i + 1 < n) out += p[i + 1];
                i += 2;
                prevPlain = -1;
                continue;
            }
            // A "-" forms a range only after a plain character and before another plain one. A "-"
            // at the start, at the end, or next to an escape or POSIX item goes to the plain
            // branch and stays literal.
            if (d == u'-' && prevPlain >= 0 && i + 1 < n && p[i + 1] != u']' && p[i + 1] != u'\\' &&
                p[i + 1] != u'[') {
                const char16_t lo = char16_t(prevPlain), hi = p[i + 1].unicode();
                // Example: in "[а-я]", lo is kSmallA and hi is kSmallYa, which stops short of
                // kSmallYo. So addSmallYo is set and the class is written out as "[а-яё]". A class
                // that already lists ё sets hasSmallYo and is not changed.
                if (lo <= kSmallA && hi >= kSmallYa && !(lo <= kSmallYo && hi >= kSmallYo)) addSmallYo = true;
                if (lo <= kCapA && hi >= kCapYa && !(lo <= kCapYo && hi >= kCapYo)) addCapYo = true;
                out += d;
                out += p[i + 1];
                i += 2;
                prevPlain = -1;
                continue;
            }
            if (d.unicode() == kSmallYo) hasSmallYo = true;
            if (d.unicode() == kCapYo) hasCapYo = true;
            out += d;
            prevPlain = d.unicode();
            ++i;
        }
        if (!closed) break;  // an unclosed class: the engine reports it
    }
    if (multiLine) out.prepend(QStringLiteral("(?m)"));
    // The two verbs must open the pattern, because PCRE2 accepts start-of-pattern verbs only
    // there. That is why the "(?m)" for multi-line mode is placed after them.
    return kLimits + kLineBreaks + out;
}

// Drops the compiled pattern and the last match, so Match, MatchPos and ExecNext report nothing
// until the next Exec.
void TRegExpr::SetExpression(const QString &expression) {
    m_expression = expression;
    m_compiled = false;
    m_hasMatch = false;
}

// Recompiles only when the mode actually changes. The last match is kept.
void TRegExpr::SetModifierM(bool on) {
    if (on == m_multiLine) return;
    m_multiLine = on;
    m_compiled = false;
}

// DotMatchesEverythingOption lets "." match line breaks, and "(?-s)" inside a pattern can still
// switch this off. A bad pattern raises VlError and leaves m_compiled false, so the next call
// tries to compile again.
void TRegExpr::Compile() {
    if (m_compiled) return;
    m_re = QRegularExpression(TranslatePattern(m_expression, m_multiLine),
                              QRegularExpression::DotMatchesEverythingOption);
    if (!m_re.isValid())
        throw VlError(QStringLiteral("Ошибка в регулярном выражении \"%1\": %2")
                          .arg(m_expression, m_re.errorString()));
    m_compiled = true;
}

bool TRegExpr::MatchFrom(qsizetype offset) {
    Compile();
    // The old match is cleared before any early return or throw, so a failed search never leaves
    // an earlier match readable.
    m_hasMatch = false;
    m_match = QRegularExpressionMatch();
    // Offsets here are 0-based. An offset equal to the size still searches, so a pattern that can
    // match empty text may match at the very end. ExecPos(0) arrives as -1 and simply fails.
    if (offset < 0 || offset > m_input.size()) return false;
    // never start inside a surrogate pair
    if (offset > 0 && offset < m_input.size() && m_input[offset].isLowSurrogate() &&
        m_input[offset - 1].isHighSurrogate())
        ++offset;
    m_match = m_re.match(m_input, offset);
    // With an already compiled pattern, an invalid match object is treated as an engine error,
    // such as reaching the LIMIT_MATCH bound, and raised rather than read as "no match".
    if (!m_match.isValid())
        throw VlError(QStringLiteral("Регулярное выражение \"%1\": превышен предел перебора при поиске")
                          .arg(m_expression));
    m_hasMatch = m_match.hasMatch();
    return m_hasMatch;
}

bool TRegExpr::Exec(const QString &input) {
    m_input = input;
    return MatchFrom(0);
}

bool TRegExpr::Exec() { return MatchFrom(0); }

// Converts the 1-based position to the 0-based offset, so position 1 searches from the first
// character.
bool TRegExpr::ExecPos(int position) { return MatchFrom(qsizetype(position) - 1); }

bool TRegExpr::ExecNext() {
    if (!m_hasMatch) return false;
    qsizetype next = m_match.capturedEnd(0);
    // After an empty match, the next search starts one character further on. Otherwise it would
    // find the same empty match at the same place forever.
    if (m_match.capturedLength(0) == 0) ++next;
    return MatchFrom(next);
}

int TRegExpr::SubExprMatchCount() const {
    if (!m_hasMatch) return -1;
    int last = 0;
    // Only groups below MaxGroups are counted. A match in which no group took part gives 0.
    for (int g = 1; g < MaxGroups && g <= m_match.lastCapturedIndex(); ++g)
        if (m_match.capturedStart(g) >= 0) last = g;
    return last;
}

QString TRegExpr::Match(int group) const {
    if (!m_hasMatch || group < 0 || group >= MaxGroups) return QString();
    return m_match.captured(group);
}

int TRegExpr::MatchPos(int group) const {
    if (!m_hasMatch || group < 0 || group >= MaxGroups) return -1;
    const qsizetype s = m_match.capturedStart(group);
    // capturedStart is 0-based, and adding 1 gives the 1-based position, so a group at the start
    // of the text reports 1.
    return s < 0 ? -1 : int(s + 1);
}

int TRegExpr::MatchLen(int group) const {
    if (!m_hasMatch || group < 0 || group >= MaxGroups) return -1;
    const qsizetype s = m_match.capturedStart(group);
    return s < 0 ? -1 : int(m_match.capturedLength(group));
}

QString RegExprGroup(const QString &pattern, const QString &text, int group) {
    // Builds a fresh matcher on every call, so the pattern is compiled each time.
    TRegExpr re(pattern);
    return re.Exec(text) ? re.Match(group) : QString();
}
