#pragma once
// The regular-expression matcher of the page parsers (PCRE2 through QRegularExpression).
// Conventions: case-sensitive; "." also matches line breaks; "^" and "$" match only at the
// start and end of the whole text unless the multi-line modifier is on; inline modifiers
// such as "(?-s)" or "(?i)" switch the rest of the pattern; Cyrillic letter ranges
// [а-я] and [А-Я] include ё and Ё; CR LF, a lone CR and a lone LF each count as one line
// break. Groups 0..14 are reported, positions are 1-based.
// A pattern that does not compile, or a match that runs away past the engine's limits,
// raises a VlError.
#include <QRegularExpression>
#include <QString>

class TRegExpr {
public:
    static constexpr int MaxGroups = 15;  // groups 0..14

    TRegExpr() = default;
    explicit TRegExpr(const QString &expression) { SetExpression(expression); }

    void SetExpression(const QString &expression);
    QString Expression() const { return m_expression; }
    // The multi-line modifier: "^" and "$" also at line breaks. Off by default.
    void SetModifierM(bool on);
    bool ModifierM() const { return m_multiLine; }

    // Compiles now (otherwise the first Exec does); raises on a bad pattern.
    void Compile();
    // First match in the text.
    bool Exec(const QString &input);
    // The first match again on the same text.
    bool Exec();
    // First match at or after the 1-based position.
    bool ExecPos(int position);
    // The next match after the last one (one character further after an empty match).
    bool ExecNext();

    QString InputString() const { return m_input; }
    // Number of the highest group of the last match that took part (-1 without a match).
    int SubExprMatchCount() const;
    // Group texts, empty when the group took no part or does not exist.
    QString Match(int group) const;
    // 1-based position, -1 when the group took no part.
    int MatchPos(int group) const;
    // Length in characters, -1 when the group took no part.
    int MatchLen(int group) const;

    // The translated pattern the engine compiles (for tests and messages).
    static QString TranslatePattern(const QString &expression, bool multiLine);

private:
    bool MatchFrom(qsizetype offset);

    QString m_expression;
    bool m_multiLine = false;
    bool m_compiled = false;
    QRegularExpression m_re;
    QString m_input;
    QRegularExpressionMatch m_match;
    bool m_hasMatch = false;
};

// Group 1 (or the given group) of the first match of pattern in text, empty without one.
QString RegExprGroup(const QString &pattern, const QString &text, int group = 1);
