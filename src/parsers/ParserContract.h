#pragma once
// What every page parser shares: the run under its error prefix with the record reset,
// the page reader over one matcher, the line scan, joined and concatenated pages, the
// XML document helpers and the connected-services list text.
//
// Number conversions of the parsers always use "." as the decimal separator
// (BalanceParser_Common.h), whatever the user's locale, so there is nothing to set first.
#include "BalanceParser_Common.h"
#include "Errors.h"
#include "MyTypes.h"
#include "RegExpr.h"
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>
#include <utility>

// --- running a parser ----------------------------------------------------------------
// The error prefix: "Module.Operation", or the operation alone for the members that use
// the short form. Guarded adds " -- > ".
inline QString ParserPrefix(const QString &module, const QString &operation) {
    return module.isEmpty() ? operation : module + u'.' + operation;
}

enum class TResetMode { Reset, NoReset };

// Runs body under the parser's prefix; with Reset the record is cleared first (figures,
// ErrorMsg, Status and Success; the loaded pages stay).
void ResetRecord(TIssa &r);
template <typename F>
void RunParser(const QString &module, const QString &operation, TIssa &r, TResetMode mode, F &&body) {
    Guarded(ParserPrefix(module, operation), [&] {
        if (mode == TResetMode::Reset) ResetRecord(r);
        body();
    });
}

// Sets the result of a refusal by the site (wrong password, blocked, captcha, an error
// message of the service): a new attempt will not cure it.
void SetRefused(TIssa &r, const QString &message);
// Sets the result of a temporary or incomplete answer.
void SetTemporaryFailure(TIssa &r, const QString &message);

// --- "money of", "float of", "integer of" (default 0) --------------------------------
inline Money MoneyOf(const QString &text) { return StrToMoneyDef(text, Money()); }
inline double FloatOf(const QString &text) { return StrToFloatDef(text, 0); }
inline qint32 IntOf(const QString &text) { return StrToIntDef(text, 0); }
inline Money MoneyOfFloat(const QString &text) { return Money::FromDouble(FloatOf(text)); }

// --- the page reader: one matcher for one parser call -------------------------------
class TPageReader {
public:
    explicit TPageReader(QString text) : m_text(std::move(text)) {}
    const QString &Text() const { return m_text; }
    TRegExpr &Rx() { return m_rx; }

    // First match of pattern on the whole text.
    bool Exec(const QString &pattern) {
        m_rx.SetExpression(pattern);
        return m_rx.Exec(m_text);
    }
    bool Next() { return m_rx.ExecNext(); }
    QString Group(int g = 1) const { return m_rx.Match(g); }

    // The group of the first match, empty without a match.
    QString Text(const QString &pattern, int g = 1) { return Exec(pattern) ? Group(g) : QString(); }
    Money MoneyOf(const QString &pattern, int g = 1) { return ::MoneyOf(Text(pattern, g)); }
    double FloatOf(const QString &pattern, int g = 1) { return ::FloatOf(Text(pattern, g)); }
    qint32 IntOf(const QString &pattern, int g = 1) { return ::IntOf(Text(pattern, g)); }
    Money MoneyOfFloat(const QString &pattern, int g = 1) { return ::MoneyOfFloat(Text(pattern, g)); }

    // Field := text of pattern, but only when the pattern matches (an overriding rule).
    bool Override(const QString &pattern, QString &field, int g = 1) {
        if (!Exec(pattern)) return false;
        field = Group(g);
        return true;
    }

private:
    QString m_text;
    TRegExpr m_rx;
};

// --- the line scan ---------------------------------------------------------------------
// Splits at CR LF, CR or LF (a line break at the very end opens no new line).
QStringList SplitLines(const QString &text);

class TLineScan {
public:
    static constexpr int Padding = 50;
    explicit TLineScan(const QString &text);
    // Lines before padding.
    int Count() const { return m_count; }
    // The last index to visit: Count() - 1 - cut (cut 0, 40 or 50 as the member says).
    int LastIndex(int cut = 0) const { return m_count - 1 - cut; }
    // A line, or an empty one past the end (look-ahead reads never fail).
    const QString &Line(int i) const;
    // Case-insensitive containment of the label in line i.
    bool Has(int i, const QString &label) const { return PosText(label, Line(i)) > 0; }

private:
    QStringList m_lines;
    int m_count = 0;
};

// --- several loaded pages as one text ----------------------------------------------------
// Every line of every page, the last one included, ends with CR LF.
QString JoinPages(const QStringList &pages);
// The pages one after the other.
QString ConcatPages(const QStringList &pages);

// --- XML replies -----------------------------------------------------------------------
// Loads the reply; false with the reader's message when it is not well-formed XML.
bool LoadXmlDocument(const QString &text, QDomDocument &doc, QString &error);
// The first child element of parent with the name (null when there is none).
QDomElement ChildElement(const QDomNode &parent, const QString &name);
// field := the text of the named child element; a missing element leaves field as it is.
bool ReadChildText(const QDomNode &parent, const QString &name, QString &field);
// The element written out as XML text.
QString NodeToXml(const QDomNode &node);

// --- connected-services list -------------------------------------------------------------
QString ServiceLineBeeLine(const QString &name, double cost1, double cost2);
QString ServiceLineMts(const QString &name, const QString &dateOn, const QString &cost);
// "<Services format=\"<format>\">", the lines, "</Services>", CR LF between, trimmed.
QString ServicesListText(const QString &format, const QStringList &lines);
// At most two decimals, trailing zeros and then a trailing point removed.
QString ShortCost(double value);
// "(sum1/sum2) [paid/all]", or "[all]" when both sums are 0.
QString ServicesSummary(double sum1, double sum2, int paid, int all);

// --- pages that arrive in UTF-8 -------------------------------------------------------------
// A page whose UTF-8 bytes were read as Windows-1251 letters is decoded again as UTF-8;
// a page that was already decoded comes back unchanged.
QString Utf8PageToText(const QString &text);

// --- whole numbers from figures ----------------------------------------------------------
// The whole part of a value (truncated toward zero), held within the 32-bit range (a page
// may print any number).
qint32 WholePart(double value);
// The value rounded to the nearest whole number, held within the 32-bit range.
qint32 RoundedPart(double value);
