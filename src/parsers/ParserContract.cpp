/*
 * Shared helpers for the balance parsers. They set a record's refused or failed state and split
 * pages into lines, scanned by index with empty text past either end. They also read XML children,
 * build the services list text, repair pages whose UTF-8 bytes were read as Windows-1251, and turn
 * doubles into clamped 32-bit integers.
 */
#include "ParserContract.h"
#include "PhoneRecords.h"
#include "Win1251.h"
#include <QStringDecoder>
#include <QTextStream>
#include <cmath>

void ResetRecord(TIssa &r) { ClearIssa(r); }

// Only the message, status and success flag change; the figures stay as they are.
void SetRefused(TIssa &r, const QString &message) {
    r.ErrorMsg = message;
    r.Status = StatusRefused;
    r.Success = false;
}

// Same as SetRefused but with StatusFailed instead of StatusRefused.
void SetTemporaryFailure(TIssa &r, const QString &message) {
    r.ErrorMsg = message;
    r.Status = StatusFailed;
    r.Success = false;
}

// CR, LF and CRLF each end one line: "a\r\nb\n\nc" gives "a", "b", "", "c". A trailing break adds
// no empty last line, and empty text gives no lines.
QStringList SplitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

// m_count keeps the real line count before Padding empty lines are appended.
TLineScan::TLineScan(const QString &text) : m_lines(SplitLines(text)) {
    m_count = int(m_lines.size());
    for (int i = 0; i < Padding; ++i) m_lines << QString();
}

const QString &TLineScan::Line(int i) const {
    static const QString empty;
    // Any index below zero or past the padding gets a shared empty string, so callers can look
    // ahead freely.
    if (i < 0 || i >= m_lines.size()) return empty;
    return m_lines[i];
}

// Every line ends in CRLF whatever the page used: "x\ny" becomes "x\r\ny\r\n".
QString JoinPages(const QStringList &pages) {
    QString out;
    for (const QString &page : pages)
        for (const QString &line : SplitLines(page)) out += line + QStringLiteral("\r\n");
    return out;
}

QString ConcatPages(const QStringList &pages) { return pages.join(QString()); }

bool LoadXmlDocument(const QString &text, QDomDocument &doc, QString &error) {
    QString msg;
    int line = 0, column = 0;
    if (doc.setContent(text, &msg, &line, &column)) return true;
    // The message carries Qt's parser text with the line and column where it failed.
    error = QStringLiteral("%1 (строка %2, позиция %3)").arg(msg).arg(line).arg(column);
    return false;
}

// Only the first child of that name; later ones are ignored.
QDomElement ChildElement(const QDomNode &parent, const QString &name) {
    return parent.firstChildElement(name);
}

// The field is left untouched when the element is missing; the return value tells the two cases
// apart.
bool ReadChildText(const QDomNode &parent, const QString &name, QString &field) {
    const QDomElement e = ChildElement(parent, name);
    if (e.isNull()) return false;
    field = e.text();
    return true;
}

QString NodeToXml(const QDomNode &node) {
    QString s;
    QTextStream ts(&s);
    // An indent of -1 adds no whitespace to the written XML.
    node.save(ts, -1);
    return s;
}

QString ServiceLineBeeLine(const QString &name, double cost1, double cost2) {
    // Both costs are written with two decimals: 5 becomes "5.00".
    return QStringLiteral("<S><Name>%1</Name><Cost1>%2</Cost1><Cost2>%3</Cost2></S>")
        .arg(name, QString::number(cost1, 'f', 2), QString::number(cost2, 'f', 2));
}

QString ServiceLineMts(const QString &name, const QString &dateOn, const QString &cost) {
    return QStringLiteral("<S><Name>%1</Name><DateOn>%2</DateOn><Cost>%3</Cost></S>").arg(name, dateOn, cost);
}

QString ServicesListText(const QString &format, const QStringList &lines) {
    QStringList all;
    all << QStringLiteral("<Services format=\"%1\">").arg(format);
    all << lines;
    all << QStringLiteral("</Services>");
    // The opening tag, the lines and the closing tag are joined with CRLF.
    return TrimCtl(all.join(QStringLiteral("\r\n")));
}

// Trailing zeros and a bare point go: 12.50 gives "12.5", 3.00 gives "3", and -0.001 rounds to
// "-0.00", ending as "0".
QString ShortCost(double value) {
    QString s = QString::number(value, 'f', 2);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s;
}

QString ServicesSummary(double sum1, double sum2, int paid, int all) {
    // Both sums zero shows only the count, "[5]"; otherwise "(12.5/3) [2/5]".
    if (sum1 == 0 && sum2 == 0) return QStringLiteral("[%1]").arg(all);
    return QStringLiteral("(%1/%2) [%3/%4]").arg(ShortCost(sum1), ShortCost(sum2)).arg(paid).arg(all);
}

QString Utf8PageToText(const QString &text) {
    const QByteArray bytes = ToCp1251(text);
    // characters outside the code page: the page was decoded already
    if (FromCp1251(bytes) != text) return text;
    bool multiByte = false;
    for (char b : bytes)
        if (uchar(b) >= 0x80) { multiByte = true; break; }
    // Pure ASCII reads the same either way.
    if (!multiByte) return text;
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = dec.decode(bytes);
    // Bytes that are not valid UTF-8 mean the page was not UTF-8, so it is returned as it came.
    if (dec.hasError()) return text;
    return decoded;
}

qint32 WholePart(double value) {
    // NaN is the only value not equal to itself.
    if (!(value == value)) return 0;  // not a number
    const double t = std::trunc(value);
    // Truncation goes toward zero, -2.7 giving -2; values beyond the qint32 range are clamped to
    // its ends.
    if (t >= 2147483647.0) return 2147483647;
    if (t <= -2147483648.0) return -2147483647 - 1;
    return qint32(t);
}

qint32 RoundedPart(double value) {
    if (!(value == value)) return 0;
    // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return WholePart(std::round(value));
}
