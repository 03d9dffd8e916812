/*
 * Works out which charset a reply's bytes use and decodes them with it, falling back to
 * Windows-1251. CharsetParameter finds a "charset=" value in any text. ReplyCharset uses it both
 * for the Content-Type header and for each <meta> element it scans, after checking byte order
 * marks and the XML declaration.
 */
#include "ReplyText.h"
#include "Win1251.h"
#include <QRegularExpression>
#include <QTextCodec>

namespace {

QByteArray CharsetParameter(const QByteArray &text) {
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Reading the bytes as Latin-1 maps each byte to one character, so the pattern can search
    // bytes of any encoding. The name comes back in lower case, or empty when there is no match.
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

}  // namespace

QByteArray ReplyCharset(const QByteArray &bytes, const QByteArray &contentType) {
    QByteArray cs = CharsetParameter(contentType);
    if (!cs.isEmpty()) return cs;
    if (bytes.startsWith("\xEF\xBB\xBF")) return "utf-8";
    if (bytes.startsWith("\xFF\xFE")) return "utf-16le";
    if (bytes.startsWith("\xFE\xFF")) return "utf-16be";
    // Only the first 4096 bytes are searched for the XML declaration and <meta> elements; a
    // charset declared later in the page is not seen.
    const QString head = QString::fromLatin1(bytes.left(4096));
    static const QRegularExpression xml(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9_.:\\-]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = xml.match(head);
    if (m.hasMatch()) return m.captured(1).toLatin1().toLower();
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    // The first <meta> that carries a charset wins. For example, content="text/html;
    // charset=UTF-8" gives "utf-8", and a <meta> without one is skipped.
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        cs = CharsetParameter(it.next().captured(0).toLatin1());
        if (!cs.isEmpty()) return cs;
    }
    return "windows-1251";
}

QString DecodeReplyText(const QByteArray &bytes, const QByteArray &contentType) {
    const QByteArray cs = ReplyCharset(bytes, contentType);
    // Both Windows-1251 names go to the program's own converter. A name QTextCodec does not know
    // (codecForName returns null) is read as Windows-1251 too.
    if (cs == "windows-1251" || cs == "cp1251") return FromCp1251(bytes);
    if (QTextCodec *codec = QTextCodec::codecForName(cs)) return codec->toUnicode(bytes);
    return FromCp1251(bytes);
}
